#include "pprinter/indent.hpp"

#include <algorithm>

#include "core/contract.hpp"
#include "pprinter/doc.hpp"
#include "pprinter/print.hpp"

namespace norvex::pprinter {

namespace {

const Command* space_piece() { return &static_commands()[static_index::space]; }
const Command* tab_piece() { return &static_commands()[static_index::tab]; }

}  // namespace

void Indent::Data::append_pieces(std::size_t n, const Command* text) {
  pieces.insert(pieces.end(), n, text);
  last_pieces += n;
}

void Indent::Data::advance_tab_stops(std::int32_t n, const PrinterConfig& config) {
  const std::int64_t tab_width = config.tab_width;
  const std::int64_t stops = width != 0 ? (width + n * tab_width) / tab_width : n;
  last_width = tab_width * stops - width;
  if (config.use_spaces) {
    append_pieces(static_cast<std::size_t>(last_width), space_piece());
  } else {
    append_pieces(static_cast<std::size_t>(n), tab_piece());
  }
}

IndentPool::IndentPool(std::pmr::memory_resource* resource) : storage_(resource), free_list_(resource) {}

IndentPool::~IndentPool() {
  // The records refer to one another; with the flag set their handles release nothing while
  // the records are destroyed.
  releasing_ = true;
  storage_.clear();
}

Indent IndentPool::acquire() {
  Indent::Data* record;
  if (!free_list_.empty()) {
    record = free_list_.back();
    free_list_.pop_back();
  } else {
    record = &storage_.emplace_back(storage_.resource());
    // Room for every record the storage can hold before its chunk table grows, so that a
    // release never allocates.
    const std::size_t room = 32 * storage_.chunk_table_capacity();
    if (free_list_.capacity() < room) {
      free_list_.reserve(room);
    }
  }
  ++record->ref_count;
  return Indent(record, this);
}

Indent IndentPool::make_step(Indent::Step step) {
  Indent record = acquire();
  record->step = step;
  return record;
}

void IndentPool::release(Indent::Data* record) noexcept {
  if (releasing_) {
    // The release in progress has already counted this reference.
    return;
  }
  if (--record->ref_count != 0) {
    return;
  }
  releasing_ = true;
  // `free_list_` is both the result and the work queue of the cascade.
  std::size_t i = free_list_.size();
  free_list_.push_back(record);
  const auto drop_reference = [this](Indent::Data* held) {
    if (--held->ref_count == 0) {
      free_list_.push_back(held);
    }
  };
  for (; i < free_list_.size(); ++i) {
    Indent::Data* freed = free_list_[i];
    for (const Indent& step : freed->steps) {
      drop_reference(step.data);
    }
    if (freed->root) {
      drop_reference(freed->root->data);
    }
    freed->root.reset();
    freed->steps.clear();
    freed->pieces.clear();
    freed->width = 0;
    freed->last_pieces = 0;
    freed->last_width = 0;
  }
  releasing_ = false;
}

Indent IndentPool::generate_indent(const Indent& current, Indent step, const PrinterConfig& config) {
  const Indent::Data& from = *current;
  Indent::Data& delta = *step;
  const auto* level = std::get_if<Indent::Level>(&delta.step);
  const bool step_out = level != nullptr && level->value == 1;
  if (step_out && from.steps.empty()) {
    // Nothing to take back: dropping the pieces but keeping the width would misalign lines.
    return current;
  }
  Indent result = acquire();
  Indent::Data& to = *result;
  to.steps.reserve(from.steps.size() + 1);
  to.pieces.reserve(from.pieces.size() + delta.pieces.size() + 1);
  to.step = delta.step;
  to.root = from.root;
  to.width = from.width;
  if (step_out) {
    to.steps.assign(from.steps.begin(), from.steps.end() - 1);
    const std::size_t dropped = std::min<std::size_t>(from.last_pieces, from.pieces.size());
    to.pieces.assign(from.pieces.begin(), from.pieces.end() - static_cast<std::ptrdiff_t>(dropped));
    to.width = from.width - from.last_width;
    if (!to.steps.empty()) {
      to.last_pieces = to.steps.back()->last_pieces;
      to.last_width = to.steps.back()->last_width;
    }
    return result;
  }
  to.steps.assign(from.steps.begin(), from.steps.end());
  to.pieces.assign(from.pieces.begin(), from.pieces.end());
  if (level != nullptr) {
    to.advance_tab_stops(1, config);
  } else if (const auto* tabs = std::get_if<Tabs>(&delta.step)) {
    NORVEX_POSTCONDITION(tabs->n >= 0);
    to.advance_tab_stops(tabs->n, config);
  } else if (const auto* spaces = std::get_if<Spaces>(&delta.step)) {
    NORVEX_POSTCONDITION(spaces->n >= 0);
    to.last_width += spaces->n;
    if (config.use_spaces) {
      to.append_pieces(static_cast<std::size_t>(spaces->n), space_piece());
    } else {
      // Tabs up to the last tab stop within reach, then spaces; without a tab stop in reach,
      // spaces only.
      const std::int64_t tab_width = config.tab_width;
      const std::int64_t end = to.width + spaces->n;
      const std::int64_t tab_count = end / tab_width - to.width / tab_width;
      if (tab_count > 0) {
        to.append_pieces(static_cast<std::size_t>(tab_count), tab_piece());
        to.append_pieces(static_cast<std::size_t>(end % tab_width), space_piece());
      } else {
        to.append_pieces(static_cast<std::size_t>(spaces->n), space_piece());
      }
    }
  } else {
    const Command* prefix = std::get_if<Indent::Text>(&delta.step)->text;
    to.last_width = command_width(*prefix);
    to.last_pieces = 1;
    to.pieces.push_back(prefix);
  }
  delta.last_pieces = to.last_pieces;
  delta.last_width = to.last_width;
  to.steps.push_back(std::move(step));
  to.width += to.last_width;
  return result;
}

Indent IndentPool::align(const Indent& current, const AlignSpec& spec, const PrinterConfig& config) {
  if (const auto* text = std::get_if<Indent::Text>(&spec)) {
    return generate_indent(current, make_step(*text), config);
  }
  const bool tabs = std::holds_alternative<Tabs>(spec);
  const std::int32_t n = tabs ? std::get<Tabs>(spec).n : std::get<Spaces>(spec).n;
  if (n == 0) {
    return current;
  }
  if (n == align_to_root) {
    if (current->root) {
      return *current->root;
    }
    return make_step(Spaces{0});
  }
  if (n < 0) {
    return generate_indent(current, make_step(Indent::Level{1}), config);
  }
  return generate_indent(current, tabs ? make_step(Tabs{n}) : make_step(Spaces{n}), config);
}

Indent IndentPool::mark_as_root(const Indent& current) {
  Indent result = acquire();
  Indent::Data& to = *result;
  const Indent::Data& from = *current;
  to.pieces.assign(from.pieces.begin(), from.pieces.end());
  to.steps.assign(from.steps.begin(), from.steps.end());
  to.width = from.width;
  to.step = from.step;
  to.last_pieces = from.last_pieces;
  to.last_width = from.last_width;
  to.root = current;
  return result;
}

Indent IndentPool::root_indent(std::uint16_t levels, const PrinterConfig& config) {
  if (levels == 0) {
    return make_step(Spaces{0});
  }
  Indent root = make_step(Tabs{levels});
  root->advance_tab_stops(levels, config);
  root->width = std::int64_t{config.tab_width} * levels;
  return root;
}

}  // namespace norvex::pprinter
