#!/usr/bin/env bash
# Each plug-in file exports its entry points and nothing else: a plug-in that
# exported the JUCE inside it (or our own libraries) would bind those names
# to a JUCE host's own copies, of another version or configuration.
#   plugin_exports.sh PLUGIN_DIR
set -uo pipefail
DIR="$1"
FAILURES=0
check() {
    local what="$1"; shift
    if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; FAILURES=$((FAILURES + 1)); fi
}

exports_only() {  # exports_only FILE NAME...: the defined dynamic symbols are exactly NAME...
    local file="$1"; shift
    [ -f "$file" ] || { echo "no file $file"; return 1; }
    local found wanted
    found="$(nm -D --defined-only "$file" | awk '{print $NF}' | sort -u)"
    wanted="$(printf '%s\n' "$@" | sort -u)"
    [ "$found" = "$wanted" ] || { echo "exports of $(basename "$file"):"; echo "$found" | head -20; return 1; }
}

check "the LV2 plug-in exports lv2_descriptor and lv2ui_descriptor only" \
    exports_only "$DIR/LV2/vorla-chord.lv2/vorla-chord.so" lv2_descriptor lv2ui_descriptor
check "the VST3 plug-in exports GetPluginFactory, ModuleEntry and ModuleExit only" \
    exports_only "$DIR/VST3/vorla-chord.vst3/Contents/$(uname -m)-linux/vorla-chord.so" GetPluginFactory ModuleEntry ModuleExit
# Whatever the lists above say, never a JUCE name.
for pair in "LV2:$DIR/LV2/vorla-chord.lv2/vorla-chord.so" "VST3:$DIR/VST3/vorla-chord.vst3/Contents/$(uname -m)-linux/vorla-chord.so"; do
    check "${pair%%:*}: no exported symbol names JUCE" bash -c "! nm -D --defined-only -C '${pair#*:}' | grep -qi juce"
done

echo "plug-in exports: $FAILURES failure(s)"
[ "$FAILURES" -eq 0 ]
