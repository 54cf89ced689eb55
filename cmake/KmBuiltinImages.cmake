# The built-in images are drawn at build time by the host tool artgen (cairo, letters
# as paths, no system fonts) into a generated source that embeds them as one pack of
# GdkPixdata streams. No image file is kept in the repository.
file(GLOB artgen_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tools/artgen/*.cpp)
add_executable(artgen ${artgen_sources})
target_link_libraries(artgen PRIVATE PkgConfig::CAIRO)

# km_add_builtin_images(TARGET OUTPUT name.cpp)
# Generates OUTPUT in the current binary directory and adds it to TARGET, which must be
# defined in the calling directory.
function(km_add_builtin_images target)
  cmake_parse_arguments(ARG "" "OUTPUT" "" ${ARGN})
  set(output ${CMAKE_CURRENT_BINARY_DIR}/${ARG_OUTPUT})
  add_custom_command(
    OUTPUT ${output}
    COMMAND artgen --output ${output}
    DEPENDS artgen
    COMMENT "Drawing the built-in images into ${ARG_OUTPUT}"
    VERBATIM)
  target_sources(${target} PRIVATE ${output})
endfunction()
