#pragma once
// isModelLevelEvaluable of any element that carries it (expressions, constraint and calculation usages),
// for callers that hold a plain Element. The classes themselves have the same getter and setter as
// members (generated from the catalogue); while the fixed mark is set (the literals start true and
// fixed, the constraint and calculation usages false and fixed) setting the value changes nothing.

#include "sysml.model/types/element.hpp"

namespace norvex::sysml {

inline bool model_level_evaluable(const Element& element) noexcept {
  return element.flag(flags::model_level_evaluable);
}

inline void set_model_level_evaluable(Element& element, bool value) noexcept {
  if (!element.flag(flags::model_level_evaluable_fixed))
    element.set_flag(flags::model_level_evaluable, value);
}

}  // namespace norvex::sysml
