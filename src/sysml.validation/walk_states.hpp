#pragma once
// The states that a rule keeps for one walk of a document: the adapter makes one before the walk, hands
// it to the check of every element and drops it afterwards, so nothing outlives the walk or is shared
// between threads.

#include <boost/unordered/unordered_flat_map.hpp>
#include <boost/unordered/unordered_flat_set.hpp>
#include <functional>

#include "core/string_id.hpp"
#include "sysml.model/member_name_table.hpp"

namespace norvex::sysml {
class Type;
}  // namespace norvex::sysml

namespace norvex::sysml::detail {

// The non-private member names of the types that the inherited-name pass has reached, each type read once
// per walk: a name that no type but the checked one declares cannot be inherited, so its search is skipped,
// and the pass stays linear in the depth of a specialization chain.
class InheritedNamesMemo {
 public:
  // Reads the member tables of the type and of every supertype not read yet.
  void add_closure(const Type& type);
  // Whether some read type other than `type` declares the name with a visibility other than private.
  bool declared_elsewhere(const StringID& name, const Type& type) const;

 private:
  struct Declarers {
    const Type* first = nullptr;
    bool several = false;
  };

  boost::unordered_flat_set<const Type*> read_;
  boost::unordered_flat_map<StringID, Declarers, ::norvex::detail::StringIdentityHash, std::equal_to<>>
      declarers_;
};

}  // namespace norvex::sysml::detail
