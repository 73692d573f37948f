# Cost of the audio callback: one 512-frame block at 48 kHz with the preview,
# its pitch shift and eight audition voices; mean, 99th percentile and worst
# over 10 000 blocks: playback_bench [work folder]
# (`taskset -c 0` for the one-core figure)
add_executable(playback_bench ${CMAKE_CURRENT_LIST_DIR}/playback/PlaybackBench.cpp)
target_include_directories(playback_bench PRIVATE ${CMAKE_SOURCE_DIR}/tests/engine)
target_link_libraries(playback_bench PRIVATE vorla_engine)
