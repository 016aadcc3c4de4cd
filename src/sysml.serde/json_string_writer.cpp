#include "sysml.serde/json_string_writer.hpp"

#include <boost/uuid/uuid_io.hpp>
#include <cmath>

#include "core/contract.hpp"
#include "sysml.model/document.hpp"
#include "sysml.model/types/element.hpp"
#include "sysml.serde/detail/uri_text.hpp"
#include "sysml.serde/json_text.hpp"
#include "sysml.serde/serializer.hpp"

namespace norvex::sysml::serde {
namespace {

using namespace std::string_view_literals;

// Whether a path has a "." or ".." segment, also percent-encoded: resolution would remove it.
bool has_dot_segment(std::string_view path) noexcept {
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    std::string_view segment = path.substr(start, end - start);
    std::size_t dots = 0;
    while (!segment.empty()) {
      if (segment.front() == '.') {
        segment.remove_prefix(1);
      } else if (segment.size() >= 3 && segment[0] == '%' && segment[1] == '2' &&
                 (segment[2] == 'e' || segment[2] == 'E')) {
        segment.remove_prefix(3);
      } else {
        break;
      }
      ++dots;
    }
    if (segment.empty() && (dots == 1 || dots == 2)) return true;
    start = end + 1;
  }
  return false;
}

// Whether a path has an encoded "." or "/".
bool has_encoded_dot_or_slash(std::string_view path) noexcept {
  for (std::size_t i = path.find('%'); i != std::string_view::npos; i = path.find('%', i + 1)) {
    if (path.size() - i < 3 || path[i + 1] != '2') continue;
    const char c = path[i + 2];
    if (c == 'e' || c == 'E' || c == 'f' || c == 'F') return true;
  }
  return false;
}

}  // namespace

namespace detail {

void append_uri_text(fmt::memory_buffer& out, std::string_view text) {
  NORVEX_PRECONDITION(is_plain_json_text(text), "URI text {:?} would need escaping", text);
  out.append(text);
}

}  // namespace detail

std::optional<RelativeUri> relative_uri(boost::urls::url_view base, boost::urls::url_view target) {
  if (base.scheme() != target.scheme()) return std::nullopt;
  const std::string_view base_path = base.encoded_path();
  const std::string_view target_path = target.encoded_path();
  if (base_path.empty() || target_path.empty() || base_path.front() != '/' || target_path.front() != '/')
    return std::nullopt;
  if (base.has_authority() != target.has_authority() ||
      std::string_view(base.encoded_authority()) != std::string_view(target.encoded_authority()))
    return std::nullopt;
  if (has_dot_segment(base_path) || has_dot_segment(target_path)) return std::nullopt;
  // Resolvers disagree on "../" over an empty segment (Boost.URL keeps it) and over encoded dots and
  // slashes (Boost.URL decodes them, then takes them for dot segments or separators): such paths get the
  // whole URL.
  for (const std::string_view path : {base_path, target_path}) {
    if (path.find("//") != std::string_view::npos || has_encoded_dot_or_slash(path)) return std::nullopt;
  }
  std::size_t m = 0;
  while (m < base_path.size() && m < target_path.size() && base_path[m] == target_path[m]) ++m;
  const std::size_t k = base_path.rfind('/', m - 1);
  if (k == 0 || k == std::string_view::npos) return std::nullopt;
  RelativeUri result;
  for (std::size_t i = k + 1; i < base_path.size(); ++i) result.parents += base_path[i] == '/' ? 1 : 0;
  const std::string_view text = target.buffer();
  const std::size_t path_start = static_cast<std::size_t>(target_path.data() - text.data());
  result.remainder = text.substr(path_start + k + 1);
  if (result.parents == 0) {
    // Without "../" in front the remainder must still read as a relative path to the target.
    const std::string_view rest = result.remainder;
    if (rest.empty() || rest.front() == '?' || rest.front() == '#' || rest.front() == '/')
      return std::nullopt;
    const std::size_t colon = rest.find(':');
    if (colon != std::string_view::npos && colon < rest.find_first_of("/?#")) return std::nullopt;
  }
  return result;
}

void JsonStringWriter::new_line(int levels) {
  text_.push_back('\n');
  if (!options_.use_spaces) {
    for (int i = 0; i < levels; ++i) text_.push_back('\t');
    return;
  }
  const std::size_t count = static_cast<std::size_t>(levels) * options_.indent;
  const std::size_t start = text_.size();
  text_.resize(start + count);
  std::fill_n(text_.data() + start, count, ' ');
}

void JsonStringWriter::key_line(std::string_view key) {
  finished_ = false;
  text_.push_back(',');
  new_line(2);
  text_.push_back('"');
  text_.append(key);
  text_.append(R"(": )"sv);
}

template <class Items, class Write>
void JsonStringWriter::write_list(std::string_view key, const Items& items, Write&& write_item) {
  key_line(key);
  if (items.empty()) {
    text_.append("[]"sv);
    return;
  }
  text_.push_back('[');
  bool first = true;
  for (const auto& item : items) {
    if (!first) text_.push_back(',');
    first = false;
    new_line(3);
    write_item(item);
  }
  new_line(2);
  text_.push_back(']');
}

void JsonStringWriter::reference_object(const Element& element, bool allow_uri, SerializerContext& context) {
  char id[36];
  boost::uuids::to_chars(context.element_id(element).id, id, id + sizeof id);
  text_.append(R"({ "@id": ")"sv);
  text_.append(id, id + sizeof id);
  const BasicDocument& target = element.document_ref();
  const std::string_view url = target.url().buffer();
  if (!allow_uri || root_document_ == nullptr || !options_.include_cross_ref_uris ||
      &target == root_document_ || url.empty()) {
    text_.append(R"(" })"sv);
    return;
  }
  text_.append(R"(", "@uri": ")"sv);
  if (const auto relative = relative_uri(root_document_->url(), target.url())) {
    for (std::size_t i = 0; i < relative->parents; ++i) text_.append("../"sv);
    detail::append_uri_text(text_, relative->remainder);
  } else {
    detail::append_uri_text(text_, url);
  }
  text_.append(R"(" })"sv);
}

void JsonStringWriter::begin_document(const BasicDocument* document, VersionNumbers) {
  text_.clear();
  text_.push_back('[');
  finished_ = false;
  root_document_ = document;
}

void JsonStringWriter::end_document(const BasicDocument*) {
  if (text_.size() == 1) {
    text_.push_back(']');
  } else {
    new_line(1);
    text_.push_back('}');
    text_.push_back('\n');
    text_.push_back(']');
  }
  if (options_.final_new_line) text_.push_back('\n');
  finished_ = true;
  root_document_ = nullptr;
}

void JsonStringWriter::begin_element(std::string_view, const Element& element, SerializerContext& context) {
  finished_ = false;
  if (text_.size() != 1) {
    new_line(1);
    text_.append("},"sv);
  }
  new_line(1);
  text_.push_back('{');
  new_line(2);
  text_.append(R"("@type": ")"sv);
  text_.append(type_name(element.type_id()));
  text_.push_back('"');
  text_.push_back(',');
  new_line(2);
  char id[36];
  boost::uuids::to_chars(context.element_id(element).id, id, id + sizeof id);
  text_.append(R"("@id": ")"sv);
  text_.append(id, id + sizeof id);
  text_.push_back('"');
}

void JsonStringWriter::end_element(std::string_view, const Element&) {}

void JsonStringWriter::write_reference_list(std::string_view key, std::span<const Element* const> elements,
                                            SerializerContext& context) {
  write_list(key, elements, [&](const Element* element) { reference_object(*element, true, context); });
}

void JsonStringWriter::write_reference(std::string_view key, const Element& element,
                                       SerializerContext& context) {
  key_line(key);
  reference_object(element, true, context);
}

void JsonStringWriter::write_owned_list(std::string_view key, std::span<const Element* const> elements,
                                        SerializerContext& context) {
  write_list(key, elements, [&](const Element* element) { reference_object(*element, false, context); });
}

void JsonStringWriter::write_owned_reference(std::string_view key, const Element& element,
                                             SerializerContext& context) {
  key_line(key);
  reference_object(element, false, context);
}

void JsonStringWriter::write_string_list(std::string_view key, std::span<const std::pmr::string> strings) {
  write_list(key, strings, [&](const std::pmr::string& text) { write_json_string(text_, text); });
}

void JsonStringWriter::write_name_list(std::string_view key, std::span<const StringID> names) {
  write_list(key, names, [&](const StringID& name) { write_json_string(text_, name.view()); });
}

void JsonStringWriter::write_null(std::string_view key) {
  key_line(key);
  text_.append("null"sv);
}

void JsonStringWriter::write_uuid(std::string_view key, const UUID& uuid) {
  char id[36];
  boost::uuids::to_chars(uuid, id, id + sizeof id);
  write_string(key, std::string_view(id, sizeof id));
}

void JsonStringWriter::write_double(std::string_view key, double value) {
  key_line(key);
  // JSON has no text for NaN and the infinities.
  if (std::isfinite(value)) {
    write_json_real(text_, value);
  } else {
    text_.append("null"sv);
  }
}

void JsonStringWriter::write_integer(std::string_view key, std::uint64_t value) {
  key_line(key);
  fmt::format_to(fmt::appender(text_), "{}", value);
}

void JsonStringWriter::write_string(std::string_view key, std::string_view text) {
  key_line(key);
  write_json_string(text_, text);
}

void JsonStringWriter::write_bool(std::string_view key, bool value) {
  key_line(key);
  text_.append(value ? "true"sv : "false"sv);
}

void JsonStringWriter::write_attributes(std::span<const QueuedAttribute> attributes,
                                        SerializerContext& context) {
  // The writer is final: the operations are reached directly.
  for (const QueuedAttribute& attribute : attributes) write_queued_value(*this, attribute, context);
}

}  // namespace norvex::sysml::serde
