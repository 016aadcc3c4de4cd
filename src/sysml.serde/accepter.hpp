#pragma once
// Accepter: the object of one serialization run. It walks the owned subtree of the root depth-first with
// the context's explicit work stack, opens every element on the writer with its head attributes (identifier,
// qualified name, implied inclusion, names), lets the element's attribute step add the rest, and closes
// the element after the elements it owns. Identifiers of the whole subtree are computed in one walk before
// writing, without storing them on the elements. Around that it offers what every attribute writer needs:
// attribute names by the naming option, queued values, references (owned or cross), nulls and name lists
// under the null-or-empty rule, and error reports with the run's fail action applied.

#include <fmt/format.h>

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/string_id.hpp"
#include "core/uuid.hpp"
#include "sysml.model/metaclass.hpp"
#include "sysml.serde/attribute_key.hpp"
#include "sysml.serde/messages.hpp"
#include "sysml.serde/options.hpp"
#include "sysml.serde/serializer.hpp"
#include "sysml.serde/writer.hpp"

namespace norvex::sysml {
class Element;
}

namespace norvex::sysml::serde {

// The message of a required attribute that is absent; its arguments are the metaclass and the name.
inline constexpr std::string_view null_or_empty_message = "Attribute '{}::{}' cannot be null or empty";
// The message of a real attribute that JSON cannot hold (NaN or an infinity).
inline constexpr std::string_view not_finite_message = "Attribute '{}::{}' is not a finite number";
// The result of a run that reported errors and went on.
inline constexpr std::string_view serialization_errors_text = "There were serialization errors!";

class Accepter {
 public:
  // The step that writes an element's attributes after its head, once per element.
  struct AttributeStep {
    void (*function)(void* user, Accepter& accepter, const Element& element) = nullptr;
    void* user = nullptr;
  };

  Accepter(SerializerContext& context, Writer& writer, const SerializationOptions& options,
           ReportCallback report = {}) noexcept
      : context_(&context), writer_(&writer), options_(options), report_(report) {}

  // Runs the walk from `root` with `write_attributes` as the attribute step.
  std::expected<void, std::string> serialize(const Element& root);
  // Runs the walk with the given attribute step.
  std::expected<void, std::string> serialize(const Element& root, AttributeStep step);

  // Opens the element of the item on the writer, marks it begun and queues its head attributes.
  void begin_element(WorkItem& item);
  // The attribute step of every element; the per-metaclass writers join it through the element
  // dispatch. Until then it hands the head attributes over.
  void write_attributes(const Element& element);
  // Hands the attribute queue to the writer.
  void flush_attributes();

  // The name to write for the key: standard or internal by use_standard_names.
  std::string_view attribute_name(const AttributeKey& key) const noexcept {
    return options_.use_standard_names ? key.standard_name : key.internal_name;
  }
  // Whether to write an attribute whose value is (or is not) null or empty: a present value always; an
  // absent one only with include_optional, after a report when the key is required.
  bool check_presence(const Element& element, const AttributeKey& key, bool null_or_empty);

  // Reports an error about the element (metaclass and attribute name are the format's two arguments),
  // then applies the fail action: Fail throws SerializationError with the complete message; Diagnose and
  // Ignore set the error flag, and the first error under Diagnose switches the output to the NullWriter.
  void report_error(const Element& element, std::string_view format, Types metaclass,
                    std::string_view attribute);

  // Queues a reference from the element being written: owned when the key is flagged owned or the target
  // is owned through the element, a cross reference otherwise.
  void write_reference(const Element& element, const AttributeKey& key, const Element& target);
  void queue_attribute(const AttributeKey& key, bool value);
  // The text must outlive the element's hand-over (interned, static, or the context's text buffer).
  void queue_attribute(const AttributeKey& key, std::string_view value);
  void queue_attribute(const AttributeKey& key, const UUID& value);
  void queue_integer(const AttributeKey& key, std::uint64_t value);
  // A value that is not finite is reported and queued as null, so that the output stays JSON.
  void queue_real(const Element& element, const AttributeKey& key, double value);
  // The null value of an attribute: reported when the key is required, queued only with include_optional.
  void write_null_attribute(const Element& element, const AttributeKey& key);
  // A list of names written at once, past the queue, under the null-or-empty rule.
  void write_name_list(const Element& element, const AttributeKey& key, std::span<const StringID> names);
  // An interned text queued without copying; a missing one under the null-or-empty rule.
  void write_optional_string(const Element& element, const AttributeKey& key,
                             const std::optional<StringID>& value);

  SerializerContext& context() const noexcept { return *context_; }
  Writer& writer() const noexcept { return *writer_; }
  const SerializationOptions& options() const noexcept { return options_; }

 private:
  void precompute_ids(const Element& root);
  void push_children(const Element& element);
  void queue_value(const AttributeKey& key, AttributeValue value);

  SerializerContext* context_;
  Writer* writer_;
  SerializationOptions options_;
  ReportCallback report_;
};

}  // namespace norvex::sysml::serde
