#pragma once
// A compact, deterministic text of the ownership tree below an element, for debugging and tests:
// every element is a parenthesised node with its metaclass name, short name and name, optionally the
// element that a non-owning relationship points to, and the nodes of its children.

#include <cstdint>
#include <memory_resource>
#include <string>

namespace norvex::sysml {

class Element;

// Options for S-exp output.
struct SexpOptions {
  // Blanks per nesting level; 0 writes everything on one line.
  std::uint8_t indent = 2;
  // Implied relationships and their subtrees are written too.
  bool include_implicit = true;
  // Write the target of plain (non-owning) relationships.
  bool print_references = false;
};

std::string sexp(const Element& root, const SexpOptions& options = {});
std::pmr::string sexp(const Element& root, const SexpOptions& options, std::pmr::memory_resource* resource);

}  // namespace norvex::sysml
