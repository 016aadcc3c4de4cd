#include "sysml.serde/accepter.hpp"

#include <algorithm>
#include <cmath>
#include <variant>

#include "core/version.hpp"
#include "sysml.model/document.hpp"
#include "sysml.model/element_children.hpp"
#include "sysml.model/element_ids.hpp"
#include "sysml.model/element_paths.hpp"
#include "sysml.model/types/element.hpp"
#include "sysml.model/types/relationship.hpp"
#include "sysml.serde/generated/attribute_keys.hpp"

namespace norvex::sysml::serde {
namespace {

// Empties the per-run state on every way out of a run.
struct RunCleanup {
  SerializerContext& context;
  ~RunCleanup() {
    context.element_ids.clear();
    context.work_stack.clear();
  }
};

bool names_differ(const std::optional<StringID>& a, const std::optional<StringID>& b) noexcept {
  if (a.has_value() != b.has_value()) return true;
  return a.has_value() && *a != *b;
}

}  // namespace

std::expected<void, std::string> Accepter::serialize(const Element& root) {
  return serialize(root, AttributeStep{[](void*, Accepter& accepter, const Element& element) {
                                         accepter.write_attributes(element);
                                       },
                                       nullptr});
}

std::expected<void, std::string> Accepter::serialize(const Element& root, AttributeStep step) {
  SerializerContext& context = *context_;
  RunCleanup cleanup{context};
  precompute_ids(root);
  context.work_stack.clear();
  context.work_stack.push_back(WorkItem{{}, &root, false});
  context.has_errors = false;
  const BasicDocument* document = &root.document_ref();
  writer_->begin_document(document, version_numbers());
  try {
    auto& stack = context.work_stack;
    while (!stack.empty()) {
      if (stack.back().begun) {
        writer_->end_element(stack.back().key, *stack.back().element);
        stack.pop_back();
        continue;
      }
      begin_element(stack.back());
      const Element& element = *stack.back().element;
      step.function(step.user, *this, element);
      push_children(element);
    }
  } catch (const SerializationError& error) {
    return std::unexpected(std::string(error.what()));
  }
  writer_->end_document(document);
  if (context.has_errors) return std::unexpected(std::string(serialization_errors_text));
  return {};
}

void Accepter::precompute_ids(const Element& root) {
  SerializerContext& context = *context_;
  auto enter = [&](Element& element, const PathWalkState& state) {
    if (context.element_ids.contains(&element)) return true;
    UUID id = element.stored_element_id();
    if (id.is_nil()) {
      // Derived as Element::element_id would, but not stored: the top-level namespace derives its own
      // identifier, and the others derive from it through a base set before the context would store it.
      const Element* top = state.ids.top_level_namespace;
      if (&element == top) {
        id = derive_element_id(element);
      } else {
        if (!state.ids.base && top != nullptr) {
          const UUID stored = top->stored_element_id();
          state.ids.base = stored.is_nil() ? derive_element_id(*top) : stored;
        }
        id = state.ids.derive(state.text);
      }
    }
    const auto& segments = state.path.segments;
    const bool name_path = !segments.empty() && std::holds_alternative<StringID>(segments.back()) &&
                           !state.path.to_owning_membership;
    context.element_ids.emplace(&element, CachedId{id, name_path, true});
    return true;
  };
  // The walk reads the model only; it takes its start as mutable for the callers that store identifiers.
  context.id_precomputer.walk(const_cast<Element&>(root), enter, true);
}

void Accepter::push_children(const Element& element) {
  auto& stack = context_->work_stack;
  const std::size_t first = stack.size();
  const std::string_view relationship_key = attribute_name(keys::Element::owned_relationship);
  const std::string_view element_key = attribute_name(keys::Element::owned_element);
  for_each_child(element, [&](Types type, Element* child) {
    if (child == nullptr) return VisitAction::Continue;
    const bool relationship = is_subtype_of(type, Types::Relationship);
    if (relationship && !options_.include_implied && child->flag(flags::implied))
      return VisitAction::Continue;
    stack.push_back(WorkItem{relationship ? relationship_key : element_key, child, false});
    return VisitAction::Continue;
  });
  std::reverse(stack.begin() + static_cast<std::ptrdiff_t>(first), stack.end());
}

void Accepter::begin_element(WorkItem& item) {
  SerializerContext& context = *context_;
  context.attribute_queue.clear();
  const Element& element = *item.element;
  writer_->begin_element(item.key, element, context);
  item.begun = true;

  const CachedId id = context.element_id(element);
  queue_attribute(keys::Element::element_id, id.id);
  if (options_.include_derived) {
    // A path that does not end in a name has no qualified name; the null is written whatever
    // include_optional says.
    std::optional<QualifiedName> name;
    if (!id.precomputed || id.name_path) name = qualified_name(element);
    if (name) {
      context.message_buffer.clear();
      write_qualified_name(context.message_buffer, *name);
      queue_attribute(keys::Element::qualified_name,
                      std::string_view(context.message_buffer.data(), context.message_buffer.size()));
    } else {
      queue_value(keys::Element::qualified_name, std::monostate{});
    }
  }
  if (options_.include_implied && element.is_implied_included()) {
    queue_attribute(keys::Element::is_implied_included, true);
  } else if (options_.include_default) {
    queue_attribute(keys::Element::is_implied_included, false);
  }
  const std::optional<StringID> declared_name = element.declared_name();
  write_optional_string(element, keys::Element::declared_name, declared_name);
  const std::optional<StringID> name = element.name();
  if (options_.include_derived || names_differ(declared_name, name))
    write_optional_string(element, keys::Element::name, name);
  const std::optional<StringID> declared_short_name = element.declared_short_name();
  write_optional_string(element, keys::Element::declared_short_name, declared_short_name);
  const std::optional<StringID> short_name = element.short_name();
  if (options_.include_derived || names_differ(declared_short_name, short_name))
    write_optional_string(element, keys::Element::short_name, short_name);
}

void Accepter::flush_attributes() { writer_->write_attributes(context_->attribute_queue, *context_); }

bool Accepter::check_presence(const Element& element, const AttributeKey& key, bool null_or_empty) {
  if (!null_or_empty) return true;
  if (!key.optional) report_error(element, null_or_empty_message, element.type_id(), attribute_name(key));
  return options_.include_optional;
}

void Accepter::report_error(const Element& element, std::string_view format, Types metaclass,
                            std::string_view attribute) {
  const MessageContext message{&element, 1};
  report_(message, format, fmt::make_format_args(metaclass, attribute));
  if (options_.fail_action == FailAction::Fail)
    throw SerializationError(
        serialization_message(message, format, fmt::make_format_args(metaclass, attribute)));
  const bool first = !context_->has_errors;
  context_->has_errors = true;
  if (first && options_.fail_action == FailAction::Diagnose) writer_ = &null_writer();
}

void Accepter::write_reference(const Element& element, const AttributeKey& key, const Element& target) {
  const auto owning = target.owning_relationship();
  if (key.owned || (owning && owning.get() == &element)) {
    queue_value(key, OwnedReference{&target});
  } else {
    queue_value(key, CrossReference{&target});
  }
}

void Accepter::queue_value(const AttributeKey& key, AttributeValue value) {
  context_->attribute_queue.push_back(QueuedAttribute{attribute_name(key), value});
}

void Accepter::queue_attribute(const AttributeKey& key, bool value) { queue_value(key, value); }

void Accepter::queue_attribute(const AttributeKey& key, std::string_view value) { queue_value(key, value); }

void Accepter::queue_attribute(const AttributeKey& key, const UUID& value) { queue_value(key, value); }

void Accepter::queue_integer(const AttributeKey& key, std::uint64_t value) { queue_value(key, value); }

void Accepter::queue_real(const Element& element, const AttributeKey& key, double value) {
  if (std::isfinite(value)) {
    queue_value(key, value);
    return;
  }
  report_error(element, not_finite_message, element.type_id(), attribute_name(key));
  queue_value(key, std::monostate{});
}

void Accepter::write_null_attribute(const Element& element, const AttributeKey& key) {
  if (check_presence(element, key, true)) queue_value(key, std::monostate{});
}

void Accepter::write_name_list(const Element& element, const AttributeKey& key,
                               std::span<const StringID> names) {
  if (check_presence(element, key, names.empty())) writer_->write_name_list(attribute_name(key), names);
}

void Accepter::write_optional_string(const Element& element, const AttributeKey& key,
                                     const std::optional<StringID>& value) {
  if (value) {
    queue_attribute(key, value->view());
  } else {
    write_null_attribute(element, key);
  }
}

}  // namespace norvex::sysml::serde
