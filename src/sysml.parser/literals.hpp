#pragma once
// The builder forms of the literal parsers: they read a literal token's text from the build's source,
// parse it with the strict parsers of core/number_parsing.hpp and always return a value. A number
// beyond its type's range gives the clamped value and a "truncation-warning"; text that does not parse
// gives 0 (or false) and a "parsing-error". Both are diagnostics at the token; the walk goes on.

#include <charconv>
#include <cstdint>

#include "basic_parser/source_file_builder.hpp"
#include "core/number_parsing.hpp"

namespace norvex::sysml {

std::uint64_t parse_as_u64(SourceFileBuilder& builder, const CstNode& node);
std::int64_t parse_as_i64(SourceFileBuilder& builder, const CstNode& node);
double parse_as_double(SourceFileBuilder& builder, const CstNode& node,
                       std::chars_format format = std::chars_format::general);
bool parse_as_bool(SourceFileBuilder& builder, const CstNode& node,
                   BooleanCase letter_case = BooleanCase::lower);

}  // namespace norvex::sysml
