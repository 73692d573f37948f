# The Debian package: `cpack -G DEB` in a built tree (scripts/package.sh).
# Depends is what dpkg-shlibdeps finds the program and the plug-ins linked
# against, plus what they need at run time that is not a shared library.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vorla-chord)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR VORLA)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "listens to a recorded song and writes down its chords")
set(CPACK_PACKAGE_INSTALL_DIRECTORY vorla-chord)
set(CPACK_STRIP_FILES ON)

set(VORLA_MAINTAINER "VORLA <chord@vorla.invalid>" CACHE STRING "Maintainer field of the Debian package")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${VORLA_MAINTAINER}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Chinese text is drawn with Noto Sans CJK; the file dialogs are the
# desktop's own through zenity. JUCE opens the X extensions and JACK with
# dlopen at run time, which dpkg-shlibdeps cannot see.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "fonts-noto-cjk, zenity, libxext6, libxcursor1, libxinerama1, libxrender1, libxrandr2, libjack-jackd2-0 | libjack-0.125")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "jackd2")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The control file's long description; CPack puts the summary first and
# indents every line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "VORLA Chord listens to a recorded song (WAV, AIFF, FLAC, MP3, M4A) and
writes down its chords, locally on the CPU. The chords appear as blocks
over the waveform and as an editable list, with key and tempo estimates;
the result leaves as a MIDI file of block chords, a saved analysis file
(.vchord), or a PDF or printed chord chart. It also comes as an LV2 and a
VST3 plug-in (in /usr/lib/lv2 and /usr/lib/vst3, where hosts look) with
the same window, for use inside a digital audio workstation.

The user interface is in Chinese.")

include(CPack)
