#pragma once

// The model's accessors that the generated property binders call: the reads of the one property table
// are expressions over these (free functions found by argument-dependent lookup, member functions of the
// element classes).

#include "sysml.model/element_paths.hpp"
#include "sysml.model/feature_direction.hpp"
#include "sysml.model/generated/all_elements.hpp"
#include "sysml.model/generated/ranges.hpp"
#include "sysml.model/type_flags.hpp"
#include "sysml.model/types/action_accessors.hpp"
#include "sysml.model/types/annotating_accessors.hpp"
#include "sysml.model/types/connector_ends.hpp"
#include "sysml.model/types/derived_accessors.hpp"
#include "sysml.model/types/expression_accessors.hpp"
#include "sysml.model/types/referent_members.hpp"
#include "sysml.model/types/relationship_accessors.hpp"
#include "sysml.model/types/requirement_accessors.hpp"
#include "sysml.model/types/transition_accessors.hpp"
#include "sysml.model/types/usage_accessors.hpp"
#include "sysml.model/types/usage_views.hpp"
#include "sysml.model/walks/featuring_types.hpp"
#include "sysml.model/walks/filters.hpp"
