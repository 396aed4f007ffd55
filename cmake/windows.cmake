# SPDX-License-Identifier: MIT
# The Windows builds, included by the top-level CMakeLists.txt when cross-compiling: 32-bit with
# cmake/toolchain-i686-w64-mingw32.cmake (preset `windows`, outputs in build-win32/bin) and
# 64-bit with cmake/toolchain-x86_64-w64-mingw32.cmake (preset `windows64`, build-win64/bin);
# `make windows` builds both. Programs compile against the toolchain's own headers, never the stand-in's.
enable_language(RC)

set(CMAKE_C_STANDARD 11)
add_compile_options(-Wall -Wextra -Wno-unused-parameter -Werror)
# Windows 95 and NT 4 load nothing newer than subsystem version 4.0. The first 64-bit Windows
# for x86-64 was 5.2 (XP x64 and Server 2003), the least a 64-bit image may name.
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(TIDALIX_WIN32_VERSION_OPTIONS
      "LINKER:--major-subsystem-version=5,--minor-subsystem-version=2"
      "LINKER:--major-os-version=5,--minor-os-version=2")
else()
  set(TIDALIX_WIN32_VERSION_OPTIONS
      "LINKER:--major-subsystem-version=4,--minor-subsystem-version=0"
      "LINKER:--major-os-version=4,--minor-os-version=0")
endif()

# tidalix_win32_sources(VAR FOLDER...): every *.cpp and *.c of the folders but their tests.
function(tidalix_win32_sources var)
  set(all)
  foreach(folder ${ARGN})
    file(GLOB found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.cpp ${CMAKE_SOURCE_DIR}/${folder}/*.c)
    file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*_test.cpp)
    if(tests)
      list(REMOVE_ITEM found ${tests})
    endif()
    list(APPEND all ${found})
  endforeach()
  set(${var} ${all} PARENT_SCOPE)
endfunction()

# tidalix_win32_program(TARGET NAME [GUI] SOURCES... [LIBS ...]): a program of the Windows
# build, written to bin/NAME (for example REMOVER.EXE); GUI for the windows subsystem, else a
# console program.
function(tidalix_win32_program target name)
  cmake_parse_arguments(P "GUI" "" "SOURCES;LIBS" ${ARGN})
  set(kind)
  if(P_GUI)
    set(kind WIN32)
  endif()
  add_executable(${target} ${kind} ${P_SOURCES} ${P_UNPARSED_ARGUMENTS})
  get_filename_component(stem ${name} NAME_WE)
  get_filename_component(suffix ${name} EXT)
  set_target_properties(${target} PROPERTIES OUTPUT_NAME ${stem} SUFFIX ${suffix})
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_options(${target} PRIVATE ${TIDALIX_WIN32_VERSION_OPTIONS})
  if(P_LIBS)
    target_link_libraries(${target} PRIVATE ${P_LIBS})
  endif()
endfunction()

# REMOVER.EXE: the program's sources, its resource script, and in place of the C runtime the
# entry and the few library routines of platform/win32; it imports only the system's DLLs.
tidalix_win32_sources(remover_sources common shell data removal selfdelete platform/win32)
tidalix_win32_program(remover REMOVER.EXE GUI
  SOURCES ${remover_sources} ${CMAKE_SOURCE_DIR}/res/remover.rc
  LIBS kernel32 user32 gdi32 advapi32 shell32 ole32 gcc)
target_compile_options(remover PRIVATE -Os $<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions -fno-rtti> -fno-asynchronous-unwind-tables
  -ffunction-sections -fdata-sections)
set_source_files_properties(${CMAKE_SOURCE_DIR}/platform/win32/runtime.c
  PROPERTIES COMPILE_OPTIONS "-ffreestanding;-fno-builtin;-fno-tree-loop-distribute-patterns")
target_link_options(remover PRIVATE -nostdlib -s "LINKER:--gc-sections")
# windres finds the icon and the identifiers beside the script.
set_property(SOURCE ${CMAKE_SOURCE_DIR}/res/remover.rc ${CMAKE_SOURCE_DIR}/res/tool.rc
  APPEND PROPERTY INCLUDE_DIRECTORIES ${CMAKE_SOURCE_DIR}/res)
set_property(SOURCE ${CMAKE_SOURCE_DIR}/res/remover.rc APPEND PROPERTY OBJECT_DEPENDS ${CMAKE_SOURCE_DIR}/res/remover.manifest)
set_property(SOURCE ${CMAKE_SOURCE_DIR}/res/tool.rc APPEND PROPERTY OBJECT_DEPENDS ${CMAKE_SOURCE_DIR}/res/tool.manifest)

# Header-only libraries of the host (nlohmann-json) for test programs of the Windows build: only
# their own folders are put on the include path, never the host's whole /usr/include.
find_path(TIDALIX_JSON_INCLUDE nlohmann/json.hpp PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH REQUIRED)
set(win32_host_headers ${CMAKE_BINARY_DIR}/host-headers)
file(MAKE_DIRECTORY ${win32_host_headers})
file(CREATE_LINK ${TIDALIX_JSON_INCLUDE}/nlohmann ${win32_host_headers}/nlohmann SYMBOLIC)
add_library(tidalix_win32_json INTERFACE)
target_include_directories(tidalix_win32_json SYSTEM INTERFACE ${win32_host_headers})

# ANSWER.EXE: the Wine road's box answerer (tests/wine); a console program with the C and C++
# runtimes linked in statically.
tidalix_win32_program(answer_boxes ANSWER.EXE
  SOURCES ${CMAKE_SOURCE_DIR}/tests/wine/answer_boxes.cpp ${CMAKE_SOURCE_DIR}/res/tool.rc
  LIBS tidalix_win32_json)
target_link_options(answer_boxes PRIVATE -static -s)

# TIDALIX.EXE and the sample product's self-registering server.
include(${CMAKE_SOURCE_DIR}/tools/tidalix/win32.cmake)
include(${CMAKE_SOURCE_DIR}/tools/sample_server/win32.cmake)
# The 64-bit sample product's own server and shared library, in the 64-bit build only.
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  include(${CMAKE_SOURCE_DIR}/samples/x64-product/win64.cmake)
endif()

# The sample products' NSIS installers.
include(${CMAKE_SOURCE_DIR}/samples/nsis/win32.cmake)

# The fidelity probe (tests/fidelity), run under Wine by the fidelity suite.
include(${CMAKE_SOURCE_DIR}/tests/fidelity/win32.cmake)

# The Windows programs of the Wine benchmarks.
include(${CMAKE_SOURCE_DIR}/bench/win32/win32.cmake)
