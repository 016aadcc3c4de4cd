#include "sysml.serde/serializer.hpp"

#include "sysml.model/types/element.hpp"
#include "sysml.serde/accepter.hpp"

namespace norvex::sysml::serde {

SerializerContext::SerializerContext() = default;

SerializerContext::~SerializerContext() = default;

CachedId SerializerContext::element_id(const Element& element) {
  if (const auto found = element_ids.find(&element); found != element_ids.end()) return found->second;
  const CachedId id{element.element_id(), false, false};
  element_ids.emplace(&element, id);
  return id;
}

Serializer::Serializer() : context_(std::make_unique<SerializerContext>()) {}

Serializer::~Serializer() = default;

std::expected<void, std::string> Serializer::accept(const Element& root, Writer& writer,
                                                    const SerializationOptions& options,
                                                    ReportCallback report) {
  return Accepter(*context_, writer, options, report).serialize(root);
}

std::expected<void, std::string> serialize(const Element& root, Writer& writer,
                                           const SerializationOptions& options, ReportCallback report) {
  SerializerContext context;
  return Accepter(context, writer, options, report).serialize(root);
}

}  // namespace norvex::sysml::serde
