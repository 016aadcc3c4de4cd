#pragma once
// The visitor protocol shared by every node class: internal iteration with one virtual call per stored
// group of children. A visit answers Continue or Stop; once a visitor holds Stop every remaining group
// of the walk returns at once.

#include <cstdint>
#include <span>

namespace norvex {

enum class VisitAction : std::uint8_t { Continue = 0, Stop = 1 };

class BasicAstNode;

// The one-byte metaclass identifier type of a node class (plain bytes for the language-independent base).
template <class T>
struct NodeTypeId {
  using type = std::uint8_t;
};

template <class T>
struct AstNodeVisitor {
  using type_id = typename NodeTypeId<T>::type;

  VisitAction action = VisitAction::Continue;

  virtual ~AstNodeVisitor() = default;
  // Children as references; each child's metaclass is read from the child itself.
  virtual VisitAction visit(std::span<T* const> nodes) = 0;
  // Children as a typed span: identifier and reference columns of equal length.
  virtual VisitAction visit_typed(std::span<const type_id> types, std::span<T* const> nodes) = 0;
};

}  // namespace norvex
