#!/usr/bin/env python3
"""Generates the per-metaclass tables of the IDE features (src/sysml.ide) from the model's catalogue.

Input:
  src/sysml.model/metaclasses.json   per metaclass its `symbol_kind`: the name of a value of
                                     `norvex::ide::SymbolKind`, or one of the two rules decided per element:
                                     "feature" (variant, constant, owned or directed feature) and
                                     "callable" (method when owned by a type, else function);
                                     and its `document_symbol_filter`: "offer" (the outline offers the
                                     element), "look_through" (only its children) or "skip" (nothing
                                     of its subtree)

                                     per metaclass its `format_children`: which of an element's children the
                                     formatter can format on their own: "none" (no groups), "namespace" (its
                                     child relationships, then its result expression), "relationship" (the
                                     elements the relationship's body holds) or "relationship_without_list"

Output (under --include-dir):
  sysml.ide/generated/symbol_kinds.hpp      one entry per metaclass id, read by `symbol_kind_of`
  sysml.ide/generated/format_children.hpp   one entry per metaclass id, read by `format_children_of`
  sysml.ide/generated/document_symbol_filter.hpp
                                            one byte per metaclass id, `document_symbol_filter`

The file is rewritten only when its content changes.
"""

import argparse
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import generate_metaclasses as metaclasses  # noqa: E402

HEADER = "// Generated from src/sysml.model/metaclasses.json by tools/generate_ide_tables.py; do not edit.\n"

# The values of norvex::ide::SymbolKind, in value order.
SYMBOL_KINDS = ["Module", "Namespace", "Type", "Package", "Class", "Method", "Property", "Field", "Constructor",
                "Enum", "Interface", "Function", "Variable", "Parameter", "Constant", "String", "Number",
                "Boolean", "Array", "Object", "Key", "Null", "EnumMember", "Struct", "Event", "Operator",
                "TypeParameter", "Macro", "Decorator"]
# Rules that look at the element, with the metaclass every metaclass using them must specialize.
RULES = {"feature": "Feature", "callable": "Feature"}


class DataError(Exception):
    pass


def load(path):
    try:
        data = metaclasses.load(path)
    except metaclasses.DataError as e:
        raise DataError(str(e)) from e
    table = check(data)
    table["document_symbol_filter"] = check_document_symbol_filter(data)
    return table


def check(data):
    """Checks the symbol_kind column and returns one (rule, kind) pair per metaclass id."""
    by_name = data["by_name"]
    entries = []
    for m in data["metaclasses"]:
        value = m.get("symbol_kind")
        if value is None:
            raise DataError(f"{m['name']}: no symbol_kind")
        if value in RULES:
            base = by_name.get(RULES[value])
            if base is None or base["id"] not in m["ancestors"]:
                raise DataError(f"{m['name']}: the {value} rule applies to kinds of {RULES[value]} only")
            entries.append((value, None))
        elif value in SYMBOL_KINDS:
            entries.append(("fixed", value))
        else:
            raise DataError(f"{m['name']}: unknown symbol_kind {value!r}")
    return {"names": [m["name"] for m in data["metaclasses"]], "entries": entries, "data": data,
            "format_children": check_format_children(data)}


# The format_children values, in the order of the generated enumeration, with the metaclass every
# metaclass using them must specialize (None: any).
FORMAT_CHILDREN = {"none": None, "namespace": "Namespace", "relationship": "Relationship",
                   "relationship_without_list": "Relationship"}


def check_format_children(data):
    """Checks the format_children column and returns one value per metaclass id."""
    by_name = data["by_name"]
    namespace = by_name["Namespace"]["id"]
    relationship = by_name["Relationship"]["id"]
    values = []
    for m in data["metaclasses"]:
        value = m.get("format_children")
        if value is None:
            raise DataError(f"{m['name']}: no format_children")
        if value not in FORMAT_CHILDREN:
            raise DataError(f"{m['name']}: unknown format_children {value!r}")
        base = FORMAT_CHILDREN[value]
        if base is not None and by_name[base]["id"] not in m["ancestors"]:
            raise DataError(f"{m['name']}: format_children {value!r} applies to kinds of {base} only")
        if value == "none" and relationship in m["ancestors"]:
            raise DataError(f"{m['name']}: a relationship formats the elements of its body")
        values.append(value)
    return values


def gen_format_children_header(data, values):
    names = [m["name"] for m in data["metaclasses"]]
    enumerators = {"none": "None", "namespace": "Namespace", "relationship": "Relationship",
                   "relationship_without_list": "RelationshipWithoutList"}
    out = [HEADER, "#pragma once\n// Which children of an element of each metaclass id the formatter can format on their own.\n\n",
           "#include <array>\n#include <cstdint>\n\n",
           "namespace norvex::sysml::ide::detail {\n\n",
           "enum class FormatChildren : std::uint8_t { " +
           ", ".join(f"{enumerators[v]} = {i}" for i, v in enumerate(FORMAT_CHILDREN)) + " };\n\n",
           f"inline constexpr std::array<FormatChildren, {len(values)}> format_children_entries{{{{\n"]
    for name, value in zip(names, values):
        out.append(f"    FormatChildren::{enumerators[value]},  // {name}\n")
    out.append("}};\n\n}  // namespace norvex::sysml::ide::detail\n")
    return "".join(out)


# The values of the document_symbol_filter column, in the order of their byte values.
DOCUMENT_SYMBOL_FILTERS = ["offer", "look_through", "skip"]


def check_document_symbol_filter(data):
    """Checks the document_symbol_filter column and returns one byte value per metaclass id."""
    values = []
    for m in data["metaclasses"]:
        value = m.get("document_symbol_filter")
        if value is None:
            raise DataError(f"{m['name']}: no document_symbol_filter")
        if value not in DOCUMENT_SYMBOL_FILTERS:
            raise DataError(f"{m['name']}: unknown document_symbol_filter {value!r}")
        values.append(DOCUMENT_SYMBOL_FILTERS.index(value))
    return values


def gen_document_symbol_filter(table):
    values = table["document_symbol_filter"]
    out = [HEADER, "#pragma once\n// What the outline does with each metaclass id: 0 offer the element, 1 walk only its children,\n",
           "// 2 leave out its whole subtree.\n\n#include <array>\n#include <cstdint>\n\n",
           "namespace norvex::sysml::ide {\n\n",
           f"inline constexpr std::array<std::uint8_t, {len(values)}> document_symbol_filter{{{{\n"]
    for name, value in zip(table["names"], values):
        out.append(f"    {value},  // {name}\n")
    out.append("}};\n\n}  // namespace norvex::sysml::ide\n")
    return "".join(out)


def gen_header(table):
    out = [HEADER, "#pragma once\n// The symbol kind of each metaclass id: a fixed kind, or the rule that decides per element.\n\n",
           "#include <array>\n#include <cstdint>\n\n#include \"basic_ide/features/symbol_kind.hpp\"\n\n",
           "namespace norvex::sysml::ide::detail {\n\n",
           "enum class SymbolKindRule : std::uint8_t { Fixed = 0, Feature = 1, Callable = 2 };\n\n",
           "struct SymbolKindEntry {\n  SymbolKindRule rule;\n  ::norvex::ide::SymbolKind kind;\n};\n\n",
           f"inline constexpr std::array<SymbolKindEntry, {len(table['entries'])}> symbol_kind_entries{{{{\n"]
    for name, (rule, kind) in zip(table["names"], table["entries"]):
        if rule == "fixed":
            out.append(f"    {{SymbolKindRule::Fixed, ::norvex::ide::SymbolKind::{kind}}},  // {name}\n")
        else:
            enumerator = "Feature" if rule == "feature" else "Callable"
            out.append(f"    {{SymbolKindRule::{enumerator}, ::norvex::ide::SymbolKind::Variable}},  // {name}\n")
    out.append("}};\n\n}  // namespace norvex::sysml::ide::detail\n")
    return "".join(out)


def outputs(table, include_dir):
    inc = os.path.join(include_dir, "sysml.ide", "generated")
    return {os.path.join(inc, "symbol_kinds.hpp"): lambda: gen_header(table),
            os.path.join(inc, "format_children.hpp"):
                lambda: gen_format_children_header(table["data"], table["format_children"]),
            os.path.join(inc, "document_symbol_filter.hpp"): lambda: gen_document_symbol_filter(table)}


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--metaclasses", required=True, help="metaclasses.json")
    p.add_argument("--include-dir", required=True)
    p.add_argument("--list", action="store_true", help="print the output files (';'-separated) and stop")
    p.add_argument("--stamp", help="file touched after a successful run")
    args = p.parse_args()
    files = outputs(None, args.include_dir)
    if args.list:
        sys.stdout.write(";".join(files))
        return 0
    try:
        table = load(args.metaclasses)
    except (DataError, KeyError) as e:
        sys.stderr.write(f"generate_ide_tables.py: {e}\n")
        return 1
    for path, make in outputs(table, args.include_dir).items():
        metaclasses.write_if_changed(path, make())
    if args.stamp:
        with open(args.stamp, "w", encoding="utf-8") as f:
            f.write("")
    return 0


if __name__ == "__main__":
    sys.exit(main())
