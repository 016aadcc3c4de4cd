#pragma once
// The state behind SemanticTokensBuilder, shared by the builder's operations and the highlighting walk.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "basic_ide/features/semantic_tokens.hpp"

namespace norvex::ide {

struct SemanticTokensBuilder::Impl {
  std::uint64_t id = 0;
  // The current tokens while they arrive in position order.
  std::vector<DeltaSemanticToken> delta;
  // The current tokens as appended once one arrived out of order; else a decoded copy made on request.
  std::vector<AbsoluteSemanticToken> absolute;
  // The tokens of the last result that previous_result accepted, sorted and delta-encoded.
  std::vector<DeltaSemanticToken> previous;
  bool can_build_edits = false;
  bool in_order = true;
  std::uint64_t last_line = 0;
  std::uint64_t last_character = 0;
  // Scratch of the highlighting walk and of sorting; only their storage carries over between calls.
  std::vector<const BasicAstNode*> node_stack;
  std::vector<std::size_t> order;
  std::optional<tree_sitter::TreeCursor> cursor;

  Impl();

  void append(const AbsoluteSemanticToken& token);
  std::span<const DeltaSemanticToken> delta_tokens();
  std::span<const AbsoluteSemanticToken> absolute_tokens();
  // New id, no current tokens; `previous` and `can_build_edits` stay.
  void reset();
  void previous_result(std::uint64_t result_id);

  static void delta_decode_to(std::span<AbsoluteSemanticToken> result,
                              std::span<const DeltaSemanticToken> delta_data);
  void sort_and_delta_encode_to(std::span<DeltaSemanticToken> result,
                                std::span<const AbsoluteSemanticToken> tokens);

  // Appends the tokens of the subtree rooted at `node`; `context` is the model node around it.
  void highlight_cst_nodes(const BasicDocument& document, const tree_sitter::Node& node,
                           const BasicSemanticHighlighter& highlighter, const BasicAstNode* context,
                           SemanticTokensBuildOptions options);
};

}  // namespace norvex::ide
