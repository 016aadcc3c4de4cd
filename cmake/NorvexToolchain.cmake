# Compiler launcher, warnings and sanitizers shared by every target.
# ccache hashes paths below the checkout relative to it, so that clones elsewhere share compiled
# units, and caches the units compiled with a precompiled header.
find_program(NORVEX_CCACHE ccache)
if(NORVEX_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  set(_launcher env "CCACHE_BASEDIR=${PROJECT_SOURCE_DIR}" CCACHE_NOHASHDIR=true
      CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime "${NORVEX_CCACHE}")
  set(CMAKE_C_COMPILER_LAUNCHER ${_launcher})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${_launcher})
endif()
# The compiler runs in the build's top folder: debug information names it ".", so that its relative
# source paths hold in any clone (the crash reporter resolves them against the build folder).
add_compile_options("-fdebug-prefix-map=${PROJECT_BINARY_DIR}=.")
# File names in the code (contract reports, log records) are relative to the source root, whether the
# compiler is given a source's absolute path or, through the cache, one relative to the build folder.
add_compile_options("-fmacro-prefix-map=${PROJECT_SOURCE_DIR}/=")
file(RELATIVE_PATH _norvex_source_from_build "${PROJECT_BINARY_DIR}" "${PROJECT_SOURCE_DIR}")
string(REGEX REPLACE "/+$" "" _norvex_source_from_build "${_norvex_source_from_build}")
if(_norvex_source_from_build)
  add_compile_options("-fmacro-prefix-map=${_norvex_source_from_build}/=")
endif()

# Every unit is compiled as threaded code, so that all of them agree with the shared precompiled header.
add_compile_options(-pthread)
add_link_options(-pthread)

add_library(norvex_warnings INTERFACE)
target_compile_options(norvex_warnings INTERFACE
  $<$<COMPILE_LANGUAGE:CXX>:-Wall -Wextra -Wpedantic -Wno-missing-field-initializers -Werror=invalid-pch>)

if(NORVEX_SANITIZER STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(NORVEX_SANITIZER STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT NORVEX_SANITIZER STREQUAL "")
  message(FATAL_ERROR "Unknown NORVEX_SANITIZER '${NORVEX_SANITIZER}': use address or thread")
endif()
