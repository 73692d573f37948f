#!/usr/bin/env bash
# Analyse a collection on a Slurm cluster: one array task per shard.
#
# Copy this file, set the paths below and the array's size, then submit it
# from the folder where the indexes and logs should go:
#   sbatch vorla-chord-slurm.sh
# Each task takes its own part of the manifest (--shard K/N, by each path's
# own hash, so the tasks never overlap and together take every entry) and
# writes its own index. Resubmitting the same script resumes: every song
# whose outputs are complete is skipped, and a task stopped by its time limit
# (SIGTERM) finishes the songs in hand before it exits.
# Afterwards, one index for the whole collection:
#   cat index-*.jsonl > index.jsonl
#
#SBATCH --job-name=vorla-chord
#SBATCH --array=0-31               # 32 shards; change N-1 here only
#SBATCH --cpus-per-task=4          # songs analysed at once in each task
#SBATCH --mem-per-cpu=1G           # memory grows with the songs in hand
#SBATCH --time=04:00:00
#SBATCH --signal=B:TERM@120        # 2 minutes before the limit: finish the songs in hand
#SBATCH --output=vorla-chord-%a.log

set -euo pipefail

manifest=/shared/collection/manifest.txt   # one path per line, relative to its folder
out=/shared/collection/chords              # the outputs, mirroring the manifest's folders

# The number of shards is the array's size. To rerun only some tasks
# (sbatch --array=3,7 ...), give the full count, or the shards would change:
#   VORLA_SHARDS=32 sbatch --array=3,7 vorla-chord-slurm.sh
shards=${VORLA_SHARDS:-$SLURM_ARRAY_TASK_COUNT}
shard=$((SLURM_ARRAY_TASK_ID + 1))/$shards

# exec, so the time limit's SIGTERM reaches vorla-chord itself; it exits 143
# with every song either written whole or not at all.
exec vorla-chord --files-from "$manifest" --shard "$shard" \
    --index "index-$SLURM_ARRAY_TASK_ID.jsonl" --out "$out" \
    --lab --json -j "$SLURM_CPUS_PER_TASK"
