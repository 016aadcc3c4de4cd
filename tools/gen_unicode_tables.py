#!/usr/bin/env python3
"""Generate the Unicode tables of the text and file-system utilities.

Reads the Unicode character database as Debian's unicode-data package installs it, and the
display-width overrides of unicode_width_overrides.txt beside this script, and writes three C++
headers:

  core/detail/width_table.hpp          display-width classes of code-point ranges
  core/detail/grapheme_break_table.hpp grapheme-cluster break properties (UAX #29)
  core/detail/printable_table.hpp      printable code points (what JSON text writes without escaping)
  fs/detail/case_folding_table.hpp     full case folding (statuses C and F)

Usage: gen_unicode_tables.py <unicode data dir> <output include dir>
"""

import os
import sys

# Width classes, in order of precedence: a code point takes the first class that claims it.
NON_PRINTING, NONCHARACTER, COMBINING, PRIVATE_USE, WIDE, AMBIGUOUS = range(6)
CLASS_NAMES = ["non_printing", "noncharacter", "combining", "private_use", "wide", "ambiguous"]

NON_PRINTING_CATEGORIES = {"Cc", "Cf", "Zl", "Zp", "Cs"}
# Spacing marks are counted with the other marks: they draw onto their base character.
COMBINING_CATEGORIES = {"Mn", "Mc", "Me"}
# Classes given per code point where the derived ones are not what terminals show.
OVERRIDES_FILE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "unicode_width_overrides.txt")
# Unassigned code points of these blocks default to wide (header of EastAsianWidth.txt).
WIDE_DEFAULT_BLOCKS = [(0x3400, 0x4DBF), (0x4E00, 0x9FFF), (0xF900, 0xFAFF),
                       (0x20000, 0x2FFFD), (0x30000, 0x3FFFD)]

# Code points of these categories are not printable; the space is the one exception.
NOT_PRINTABLE_CATEGORIES = {"Cc", "Cf", "Cs", "Co", "Cn", "Zl", "Zp", "Zs"}

GRAPHEME_PROPERTIES = ["Other", "CR", "LF", "Control", "Extend", "ZWJ", "Regional_Indicator",
                       "Prepend", "SpacingMark", "L", "V", "T", "LV", "LVT"]


def read_ranges(path):
    """Yields (first, last, fields) for every data line of a UCD property file."""
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            fields = [p.strip() for p in line.split(";")]
            first, _, last = fields[0].partition("..")
            yield int(first, 16), int(last or first, 16), fields[1:]


def general_categories(data_dir):
    categories = {}
    range_start = None
    with open(os.path.join(data_dir, "UnicodeData.txt"), encoding="utf-8") as f:
        for line in f:
            fields = line.split(";")
            cp = int(fields[0], 16)
            if fields[1].endswith(", First>"):
                range_start = cp
                continue
            if fields[1].endswith(", Last>"):
                for c in range(range_start, cp + 1):
                    categories[c] = fields[2]
                continue
            categories[cp] = fields[2]
    return categories


def merge(classified):
    """Turns (code point, value) pairs in ascending order into maximal ranges of equal value."""
    ranges = []
    for cp, value in classified:
        if ranges and ranges[-1][2] == value and ranges[-1][1] == cp - 1:
            ranges[-1][1] = cp
        else:
            ranges.append([cp, cp, value])
    return ranges


def width_ranges(data_dir):
    categories = general_categories(data_dir)
    east_asian = {}
    for first, last in WIDE_DEFAULT_BLOCKS:
        for c in range(first, last + 1):
            east_asian[c] = "W"
    for first, last, fields in read_ranges(os.path.join(data_dir, "EastAsianWidth.txt")):
        for c in range(first, last + 1):
            east_asian[c] = fields[0]
    emoji_presentation = set()
    for first, last, fields in read_ranges(os.path.join(data_dir, "emoji", "emoji-data.txt")):
        if fields[0] == "Emoji_Presentation":
            emoji_presentation.update(range(first, last + 1))
    overrides = {}
    for first, last, fields in read_ranges(OVERRIDES_FILE):
        if fields[0] not in CLASS_NAMES:
            raise ValueError(f"{OVERRIDES_FILE}: unknown width class {fields[0]!r}")
        for c in range(first, last + 1):
            overrides[c] = CLASS_NAMES.index(fields[0])

    def classify(cp):
        if cp in overrides:
            return overrides[cp]
        category = categories.get(cp, "Cn")
        if category in NON_PRINTING_CATEGORIES:
            return NON_PRINTING
        if 0xFDD0 <= cp <= 0xFDEF or (cp & 0xFFFE) == 0xFFFE:
            return NONCHARACTER
        if category in COMBINING_CATEGORIES:
            return COMBINING
        if category == "Co":
            return PRIVATE_USE
        width = east_asian.get(cp, "N")
        if width in ("W", "F") or cp in emoji_presentation:
            return WIDE
        if width == "A":
            return AMBIGUOUS
        return None

    classified = ((cp, cls) for cp in range(0x110000) if (cls := classify(cp)) is not None)
    return merge(classified)


def printable_ranges(data_dir):
    """Maximal ranges of printable code points: assigned, not a control, format, surrogate, private-use or
    separator character, the space excepted."""
    categories = general_categories(data_dir)

    def printable(cp):
        return cp == 0x20 or categories.get(cp, "Cn") not in NOT_PRINTABLE_CATEGORIES

    return [(first, last) for first, last, value in merge((cp, printable(cp)) for cp in range(0x110000)) if value]


def grapheme_ranges(data_dir):
    properties = {}
    path = os.path.join(data_dir, "auxiliary", "GraphemeBreakProperty.txt")
    for first, last, fields in read_ranges(path):
        for c in range(first, last + 1):
            properties[c] = GRAPHEME_PROPERTIES.index(fields[0])
    pictographic = set()
    for first, last, fields in read_ranges(os.path.join(data_dir, "emoji", "emoji-data.txt")):
        if fields[0] == "Extended_Pictographic":
            pictographic.update(range(first, last + 1))
    break_ranges = merge(sorted(properties.items()))
    pictographic_ranges = merge((cp, True) for cp in sorted(pictographic))
    return break_ranges, pictographic_ranges


def case_foldings(data_dir):
    foldings = []
    for first, _, fields in read_ranges(os.path.join(data_dir, "CaseFolding.txt")):
        if fields[0] in ("C", "F"):
            foldings.append((first, [int(x, 16) for x in fields[1].split()]))
    foldings.sort()
    return foldings


def unicode_version(data_dir):
    with open(os.path.join(data_dir, "EastAsianWidth.txt"), encoding="utf-8") as f:
        first = f.readline()
    return first.split("-", 1)[1].rsplit(".txt", 1)[0] if "-" in first else "unknown"


def write_text(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


HEADER = "// Generated by tools/gen_unicode_tables.py from the Unicode {version} character database. Do not edit.\n"


def width_header(data_dir, version):
    ranges = width_ranges(data_dir)
    lines = [HEADER.format(version=version), "#pragma once\n", "#include <cstdint>\n",
             "namespace norvex::detail {\n",
             "enum class WidthClass : std::uint8_t { " + ", ".join(CLASS_NAMES) + " };\n",
             "struct WidthRange {\n  char32_t first;\n  char32_t last;\n  WidthClass width_class;\n};\n",
             f"inline constexpr std::uint32_t width_range_count = {len(ranges)};\n",
             "inline constexpr WidthRange width_ranges[width_range_count] = {"]
    for first, last, cls in ranges:
        lines.append(f"  {{0x{first:X}, 0x{last:X}, WidthClass::{CLASS_NAMES[cls]}}},")
    lines.append("};\n")
    lines.append("}  // namespace norvex::detail\n")
    # The directory the table came from, so that tests can check against the same data files.
    lines.append(f'#define NORVEX_UNICODE_DATA_DIR "{data_dir}"\n')
    return "\n".join(lines)


def grapheme_header(data_dir, version):
    break_ranges, pictographic_ranges = grapheme_ranges(data_dir)
    lines = [HEADER.format(version=version), "#pragma once\n", "#include <cstdint>\n",
             "namespace norvex::detail {\n",
             "enum class GraphemeBreak : std::uint8_t { " + ", ".join(
                 "other" if p == "Other" else p.lower() for p in GRAPHEME_PROPERTIES) + " };\n",
             "struct GraphemeBreakRange {\n  char32_t first;\n  char32_t last;\n  GraphemeBreak property;\n};\n",
             "struct CodePointRange {\n  char32_t first;\n  char32_t last;\n};\n",
             f"inline constexpr GraphemeBreakRange grapheme_break_ranges[{len(break_ranges)}] = {{"]
    for first, last, prop in break_ranges:
        name = GRAPHEME_PROPERTIES[prop]
        name = "other" if name == "Other" else name.lower()
        lines.append(f"  {{0x{first:X}, 0x{last:X}, GraphemeBreak::{name}}},")
    lines.append("};\n")
    lines.append(f"inline constexpr CodePointRange extended_pictographic_ranges[{len(pictographic_ranges)}] = {{")
    for first, last, _ in pictographic_ranges:
        lines.append(f"  {{0x{first:X}, 0x{last:X}}},")
    lines.append("};\n")
    lines.append("}  // namespace norvex::detail\n")
    return "\n".join(lines)


def printable_header(data_dir, version):
    ranges = printable_ranges(data_dir)
    lines = [HEADER.format(version=version), "#pragma once\n", "#include <cstdint>\n",
             "namespace norvex::detail {\n",
             "struct PrintableRange {\n  char32_t first;\n  char32_t last;\n};\n",
             f"inline constexpr std::uint32_t printable_range_count = {len(ranges)};\n",
             "inline constexpr PrintableRange printable_ranges[printable_range_count] = {"]
    for first, last in ranges:
        lines.append(f"  {{0x{first:X}, 0x{last:X}}},")
    lines.append("};\n")
    lines.append("}  // namespace norvex::detail\n")
    return "\n".join(lines)


def case_folding_header(data_dir, version):
    foldings = case_foldings(data_dir)
    lines = [HEADER.format(version=version), "#pragma once\n", "#include <cstdint>\n",
             "namespace norvex::fs::detail {\n",
             "// A code point and its full case folding, one to three code points (unused ones are 0).",
             "struct CaseFolding {\n  char32_t code_point;\n  char32_t folded[3];\n};\n",
             f"inline constexpr CaseFolding case_foldings[{len(foldings)}] = {{"]
    for cp, folded in foldings:
        padded = folded + [0] * (3 - len(folded))
        lines.append(f"  {{0x{cp:X}, {{" + ", ".join(f"0x{c:X}" for c in padded) + "}},")
    lines.append("};\n")
    lines.append("}  // namespace norvex::fs::detail\n")
    return "\n".join(lines)


def main(argv):
    if len(argv) != 3:
        sys.stderr.write(__doc__)
        return 2
    data_dir, out_dir = argv[1], argv[2]
    version = unicode_version(data_dir)
    write_text(os.path.join(out_dir, "core", "detail", "width_table.hpp"),
                     width_header(data_dir, version))
    write_text(os.path.join(out_dir, "core", "detail", "grapheme_break_table.hpp"),
                     grapheme_header(data_dir, version))
    write_text(os.path.join(out_dir, "core", "detail", "printable_table.hpp"),
                     printable_header(data_dir, version))
    write_text(os.path.join(out_dir, "fs", "detail", "case_folding_table.hpp"),
                     case_folding_header(data_dir, version))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
