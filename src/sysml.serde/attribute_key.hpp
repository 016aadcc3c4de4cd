#pragma once
// AttributeKey: the constant description of one attribute that the JSON model writer writes, its two
// names and its flags. The records themselves are generated from the model's property table
// (generated/attribute_keys.hpp); writers refer to them by address and never copy them.

#include <string_view>

namespace norvex::sysml::serde {

struct AttributeKey {
  // The metamodel's camelCase name, singular for lists ("ownedRelationship").
  std::string_view standard_name;
  // The snake_case name of the programming interface, plural for lists ("owned_relationships").
  std::string_view internal_name;
  // Written only with include_derived.
  bool derived = false;
  // Subject to the option tests; set on every record of the table.
  bool filtered = true;
  // A null value or an empty list is allowed; otherwise it is reported as an error.
  bool optional = false;
  // The list holds elements owned through the element being written; a single value is always an
  // owned reference.
  bool owned = false;
};

}  // namespace norvex::sysml::serde
