// The hover text, built line by line in one buffer with inline room for a typical hover.

#include "sysml.ide/hover.hpp"

#include <fmt/format.h>

#include "sysml.model/element_paths.hpp"
#include "sysml.model/generated/all_elements.hpp"
#include "sysml.model/metaclass.hpp"
#include "sysml.model/visitable.hpp"
#include "sysml.model/walks/heritage_stream.hpp"

namespace norvex::sysml::ide {
namespace {

namespace lsp = ::norvex::protocol::lsp;
using Buffer = fmt::basic_memory_buffer<char, 500>;

std::string_view text_before_fragment(std::string_view url) noexcept { return url.substr(0, url.find('#')); }

std::string_view folder_text(const lsp::WorkspaceFolder& folder) noexcept {
  return text_before_fragment(std::string_view(folder.uri.buffer()));
}

char lower(char c) noexcept { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

int hex_value(char c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  c = lower(c);
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The length of `folder` when it is a prefix of `url`, escapes compared without the case of their digits.
std::optional<std::size_t> matched_prefix(std::string_view folder, std::string_view url) noexcept {
  std::size_t i = 0;
  while (i < folder.size()) {
    if (i >= url.size()) return std::nullopt;
    if (folder[i] == url[i]) {
      ++i;
      continue;
    }
    std::size_t escape = 0;
    if (i >= 1 && url[i - 1] == '%') {
      escape = i - 1;
    } else if (i >= 2 && url[i - 2] == '%') {
      escape = i - 2;
    } else {
      return std::nullopt;
    }
    const std::size_t end = escape + 3;
    if (end > folder.size() || end > url.size()) return std::nullopt;
    for (std::size_t k = escape + 1; k < end; ++k)
      if (lower(folder[k]) != lower(url[k])) return std::nullopt;
    i = end;
  }
  return i;
}

void append_decoded(Buffer& out, std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      const int high = hex_value(text[i + 1]);
      const int low = hex_value(text[i + 2]);
      if (high >= 0 && low >= 0) {
        out.push_back(static_cast<char>(high * 16 + low));
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
}

void append_name(Buffer& out, const Element& element) { out.append(type_name(element.type_id())); }

void append_path(Buffer& out, const Element& element) {
  fmt::memory_buffer path;
  write_element_path(path, element);
  out.append(path);
}

// Appends the documentation owned by the element; true when there was any.
bool append_documentation(Buffer& out, const Element& element) {
  bool found = false;
  Visitable<Relationship, Documentation>(element.documentation()).visit([&](const auto& row) {
    const Documentation& documentation = *row.element;
    found = true;
    out.append(std::string_view("\n\n"));
    if (const std::optional<StringID> name = documentation.declared_name()) {
      fmt::format_to(std::back_inserter(out), "## {}\n\n", name->view());
    } else if (const std::optional<StringID> short_name = documentation.declared_short_name()) {
      fmt::format_to(std::back_inserter(out), "### {}\n\n", short_name->view());
    }
    out.append(documentation.body());
  });
  return found;
}

void append_location(Buffer& out, const Element& element, std::span<const lsp::WorkspaceFolder> folders) {
  const BasicDocument* document = element.document();
  if (document == nullptr) return;
  const boost::urls::url& url = document->url();
  const std::string_view text = text_before_fragment(std::string_view(url.buffer()));
  if (text.empty()) return;
  out.append(std::string_view("  \n  in `"));
  if (const std::optional<std::string_view> location = hover_location(text, folders)) {
    append_decoded(out, *location);
  } else if (url.scheme_id() == boost::urls::scheme::file) {
    append_decoded(out, std::string_view(url.encoded_path()));
  } else {
    append_decoded(out, text);
  }
  out.push_back('`');
}

}  // namespace

std::optional<std::string_view> hover_location(std::string_view url,
                                               std::span<const lsp::WorkspaceFolder> folders) {
  for (const lsp::WorkspaceFolder& folder : folders) {
    const std::string_view prefix = folder_text(folder);
    const std::optional<std::size_t> length = matched_prefix(prefix, url);
    if (!length) continue;
    // A folder contains only what lies below it: ".../ws" must not claim ".../ws2/x".
    const bool at_boundary =
        *length == url.size() || url[*length] == '/' || (!prefix.empty() && prefix.back() == '/');
    if (!at_boundary) continue;
    std::string_view rest = url.substr(*length);
    if (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
    return rest;
  }
  constexpr std::string_view library = "sysml.library";
  if (const std::size_t found = url.find(library); found != std::string_view::npos) {
    // The library's folder name and the separator after it; a URL that ends there has nothing left.
    return url.substr(std::min(url.size(), found + library.size() + 1));
  }
  return std::nullopt;
}

std::optional<std::pmr::string> hover_markdown(const Element& element,
                                               std::span<const lsp::WorkspaceFolder> folders) {
  const Element* target = &element;
  if (element.is(Types::OwningMembership)) {
    if (Element* member = static_cast<const Membership&>(element).member_element()) target = member;
  }
  Buffer out;
  out.append(std::string_view("**"));
  append_name(out, *target);
  out.append(std::string_view("** `"));
  append_path(out, *target);
  out.push_back('`');
  append_location(out, element, folders);

  const Element* documented = target;
  if (element.type_id() == Types::Membership) {
    const Element* member = static_cast<const Membership&>(element).member_element();
    documented = member != nullptr ? member : &element;
    out.append(std::string_view("  \nAlias for "));
    append_name(out, *documented);
    out.append(std::string_view(" `"));
    append_path(out, *documented);
    out.push_back('`');
  }

  if (!append_documentation(out, *documented)) {
    if (const auto* type = documented->try_cast<Type>()) {
      HeritageStream supertypes = heritage_stream_with(*type, HeritageOptions{1, 1, 1});
      while (const std::optional<HeritageEntry> entry = supertypes.pop()) {
        if (entry->general != nullptr && append_documentation(out, *entry->general)) break;
      }
    }
  }
  if (out.size() == 0 || out[out.size() - 1] != '\n') out.push_back('\n');
  return std::pmr::string(out.data(), out.size(), std::pmr::get_default_resource());
}

std::optional<::norvex::ide::Hover> hover(const Element& element,
                                          std::span<const lsp::WorkspaceFolder> folders) {
  std::optional<std::pmr::string> text = hover_markdown(element, folders);
  if (!text) return std::nullopt;
  ::norvex::ide::Hover result;
  result.contents.kind = lsp::MarkupKind::Markdown;
  result.contents.value = std::move(*text);
  return result;
}

}  // namespace norvex::sysml::ide
