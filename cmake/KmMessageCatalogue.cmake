# The message catalogue blob is built from its data files by the host tool msgblob
# (LZF through liblzf) into a generated source that defines the blob's accessor.
add_executable(msgblob ${PROJECT_SOURCE_DIR}/tools/msgblob/msgblob.cpp)
target_link_libraries(msgblob PRIVATE km::lzf Threads::Threads)

# km_add_message_blob(TARGET MESSAGES file VARIANTS file FUNCTION ns::name OUTPUT name.cpp)
# Generates OUTPUT in the current binary directory and adds it to TARGET, which must be
# defined in the calling directory.
function(km_add_message_blob target)
  cmake_parse_arguments(ARG "" "MESSAGES;VARIANTS;FUNCTION;OUTPUT" "" ${ARGN})
  set(output ${CMAKE_CURRENT_BINARY_DIR}/${ARG_OUTPUT})
  add_custom_command(
    OUTPUT ${output}
    COMMAND msgblob --messages ${ARG_MESSAGES} --variants ${ARG_VARIANTS}
            --output ${output} --function ${ARG_FUNCTION}
    DEPENDS msgblob ${ARG_MESSAGES} ${ARG_VARIANTS}
    COMMENT "Building message catalogue blob ${ARG_OUTPUT}"
    VERBATIM)
  target_sources(${target} PRIVATE ${output})
endfunction()
