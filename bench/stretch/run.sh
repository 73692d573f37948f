#!/usr/bin/env bash
# The time-stretch benchmark in one command (build the stretch_bench target
# first: cmake --build build --target stretch_bench):
#   bench/stretch/run.sh [work folder] [stretch_bench options, e.g. --keep DIR]
# Renders the material (make_material.py) into the work folder, runs every
# stretcher on it and prints the tables; the printout is kept as report.md
# in the work folder. STRETCH_BENCH names another stretch_bench binary.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
bench="${STRETCH_BENCH:-$here/../../build/bench/stretch_bench}"
work="${1:-$(mktemp -d /tmp/stretch-bench.XXXXXX)}"
shift || true

if [ ! -x "$bench" ]; then
    echo "stretch_bench is not built: cmake --build build --target stretch_bench" >&2
    exit 1
fi
for tool in fluidsynth espeak-ng sox; do
    command -v "$tool" >/dev/null || { echo "$tool is missing: run scripts/setup.sh" >&2; exit 1; }
done

mkdir -p "$work"
echo "material and results in $work"
/usr/bin/python3 "$here/make_material.py" "$work/material"
"$bench" "$work/material" "$@" | tee "$work/report.md"
