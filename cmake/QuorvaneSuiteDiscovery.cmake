# Run after a test program is linked (see QuorvaneTestSuites.cmake): lists its suites and writes
# CTEST_FILE with one test per suite, and one per case for the suites named in
# PER_CASE_SUITES. DISABLED_ cases are left out, as GoogleTest leaves them out of a run. The
# suites of SKIPPABLE_SUITES count as skipped when GoogleTest reports a skipped case.
cmake_minimum_required(VERSION 3.25)

execute_process(
    COMMAND "${TEST_EXECUTABLE}" --gtest_list_tests
    WORKING_DIRECTORY "${TEST_WORKING_DIR}"
    TIMEOUT 60
    OUTPUT_VARIABLE output
    ERROR_VARIABLE errors
    RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    file(REMOVE "${CTEST_FILE}")
    message(FATAL_ERROR "Listing the tests of ${TEST_EXECUTABLE} failed (${result}):\n"
                        "${output}\n${errors}")
endif()

# Only names are needed: drop the parameter comments ("# GetParam() = ..."), whose text may hold
# anything, before the lines become a list.
string(REGEX REPLACE "#[^\n]*" "" output "${output}")
string(REGEX REPLACE "[][;\\\\]" "" output "${output}")
string(REPLACE "\n" ";" lines "${output}")

set(suites)
set(counts)
set(suite)
set(count 0)
set(cases)
foreach(line IN LISTS lines)
    if(line MATCHES "^([^ ]+)\\. *$")
        if(suite AND count GREATER 0)
            list(APPEND suites "${suite}")
            list(APPEND counts ${count})
        endif()
        set(suite "${CMAKE_MATCH_1}")
        set(count 0)
        if(suite MATCHES "^DISABLED_")
            set(suite)
        endif()
    elseif(suite AND line MATCHES "^ +([^ ]+)")
        set(case "${CMAKE_MATCH_1}")
        if(NOT case MATCHES "^DISABLED_")
            math(EXPR count "${count} + 1")
            if(suite IN_LIST PER_CASE_SUITES)
                list(APPEND cases "${suite}.${case}")
            endif()
        endif()
    endif()
endforeach()
if(suite AND count GREATER 0)
    list(APPEND suites "${suite}")
    list(APPEND counts ${count})
endif()
if(NOT suites)
    file(REMOVE "${CTEST_FILE}")
    message(FATAL_ERROR "${TEST_EXECUTABLE} lists no tests:\n${output}")
endif()

set(properties)
foreach(property IN LISTS TEST_PROPERTIES)
    string(APPEND properties " [==[${property}]==]")
endforeach()
set(script "")
function(add_entry name filter cost suite)
    set(skip "")
    if(suite IN_LIST SKIPPABLE_SUITES)
        set(skip " SKIP_REGULAR_EXPRESSION [==[\\[  SKIPPED \\]]==]")
    endif()
    string(APPEND script
        "add_test([==[${name}]==] [==[${TEST_EXECUTABLE}]==] [==[--gtest_filter=${filter}]==])\n"
        "set_tests_properties([==[${name}]==] PROPERTIES COST ${cost}"
        " WORKING_DIRECTORY [==[${TEST_WORKING_DIR}]==]${properties}${skip})\n")
    set(script "${script}" PARENT_SCOPE)
endfunction()
foreach(suite count IN ZIP_LISTS suites counts)
    if(NOT suite IN_LIST PER_CASE_SUITES)
        add_entry("${suite}" "${suite}.*" ${count} "${suite}")
    endif()
endforeach()
foreach(case IN LISTS cases)
    string(REGEX REPLACE "\\..*" "" suite "${case}")
    add_entry("${case}" "${case}" 1 "${suite}")
endforeach()
file(WRITE "${CTEST_FILE}" "${script}")
