#!/usr/bin/env bash
# The installed app as a desktop starts it: a saved analysis "double-clicked"
# (xdg-open: its MIME type, then the default application's desktop entry)
# opens in the app, and several songs opened together from a file manager
# (gio launch with the entry's Exec=vorla-chord %F) all join the music list.
# The user's machine as desktops have it: no JACK server, nothing chosen
# under "音频设置", ALSA's default device (its null device here).
#   desktop_open.sh BUILD_DIR   (starts a display of its own: Xvfb)
set -uo pipefail

BUILD="$1"
HERE="$(cd "$(dirname "$0")" && pwd)"
source "$HERE/../app/script_lib.sh"
ID=com.vorla.chord

need_display
fresh_home
printf 'pcm.!default { type null }\n' > "$HOME/.asoundrc"
export JACK_DEFAULT_SERVER="vorla-nobody-$$"

ROOT="$WORK/root"
DESTDIR="$ROOT" cmake --install "$BUILD" --prefix /usr > "$WORK/install.log" 2>&1 || give_up "cmake --install: $(tail -5 "$WORK/install.log")"
USR="$ROOT/usr"
export PATH="$USR/bin:$PATH"
export XDG_DATA_HOME="$USR/share" XDG_DATA_DIRS="$USR/share:/usr/share"
export XDG_CONFIG_HOME="$HOME/.config" XDG_CONFIG_DIRS="$WORK/xdg-config" XDG_CURRENT_DESKTOP=X-Generic
update-mime-database "$USR/share/mime" || give_up "update-mime-database"
update-desktop-database "$USR/share/applications" || give_up "update-desktop-database"

other_pid=""
OPENER=""
app_gone() { ! kill -0 "$1" 2>/dev/null; }
# Whatever was started is ended, however the test ends: the opener waits for
# its app, so neither may outlive a step that failed.
trap '[ -n "$other_pid" ] && kill -9 "$other_pid" 2>/dev/null; [ -n "$OPENER" ] && kill -9 "$OPENER" 2>/dev/null; cleanup' EXIT
songs_listed() {  # both songs are in the saved session's music list
    local facts
    facts="$(session_xml 2>/dev/null | /usr/bin/python3 "$HERE/../app/session_facts.py")" || return 1
    grep -q 'first song.wav/' <<< "$facts" && grep -q 'second.wav/' <<< "$facts"
}

# --- a saved analysis, double-clicked --------------------------------------------
FOLDER="$WORK/我的 歌"
mkdir -p "$FOLDER"
ANALYSIS="$FOLDER/第一遍 take.vchord"
cat > "$ANALYSIS" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<VORLA_CHORD_DOCUMENT duration="10.0" bpm="93.5" source="gone.wav">
  <CHORD start="0.0" end="4.0" label="Am"/>
</VORLA_CHORD_DOCUMENT>
XML
check "the file manager sees our type" test "$(xdg-mime query filetype "$ANALYSIS")" = "application/x-vorla-chord"
check "and our app as its default" test "$(xdg-mime query default application/x-vorla-chord)" = "$ID.desktop"

xdg-open "$ANALYSIS" >> "$WORK/app.out" 2>&1 &
OPENER=$!
find_main_window || give_up "no window came up from xdg-open"
APP_PID="$WINDOW_PID"
check "the window belongs to the installed program" test "$(readlink "/proc/$APP_PID/exe")" = "$USR/bin/vorla-chord"
# Docks match a window to its desktop entry (and so to its icon) by WM_CLASS.
wm_class="$(xprop -id "$WID" WM_CLASS | sed -n 's/.*= "[^"]*", "\([^"]*\)"$/\1/p')"
check "the window's WM_CLASS is the entry's StartupWMClass ($wm_class)" \
    test "$wm_class" = "$(grep -m1 '^StartupWMClass=' "$USR/share/applications/$ID.desktop" | cut -d= -f2-)"
check "the running app saves the double-clicked analysis as its document" wait_for 30 session_has '<PARAM id="bpm" value="93.5"/>'
quit_app || give_up "the app did not quit on SIGTERM"
wait_for 60 app_gone "$OPENER" || give_up "xdg-open did not end with the app"
wait "$OPENER"
check "xdg-open reports the app ended well" test $? -eq 0
OPENER=""
session_xml > "$WORK/session-1.xml" || give_up "no readable session after the double-click"
check "the double-clicked analysis became the document" grep -q '<PARAM id="bpm" value="93.5"/>' "$WORK/session-1.xml"

# --- several songs at once, through the entry's Exec line -------------------------
render_progression "$WORK/first song.wav" || give_up "could not render a song"
cp "$WORK/first song.wav" "$WORK/second.wav"
gio launch "$USR/share/applications/$ID.desktop" "$WORK/first song.wav" "$WORK/second.wav" >> "$WORK/app.out" 2>&1 \
    || give_up "gio launch failed: $(tail -3 "$WORK/app.out")"
find_main_window || give_up "no window came up from gio launch"
other_pid="$WINDOW_PID"
check "the running app lists both songs" wait_for 30 songs_listed
stop_process "$other_pid" || give_up "the app did not quit on SIGTERM"
other_pid=""
session_xml > "$WORK/session-2.xml" || give_up "no readable session after the launch"
facts="$(/usr/bin/python3 "$HERE/../app/session_facts.py" < "$WORK/session-2.xml")"
echo "session: $facts"
check "both songs are in the music list" bash -c "grep -q 'first song.wav/' <<< '$facts' && grep -q 'second.wav/' <<< '$facts'"

finish "desktop open"
