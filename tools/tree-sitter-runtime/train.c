// Training run for the profile-guided build of the tree-sitter runtime: parses every input of the
// grammars' production sweeps (src/tree_sitter/tests/data/bnf-sweep) once, with an instrumented runtime,
// so that the compiler lays out the runtime's branches and inlines its calls the way parsing uses them.
//
//   norvex_tree_sitter_runtime_trainer kerml KERML_SWEEP sysml SYSML_SWEEP
//
// A sweep line is the names of the productions it exercises, ": " and the input, in which "\n", "\r",
// "\t" and "\f" stand for those characters; empty lines and lines starting with "#" are skipped. The
// inputs are not checked here: the sweep's own test does that.

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <tree_sitter/api.h>

const TSLanguage* tree_sitter_kerml(void);
const TSLanguage* tree_sitter_sysml(void);

// Replaces the escapes of a sweep input in place; returns the input's length.
static size_t unescape(char* text) {
  size_t out = 0;
  for (size_t in = 0; text[in] != '\0'; ++in) {
    char c = text[in];
    if (c == '\\') {
      const char next = text[in + 1];
      const char replaced = next == 'n'   ? '\n'
                            : next == 'r' ? '\r'
                            : next == 't' ? '\t'
                            : next == 'f' ? '\f'
                                          : 0;
      if (replaced != 0) {
        c = replaced;
        ++in;
      }
    }
    text[out++] = c;
  }
  text[out] = '\0';
  return out;
}

// Parses every input of one sweep file; returns the number parsed, or -1 when the file cannot be read.
static long train(const TSLanguage* language, const char* path) {
  FILE* file = fopen(path, "rb");
  if (file == NULL) return -1;
  TSParser* parser = ts_parser_new();
  ts_parser_set_language(parser, language);
  long parsed = 0;
  char* line = NULL;
  size_t capacity = 0;
  ssize_t length;
  while ((length = getline(&line, &capacity, file)) > 0) {
    if (line[length - 1] == '\n') line[--length] = '\0';
    if (length == 0 || line[0] == '#') continue;
    char* input = strstr(line, ": ");
    if (input == NULL) continue;
    input += 2;
    const size_t size = unescape(input);
    ts_tree_delete(ts_parser_parse_string(parser, NULL, input, (uint32_t)size));
    ++parsed;
  }
  free(line);
  ts_parser_delete(parser);
  fclose(file);
  return parsed;
}

int main(int argc, char** argv) {
  if (argc != 5 || strcmp(argv[1], "kerml") != 0 || strcmp(argv[3], "sysml") != 0) {
    fprintf(stderr, "usage: %s kerml KERML_SWEEP sysml SYSML_SWEEP\n", argv[0]);
    return 2;
  }
  const long kerml = train(tree_sitter_kerml(), argv[2]);
  const long sysml = train(tree_sitter_sysml(), argv[4]);
  if (kerml <= 0 || sysml <= 0) {
    fprintf(stderr, "no training inputs read from %s or %s\n", argv[2], argv[4]);
    return 1;
  }
  return 0;
}
