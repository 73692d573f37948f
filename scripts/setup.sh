#!/usr/bin/env bash
# Installs every Debian 12 package that building, testing and running
# VORLA Chord needs. Safe to run again: apt skips what is already there.
set -euo pipefail

PACKAGES=(
    # toolchain
    build-essential cmake ninja-build pkg-config ccache git
    # JUCE and the system libraries Debian's JUCE expects us to link
    juce-modules-source juce-tools
    libasound2-dev libjack-jackd2-dev libfreetype-dev libfontconfig1-dev
    libx11-dev libxext-dev libxrandr-dev libxinerama-dev libxcursor-dev libxcomposite-dev
    libflac-dev libogg-dev libvorbis-dev libpng-dev libjpeg-dev zlib1g-dev
    # recognition engine, tempo, decoding
    vamp-plugin-sdk libsoundtouch-dev
    libavformat-dev libavcodec-dev libavutil-dev libswresample-dev
    # chart text, PDF and printing
    libcairo2-dev libpango1.0-dev libcups2-dev
    # tests: a private print server (with its PDF filters) printing to a file, PDF readers
    cups poppler-utils
    # XML from outside the app is parsed by libxml2
    libxml2-dev
    # lyric files in other encodings (GBK, UTF-16…) are recognised by uchardet
    libuchardet-dev
    # Chinese user interface text
    fonts-noto-cjk
    # the desktop's own file dialog, which JUCE's file chooser uses when present
    zenity
    # tests: framework, a display, an audio device, independent readers, fixtures
    libgtest-dev libgmock-dev xvfb xauth x11-utils x11-xserver-utils xdotool imagemagick
    jackd2 procps libxml2-utils python3-mido sox ffmpeg python3-xlib
    # tests: the plug-in in jalv (listed below) on JACK, with a transport,
    # player and recorder of our own in Python; the state jalv saves is read
    # back by serdi
    python3-jack-client python3-numpy serdi
    # the busy-machine check (scripts/test-busy.sh): every core and the disk kept busy
    stress-ng
    # tests: scoring chord labels as research tools do
    python3-mir-eval
    # the song's beats: qm-dsp's onset function and beat tracker
    libqm-dsp-dev
    # practice playback: slowing down and transposing with the pitch kept
    librubberband-dev
    # time-stretch benchmark: a sung-like vowel as material
    espeak-ng
    # beat benchmark: aubio's library and command line as the peers, and a
    # General MIDI synthesiser to render its songs
    libaubio-dev aubio-tools fluidsynth fluid-soundfont-gm
    # tests: the window's texts read back from screenshots, as a user reads them
    tesseract-ocr tesseract-ocr-chi-sim
    # tests: the manual page is formatted with warnings checked
    groff-base
    # icons rendered at build time; the Debian package (cpack, dpkg-shlibdeps)
    librsvg2-bin dpkg-dev file
    # tests of the installed tree: desktop entry, metainfo, MIME type
    desktop-file-utils appstream shared-mime-info xdg-utils libfile-mimeinfo-perl libglib2.0-bin
    # plug-ins: the lilv tools (lv2ls, lv2info) and sord_validate with LV2's own
    # schemas read the built LV2 bundle in the tests; jalv, LV2's reference
    # host, shows its window
    lilv-utils lv2-dev sordi jalv
    # sanitized builds and fuzzing: clang with its sanitizer and libFuzzer runtimes, llvm-symbolizer
    clang libclang-rt-14-dev llvm
)

missing=()
for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
    SUDO=""
    if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
    export DEBIAN_FRONTEND=noninteractive
    $SUDO apt-get update -q
    $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
