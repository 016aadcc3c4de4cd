# One static library per component directory under src/.
#
#   norvex_add_component(<dir> [DEPENDS <target>...] [PRIVATE_DEPENDS <target>...]
#                        [TEST_DEPENDS <target>...] [SOURCES <file>...])
#
# builds norvex_<id> (dots in <dir> become underscores) from every .cpp/.c below src/<dir>,
# except those under tests/, benchmarks/ and fuzz/, and from the given (generated) SOURCES.
# Headers are included relative to src/ ("core/ref.hpp"), generated headers relative to the
# build's include/ directory.
# Tests under src/<dir>/tests/ form one GoogleTest executable labelled with the
# component name; benchmarks under src/<dir>/benchmarks/ one Google Benchmark executable.
# Test support that other components' tests reuse (a test server, fixtures) sits in
# src/<dir>/tests/support/ and forms the library norvex_<id>_test_support, which this component's
# tests link and others name in TEST_DEPENDS.

# The shared data sits beside the checkout. A clone made elsewhere from a local checkout (as CI does)
# reads the data beside the checkout it was cloned from.
set(shared_data_default "${PROJECT_SOURCE_DIR}/../shared/data")
if(NOT EXISTS "${shared_data_default}")
  execute_process(COMMAND git -C "${PROJECT_SOURCE_DIR}" config --get remote.origin.url
                  OUTPUT_VARIABLE origin OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(origin AND IS_DIRECTORY "${origin}" AND EXISTS "${origin}/../shared/data")
    get_filename_component(shared_data_default "${origin}/../shared/data" ABSOLUTE)
  endif()
endif()
set(NORVEX_SHARED_DATA "${shared_data_default}" CACHE PATH
    "Directory of the real inputs (standard library, grammars, example models) read by tests")
if(NOT EXISTS "${NORVEX_SHARED_DATA}")
  message(WARNING "No shared data at ${NORVEX_SHARED_DATA}: the tests that read it will fail. "
                  "Set NORVEX_SHARED_DATA to the directory holding sysml.library and models.")
endif()
set(NORVEX_GENERATED_INCLUDE "${PROJECT_BINARY_DIR}/include")
file(MAKE_DIRECTORY "${NORVEX_GENERATED_INCLUDE}")

function(norvex_component_id dir out)
  string(REPLACE "." "_" id "${dir}")
  string(REPLACE "/" "_" id "${id}")
  string(REPLACE "-" "_" id "${id}")
  set(${out} "${id}" PARENT_SCOPE)
endfunction()

function(norvex_add_component dir)
  cmake_parse_arguments(ARG "" "" "DEPENDS;PRIVATE_DEPENDS;TEST_DEPENDS;SOURCES" ${ARGN})
  norvex_component_id("${dir}" id)
  set(root "${PROJECT_SOURCE_DIR}/src/${dir}")
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${root}/*.cpp" "${root}/*.c")
  list(FILTER sources EXCLUDE REGEX "^${root}/(tests|benchmarks|fuzz)/")
  list(APPEND sources ${ARG_SOURCES})
  if(sources)
    add_library(norvex_${id} STATIC ${sources})
    set(scope PUBLIC)
  else()
    add_library(norvex_${id} INTERFACE)
    set(scope INTERFACE)
  endif()
  add_library(norvex::${id} ALIAS norvex_${id})
  target_include_directories(norvex_${id} ${scope}
    "${PROJECT_SOURCE_DIR}/src" "${NORVEX_GENERATED_INCLUDE}")
  target_link_libraries(norvex_${id} ${scope} ${ARG_DEPENDS})
  if(sources)
    target_link_libraries(norvex_${id} PRIVATE norvex_warnings ${ARG_PRIVATE_DEPENDS})
  endif()

  if(NORVEX_BUILD_TESTS)
    file(GLOB_RECURSE tests CONFIGURE_DEPENDS "${root}/tests/*.cpp")
    list(FILTER tests EXCLUDE REGEX "^${root}/tests/(programs|support)/")
    file(GLOB support CONFIGURE_DEPENDS "${root}/tests/support/*.cpp")
    set(test_depends ${ARG_TEST_DEPENDS})
    if(support)
      add_library(norvex_${id}_test_support STATIC ${support})
      target_link_libraries(norvex_${id}_test_support PUBLIC norvex_${id} PRIVATE norvex_warnings)
      list(APPEND test_depends norvex_${id}_test_support)
    endif()
    if(tests)
      add_executable(norvex_${id}_tests ${tests})
      target_link_libraries(norvex_${id}_tests PRIVATE
        norvex_${id} ${ARG_PRIVATE_DEPENDS} ${test_depends} norvex_warnings GTest::gtest GTest::gmock
        GTest::gtest_main)
      target_compile_definitions(norvex_${id}_tests PRIVATE
        NORVEX_SHARED_DATA="${NORVEX_SHARED_DATA}"
        NORVEX_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
      target_precompile_headers(norvex_${id}_tests PRIVATE <gtest/gtest.h>)
      # Programs that the tests start as child processes (to watch a crash or an exit code):
      # each tests/programs/<name>.cpp becomes norvex_<id>_<name> beside the test binary.
      file(GLOB programs CONFIGURE_DEPENDS "${root}/tests/programs/*.cpp")
      foreach(program IN LISTS programs)
        get_filename_component(program_name "${program}" NAME_WE)
        add_executable(norvex_${id}_${program_name} "${program}")
        target_link_libraries(norvex_${id}_${program_name} PRIVATE
          norvex_${id} ${ARG_PRIVATE_DEPENDS} norvex_warnings)
        add_dependencies(norvex_${id}_tests norvex_${id}_${program_name})
      endforeach()
      target_compile_definitions(norvex_${id}_tests PRIVATE
        NORVEX_TEST_PROGRAM_DIR="${CMAKE_CURRENT_BINARY_DIR}")
      gtest_discover_tests(norvex_${id}_tests
        DISCOVERY_MODE PRE_TEST
        PROPERTIES LABELS "${dir}"
        WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}")
    endif()
  endif()

  if(NORVEX_BUILD_BENCHMARKS)
    file(GLOB_RECURSE benches CONFIGURE_DEPENDS "${root}/benchmarks/*.cpp")
    if(benches)
      add_executable(norvex_${id}_bench ${benches})
      target_link_libraries(norvex_${id}_bench PRIVATE
        norvex_${id} ${ARG_PRIVATE_DEPENDS} benchmark::benchmark_main)
      target_compile_definitions(norvex_${id}_bench PRIVATE NORVEX_SHARED_DATA="${NORVEX_SHARED_DATA}")
    endif()
  endif()
endfunction()
