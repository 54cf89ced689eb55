# One static library per subsystem: every .cpp under src/<name>, area folders included
# (those of src/<name>/gtk only when the subsystem has a GTK half), goes into km_<name>.
# Target links state the layering: a subsystem lists only the subsystems below it.
function(km_add_subsystem name)
  cmake_parse_arguments(ARG "GTK" "" "DEPS;LIBS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${name}/*.cpp)
  if(NOT ARG_GTK)
    list(FILTER sources EXCLUDE REGEX "/${name}/gtk/")
  endif()
  add_library(km_${name} STATIC ${sources})
  set_target_properties(km_${name} PROPERTIES UNITY_BUILD ${KM_UNITY_BUILD})
  target_include_directories(km_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  foreach(dep IN LISTS ARG_DEPS)
    target_link_libraries(km_${name} PUBLIC km_${dep})
  endforeach()
  if(ARG_LIBS)
    target_link_libraries(km_${name} PUBLIC ${ARG_LIBS})
  endif()
  set_property(GLOBAL APPEND PROPERTY KM_SUBSYSTEMS km_${name})
endfunction()

# A GoogleTest executable for every tests/<name> folder (its area folders included),
# registered with CTest. Every suite runs its tests in a temporary home that it removes at
# the end (tests/support/temporary_home.h): the library, and the programs the tests start,
# keep their registry and log there, never in the user's home. A GUI suite gets the main of tests/support, which runs its tests
# with G_DEBUG=fatal-criticals and LeakSanitizer's suppressions of GTK's, GLib's and
# fontconfig's one-time allocations (tests/gui-leaks.supp), starts an X server of its own
# and initialises GTK on the main thread (the GUI thread); its tests can start the embed
# host (tests/support/embed_host.h).
function(km_add_test_suite name)
  cmake_parse_arguments(ARG "GUI" "" "LIBS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${name}/*.cpp)
  if(NOT sources)
    return()
  endif()
  if(ARG_GUI)
    list(APPEND sources ${CMAKE_CURRENT_SOURCE_DIR}/support/gui_test_main.cpp
                        ${CMAKE_CURRENT_SOURCE_DIR}/support/xvfb_server.cpp
                        ${CMAKE_CURRENT_SOURCE_DIR}/support/x_server_process.cpp
                        ${CMAKE_CURRENT_SOURCE_DIR}/support/nested_x_server.cpp
                        ${CMAKE_CURRENT_SOURCE_DIR}/support/x_server_state.cpp
                        ${CMAKE_CURRENT_SOURCE_DIR}/support/gui_loop.cpp
                        ${CMAKE_CURRENT_SOURCE_DIR}/support/embed_host.cpp
                        ${CMAKE_CURRENT_SOURCE_DIR}/support/line_process.cpp
                        ${CMAKE_CURRENT_SOURCE_DIR}/support/xclip.cpp
                        ${CMAKE_CURRENT_SOURCE_DIR}/support/window_manager.cpp)
  else()
    list(APPEND sources ${CMAKE_CURRENT_SOURCE_DIR}/support/test_main.cpp)
  endif()
  list(APPEND sources ${CMAKE_CURRENT_SOURCE_DIR}/support/temporary_home.cpp)
  add_executable(test_${name} ${sources})
  # With KM_UNITY_BUILD the suite too is compiled in batches of its files: the names a file
  # keeps to itself must then be unique in its suite. GCC takes a batch's files for headers
  # and would warn of every fixture in an anonymous namespace.
  set_target_properties(test_${name} PROPERTIES UNITY_BUILD ${KM_UNITY_BUILD})
  if(KM_UNITY_BUILD AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(test_${name} PRIVATE -Wno-subobject-linkage)
  endif()
  target_include_directories(test_${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  # Every test file includes GoogleTest, and many GoogleMock: parsed once for the suite, they
  # take a third off each test file's compile time.
  target_precompile_headers(test_${name} PRIVATE <gtest/gtest.h> <gmock/gmock.h>)
  target_link_libraries(test_${name} PRIVATE km_${name} ${ARG_LIBS} GTest::gtest GTest::gmock)
  target_compile_definitions(test_${name} PRIVATE
    KM_SOURCE_DIR="${PROJECT_SOURCE_DIR}" KM_BINARY_DIR="${PROJECT_BINARY_DIR}"
    KMTOOL_PATH="$<TARGET_FILE:kmtool>" KM_GUI_LEAK_SUPPRESSIONS="${CMAKE_CURRENT_SOURCE_DIR}/gui-leaks.supp"
    KM_GUI_TSAN_SUPPRESSIONS="${CMAKE_CURRENT_SOURCE_DIR}/gui-tsan.supp")
  add_dependencies(test_${name} kmtool)
  if(ARG_GUI)
    target_compile_definitions(test_${name} PRIVATE EMBEDHOST_PATH="$<TARGET_FILE:embedhost>")
    target_link_libraries(test_${name} PRIVATE PkgConfig::X11 PkgConfig::XTST)
    add_dependencies(test_${name} embedhost)
  endif()
  gtest_discover_tests(test_${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "KM_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
endfunction()
