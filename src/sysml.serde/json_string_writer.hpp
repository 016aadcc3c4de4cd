#pragma once
// JsonStringWriter: the `Writer` that turns the operations of a run into the JSON model format, appended
// to a text in memory, and `relative_uri`, the relative form of a referenced document's URL.
//
// The text is one JSON array of flat element records, each member on a line of its own at two indentation
// units, list items at three, record braces at one:
//   [
//     {
//       "@type": "Package",
//       "@id": "00000000-0000-0000-0000-000000000001",
//       "ownedRelationship": [
//         { "@id": "00000000-0000-0000-0000-000000000002" }
//       ]
//     },
//     ...
//   ]
// A reference to an element of another document than the run's root carries "@uri" (relative when both
// URLs share scheme, authority and a directory below the root, else the whole URL), unless the options
// leave it out; owned references never do. The writer checks neither call order nor keys, and reports
// nothing: a real that JSON cannot hold is written as null (the serializer reports it). One writer serves
// one run at a time.

#include <fmt/format.h>

#include <boost/url/url_view.hpp>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "sysml.serde/writer.hpp"

namespace norvex::sysml::serde {

// Options for serialization writer to JSON strings.
struct JsonStringOptions {
  // Number of indents to indent nesting with (spaces per level when use_spaces is set).
  std::uint8_t indent = 2;
  // Whether to use spaces for indenting; otherwise each level is one tab.
  bool use_spaces = true;
  // Whether to insert a final new line.
  bool final_new_line = true;
  // If true, include document URIs in references if elements are referenced from other documents.
  bool include_cross_ref_uris = true;

  friend constexpr bool operator==(const JsonStringOptions&, const JsonStringOptions&) = default;
};

// A relative reference: `parents` times "../", then `remainder` (a view into the target URL's text).
struct RelativeUri {
  std::size_t parents = 0;
  std::string_view remainder;

  friend bool operator==(const RelativeUri&, const RelativeUri&) = default;
};

// The relative reference from the base URL to the target URL: none unless both have the same scheme and
// authority (bytes compared), absolute paths that share a directory below the root, and no dot segments,
// and unless the reference would be read as something else (an empty or query-only reference, a first
// segment with a colon, a path that starts with "/"). Resolving the result against the base gives the
// target's text.
std::optional<RelativeUri> relative_uri(boost::urls::url_view base, boost::urls::url_view target);

// Serialization writer that outputs JSON string.
class JsonStringWriter final : public Writer {
 public:
  explicit JsonStringWriter(JsonStringOptions options = {}) noexcept : options_(options) {}
  JsonStringWriter(JsonStringWriter&& other) noexcept = default;
  JsonStringWriter& operator=(JsonStringWriter&& other) noexcept = default;

  // Result of serialization: the whole text after a completed run, otherwise empty.
  std::string_view result() const noexcept { return finished_ ? partial_result() : std::string_view(); }
  // Currently written text; may be incomplete JSON.
  std::string_view partial_result() const noexcept { return {text_.data(), text_.size()}; }
  // Empties the text; begin_document does it at the start of every run.
  void clear() noexcept { text_.clear(); }

  JsonStringOptions options() const noexcept { return options_; }
  // Takes effect from the next piece of text.
  void set_options(JsonStringOptions options) noexcept { options_ = options; }
  // The document of the current run's root element; null outside a run.
  const BasicDocument* current_document() const noexcept { return root_document_; }

  void begin_document(const BasicDocument* document, VersionNumbers version) override;
  void end_document(const BasicDocument* document) override;
  void begin_element(std::string_view owner_key, const Element& element, SerializerContext& context) override;
  void end_element(std::string_view owner_key, const Element& element) override;
  void write_reference_list(std::string_view key, std::span<const Element* const> elements,
                            SerializerContext& context) override;
  void write_reference(std::string_view key, const Element& element, SerializerContext& context) override;
  void write_owned_list(std::string_view key, std::span<const Element* const> elements,
                        SerializerContext& context) override;
  void write_owned_reference(std::string_view key, const Element& element,
                             SerializerContext& context) override;
  void write_string_list(std::string_view key, std::span<const std::pmr::string> strings) override;
  void write_name_list(std::string_view key, std::span<const StringID> names) override;
  void write_null(std::string_view key) override;
  void write_uuid(std::string_view key, const UUID& uuid) override;
  void write_double(std::string_view key, double value) override;
  void write_integer(std::string_view key, std::uint64_t value) override;
  void write_string(std::string_view key, std::string_view text) override;
  void write_bool(std::string_view key, bool value) override;
  void write_attributes(std::span<const QueuedAttribute> attributes, SerializerContext& context) override;

 private:
  void new_line(int levels);
  void key_line(std::string_view key);
  template <class Items, class Write>
  void write_list(std::string_view key, const Items& items, Write&& write_item);
  void reference_object(const Element& element, bool allow_uri, SerializerContext& context);

  JsonStringOptions options_;
  fmt::memory_buffer text_;
  bool finished_ = false;
  const BasicDocument* root_document_ = nullptr;
};

}  // namespace norvex::sysml::serde
