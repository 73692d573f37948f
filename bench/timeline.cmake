# Playhead animation, timeline repaint and editor refresh on a 15-minute song
# with 600 chords, 225 timed lyric lines and 1800 beats: timeline_bench [work folder]
# (needs a display: run under xvfb-run; `taskset -c 0` for the one-core figure)
add_executable(timeline_bench ${CMAKE_CURRENT_LIST_DIR}/timeline/TimelineBench.cpp)
target_link_libraries(timeline_bench PRIVATE vorla_editor)
