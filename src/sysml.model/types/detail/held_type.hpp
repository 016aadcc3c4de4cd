#pragma once
// HeldType: a reference to a Type that may lie in another document, such as a function of the
// standard library. While it points into another document it holds one counted reference on that
// document, so the target cannot vanish under it; `release` gives that reference back (the element's
// reset does so, its destructor does not). The low bit of the stored word is a tag for the owner's use.

#include <cstdint>

namespace norvex::sysml {
class Element;
class Type;
}  // namespace norvex::sysml

namespace norvex::sysml::detail {

class HeldType {
 public:
  Type* get() const noexcept { return reinterpret_cast<Type*>(word_ & ~std::uintptr_t{1}); }
  bool tagged() const noexcept { return (word_ & 1) != 0; }
  bool empty() const noexcept { return word_ == 0; }

  // Points at `type` (null to empty): takes a reference on its document when that is not the owner's
  // and gives back the one held for the previous target.
  void set(const Element& owner, Type* type, bool tag = false) noexcept;
  void release(const Element& owner) noexcept { set(owner, nullptr); }

 private:
  std::uintptr_t word_ = 0;
};

}  // namespace norvex::sysml::detail
