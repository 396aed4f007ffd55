# SPDX-License-Identifier: MIT
# The sample products' NSIS installers, included by cmake/windows.cmake in the 32-bit build:
# Debian's makensis (scripts/deps.sh installs nsis) builds samples/nsis/*.nsi with nsis/Tidalix.nsh
# and this build's REMOVER.EXE, TIDALIX.EXE and sample server into build-win32/samples:
# SampleToolsSetup.exe and OtherProductSetup.exe, and SampleToolsSetup-without-tidalix.exe, the
# same installer without the uninstaller, beside it to show what Tidalix adds to its size.
find_program(TIDALIX_MAKENSIS makensis NO_CMAKE_FIND_ROOT_PATH REQUIRED)
set(nsis_out ${CMAKE_BINARY_DIR}/samples)
file(MAKE_DIRECTORY ${nsis_out})
file(GLOB_RECURSE nsis_sample_files CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/samples/sample-product/* ${CMAKE_SOURCE_DIR}/samples/other-product/*)

# tidalix_nsis_installer(OUTPUT SCRIPT [DEFINES...]): makensis on SCRIPT, writing OUTPUT.
function(tidalix_nsis_installer output script)
  add_custom_command(OUTPUT ${nsis_out}/${output}
    COMMAND ${TIDALIX_MAKENSIS} -V2 -WX "-X!addincludedir ${CMAKE_SOURCE_DIR}/nsis"
      -DTIDALIX_DIR=${CMAKE_BINARY_DIR}/bin -DSAMPLES=${CMAKE_SOURCE_DIR}/samples
      -DSERVER=$<TARGET_FILE:sample_server_dll> -DOUTFILE=${nsis_out}/${output} ${ARGN}
      ${CMAKE_SOURCE_DIR}/samples/nsis/${script}
    DEPENDS ${CMAKE_SOURCE_DIR}/samples/nsis/${script} ${CMAKE_SOURCE_DIR}/nsis/Tidalix.nsh ${nsis_sample_files}
      remover tidalix_exe sample_server_dll
    COMMENT "makensis ${script} -> samples/${output}"
    VERBATIM)
endfunction()
tidalix_nsis_installer(SampleToolsSetup.exe SampleTools.nsi)
tidalix_nsis_installer(SampleToolsSetup-without-tidalix.exe SampleTools.nsi -DWITHOUT_TIDALIX)
tidalix_nsis_installer(OtherProductSetup.exe OtherProduct.nsi)
add_custom_target(nsis_samples ALL DEPENDS ${nsis_out}/SampleToolsSetup.exe
  ${nsis_out}/SampleToolsSetup-without-tidalix.exe ${nsis_out}/OtherProductSetup.exe)
