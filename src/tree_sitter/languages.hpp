#pragma once

#include <tree_sitter/api.h>

// The grammars' entry points. Each returns its constant, statically initialised language record,
// the same on every call; the record is never freed and is shared by all parsers and threads.
extern "C" {
const TSLanguage* tree_sitter_kerml(void);
const TSLanguage* tree_sitter_sysml(void);
}
