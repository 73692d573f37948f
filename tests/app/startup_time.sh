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
WORK="$(mktemp -d)"
APP_PID=""
JACK_PID=""

cleanup() {
    [ -n "$APP_PID" ] && kill -9 "$APP_PID" 2>/dev/null
    [ -n "$JACK_PID" ] && kill "$JACK_PID" 2>/dev/null && wait "$JACK_PID" 2>/dev/null
    rm -rf "$WORK"
}
trap cleanup EXIT

[ -n "${DISPLAY:-}" ] || { echo "needs a display: run it under xvfb-run -a"; exit 1; }

export HOME="$WORK/home"
export XDG_RUNTIME_DIR="$WORK/run"
mkdir -p "$HOME/.config/VORLA" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
export JACK_DEFAULT_SERVER="vorla-startup"
export JACK_NO_AUDIO_RESERVATION=1
jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 512 > "$WORK/jackd.log" 2>&1 &
JACK_PID=$!
jack_wait -w -t 10 -s "$JACK_DEFAULT_SERVER" > /dev/null 2>&1 || { echo "jackd did not start"; exit 1; }

settings() {
    cat > "$HOME/.config/VORLA/VORLA Chord.settings" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>

<PROPERTIES>
  <VALUE name="audioOutput">
    <DEVICESETUP deviceType="JACK" audioOutputDeviceName="system"/>
  </VALUE>
</PROPERTIES>
XML
}

times=()
for run in $(seq "$RUNS"); do
    settings   # every run starts like the first: no session saved by the last one
    start=$(date +%s%N)
    if [ -n "$SONG" ]; then "$APP" "$SONG" > /dev/null 2>&1 & else "$APP" > /dev/null 2>&1 & fi
    APP_PID=$!
    # Polled every 10 ms: xdotool's own --sync looks only twice a second.
    until xdotool search --onlyvisible --name '^VORLA Chord$' > /dev/null 2>&1; do
        [ $(( ($(date +%s%N) - start) / 1000000 )) -lt 30000 ] || { echo "run $run: no window within 30 s"; exit 1; }
        sleep 0.01
    done
    ms=$(( ($(date +%s%N) - start) / 1000000 ))
    times+=("$ms")
    echo "run $run: $ms ms"
    kill -TERM "$APP_PID"; wait "$APP_PID" 2>/dev/null; APP_PID=""
done

printf '%s\n' "${times[@]}" | sort -n | awk '{ v[NR] = $1 } END {
    median = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
    printf "launch to visible window over %d runs: median %d ms, min %d ms, max %d ms\n", NR, median, v[1], v[NR] }'
