# Every dependency is a Debian package installed by scripts/install-deps.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(OpenSSL 3 REQUIRED)
find_package(ZLIB REQUIRED)
# The GUI toolkit's GTK halves: GTK 2 with GDK, GDK-Pixbuf, Pango and GLib.
pkg_check_modules(GTK2 REQUIRED IMPORTED_TARGET gtk+-2.0)
# Xlib itself, for the GUI tests' look at the X server's selections.
pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11)
# The XTest extension, with which the key-latency benchmark types on the canvas.
pkg_check_modules(XTST REQUIRED IMPORTED_TARGET xtst)
# The build-time art generator draws with cairo.
pkg_check_modules(CAIRO REQUIRED IMPORTED_TARGET cairo)

find_path(LZF_INCLUDE_DIR lzf.h PATH_SUFFIXES liblzf)
find_library(LZF_LIBRARY lzf)
if(NOT LZF_INCLUDE_DIR OR NOT LZF_LIBRARY)
  message(FATAL_ERROR "liblzf not found: run scripts/install-deps")
endif()
add_library(km::lzf UNKNOWN IMPORTED)
set_target_properties(km::lzf PROPERTIES IMPORTED_LOCATION ${LZF_LIBRARY}
  INTERFACE_INCLUDE_DIRECTORIES ${LZF_INCLUDE_DIR})

if(KM_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()
if(KM_BENCH)
  find_package(benchmark REQUIRED)
endif()
