#!/usr/bin/env bash
# Measures (does not test) how long the app takes from its launch to its main
# window being mapped on the display, over several runs, in a fresh home
# folder on a JACK dummy device. Prints every run and the median, minimum and
# maximum in milliseconds. With a song given, the app opens it at start.
# Usage: xvfb-run -a tests/app/startup_time.sh APP [RUNS] [SONG]
set -uo pipefail

APP="$1"
RUNS="${2:-10}"
SONG="${3:-}"
HERE="$(cd "$(dirname "$0")" && pwd)"
source "$HERE/script_lib.sh"

[ -n "${DISPLAY:-}" ] || { echo "needs a display: run it under xvfb-run -a"; exit 1; }

fresh_home
start_jack vorla-startup

times=()
for run in $(seq "$RUNS"); do
    jack_settings   # every run starts like the first: no session saved by the last one
    start=$(date +%s%N)
    if [ -n "$SONG" ]; then "$APP" "$SONG" > /dev/null 2>&1 & else "$APP" > /dev/null 2>&1 & fi
    APP_PID=$!
    # Polled every 10 ms: xdotool's own --sync looks only twice a second.
    # The window of this run's process: another app on the display is not it.
    until own_window_shown; do
        [ $(( ($(date +%s%N) - start) / 1000000 )) -lt 30000 ] || { echo "run $run: no window within 30 s"; exit 1; }
        sleep 0.01
    done
    ms=$(( ($(date +%s%N) - start) / 1000000 ))
    times+=("$ms")
    echo "run $run: $ms ms"
    stop_process "$APP_PID"; APP_PID=""
done

printf '%s\n' "${times[@]}" | sort -n | awk '{ v[NR] = $1 } END {
    median = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
    printf "launch to visible window over %d runs: median %d ms, min %d ms, max %d ms\n", NR, median, v[1], v[NR] }'
