#include "tree_sitter/detail/cursor_fields.h"

#include "language.h"
#include "subtree.h"
#include "tree.h"
#include "tree_cursor.h"

// The field that the parent's production gives the entry itself, not through a hidden node.
static TSFieldId own_field(const TSLanguage* language, const TreeCursorEntry* entry,
                           const TreeCursorEntry* parent) {
  const TSFieldMapEntry *map, *end;
  ts_language_field_map(language, parent->subtree->ptr->production_id, &map, &end);
  for (; map < end; map++) {
    if (!map->inherited && map->child_index == entry->structural_child_index) return map->field_id;
  }
  return 0;
}

// A visible entry (named in the grammar or made visible by an alias) ends the search for a field.
static bool is_visible(const TSLanguage* language, const TreeCursorEntry* entry,
                       const TreeCursorEntry* parent) {
  if (ts_subtree_visible(*entry->subtree)) return true;
  if (ts_subtree_extra(*entry->subtree)) return false;
  return ts_language_alias_at(language, parent->subtree->ptr->production_id, entry->structural_child_index) !=
         0;
}

uint32_t norvex_ts_tree_cursor_stack_size(const TSTreeCursor* cursor) {
  return ((const TreeCursor*)cursor)->stack.size;
}

// Level i (0 < i < top) hands down: nothing when it is visible or extra, else its own field, else what
// level i - 1 hands down; the root hands down nothing. The current node (the top) takes its own field,
// else what the level below it hands down, and nothing when it is extra.
TSFieldId norvex_ts_tree_cursor_field_id(const TSTreeCursor* cursor, NorvexCursorLevel* levels) {
  const TreeCursor* self = (const TreeCursor*)cursor;
  const TSLanguage* language = self->tree->language;
  const TreeCursorEntry* stack = self->stack.contents;
  const uint32_t top = self->stack.size - 1;
  if (top == 0) return 0;
  if (ts_subtree_extra(*stack[top].subtree)) return 0;
  const TSFieldId own = own_field(language, &stack[top], &stack[top - 1]);
  if (own != 0) return own;

  // The deepest level whose remembered value still holds: an entry's slot identifies it and all its
  // ancestors within one tree.
  uint32_t known = 0;
  if (levels[0].entry == stack[0].subtree) {
    known = top - 1;
    while (known > 0 && levels[known].entry != stack[known].subtree) known--;
  } else {
    levels[0].entry = stack[0].subtree;
    levels[0].field = 0;
  }
  for (uint32_t i = known + 1; i < top; i++) {
    TSFieldId field = 0;
    if (!is_visible(language, &stack[i], &stack[i - 1]) && !ts_subtree_extra(*stack[i].subtree)) {
      field = own_field(language, &stack[i], &stack[i - 1]);
      if (field == 0) field = levels[i - 1].field;
    }
    levels[i].entry = stack[i].subtree;
    levels[i].field = field;
  }
  return levels[top - 1].field;
}
