// The folding walk: one cursor, one pass, a comment run carried along the pre-order.

#include "basic_ide/features/folding_ranges.hpp"

#include <cstdint>

namespace norvex::ide {
namespace {

namespace lsp = ::norvex::protocol::lsp;

struct CommentRun {
  bool open = false;
  std::uint32_t first = 0;
  std::uint32_t last = 0;
};

void emit(std::pmr::vector<lsp::FoldingRange>& out, std::uint32_t start, std::uint32_t end,
          lsp::FoldingRangeKind kind) {
  lsp::FoldingRange range;
  range.startLine = start;
  range.endLine = end;
  range.kind = kind;
  out.push_back(std::move(range));
}

void close_run(std::pmr::vector<lsp::FoldingRange>& out, CommentRun& run) {
  if (run.open && run.first < run.last) emit(out, run.first, run.last, lsp::FoldingRangeKind::Comment);
  run.open = false;
}

}  // namespace

std::pmr::vector<lsp::FoldingRange> compute_folding_ranges(const tree_sitter::Tree& tree,
                                                           std::pmr::memory_resource* resource) {
  std::pmr::vector<lsp::FoldingRange> out(resource);
  tree_sitter::TreeCursor cursor(tree.root_node());
  if (!cursor.goto_first_child()) return out;
  CommentRun run;
  while (true) {
    const tree_sitter::Node node = cursor.current_node();
    const std::uint32_t start = node.start_point().row;
    const std::uint32_t end = node.end_point().row;
    const bool error = node.is_error();
    const bool comment_like = node.is_extra() && !error;
    if (start == end && comment_like) {
      if (!run.open) {
        run.open = true;
        run.first = end;
      }
      run.last = end;
    } else {
      close_run(out, run);
      if (start != end) {
        if (comment_like) {
          emit(out, start, end, lsp::FoldingRangeKind::Comment);
        } else if (end - start >= 2 && !error && (out.empty() || out.back().startLine < start)) {
          emit(out, start, end - 1, lsp::FoldingRangeKind::Region);
        }
      }
    }
    if (cursor.goto_first_child()) continue;
    while (!cursor.goto_next_sibling()) {
      if (!cursor.goto_parent()) {
        close_run(out, run);
        return out;
      }
    }
  }
}

}  // namespace norvex::ide
