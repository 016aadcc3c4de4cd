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
#include "sysml.model/feature_direction.hpp"
#include "sysml.model/flag_properties.hpp"
#include "sysml.model/member_range.hpp"
#include "sysml.model/metaclass.hpp"
#include "sysml.model/visitable.hpp"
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

  // The receiving steps of the list visitors. `Related` appends the related element (or the element a
  // replacing projection put in its place, or each element of a projected range), `Relationships` the
  // relationship, both to the element list; `Text` appends a copy of a text to the text list. Pairs of an
  // implied relationship are dropped without include_implied; replaced elements are not tested again.
  struct Related {
    Accepter* accepter;
    template <class R, class E>
    void operator()(const RelatedElement<R, E>& row) const {
      if (accepter->admits(row.relationship_type, row.relationship)) accepter->append(row.element);
    }
    template <class T>
    void operator()(const T* element) const {
      accepter->append(element);
    }
    template <class T>
    void operator()(const TypedRef<T>& ref) const {
      accepter->append(ref.element);
    }
    void operator()(const FeatureTypeRange& types) const {
      types.visit([this](TypedRefOfType type) { accepter->append(type.type); });
    }
    void operator()(const OwnedElementRange& owned) const {
      if (owned.relationship == nullptr ||
          !accepter->admits(owned.relationship->type_id(), owned.relationship))
        return;
      owned.visit([this](const Element* child) { accepter->append(child); });
    }
    void operator()(const StakeholderRange& stakeholders) const {
      stakeholders.visit([this](const Element* stakeholder) { accepter->append(stakeholder); });
    }
  };
  struct Relationships {
    Accepter* accepter;
    template <class R, class E>
    void operator()(const RelatedElement<R, E>& row) const {
      if (accepter->admits(row.relationship_type, row.relationship)) accepter->append(row.relationship);
    }
  };
  struct Text {
    Accepter* accepter;
    void operator()(std::string_view text) const;
  };

  // Opens the element of the item on the writer, marks it begun and queues its head attributes.
  void begin_element(WorkItem& item);
  // The element-kind dispatch: the generated writer of the element's metaclass. An identifier without a
  // writer (an abstract metaclass, which only a malformed model can carry) gets the attributes every
  // element has.
  void write_attributes(const Element& element);
  // Hands the attribute queue to the writer.
  void flush_attributes();
  // What every writer does for the element: owner attributes, hand-over, element attributes.
  void write_common_attributes(const Element& element);
  // Queues "isLibraryElement", "owner", "owningMembership", "owningNamespace" (with include_derived) and
  // "owningRelationship".
  void write_owner_attributes(const Element& element);
  // Writes "aliasIds", then with include_derived "documentation", "ownedAnnotation", "ownedElement",
  // then "ownedRelationship", then with include_derived "textualRepresentation".
  void write_element_attributes(const Element& element);

  // Option tests: a derived key needs include_derived, a redefined list include_redefined.
  bool attribute_enabled(const AttributeKey& key, bool redefined) const noexcept {
    if (key.derived && !options_.include_derived) return false;
    return !redefined || options_.include_redefined;
  }
  bool include_default() const noexcept { return options_.include_default; }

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

  // The element's identifier as a UUID value; nothing for null.
  void queue_element_id(const AttributeKey& key, const Element* element);
  // A reference when there is a target, else the null value under the null-or-empty rule.
  void write_optional_reference(const Element& element, const AttributeKey& key, const Element* target);
  // The text of an enumeration value ("unknown" beyond the table); a missing value under the null-or-empty
  // rule.
  void write_enum_attribute(const Element& element, const AttributeKey& key,
                            std::optional<FeatureDirectionKind> value);
  void write_enum_attribute(const Element& element, const AttributeKey& key,
                            std::optional<PortionKind> value);
  // A text that outlives the element's hand-over, queued without copying; a missing one under the
  // null-or-empty rule.
  void write_optional_text(const Element& element, const AttributeKey& key,
                           std::optional<std::string_view> value);

  // List attributes (list_writers.hpp): the pairs of the range that the visitor of R, E, the filter and the
  // projection yields, received by `Functor`, are collected and written under the key. The visitor's
  // include-implied flag is the run's option, whatever the range says.
  template <class Functor, class R, class E, class Filter, class Projection>
  void write_related_list(const Element& element, const AttributeKey& key,
                          const Visitable<R, E, Filter, Projection>& range);
  // A collected list: reported when empty and required, written only with include_optional when empty;
  // an owned key goes through the writer's owned list (never with a document URI).
  void write_reference_list(const Element& element, const AttributeKey& key,
                            std::span<const Element* const> elements);
  // Every element of the first range, then of the second (sources, then targets).
  template <class First, class Second>
  void write_element_range(const Element& element, const AttributeKey& key, const First& first,
                           const Second& second);
  // Every element of a related-elements view (the clients or suppliers of a dependency).
  template <class View>
  void write_element_range(const Element& element, const AttributeKey& key, const View& view);
  // The elements a relationship owns, annotations left out ("ownedRelatedElement", an owned key).
  void write_owned_related_elements(const Element& relationship, const AttributeKey& key);
  // The body texts of the element's documentation, in order ("text").
  void write_text_list(const Element& element, const AttributeKey& key, const MemberRangeRef& range);

  // Appends to the element list (nothing for null).
  void append(const Element* element) {
    if (element != nullptr) context_->element_list.push_back(element);
  }
  // Whether a pair of this relationship is listed: not when it is implied and include_implied is off.
  bool admits(Types relationship_type, const Element* relationship) const noexcept;

#include "sysml.serde/generated/writers.inc"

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
