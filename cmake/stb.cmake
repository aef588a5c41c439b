# The project's build helpers.

# stb_add_folders(<parent>...): adds every folder directly below a parent that has a CMakeLists.txt.
function(stb_add_folders)
  foreach(parent IN LISTS ARGN)
    file(GLOB lists CONFIGURE_DEPENDS "${parent}/*/CMakeLists.txt")
    foreach(list IN LISTS lists)
      cmake_path(GET list PARENT_PATH folder)
      add_subdirectory("${folder}")
    endforeach()
  endforeach()
endfunction()

# stb_test(<name> <source>... [LIBRARIES <library>...] [DEPENDS <target>...] [COST <cost>])
# A GoogleTest program; ctest runs each of its cases in a process of its own, and so does the
# program's main (tests/support/test_main.cpp) when it runs several. A test replaces a
# firmware function only through a seam of the firmware (an ops table or a notify function).
# A program with cases that take long gives them a COST (as the scenarios have 30), which starts
# them first in a parallel run that has no timings of its own yet. Its cases carry the label
# `case`: `ctest -LE case` runs the tests that are no case of a test program (the scenarios, the
# runner's and the browser's), as scripts/test does where scripts/run-whole runs the programs.
#
# A test program's own sources are compiled with STB_TEST_OPTIONS, and those that include
# GoogleTest themselves (or use its test macros) with the precompiled header of test_headers.
# Where a program has several of those, they are compiled as one source (a unity build): the
# headers they share are read once, and such a program's compiling took about two fifths less.
# Names of their own (in an anonymous namespace) must therefore differ between the sources of one
# program.
function(stb_test name)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "COST" "LIBRARIES;DEPENDS")
  add_executable(${name} ${ARG_UNPARSED_ARGUMENTS})
  set_property(GLOBAL APPEND PROPERTY STB_TEST_PROGRAMS ${name})
  target_link_libraries(${name} PRIVATE test_support ${ARG_LIBRARIES} test_main)
  target_compile_options(${name} PRIVATE ${STB_TEST_OPTIONS})
  target_precompile_headers(${name} REUSE_FROM test_headers)
  stb_skip_test_headers(${ARG_UNPARSED_ARGUMENTS})
  if(stb_test_sources GREATER 1)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 0)
  endif()
  stb_cache_with_headers(${name})
  if(ARG_DEPENDS)
    add_dependencies(${name} ${ARG_DEPENDS})
  endif()
  set(cost)
  if(ARG_COST)
    set(cost COST ${ARG_COST})
    set_property(GLOBAL APPEND PROPERTY STB_COSTLY_TEST_PROGRAMS ${name})
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 120 NO_PRETTY_VALUES
                       PROPERTIES TIMEOUT 300 LABELS case ${cost})
endfunction()

# stb_test_of_sample(<test> <test source> <sample> <sample source> LIBRARIES <library>...)
# A test program that runs a sample program of its own (a helper of the tests, not one of them,
# linked with LIBRARIES); the test finds the sample's command line as SAMPLE.
function(stb_test_of_sample test test_source sample sample_source)
  cmake_parse_arguments(PARSE_ARGV 4 ARG "" "" "LIBRARIES")
  add_executable(${sample} ${sample_source})
  target_link_libraries(${sample} PRIVATE ${ARG_LIBRARIES})
  set_property(GLOBAL APPEND PROPERTY STB_TEST_HELPERS ${sample})
  stb_test(${test} ${test_source} DEPENDS ${sample})
  target_compile_definitions(${test} PRIVATE
    SAMPLE="${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:${sample}>")
endfunction()

# stb_list_test_programs(<file>): writes the paths of every test program (stb_test), one a line,
# for scripts that run them whole (scripts/run-whole): those with a COST first, which a run that
# has no timings of its own yet then starts first.
function(stb_list_test_programs file)
  get_property(costly GLOBAL PROPERTY STB_COSTLY_TEST_PROGRAMS)
  get_property(tests GLOBAL PROPERTY STB_TEST_PROGRAMS)
  list(REMOVE_ITEM tests ${costly})
  list(PREPEND tests ${costly})
  list(TRANSFORM tests REPLACE "(.+)" "$<TARGET_FILE:\\1>")
  list(JOIN tests "\n" paths)
  file(GENERATE OUTPUT "${file}" CONTENT "${paths}\n")
endfunction()

# stb_test_headers(): the target test_headers, whose precompiled header, GoogleTest and GoogleMock,
# the test programs reuse (so it is compiled once per build, not once per source). Parsing those
# headers took about 2 of the 5 seconds that a test source took on average. The header is made with
# the options of the test programs' sources, or the compiler refuses it (-Winvalid-pch).
#
# Those sources are compiled with less optimisation than the libraries they test
# (STB_TEST_OPTIONS): most of their compile time went to optimising the code of the test macros,
# which runs once. The firmware, the simulator and the helper libraries of the tests keep the
# build's level, so what runs long in a test runs as fast as before.
function(stb_test_headers)
  set(source "${PROJECT_BINARY_DIR}/test_headers.cpp")
  file(CONFIGURE OUTPUT "${source}" CONTENT "// The precompiled header of the test programs.\n")
  add_library(test_headers OBJECT "${source}")
  target_link_libraries(test_headers PRIVATE GTest::gmock)
  target_compile_options(test_headers PRIVATE ${STB_TEST_OPTIONS})
  target_precompile_headers(test_headers PRIVATE <gmock/gmock.h> <gtest/gtest.h>)
  stb_cache_with_headers(test_headers)
endfunction()

# stb_cache_with_headers(<target>): ccache caches a source that includes a precompiled header only
# when told that the header's macros and time stamps do not change the object. Only the test
# programs are told so: the console's version keeps its build date.
function(stb_cache_with_headers target)
  if(CMAKE_CXX_COMPILER_LAUNCHER MATCHES "ccache")
    set_property(TARGET ${target} PROPERTY CXX_COMPILER_LAUNCHER "${CMAKE_COMMAND}" -E env
                 CCACHE_SLOPPINESS=pch_defines,time_macros ${CMAKE_CXX_COMPILER_LAUNCHER})
  endif()
endfunction()

# stb_skip_test_headers(<source>...): a source of a test program that neither includes GoogleTest
# itself nor uses its test macros (a helper of the tests) is compiled without the precompiled
# header, so that it still has to include what it uses: the header brings much of the standard
# library with it; nor is it part of the program's unity build. Sets stb_test_sources to the count
# of the other sources.
function(stb_skip_test_headers)
  set(count 0)
  set(gtest "^(#include <g(test|mock)/|(TEST|TEST_F|TEST_P|TYPED_TEST)\\()")
  foreach(source IN LISTS ARGN)
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}"
               OUTPUT_VARIABLE path)
    if(NOT EXISTS "${path}" OR NOT source MATCHES "\\.cpp$")
      continue()
    endif()
    file(STRINGS "${path}" uses LIMIT_COUNT 1 REGEX "${gtest}")
    if(NOT uses)
      set_source_files_properties("${source}" PROPERTIES SKIP_PRECOMPILE_HEADERS ON
                                  SKIP_UNITY_BUILD_INCLUSION ON)
    else()
      math(EXPR count "${count} + 1")
    endif()
  endforeach()
  set(stb_test_sources ${count} PARENT_SCOPE)
endfunction()

# stb_bench(<name> <source>... [LIBRARIES <library>...] [DEPENDS <target>...])
# A Google Benchmark program. Built with everything else, run by hand. Its main
# (bench/bench_main.cpp) runs each benchmark that the command line picks in a process of its own.
function(stb_bench name)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "" "LIBRARIES;DEPENDS")
  if(STB_SANITIZE)
    return()
  endif()
  add_executable(${name} ${ARG_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE simulator ${ARG_LIBRARIES} bench_main)
  if(ARG_DEPENDS)
    add_dependencies(${name} ${ARG_DEPENDS})
  endif()
endfunction()

# stb_add_all_but_tests(<name>): a target that builds every program of the project except the
# test programs and the programs that they run (STB_TEST_HELPERS), with the libraries that they
# link: the firmware, the simulator, the tools and the benchmarks, not the helper libraries that
# only the tests link. The build without assertions compiles those, where the assertions are.
function(stb_add_all_but_tests name)
  get_property(tests GLOBAL PROPERTY STB_TEST_PROGRAMS)
  get_property(helpers GLOBAL PROPERTY STB_TEST_HELPERS)
  list(APPEND tests ${helpers})
  set(folders "${PROJECT_SOURCE_DIR}")
  set(wanted)
  while(folders)
    list(POP_FRONT folders folder)
    get_property(below DIRECTORY "${folder}" PROPERTY SUBDIRECTORIES)
    list(APPEND folders ${below})
    get_property(targets DIRECTORY "${folder}" PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      get_target_property(type ${target} TYPE)
      if(type STREQUAL "EXECUTABLE" AND NOT target IN_LIST tests)
        list(APPEND wanted ${target})
      endif()
    endforeach()
  endwhile()
  add_custom_target(${name})
  add_dependencies(${name} ${wanted})
endfunction()
