# SPDX-License-Identifier: MIT
# Helpers shared by every folder's CMakeLists.txt.

# The cases that take long under the sanitizers (five seconds and more on a loaded machine), as a
# GoogleTest filter for each test executable that has some. A fresh build has no timings for ctest
# to order the tests by, so these get a COST and start first, and no one of them is left to start
# last and hold up the end of the run.
set(TIDALIX_SLOW_CASES_tidalix_test "Commands/ReadingCommand.*:AllOrNothing.*")
set(TIDALIX_SLOW_CASES_e2e_test
    "Killed.*:PackOut.ReplacesAFileOfTheWindowsOrSystemFolderOnlyWithForce:PackDump.*:Try.*:Readme.*:PackTexts.*:\
RoadPlaces.*:UninstallLog.ABoxThatCannotBeShownOrAnsweredIsAnErrorThatSaysWhatToDo:Package.*:MachineLanguage.*:\
PackedRun.CancelledOrSilentRemovesNothingOrEverythingAndLeavesNoBatchFile:InstallFolder.*:UserScope.*:Servers.*")
set(TIDALIX_SLOW_CASES_advapi32_test "FreshRegistryFailure.*")
set(TIDALIX_SLOW_CASES_shell_test "FullDiskTest.*:RemoverImage.*")
set(TIDALIX_SLOW_CASES_core_test "ResolvePath.AFailedHostCallLeavesNothingThatHidesANameLater")

# tidalix_discover(TARGET [FILTER GTEST_FILTER] [SLOW SECONDS] [PROPERTIES ...]): the cases of a
# test executable (those FILTER selects) registered with ctest, with the build's bin folder in
# TIDALIX_BIN so they can find remover, tidalix and cmd. SLOW marks cases that take long (Wine):
# ctest starts them before the rest and gives each up to SECONDS.
function(tidalix_discover target)
  cmake_parse_arguments(D "" "FILTER;SLOW" "PROPERTIES" ${ARGN})
  set(extra)
  if(D_SLOW)
    list(APPEND extra TIMEOUT ${D_SLOW} COST 1000)
  endif()
  if(D_FILTER)
    set(filter TEST_FILTER "${D_FILTER}")
  else()
    set(filter)
  endif()
  gtest_discover_tests(${target} ${filter}
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "TIDALIX_BIN=${CMAKE_BINARY_DIR}/bin" ${extra} ${D_PROPERTIES})
endfunction()

# tidalix_test(NAME SOURCES... [LIBS ...] [SLOW SECONDS] [NO_DISCOVERY]): a GoogleTest executable
# registered with ctest (tidalix_discover); platform/testing also knows the bin and source folders
# of the build it was compiled in. The cases TIDALIX_SLOW_CASES_NAME names start among the first.
# NO_DISCOVERY leaves the registration to the caller, which gives groups of cases properties of
# their own.
function(tidalix_test name)
  if(NOT TIDALIX_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "NO_DISCOVERY" "SLOW" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES} ${T_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${T_LIBS} tidalix_testing tidalix_platform_whole GTest::gtest GTest::gmock GTest::gtest_main)
  set_target_properties(${name} PROPERTIES ENABLE_EXPORTS ON RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  if(T_NO_DISCOVERY)
    return()
  endif()
  set(slow)
  if(T_SLOW)
    set(slow SLOW ${T_SLOW})
  endif()
  if(DEFINED TIDALIX_SLOW_CASES_${name})
    tidalix_discover(${name} FILTER "-${TIDALIX_SLOW_CASES_${name}}" ${slow})
    tidalix_discover(${name} FILTER "${TIDALIX_SLOW_CASES_${name}}" ${slow} PROPERTIES COST 500)
  else()
    tidalix_discover(${name} ${slow})
  endif()
endfunction()

# tidalix_folder(TARGET [LIBS ...]): the folder's sources (all *.cpp but *_test.cpp) go into
# TARGET; its *_test.cpp files make one test executable named after the folder.
function(tidalix_folder target)
  cmake_parse_arguments(F "" "NAME" "LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  if(tests)
    list(REMOVE_ITEM sources ${tests})
  endif()
  if(sources)
    target_sources(${target} PRIVATE ${sources})
  endif()
  if(tests AND TIDALIX_TESTS)
    if(F_NAME)
      set(name ${F_NAME})
    else()
      get_filename_component(name ${CMAKE_CURRENT_SOURCE_DIR} NAME)
    endif()
    tidalix_test(${name}_test SOURCES ${tests} LIBS ${F_LIBS})
  endif()
endfunction()

# The programs of a machine start as fast as a plain C program can: libstdc++ and libgcc are
# linked in (glibc stays shared), and the program exports only the Win32 functions of
# platform/include, which a library it loads (a self-registering server) may call back. SQLite
# (and the maths library it needs) is not linked at all: the registry loads the system's library
# when it is first opened (platform/advapi32/regstore_engine.cpp), so a start reads neither.
# The sanitizer and fuzzing builds link as usual, since their runtimes want the shared ones.
if(TIDALIX_SANITIZE OR TIDALIX_FUZZ)
  set(TIDALIX_STATIC OFF)
else()
  set(TIDALIX_STATIC ON)
endif()

# The Win32 functions the headers declare, as a linker dynamic list.
set(TIDALIX_EXPORTS ${CMAKE_BINARY_DIR}/win32-exports.list)
set(exports "{\n")
foreach(header ${CMAKE_SOURCE_DIR}/platform/include/windows.h ${CMAKE_SOURCE_DIR}/platform/include/shlobj.h)
  file(STRINGS ${header} lines REGEX "WINAPIV? +[A-Za-z_0-9]+ *\\(")
  foreach(line ${lines})
    string(REGEX MATCH "WINAPIV? +([A-Za-z_0-9]+) *\\(" found "${line}")
    if(found)
      string(APPEND exports "  ${CMAKE_MATCH_1};\n")
    endif()
  endforeach()
endforeach()
string(APPEND exports "};\n")
file(WRITE ${TIDALIX_EXPORTS}.new "${exports}")
configure_file(${TIDALIX_EXPORTS}.new ${TIDALIX_EXPORTS} COPYONLY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${CMAKE_SOURCE_DIR}/platform/include/windows.h ${CMAKE_SOURCE_DIR}/platform/include/shlobj.h)

# A cold start reads the whole executable from disk, so its size is most of that start: the
# linker drops the sections nothing reaches (most of libstdc++, which is built in sections, and
# the functions of our own that neither the program nor an exported Win32 function calls, each
# compiled in a section of its own) and packs the relative relocations into a table a few
# hundred bytes long.
if(TIDALIX_STATIC)
  add_compile_options(-ffunction-sections -fdata-sections)
endif()
# tidalix_program(TARGET): a program of the machine, linked as above.
function(tidalix_program target)
  if(TIDALIX_STATIC)
    target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc -Wl,--dynamic-list=${TIDALIX_EXPORTS}
                        -Wl,--gc-sections -Wl,-z,pack-relative-relocs)
  else()
    set_target_properties(${target} PROPERTIES ENABLE_EXPORTS ON)
  endif()
endfunction()
