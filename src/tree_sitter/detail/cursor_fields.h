// The field of a tree cursor's current node, found in time independent of how many hidden nodes lie
// between it and the cursor's root. The runtime's own lookup climbs through every hidden ancestor for
// each node, which makes a walk over the children of a node nested in thousands of hidden levels (deep
// parentheses) quadratic. This lookup gives the same answer but remembers, per level of the cursor's
// stack, the field that the hidden node there hands down to its content, so a walk pays once for each
// hidden node it enters. Written in C against the runtime's internal layout of a cursor.
#ifndef NORVEX_TREE_SITTER_DETAIL_CURSOR_FIELDS_H
#define NORVEX_TREE_SITTER_DETAIL_CURSOR_FIELDS_H

#include <stdint.h>
#include <tree_sitter/api.h>

#ifdef __cplusplus
extern "C" {
#endif

// What one level of a cursor's stack hands down: the entry it was computed for (its slot in the tree,
// unique within one tree) and the field, 0 for none.
typedef struct NorvexCursorLevel {
  const void* entry;
  TSFieldId field;
} NorvexCursorLevel;

// The number of entries on the cursor's stack: the room that `levels` needs below.
uint32_t norvex_ts_tree_cursor_stack_size(const TSTreeCursor* cursor);

// The field of the current node, equal to ts_tree_cursor_current_field_id. `levels` remembers the
// hidden levels between calls on one cursor within one tree; its first entry is cleared (entry NULL)
// whenever the cursor is moved to another tree or reset.
TSFieldId norvex_ts_tree_cursor_field_id(const TSTreeCursor* cursor, NorvexCursorLevel* levels);

#ifdef __cplusplus
}
#endif

#endif
