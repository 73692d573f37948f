#!/usr/bin/env bash
# A collection too big for one machine: a manifest (lines and NUL-separated)
# of rendered songs, three shards run one after another against one whole
# run (the same outputs byte for byte, every input in exactly one index),
# Ctrl+C and SIGTERM mid-run (exit 130 / 143, no temporary file left, no
# index under its name), a SIGKILL mid-run (nothing partial under a final
# name), and the rerun that analyses only what had not been finished. Needs no display, no audio device.
set -uo pipefail

APP="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
HERE="$(cd "$(dirname "$0")" && pwd)"
source "$HERE/../app/script_lib.sh"

# --- twelve short songs in three folders, named by a manifest --------------------
CHORDS=("261.63 329.63 392.00" "220.00 261.63 329.63" "174.61 220.00 261.63" "196.00 246.94 293.66")
mkdir -p "$WORK/lib/a" "$WORK/lib/b b" "$WORK/lib/c"
for i in $(seq 0 11); do
    f=(${CHORDS[$((i % 4))]})
    g=(${CHORDS[$(((i + 1) % 4))]})
    folder=$(case $((i % 3)) in 0) echo a;; 1) echo "b b";; 2) echo c;; esac)
    sox -n -r 22050 -c 1 "$WORK/p1.wav" synth 1.5 pluck "${f[0]}" pluck "${f[1]}" pluck "${f[2]}" remix - gain -n -3 2> /dev/null
    sox -n -r 22050 -c 1 "$WORK/p2.wav" synth 1.5 pluck "${g[0]}" pluck "${g[1]}" pluck "${g[2]}" remix - gain -n -3 2> /dev/null
    sox "$WORK/p1.wav" "$WORK/p2.wav" "$WORK/p1.wav" "$WORK/p2.wav" "$WORK/lib/$folder/song $i.wav"
done
{
    echo "# the lab's list"
    (cd "$WORK/lib" && find . -name '*.wav' | sort)
    echo
    echo "missing/gone.wav"
} > "$WORK/lib/list.txt"
TOTAL=13   # twelve songs and a missing one

run() {  # run NAME ARGS...: the command, its output in $WORK/NAME.out/.err, its status
    local name="$1"; shift
    env -u DISPLAY "$APP" "$@" > "$WORK/$name.out" 2> "$WORK/$name.err"
}

# --- one whole run, and three shards one after another -----------------------------
run whole --files-from "$WORK/lib/list.txt" --out "$WORK/whole" --lab --json --index "$WORK/whole.jsonl" -j 2
check "a run with a missing entry exits 1" test $? -eq 1
for k in 1 2 3; do
    run "shard$k" --files-from "$WORK/lib/list.txt" --shard "$k/3" --out "$WORK/sharded" --lab --json \
        --index "$WORK/shard$k.jsonl" -j 2
done
check "the shards' outputs are the whole run's, byte for byte" diff -r "$WORK/whole" "$WORK/sharded"

check "every input is in exactly one shard's index, and all in the whole index" python3 - "$WORK" "$TOTAL" <<'PY'
import json, sys, collections
work, total = sys.argv[1], int(sys.argv[2])
def lines(name):
    with open(f"{work}/{name}", encoding="utf-8") as f:
        return [json.loads(line) for line in f]
whole = lines("whole.jsonl")
shards = [row for k in (1, 2, 3) for row in lines(f"shard{k}.jsonl")]
keys = ["path", "status", "error", "duration", "key", "tempo", "chords", "outputs", "seconds"]
ok = len(whole) == total and all(list(row) == keys for row in whole + shards)
count = collections.Counter(row["path"] for row in shards)
ok = ok and set(count) == {row["path"] for row in whole} and set(count.values()) == {1}
ok = ok and sum(row["status"] == "analysed" for row in whole) == total - 1
failed = [row for row in whole if row["status"] == "failed"]
ok = ok and len(failed) == 1 and failed[0]["path"].endswith("missing/gone.wav") and failed[0]["error"]
ok = ok and all(row["duration"] and row["duration"] > 5.9 and row["chords"] >= 1 and len(row["outputs"]) == 3
                for row in whole if row["status"] == "analysed")
ok = ok and all(len([1 for row in lines(f"shard{k}.jsonl")]) > 0 for k in (1, 2, 3))
print("  rows:", len(whole), "shard sizes:", [len(lines(f"shard{k}.jsonl")) for k in (1, 2, 3)])
sys.exit(0 if ok else 1)
PY

# The outputs mirror the manifest's folders under --out.
check "outputs mirror the manifest's folders" test -f "$WORK/whole/b b/song 1.lab"

# The same list as find -print0 writes it, on standard input: its paths
# are relative to the working folder.
(cd "$WORK/lib" && find . -name '*.wav' -print0 | env -u DISPLAY "$APP" --files-from - --null \
    --out "$WORK/nul" --lab > "$WORK/nul.out" 2> "$WORK/nul.err")
check "a NUL-separated manifest on standard input: exit 0" test $? -eq 0
check "...the same .lab files" diff -r -x '*.vchord' -x '*.json' "$WORK/whole" "$WORK/nul"

# --- stopping mid-run ----------------------------------------------------------------
no_temporaries() { ! find "$WORK" -name '.vorla-*.tmp' | grep -q .; }
analysed_in() { python3 -c "import json,sys; print(sum(json.loads(l)['status'] == 'analysed' for l in open(sys.argv[1])))" "$1"; }

stop_midway() {  # stop_midway SIGNAL STATUS: one song at a time, the signal after the first is done
    local signal="$1" want="$2" out="$WORK/stop-$1"
    env -u DISPLAY "$APP" --files-from "$WORK/lib/list.txt" --out "$out" --lab --index "$out.jsonl" -j 1 \
        > "$WORK/stop.out" 2> "$WORK/stop.err" &
    local pid=$!
    wait_for 120 grep -q "完成" "$WORK/stop.err" || give_up "no song finished"
    kill -s "$signal" "$pid"
    wait "$pid"
    local status=$?
    check "$signal: exit $want (got $status)" test "$status" -eq "$want"
    # A SIGKILL leaves what the writers had in hand as hidden temporary
    # files, never under a final name; the other signals leave none.
    [ "$signal" != KILL ] && check "...no temporary file left anywhere" no_temporaries
    check "...no index under its name" test ! -e "$out.jsonl"
    local done_now
    done_now=$(find "$out" -name '*.lab' | wc -l)
    echo "  $signal: $done_now songs written before stopping"
    check "...some songs written, not all" test "$done_now" -ge 1 -a "$done_now" -lt 12
    if [ "$signal" != KILL ]; then
        check "...and says so" grep -q "停止" "$WORK/stop.err"
    fi
    # Every song is all or nothing: a .lab never without its analysis file.
    check "...each song's outputs complete" bash -c "for f in \"$out\"/*/*.lab; do [ -f \"\${f%.lab}.vchord\" ] || exit 1; done"

    env -u DISPLAY "$APP" --files-from "$WORK/lib/list.txt" --out "$out" --lab --index "$out.jsonl" -j 2 \
        > "$WORK/resume.out" 2> "$WORK/resume.err"
    check "...the rerun exits 1 (the missing entry) (got $?)" test $? -eq 1
    local analysed
    analysed=$(analysed_in "$out.jsonl")
    check "...and analyses only the $((12 - done_now)) not finished (got $analysed)" test "$analysed" -eq $((12 - done_now))
    check "...ending with the whole run's outputs" diff -r -x '*.vchord' -x '*.json' "$WORK/whole" "$out"
}
stop_midway INT 130
stop_midway TERM 143
stop_midway KILL 137

finish cli_collection
