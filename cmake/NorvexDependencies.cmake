# Third-party libraries, all from the system (see scripts/bootstrap.sh), except the
# tree-sitter C runtime, whose sources cargo fetches from crates.io.
find_package(Threads REQUIRED)
find_package(Boost 1.81 REQUIRED COMPONENTS json url system)
find_package(fmt REQUIRED)
find_package(spdlog REQUIRED)
find_package(TBB REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(RE2 REQUIRED IMPORTED_TARGET re2)
pkg_check_modules(ZSTD REQUIRED IMPORTED_TARGET libzstd)
find_package(OpenSSL REQUIRED)

if(NORVEX_BUILD_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()
if(NORVEX_BUILD_BENCHMARKS)
  find_package(benchmark REQUIRED)
endif()

# tree-sitter runtime ---------------------------------------------------------
find_program(NORVEX_CARGO cargo HINTS "$ENV{HOME}/.cargo/bin" REQUIRED)
set(_ts_manifest "${PROJECT_SOURCE_DIR}/tools/tree-sitter-runtime/Cargo.toml")
execute_process(
  COMMAND "${NORVEX_CARGO}" fetch --locked --manifest-path "${_ts_manifest}"
  RESULT_VARIABLE _ts_fetch_result ERROR_VARIABLE _ts_fetch_err OUTPUT_QUIET)
if(NOT _ts_fetch_result EQUAL 0)
  message(FATAL_ERROR "cargo could not fetch the tree-sitter runtime:\n${_ts_fetch_err}")
endif()
execute_process(
  COMMAND "${NORVEX_CARGO}" metadata --format-version 1 --locked --offline
          --manifest-path "${_ts_manifest}"
  OUTPUT_VARIABLE _ts_metadata RESULT_VARIABLE _ts_meta_result ERROR_VARIABLE _ts_meta_err)
if(NOT _ts_meta_result EQUAL 0)
  message(FATAL_ERROR "cargo metadata failed:\n${_ts_meta_err}")
endif()
string(JSON _ts_count LENGTH "${_ts_metadata}" packages)
math(EXPR _ts_last "${_ts_count} - 1")
foreach(_i RANGE ${_ts_last})
  string(JSON _name GET "${_ts_metadata}" packages ${_i} name)
  if(_name STREQUAL "tree-sitter")
    string(JSON _ts_manifest_path GET "${_ts_metadata}" packages ${_i} manifest_path)
    string(JSON NORVEX_TREE_SITTER_VERSION GET "${_ts_metadata}" packages ${_i} version)
  endif()
endforeach()
if(NOT _ts_manifest_path)
  message(FATAL_ERROR "tree-sitter crate not found in cargo metadata")
endif()
get_filename_component(_ts_root "${_ts_manifest_path}" DIRECTORY)
message(STATUS "tree-sitter runtime ${NORVEX_TREE_SITTER_VERSION}: ${_ts_root}")

add_library(norvex_tree_sitter_runtime STATIC "${_ts_root}/src/lib.c")
target_include_directories(norvex_tree_sitter_runtime SYSTEM
  PUBLIC "${_ts_root}/include" PRIVATE "${_ts_root}/src")
target_compile_definitions(norvex_tree_sitter_runtime PRIVATE _POSIX_C_SOURCE=200112L _DEFAULT_SOURCE)
target_compile_options(norvex_tree_sitter_runtime PRIVATE -O2 -w)
add_library(norvex::tree_sitter_runtime ALIAS norvex_tree_sitter_runtime)
