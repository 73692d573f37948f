# Real-time factor of the chord analysis run and of its parts on a generated
# 4-minute song: chordrun_bench [work folder]
add_executable(chordrun_bench ${CMAKE_CURRENT_LIST_DIR}/chordrun/ChordRunBench.cpp)
target_link_libraries(chordrun_bench PRIVATE vorla_analysis)
