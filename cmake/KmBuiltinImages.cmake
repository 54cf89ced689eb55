# The built-in images are drawn at build time by the host tool artgen (cairo, letters
# as paths, no system fonts) into a generated source that embeds them as one pack of
# GdkPixdata streams. No image file is kept in the repository. The text console's glyph
# table and the on-screen keyboard's pictures come from the same tool, out of a Debian
# console font (package console-setup-linux): no font data is kept here either.
file(GLOB artgen_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tools/artgen/*.cpp)
add_executable(artgen ${artgen_sources})
target_include_directories(artgen PRIVATE ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(artgen PRIVATE PkgConfig::CAIRO ZLIB::ZLIB)

# The console fonts, first one first: the VGA face of the Latin/Greek/Cyrillic set, its
# Greek sibling for the symbols of code page 437 that the first lacks.
set(KM_CONSOLE_FONT_DIR /usr/share/consolefonts CACHE PATH "Folder of the PSF console fonts")
set(KM_CONSOLE_FONTS ${KM_CONSOLE_FONT_DIR}/Uni2-VGA16.psf.gz,${KM_CONSOLE_FONT_DIR}/FullGreek-VGA16.psf.gz)
foreach(font IN ITEMS Uni2-VGA16.psf.gz FullGreek-VGA16.psf.gz)
  if(NOT EXISTS ${KM_CONSOLE_FONT_DIR}/${font})
    message(FATAL_ERROR "console font ${KM_CONSOLE_FONT_DIR}/${font} not found: run scripts/install-deps")
  endif()
endforeach()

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

# km_add_console_art(TARGET KIND glyphs|keyboard OUTPUT name.cpp)
# The console's glyph table or the keyboard's pictures, converted from the console fonts.
function(km_add_console_art target)
  cmake_parse_arguments(ARG "" "KIND;OUTPUT" "" ${ARGN})
  set(output ${CMAKE_CURRENT_BINARY_DIR}/${ARG_OUTPUT})
  add_custom_command(
    OUTPUT ${output}
    COMMAND artgen --font ${KM_CONSOLE_FONTS} --${ARG_KIND} ${output}
    DEPENDS artgen
    COMMENT "Converting the console font into ${ARG_OUTPUT}"
    VERBATIM)
  target_sources(${target} PRIVATE ${output})
endfunction()
