#pragma once
// The lazy walk over what a namespace imports: its own imports in declaration order, and after each
// recursive item the namespaces nested in it (and their imports) before the next sibling. Each
// namespace or membership is returned at most once per walk and the starting namespace never, which
// cuts import cycles. Walk states come from the calling thread's cache and keep their storage.

#include <boost/unordered/unordered_flat_set.hpp>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/tl_cache.hpp"
#include "sysml.model/metaclass.hpp"

namespace norvex::sysml {

class Element;
class Namespace;

struct ImportEntry {
  Element* element = nullptr;
  // The namespace whose members an expansion visits; null for entries made from an import.
  Element* expansion = nullptr;
  Types kind = Types::Element;
  Types expansion_kind = Types::Element;
  std::uint8_t from_membership = 0;
  std::uint8_t is_recursive = 0;
  std::uint8_t is_import_all = 0;
  // 0 private, 1 protected, 2 public.
  std::uint8_t visibility = 0;
};

struct ImportItem {
  Element* element = nullptr;
  Types kind = Types::Element;
  std::uint8_t is_recursive = 0;
  std::uint8_t is_import_all = 0;
  std::uint8_t visibility = 0;
  bool engaged = false;
};

class ImportStreamImpl {
 public:
  void init(const Namespace& ns, bool exposes_only);
  ImportItem next();
  void skip() noexcept { pending = false; }
  void reset_for_reuse() noexcept;

  std::vector<ImportEntry> stack;
  ImportEntry last;
  bool pending = false;
  boost::unordered_flat_set<const Element*> visited;
  bool exposes_only = false;

 private:
  // Pushes the entries of a namespace's owned memberships and imports, in reverse, so that the first
  // lies on top.
  void expand(const Namespace& ns, bool import_all);
  class Expansion;
};

class ImportStream {
 public:
  using Impl = ImportStreamImpl;
  using Entry = ImportEntry;
  using Item = ImportItem;

  ImportStream(const Namespace& ns, bool exposes_only);

  Item next();
  std::optional<Item> next_item();
  // Cancels the expansion of the item just returned.
  void skip();

  const Impl* state() const noexcept { return impl_.get(); }

 private:
  Borrowed<Impl> impl_;
};

// Whether the metaclass is one of the six import kinds (imports and exposes).
bool is_import_kind(Types kind) noexcept;
// The visibility written on a membership or import, or the default of its kind: private for imports,
// public for memberships.
std::uint8_t visibility_or_default(const Element& relationship) noexcept;

}  // namespace norvex::sysml
