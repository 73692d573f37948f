# Speed and memory of the chord recognition engine on a generated song.
add_executable(recogniser_bench
    ${CMAKE_CURRENT_LIST_DIR}/recogniser/RecogniserBench.cpp
    ${CMAKE_CURRENT_LIST_DIR}/recogniser/SongGenerator.cpp
)
target_link_libraries(recogniser_bench PRIVATE vorla_recogniser)
# Timings mean nothing without optimisation, whatever the build type.
target_compile_options(recogniser_bench PRIVATE -O2)
