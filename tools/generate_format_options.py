#!/usr/bin/env python3
"""Generates the model printer's formatting options from src/sysml.printer/format_options.json.

Input:
  src/sysml.printer/format_options.json   the option enumerations and the fields of FormatOptions, in order,
                                          with their types, defaults, preserve flags, documentation and the
                                          way the IDE formatter settings map onto them

Output (under --include-dir):
  sysml.printer/generated/format_options.hpp   the enumerations with their value names, FormatPreserved<T>,
                                               FormatOptions with its defaults, the table of fields
                                               (name, type name, preserved) in declaration order, the
                                               number of values of each enumeration and a visitor over
                                               every field

The same data file feeds the Python printer bindings and the IDE settings; the file is rewritten only when
its content changes, so an unchanged data file rebuilds nothing.
"""

import argparse
import json
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from generate_metaclasses import write_if_changed  # noqa: E402

HEADER = "// Generated from src/sysml.printer/format_options.json by tools/generate_format_options.py; do not edit.\n"
OUTPUT = os.path.join("sysml.printer", "generated", "format_options.hpp")
IDENTIFIER = re.compile(r"^[a-z_][a-z0-9_]*$")
TYPE_NAME = re.compile(r"^[A-Z][A-Za-z0-9]*$")
VALUE_NAME = re.compile(r"^[a-z][a-z0-9-]*$")
CPP_KEYWORDS = {"and", "auto", "bool", "break", "case", "catch", "char", "class", "const", "continue", "default",
                "delete", "do", "double", "else", "enum", "explicit", "export", "extern", "false", "float", "for",
                "friend", "goto", "if", "inline", "int", "long", "namespace", "new", "not", "operator", "or",
                "private", "protected", "public", "register", "return", "short", "signed", "sizeof", "static",
                "struct", "switch", "template", "this", "throw", "true", "try", "typedef", "union", "unsigned",
                "using", "virtual", "void", "volatile", "while", "xor", "NULL"}
IDE_KEYS = {"from", "per_language", "from_per_language", "fixed"}


class DataError(Exception):
    pass


def enumerator(value):
    """The C++ enumerator of a value name: dashes become underscores, keywords get a trailing underscore."""
    name = value.replace("-", "_")
    return name + "_" if name in CPP_KEYWORDS else name


def validate(data):
    """Checks the catalogue and returns (enums by name, fields); raises DataError with a message."""
    if not isinstance(data, dict) or "enums" not in data or "fields" not in data:
        raise DataError("the catalogue needs 'enums' and 'fields'")
    enums = {}
    for entry in data["enums"]:
        name = entry.get("name")
        if not isinstance(name, str) or not TYPE_NAME.match(name):
            raise DataError(f"bad enumeration name {name!r}")
        if name in enums or name == "bool":
            raise DataError(f"enumeration '{name}' declared twice")
        values = entry.get("values")
        if not isinstance(values, list) or not values or len(values) > 256:
            raise DataError(f"enumeration '{name}' needs 1 to 256 values")
        for value in values:
            if not isinstance(value, str) or not VALUE_NAME.match(value):
                raise DataError(f"enumeration '{name}': bad value name {value!r}")
        if len(set(map(enumerator, values))) != len(values):
            raise DataError(f"enumeration '{name}' repeats a value")
        enums[name] = entry
    fields = data["fields"]
    if not isinstance(fields, list) or not fields:
        raise DataError("'fields' must be a non-empty list")
    seen = set()
    for field in fields:
        name = field.get("name")
        if not isinstance(name, str) or not IDENTIFIER.match(name) or name in CPP_KEYWORDS:
            raise DataError(f"bad field name {name!r}")
        if name in seen:
            raise DataError(f"field '{name}' declared twice")
        seen.add(name)
        type_name = field.get("type")
        default = field.get("default")
        if type_name == "bool":
            if not isinstance(default, bool):
                raise DataError(f"field '{name}': a bool needs true or false as default")
            if field.get("preserve") is not None:
                raise DataError(f"field '{name}': a bool cannot be preserved")
        elif type_name in enums:
            if default not in enums[type_name]["values"]:
                raise DataError(f"field '{name}': default {default!r} is not a value of {type_name}")
            if field.get("preserve") not in (None, True, False):
                raise DataError(f"field '{name}': preserve must be a bool")
        else:
            raise DataError(f"field '{name}': unknown type {type_name!r}")
        if not isinstance(field.get("doc"), str) or not field["doc"]:
            raise DataError(f"field '{name}' needs a doc text")
    by_name = {field["name"]: field for field in fields}
    for field in fields:
        ide = field.get("ide")
        if ide is None:
            continue
        if not isinstance(ide, dict) or len(ide) != 1 or not set(ide) <= IDE_KEYS:
            raise DataError(f"field '{field['name']}': 'ide' takes exactly one of {sorted(IDE_KEYS)}")
        for key in ("from", "from_per_language"):
            other = ide.get(key)
            if other is None:
                continue
            if other not in by_name or by_name[other]["type"] != field["type"]:
                raise DataError(f"field '{field['name']}': ide {key} names no field of its type")
            if key == "from_per_language" and not by_name[other].get("ide", {}).get("per_language"):
                raise DataError(f"field '{field['name']}': '{other}' has no per-language settings")
        if "fixed" in ide:
            fixed = ide["fixed"]
            if field["type"] == "bool" or fixed.get("value") not in enums[field["type"]]["values"]:
                raise DataError(f"field '{field['name']}': bad fixed ide value")
    return enums, fields


def comment_lines(text, indent):
    words, lines, line = text.split(), [], ""
    for word in words:
        if line and len(indent) + 3 + len(line) + 1 + len(word) > 110:
            lines.append(line)
            line = word
        else:
            line = f"{line} {word}" if line else word
    if line:
        lines.append(line)
    return [f"{indent}// {line}" for line in lines]


def cpp_type(field):
    if field["type"] == "bool":
        return "bool"
    if field.get("preserve") is not None:
        return f"FormatPreserved<{field['type']}>"
    return field["type"]


def cpp_default(field):
    if field["type"] == "bool":
        return "true" if field["default"] else "false"
    value = f"{field['type']}::{enumerator(field['default'])}"
    if field.get("preserve") is not None:
        return f"{{{value}, {'true' if field['preserve'] else 'false'}}}"
    return value


def render(data):
    enums, fields = validate(data)
    out = [HEADER.rstrip("\n"), "#pragma once", "",
           "// The structural options of the model printer: the option enumerations, FormatPreserved<T> and",
           "// FormatOptions with its defaults, the table of its fields in declaration order, the number of values",
           "// of each enumeration and a visitor over every field.", "",
           "#include <array>", "#include <cstddef>", "#include <cstdint>", "#include <string_view>", "",
           "namespace norvex::sysml {", ""]
    for name, entry in enums.items():
        out += comment_lines(entry.get("doc", name), "")
        values = ", ".join(f"{enumerator(v)} = {i}" for i, v in enumerate(entry["values"]))
        out.append(f"enum class {name} : std::uint8_t {{ {values} }};")
        names = ", ".join(json.dumps(v) for v in entry["values"])
        out.append(f"inline constexpr std::array<std::string_view, {len(entry['values'])}> {name}_names{{{names}}};")
        out.append(f"// The value's name as the catalogue writes it; \"unknown\" for a value outside the enumeration.")
        out.append(f"constexpr std::string_view to_string({name} value) noexcept {{")
        out.append(f"  const auto index = static_cast<std::size_t>(value);")
        out.append(f"  return index < {name}_names.size() ? {name}_names[index] : std::string_view{{\"unknown\"}};")
        out.append("}")
        out.append("")
    out += [
        "// A choice that repeats the source's own where the printed element has source text and `preserve` is",
        "// set; otherwise `fallback` applies.",
        "template <class T>",
        "struct FormatPreserved {",
        "  T fallback;",
        "  bool preserve;",
        "  friend constexpr bool operator==(const FormatPreserved&, const FormatPreserved&) = default;",
        "};", "",
        "struct FormatOptions {"]
    for field in fields:
        out += comment_lines(field["doc"], "  ")
        out.append(f"  {cpp_type(field)} {field['name']} = {cpp_default(field)};")
    out += ["", "  friend constexpr bool operator==(const FormatOptions&, const FormatOptions&) = default;", "};", ""]
    out += ["// One field of FormatOptions: its name, the name of its type and whether it is a FormatPreserved.",
            "struct FormatOptionField {",
            "  std::string_view name;",
            "  std::string_view type;",
            "  bool preserved;",
            "};", "",
            f"inline constexpr std::array<FormatOptionField, {len(fields)}> format_option_fields{{{{"]
    for field in fields:
        preserved = "true" if field.get("preserve") is not None else "false"
        out.append(f"    {{\"{field['name']}\", \"{field['type']}\", {preserved}}},")
    out += ["}};", ""]
    out += ["// The number of values of each enumeration (zero for any other type).",
            "template <class T>",
            "inline constexpr std::size_t format_value_count = 0;"]
    for name, entry in enums.items():
        out.append("template <>")
        out.append(f"inline constexpr std::size_t format_value_count<{name}> = {len(entry['values'])};")
    out += ["",
            "// Calls `visit(name, field)` for every field of the options in declaration order, so that code which",
            "// treats every option alike (settings readers, option sweeps) cannot miss one.",
            "template <class Options, class Visitor>",
            "constexpr void visit_format_options(Options& options, Visitor&& visit) {"]
    for field in fields:
        out.append(f"  visit(std::string_view{{\"{field['name']}\"}}, options.{field['name']});")
    out += ["}", "", "}  // namespace norvex::sysml", ""]
    return "\n".join(out)


def load(path):
    with open(path, encoding="utf-8") as f:
        return json.load(f)


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--options", required=True, help="path of format_options.json")
    p.add_argument("--include-dir", required=True, help="root of the generated headers")
    p.add_argument("--list", action="store_true", help="print the output file and stop")
    p.add_argument("--stamp", help="file touched after a successful run")
    args = p.parse_args()
    target = os.path.join(args.include_dir, OUTPUT)
    if args.list:
        print(target, end="")
        return 0
    try:
        text = render(load(args.options))
    except (DataError, OSError, json.JSONDecodeError) as error:
        print(f"generate_format_options.py: {error}", file=sys.stderr)
        return 1
    write_if_changed(target, text)
    if args.stamp:
        with open(args.stamp, "w", encoding="utf-8"):
            pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
