#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds VORLA Chord and starts it.
# Usage: scripts/run.sh [audio or analysis file]
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"

"$ROOT/scripts/setup.sh"
"$ROOT/scripts/build.sh"

APP="$(find "$ROOT/build/src/app/VORLAChord_artefacts" -type f -name 'vorla-chord' -perm -u+x | head -n 1)"
ARGS=()
for arg in "$@"; do
    # The app resolves relative paths itself, but only against its own
    # working directory: keep the caller's meaning.
    if [ -e "$arg" ]; then ARGS+=("$(realpath "$arg")"); else ARGS+=("$arg"); fi
done
exec "$APP" "${ARGS[@]}"
