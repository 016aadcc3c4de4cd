#pragma once
// Folding ranges from the syntax tree alone: every node spanning three lines or more folds to the line
// before its last, every comment spanning several lines folds whole, and runs of one-line comments on
// rows with nothing else between them fold together. Runs on any tree, without the document's lock when
// the caller hands it a copy of the tree.

#include <memory_resource>
#include <vector>

#include "protocol.lsp/records.hpp"
#include "tree_sitter/tree_sitter.hpp"

namespace norvex::ide {

// The ranges in the order the pre-order walk finds them; only the lines and the kind are set.
std::pmr::vector<::norvex::protocol::lsp::FoldingRange> compute_folding_ranges(
    const tree_sitter::Tree& tree, std::pmr::memory_resource* resource);

}  // namespace norvex::ide
