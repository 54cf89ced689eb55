# Draws the built-in image pack twice more with ARTGEN and fails unless both are byte
# for byte the pack the build produced (BUILT).
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
foreach(run 1 2)
  execute_process(COMMAND ${ARTGEN} --output ${WORK_DIR}/pack${run}.cpp RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "artgen failed (${rc})")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${BUILT} ${WORK_DIR}/pack${run}.cpp
                  RESULT_VARIABLE differs)
  if(differs)
    message(FATAL_ERROR "pack of run ${run} differs from the built one")
  endif()
endforeach()
message(STATUS "the built-in image pack is reproducible")
