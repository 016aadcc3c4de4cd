# Build constants: version numbers from project(), the commit and its time from git.
# The commit time (not the wall clock) stamps the build, so rebuilding the same commit
# gives the same library and does not force a recompile.
find_package(Git QUIET)
set(NORVEX_BUILD_COMMIT "0000000000000000000000000000000000000000")
set(NORVEX_BUILD_TIME "1970-01-01T00:00:00Z")
if(GIT_FOUND AND EXISTS "${PROJECT_SOURCE_DIR}/.git")
  execute_process(COMMAND "${GIT_EXECUTABLE}" rev-parse HEAD
    WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}" OUTPUT_VARIABLE _commit
    OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE _rc ERROR_QUIET)
  if(_rc EQUAL 0 AND _commit MATCHES "^[0-9a-f]+$")
    set(NORVEX_BUILD_COMMIT "${_commit}")
    execute_process(COMMAND "${GIT_EXECUTABLE}" log -1 --format=%ct
      WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}" OUTPUT_VARIABLE _epoch
      OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(_epoch)
      set(ENV{SOURCE_DATE_EPOCH} "${_epoch}")
      string(TIMESTAMP NORVEX_BUILD_TIME "%Y-%m-%dT%H:%M:%SZ" UTC)
      unset(ENV{SOURCE_DATE_EPOCH})
    endif()
  endif()
  # Reconfigure when HEAD moves so the constants follow the checkout.
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/.git/HEAD")
  if(EXISTS "${PROJECT_SOURCE_DIR}/.git/refs/heads/main")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/.git/refs/heads/main")
  endif()
endif()
string(SUBSTRING "${NORVEX_BUILD_TIME}" 0 4 NORVEX_BUILD_YEAR)
string(SUBSTRING "${NORVEX_BUILD_TIME}" 5 2 NORVEX_BUILD_MONTH)
string(SUBSTRING "${NORVEX_BUILD_TIME}" 8 2 NORVEX_BUILD_DAY)
string(SUBSTRING "${NORVEX_BUILD_TIME}" 11 2 NORVEX_BUILD_HOUR)
string(SUBSTRING "${NORVEX_BUILD_TIME}" 14 2 NORVEX_BUILD_MINUTE)
string(SUBSTRING "${NORVEX_BUILD_TIME}" 17 2 NORVEX_BUILD_SECOND)
foreach(_f YEAR MONTH DAY HOUR MINUTE SECOND)
  string(REGEX REPLACE "^0([0-9])" "\\1" NORVEX_BUILD_${_f} "${NORVEX_BUILD_${_f}}")
endforeach()
# The absolute source root, which contract reports strip from file names.
set(NORVEX_SOURCE_ROOT "${PROJECT_SOURCE_DIR}")
configure_file("${PROJECT_SOURCE_DIR}/cmake/build_info.hpp.in"
               "${NORVEX_GENERATED_INCLUDE}/core/build_info.hpp" @ONLY)
