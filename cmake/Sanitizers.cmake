# Instrumented build trees. They reuse the ordinary project: one tree is
# configured with clang and, for example,
#   -DVORLA_SANITIZE=address,undefined -DVORLA_FUZZ=ON   (scripts/sanitize.sh, scripts/fuzz.sh)
#   -DVORLA_SANITIZE=thread                              (scripts/tsan.sh)
# and every target, JUCE included, is compiled with the same flags.

set(VORLA_SANITIZE "" CACHE STRING "Sanitizers for every target, e.g. address,undefined or thread")
option(VORLA_FUZZ "Add libFuzzer coverage to every target and build the harnesses in tests/fuzz (clang only)" OFF)

if(VORLA_SANITIZE)
    # Checks stay recoverable only so that the few faults inside third-party
    # code can be suppressed at run time (scripts/sanitizers/*.supp); every
    # executable runs with halt_on_error=1 (below), so any other finding ends
    # the test or fuzz run with an error.
    add_compile_options(-fsanitize=${VORLA_SANITIZE} -fno-omit-frame-pointer)
    # A finding's stack names file and line from the line tables alone; the
    # rest of the debug information would only make every compile slower.
    add_compile_options(-gline-tables-only)
    add_link_options(-fsanitize=${VORLA_SANITIZE})

    # The sanitizers' run-time defaults (halt on error, the suppression files)
    # go into every executable, so a test run by hand fails like the scripts'.
    set(VORLA_SUPPRESSIONS ${CMAKE_SOURCE_DIR}/scripts/sanitizers)
    configure_file(${CMAKE_CURRENT_LIST_DIR}/SanitizerDefaults.cpp.in
                   ${CMAKE_BINARY_DIR}/SanitizerDefaults.cpp @ONLY)

    function(vorla_add_sanitizer_defaults dir)
        get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
        foreach(target IN LISTS targets)
            get_target_property(type ${target} TYPE)
            if(type STREQUAL "EXECUTABLE")
                target_sources(${target} PRIVATE ${CMAKE_BINARY_DIR}/SanitizerDefaults.cpp)
            endif()
        endforeach()
        get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
        foreach(subdir IN LISTS subdirs)
            vorla_add_sanitizer_defaults(${subdir})
        endforeach()
    endfunction()
    # Once every folder has defined its targets.
    cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL vorla_add_sanitizer_defaults ${CMAKE_SOURCE_DIR})
endif()

if(VORLA_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "VORLA_FUZZ needs clang (libFuzzer): configure with -DCMAKE_CXX_COMPILER=clang++")
    endif()
    # Coverage counters and comparison hooks only: the fuzzer's engine and its
    # main() are linked into the harnesses alone. In the test executables the
    # hooks resolve to the sanitizer runtime's empty defaults, so the same
    # objects serve both.
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()
