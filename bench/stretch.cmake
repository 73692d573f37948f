# Time-stretch and pitch shift for practice playback: SoundTouch and Rubber
# Band's two engines, each run as the audio callback will run it, measured
# on rendered material (pitch, duration, transients, a vowel, CPU):
#   bench/stretch/run.sh [work folder]
# (it builds nothing: build the stretch_bench target first). The libraries
# come from pkg-config here, not through the app's targets, so the bench
# can weigh one the app does not link yet.
pkg_check_modules(VORLA_BENCH_RUBBERBAND IMPORTED_TARGET rubberband)
pkg_check_modules(VORLA_BENCH_SOUNDTOUCH IMPORTED_TARGET soundtouch)
if(NOT VORLA_BENCH_RUBBERBAND_FOUND OR NOT VORLA_BENCH_SOUNDTOUCH_FOUND)
    message(FATAL_ERROR "stretch_bench needs Rubber Band and SoundTouch (Debian: librubberband-dev, libsoundtouch-dev); run scripts/setup.sh")
endif()

include(${CMAKE_SOURCE_DIR}/cmake/QmDsp.cmake)
add_executable(stretch_bench ${CMAKE_CURRENT_LIST_DIR}/stretch/StretchBench.cpp)
target_link_libraries(stretch_bench PRIVATE vorla_juce qmdsp::qmdsp
    PkgConfig::VORLA_BENCH_RUBBERBAND PkgConfig::VORLA_BENCH_SOUNDTOUCH)
