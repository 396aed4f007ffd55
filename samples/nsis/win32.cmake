# SPDX-License-Identifier: MIT
# The sample products' NSIS installers, included by cmake/windows.cmake: Debian's makensis
# (scripts/deps.sh installs nsis) builds samples/nsis/*.nsi with nsis/Tidalix.nsh and this build's
# REMOVER.EXE, TIDALIX.EXE and sample server into samples/ of the build: SampleToolsSetup.exe and
# OtherProductSetup.exe, and in the 32-bit build SampleToolsSetup-without-tidalix.exe, the same
# installer without the uninstaller, to show what Tidalix adds to its size. The installers of
# the 64-bit build (-DSAMPLE_X64) put the products into the 64-bit views and pack manifests that
# name x64 (-DPRODUCT_MANIFEST); NSIS's own code is 32-bit either way.
find_program(TIDALIX_MAKENSIS makensis NO_CMAKE_FIND_ROOT_PATH REQUIRED)
set(nsis_out ${CMAKE_BINARY_DIR}/samples)
file(MAKE_DIRECTORY ${nsis_out})
set(nsis_defines)
set(nsis_installers ${nsis_out}/SampleToolsSetup.exe ${nsis_out}/OtherProductSetup.exe)
set(sample_manifest)
set(other_manifest)
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(nsis_defines -DSAMPLE_X64)
  # The sample products name no architecture, so they are x86 ones: the 64-bit installers pack
  # copies of their manifests that name x64, the architecture of this build's TIDALIX.EXE.
  foreach(product sample-product other-product)
    set(source ${CMAKE_SOURCE_DIR}/samples/${product}/manifest.json)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
    file(READ ${source} content)
    string(SUBSTRING "${content}" 1 -1 rest)
    file(WRITE ${nsis_out}/manifests/${product}.json "{ \"architecture\": \"x64\",${rest}")
  endforeach()
  set(sample_manifest -DPRODUCT_MANIFEST=${nsis_out}/manifests/sample-product.json)
  set(other_manifest -DPRODUCT_MANIFEST=${nsis_out}/manifests/other-product.json)
endif()
file(GLOB_RECURSE nsis_sample_files CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/samples/sample-product/* ${CMAKE_SOURCE_DIR}/samples/other-product/*)

# tidalix_nsis_installer(OUTPUT SCRIPT [DEFINES...]): makensis on SCRIPT, writing OUTPUT.
function(tidalix_nsis_installer output script)
  add_custom_command(OUTPUT ${nsis_out}/${output}
    COMMAND ${TIDALIX_MAKENSIS} -V2 -WX "-X!addincludedir ${CMAKE_SOURCE_DIR}/nsis"
      -DTIDALIX_DIR=${CMAKE_BINARY_DIR}/bin -DSAMPLES=${CMAKE_SOURCE_DIR}/samples
      -DSERVER=$<TARGET_FILE:sample_server_dll> -DOUTFILE=${nsis_out}/${output} ${nsis_defines} ${ARGN}
      ${CMAKE_SOURCE_DIR}/samples/nsis/${script}
    DEPENDS ${CMAKE_SOURCE_DIR}/samples/nsis/${script} ${CMAKE_SOURCE_DIR}/nsis/Tidalix.nsh ${nsis_sample_files}
      remover tidalix_exe sample_server_dll
    COMMENT "makensis ${script} -> samples/${output}"
    VERBATIM)
endfunction()
tidalix_nsis_installer(SampleToolsSetup.exe SampleTools.nsi ${sample_manifest})
tidalix_nsis_installer(OtherProductSetup.exe OtherProduct.nsi ${other_manifest})
if(NOT CMAKE_SIZEOF_VOID_P EQUAL 8)
  tidalix_nsis_installer(SampleToolsSetup-without-tidalix.exe SampleTools.nsi -DWITHOUT_TIDALIX)
  list(APPEND nsis_installers ${nsis_out}/SampleToolsSetup-without-tidalix.exe)
endif()
add_custom_target(nsis_samples ALL DEPENDS ${nsis_installers})
