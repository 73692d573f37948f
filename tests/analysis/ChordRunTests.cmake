# The chord analysis run, tested apart from the rest of the folder.
add_executable(chord_run_tests
    ${CMAKE_CURRENT_LIST_DIR}/Fixtures.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ChordRunSpansTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ChordRunFramesTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ChordAnalysisTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ChordRunSilenceTest.cpp)

target_link_libraries(chord_run_tests PRIVATE vorla_analysis vorla_testmain)

gtest_discover_tests(chord_run_tests DISCOVERY_TIMEOUT 120)
