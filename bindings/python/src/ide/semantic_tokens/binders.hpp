#pragma once

// The binders of `ide.lsp`: `bind_lsp` registers the protocol enumerations, the semantic-token records and
// the modifier set, then calls `bind_builder` for the token classes, the builder and the highlighting
// functions.

#include <nanobind/nanobind.h>

namespace norvex::py {

namespace nb = nanobind;

// `PositionEncodingKind`, `SemanticTokenTypes`, `SemanticTokenModifiers`, `SemanticTokens`,
// `SemanticTokensDelta`, `SemanticTokensEdit`, `SemanticTokenModifiersSet`, then `bind_builder`.
void bind_lsp(nb::module_& lsp);
// `AbsoluteSemanticToken`, `DeltaSemanticToken`, `SemanticTokensBuilder`, `build_full_semantic_tokens`,
// `build_delta_semantic_tokens`, `build_range_semantic_tokens`.
void bind_builder(nb::module_& lsp);

}  // namespace norvex::py
