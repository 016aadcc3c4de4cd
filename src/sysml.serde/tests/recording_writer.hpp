#pragma once
// A Writer that records every call as one line of text, for tests that check which calls a run makes and in
// which order:
//   "begin_document", "end_document"
//   "begin <owner key> <element>", "end <element>"   (owner key "-" for the root)
//   "attributes(<count>)" before the entries of a queue, each then recorded as its single operation
//   "<key>: <value>"   null, true/false, "text", integers and reals, <uuid>, owned <element>, ref <element>,
//                      [items] for lists
// Elements are written as their metaclass and, when they have one, their name.

#include <fmt/format.h>

#include <string>
#include <vector>

#include "sysml.model/types/element.hpp"
#include "sysml.serde/writer.hpp"

namespace norvex::sysml::serde {

inline std::string describe(const Element& element) {
  const auto name = element.name();
  return name ? fmt::format("{} {}", element.type_id(), name->view()) : fmt::format("{}", element.type_id());
}

class RecordingWriter : public Writer {
 public:
  std::vector<std::string> calls;

  void begin_document(const BasicDocument*, VersionNumbers) override { calls.emplace_back("begin_document"); }
  void end_document(const BasicDocument*) override { calls.emplace_back("end_document"); }
  void begin_element(std::string_view owner_key, const Element& element, SerializerContext&) override {
    calls.push_back(fmt::format("begin {} {}", owner_key.empty() ? "-" : owner_key, describe(element)));
  }
  void end_element(std::string_view, const Element& element) override {
    calls.push_back(fmt::format("end {}", describe(element)));
  }
  void write_reference_list(std::string_view key, std::span<const Element* const> elements,
                            SerializerContext&) override {
    record_list(key, "", elements);
  }
  void write_reference(std::string_view key, const Element& element, SerializerContext&) override {
    calls.push_back(fmt::format("{}: ref {}", key, describe(element)));
  }
  void write_owned_list(std::string_view key, std::span<const Element* const> elements,
                        SerializerContext&) override {
    record_list(key, "owned ", elements);
  }
  void write_owned_reference(std::string_view key, const Element& element, SerializerContext&) override {
    calls.push_back(fmt::format("{}: owned {}", key, describe(element)));
  }
  void write_string_list(std::string_view key, std::span<const std::pmr::string> strings) override {
    calls.push_back(fmt::format("{}: [{}]", key, fmt::join(strings, ", ")));
  }
  void write_name_list(std::string_view key, std::span<const StringID> names) override {
    std::vector<std::string_view> texts;
    for (const StringID& name : names) texts.push_back(name.view());
    calls.push_back(fmt::format("{}: [{}]", key, fmt::join(texts, ", ")));
  }
  void write_null(std::string_view key) override { calls.push_back(fmt::format("{}: null", key)); }
  void write_uuid(std::string_view key, const UUID&) override {
    calls.push_back(fmt::format("{}: <uuid>", key));
  }
  void write_double(std::string_view key, double value) override {
    calls.push_back(fmt::format("{}: {}", key, value));
  }
  void write_integer(std::string_view key, std::uint64_t value) override {
    calls.push_back(fmt::format("{}: {}", key, value));
  }
  void write_string(std::string_view key, std::string_view text) override {
    calls.push_back(fmt::format("{}: \"{}\"", key, text));
  }
  void write_bool(std::string_view key, bool value) override {
    calls.push_back(fmt::format("{}: {}", key, value));
  }
  void write_attributes(std::span<const QueuedAttribute> attributes, SerializerContext& context) override {
    calls.push_back(fmt::format("attributes({})", attributes.size()));
    Writer::write_attributes(attributes, context);
  }

  // The calls that open and close elements, in order.
  std::vector<std::string> nesting() const {
    std::vector<std::string> out;
    for (const std::string& call : calls)
      if (call.starts_with("begin ") || call.starts_with("end ")) out.push_back(call);
    return out;
  }

 private:
  void record_list(std::string_view key, std::string_view prefix, std::span<const Element* const> elements) {
    std::vector<std::string> items;
    for (const Element* element : elements) items.push_back(fmt::format("{}{}", prefix, describe(*element)));
    calls.push_back(fmt::format("{}: [{}]", key, fmt::join(items, ", ")));
  }
};

}  // namespace norvex::sysml::serde
