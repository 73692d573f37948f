# A music list of 500 songs: the session autosave as the app runs it, the
# list copy, the panel's refresh and switching songs. library_bench   (needs a display: xvfb-run)
add_executable(library_bench ${CMAKE_CURRENT_LIST_DIR}/library/LibraryBench.cpp)
target_link_libraries(library_bench PRIVATE vorla_app)
