#!/usr/bin/env python3
"""Generates the key tables of the JSON model reader from the one property table.

Inputs:
  src/sysml.model/properties.txt    the property table (tools/property_table.py documents it): every keyed
                                    row gives one entry, classified by its reader column, and the lines
                                    "+ <standard> <internal>" give the keys that only the reader knows
  src/sysml.model/metaclasses.json  metaclass identifiers and names

The reader column of a row, between angle brackets after its key columns:
  <data NAME>              category 0, a data attribute (one of DATA_ATTRIBUTES)
  <literal>                category 4, the value of a literal expression
  <owned> / <owned Kind+>  category 3, owned elements; with a kind, only on that kind or a subtype
  <node SLOT>              category 1, a reference in that slot (one of NODE_SLOTS)
  <node SLOT =Kind>        category 5, only on exactly that metaclass
  <node SLOT Kind+>        category 6, only on that metaclass or a subtype
A keyed row without one is category 2: the reader accepts the key and ignores its value.

Outputs (under --include-dir):
  sysml.serde/generated/reader_enums.hpp   `DataAttribute` and `NodeSlot` with their names
  sysml.serde/generated/reader_tables.hpp  the standard and internal key tables (the same entries, keyed by
                                           the camelCase name and by the snake_case name that the writer
                                           writes) and the metaclasses by name, sorted for a binary search

Entries that the reader applies come first, in table order, then the ignored ones, so that the first entry
of a key, which the maps keep, is the one that does something. Files are rewritten only when they change.
"""

import argparse
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import generate_metaclasses as metaclasses  # noqa: E402
import property_table  # noqa: E402

HEADER = "// Generated from src/sysml.model/properties.txt and src/sysml.model/metaclasses.json " \
         "by tools/generate_attribute_maps.py; do not edit.\n"
ENUMS = os.path.join("sysml.serde", "generated", "reader_enums.hpp")
TABLES = os.path.join("sysml.serde", "generated", "reader_tables.hpp")

DATA_ATTRIBUTES = [
    "body", "declared_name", "declared_short_name", "direction", "element_id", "imports_all", "is_abstract",
    "is_composite", "is_default", "is_derived", "is_end", "is_implied", "is_implied_included", "is_individual",
    "is_initial", "is_initial_node", "is_negated", "is_unique", "is_ordered", "is_parallel", "is_portion",
    "is_constant", "is_variable", "is_recursive", "is_reference", "is_standard", "is_sufficient",
    "is_variation", "kind", "language", "literal", "locale", "name", "operator", "portion_kind", "short_name",
    "visibility"]
NODE_SLOTS = [
    "crossing_feature", "prefixes", "heritage", "multiplicity", "type_relationships", "value", "about",
    "transition_source", "transition_link_source", "payload", "ends", "messages", "trigger", "guard", "effect",
    "transition_succession", "transition_link", "source", "target", "target_member", "assigned_value",
    "client", "supplier", "condition", "variable", "sequence", "body", "until", "else", "then", "range",
    "sender", "receiver", "satisfaction_subject", "terminate", "reference", "children", "result"]
CATEGORIES = ["data", "node", "ignored", "owned", "literal", "node_exact", "node_subtypes"]
CPP_KEYWORDS = property_table.CPP_KEYWORDS | {"else"}


def cpp_name(name):
    return name + "_" if name in CPP_KEYWORDS else name


def internal_key(standard, plural):
    """The snake_case key of a camelCase one: "_" and the small letter for each capital, "s" for lists."""
    if standard == "operator":
        return "operator_"
    key = re.sub(r"[A-Z]", lambda m: "_" + m.group(0).lower(), standard)
    return key + "s" if plural else key


def node_payload(slot, where):
    if slot not in NODE_SLOTS:
        raise property_table.DataError(f"{where}: unknown slot '{slot}'")
    return NODE_SLOTS.index(slot) | (1 << 8)


def metaclass_id(name, data, where):
    if name not in data["by_name"]:
        raise property_table.DataError(f"{where}: unknown metaclass '{name}'")
    return data["by_name"][name]["id"]


def classify(words, data, where):
    """(category, payload) of a reader column."""
    kind, args = words[0], words[1:]
    if kind == "data" and len(args) == 1:
        if args[0] not in DATA_ATTRIBUTES:
            raise property_table.DataError(f"{where}: unknown data attribute '{args[0]}'")
        return 0, DATA_ATTRIBUTES.index(args[0])
    if kind == "literal" and not args:
        return 4, 0
    if kind == "owned" and len(args) <= 1:
        if not args:
            return 3, 0
        if not args[0].endswith("+"):
            raise property_table.DataError(f"{where}: an owned condition is a kind with its subtypes, 'Kind+'")
        return 3, metaclass_id(args[0][:-1], data, where) | (1 << 8)
    if kind == "node" and len(args) == 1:
        return 1, node_payload(args[0], where)
    if kind == "node" and len(args) == 2:
        payload = node_payload(args[0], where)
        if args[1].startswith("="):
            return 5, payload | (metaclass_id(args[1][1:], data, where) << 24)
        if args[1].endswith("+"):
            return 6, payload | (metaclass_id(args[1][:-1], data, where) << 24)
    raise property_table.DataError(f"{where}: malformed reader column <{' '.join(words)}>")


def entries(blocks, reader_only, data):
    """[{standard, internal, category, payload}] in the order of the tables."""
    applied, ignored = [], []
    for b, r in property_table.keyed_rows(blocks):
        where = f"{b['name']}.{r['name']}"
        internal = r["key"]["internal"]
        if internal not in (internal_key(r["name"], False), internal_key(r["name"], True)):
            raise property_table.DataError(f"{where}: the key '{internal}' does not follow the naming rule")
        category, payload = classify(r["reader"], data, where) if r["reader"] else (2, 0)
        (ignored if category == 2 else applied).append(
            {"standard": r["name"], "internal": internal, "category": category, "payload": payload})
    for standard, internal in reader_only:
        ignored.append({"standard": standard, "internal": internal, "category": 2, "payload": 0})
    return applied + ignored


def cpp_string(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def gen_enums():
    out = [HEADER, "#pragma once\n",
           "// The data attributes and node slots of the JSON model reader, with the names that messages print.\n\n",
           "#include <array>\n#include <cstdint>\n#include <string_view>\n\n",
           "namespace norvex::sysml::serde {\n\n",
           "// A data value of an element that a key of category data or literal sets.\n",
           "enum class DataAttribute : std::uint8_t {\n"]
    out += [f"  {cpp_name(n)} = {i},\n" for i, n in enumerate(DATA_ATTRIBUTES)]
    out.append("};\n\n// The role in which a referenced or owned element is attached to the element being read.\n"
               "enum class NodeSlot : std::uint8_t {\n")
    out += [f"  {cpp_name(n)} = {i},\n" for i, n in enumerate(NODE_SLOTS)]
    out.append("};\n\n")
    for name, values in (("data_attribute", DATA_ATTRIBUTES), ("node_slot", NODE_SLOTS)):
        out.append(f"inline constexpr std::array<std::string_view, {len(values)}> {name}_names{{\n")
        out += [f"    {cpp_string(n)},\n" for n in values]
        out.append("};\n\n")
    out.append("}  // namespace norvex::sysml::serde\n")
    return "".join(out)


def gen_tables(rows, data):
    out = [HEADER, "#pragma once\n",
           "// The key tables of the JSON model reader and the metaclasses by name; included by the reader's\n"
           "// own units only.\n\n",
           "#include <array>\n#include <cstddef>\n#include <string_view>\n\n",
           "#include \"sysml.model/generated/types.hpp\"\n#include \"sysml.serde/attribute_map.hpp\"\n\n",
           "namespace norvex::sysml::serde::detail {\n\n",
           f"inline constexpr std::size_t key_table_size = {len(rows)};\n\n"]
    for table, field in (("standard", "standard"), ("internal", "internal")):
        out.append(f"inline constexpr std::array<KeyTableEntry, key_table_size> {table}_key_table{{{{\n")
        for r in rows:
            out.append(f"    {{{cpp_string(r[field])}, AttributeCode{{0x{r['payload']:08x}u, "
                       f"AttributeCategory::{CATEGORIES[r['category']]}}}}},\n")
        out.append("}};\n\n")
    names = sorted((m["name"], m["name"]) for m in data["metaclasses"])
    out.append("struct MetaclassByName {\n  std::string_view name;\n  Types type;\n};\n\n"
               f"inline constexpr std::array<MetaclassByName, {len(names)}> metaclasses_by_name{{{{\n")
    out += [f"    {{{cpp_string(n)}, Types::{t}}},\n" for n, t in names]
    out.append("}};\n\n}  // namespace norvex::sysml::serde::detail\n")
    return "".join(out)


def load(data_path, metaclasses_path):
    data = metaclasses.load(metaclasses_path)
    with open(data_path, encoding="utf-8") as f:
        text = f.read()
    blocks = property_table.parse(text, data, metaclasses.mask)
    return entries(blocks, property_table.reader_only_rows(text), data), data


def main(argv=None):
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--data", required=True, help="properties.txt")
    p.add_argument("--metaclasses", required=True, help="metaclasses.json")
    p.add_argument("--include-dir", required=True)
    args = p.parse_args(argv)
    try:
        rows, data = load(args.data, args.metaclasses)
        metaclasses.write_if_changed(os.path.join(args.include_dir, ENUMS), gen_enums())
        metaclasses.write_if_changed(os.path.join(args.include_dir, TABLES), gen_tables(rows, data))
    except (property_table.DataError, metaclasses.DataError, KeyError, ValueError) as e:
        sys.stderr.write(f"{args.data}: {e}\n")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
