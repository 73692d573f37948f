# Real-time factors and peak memory of the analysis runs and of reading each
# audio format: analysis_bench [work folder]
add_executable(analysis_bench ${CMAKE_CURRENT_LIST_DIR}/analysis/AnalysisBench.cpp)
target_link_libraries(analysis_bench PRIVATE vorla_engine vorla_analysis)
