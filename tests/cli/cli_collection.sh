#!/usr/bin/env bash
# A collection too big for one machine: a manifest (lines and NUL-separated)
# of rendered songs, three shards run one after another against one whole
# run (the same outputs byte for byte, every input in exactly one index),
# Ctrl+C and SIGTERM while a song is in hand (exit 130 / 143, that song
# written and no other started, no temporary file left, no index under its
# name), a SIGKILL there (nothing partial under a final name), and the rerun
# that analyses only what had not been finished and removes what the killed
# run left. Needs no display, no audio device.
set -uo pipefail

APP="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
HOLD="$(cd "$(dirname "$2")" && pwd)/$(basename "$2")"   # the shim that holds a run mid-song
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
# The stop must come while a song is in hand and others have not started,
# however fast the machine: the run is preloaded with a shim that, when the
# run first opens the second song of the list, leaves a mark and holds the
# run there until it reads a byte from a FIFO the test owns. The signal goes
# in while it holds; then the byte lets the song go on.
no_temporaries() { ! find "$WORK" -name '.vorla-*.tmp' | grep -q .; }
analysed_in() { python3 -c "import json,sys; print(sum(json.loads(l)['status'] == 'analysed' for l in open(sys.argv[1])))" "$1"; }
scratch_folders() { find "$WORK/tmp" -mindepth 1 -maxdepth 1 -name 'vorla-chord-*' | sort; }

# The songs in the order of the list, which a run with -j 1 takes them in.
mapfile -t LISTED < <(grep -v -e '^#' -e '^$' -e '^missing/' "$WORK/lib/list.txt")
FIRST="${LISTED[0]#./}" SECOND="${LISTED[1]#./}"
FIRST="${FIRST%.wav}" SECOND="${SECOND%.wav}"
mkdir -p "$WORK/tmp"

stop_midway() {  # stop_midway SIGNAL STATUS: one song at a time, the signal while the second is in hand
    local signal="$1" want="$2" out="$WORK/stop-$1" mark="$WORK/hold-$1.mark" release="$WORK/hold-$1.fifo"
    mkfifo "$release"
    # Held open here for reading and writing, so the shim's open never
    # waits and its read waits for the byte; the run does not inherit it.
    exec 7<> "$release"
    env -u DISPLAY TMPDIR="$WORK/tmp" LD_PRELOAD="$HOLD" VORLA_HOLD_PATH="$WORK/lib/$SECOND.wav" \
        VORLA_HOLD_MARK="$mark" VORLA_HOLD_RELEASE="$release" \
        "$APP" --files-from "$WORK/lib/list.txt" --out "$out" --lab --index "$out.jsonl" -j 1 \
        > "$WORK/stop.out" 2> "$WORK/stop.err" 7>&- &
    local pid=$!
    wait_for 240 bash -c "[ -e '$mark' ] || ! kill -0 $pid 2> /dev/null"
    [ -e "$mark" ] || give_up "$signal: the run never opened $SECOND.wav: $(tail -3 "$WORK/stop.err")"
    local killed_scratch
    killed_scratch=$(scratch_folders)
    kill -s "$signal" "$pid"
    # INT and TERM are caught: the held song goes on once released. KILL
    # ends the run where it is.
    [ "$signal" != KILL ] && echo x >&7
    wait "$pid"
    local status=$?
    exec 7>&-
    check "$signal: exit $want (got $status)" test "$status" -eq "$want"
    check "...no index under its name" test ! -e "$out.jsonl"
    local written expected
    written=$(cd "$out" && find . -name '*.lab' | sed 's|^\./||' | sort)
    if [ "$signal" != KILL ]; then
        # The song in hand finished and written, the rest never started.
        expected=$(printf '%s.lab\n' "$FIRST" "$SECOND" | sort)
        check "...no temporary file left anywhere" no_temporaries
        check "...its private folder removed" test -z "$(scratch_folders)"
        check "...and says so" grep -q "停止" "$WORK/stop.err"
        check "...the first two songs done, in the list's order, no other" \
            test "$(grep "完成" "$WORK/stop.err" | sed 's/.*完成 //')" = "$(printf '%s\n' "$WORK/lib/${LISTED[0]}" "$WORK/lib/${LISTED[1]}")"
    else
        # The song in hand is lost whole: nothing of it under a final name.
        # The run's index and private folder stay behind, as a kill leaves them.
        expected="$FIRST.lab"
        check "...nothing of the song in hand" test -z "$(find "$out" -name "$(basename "$SECOND").*")"
        check "...the killed run's private folder is there" test -n "$killed_scratch" -a -d "$killed_scratch"
        check "...and its index's temporary file" bash -c "find '$WORK' -maxdepth 1 -name '.vorla-*.tmp' | grep -q ."
    fi
    echo "  $signal: written before stopping:" $written
    check "...exactly the songs done before the stop" test "$written" = "$expected"
    # Every song is all or nothing: a .lab never without its analysis file.
    check "...each song's outputs complete" bash -c "for f in \"$out\"/*/*.lab; do [ -f \"\${f%.lab}.vchord\" ] || exit 1; done"

    env -u DISPLAY TMPDIR="$WORK/tmp" "$APP" --files-from "$WORK/lib/list.txt" --out "$out" --lab --index "$out.jsonl" -j 2 \
        > "$WORK/resume.out" 2> "$WORK/resume.err"
    check "...the rerun exits 1 (the missing entry) (got $?)" test $? -eq 1
    local done_now analysed
    done_now=$(echo "$written" | grep -c .)
    analysed=$(analysed_in "$out.jsonl")
    check "...and analyses only the $((12 - done_now)) not finished (got $analysed)" test "$analysed" -eq $((12 - done_now))
    check "...ending with the whole run's outputs" diff -r -x '*.vchord' -x '*.json' "$WORK/whole" "$out"
    # What a killed run left is the rerun's to remove: its temporaries
    # and its private folder; the rerun leaves none of its own.
    check "...no temporary file left anywhere after the rerun" no_temporaries
    check "...no private folder left after the rerun" test -z "$(scratch_folders)"
}
stop_midway INT 130
stop_midway TERM 143
stop_midway KILL 137

finish cli_collection
