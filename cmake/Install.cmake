# What `cmake --install` puts on a Linux system: the program, its desktop
# entry, icons, the analysis file's MIME type, the AppStream metainfo and the
# manual page. The built files among them (icons, the compressed manual page)
# are the target vorla_desktop_files. Everything is named after one reverse-DNS id, so the desktop
# entry, the icon and the metainfo find each other.

include(GNUInstallDirs)

set(VORLA_APP_ID com.vorla.chord)
set(VORLA_PACKAGING ${CMAKE_SOURCE_DIR}/packaging)

if(TARGET VORLAChord)
    install(TARGETS VORLAChord RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

install(FILES ${VORLA_PACKAGING}/${VORLA_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
configure_file(${VORLA_PACKAGING}/${VORLA_APP_ID}.metainfo.xml.in
               ${CMAKE_BINARY_DIR}/packaging/${VORLA_APP_ID}.metainfo.xml @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/packaging/${VORLA_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${VORLA_PACKAGING}/${VORLA_APP_ID}.mime.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages
        RENAME ${VORLA_APP_ID}.xml)

# The manual page with the version filled in, compressed as Debian's policy asks.
set(VORLA_MANPAGE ${CMAKE_BINARY_DIR}/man/vorla-chord.1)
configure_file(${CMAKE_SOURCE_DIR}/man/vorla-chord.1.in ${VORLA_MANPAGE} @ONLY)
set(VORLA_MANPAGE_GZ ${CMAKE_BINARY_DIR}/man/vorla-chord.1.gz)
add_custom_command(OUTPUT ${VORLA_MANPAGE_GZ}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND gzip -9 -n -c ${VORLA_MANPAGE} > ${VORLA_MANPAGE_GZ}
    DEPENDS ${VORLA_MANPAGE}
    COMMENT "Compressing the manual page")
install(FILES ${VORLA_MANPAGE_GZ} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# The Slurm array job a lab copies, where Debian keeps a package's examples.
install(PROGRAMS ${VORLA_PACKAGING}/contrib/vorla-chord-slurm.sh
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/vorla-chord/examples)

# The icon is drawn once as SVG; the bitmap sizes desktops still ask for are
# rendered from it at build time.
find_program(VORLA_RSVG_CONVERT rsvg-convert)
if(NOT VORLA_RSVG_CONVERT)
    message(FATAL_ERROR "rsvg-convert (Debian librsvg2-bin; scripts/setup.sh installs it) renders the app's icons")
endif()

set(VORLA_ICON_SVG ${VORLA_PACKAGING}/icons/${VORLA_APP_ID}.svg)
set(VORLA_ICON_SIZES 16 22 24 32 48 64 128 256 512)
set(VORLA_ICON_PNGS)
foreach(size IN LISTS VORLA_ICON_SIZES)
    set(png ${CMAKE_BINARY_DIR}/icons/${size}x${size}/${VORLA_APP_ID}.png)
    add_custom_command(OUTPUT ${png}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/icons/${size}x${size}
        COMMAND ${VORLA_RSVG_CONVERT} --width=${size} --height=${size} --keep-aspect-ratio
                --output=${png} ${VORLA_ICON_SVG}
        DEPENDS ${VORLA_ICON_SVG}
        COMMENT "Rendering the ${size}x${size} icon"
        VERBATIM)
    list(APPEND VORLA_ICON_PNGS ${png})
    install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
add_custom_target(vorla_desktop_files ALL DEPENDS ${VORLA_ICON_PNGS} ${VORLA_MANPAGE_GZ})

install(FILES ${VORLA_ICON_SVG} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# The plug-ins. Hosts search fixed folders, never the multiarch library
# folder: Debian's lilv looks in /usr/lib/lv2, /usr/local/lib/lv2 and ~/.lv2,
# VST3 hosts in /usr/lib/vst3, /usr/local/lib/vst3 and ~/.vst3. So the bundles
# go to lib/lv2 and lib/vst3 under the prefix, whatever CMAKE_INSTALL_LIBDIR
# says. The libraries are installed as targets, so that the package strips
# them like the program.
if(TARGET vorla_plugin_LV2)
    install(TARGETS vorla_plugin_LV2 LIBRARY DESTINATION lib/lv2/vorla-chord.lv2)
    install(DIRECTORY ${CMAKE_BINARY_DIR}/plugins/LV2/vorla-chord.lv2/
            DESTINATION lib/lv2/vorla-chord.lv2 FILES_MATCHING PATTERN "*.ttl")
endif()
if(TARGET vorla_plugin_VST3)
    install(TARGETS vorla_plugin_VST3 LIBRARY DESTINATION lib/vst3/vorla-chord.vst3/Contents/${JUCE_TARGET_ARCHITECTURE}-linux)
endif()
