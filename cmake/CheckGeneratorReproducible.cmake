# Runs a build-time generator twice more and fails unless both outputs are byte for byte
# the one the build produced (BUILT). GENERATOR is the generator's command line, its
# arguments separated by "|", with @OUTPUT@ where the output file goes.
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
foreach(run 1 2)
  string(REPLACE "@OUTPUT@" "${WORK_DIR}/run${run}.cpp" command "${GENERATOR}")
  string(REPLACE "|" ";" command "${command}")
  execute_process(COMMAND ${command} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "the generator failed (${rc}): ${command}")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${BUILT} ${WORK_DIR}/run${run}.cpp
                  RESULT_VARIABLE differs)
  if(differs)
    message(FATAL_ERROR "the output of run ${run} differs from the built one")
  endif()
endforeach()
message(STATUS "the generated ${BUILT} is reproducible")
