# Third-party libraries, all from the system (see scripts/bootstrap.sh), except the
# tree-sitter C runtime and its allocator, mimalloc, whose sources cargo fetches from crates.io.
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
  elseif(_name STREQUAL "libmimalloc-sys")
    string(JSON _mi_manifest_path GET "${_ts_metadata}" packages ${_i} manifest_path)
  endif()
endforeach()
if(NOT _ts_manifest_path)
  message(FATAL_ERROR "tree-sitter crate not found in cargo metadata")
endif()
if(NOT _mi_manifest_path)
  message(FATAL_ERROR "libmimalloc-sys crate not found in cargo metadata")
endif()
get_filename_component(_ts_root "${_ts_manifest_path}" DIRECTORY)
message(STATUS "tree-sitter runtime ${NORVEX_TREE_SITTER_VERSION}: ${_ts_root}")
# The runtime's internal headers, for the one wrapper file that reads a cursor's stack.
set(NORVEX_TREE_SITTER_RUNTIME_SOURCE_DIR "${_ts_root}/src")

# The runtime does every step of a parse. It is built at -O3 without semantic interposition: the
# library is position independent, and without that flag GCC may not inline one of its global
# functions into another. Together 13-15% more parse throughput than -O2.
function(_norvex_tree_sitter_runtime name source)
  add_library(${name} STATIC "${source}")
  target_include_directories(${name} SYSTEM PUBLIC "${_ts_root}/include" PRIVATE "${_ts_root}/src")
  target_compile_definitions(${name} PRIVATE _POSIX_C_SOURCE=200112L _DEFAULT_SOURCE)
  target_compile_options(${name} PRIVATE -O3 -fno-semantic-interposition -w)
endfunction()

# Profile-guided build of the runtime (GCC, optimised builds without sanitizers): an instrumented
# runtime parses the inputs of both grammars' production sweeps, and the runtime is then compiled with
# that profile, which lays out its branches and inlines its calls the way parsing uses them (another
# 12-17%). A profile only steers optimisation: a stale or partial one still gives a correct library.
if(CMAKE_C_COMPILER_ID STREQUAL "GNU" AND NORVEX_SANITIZER STREQUAL "" AND NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
  set(_ts_pgo_default ON)
else()
  set(_ts_pgo_default OFF)
endif()
option(NORVEX_RUNTIME_PGO "Build the tree-sitter runtime guided by the profile of a training parse"
       ${_ts_pgo_default})

if(NORVEX_RUNTIME_PGO)
  set(_ts_profile_dir "${PROJECT_BINARY_DIR}/tree-sitter-runtime")
  set(_ts_profile "${_ts_profile_dir}/runtime.gcda")
  # Both compilations name the profile after -dumpdir and -dumpbase, not after their object files; the
  # profiled one reads lib.c through a file of its own, so that only it depends on the profile.
  set(_ts_profile_name -dumpdir "${_ts_profile_dir}/" -dumpbase runtime)
  file(CONFIGURE OUTPUT "${_ts_profile_dir}/runtime.c" CONTENT "#include \"${_ts_root}/src/lib.c\"\n")

  _norvex_tree_sitter_runtime(norvex_tree_sitter_runtime_instrumented "${_ts_root}/src/lib.c")
  target_compile_options(norvex_tree_sitter_runtime_instrumented PRIVATE
    -fprofile-generate -fprofile-update=single ${_ts_profile_name})
  target_link_options(norvex_tree_sitter_runtime_instrumented INTERFACE -fprofile-generate)
  add_executable(norvex_tree_sitter_runtime_trainer "${PROJECT_SOURCE_DIR}/tools/tree-sitter-runtime/train.c")
  target_link_libraries(norvex_tree_sitter_runtime_trainer PRIVATE
    norvex_tree_sitter_runtime_instrumented norvex_grammar_kerml norvex_grammar_sysml)
  # The compiler launcher does not know the profile that a compilation writes or reads: the
  # compilations around the profile bypass it.
  set_target_properties(norvex_tree_sitter_runtime_instrumented norvex_tree_sitter_runtime_trainer
    PROPERTIES C_COMPILER_LAUNCHER "")

  set(_ts_sweep "${PROJECT_SOURCE_DIR}/src/tree_sitter/tests/data/bnf-sweep")
  add_custom_command(
    OUTPUT "${_ts_profile}"
    COMMAND "${CMAKE_COMMAND}" -E rm -f "${_ts_profile}"
    COMMAND norvex_tree_sitter_runtime_trainer kerml "${_ts_sweep}/kerml.txt" sysml "${_ts_sweep}/sysml.txt"
    # Fails when the training wrote no profile.
    COMMAND "${CMAKE_COMMAND}" -E sha256sum "${_ts_profile}"
    DEPENDS norvex_tree_sitter_runtime_trainer "${_ts_sweep}/kerml.txt" "${_ts_sweep}/sysml.txt"
    COMMENT "Training the tree-sitter runtime's profile"
    VERBATIM)

  _norvex_tree_sitter_runtime(norvex_tree_sitter_runtime "${_ts_profile_dir}/runtime.c")
  target_compile_options(norvex_tree_sitter_runtime PRIVATE
    -fprofile-use -fprofile-partial-training ${_ts_profile_name})
  set_source_files_properties("${_ts_profile_dir}/runtime.c" PROPERTIES OBJECT_DEPENDS "${_ts_profile}")
  set_target_properties(norvex_tree_sitter_runtime PROPERTIES C_COMPILER_LAUNCHER "")
else()
  _norvex_tree_sitter_runtime(norvex_tree_sitter_runtime "${_ts_root}/src/lib.c")
endif()
add_library(norvex::tree_sitter_runtime ALIAS norvex_tree_sitter_runtime)

# mimalloc, the runtime's allocator (src/tree_sitter/tree_sitter.cpp), except under sanitizers, whose
# heap is the one they watch. It is compiled here from its own sources into a static library that
# defines only its mi_* functions: no malloc, free or operator new of its own, so that every other
# allocation of the process, the C++ library's included, stays with the C and C++ libraries (which
# throw std::bad_alloc where mimalloc's operator new would abort). Hidden visibility keeps the mi_*
# functions out of the shared libraries that link it. Its thread-local heap pointer uses the
# local-dynamic model: the Python module is loaded with dlopen, and one initial-exec access would ask
# for the module's whole thread-local block in the static block that the loader has left.
if(NORVEX_SANITIZER STREQUAL "")
  get_filename_component(_mi_root "${_mi_manifest_path}" DIRECTORY)
  set(_mi_source "${_mi_root}/c_src/mimalloc/v2")
  add_library(norvex_mimalloc STATIC "${_mi_source}/src/static.c")
  target_include_directories(norvex_mimalloc SYSTEM PUBLIC "${_mi_source}/include"
                             PRIVATE "${_mi_source}/src")
  target_compile_definitions(norvex_mimalloc PRIVATE MI_DEBUG=0 MI_BUILD_RELEASE NDEBUG)
  target_compile_options(norvex_mimalloc PRIVATE -O3 -fvisibility=hidden -ftls-model=local-dynamic -w)
  target_link_libraries(norvex_mimalloc PUBLIC Threads::Threads)
endif()
