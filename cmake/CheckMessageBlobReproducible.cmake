# Builds the catalogue blob twice more from DATA_DIR with MSGBLOB and fails unless both
# are byte for byte the blob the build produced (BUILT).
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
foreach(run 1 2)
  execute_process(
    COMMAND ${MSGBLOB} --messages ${DATA_DIR}/default_messages.tsv --variants ${DATA_DIR}/variants.tsv
            --output ${WORK_DIR}/blob${run}.cpp --function km::DefaultMessageCatalogueBlob
    RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "msgblob failed (${rc})")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${BUILT} ${WORK_DIR}/blob${run}.cpp
                  RESULT_VARIABLE differs)
  if(differs)
    message(FATAL_ERROR "blob of run ${run} differs from the built one")
  endif()
endforeach()
message(STATUS "the message catalogue blob is reproducible")
