#pragma once

// Helpers shared by the pretty-printer tests: short builders and printing to a string.

#include <string>
#include <string_view>
#include <vector>

#include "pprinter/doc.hpp"
#include "pprinter/print.hpp"

namespace norvex::pprinter::testing {

// A configuration without the final line end, so that expected texts show only the layout.
inline PrinterConfig width(std::uint32_t line_width) {
  PrinterConfig config;
  config.line_width = line_width;
  config.add_final_newline = false;
  return config;
}

inline std::string print_to_string(const CommandRef<>& root, const PrinterConfig& config = width(100),
                                   PrintStart start = {}) {
  Printer printer;
  return printer.print(root, config, start).text();
}

// Builds documents tersely: `b.cat({b.t("a"), b.doc.line(), b.t("b")})`.
struct Builder {
  Doc doc;

  CommandRef<> t(std::string_view text) { return doc.text(text); }
  CommandRef<> cat(const std::vector<CommandRef<>>& items) { return doc.concat(items); }
  CommandRef<> group(const std::vector<CommandRef<>>& items, GroupOptions options = {}) {
    return doc.group(doc.concat(items), std::move(options));
  }
};

}  // namespace norvex::pprinter::testing
