# SPDX-License-Identifier: MIT
# The Windows programs of the Wine benchmarks (bench/wine_bench.cpp), included by
# cmake/windows.cmake: the limits the uninstaller is measured against on Wine, plain Win32 C
# programs, and the timer that runs both sides the same way.
foreach(program delete_loop:DELLOOP.EXE:GUI first_box:FIRSTBOX.EXE:GUI read_block:READBLOCK.EXE:GUI
                bench_run:BENCHRUN.EXE:)
  string(REPLACE ":" ";" parts ${program})
  list(GET parts 0 source)
  list(GET parts 1 name)
  list(GET parts 2 kind)
  tidalix_win32_program(bench_${source} ${name} ${kind} SOURCES ${CMAKE_CURRENT_LIST_DIR}/${source}.c)
  target_link_options(bench_${source} PRIVATE -s)
endforeach()
