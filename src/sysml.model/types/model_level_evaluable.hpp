#pragma once
// isModelLevelEvaluable of expressions and of constraint and calculation usages: a value bit and a
// fixed mark in flag byte 6. While the mark is set (the literals start true and fixed, the constraint
// and calculation usages false and fixed) setting the value changes nothing.

#include "sysml.model/types/element.hpp"
#include "sysml.model/types/flag_layout.hpp"

namespace norvex::sysml {

inline bool model_level_evaluable(const Element& element) noexcept {
  return (element.flag_byte(6) & flags::model_level_evaluable) != 0;
}

inline void set_model_level_evaluable(Element& element, bool value) noexcept {
  if ((element.flag_byte(6) & flags::model_level_evaluable_fixed) != 0) return;
  element.set_flag_bits(6, flags::model_level_evaluable, value ? flags::model_level_evaluable : 0);
}

}  // namespace norvex::sysml
