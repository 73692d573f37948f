#!/usr/bin/env bash
# The built LV2 bundle as LV2 hosts read it, with LV2's own tools only: lv2ls
# lists the plug-in's URI, lv2info describes it (name, author, one audio port
# in and one out per channel, the latency report, the parameters), the
# manifest states the version, and sord_validate checks every .ttl file
# against LV2's schemas.
#   lv2_validate.sh LV2_DIR URI VERSION
set -uo pipefail
LV2_DIR="$(realpath "$1")" URI="$2" VERSION="$3"
BUNDLE="$LV2_DIR/vorla-chord.lv2"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
FAILURES=0
check() {
    local what="$1"; shift
    if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; FAILURES=$((FAILURES + 1)); fi
}
give_up() { echo "FAILED: $1"; exit 1; }
# Only the build's bundle and LV2's own specifications, never a plug-in the
# machine happens to have installed.
export LV2_PATH="$LV2_DIR:/usr/lib/lv2"
export HOME="$WORK/home"

[ -f "$BUNDLE/manifest.ttl" ] || give_up "no manifest in $BUNDLE"

check "lv2ls lists $URI" bash -c "lv2ls | grep -qx '$URI'"
lv2info "$URI" > "$WORK/info.txt" 2> "$WORK/info.err" || { cat "$WORK/info.err"; give_up "lv2info cannot read the plug-in"; }
grep -q . "$WORK/info.err" && { echo "lv2info warned:"; cat "$WORK/info.err"; FAILURES=$((FAILURES + 1)); }
cat "$WORK/info.txt"

field() { sed -n "s/^\t$1: *//p" "$WORK/info.txt" | head -1; }
check "name VORLA Chord" test "$(field Name)" = "VORLA Chord"
check "author VORLA" test "$(field Author)" = "VORLA"
check "author email a mailto: address" test "$(field 'Author Email')" = "mailto:chord@vorla.invalid"
check "its URI heads the description" test "$(head -1 "$WORK/info.txt")" = "$URI"
check "the binary is the bundle's own" test "$(field Binary)" = "file://$(realpath "$BUNDLE")/vorla-chord.so"

# Ports, as lv2info lists them: "Port N:" then its classes and symbol.
ports() {  # ports CLASS...: how many ports have every class given
    awk -v want="$*" '
        /^\tPort [0-9]+:/ { if (block != "") test(); block = ""; next }
        /^\t\t/ { block = block "\n" $0 }
        function test(   n, parts, i, ok) {
            n = split(want, parts, " "); ok = 1
            for (i = 1; i <= n; i++) if (index(block, "#" parts[i]) == 0) ok = 0
            if (ok) count++
        }
        END { if (block != "") test(); print count + 0 }' "$WORK/info.txt"
}
check "two audio inputs (stereo, one a channel)" test "$(ports AudioPort InputPort)" -eq 2
check "two audio outputs" test "$(ports AudioPort OutputPort)" -eq 2
check "no MIDI port" bash -c "! grep -q 'MidiEvent' '$WORK/info.txt'"
check "the latency output" bash -c "grep -q 'Symbol: *latency' '$WORK/info.txt'"

# The manifest as triples, read by an independent parser.
: > "$WORK/all.nt"
for ttl in "$BUNDLE"/*.ttl; do
    sordi -i turtle -o ntriples "$ttl" "file://$(realpath "$ttl")" >> "$WORK/all.nt" 2> "$WORK/sordi.err" \
        || { cat "$WORK/sordi.err"; check "sordi parses $(basename "$ttl")" false; }
done
triple() { grep -qF "$1" "$WORK/all.nt"; }
check "the version $VERSION (doap:revision)" triple "<http://usefulinc.com/ns/doap#revision> \"$VERSION\""
minor="$(echo "$VERSION" | cut -d. -f2)" micro="$(echo "$VERSION" | cut -d. -f3)"
check "lv2:minorVersion $minor" triple "<$URI> <http://lv2plug.in/ns/lv2core#minorVersion> \"$minor\""
check "lv2:microVersion $micro" triple "<$URI> <http://lv2plug.in/ns/lv2core#microVersion> \"$micro\""
# The parameters hosts automate, each writable and labelled as the app names it.
for pair in "bpm:Export BPM" "capo:Guitar capo" "transpose:MIDI transpose" "instrument:Diagram instrument" \
            "simplify:Simplified chords" "metronome:Metronome"; do
    id="${pair%%:*}" label="${pair#*:}"
    check "parameter $id is writable" triple "<$URI> <http://lv2plug.in/ns/ext/patch#writable> <$URI:$id>"
    check "parameter $id is labelled \"$label\"" triple "<$URI:$id> <http://www.w3.org/2000/01/rdf-schema#label> \"$label\""
done

# Against LV2's own schemas (Debian's lv2-dev): every class and property the
# bundle uses must exist and be used within its domain and range. JUCE 7.0.5's
# turtle writer has a few idioms the validator does not follow, in every JUCE
# plug-in: doap properties on the plug-in (it infers no doap:Project from
# lv2:Plugin), port properties on parameters, the UI's extension data and
# options, and the program number in the preset's state. Those are listed;
# any other finding fails.
schemas=(/usr/lib/lv2/*.lv2/*.ttl)
[ -e "${schemas[0]}" ] || give_up "LV2's schemas are missing (/usr/lib/lv2, Debian's lv2-dev)"
sord_validate "${schemas[@]}" "$BUNDLE"/*.ttl > "$WORK/validate.txt" 2>&1
# Each finding as one line: message | subject | predicate | object.
awk '/^error:|^warning:/ { if (line != "") print line; line = $0; next }
     /^ +[^ ]/ { sub(/^ +/, ""); line = line " | " $0; next }
     END { if (line != "") print line }' "$WORK/validate.txt" | grep -v '^Found ' > "$WORK/findings.txt"
known() {
    grep -v -e "domain <http://usefulinc.com/ns/doap#Project> | $URI | http://usefulinc.com/ns/doap#\(maintainer\|release\) |" \
            -e "range <http://lv2plug.in/ns/lv2core#ExtensionData> | $URI:UI | http://lv2plug.in/ns/lv2core#extensionData | http://lv2plug.in/ns/extensions/ui#noUserResize" \
            -e "range <http://lv2plug.in/ns/lv2core#Feature> | $URI:UI | http://lv2plug.in/ns/lv2core#optionalFeature | http://lv2plug.in/ns/ext/options#interface" \
            -e "domain <http://lv2plug.in/ns/lv2core#Port> | $URI:[A-Za-z]* | http://lv2plug.in/ns/lv2core#portProperty |" \
            -e "undefined property | [^|]* | $URI:Program |" -e "Property <$URI:Program> has no label"
}
unexplained="$(known < "$WORK/findings.txt")"
check "sord_validate: $(wc -l < "$WORK/findings.txt") findings, all of them JUCE's known idioms (${unexplained:-none else})" \
    test -z "$unexplained"
check "sord_validate read every file (its summary line)" grep -q "^Found .* among .* files" "$WORK/validate.txt"

echo "lv2 validate: $FAILURES failure(s)"
[ "$FAILURES" -eq 0 ]
