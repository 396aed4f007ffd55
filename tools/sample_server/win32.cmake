# SPDX-License-Identifier: MIT
# sample_server.dll of the Windows build, included by cmake/windows.cmake: the same source as the
# host build's, its two entries exported by their plain names.
add_library(sample_server_dll SHARED ${CMAKE_SOURCE_DIR}/tools/sample_server/sample_server.cpp)
set_target_properties(sample_server_dll PROPERTIES PREFIX "" OUTPUT_NAME sample_server SUFFIX ".dll"
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
target_link_libraries(sample_server_dll PRIVATE advapi32)
target_link_options(sample_server_dll PRIVATE -static-libgcc -s "LINKER:--kill-at"
  ${TIDALIX_WIN32_VERSION_OPTIONS})
