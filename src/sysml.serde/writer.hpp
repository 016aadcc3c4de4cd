#pragma once
// The output interface of the serializer: `Writer`, whose operations describe a model element by element
// and attribute by attribute, the queued attributes that a run hands over in one call, and `NullWriter`,
// which discards everything (a run switches to it after its first error under FailAction::Diagnose).
//
// Keys reach a writer as the names to write; writers never see attribute-key records. A writer belongs to
// one run at a time and is called on that run's thread; the shared NullWriter has no state.

#include <cstdint>
#include <memory_resource>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

#include "core/string_id.hpp"
#include "core/uuid.hpp"
#include "core/version.hpp"

namespace norvex {
class BasicDocument;
}

namespace norvex::sysml {
class Element;
}

namespace norvex::sysml::serde {

class SerializerContext;

// An element owned through the element being written: never written with a document URI.
struct OwnedReference {
  const Element* element = nullptr;
  friend bool operator==(const OwnedReference&, const OwnedReference&) = default;
};

// An element referenced from the element being written, possibly in another document.
struct CrossReference {
  const Element* element = nullptr;
  friend bool operator==(const CrossReference&, const CrossReference&) = default;
};

// No value, boolean, text, integer, real, owned reference, cross reference, identifier.
using AttributeValue = std::variant<std::monostate, bool, std::string_view, std::uint64_t, double,
                                    OwnedReference, CrossReference, UUID>;

// One queued attribute of the element being written: the name to write and its value.
struct QueuedAttribute {
  std::string_view key;
  AttributeValue value;
};

// Calls the single-value operation of the entry's alternative on the writer: `write_null`, `write_bool`,
// `write_string`, `write_integer`, `write_double`, `write_owned_reference`, `write_reference` or
// `write_uuid`. A valueless entry raises std::bad_variant_access.
template <class W>
void write_queued_value(W& writer, const QueuedAttribute& attribute, SerializerContext& context) {
  const std::string_view key = attribute.key;
  std::visit(
      [&](const auto& value) {
        using T = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<T, std::monostate>) {
          writer.write_null(key);
        } else if constexpr (std::is_same_v<T, bool>) {
          writer.write_bool(key, value);
        } else if constexpr (std::is_same_v<T, std::string_view>) {
          writer.write_string(key, value);
        } else if constexpr (std::is_same_v<T, std::uint64_t>) {
          writer.write_integer(key, value);
        } else if constexpr (std::is_same_v<T, double>) {
          writer.write_double(key, value);
        } else if constexpr (std::is_same_v<T, OwnedReference>) {
          writer.write_owned_reference(key, *value.element, context);
        } else if constexpr (std::is_same_v<T, CrossReference>) {
          writer.write_reference(key, *value.element, context);
        } else {
          writer.write_uuid(key, value);
        }
      },
      attribute.value);
}

class Writer {
 public:
  virtual ~Writer();

  // `document` is the document of the run's root element.
  virtual void begin_document(const BasicDocument* document, VersionNumbers version) = 0;
  virtual void end_document(const BasicDocument* document) = 0;
  // `owner_key` is empty for the root, else the name of the owned relationship or owned element list.
  virtual void begin_element(std::string_view owner_key, const Element& element,
                             SerializerContext& context) = 0;
  virtual void end_element(std::string_view owner_key, const Element& element) = 0;
  virtual void write_reference_list(std::string_view key, std::span<const Element* const> elements,
                                    SerializerContext& context) = 0;
  virtual void write_reference(std::string_view key, const Element& element, SerializerContext& context) = 0;
  virtual void write_owned_list(std::string_view key, std::span<const Element* const> elements,
                                SerializerContext& context) = 0;
  virtual void write_owned_reference(std::string_view key, const Element& element,
                                     SerializerContext& context) = 0;
  virtual void write_string_list(std::string_view key, std::span<const std::pmr::string> strings) = 0;
  virtual void write_name_list(std::string_view key, std::span<const StringID> names) = 0;
  virtual void write_null(std::string_view key) = 0;
  virtual void write_uuid(std::string_view key, const UUID& uuid) = 0;
  virtual void write_double(std::string_view key, double value) = 0;
  virtual void write_integer(std::string_view key, std::uint64_t value) = 0;
  virtual void write_string(std::string_view key, std::string_view text) = 0;
  virtual void write_bool(std::string_view key, bool value) = 0;
  // Each entry in order through `write_queued_value`.
  virtual void write_attributes(std::span<const QueuedAttribute> attributes, SerializerContext& context);
};

class NullWriter final : public Writer {
 public:
  void begin_document(const BasicDocument*, VersionNumbers) override {}
  void end_document(const BasicDocument*) override {}
  void begin_element(std::string_view, const Element&, SerializerContext&) override {}
  void end_element(std::string_view, const Element&) override {}
  void write_reference_list(std::string_view, std::span<const Element* const>, SerializerContext&) override {}
  void write_reference(std::string_view, const Element&, SerializerContext&) override {}
  void write_owned_list(std::string_view, std::span<const Element* const>, SerializerContext&) override {}
  void write_owned_reference(std::string_view, const Element&, SerializerContext&) override {}
  void write_string_list(std::string_view, std::span<const std::pmr::string>) override {}
  void write_name_list(std::string_view, std::span<const StringID>) override {}
  void write_null(std::string_view) override {}
  void write_uuid(std::string_view, const UUID&) override {}
  void write_double(std::string_view, double) override {}
  void write_integer(std::string_view, std::uint64_t) override {}
  void write_string(std::string_view, std::string_view) override {}
  void write_bool(std::string_view, bool) override {}
  void write_attributes(std::span<const QueuedAttribute>, SerializerContext&) override {}
};

// The process-wide instance that every run switches to.
NullWriter& null_writer() noexcept;

}  // namespace norvex::sysml::serde
