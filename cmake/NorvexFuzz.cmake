# Fuzz targets: each is an LLVMFuzzerTestOneInput function beside the component it exercises.
#
#   norvex_add_fuzz_target(<name> SOURCES <file>... DEPENDS <target>... SEEDS <file-or-dir>...
#                          [DICT <file>] [MAX_LEN <bytes>] [RUNS <count>])
#
# builds norvex_fuzz_<name>. With the default engine ("driver", GCC) it links the small driver of
# src/fuzzing, which replays the seeds and then runs RUNS deterministic mutations (seed 1) within
# NORVEX_FUZZ_SECONDS; CTest runs it as fuzz.<name> under the label "fuzz". With the "libfuzzer" engine
# (clang, scripts/fuzz.sh) it links libFuzzer for coverage-guided runs; the seeds and dictionary are
# written to <build>/fuzz/<name>.seeds and <name>.dict for that script. Either way it links
# src/core/fuzz/fatal_abort.cpp, so contract failures end it with abort() and the engine keeps the input.
option(NORVEX_BUILD_FUZZ "Build the fuzz targets" OFF)
set(NORVEX_FUZZ_ENGINE "driver" CACHE STRING "Fuzzing engine: driver (GCC, bounded replay and mutation) or libfuzzer (clang)")
set(NORVEX_FUZZ_SECONDS 20 CACHE STRING "Upper bound, in seconds, of one fuzz target's run under CTest")
set_property(CACHE NORVEX_FUZZ_ENGINE PROPERTY STRINGS driver libfuzzer)
if(NORVEX_BUILD_FUZZ)
  # Builds every fuzz target (and only what they need): the fuzz preset's build target.
  add_custom_target(norvex_fuzz_targets)
endif()

function(norvex_add_fuzz_target name)
  cmake_parse_arguments(ARG "" "DICT;MAX_LEN;RUNS" "SOURCES;DEPENDS;SEEDS" ${ARGN})
  if(NOT NORVEX_BUILD_FUZZ)
    return()
  endif()
  if(NOT ARG_MAX_LEN)
    set(ARG_MAX_LEN 4096)
  endif()
  if(NOT ARG_RUNS)
    set(ARG_RUNS 20000)
  endif()
  set(target norvex_fuzz_${name})
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE ${ARG_DEPENDS} norvex_fuzz_fatal_abort norvex_build_paths norvex_warnings)
  add_dependencies(norvex_fuzz_targets ${target})
  if(NORVEX_FUZZ_ENGINE STREQUAL "libfuzzer")
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer)
    target_link_options(${target} PRIVATE -fsanitize=fuzzer)
  else()
    target_link_libraries(${target} PRIVATE norvex_fuzz_driver)
  endif()

  set(dict_args "")
  if(ARG_DICT)
    set(dict_args "-dict=${ARG_DICT}")
  endif()
  file(MAKE_DIRECTORY "${PROJECT_BINARY_DIR}/fuzz")
  string(REPLACE ";" "\n" seed_lines "${ARG_SEEDS}")
  file(WRITE "${PROJECT_BINARY_DIR}/fuzz/${name}.seeds" "${seed_lines}\n")
  file(WRITE "${PROJECT_BINARY_DIR}/fuzz/${name}.args" "-max_len=${ARG_MAX_LEN}\n${dict_args}\n")
  if(NORVEX_FUZZ_ENGINE STREQUAL "driver")
    set(findings "${PROJECT_BINARY_DIR}/fuzz/findings")
    file(MAKE_DIRECTORY "${findings}")
    add_test(NAME fuzz.${name}
             COMMAND ${target} -runs=${ARG_RUNS} -max_total_time=${NORVEX_FUZZ_SECONDS} -seed=1
                     -max_len=${ARG_MAX_LEN} ${dict_args} ${ARG_SEEDS}
             WORKING_DIRECTORY "${findings}")
    set_tests_properties(fuzz.${name} PROPERTIES LABELS fuzz)
  endif()
endfunction()
