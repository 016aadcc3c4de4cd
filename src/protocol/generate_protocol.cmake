# Runs tools/generate_protocol.py for one set of record and enumeration data files.
#
#   norvex_generate_protocol(<name> NAMESPACE <ns> HEADER_DIR <dir below the include root>
#                            [RECORDS <tsv>...] [ENUMERATIONS <tsv>] [METHODS <tsv>] [KNOWN <ns>=<tsv>...]
#                            [KNOWN_ENUMERATIONS <ns>=<tsv>...] [INCLUDES <header>...]
#                            [SOURCE_INCLUDES <header of reader hooks>...])
#
# defines the target <name>_generated, which writes the headers and sources, and sets
# <name>_SOURCES to the generated sources, for the library or test that compiles them.
function(norvex_generate_protocol name)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  set(generator "${PROJECT_SOURCE_DIR}/tools/generate_protocol.py")
  cmake_parse_arguments(ARG "" "NAMESPACE;HEADER_DIR;ENUMERATIONS;METHODS"
                        "RECORDS;KNOWN;KNOWN_ENUMERATIONS;INCLUDES;SOURCE_INCLUDES" ${ARGN})
  string(REPLACE "/" "_" stem "${ARG_HEADER_DIR}")
  set(source_dir "${CMAKE_CURRENT_BINARY_DIR}/generated/${stem}")
  set(arguments --namespace "${ARG_NAMESPACE}" --header-dir "${ARG_HEADER_DIR}"
                --include-dir "${NORVEX_GENERATED_INCLUDE}" --source-dir "${source_dir}")
  set(inputs "${generator}")
  if(ARG_RECORDS)
    list(APPEND arguments --records ${ARG_RECORDS})
    list(APPEND inputs ${ARG_RECORDS})
  endif()
  if(ARG_ENUMERATIONS)
    list(APPEND arguments --enumerations "${ARG_ENUMERATIONS}")
    list(APPEND inputs "${ARG_ENUMERATIONS}")
  endif()
  if(ARG_METHODS)
    list(APPEND arguments --methods "${ARG_METHODS}")
    list(APPEND inputs "${ARG_METHODS}")
  endif()
  foreach(option KNOWN KNOWN_ENUMERATIONS)
    if(ARG_${option})
      string(TOLOWER "${option}" flag)
      string(REPLACE "_" "-" flag "${flag}")
      list(APPEND arguments --${flag} ${ARG_${option}})
      foreach(known ${ARG_${option}})
        string(REGEX REPLACE "^[^=]*=" "" known_file "${known}")
        list(APPEND inputs "${known_file}")
      endforeach()
    endif()
  endforeach()
  if(ARG_INCLUDES)
    list(APPEND arguments --include ${ARG_INCLUDES})
  endif()
  if(ARG_SOURCE_INCLUDES)
    list(APPEND arguments --source-include ${ARG_SOURCE_INCLUDES})
  endif()

  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${inputs})
  execute_process(
    COMMAND "${Python3_EXECUTABLE}" "${generator}" ${arguments} --list
    OUTPUT_VARIABLE outputs RESULT_VARIABLE rc ERROR_VARIABLE error)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "generate_protocol.py failed:\n${error}")
  endif()
  set(stamp "${CMAKE_CURRENT_BINARY_DIR}/${stem}.protocol.stamp")
  add_custom_command(
    OUTPUT "${stamp}"
    BYPRODUCTS ${outputs}
    COMMAND "${Python3_EXECUTABLE}" "${generator}" ${arguments} --stamp "${stamp}"
    DEPENDS ${inputs}
    COMMENT "Generating the protocol records of ${ARG_HEADER_DIR}"
    VERBATIM)
  add_custom_target(${name}_generated DEPENDS "${stamp}")
  set(sources ${outputs})
  list(FILTER sources INCLUDE REGEX "\\.cpp$")
  set(${name}_SOURCES ${sources} PARENT_SCOPE)
endfunction()
