# Configures Quorvane as a folder of another project, with and without its test programs, and
# checks that the sources kept out of the unity batches are still compiled on their own there.
#   cmake -DQUORVANE_ROOT=<source tree> -DWORK=<scratch folder> -P ConfigureAsSubproject.cmake
foreach(tests ON OFF)
    set(build "${WORK}/tests-${tests}")
    file(REMOVE_RECURSE "${build}")
    execute_process(
        COMMAND "${CMAKE_COMMAND}" -S "${CMAKE_CURRENT_LIST_DIR}/subproject" -B "${build}"
                -G Ninja -DCMAKE_UNITY_BUILD=ON "-DQUORVANE_ROOT=${QUORVANE_ROOT}"
                -DQUORVANE_BUILD_TESTS=${tests} -DQUORVANE_BUILD_BENCHMARKS=OFF
        RESULT_VARIABLE result
        OUTPUT_VARIABLE output
        ERROR_VARIABLE output)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "Configuring as a subproject (tests ${tests}) failed:\n${output}")
    endif()
    file(READ "${build}/build.ninja" rules)
    string(FIND "${rules}" "QvnShared/PanInfo.cpp.o" alone)
    if(alone EQUAL -1)
        message(FATAL_ERROR "Tests ${tests}: PanInfo.cpp went into a unity batch")
    endif()
    file(REMOVE_RECURSE "${build}")
endforeach()
