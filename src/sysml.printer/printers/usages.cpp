// SysML usages and definitions: the generic usage and definition printers with their prefix keywords,
// the table of definition and usage steps, membership keyword forms, exposes and leading-keyword usages.

#include "sysml.model/flag_properties.hpp"
#include "sysml.model/type_flags.hpp"
#include "sysml.model/types/usage_accessors.hpp"
#include "sysml.printer/detail/printers.hpp"

namespace norvex::sysml::detail {

Handles usage_prefix_keywords(const Element& usage, Ctx& ctx, bool omit_ref) {
  const auto& feature = static_cast<const Feature&>(usage);
  Handles words;
  const auto add = [&](std::string_view word) { words.push_back(static_text(ctx, word).handle()); };
  if (const auto direction = feature.explicit_direction()) add(direction_text(direction));
  if (feature.is_derived()) add("derived");
  if (is_variation(usage)) {
    add("variation");
  } else if (feature.flag(flags::abstract)) {
    add("abstract");
  }
  if (feature.is_constant_explicitly()) add("constant");
  if (feature.is_end_explicitly()) add("end");
  if (!omit_ref && usage.is(Types::Usage) && is_reference_explicitly(static_cast<const Usage&>(usage)) &&
      usage.type_id() != Types::ReferenceUsage) {
    add("ref");
  }
  return words;
}

Cmd print_sysml_element(const Element& element, Ctx& ctx, const Element* previous) {
  (void)previous;
  require_mode(element, ctx, PrintMode::SysML);
  throw_print_error(&element, "{} cannot be printed yet", element.type_id());
}

}  // namespace norvex::sysml::detail
