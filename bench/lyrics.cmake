# Importing a long lyrics file into the editor of a 16-second song:
# lyrics_bench [work folder]   (needs a display: run under xvfb-run)
add_executable(lyrics_bench ${CMAKE_CURRENT_LIST_DIR}/lyrics/LyricsBench.cpp)
target_link_libraries(lyrics_bench PRIVATE vorla_editor)
