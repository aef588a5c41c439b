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

# stb_test(<name> <source>... [OPTIMISED] [LIBRARIES <library>...] [DEPENDS <target>...]
#          [COST <cost>])
# A GoogleTest program; ctest runs each of its cases in a process of its own, and so does the
# program's main (tests/support/test_main.cpp) when it runs several. A test replaces a
# firmware function only through a seam of the firmware (an ops table or a notify function).
# A program with cases that take long gives them a COST (as the scenarios have 30), which starts
# them first in a parallel run that has no timings of its own yet. Its cases carry the label
# `case`: `ctest -LE case` runs the tests that are no case of a test program (the scenarios, the
# runner's and the browser's), as scripts/test does where scripts/run-whole runs the programs.
#
# A test program's own sources are compiled with STB_TEST_OPTIONS (STB_OPTIMISED_TEST_OPTIONS for
# a program with a COST or OPTIMISED: its own code runs long; a program of a group is compiled as
# its group is), and those that include GoogleTest themselves (or use its test macros) with the
# precompiled header of test_headers (test_headers_optimised).
# Where a program has several of those, they are compiled as one source (a unity build): the
# headers they share are read once, and such a program's compiling took about two fifths less.
# Names of their own (in an anonymous namespace) must therefore differ between the sources of one
# program. A program of a test group (stb_test_group) without a COST is built into the group's.
function(stb_test name)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "OPTIMISED" "COST" "LIBRARIES;DEPENDS")
  stb_test_group_of(${name} group)
  if(group AND NOT ARG_COST)
    stb_join_test_group(${group} ${name} SOURCES ${ARG_UNPARSED_ARGUMENTS}
                        LIBRARIES ${ARG_LIBRARIES} DEPENDS ${ARG_DEPENDS})
    return()
  endif()
  add_executable(${name} ${ARG_UNPARSED_ARGUMENTS})
  set_property(GLOBAL APPEND PROPERTY STB_TEST_PROGRAMS ${name})
  target_link_libraries(${name} PRIVATE test_support ${ARG_LIBRARIES} test_main)
  if(ARG_COST)
    set(ARG_OPTIMISED ON)
  endif()
  stb_test_options(${name} ${ARG_OPTIMISED})
  stb_skip_test_headers("${CMAKE_CURRENT_SOURCE_DIR}" ${ARG_UNPARSED_ARGUMENTS})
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

# stb_test_group(<program> [OPTIMISED] [FOLDERS <folder>...] [PROGRAMS <test>...])
# The test programs (stb_test) named, and those of the folders named (relative to the checkout)
# and of the folders below them, are built as one program, except those with a COST, which stay
# programs of their own. Call it before the programs are added: a program of the folders joins
# the group whose folder is nearest to it. The group is finished at the end of the folder that
# calls it (stb_finish_test_group), so the folders must be added before then.
#
# A program costs as much to link, and to list at the end of the build (a start of a sanitized
# process each), for a few cases as for many; and each source compiles again the code of
# GoogleTest's macros and of the standard library's and the firmware's templates and inline
# functions that it uses. The group's GoogleTest sources are compiled STB_TEST_GROUP_BATCH at a
# time as one source (a unity build): sixteen at a time compiled in about 27 % less time than four
# at a time (that code is compiled once for more sources), and the largest groups' all at once
# (up to 46) about a fifth less again than sixteen at a time. OPTIMISED: the group's sources are
# compiled with STB_OPTIMISED_TEST_OPTIONS, for cases whose own code runs long. The cases keep their
# names (Suite.Case), each still runs in a process of its own, and a program that joined keeps
# its name as a target that builds the group's program.
#
# Names of their own (in an anonymous namespace) must therefore differ between the sources of a
# group, and test suites between the programs of a group. The definitions that the programs'
# targets are given (target_compile_definitions) are the group's, except those whose name another
# program of the group defines otherwise or uses, which stay with that program's sources (which are
# then compiled on their own).
set(STB_TEST_GROUP_BATCH 48)
function(stb_test_group program)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "OPTIMISED" "" "FOLDERS;PROGRAMS")
  foreach(folder IN LISTS ARG_FOLDERS)
    cmake_path(ABSOLUTE_PATH folder BASE_DIRECTORY "${PROJECT_SOURCE_DIR}" NORMALIZE)
    set_property(GLOBAL APPEND PROPERTY STB_TEST_GROUP_FOLDERS "${folder}=${program}")
  endforeach()
  foreach(test IN LISTS ARG_PROGRAMS)
    set_property(GLOBAL PROPERTY STB_TEST_GROUP_OF_${test} ${program})
  endforeach()
  add_executable(${program})
  set_property(GLOBAL APPEND PROPERTY STB_TEST_PROGRAMS ${program})
  target_link_libraries(${program} PRIVATE test_support)
  # GCC takes a source that a unity source includes for a header, and warns where a class of its
  # own derives from one in its anonymous namespace (as a TEST_F from its fixture): that would be
  # an error of a header, which several sources include; such a source is included only once.
  target_compile_options(${program} PRIVATE -Wno-subobject-linkage)
  stb_test_options(${program} ${ARG_OPTIMISED})
  set_target_properties(${program} PROPERTIES UNITY_BUILD ON
                        UNITY_BUILD_BATCH_SIZE ${STB_TEST_GROUP_BATCH})
  stb_cache_with_headers(${program})
  # A deferred call's arguments are evaluated when it runs.
  cmake_language(EVAL CODE "cmake_language(DEFER CALL stb_finish_test_group ${program})")
endfunction()

# stb_test_group_of(<test> <variable>): the group that the test program <test> of this folder
# joins, or empty.
function(stb_test_group_of test variable)
  get_property(found GLOBAL PROPERTY STB_TEST_GROUP_OF_${test})
  if(NOT found)
    get_property(folders GLOBAL PROPERTY STB_TEST_GROUP_FOLDERS)
    set(nearest)
    foreach(entry IN LISTS folders)
      string(REGEX REPLACE "=[^=]*$" "" root "${entry}")
      cmake_path(IS_PREFIX root "${CMAKE_CURRENT_SOURCE_DIR}" NORMALIZE inside)
      string(LENGTH "${root}" length)
      if(inside AND (NOT nearest OR length GREATER nearest))
        set(nearest ${length})
        string(REGEX REPLACE "^.*=" "" found "${entry}")
      endif()
    endforeach()
  endif()
  set(${variable} ${found} PARENT_SCOPE)
endfunction()

# stb_join_test_group(<group> <name> SOURCES <source>... LIBRARIES <library>... DEPENDS <target>...)
# Adds a test program's sources and libraries to its group's program. <name> becomes a target
# with an empty source that builds the group's program; what target_compile_definitions and
# add_dependencies give it passes to the group's program in stb_finish_test_group().
function(stb_join_test_group group name)
  cmake_parse_arguments(PARSE_ARGV 2 ARG "" "" "SOURCES;LIBRARIES;DEPENDS")
  # The files it makes here (a custom command's outputs, which only targets of this folder
  # see) are made by a target of this folder that the group's program depends on.
  set(sources)
  set(made)
  foreach(source IN LISTS ARG_SOURCES)
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}")
    if(source MATCHES "\\.cpp$")
      list(APPEND sources "${source}")
    else()
      list(APPEND made "${source}")
    endif()
  endforeach()
  if(made)
    add_custom_target(${name}_files DEPENDS ${made})
    add_dependencies(${group} ${name}_files)
  endif()
  set(empty "${PROJECT_BINARY_DIR}/test_group_member.cpp")
  if(NOT EXISTS "${empty}")
    file(WRITE "${empty}" "// The source of a test program that joined a group (stb_test_group).\n")
  endif()
  add_library(${name} OBJECT EXCLUDE_FROM_ALL "${empty}")
  add_dependencies(${name} ${group})
  if(ARG_DEPENDS)
    add_dependencies(${name} ${ARG_DEPENDS})
  endif()
  set_target_properties(${name} PROPERTIES STB_TEST_SOURCES "${sources}")
  set_property(TARGET ${group} APPEND PROPERTY STB_TEST_MEMBERS ${name})
  target_sources(${group} PRIVATE ${sources})
  target_link_libraries(${group} PRIVATE ${ARG_LIBRARIES})
  get_target_property(folder ${group} SOURCE_DIR)
  stb_skip_test_headers("${folder}" ${sources})
endfunction()

# stb_finish_test_group(<group>): gives the group's program the definitions and dependencies of
# the programs that joined it, and lists its cases for ctest.
function(stb_finish_test_group group)
  get_target_property(members ${group} STB_TEST_MEMBERS)
  if(NOT members)
    message(FATAL_ERROR "The test group ${group} has no test program")
  endif()
  # Each definition's name, the value it has and the programs that give it.
  set(names)
  foreach(member IN LISTS members)
    get_target_property(depends ${member} MANUALLY_ADDED_DEPENDENCIES)
    list(REMOVE_ITEM depends ${group})
    if(depends)
      add_dependencies(${group} ${depends})
    endif()
    get_target_property(definitions ${member} COMPILE_DEFINITIONS)
    if(NOT definitions)
      continue()
    endif()
    foreach(definition IN LISTS definitions)
      string(REGEX REPLACE "=.*$" "" key "${definition}")
      string(MAKE_C_IDENTIFIER "${key}" id)
      if(NOT id IN_LIST names)
        list(APPEND names ${id})
        set(value_${id} "${definition}")
      elseif(NOT value_${id} STREQUAL definition)
        set(differs_${id} ON)
      endif()
      list(APPEND programs_${id} ${member})
    endforeach()
  endforeach()
  # A definition is the group's only where no other program's source uses its name.
  foreach(id IN LISTS names)
    if(differs_${id})
      continue()
    endif()
    string(REGEX REPLACE "=.*$" "" key "${value_${id}}")
    foreach(member IN LISTS members)
      if(member IN_LIST programs_${id})
        continue()
      endif()
      get_target_property(sources ${member} STB_TEST_SOURCES)
      foreach(source IN LISTS sources)
        file(STRINGS "${source}" uses REGEX "(^|[^A-Za-z0-9_])${key}([^A-Za-z0-9_]|$)")
        if(uses)
          set(differs_${id} ON)
        endif()
      endforeach()
    endforeach()
  endforeach()
  get_target_property(folder ${group} SOURCE_DIR)
  foreach(id IN LISTS names)
    if(NOT differs_${id})
      target_compile_definitions(${group} PRIVATE "${value_${id}}")
      continue()
    endif()
    foreach(member IN LISTS programs_${id})
      get_target_property(definitions ${member} COMPILE_DEFINITIONS)
      get_target_property(sources ${member} STB_TEST_SOURCES)
      foreach(definition IN LISTS definitions)
        string(REGEX REPLACE "=.*$" "" key "${definition}")
        string(MAKE_C_IDENTIFIER "${key}" member_id)
        if(member_id STREQUAL id)
          set_property(SOURCE ${sources} DIRECTORY "${folder}" APPEND
                       PROPERTY COMPILE_DEFINITIONS "${definition}")
        endif()
      endforeach()
    endforeach()
  endforeach()
  target_link_libraries(${group} PRIVATE test_main)
  gtest_discover_tests(${group} DISCOVERY_TIMEOUT 120 NO_PRETTY_VALUES
                       PROPERTIES TIMEOUT 300 LABELS case)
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

# stb_test_headers(): the targets test_headers and test_headers_optimised, whose precompiled
# header, GoogleTest and GoogleMock, the test programs reuse (so it is compiled once per build, not
# once per source). Parsing those headers took about 2 of the 5 seconds that a test source took on
# average. The header is made with the options of the test programs' sources (STB_TEST_OPTIONS,
# STB_OPTIMISED_TEST_OPTIONS), or the compiler refuses it (-Winvalid-pch).
#
# Those sources are compiled with less optimisation than the libraries they test: most of their
# compile time went to optimising the code of the test macros, which runs once. The firmware, the
# simulator and the helper libraries of the tests keep the build's level, so what runs long in a
# test runs as fast as before.
function(stb_test_headers)
  set(source "${PROJECT_BINARY_DIR}/test_headers.cpp")
  file(CONFIGURE OUTPUT "${source}" CONTENT "// The precompiled header of the test programs.\n")
  foreach(headers IN ITEMS test_headers test_headers_optimised)
    add_library(${headers} OBJECT "${source}")
    target_link_libraries(${headers} PRIVATE GTest::gmock)
    target_precompile_headers(${headers} PRIVATE <gmock/gmock.h> <gtest/gtest.h>)
    stb_cache_with_headers(${headers})
  endforeach()
  target_compile_options(test_headers PRIVATE ${STB_TEST_OPTIONS})
  target_compile_options(test_headers_optimised PRIVATE ${STB_OPTIMISED_TEST_OPTIONS})
endfunction()

# stb_test_options(<program> <optimised>): the test program's own sources are compiled with
# STB_TEST_OPTIONS, or where <optimised> is true with STB_OPTIMISED_TEST_OPTIONS, and with the
# precompiled header made with the same options.
function(stb_test_options program optimised)
  if(optimised)
    target_compile_options(${program} PRIVATE ${STB_OPTIMISED_TEST_OPTIONS})
    target_precompile_headers(${program} REUSE_FROM test_headers_optimised)
  else()
    target_compile_options(${program} PRIVATE ${STB_TEST_OPTIONS})
    target_precompile_headers(${program} REUSE_FROM test_headers)
  endif()
endfunction()

# stb_cache_with_headers(<target>...): ccache caches a source that includes a precompiled header
# only when told that the header's macros and time stamps do not change the object. The targets'
# compiles go through cmake/ccache-pch, which tells it so for those compiles alone: a source without
# the header (the console's version, SKIP_PRECOMPILE_HEADERS) keeps its build date.
function(stb_cache_with_headers)
  if(CMAKE_CXX_COMPILER_LAUNCHER MATCHES "ccache")
    set_property(TARGET ${ARGN} PROPERTY CXX_COMPILER_LAUNCHER
                 "${PROJECT_SOURCE_DIR}/cmake/ccache-pch" ${CMAKE_CXX_COMPILER_LAUNCHER})
  endif()
endfunction()

# stb_std_headers(<target> <header>...): the target's sources are compiled with a precompiled
# header of the standard library's headers named, which most of them include: parsing those took
# about half of what a firmware or platform source cost. Each source still includes what it uses:
# the header is an artefact of the build (CMAKE_DISABLE_PRECOMPILE_HEADERS=ON builds without it).
function(stb_std_headers target)
  target_precompile_headers(${target} PRIVATE ${ARGN})
  stb_cache_with_headers(${target})
endfunction()

# stb_project_targets(<variable>): every target that the project's folders define.
function(stb_project_targets variable)
  set(folders "${PROJECT_SOURCE_DIR}")
  set(found)
  while(folders)
    list(POP_FRONT folders folder)
    get_property(below DIRECTORY "${folder}" PROPERTY SUBDIRECTORIES)
    list(APPEND folders ${below})
    get_property(targets DIRECTORY "${folder}" PROPERTY BUILDSYSTEM_TARGETS)
    list(APPEND found ${targets})
  endwhile()
  set(${variable} ${found} PARENT_SCOPE)
endfunction()

# stb_reuse_std_headers(<target>): every library and program of the project compiled with the
# options of <target> (no compile options of its own, not a test program, no precompiled
# header of its own: the tools, the benchmarks, the helper libraries of the tests) uses the
# precompiled header of <target>, which is compiled with those options.
function(stb_reuse_std_headers target)
  get_property(tests GLOBAL PROPERTY STB_TEST_PROGRAMS)
  get_target_property(build_options ${target} COMPILE_OPTIONS)
  stb_project_targets(targets)
  set(users)
  foreach(user IN LISTS targets)
    get_target_property(type ${user} TYPE)
    get_target_property(options ${user} COMPILE_OPTIONS)
    get_target_property(headers ${user} PRECOMPILE_HEADERS)
    get_target_property(reused ${user} PRECOMPILE_HEADERS_REUSE_FROM)
    if(type MATCHES "^(STATIC_LIBRARY|EXECUTABLE)$" AND options STREQUAL build_options
       AND NOT headers AND NOT reused AND NOT user IN_LIST tests AND NOT user STREQUAL target)
      list(APPEND users ${user})
    endif()
  endforeach()
  foreach(user IN LISTS users)
    target_precompile_headers(${user} REUSE_FROM ${target})
  endforeach()
  stb_cache_with_headers(${users})
endfunction()

# stb_skip_test_headers(<folder> <source>...): a source of a test program that neither includes
# GoogleTest itself nor uses its test macros (a helper of the tests) is compiled without the
# precompiled header, so that it still has to include what it uses: the header brings much of the
# standard library with it; nor is it part of the program's unity build. Its code runs as long as
# the code it helps test, so it is optimised (STB_OPTIMISED_TEST_OPTIONS) whatever the program's
# options. Sets stb_test_sources to
# the count of the other sources. The properties are those of the targets of <folder>, the
# program's.
function(stb_skip_test_headers folder)
  set(count 0)
  set(gtest "^(#include <g(test|mock)/|(TEST|TEST_F|TEST_P|TYPED_TEST)\\()")
  foreach(source IN LISTS ARGN)
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}"
               OUTPUT_VARIABLE path)
    if(NOT EXISTS "${path}" OR NOT source MATCHES "\\.cpp$")
      continue()
    endif()
    file(STRINGS "${path}" uses LIMIT_COUNT 1 REGEX "${gtest}")
    # libdvbpsi's headers refuse a second inclusion: a source that includes them is compiled on
    # its own.
    file(STRINGS "${path}" dvbpsi LIMIT_COUNT 1 REGEX "^#include <dvbpsi/")
    if(NOT uses)
      set_source_files_properties("${source}" DIRECTORY "${folder}" PROPERTIES
                                  SKIP_PRECOMPILE_HEADERS ON SKIP_UNITY_BUILD_INCLUSION ON
                                  COMPILE_OPTIONS "${STB_OPTIMISED_TEST_OPTIONS}")
    elseif(dvbpsi)
      set_source_files_properties("${source}" DIRECTORY "${folder}" PROPERTIES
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
  set_property(GLOBAL APPEND PROPERTY STB_BENCHMARKS ${name})
  target_link_libraries(${name} PRIVATE simulator ${ARG_LIBRARIES} bench_main)
  if(ARG_DEPENDS)
    add_dependencies(${name} ${ARG_DEPENDS})
  endif()
endfunction()

# stb_add_all_but_tests(<name> [BUT_BENCHMARKS]): a target that builds every program of the
# project except the test programs and the programs that they run (STB_TEST_HELPERS), with the
# libraries that they link: the firmware, the simulator, the tools and the benchmarks, not the
# helper libraries that only the tests link. The build without assertions compiles those, where
# the assertions are. With BUT_BENCHMARKS, not the benchmarks (stb_bench) either, nor what only
# they link or use.
function(stb_add_all_but_tests name)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "BUT_BENCHMARKS" "" "")
  get_property(tests GLOBAL PROPERTY STB_TEST_PROGRAMS)
  get_property(helpers GLOBAL PROPERTY STB_TEST_HELPERS)
  list(APPEND tests ${helpers})
  if(ARG_BUT_BENCHMARKS)
    get_property(benchmarks GLOBAL PROPERTY STB_BENCHMARKS)
    list(APPEND tests ${benchmarks})
  endif()
  stb_project_targets(targets)
  set(wanted)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE" AND NOT target IN_LIST tests)
      list(APPEND wanted ${target})
    endif()
  endforeach()
  add_custom_target(${name})
  add_dependencies(${name} ${wanted})
endfunction()
