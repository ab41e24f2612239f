# quorvane_add_suite_tests(TARGET [PER_CASE suite...] [SKIPPABLE suite...]
#                          [PROPERTIES name value...]) registers a
# GoogleTest program with CTest as one test per test suite (`Suite`, run as
# --gtest_filter=Suite.*) instead of one per case. Every process of a test program pays for its
# start (the QApplication, the font database, and in the sanitized build the sanitizers' set-up
# of a large program), which for short cases costs more than the case itself; a suite shares that
# cost and still fails with the names of its failing cases in GoogleTest's output. The cases of a
# suite share a fixture that starts each case from a clean process state. What a fixture cannot
# reset (the process's one session-bus connection, made at its first use) needs a process per
# case: the suites named after PER_CASE run as one test per case (`Suite.Case`).
#
# The suites named after SKIPPABLE hold cases that skip themselves where they cannot run (they
# need root, say). CTest counts a skipped case as passed unless it is told: those suites are
# reported as skipped (and named in the list of tests that did not run) whenever a case of theirs
# skipped. Such a suite holds nothing but those cases, so that a skip never hides the result of
# another case.
#
# The list of suites is read from the program after each link (--gtest_list_tests), as
# gtest_discover_tests does. Each test's COST is its number of cases, so that CTest starts the
# long suites first and the short ones fill the gaps.
set(QUORVANE_SUITE_DISCOVERY_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/QuorvaneSuiteDiscovery.cmake")

function(quorvane_add_suite_tests target)
    cmake_parse_arguments(ARG "" "" "PER_CASE;SKIPPABLE;PROPERTIES" ${ARGN})
    set(base "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites")
    add_custom_command(TARGET ${target} POST_BUILD
        BYPRODUCTS "${base}.cmake"
        COMMAND "${CMAKE_COMMAND}"
                -D "TEST_EXECUTABLE=$<TARGET_FILE:${target}>"
                -D "TEST_WORKING_DIR=${CMAKE_CURRENT_BINARY_DIR}"
                -D "TEST_PROPERTIES=${ARG_PROPERTIES}"
                -D "PER_CASE_SUITES=${ARG_PER_CASE}"
                -D "SKIPPABLE_SUITES=${ARG_SKIPPABLE}"
                -D "CTEST_FILE=${base}.cmake"
                -P "${QUORVANE_SUITE_DISCOVERY_SCRIPT}"
        VERBATIM)
    file(WRITE "${base}_include.cmake"
        "if(EXISTS \"${base}.cmake\")\n"
        "  include(\"${base}.cmake\")\n"
        "else()\n"
        "  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\n"
        "endif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${base}_include.cmake")
endfunction()
