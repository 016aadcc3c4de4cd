# One static library per component directory under src/.
#
#   norvex_add_component(<dir> [DEPENDS <target>...] [PRIVATE_DEPENDS <target>...]
#                        [TEST_DEPENDS <target>...] [SOURCES <file>...] [PCH_HOST <dir>])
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

# The paths of this checkout that tests, benchmarks and fuzz targets read (testing/build_paths.hpp),
# compiled into one small unit so that no other unit's command line names the checkout.
configure_file("${PROJECT_SOURCE_DIR}/cmake/build_paths.cpp.in" "${PROJECT_BINARY_DIR}/build_paths.cpp" @ONLY)
add_library(norvex_build_paths STATIC "${PROJECT_BINARY_DIR}/build_paths.cpp")
target_include_directories(norvex_build_paths PUBLIC "${PROJECT_SOURCE_DIR}/src")
file(MAKE_DIRECTORY "${NORVEX_GENERATED_INCLUDE}")

# Headers that nearly every unit includes, parsed once into a precompiled header instead of once per
# unit (most of a unit's compile time goes to parsing them). A host library and a host test program
# build the two headers, and the libraries and test programs of the components after them reuse
# those, so a build holds few: the core's at first; a component declared with PCH_SHARED (the model)
# hosts, with its own heavy headers added, for every component after it. A component with PCH alone
# builds its own, with its heavy headers, for its library and tests. A component that sits above a
# host whose headers it doesn't use names an earlier host with PCH_HOST (`core`) and reuses that one's.
# The compiler refuses a header built with other options, and the build treats that as an error.
set(NORVEX_PCH_HEADERS
  <algorithm> <array> <atomic> <chrono> <cstddef> <cstdint> <expected> <filesystem> <functional> <map>
  <memory> <memory_resource> <mutex> <optional> <span> <stdexcept> <string> <string_view> <thread>
  <utility> <variant> <vector> <fmt/format.h> <boost/container/small_vector.hpp>
  <boost/unordered/unordered_flat_map.hpp> <boost/unordered/unordered_flat_set.hpp>)
set(NORVEX_TEST_PCH_HEADERS <gtest/gtest.h> <gmock/gmock.h> "${PROJECT_SOURCE_DIR}/src/testing/build_paths.hpp")
set_property(GLOBAL PROPERTY NORVEX_PCH_LIBRARY_HOST norvex_core)
set_property(GLOBAL PROPERTY NORVEX_PCH_TEST_HOST norvex_core_tests)

# Gives the C++ units of a target the precompiled header that `host` builds (or, for the host itself,
# builds it from the given headers). Targets below the core (the fuzz driver) have none.
function(norvex_precompile_headers target host)
  if(NOT TARGET ${host})
    return()
  elseif(target STREQUAL host)
    list(TRANSFORM ARGN PREPEND "$<$<COMPILE_LANGUAGE:CXX>:" OUTPUT_VARIABLE headers)
    list(TRANSFORM headers APPEND ">")
    target_precompile_headers(${target} PRIVATE ${headers})
  else()
    target_precompile_headers(${target} REUSE_FROM ${host})
    # The header is C++: C units of the target go without it.
    get_target_property(sources ${target} SOURCES)
    list(FILTER sources INCLUDE REGEX "\\.c$")
    if(sources)
      set_source_files_properties(${sources} TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    endif()
  endif()
endfunction()

# The precompiled header of a component's target: its own with PCH headers, else the host's. With
# PCH_SHARED the target becomes the host for the components after it.
function(norvex_component_pch target host_property shared)
  get_property(host GLOBAL PROPERTY ${host_property})
  get_property(headers GLOBAL PROPERTY ${host_property}_HEADERS)
  if(ARGN)
    set(host ${target})
    list(APPEND headers ${ARGN})
  endif()
  norvex_precompile_headers(${target} ${host} ${headers})
  if(shared)
    set_property(GLOBAL PROPERTY ${host_property} ${target})
    set_property(GLOBAL PROPERTY ${host_property}_HEADERS ${headers})
  endif()
endfunction()
set_property(GLOBAL PROPERTY NORVEX_PCH_LIBRARY_HOST_HEADERS ${NORVEX_PCH_HEADERS})
set_property(GLOBAL PROPERTY NORVEX_PCH_TEST_HOST_HEADERS ${NORVEX_PCH_HEADERS} ${NORVEX_TEST_PCH_HEADERS})

function(norvex_component_id dir out)
  string(REPLACE "." "_" id "${dir}")
  string(REPLACE "/" "_" id "${id}")
  string(REPLACE "-" "_" id "${id}")
  set(${out} "${id}" PARENT_SCOPE)
endfunction()

function(norvex_add_component dir)
  cmake_parse_arguments(ARG "PCH_SHARED" "PCH_HOST" "DEPENDS;PRIVATE_DEPENDS;TEST_DEPENDS;SOURCES;PCH" ${ARGN})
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
    if(ARG_PCH_HOST)
      norvex_component_id("${ARG_PCH_HOST}" host_id)
      norvex_precompile_headers(norvex_${id} norvex_${host_id})
    else()
      norvex_component_pch(norvex_${id} NORVEX_PCH_LIBRARY_HOST "${ARG_PCH_SHARED}" ${ARG_PCH})
    endif()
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
        norvex_${id} ${ARG_PRIVATE_DEPENDS} ${test_depends} norvex_build_paths norvex_warnings GTest::gtest
        GTest::gmock GTest::gtest_main)
      if(ARG_PCH_HOST)
        norvex_component_id("${ARG_PCH_HOST}" host_id)
        norvex_precompile_headers(norvex_${id}_tests norvex_${host_id}_tests)
      else()
        norvex_component_pch(norvex_${id}_tests NORVEX_PCH_TEST_HOST "${ARG_PCH_SHARED}" ${ARG_PCH})
      endif()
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
        norvex_${id} ${ARG_PRIVATE_DEPENDS} norvex_build_paths benchmark::benchmark_main)
    endif()
  endif()
endfunction()
