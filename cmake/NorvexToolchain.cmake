# Compiler launcher, warnings and sanitizers shared by every target.
find_program(NORVEX_CCACHE ccache)
if(NORVEX_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  set(CMAKE_C_COMPILER_LAUNCHER "${NORVEX_CCACHE}")
  set(CMAKE_CXX_COMPILER_LAUNCHER "${NORVEX_CCACHE}")
endif()

add_library(norvex_warnings INTERFACE)
target_compile_options(norvex_warnings INTERFACE
  $<$<COMPILE_LANGUAGE:CXX>:-Wall -Wextra -Wpedantic -Wno-missing-field-initializers>)

if(NORVEX_SANITIZER STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(NORVEX_SANITIZER STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT NORVEX_SANITIZER STREQUAL "")
  message(FATAL_ERROR "Unknown NORVEX_SANITIZER '${NORVEX_SANITIZER}': use address or thread")
endif()
