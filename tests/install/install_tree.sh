#!/usr/bin/env bash
# `cmake --install` into a temporary DESTDIR: the tree a desktop expects
# (and the plug-in folders hosts search),
# each file checked by the desktop's own tools (desktop-file-validate,
# appstreamcli, xmllint, update-mime-database, update-desktop-database), and
# xdg-mime, as a file manager asks it, naming our type for a saved analysis
# and our app as its default handler.
#   install_tree.sh BUILD_DIR
set -uo pipefail

BUILD="$1"
# The version the build was configured with (the project's, in CMakeLists.txt).
VERSION="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$BUILD/CMakeCache.txt")"
: "${VERSION:?no project version in the build tree}"
ID=com.vorla.chord
TYPE=application/x-vorla-chord
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
FAILURES=0
check() {
    local what="$1"; shift
    if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; FAILURES=$((FAILURES + 1)); fi
}
give_up() { echo "FAILED: $1"; exit 1; }

ROOT="$WORK/root"
DESTDIR="$ROOT" cmake --install "$BUILD" --prefix /usr > "$WORK/install.log" 2>&1 \
    || { cat "$WORK/install.log"; give_up "cmake --install"; }
USR="$ROOT/usr"

# --- the tree -----------------------------------------------------------------
expected=(
    bin/vorla-chord
    share/applications/$ID.desktop
    share/metainfo/$ID.metainfo.xml
    share/mime/packages/$ID.xml
    share/icons/hicolor/scalable/apps/$ID.svg
    share/man/man1/vorla-chord.1.gz
    share/doc/vorla-chord/examples/vorla-chord-slurm.sh
    lib/lv2/vorla-chord.lv2/manifest.ttl
    lib/lv2/vorla-chord.lv2/vorla-chord.so
    lib/vst3/vorla-chord.vst3/Contents/$(uname -m)-linux/vorla-chord.so
)
SIZES=(16 22 24 32 48 64 128 256 512)
for size in "${SIZES[@]}"; do expected+=("share/icons/hicolor/${size}x${size}/apps/$ID.png"); done
for path in "${expected[@]}"; do
    check "installs $path" test -s "$USR/$path"
done
check "the program is executable" test -x "$USR/bin/vorla-chord"
unexpected="$(cd "$ROOT" && find . -type f | sed 's|^\./||' | grep -v -e '^usr/bin/vorla-chord$' -e '^usr/share/applications/' \
    -e '^usr/share/metainfo/' -e '^usr/share/mime/packages/' -e '^usr/share/icons/hicolor/' -e '^usr/share/man/man1/vorla-chord\.1\.gz$' \
    -e '^usr/share/doc/vorla-chord/examples/vorla-chord-slurm\.sh$' -e '^usr/lib/lv2/vorla-chord\.lv2/[a-z-]*\.ttl$' \
    -e '^usr/lib/lv2/vorla-chord\.lv2/vorla-chord\.so$' -e "^usr/lib/vst3/vorla-chord\.vst3/Contents/$(uname -m)-linux/vorla-chord\.so$")"
check "nothing else is installed (${unexpected:-none})" test -z "$unexpected"
check "the manual page opens with man and covers --analyse" \
    bash -c "MANWIDTH=100 man -l '$USR/share/man/man1/vorla-chord.1.gz' 2>/dev/null | grep -q -- '--analyse'"
check "the installed program runs" bash -c "'$USR/bin/vorla-chord' --version | grep -qx 'VORLA Chord $VERSION'"

# The plug-ins where hosts look (lib/lv2 and lib/vst3, not the multiarch
# library folder), the LV2 bundle as lilv reads it from the installed tree.
check "the plug-ins are not under the multiarch library folder" \
    test -z "$(find "$USR/lib" -mindepth 1 -maxdepth 1 -name '*-linux-gnu')"
check "lv2ls finds the installed LV2 plug-in" \
    bash -c "LV2_PATH='$USR/lib/lv2' lv2ls | grep -qx 'https://vorla.invalid/plugins/chord'"
check "lv2info reads the installed bundle" \
    bash -c "LV2_PATH='$USR/lib/lv2' lv2info https://vorla.invalid/plugins/chord | grep -q 'Name: *VORLA Chord'"

# Each PNG is the size its folder says, with transparency around the shape.
for size in "${SIZES[@]}"; do
    png="$USR/share/icons/hicolor/${size}x${size}/apps/$ID.png"
    check "${size}x${size} icon is ${size}x${size} PNG with alpha" \
        test "$(identify -format '%m %w %h %A' "$png" 2>/dev/null)" = "PNG $size $size True"
done
check "the SVG icon is well-formed" xmllint --noout "$USR/share/icons/hicolor/scalable/apps/$ID.svg"

# --- desktop entry ------------------------------------------------------------
DESKTOP="$USR/share/applications/$ID.desktop"
check "desktop-file-validate accepts the entry" desktop-file-validate "$DESKTOP"
entry() { grep -m1 "^$1=" "$DESKTOP" | cut -d= -f2-; }
check "Exec runs vorla-chord with %F" test "$(entry Exec)" = "vorla-chord %F"
check "Icon is the installed icon's name" test "$(entry Icon)" = "$ID"
check "categories Audio;Music;AudioVideo" test "$(entry Categories)" = "Audio;Music;AudioVideo;"
check "a Chinese name" test -n "$(entry 'Name\[zh_CN\]')"
check "a Chinese comment" test -n "$(entry 'Comment\[zh_CN\]')"
check "an English name and comment" test -n "$(entry Name)" -a -n "$(entry Comment)"
for mime in $TYPE audio/x-wav audio/x-aiff audio/flac audio/mpeg audio/mp4; do
    check "opens $mime" bash -c "grep '^MimeType=' '$DESKTOP' | tr '=;' '\n\n' | grep -qx '$mime'"
done

# --- AppStream ----------------------------------------------------------------
METAINFO="$USR/share/metainfo/$ID.metainfo.xml"
check "appstreamcli validate --no-net accepts the metainfo" appstreamcli validate --no-net "$METAINFO"
check "the metainfo launches the desktop entry" \
    test "$(xmllint --xpath 'string(//launchable[@type="desktop-id"])' "$METAINFO")" = "$ID.desktop"
check "the metainfo's id is the app id" test "$(xmllint --xpath 'string(/component/id)' "$METAINFO")" = "$ID"
check "the metainfo's release is the app's version" \
    test "$(xmllint --xpath 'string(//release[1]/@version)' "$METAINFO")" = "$VERSION"

# --- MIME type ----------------------------------------------------------------
MIMEXML="$USR/share/mime/packages/$ID.xml"
# Only the temporary tree (and the system's own base definitions for
# application/xml), never a user's own folder.
export XDG_DATA_HOME="$USR/share" XDG_DATA_DIRS="$USR/share:/usr/share" XDG_CONFIG_HOME="$WORK/config" XDG_CONFIG_DIRS="$WORK/config"
check "xmllint: the MIME definition is well-formed" xmllint --noout "$MIMEXML"
check "it defines $TYPE" test "$(xmllint --xpath 'string(//*[local-name()="mime-type"]/@type)' "$MIMEXML")" = "$TYPE"
check "update-mime-database builds a database from it" update-mime-database "$USR/share/mime"
check "the database knows $TYPE" grep -qx "$TYPE" "$USR/share/mime/types"
check "update-desktop-database indexes the entry" update-desktop-database "$USR/share/applications"

# A real analysis written by the installed program, named as users name it,
# renamed without its extension (known by its content), and a plain XML file
# that must not be taken for ours.
sox -n -r 44100 -c 1 "$WORK/tone.wav" synth 3 pluck 261.63 pluck 329.63 pluck 392.00 remix - gain -n -3 2> /dev/null \
    || give_up "sox could not render a song"
env -u DISPLAY HOME="$WORK/home" "$USR/bin/vorla-chord" --analyse "$WORK/tone.wav" > "$WORK/analyse.log" 2>&1 \
    || { cat "$WORK/analyse.log"; give_up "the installed program could not analyse a song"; }
[ -f "$WORK/tone.vchord" ] || give_up "no analysis file written"
mkdir -p "$WORK/files"
cp "$WORK/tone.vchord" "$WORK/files/我的歌 song.vchord"
cp "$WORK/tone.vchord" "$WORK/files/analysis-without-extension"
printf '<?xml version="1.0" encoding="UTF-8"?>\n<notes><note/></notes>\n' > "$WORK/files/other.xml"

query() {  # query DESKTOP FILE: xdg-mime's answer as that desktop gives it
    XDG_CURRENT_DESKTOP="$1" xdg-mime query filetype "$2" 2>/dev/null
}
desktops=(X-Generic)
command -v gio > /dev/null && desktops+=(GNOME)
for desktop in "${desktops[@]}"; do
    check "xdg-mime ($desktop): a saved analysis is $TYPE" test "$(query "$desktop" "$WORK/files/我的歌 song.vchord")" = "$TYPE"
    check "xdg-mime ($desktop): one without its extension is still $TYPE" \
        test "$(query "$desktop" "$WORK/files/analysis-without-extension")" = "$TYPE"
    other="$(query "$desktop" "$WORK/files/other.xml")"
    check "xdg-mime ($desktop): other XML is not ours (got $other)" test -n "$other" -a "$other" != "$TYPE"
done
check "xdg-mime: the app is the default for $TYPE" \
    test "$(XDG_CURRENT_DESKTOP=X-Generic xdg-mime query default "$TYPE" 2>/dev/null)" = "$ID.desktop"

echo "install tree: $FAILURES failure(s)"
[ "$FAILURES" -eq 0 ]
