#!/usr/bin/env bash
# Builds the whole project and its tests with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer into build-san/ and runs every test there, the
# fuzz harnesses' corpora included, under Xvfb as scripts/test.sh does. Any
# sanitizer finding fails its test.
#   scripts/sanitize.sh [ctest arguments, e.g. -R document]
#
# The tree also carries libFuzzer's coverage hooks (-fsanitize=fuzzer-no-link)
# so that scripts/fuzz.sh links its harnesses from the same objects; in the
# test executables those hooks fall through to the sanitizer runtime's empty
# defaults and change no behaviour, only speed.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
TREE="$ROOT/build-san"

"$ROOT/scripts/setup.sh"
"$ROOT/scripts/sanitizer-tree.sh" "$TREE" address,undefined ON

"$ROOT/scripts/run-suite.sh" "$TREE" 1200 "$@"
