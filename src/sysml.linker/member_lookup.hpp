#pragma once
// MemberLookup: whether a name is visible in a namespace, and through which membership. The walk asks a
// namespace's own members first, then what it imports (recursively through imported namespaces and
// recursive imports), then what it inherits from its supertypes (depth first, less what the types on
// the way or on another branch of the heritage redefine). A visited map keeps the walk finite on cyclic
// imports and specializations: a namespace is searched again only with a strictly more permissive minimum
// visibility.
//
// Shape: the name, a work stack of scope entries processed last in first out, the visited map, a stack
// of the redefinition lists of the types on the current inheritance path, and the skip-own-members
// flag. One lookup serves every walk of its linker and keeps its containers' storage between walks.
// A walk: `start`, `push` one or more namespaces, `next` until a membership comes back or the stack
// runs empty, then `clear_stack` (which also returns the borrowed import and heritage walks).
//
// Threads: one thread at a time; the model is only read.

#include <boost/unordered/unordered_flat_map.hpp>
#include <cstdint>
#include <variant>
#include <vector>

#include "core/string_id.hpp"
#include "sysml.model/generated/class/namespace.hpp"
#include "sysml.model/generated/class/relationship.hpp"
#include "sysml.model/generated/class/type.hpp"
#include "sysml.model/references.hpp"
#include "sysml.model/walks/heritage_stream.hpp"
#include "sysml.model/walks/import_stream.hpp"

namespace norvex::sysml {

struct RedefinedNameList;

// Which memberships a walk accepts, and whether it follows implied specializations.
struct LookupOptions {
  VisibilityKind minimum = VisibilityKind::Private;
  // When false every visibility passes.
  bool check_visibility = true;
  bool include_implied = true;

  // Own members of every enclosing scope.
  static constexpr LookupOptions lexical() noexcept { return {VisibilityKind::Private, true, true}; }
  // What a type passes on to its specializations.
  static constexpr LookupOptions inherited() noexcept { return {VisibilityKind::Protected, true, true}; }
  // Members named through a qualified name.
  static constexpr LookupOptions qualified() noexcept { return {VisibilityKind::Public, true, true}; }

  // The minimum that applies: private when the check is off.
  constexpr VisibilityKind effective_minimum() const noexcept {
    return check_visibility ? minimum : VisibilityKind::Private;
  }
  constexpr bool admits(VisibilityKind visibility) const noexcept {
    return !check_visibility || visibility >= minimum;
  }
  friend constexpr bool operator==(LookupOptions, LookupOptions) = default;
};

class MemberLookup {
 public:
  MemberLookup() = default;
  MemberLookup(const MemberLookup&) = delete;
  MemberLookup& operator=(const MemberLookup&) = delete;

  // Starts a walk for `name`: empties the visited map, the work stack and the redefinition stack. With
  // `skip_own_members`, the own members of the first type searched are passed over and only what it
  // inherits is searched (a namespace that is not a type then yields nothing).
  void start(const StringID& name, bool skip_own_members = false);
  // Makes the walk started last find inherited members that the types on the way redefine too (a
  // redefinition may name a feature that a supertype has already redefined).
  void keep_redefined_members() noexcept { keep_redefined_ = true; }
  // Pushes a namespace to search with the options.
  void push(const Namespace& ns, LookupOptions options);
  // Processes work until a visible membership of the name is found; null when the stack runs empty.
  Relationship* next();
  // Empties the work stack, returning the borrowed walks to their caches. The visited map stays.
  void clear_stack() noexcept;

  const StringID& name() const noexcept { return name_; }
  bool empty() const noexcept { return stack_.empty(); }

 private:
  // The kinds of work on the stack.
  struct SearchNamespace {
    const Namespace* ns;
  };
  struct StartImports {
    const Namespace* ns;
  };
  struct StartHeritage {
    const Type* type;
  };
  struct ImportWalk {
    ImportStream walk;
  };
  struct HeritageWalk {
    HeritageStream walk;
    // The redefinition stack's size when the walk started: the entry of the walked type.
    std::size_t base;
    // The walked type.
    const Type* root;
  };
  using Work = std::variant<SearchNamespace, HeritageWalk, ImportWalk, StartImports, StartHeritage>;
  struct Entry {
    Work work;
    LookupOptions options;
  };

  // How thoroughly a namespace was searched already.
  struct Visit {
    VisibilityKind own_minimum;
    bool own_searched;
    VisibilityKind supertype_minimum;
    bool include_implied;
  };
  struct Due {
    bool own_members;
    bool supertypes;
  };

  // Records a visit of `ns` and says what of it is still to be searched.
  Due mark_visited(const Namespace& ns, LookupOptions options, bool skip_own);
  // Processes the top entry; returns a found membership or null.
  Relationship* visit_top();
  // Searches a namespace's own members, scheduling its imports and supertypes; the entry is not popped.
  Relationship* search_namespace(const Namespace& ns, LookupOptions options);
  Relationship* step_imports(ImportStream& walk, LookupOptions options);
  Relationship* step_heritage(HeritageWalk& walk, LookupOptions options);
  // The membership named `name_` among the namespace's members when the options admit it.
  Relationship* own_member(const Namespace& ns, LookupOptions options) const;
  // Whether a type on the current inheritance path redefines the name as inherited from `general`.
  bool hidden_by_redefinition(std::size_t base, const Type& general) const;
  // Whether another supertype of `root` (on another branch of its heritage) redefines the name as
  // inherited from `general`: `root` then inherits the redefining member, not the one of `general`.
  bool redefined_by_other_supertype(const Type& root, const Type& general, bool include_implied) const;
  void pop() noexcept { stack_.pop_back(); }

  StringID name_;
  std::vector<Entry> stack_;
  boost::unordered_flat_map<const Namespace*, Visit> visited_;
  std::vector<const RedefinedNameList*> redefinitions_;
  bool skip_own_members_ = false;
  bool keep_redefined_ = false;
};

}  // namespace norvex::sysml
