#!/usr/bin/env bash
# The collection benchmark in one command (build the app first:
# cmake --build build --target VORLAChord):
#   bench/collection/run.sh [work folder]
# Renders 300 short songs and 10,000 (and 100,000) symbolic links to them
# (make_collection.py), runs vorla-chord over the links' manifest whole, in
# shards and killed halfway, and prints what it found; the printout is kept
# as report.md in the work folder. VORLA_CHORD names another vorla-chord.
# A rerun in the same work folder keeps the songs and links, not the results.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
app="${VORLA_CHORD:-$here/../../build/src/app/VORLAChord_artefacts/RelWithDebInfo/vorla-chord}"
work="${1:-$(mktemp -d /tmp/collection-bench.XXXXXX)}"
mkdir -p "$work" && work="$(cd "$work" && pwd)"

if [ ! -x "$app" ]; then
    echo "vorla-chord is not built: cmake --build build --target VORLAChord" >&2
    exit 1
fi
for tool in sox python3 /usr/bin/time; do
    command -v "$tool" >/dev/null || { echo "$tool is missing: run scripts/setup.sh" >&2; exit 1; }
done

echo "material and results in $work" >&2
/usr/bin/python3 "$here/make_collection.py" "$work"
rm -rf "$work/runs" && mkdir -p "$work/runs"
runs="$work/runs"

vc() { env -u DISPLAY "$app" "$@"; }
# seconds NAME COMMAND...: run it with its output in runs/NAME.out/.err,
# its status (1 is fine: nothing here fails, but say so) and wall time.
seconds() {
    local name="$1"; shift
    local start end status=0
    start=$(date +%s.%N)
    "$@" > "$runs/$name.out" 2> "$runs/$name.err" || status=$?
    end=$(date +%s.%N)
    echo "$name $status $(echo "$end - $start" | bc)" >> "$runs/times.txt"
}

list="$work/list.txt"
common=(--files-from "$list" --lab --json -q -j 2)

# One whole run, then three shards one after another into another folder.
seconds whole vc "${common[@]}" --out "$runs/whole" --index "$runs/whole.jsonl"
for k in 1 2 3; do
    seconds "shard$k-of-3" vc "${common[@]}" --shard "$k/3" --out "$runs/sharded" --index "$runs/a-3-$k.jsonl"
done

# Shard assignment again, twice, for N = 3 and 80: against the complete
# outputs every song is skipped as up to date, so each run only reads,
# plans and writes its index.
for pass in b c; do
    for n in 3 80; do
        for k in $(seq "$n"); do
            vc "${common[@]}" --shard "$k/$n" --out "$runs/whole" --index "$runs/$pass-$n-$k.jsonl" \
                > /dev/null 2>> "$runs/assign.err" || true
        done
    done
done

# Shard 1 of 3 killed with SIGKILL once about half its songs are written, then
# the same command again.
expected=$(python3 -c "import json,sys; print(sum(json.loads(l)['status'] == 'analysed' for l in open(sys.argv[1])))" "$runs/a-3-1.jsonl")
# env execs the program, so the signal reaches it and not a shell around it.
killed=(env -u DISPLAY "$app" "${common[@]}" --shard 1/3 --out "$runs/killed" --index "$runs/killed.jsonl")
"${killed[@]}" > "$runs/killed.out" 2> "$runs/killed.err" &
pid=$!
while [ "$(find "$runs/killed" -name '*.json' 2>/dev/null | wc -l)" -lt $((expected / 2)) ] && kill -0 "$pid" 2>/dev/null; do
    sleep 0.2
done
kill -KILL "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
# A song counts as finished when all its outputs are there under their names.
before=0
while IFS= read -r -d '' lab; do
    base="${lab%.lab}"
    [ -f "$base.vchord" ] && [ -f "$base.json" ] && before=$((before + 1))
done < <(find "$runs/killed" -name '*.lab' -print0)
leftovers=$(find "$runs/killed" -name '.vorla-*.tmp' | wc -l)
# Every file under a final name, to be compared with the uninterrupted run's.
find "$runs/killed" -type f ! -name '.vorla-*.tmp' -print0 > "$runs/killed-files"
seconds restarted "${killed[@]}"

# Planning 100,000 entries: one shard in 100,000 leaves about one song to
# analyse, so the time is reading, checking and planning every entry. The
# 10,000-entry manifest shows how it grows.
for n in 10000 100000; do
    manifest="$work/big.txt"
    if [ "$n" = 10000 ]; then head -n 10000 "$work/big.txt" > "$runs/big10k.txt"; manifest="$runs/big10k.txt"; fi
    for pass in 1 2 3; do
        rm -rf "$runs/plan"
        /usr/bin/time -f '%e %M %U %S' -o "$runs/plan-$n-$pass.time" \
            env -u DISPLAY "$app" --files-from "$manifest" --shard 1/100000 --lab --out "$runs/plan" -q \
            > /dev/null 2> "$runs/plan-$n.err" || true
    done
done

python3 "$here/report.py" "$work" "$before" "$leftovers" | tee "$work/report.md"
