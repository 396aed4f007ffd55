# SPDX-License-Identifier: MIT
# Helpers shared by every folder's CMakeLists.txt.

# tidalix_test(NAME SOURCES... [LIBS ...] [SLOW SECONDS]): a GoogleTest executable registered
# with ctest. Tests run with the build's bin folder in TIDALIX_BIN so they can find remover,
# tidalix and cmd; platform/testing also knows the bin and source folders of the build it was
# compiled in. SLOW marks tests that take long (Wine): ctest starts them first and gives each up
# to SECONDS.
function(tidalix_test name)
  if(NOT TIDALIX_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "SLOW" "SOURCES;LIBS" ${ARGN})
  set(slow)
  if(T_SLOW)
    set(slow TIMEOUT ${T_SLOW} COST 1000)
  endif()
  add_executable(${name} ${T_SOURCES} ${T_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${T_LIBS} tidalix_testing tidalix_platform_whole GTest::gtest GTest::gmock GTest::gtest_main)
  set_target_properties(${name} PROPERTIES ENABLE_EXPORTS ON RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "TIDALIX_BIN=${CMAKE_BINARY_DIR}/bin" ${slow})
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
