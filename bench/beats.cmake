# Our beat tracker against the libraries (qm-dsp, aubio's library) and the
# old tempo run, on songs whose beats are known exactly. One command
# renders the songs, runs them and aubio's command line, and scores it all:
#   bench/beats/run.sh [work folder]
# (it builds nothing: build the beat_bench target first).
add_executable(beat_bench ${CMAKE_CURRENT_LIST_DIR}/beats/BeatBench.cpp)
target_link_libraries(beat_bench PRIVATE vorla_analysis)

pkg_check_modules(VORLA_BENCH_AUBIO IMPORTED_TARGET aubio)
if(NOT VORLA_BENCH_AUBIO_FOUND)
    message(FATAL_ERROR "beat_bench needs aubio's library (Debian: libaubio-dev); run scripts/setup.sh")
endif()

include(${CMAKE_SOURCE_DIR}/cmake/QmDsp.cmake)
target_link_libraries(beat_bench PRIVATE PkgConfig::VORLA_BENCH_AUBIO qmdsp::qmdsp)

# Bars and meter placed by BarFinder on given beats and chords; scored by
# bench/beats/score_bars.py.
add_executable(bar_bench ${CMAKE_CURRENT_LIST_DIR}/beats/BarBench.cpp)
target_link_libraries(bar_bench PRIVATE vorla_analysis)
