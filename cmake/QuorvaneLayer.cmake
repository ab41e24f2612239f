# Each layer is a static library made of every source under its folders, so adding a file
# never means editing a CMakeLists.txt.
function(quorvane_collect_sources out)
    set(files)
    foreach(dir IN LISTS ARGN)
        file(GLOB_RECURSE found CONFIGURE_DEPENDS
            "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp"
            "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.h"
            "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.qrc")
        list(APPEND files ${found})
    endforeach()
    set(${out} ${files} PARENT_SCOPE)
endfunction()

# quorvane_layer(NAME DIRS dir... [EXCLUDE regex...] LINKS target...)
function(quorvane_layer name)
    cmake_parse_arguments(ARG "" "" "DIRS;EXCLUDE;LINKS" ${ARGN})
    quorvane_collect_sources(sources ${ARG_DIRS})
    foreach(pattern IN LISTS ARG_EXCLUDE)
        list(FILTER sources EXCLUDE REGEX "${pattern}")
    endforeach()
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${ARG_LINKS})
endfunction()

# quorvane_test_area(AREA LINKS target... [PER_CASE suite...]) builds tests/AREA/*.cpp (with its
# subfolders) into one GoogleTest program run by CTest (one test per suite, and one per case for
# the PER_CASE suites: see QuorvaneTestSuites.cmake), linked with only what it names: the test
# support of its layer and the library it tests.
function(quorvane_test_area area)
    cmake_parse_arguments(ARG "" "" "LINKS;PER_CASE" ${ARGN})
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/${area}/*.cpp")
    if(NOT sources)
        return()
    endif()
    string(REPLACE "/" "_" target "test_${area}")
    add_executable(${target} ${sources})
    target_link_libraries(${target} PRIVATE ${ARG_LINKS})
    quorvane_add_suite_tests(${target} PER_CASE ${ARG_PER_CASE}
        PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()
