#include "sysml.serde/writer.hpp"

namespace norvex::sysml::serde {

Writer::~Writer() = default;

void Writer::write_attributes(std::span<const QueuedAttribute> attributes, SerializerContext& context) {
  for (const QueuedAttribute& attribute : attributes) write_queued_value(*this, attribute, context);
}

NullWriter& null_writer() noexcept {
  static NullWriter instance;
  return instance;
}

}  // namespace norvex::sysml::serde
