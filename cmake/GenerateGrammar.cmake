# cmake -P script: generate one grammar through a content-keyed cache.
# In: NAME, GRAMMAR, INPUTS (;-list of every .js the grammar reads), OUT_DIR, CACHE_ROOT, TREE_SITTER.
execute_process(COMMAND "${TREE_SITTER}" --version OUTPUT_VARIABLE ts_version
                OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cannot run ${TREE_SITTER}")
endif()
set(key "${ts_version}\n")
list(SORT INPUTS)
get_filename_component(grammar_dir "${GRAMMAR}" DIRECTORY)
foreach(input IN LISTS INPUTS)
  file(SHA256 "${input}" digest)
  file(RELATIVE_PATH rel "${grammar_dir}" "${input}")
  string(APPEND key "${rel} ${digest}\n")
endforeach()
string(SHA256 key_digest "${key}")
string(SUBSTRING "${key_digest}" 0 24 key_digest)
set(entry "${CACHE_ROOT}/${NAME}-${key_digest}")

if(NOT EXISTS "${entry}/complete")
  string(RANDOM LENGTH 8 suffix)
  set(staging "${CACHE_ROOT}/.staging-${NAME}-${suffix}")
  file(REMOVE_RECURSE "${staging}")
  file(MAKE_DIRECTORY "${staging}")
  string(TIMESTAMP start "%s")
  execute_process(
    COMMAND "${TREE_SITTER}" generate --abi 15 -o "${staging}" "${GRAMMAR}"
    WORKING_DIRECTORY "${grammar_dir}"
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    file(REMOVE_RECURSE "${staging}")
    message(FATAL_ERROR "tree-sitter generate failed for ${GRAMMAR}:\n${out}\n${err}")
  endif()
  string(TIMESTAMP stop "%s")
  math(EXPR seconds "${stop} - ${start}")
  message(STATUS "Generated the ${NAME} grammar in ${seconds} s")
  file(TOUCH "${staging}/complete")
  # Another build may have filled the entry meanwhile; either copy is the same.
  if(NOT EXISTS "${entry}/complete")
    file(REMOVE_RECURSE "${entry}")
    file(RENAME "${staging}" "${entry}" RESULT rename_rc)
  endif()
  file(REMOVE_RECURSE "${staging}")
endif()

file(MAKE_DIRECTORY "${OUT_DIR}")
file(COPY "${entry}/" DESTINATION "${OUT_DIR}")
# Outputs must look new to the build tool even when the cache entry is older.
file(TOUCH "${OUT_DIR}/parser.c" "${OUT_DIR}/node-types.json" "${OUT_DIR}/grammar.json")
