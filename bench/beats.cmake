# The beat trackers we could build on (qm-dsp, aubio's library) against
# today's tempo run, on songs whose beats are known exactly. One command
# renders the songs, runs them and aubio's command line, and scores it all:
#   bench/beats/run.sh [work folder]
# (it builds nothing: build the beat_bench target first).
add_executable(beat_bench ${CMAKE_CURRENT_LIST_DIR}/beats/BeatBench.cpp)
target_link_libraries(beat_bench PRIVATE vorla_analysis)

pkg_check_modules(VORLA_BENCH_AUBIO IMPORTED_TARGET aubio)
if(NOT VORLA_BENCH_AUBIO_FOUND)
    message(FATAL_ERROR "beat_bench needs aubio's library (Debian: libaubio-dev); run scripts/setup.sh")
endif()

# qm-dsp ships no pkg-config file; its headers include each other from the
# qm-dsp folder itself.
find_path(VORLA_QMDSP_INCLUDE_DIR dsp/tempotracking/TempoTrackV2.h PATH_SUFFIXES qm-dsp)
find_library(VORLA_QMDSP_LIBRARY qm-dsp)
if(NOT VORLA_QMDSP_INCLUDE_DIR OR NOT VORLA_QMDSP_LIBRARY)
    message(FATAL_ERROR "beat_bench needs the qm-dsp library (Debian: libqm-dsp-dev); run scripts/setup.sh")
endif()
target_include_directories(beat_bench SYSTEM PRIVATE ${VORLA_QMDSP_INCLUDE_DIR})
target_link_libraries(beat_bench PRIVATE PkgConfig::VORLA_BENCH_AUBIO ${VORLA_QMDSP_LIBRARY})

# Bars and meter placed by BarFinder on given beats and chords; scored by
# bench/beats/score_bars.py.
add_executable(bar_bench ${CMAKE_CURRENT_LIST_DIR}/beats/BarBench.cpp)
target_link_libraries(bar_bench PRIVATE vorla_analysis)
