#!/usr/bin/env bash
# The Debian package built from this tree with cpack: its control fields and
# file list read back with dpkg-deb; then, when run as root, installed with
# apt-get as a user would, the installed program run (--version, --analyse
# on a rendered song), and the package removed again, leaving the machine's
# package list and file system as they were.
#   deb_package.sh BUILD_DIR
set -uo pipefail

BUILD="$1"
# The version the build was configured with (the project's, in CMakeLists.txt).
VERSION="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$BUILD/CMakeCache.txt")"
: "${VERSION:?no project version in the build tree}"
ID=com.vorla.chord
WORK="$(mktemp -d)"
chmod 755 "$WORK"   # apt's download user reads the .deb from here
INSTALLED=""
NEW_PACKAGES=()
FAILURES=0
check() {
    local what="$1"; shift
    if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; FAILURES=$((FAILURES + 1)); fi
}
give_up() { echo "FAILED: $1"; exit 1; }
apt_quiet() { DEBIAN_FRONTEND=noninteractive apt-get -q -y -o DPkg::Lock::Timeout=600 "$@"; }

# Whatever happens below, a package this test installed does not stay.
cleanup() {
    if [ -n "$INSTALLED" ]; then
        apt_quiet purge vorla-chord "${NEW_PACKAGES[@]}" > "$WORK/cleanup.log" 2>&1 || cat "$WORK/cleanup.log"
    fi
    rm -rf "$WORK"
}
trap cleanup EXIT

# --- build it -------------------------------------------------------------------
cpack -G DEB --config "$BUILD/CPackConfig.cmake" -B "$WORK/out" > "$WORK/cpack.log" 2>&1 \
    || { cat "$WORK/cpack.log"; give_up "cpack -G DEB"; }
DEBS=("$WORK"/out/vorla-chord_*.deb)
[ ${#DEBS[@]} -eq 1 ] && [ -f "${DEBS[0]}" ] || give_up "cpack wrote no vorla-chord_*.deb: $(ls "$WORK/out")"
DEB="${DEBS[0]}"
echo "package: $(basename "$DEB") ($(du -h "$DEB" | cut -f1))"

# --- control fields -------------------------------------------------------------
field() { dpkg-deb -f "$DEB" "$1"; }
check "Package is vorla-chord" test "$(field Package)" = "vorla-chord"
check "Version is the app's $VERSION" test "$(field Version)" = "$VERSION"
check "Architecture is this machine's" test "$(field Architecture)" = "$(dpkg --print-architecture)"
check "Section sound" test "$(field Section)" = "sound"
check "a Maintainer" test -n "$(field Maintainer)"
check "a one-line summary and a long description" test "$(field Description | wc -l)" -ge 3
DEPENDS="$(field Depends | tr ',' '\n' | sed 's/^ *//')"
depends_on() { echo "$DEPENDS" | grep -q "^$1\( \|$\)"; }
# From the shared libraries (dpkg-shlibdeps) ...
for pkg in libavformat59 libavcodec59 libswresample4 librubberband2 libvamp-hostsdk3v5 libqm-dsp0 libasound2 libcairo2 \
           libpango-1.0-0 libcups2 libxml2 libx11-6 libc6 libstdc++6; do
    check "Depends on $pkg (shared library)" depends_on "$pkg"
done
check "shared-library dependencies carry versions" bash -c "echo '$DEPENDS' | grep -q '^libavcodec59 (>= '"
# ... and what is loaded or used without linking.
for pkg in fonts-noto-cjk zenity libxext6 libxrandr2 libxinerama1 libxcursor1 libxrender1 libjack-jackd2-0; do
    check "Depends on $pkg (run time)" depends_on "$pkg"
done

# --- file list ------------------------------------------------------------------
dpkg-deb -c "$DEB" | awk '{print $6}' | sed 's|^\./|/|' > "$WORK/contents"
FILES="$(dpkg-deb -c "$DEB" | awk '$1 !~ /^d/ {print $6}' | sed 's|^\./|/|')"
for path in /usr/bin/vorla-chord /usr/share/applications/$ID.desktop /usr/share/metainfo/$ID.metainfo.xml \
            /usr/share/mime/packages/$ID.xml /usr/share/icons/hicolor/scalable/apps/$ID.svg \
            /usr/share/icons/hicolor/48x48/apps/$ID.png /usr/share/icons/hicolor/256x256/apps/$ID.png \
            /usr/share/man/man1/vorla-chord.1.gz /usr/share/doc/vorla-chord/examples/vorla-chord-slurm.sh \
            /usr/lib/lv2/vorla-chord.lv2/manifest.ttl /usr/lib/lv2/vorla-chord.lv2/vorla-chord.so \
            "/usr/lib/vst3/vorla-chord.vst3/Contents/$(uname -m)-linux/vorla-chord.so"; do
    check "ships $path" grep -qx "$path" <<< "$FILES"
done
check "everything lies under /usr" test -z "$(grep -v '^/usr/' <<< "$FILES")"
check "no file mentions the build tree's paths" test -z "$(grep -e "$BUILD" -e '/tmp/' <<< "$FILES")"
dpkg-deb -x "$DEB" "$WORK/unpacked"
check "the shipped program is stripped" bash -c "file '$WORK/unpacked/usr/bin/vorla-chord' | grep -q ', stripped'"
for plugin in lib/lv2/vorla-chord.lv2/vorla-chord.so "lib/vst3/vorla-chord.vst3/Contents/$(uname -m)-linux/vorla-chord.so"; do
    check "the shipped $plugin is stripped" bash -c "file '$WORK/unpacked/usr/$plugin' | grep -q ', stripped'"
done
check "the shipped program is owned by root" test "$(dpkg-deb -c "$DEB" | awk '$6 == "./usr/bin/vorla-chord" {print $2}')" = "root/root"

# --- install, use, remove (root only) --------------------------------------------
if [ "$(id -u)" -ne 0 ]; then
    echo "SKIPPED: installing the package needs root (apt-get install); run this test as root to cover it"
    echo "deb package: $FAILURES failure(s)"
    [ "$FAILURES" -eq 0 ]; exit
fi

# One install test on the machine at a time (another tree's run, say).
exec 9> /tmp/vorla-deb-install-test.lock
flock -w 900 9 || give_up "another install test held the lock for 15 minutes"

if dpkg-query -W -f='${Status}' vorla-chord 2>/dev/null | grep -q "install ok installed"; then
    echo "SKIPPED: vorla-chord is already installed on this machine; the test leaves a user's installation alone"
    echo "deb package: $FAILURES failure(s)"
    [ "$FAILURES" -eq 0 ]; exit
fi

packages() { dpkg-query -W -f='${Package}:${Architecture} ${Status}\n' | grep ' installed$' | cut -d' ' -f1 | sort; }
packages > "$WORK/before"
mime_before="$(sha256sum /usr/share/mime/types 2>/dev/null)"
# What apt would add besides us, so exactly those go again afterwards ("Inst
# name [old version] ..." is an upgrade of a package the machine has: kept).
apt_quiet install -s "$DEB" > "$WORK/simulate.log" 2>&1 || { cat "$WORK/simulate.log"; give_up "apt-get cannot install the package"; }
mapfile -t NEW_PACKAGES < <(awk '$1 == "Inst" && $2 != "vorla-chord" && $3 !~ /^\[/ {print $2}' "$WORK/simulate.log")
[ ${#NEW_PACKAGES[@]} -gt 0 ] && echo "apt adds: ${NEW_PACKAGES[*]}"

INSTALLED=yes
apt_quiet install --no-install-recommends "$DEB" > "$WORK/install.log" 2>&1
status=$?
check "apt-get install ./$(basename "$DEB") succeeds" test "$status" -eq 0
[ "$status" -eq 0 ] || { tail -20 "$WORK/install.log"; give_up "the package did not install"; }

check "vorla-chord is on the PATH" test "$(command -v vorla-chord)" = "/usr/bin/vorla-chord"
check "installed: --version" test "$(vorla-chord --version)" = "VORLA Chord $VERSION"
if grep -rqs '^path-exclude=/usr/share/man' /etc/dpkg/dpkg.cfg.d/; then
    echo "note: dpkg on this machine leaves out manual pages (path-exclude); man vorla-chord not checked"
else
    check "installed: man vorla-chord" bash -c "MANWIDTH=100 man vorla-chord 2>/dev/null | grep -q -- '--analyse'"
fi
# Found where hosts look, with no LV2_PATH of ours.
check "installed: lv2ls lists the LV2 plug-in" \
    bash -c "env -u LV2_PATH HOME='$WORK/home' lv2ls | grep -qx 'https://vorla.invalid/plugins/chord'"
check "installed: the VST3 bundle is in /usr/lib/vst3" \
    test -f "/usr/lib/vst3/vorla-chord.vst3/Contents/$(uname -m)-linux/vorla-chord.so"
check "installed: the desktop's MIME database knows the analysis type" grep -qx application/x-vorla-chord /usr/share/mime/types
check "installed: the application index names it for the analysis type" \
    grep -q "^application/x-vorla-chord=.*$ID.desktop" /usr/share/applications/mimeinfo.cache

# A song rendered for the test: C - Am - F - G, 2.5 s each.
declare -A CHORD=([C]="130.81 261.63 329.63 392.00" [Am]="110.00 220.00 261.63 329.63"
                  [F]="87.31 174.61 220.00 261.63" [G]="98.00 196.00 246.94 293.66")
parts=()
for name in C Am F G; do
    f=(${CHORD[$name]})
    sox -n -r 44100 -c 1 "$WORK/$name.wav" synth 1.25 pluck "${f[0]}" pluck "${f[1]}" pluck "${f[2]}" pluck "${f[3]}" \
        remix - gain -n -3 repeat 1 2> /dev/null || give_up "sox could not render the song"
    parts+=("$WORK/$name.wav")
done
sox "${parts[@]}" "$WORK/song.wav" || give_up "sox could not join the song"
mkdir -p "$WORK/home" "$WORK/charts"
(cd "$WORK" && env -u DISPLAY HOME="$WORK/home" vorla-chord --analyse song.wav --out charts --midi) > "$WORK/analyse.log" 2>&1
status=$?
cat "$WORK/analyse.log"
check "installed: --analyse exits 0 (got $status)" test "$status" -eq 0
check "installed: --analyse writes the analysis" xmllint --noout "$WORK/charts/song.vchord"
check "installed: --analyse writes the MIDI file" test -s "$WORK/charts/song.mid"
chords="$(xmllint --xpath '//CHORD/@label' "$WORK/charts/song.vchord" 2>/dev/null \
          | sed 's/ label="\([^"]*\)"/\1\n/g' | grep -v -e '^N$' -e '^$' | uniq | tr '\n' ' ' | sed 's/ $//')"
echo "chords: $chords"
check "installed: the chords are C Am F G" test "$chords" = "C Am F G"

# --- remove ----------------------------------------------------------------------
apt_quiet purge vorla-chord "${NEW_PACKAGES[@]}" > "$WORK/remove.log" 2>&1
status=$?
check "apt-get purge succeeds" test "$status" -eq 0
[ "$status" -eq 0 ] && INSTALLED=""
check "the package is gone" bash -c "! dpkg-query -W -f='\${Status}' vorla-chord 2>/dev/null | grep -q 'install ok'"
left=""
while read -r path; do
    [ -e "$path" ] && [ ! -d "$path" ] && left+=" $path"
done <<< "$FILES"
check "none of its files is left (${left:-none})" test -z "$left"
check "the MIME database is as before" test "$(sha256sum /usr/share/mime/types 2>/dev/null)" = "$mime_before"
check "no trace in the desktop's application index" \
    bash -c "! grep -q '$ID.desktop' /usr/share/applications/mimeinfo.cache 2>/dev/null"
packages > "$WORK/after"
# Another program may install something meanwhile (apt waits for the lock);
# what must hold is that nothing of ours stays and nothing else went away.
added="$(comm -13 "$WORK/before" "$WORK/after" | cut -d: -f1)"
ours_left=""
others=""
for pkg in $added; do
    if [ "$pkg" = vorla-chord ] || printf '%s\n' "${NEW_PACKAGES[@]}" | grep -qx "$pkg"; then
        ours_left+=" $pkg"
    else
        others+=" $pkg"
    fi
done
check "none of the packages it brought stays (${ours_left:-none})" test -z "$ours_left"
removed="$(comm -23 "$WORK/before" "$WORK/after" | tr '\n' ' ')"
check "no package of the machine went away (${removed:-none})" test -z "${removed// }"
[ -n "$others" ] && echo "note: installed meanwhile by something else:$others"

echo "deb package: $FAILURES failure(s)"
[ "$FAILURES" -eq 0 ]
