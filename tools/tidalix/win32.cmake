# SPDX-License-Identifier: MIT
# TIDALIX.EXE: the tidalix command of the Windows build, included by cmake/windows.cmake. The
# tool's shared files with the Windows computer (computer_win32.cpp) in place of the machine
# folder (computer_host.cpp); the C and C++ runtimes are linked in statically, so it needs no
# DLL the system lacks.
set(tidalix_dir ${CMAKE_SOURCE_DIR}/tools/tidalix)
# Every file of the tool but the host-only ones (*_host.cpp, and try.cpp) and the tests.
file(GLOB tidalix_win32_sources CONFIGURE_DEPENDS ${tidalix_dir}/*.cpp)
list(FILTER tidalix_win32_sources EXCLUDE REGEX "(_host|_test)\\.cpp$")
list(REMOVE_ITEM tidalix_win32_sources ${tidalix_dir}/try.cpp)
# The wrapping of text the tool's output shares with the stand-in's screen is plain C++.
list(APPEND tidalix_win32_sources ${CMAKE_SOURCE_DIR}/platform/user32/screen_text.cpp ${CMAKE_SOURCE_DIR}/res/tool.rc)

# CLI11 is header-only as nlohmann-json is: its own folder joins the host headers of the build.
find_path(TIDALIX_CLI11_INCLUDE CLI/CLI.hpp PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH REQUIRED)
file(CREATE_LINK ${TIDALIX_CLI11_INCLUDE}/CLI ${win32_host_headers}/CLI SYMBOLIC)

tidalix_win32_program(tidalix_exe TIDALIX.EXE SOURCES ${tidalix_win32_sources}
  LIBS tidalix_win32_json kernel32 user32 gdi32 advapi32 shell32 ole32 uuid)
set_target_properties(tidalix_exe PROPERTIES CXX_STANDARD 20 CXX_STANDARD_REQUIRED ON CXX_EXTENSIONS OFF)
target_compile_options(tidalix_exe PRIVATE -O2)
target_compile_definitions(tidalix_exe PRIVATE TIDALIX_VERSION="${PROJECT_VERSION}")
target_link_options(tidalix_exe PRIVATE -static -static-libgcc -static-libstdc++ -s)
