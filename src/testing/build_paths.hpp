#pragma once
// Where tests, benchmarks and fuzz targets find the shared data, the source tree and the programs
// built beside them. The paths are compiled into one small unit of the build tree
// (norvex_build_paths), so that no other unit carries a path of the checkout on its command line or
// in its text, and a compiler cache can share the compiled units between checkouts.

namespace norvex::build_paths {

/// The directory of the real inputs: the standard library, the grammars' BNF and example models.
const char* shared_data_dir() noexcept;
/// The root of the source tree.
const char* source_dir() noexcept;
/// The directory of the running program; a component's test programs are built beside its tests.
const char* program_dir() noexcept;

}  // namespace norvex::build_paths

#define NORVEX_SHARED_DATA (::norvex::build_paths::shared_data_dir())
#define NORVEX_SOURCE_DIR (::norvex::build_paths::source_dir())
#define NORVEX_TEST_PROGRAM_DIR (::norvex::build_paths::program_dir())
