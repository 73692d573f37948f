#!/usr/bin/env bash
# The beat benchmark in one command (build the beat_bench target first):
#   bench/beats/run.sh [work folder]
# Renders the songs (make_songs.py), runs the app's pipeline and the libraries
# on them (beat_bench), then aubio's own command line (aubio_cli.py), and
# prints the scores (score_beats.py); the printout is kept as report.txt in
# the work folder. BEAT_BENCH names another beat_bench binary.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
bench="${BEAT_BENCH:-$here/../../build/bench/beat_bench}"
work="${1:-$(mktemp -d /tmp/beat-bench.XXXXXX)}"

if [ ! -x "$bench" ]; then
    echo "beat_bench is not built: cmake --build build --target beat_bench" >&2
    exit 1
fi
for tool in fluidsynth aubio; do
    command -v "$tool" >/dev/null || { echo "$tool is missing: run scripts/setup.sh" >&2; exit 1; }
done

mkdir -p "$work"
echo "songs and results in $work"
/usr/bin/python3 "$here/make_songs.py" "$work/songs"
rm -rf "$work/out"
"$bench" "$work/songs" "$work/out"
/usr/bin/python3 "$here/aubio_cli.py" "$work/songs" "$work/out"
/usr/bin/python3 "$here/score_beats.py" "$work/songs" "$work/out" | tee "$work/report.txt"
