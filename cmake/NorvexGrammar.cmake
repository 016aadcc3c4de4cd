# Grammars: a directory holding grammar.js becomes a compiled tree-sitter parser at build time.
#
#   norvex_add_grammar(<name> [INPUTS <other .js files the grammar requires>...])
#
# called from the grammar's own directory. It defines the static library norvex_grammar_<name>
# (the generated parser.c, exporting tree_sitter_<name>) and the variable
# NORVEX_GRAMMAR_<NAME>_DIR, the build directory that receives parser.c, grammar.json and
# node-types.json. Generation runs only when the grammar's sources or the generator change:
# the output is cached by content under NORVEX_GRAMMAR_CACHE, outside the build directory,
# so that a fresh clone on the same machine reuses it.

find_program(NORVEX_TREE_SITTER tree-sitter HINTS "$ENV{HOME}/.cargo/bin")
if(DEFINED ENV{XDG_CACHE_HOME})
  set(_grammar_cache_default "$ENV{XDG_CACHE_HOME}/norvex/grammars")
else()
  set(_grammar_cache_default "$ENV{HOME}/.cache/norvex/grammars")
endif()
set(NORVEX_GRAMMAR_CACHE "${_grammar_cache_default}" CACHE PATH "Cache of generated grammars, keyed by content")
set(NORVEX_GRAMMAR_OPT "-O1" CACHE STRING
    "Optimisation level of the generated parsers (their tables are large; -O1 compiles much faster than -O2 at the same speed)")

function(norvex_add_grammar name)
  cmake_parse_arguments(ARG "" "" "INPUTS" ${ARGN})
  if(NOT NORVEX_TREE_SITTER)
    message(FATAL_ERROR "tree-sitter CLI not found: run scripts/bootstrap.sh")
  endif()
  set(grammar "${CMAKE_CURRENT_SOURCE_DIR}/grammar.js")
  set(out "${PROJECT_BINARY_DIR}/grammars/${name}")
  set(inputs "${grammar}" ${ARG_INPUTS})
  string(TOUPPER "${name}" upper)
  set(NORVEX_GRAMMAR_${upper}_DIR "${out}" PARENT_SCOPE)
  set_property(GLOBAL PROPERTY NORVEX_GRAMMAR_${upper}_DIR "${out}")
  add_custom_command(
    OUTPUT "${out}/parser.c" "${out}/node-types.json" "${out}/grammar.json"
    COMMAND "${CMAKE_COMMAND}"
            "-DNAME=${name}" "-DGRAMMAR=${grammar}" "-DINPUTS=${inputs}"
            "-DOUT_DIR=${out}" "-DCACHE_ROOT=${NORVEX_GRAMMAR_CACHE}"
            "-DTREE_SITTER=${NORVEX_TREE_SITTER}"
            -P "${PROJECT_SOURCE_DIR}/cmake/GenerateGrammar.cmake"
    DEPENDS ${inputs} "${PROJECT_SOURCE_DIR}/cmake/GenerateGrammar.cmake"
    COMMENT "Generating the ${name} grammar"
    VERBATIM)
  add_library(norvex_grammar_${name} STATIC "${out}/parser.c")
  target_include_directories(norvex_grammar_${name} PRIVATE "${out}")
  target_compile_options(norvex_grammar_${name} PRIVATE ${NORVEX_GRAMMAR_OPT} -w)
  add_library(norvex::grammar_${name} ALIAS norvex_grammar_${name})
endfunction()
