# The Windows build (included by the top-level CMakeLists on Windows).
#
# Without Qt (Debian's mingw-w64 cross compiler, see cmake/mingw-w64-x86_64.cmake)
# it builds what needs no Qt: the automation core, its COM transport, the COM
# test suite with its test server, and the COM benchmark. Cross-built, the tests
# run under Wine in a prefix of the build folder's own (the wine-run wrapper).
# With Qt for Windows found (CMAKE_PREFIX_PATH), it builds the program as well.

find_package(Qt6 6.4 QUIET COMPONENTS Core Gui Widgets)
if(NOT Qt6_FOUND)
  set(CMAKE_AUTOMOC OFF)
endif()

# The Windows suite uses GoogleTest: an installed package (vcpkg, ...) or its
# sources, as Debian's googletest package ships them.
set(QUORVANE_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources, used when no GoogleTest package is found")
if(QUORVANE_TESTS)
  find_package(GTest CONFIG QUIET)
  if(NOT GTest_FOUND)
    if(NOT EXISTS ${QUORVANE_GTEST_SOURCE}/CMakeLists.txt)
      message(FATAL_ERROR "GoogleTest not found: install it, set QUORVANE_GTEST_SOURCE, or configure with -DQUORVANE_TESTS=OFF")
    endif()
    set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
    set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
    set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    # Built before our warning flags: they are ours to keep, not GoogleTest's.
    add_subdirectory(${QUORVANE_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
    if(NOT TARGET GTest::gtest)
      add_library(GTest::gtest ALIAS gtest)
    endif()
  endif()
endif()

# Warnings are errors only in the project's own builds (QUORVANE_WERROR).
if(MSVC)
  add_compile_options(/W4 /utf-8 /permissive-)
  if(QUORVANE_WERROR)
    add_compile_options(/WX)
  endif()
else()
  add_compile_options(-Wall -Wextra)
  if(QUORVANE_WERROR)
    add_compile_options(-Werror)
  endif()
  if(NOT Qt6_FOUND)
    # Each executable and DLL stands alone, with no compiler runtime DLLs
    # beside it (with Qt, windeployqt puts them beside the program).
    add_link_options(-static)
  endif()
endif()
add_compile_definitions(UNICODE _UNICODE NOMINMAX WIN32_LEAN_AND_MEAN)

# Programs, DLLs and test servers side by side: the tests find the servers there.
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)

if(CMAKE_CROSSCOMPILING)
  find_program(WINE NAMES wine64 wine)
  find_program(WINESERVER NAMES wineserver64 wineserver)
  if(WINE AND WINESERVER)
    set(WINE_PREFIX ${CMAKE_BINARY_DIR}/wine-prefix)
    configure_file(${CMAKE_CURRENT_LIST_DIR}/wine-run.in ${CMAKE_BINARY_DIR}/wine-run
                   FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                    WORLD_READ WORLD_EXECUTE
                   @ONLY)
    # ctest runs every Windows test through it.
    set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine-run)
  else()
    message(WARNING "Wine not found: the Windows tests are built but cannot run here")
  endif()
endif()

if(Qt6_FOUND)
  # The whole program, with the COM transport (src/CMakeLists picks it).
  add_subdirectory(src)
else()
  add_subdirectory(src/automation)
endif()

if(QUORVANE_TESTS)
  enable_testing()
  add_subdirectory(tests/com)
endif()
if(QUORVANE_BENCH)
  add_subdirectory(bench/com)
endif()
