# SPDX-License-Identifier: MIT
# The 64-bit sample product's server and shared library of the 64-bit Windows build, included by
# cmake/windows.cmake there only: SRV64.DLL's sample_server64.dll and SAMPLE64.DLL's
# sample_shared64.dll in build-win64/bin, their entries exported by their plain names.
set(x64_sample ${CMAKE_SOURCE_DIR}/samples/x64-product/src)
foreach(library sample_server64 sample_shared64)
  if(library STREQUAL sample_server64)
    add_library(${library}_dll SHARED ${x64_sample}/server64.cpp)
    target_link_libraries(${library}_dll PRIVATE advapi32)
  else()
    add_library(${library}_dll SHARED ${x64_sample}/shared64.cpp)
  endif()
  set_target_properties(${library}_dll PROPERTIES PREFIX "" OUTPUT_NAME ${library} SUFFIX ".dll"
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
  target_link_options(${library}_dll PRIVATE -static-libgcc -s "LINKER:--kill-at" ${TIDALIX_WIN32_VERSION_OPTIONS})
endforeach()
