// Linking a deserialized model: every pending reference that the resolver finds replaces the placeholder
// that acceptance put in its referent's end.

#include <fmt/format.h>

#include <string>

#include "sysml.model/generated/all_elements.hpp"
#include "sysml.model/reference_application.hpp"
#include "sysml.serde/deserializer.hpp"

namespace norvex::sysml::serde {
namespace {

template <class... Args>
void linker_error(DeserializationSink sink, fmt::format_string<Args...> format, const Args&... args) {
  sink(DeserializationMessageContext{std::string_view{"linker"}, 1}, format, fmt::make_format_args(args...));
}

bool is_source_slot(NodeSlot slot) noexcept { return slot == NodeSlot::source || slot == NodeSlot::client; }

bool apply_pending_reference(const PendingReference& pending, Element& element, DeserializationSink sink) {
  Element* referent = pending.referent;
  auto failed = [&](std::string_view reason) {
    const std::string referent_type =
        referent != nullptr ? std::string(type_name(referent->type_id())) : "null";
    const std::string referent_id = referent != nullptr ? fmt::format("{}", referent->element_id()) : "none";
    linker_error(sink, "Could not apply reference {} ({}) to {} ({}): {}", element.type_id(),
                 fmt::format("{}", element.element_id()), referent_type, referent_id, reason);
    return false;
  };
  // Only relationship ends are deferred by the key maps; another referent is refused, never cast.
  auto* relationship = referent != nullptr ? referent->try_cast<Relationship>() : nullptr;
  if (relationship == nullptr) return failed("not a relationship");
  if (auto* dependency = relationship->try_cast<Dependency>(); dependency != nullptr && pending.position) {
    auto ends = is_source_slot(pending.slot) ? dependency->clients() : dependency->suppliers();
    if (*pending.position >= ends.size()) return failed("no end at the recorded position");
    ends.replace_at(*pending.position, element);
    return true;
  }
  ReferenceContext context{
      pending.position,
      {.end = is_source_slot(pending.slot) ? RelationshipEnd::Source : RelationshipEnd::Target}};
  auto result =
      apply_reference_to(*relationship, TypedRef<Element>{element.type_id(), &element}, context, false);
  if (!result) return failed(fmt::format("{}", result.error()));
  return true;
}

}  // namespace

bool DeserializedModel::link(ReferenceResolver resolver, DeserializationSink sink) {
  std::size_t kept = 0;
  for (std::size_t i = 0; i < pending.size(); ++i) {
    PendingReference& reference = pending[i];
    const std::string_view uri = reference.document_uri.view();
    Element* element = resolver(uri, reference.id);
    bool applied = false;
    if (element == nullptr) {
      linker_error(sink, "Failed to resolve reference to {}#{}", uri, fmt::format("{}", reference.id));
    } else {
      applied = apply_pending_reference(reference, *element, sink);
    }
    if (!applied) {
      if (kept != i) pending[kept] = std::move(reference);
      ++kept;
    }
  }
  pending.resize(kept);
  return pending.empty();
}

}  // namespace norvex::sysml::serde
