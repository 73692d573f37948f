#!/usr/bin/env python3
"""Reads what run.sh left in WORK/runs and prints the report (Markdown)."""
import collections
import filecmp
import json
import os
import statistics
import subprocess
import sys

work, before, leftovers = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
runs = f"{work}/runs"
PLAN_SECONDS, PLAN_MB = 2.0, 100


def fnv1a(data):
    h = 0xcbf29ce484222325
    for byte in data:
        h = ((h ^ byte) * 0x100000001b3) & 0xFFFFFFFFFFFFFFFF
    return h


def rows(name):
    with open(f"{runs}/{name}", encoding="utf-8") as f:
        return [json.loads(line) for line in f]


def key(row):
    # The index names each input by the path it was read from; the shard key
    # is that path as the manifest writes it, relative to the manifest's folder.
    assert row["path"].startswith(work + "/"), row["path"]
    return row["path"][len(work) + 1:]


def ok(flag):
    return "yes" if flag else "**NO**"


with open(f"{work}/list.txt", encoding="utf-8") as f:
    entries = [line.rstrip("\n") for line in f if line.strip() and not line.startswith("#")]
times = {}
with open(f"{runs}/times.txt") as f:
    for line in f:
        name, status, sec = line.split()
        times[name] = (int(status), float(sec))

out = []
say = out.append
say("# Collection benchmark\n")
whole = rows("whole.jsonl")
status = collections.Counter(row["status"] for row in whole)
say(f"{len(entries)} manifest entries (symbolic links to {len({os.path.realpath(f'{work}/{e}') for e in entries})} songs).\n")
say("## Runs\n")
say("| run | exit | seconds | analysed | skipped | failed |")
say("| --- | ---: | ---: | ---: | ---: | ---: |")
for name, index in [("whole", "whole.jsonl"), ("shard1-of-3", "a-3-1.jsonl"), ("shard2-of-3", "a-3-2.jsonl"),
                    ("shard3-of-3", "a-3-3.jsonl"), ("restarted", "killed.jsonl")]:
    c = collections.Counter(row["status"] for row in rows(index))
    st, sec = times[name]
    say(f"| {name} | {st} | {sec:.1f} | {c['analysed']} | {c['skipped']} | {c['failed']} |")
say("")

say("## Shard assignment\n")
say("Each entry's shard is the index it appears in. \"FNV-1a\" recomputes the shard")
say("of every entry from its manifest path in Python and compares it with the program's.\n")
say("| N | runs | every entry exactly once | same in every run | matches FNV-1a | smallest / largest shard |")
say("| ---: | --- | --- | --- | --- | --- |")
order_ok = [key(row) for row in whole] == entries
say(f"| 1 | whole | {ok(order_ok)} (in manifest order) | – | – | {len(whole)} |")
for n, passes in [(3, "abc"), (80, "bc")]:
    assignments = []
    once = True
    for p in passes:
        seen = {}
        for k in range(1, n + 1):
            for row in rows(f"{p}-{n}-{k}.jsonl"):
                once = once and key(row) not in seen
                seen[key(row)] = k
        once = once and sorted(seen) == sorted(entries)
        assignments.append(seen)
    same = all(a == assignments[0] for a in assignments)
    fnv = all(fnv1a(e.encode()) % n == assignments[0].get(e, 0) - 1 for e in entries)
    sizes = collections.Counter(assignments[0].values())
    say(f"| {n} | {len(passes)} | {ok(once)} | {ok(same)} | {ok(fnv)} | {min(sizes.values())} / {max(sizes.values())} |")
say("")

say("## Shards against one run\n")
diff = subprocess.run(["diff", "-r", f"{runs}/whole", f"{runs}/sharded"], capture_output=True, text=True)
files = sum(len(f) for _, _, f in os.walk(f"{runs}/whole"))
say(f"`diff -r` of the whole run's --out folder ({files} files) and the three shards' (one after another): "
    + ("identical." if diff.returncode == 0 else f"**differ**:\n\n```\n{diff.stdout[:2000]}```"))
say("")

say("## SIGKILL halfway, then the same command\n")
shard1 = [row for row in rows("a-3-1.jsonl") if row["status"] == "analysed"]
restarted = rows("killed.jsonl")
again = sum(row["status"] == "analysed" for row in restarted)
# Every output the restarted run ends with is the uninterrupted shard's, byte for byte.
same = all(filecmp.cmp(o, o.replace(f"{runs}/sharded/", f"{runs}/killed/"), shallow=False)
           for row in shard1 for o in row["outputs"])
say(f"- shard 1/3 analyses {len(shard1)} songs; killed with {before} complete songs on disk "
    f"and {leftovers} hidden temporary files (what the writers had in hand; never under a final name)")
with open(f"{runs}/killed-files", "rb") as f:
    present = [p.decode() for p in f.read().split(b"\0") if p]
whole_files = all(filecmp.cmp(p, p.replace(f"{runs}/killed/", f"{runs}/sharded/"), shallow=False) for p in present)
say(f"- every one of the {len(present)} files under a final name after the kill is the uninterrupted shard's, "
    f"byte for byte: {ok(whole_files)}")
say(f"- the restarted run analysed {again}, expected {len(shard1) - before}: {ok(again == len(shard1) - before)}")
say(f"- its outputs are the uninterrupted shard's, byte for byte: {ok(same)}")
say("")

say("## Planning\n")
say(f"`--files-from MANIFEST --shard 1/100000 --lab --out …` (every entry read, checked and planned, about one analysed); "
    f"three runs each, median; goal for 100,000 entries: under {PLAN_SECONDS:g} s and {PLAN_MB} MB.\n")
say("Wall seconds include waiting for a processor on a shared machine; CPU seconds (user + system) do not.\n")
say("| entries | seconds | CPU seconds | max RSS, MB | goal met |")
say("| ---: | ---: | ---: | ---: | --- |")
for n in (10000, 100000):
    figures = []
    for p in (1, 2, 3):
        with open(f"{runs}/plan-{n}-{p}.time") as f:
            sec, kb, user, system = f.read().split("\n")[-2].split()
        figures.append((float(sec), int(kb) / 1024, float(user) + float(system)))
    sec, mb, cpu = (statistics.median(f[i] for f in figures) for i in range(3))
    goal = ok(sec < PLAN_SECONDS and mb < PLAN_MB) if n == 100000 else "–"
    say(f"| {n} | {sec:.2f} | {cpu:.2f} | {mb:.0f} | {goal} |")
print("\n".join(out))
