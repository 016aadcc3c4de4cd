#include "sysml.model/implied_relationships.hpp"

#include "sysml.model/generated/all_elements.hpp"
#include "sysml.model/types/detail/related_elements_adapter.hpp"

namespace norvex::sysml {

namespace {

template <class Container>
std::size_t erase_implied(Element& owner, Container& container) {
  RelatedElementsAdapter<Container> list{owner, container};
  std::size_t removed = 0;
  // From the back, so that the rows still to be checked keep their indices.
  for (std::size_t i = container.size(); i-- > 0;) {
    auto row = list.at(i);
    if (!row || row->relationship == nullptr || !row->relationship->is_implied()) continue;
    list.erase_at(i, false);
    ++removed;
  }
  return removed;
}

}  // namespace

Relationship& append_heritage(Type& type, Type& general, Types kind) {
  auto result = RelatedElementsAdapter<Type::HeritageContainer>{type, type.heritage_container(),
                                                                detail::Ownership::referenced}
                    .push_back(general, kind);
  return *result.relationship;
}

Relationship& append_type_featuring(Type& type, Type& featuring) {
  auto result =
      RelatedElementsAdapter<Type::TypeRelationshipsContainer>{type, type.type_relationships_container(),
                                                               detail::Ownership::referenced}
          .push_back(featuring, Types::TypeFeaturing);
  return *result.relationship;
}

std::size_t erase_implied_children(Namespace& ns) { return erase_implied(ns, ns.children()); }
std::size_t erase_implied_heritage(Type& type) { return erase_implied(type, type.heritage_container()); }
std::size_t erase_implied_type_relationships(Type& type) {
  return erase_implied(type, type.type_relationships_container());
}

}  // namespace norvex::sysml
