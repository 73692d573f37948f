#!/usr/bin/env bash
# A file dragged from a Linux file manager onto the window is opened: the
# drop goes through the real XDND protocol (tests/app/xdnd_drop.py plays the
# file manager), and the analysis file it names becomes the app's document,
# as the session the app saves at quit shows.
# Usage: file_drop.sh APP   (starts a display of its own: Xvfb)
set -uo pipefail

APP="$1"
HERE="$(cd "$(dirname "$0")" && pwd)"
source "$HERE/script_lib.sh"

need_display
fresh_home
start_jack vorla-drop
jack_settings 1200 850

# An analysis file with a tempo of its own, in a folder whose name a file
# manager has to escape in the URI (a space and Chinese characters).
FOLDER="$WORK/我的 歌"
mkdir -p "$FOLDER"
DROPPED="$FOLDER/第一遍 take.vchord"
cat > "$DROPPED" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<VORLA_CHORD_DOCUMENT duration="10.0" bpm="93.5" source="gone.wav">
  <CHORD start="0.0" end="4.0" label="Am"/>
</VORLA_CHORD_DOCUMENT>
XML

# --- the app comes up empty; the file is dropped on the middle of it --------
start_app
check "the window says it takes drops (XdndAware)" bash -c "xprop -id $WID XdndAware | grep -q '^XdndAware('"

timeout 150 /usr/bin/python3 "$HERE/xdnd_drop.py" "$WID" $((WIDTH / 2)) $((HEIGHT / 2)) "$DROPPED"
check "the window accepted the drag and finished the drop" test $? -eq 0
# JUCE hands the files to the editor in a message of its own after the drop.
check "the running app saves the dropped analysis as its document" wait_for 30 session_has '<PARAM id="bpm" value="93.5"/>'

# --- quitting as the desktop does saves the session -------------------------
quit_app || give_up "the app did not quit cleanly on SIGTERM"

session_xml > "$WORK/session.xml" || give_up "no readable session in the settings file"
check "the dropped analysis file became the document" grep -q '<PARAM id="bpm" value="93.5"/>' "$WORK/session.xml"

finish "file drop"
