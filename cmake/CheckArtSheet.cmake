# Writes the contact sheet of the built-in images with ARTGEN to SHEET and checks that
# it is a PNG file.
file(REMOVE ${SHEET})
execute_process(COMMAND ${ARTGEN} --sheet ${SHEET} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "artgen --sheet failed (${rc})")
endif()
file(READ ${SHEET} signature LIMIT 8 HEX)
if(NOT signature STREQUAL "89504e470d0a1a0a")
  message(FATAL_ERROR "${SHEET} is not a PNG file (${signature})")
endif()
file(SIZE ${SHEET} size)
message(STATUS "contact sheet written: ${SHEET} (${size} bytes)")
