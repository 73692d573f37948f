# JUCE's module targets are interface libraries that add their sources to
# whatever links them. Linking them into one static library, and handing out
# only its include paths and definitions, compiles the modules exactly once.

pkg_check_modules(VORLA_JUCE_SYSTEM REQUIRED IMPORTED_TARGET
    zlib flac ogg vorbis vorbisenc vorbisfile libpng libjpeg
    alsa jack freetype2 fontconfig x11 xext xrandr xinerama xcursor)

add_library(vorla_juce STATIC)

target_link_libraries(vorla_juce
    PRIVATE
        juce::juce_core
        juce::juce_data_structures
        juce::juce_events
        juce::juce_graphics
        juce::juce_gui_basics
        juce::juce_gui_extra
        juce::juce_audio_basics
        juce::juce_audio_devices
        juce::juce_audio_formats
        juce::juce_audio_processors
        juce::juce_audio_utils
    PUBLIC
        juce::juce_recommended_config_flags
        juce::juce_recommended_warning_flags
        PkgConfig::VORLA_JUCE_SYSTEM
        Threads::Threads
        ${CMAKE_DL_LIBS}
        rt)

target_compile_definitions(vorla_juce
    PUBLIC
        JUCE_WEB_BROWSER=0
        JUCE_USE_CURL=0
        JUCE_DISPLAY_SPLASH_SCREEN=0
        JUCE_REPORT_APP_USAGE=0
        JUCE_ALSA=1
        JUCE_JACK=1
        JUCE_USE_FLAC=1
        JUCE_USE_OGGVORBIS=1
        JUCE_INCLUDE_ZLIB_CODE=0
        JUCE_INCLUDE_FLAC_CODE=0
        JUCE_INCLUDE_OGGVORBIS_CODE=0
        JUCE_INCLUDE_PNGLIB_CODE=0
        JUCE_INCLUDE_JPEGLIB_CODE=0
        JUCE_STANDALONE_APPLICATION=1
        JUCE_MODAL_LOOPS_PERMITTED=0
        JUCE_STRICT_REFCOUNTEDPOINTER=1
        JUCE_SILENCE_XCODE_15_LINKER_WARNING=1
        JUCE_APPLICATION_NAME_STRING="VORLA Chord"
        JUCE_JACK_CLIENT_NAME="VORLA Chord"
        JUCE_APPLICATION_VERSION_STRING="${PROJECT_VERSION}")

target_include_directories(vorla_juce
    INTERFACE $<TARGET_PROPERTY:vorla_juce,INCLUDE_DIRECTORIES>)
target_compile_definitions(vorla_juce
    INTERFACE $<TARGET_PROPERTY:vorla_juce,COMPILE_DEFINITIONS>)
