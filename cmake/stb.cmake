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
# A GoogleTest program; ctest runs each of its cases in a process of its own. A test replaces a
# firmware function only through a seam of the firmware (an ops table or a notify function).
# A program with cases that take long gives them a COST (as the scenarios have 30), which starts
# them first in a parallel run that has no timings of its own yet.
function(stb_test name)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "COST" "LIBRARIES;DEPENDS")
  add_executable(${name} ${ARG_UNPARSED_ARGUMENTS})
  set_property(GLOBAL APPEND PROPERTY STB_TEST_PROGRAMS ${name})
  target_link_libraries(${name} PRIVATE test_support ${ARG_LIBRARIES} GTest::gmock_main)
  if(ARG_DEPENDS)
    add_dependencies(${name} ${ARG_DEPENDS})
  endif()
  set(cost)
  if(ARG_COST)
    set(cost COST ${ARG_COST})
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 120 NO_PRETTY_VALUES
                       PROPERTIES TIMEOUT 300 ${cost})
endfunction()

# stb_bench(<name> <source>... [LIBRARIES <library>...] [DEPENDS <target>...])
# A Google Benchmark program. Built with everything else, run by hand.
function(stb_bench name)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "" "LIBRARIES;DEPENDS")
  if(STB_SANITIZE)
    return()
  endif()
  add_executable(${name} ${ARG_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE simulator ${ARG_LIBRARIES} benchmark::benchmark_main)
  if(ARG_DEPENDS)
    add_dependencies(${name} ${ARG_DEPENDS})
  endif()
endfunction()

# stb_add_all_but_tests(<name>): a target that builds every library and program of the project
# except the test programs: the firmware, the simulator, the tools and the benchmarks. The build
# without assertions compiles those, where the assertions are.
function(stb_add_all_but_tests name)
  get_property(tests GLOBAL PROPERTY STB_TEST_PROGRAMS)
  set(folders "${PROJECT_SOURCE_DIR}")
  set(wanted)
  while(folders)
    list(POP_FRONT folders folder)
    get_property(below DIRECTORY "${folder}" PROPERTY SUBDIRECTORIES)
    list(APPEND folders ${below})
    get_property(targets DIRECTORY "${folder}" PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      get_target_property(type ${target} TYPE)
      if(type MATCHES "^(EXECUTABLE|STATIC_LIBRARY)$" AND NOT target IN_LIST tests)
        list(APPEND wanted ${target})
      endif()
    endforeach()
  endwhile()
  add_custom_target(${name})
  add_dependencies(${name} ${wanted})
endfunction()
