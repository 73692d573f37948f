#!/usr/bin/env bash
# Builds the Debian package of VORLA Chord from build/ (configured and built
# as scripts/build.sh does, but only the program, its plug-ins, icons and manual page) and writes it
# to the given folder, build/packages by default.
#   scripts/package.sh [OUTPUT_DIR]
# Install it with:  sudo apt install ./vorla-chord_*.deb
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
OUT="$(realpath -m "${1:-$ROOT/build/packages}")"

"$ROOT/scripts/setup.sh"

cd "$ROOT"
GENERATOR=()
command -v ninja >/dev/null && GENERATOR=(-G Ninja)
if [ -f build/CMakeCache.txt ] && ! grep -q "CMAKE_GENERATOR:INTERNAL=${GENERATOR[1]:-Unix Makefiles}" build/CMakeCache.txt; then
    GENERATOR=()
fi
cmake -S . -B build "${GENERATOR[@]}"
cmake --build build -j"$(nproc)" --target VORLAChord vorla_desktop_files vorla_plugin_LV2 vorla_plugin_VST3

mkdir -p "$OUT"
cpack -G DEB --config build/CPackConfig.cmake -B "$OUT"
rm -rf "$OUT/_CPack_Packages"
echo "package: $(ls "$OUT"/vorla-chord_*.deb)"
