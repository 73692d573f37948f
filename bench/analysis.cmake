# Real-time factors and peak memory of the analysis runs and of reading each
# audio format, then the command line on sixteen songs with one and two jobs:
# analysis_bench [--folder] [--long] [work folder]
add_executable(analysis_bench ${CMAKE_CURRENT_LIST_DIR}/analysis/AnalysisBench.cpp)
target_link_libraries(analysis_bench PRIVATE vorla_cli vorla_engine vorla_analysis)
# The library floor links what the job links: the Vamp host SDK (through the
# recogniser) and qm-dsp.
include(${CMAKE_SOURCE_DIR}/cmake/QmDsp.cmake)
target_link_libraries(analysis_bench PRIVATE vorla_recogniser qmdsp::qmdsp)
