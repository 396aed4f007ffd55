# SPDX-License-Identifier: MIT
# The fidelity probe for Windows: PROBE.EXE (a console program with the C runtime linked in
# statically) and PROBELIB.DLL, its library, from the same sources as the stand-in's probe.
tidalix_win32_program(fidelity_probe PROBE.EXE
  SOURCES ${CMAKE_SOURCE_DIR}/tests/fidelity/probe.cpp ${CMAKE_SOURCE_DIR}/tests/fidelity/probe_kernel32.cpp
    ${CMAKE_SOURCE_DIR}/tests/fidelity/probe_user32.cpp ${CMAKE_SOURCE_DIR}/tests/fidelity/probe_gdi32.cpp
    ${CMAKE_SOURCE_DIR}/tests/fidelity/probe_advapi32.cpp ${CMAKE_SOURCE_DIR}/tests/fidelity/probe_shell32.cpp
    ${CMAKE_SOURCE_DIR}/tests/fidelity/probe_ole32.cpp
  LIBS user32 gdi32 advapi32 shell32 ole32)
target_link_options(fidelity_probe PRIVATE -static -s)

add_library(fidelity_probe_library SHARED ${CMAKE_SOURCE_DIR}/tests/fidelity/probe_library.cpp)
set_target_properties(fidelity_probe_library PROPERTIES PREFIX "" OUTPUT_NAME PROBELIB SUFFIX ".DLL"
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
# The export keeps its plain name, as a server's DllUnregisterServer has it.
target_link_options(fidelity_probe_library PRIVATE -static -s "LINKER:--kill-at")
