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
