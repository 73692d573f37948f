# How long an AIFF full of comments and markers takes to open and read, with
# the app's opener and with JUCE's AIFF reader alone: aiff_comments_bench
add_executable(aiff_comments_bench ${CMAKE_CURRENT_LIST_DIR}/aiffcomments/AiffCommentsBench.cpp)
target_include_directories(aiff_comments_bench PRIVATE ${CMAKE_SOURCE_DIR}/tests/analysis)
target_link_libraries(aiff_comments_bench PRIVATE vorla_analysis)
