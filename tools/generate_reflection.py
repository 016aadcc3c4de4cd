#!/usr/bin/env python3
"""Generates the reflection property tables and accessors of src/sysml.interpreter from its data file.

Inputs:
  src/sysml.model/properties.txt    the one property table (tools/property_table.py reads it): per
                                    metaclass (in build order) its accepted kinds, its model class and,
                                    per property, its family and reader
  src/sysml.model/metaclasses.json  metaclass identifiers and the subtype trees

The table holds one block per metaclass:

  = <Metaclass> <group> [class=<model class>] [accepts=<Kind>+,<Kind>,...]
  <camelCaseName> <family>[<option>] {<key columns>} <C++ expression over `e`, the element as its model class>

The key columns are the JSON writer's; rows whose expression is "-" are not reflected and are left out here.

`<Kind>+` stands for the metaclass and all its subtypes, `<Kind>` for the metaclass alone; accepts
defaults to the block's metaclass and its subtypes. Families: flag, string, optional_string,
identifier, qualified_name, string_list, enumeration (the reader takes `e` and the library cache
`lib`), number, operator_name, element, elements, visited (option `relation` collects the
relationships), type_walk (option: the kinds kept, as for accepts; none keeps every type), first_type
(an element: the first type that type_walk would keep; its kinds are required).

Outputs (headers under --include-dir, sources under --source-dir):
  sysml.interpreter/generated/reflection_names.hpp  the interned-name providers
  sysml.interpreter/generated/reflection_tables.hpp the table builders (internal to the directory
                                                    build), the directory fill and the block size
  reflection_names.cpp                              the providers, one per distinct name
  reflection_<group>.cpp                            the accessors and builders of one group
  reflection_directory.cpp                          the fill of the 175 slots in build order

Files are rewritten only when their content changes.
"""

import argparse
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import generate_metaclasses as metaclasses  # noqa: E402
import property_table  # noqa: E402

HEADER = "// Generated from src/sysml.model/properties.txt and src/sysml.model/metaclasses.json " \
         "by tools/generate_reflection.py; do not edit.\n"
GROUPS = property_table.GROUPS
# Bytes of the map's storage per table: groups of fifteen 16-byte entries and 16 bytes of metadata,
# two groups from the first entry, doubling when an insertion would fill every slot. Growth abandons the
# old storage to the monotonic resource, so each size counts.
GROUP_BYTES = 256

DataError = property_table.DataError


snake = property_table.member_name


def parse(text, data):
    """The blocks of the table with their reflected rows only: [{name, id, group, cls, mask, rows}]."""
    blocks = property_table.parse(text, data, metaclasses.mask)
    for b in blocks:
        b["rows"] = property_table.reflected_rows(b)
    return blocks


def table_bytes(count):
    if count == 0:
        return 0
    total, groups = 0, 0
    for inserted in range(1, count + 1):
        if groups == 0 or inserted > groups * 15 - 1:
            groups = 2 if groups == 0 else groups * 2
            total += groups * GROUP_BYTES
    return total


def names_of(blocks):
    names = []
    for b in blocks:
        for r in b["rows"]:
            if r["name"] not in names:
                names.append(r["name"])
    return names


def gen_names_hpp(blocks):
    out = [HEADER, "#pragma once\n// The interned property names of the reflection tables: one provider per distinct name,\n"
           "// built once on first call and released at exit; every call returns a new reference.\n\n",
           '#include "core/string_id.hpp"\n\nnamespace norvex::sysml::vm::reflect::names {\n\n']
    for n in names_of(blocks):
        out.append(f"StringID {snake(n)}();\n")
    out.append("\n}  // namespace norvex::sysml::vm::reflect::names\n")
    return "".join(out)


def gen_names_cpp(blocks):
    out = [HEADER, '#include "sysml.interpreter/generated/reflection_names.hpp"\n\n',
           "namespace norvex::sysml::vm::reflect::names {\n\n"]
    for n in names_of(blocks):
        out.append(f"StringID {snake(n)}() {{\n  static const StringID name{{std::string_view{{\"{n}\"}}}};\n"
                   f"  return name;\n}}\n")
    out.append("\n}  // namespace norvex::sysml::vm::reflect::names\n")
    return "".join(out)


def gen_tables_hpp(blocks):
    size = sum(table_bytes(len(b["rows"])) for b in blocks)
    out = [HEADER, "#pragma once\n// The builders of the 175 property tables, internal to the directory build that calls each once\n"
           "// under its guard, and the storage the tables need from the reflection resource.\n\n",
           '#include <array>\n#include <cstddef>\n\n#include "sysml.interpreter/property_tables.hpp"\n\n',
           "namespace norvex::sysml::vm::detail {\n\n",
           f"// The bytes that building every table takes from the resource.\ninline constexpr std::size_t "
           f"reflection_table_bytes = {size};\n",
           f"inline constexpr std::size_t reflection_table_count = {len(blocks)};\n",
           f"inline constexpr std::size_t reflection_entry_count = {sum(len(b['rows']) for b in blocks)};\n",
           f"inline constexpr std::size_t reflection_name_count = {len(names_of(blocks))};\n\n",
           "// Builds every table in build order into the slot of its metaclass.\n"
           "void fill_property_tables(std::array<const PropertyTable*, metaclass_count>& slots);\n\n",
           "}  // namespace norvex::sysml::vm::detail\n\nnamespace norvex::sysml::vm::reflect {\n"]
    for b in blocks:
        out.append(f"namespace {b['name']} {{\nconst PropertyTable* table();\n}}\n")
    out.append("}  // namespace norvex::sysml::vm::reflect\n")
    return "".join(out)


def gen_group_cpp(blocks, group):
    out = [HEADER, f"// The reflection accessors and table builders of the {group} metaclasses.\n\n",
           '#include "sysml.interpreter/generated/reflection_names.hpp"\n',
           '#include "sysml.interpreter/reflection/readers.hpp"\n',
           '#include "sysml.interpreter/generated/reflection_tables.hpp"\n\n',
           "// The readers live apart from the accessors' namespaces, whose names would hide the model's classes.\n",
           "namespace norvex::sysml::vm::readers {\nnamespace {\n"]
    mine = [b for b in blocks if b["group"] == group]
    for b in mine:
        n = b["name"]
        out.append(f"\nconstexpr char accepts_{n}[] = \"{b['mask']}\";\n")
        for r in b["rows"]:
            s = snake(r["name"])
            cls = f"::norvex::sysml::{b['cls']}"
            params = f"const {cls}& e, const stdlib::Cached& lib" if r["family"] == "enumeration" else f"const {cls}& e"
            out.append(f"auto read_{n}_{s}({params}) {{ return {r['source']}; }}\n")
            if r["kinds"]:
                out.append(f"constexpr char kinds_{n}_{s}[] = \"{r['kinds']}\";\n")
    out.append("\n}  // namespace\n}  // namespace norvex::sysml::vm::readers\n\nnamespace norvex::sysml::vm::reflect {\n")
    for b in mine:
        n = b["name"]
        out.append(f"\nnamespace {n} {{\n\n")
        for r in b["rows"]:
            s = snake(r["name"])
            fam = r["family"]
            args = f"Types::{n}, readers::accepts_{n}, &readers::read_{n}_{s}"
            if fam == "visited" and r["relation"]:
                args += ", true"
            if fam in ("type_walk", "first_type"):
                args += f", {'readers::kinds_' + n + '_' + s if r['kinds'] else 'nullptr'}"
            out.append(f"const PropertyAccessor {s} = &family::{fam}<{args}>;\n")
        out.append("\nconst PropertyTable* table() {\n  // The resource first, so that it outlives every table.\n"
                   "  auto* resource = unsafe_refl_resource();\n")
        if b["rows"]:
            entries = ",\n      ".join(f"{{names::{snake(r['name'])}(), {snake(r['name'])}}}" for r in b["rows"])
            out.append(f"  static const PropertyTable table = PropertyTable::from_list({{\n      {entries}}},\n"
                       "      resource);\n")
        else:
            out.append("  static const PropertyTable table = PropertyTable::from_list({}, resource);\n")
        out.append(f"  return &table;\n}}\n\n}}  // namespace {n}\n")
    out.append("\n}  // namespace norvex::sysml::vm::reflect\n")
    return "".join(out)


def gen_directory_cpp(blocks):
    out = [HEADER, '#include "sysml.interpreter/generated/reflection_tables.hpp"\n\n',
           "namespace norvex::sysml::vm::detail {\n\n",
           "void fill_property_tables(std::array<const PropertyTable*, metaclass_count>& slots) {\n",
           "  slots.fill(nullptr);\n"]
    for b in blocks:
        out.append(f"  slots[{b['id']}] = reflect::{b['name']}::table();\n")
    out.append("}\n\n}  // namespace norvex::sysml::vm::detail\n")
    return "".join(out)


def outputs(blocks, include_dir, source_dir):
    gen = os.path.join(include_dir, "sysml.interpreter", "generated")
    files = {
        os.path.join(gen, "reflection_names.hpp"): lambda: gen_names_hpp(blocks),
        os.path.join(gen, "reflection_tables.hpp"): lambda: gen_tables_hpp(blocks),
        os.path.join(source_dir, "reflection_names.cpp"): lambda: gen_names_cpp(blocks),
        os.path.join(source_dir, "reflection_directory.cpp"): lambda: gen_directory_cpp(blocks),
    }
    for g in GROUPS:
        files[os.path.join(source_dir, f"reflection_{g}.cpp")] = (lambda g=g: gen_group_cpp(blocks, g))
    return files


def load(data_path, metaclasses_path):
    data = metaclasses.load(metaclasses_path)
    with open(data_path, encoding="utf-8") as f:
        return parse(f.read(), data)


def main(argv=None):
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--data", required=True, help="properties.txt")
    p.add_argument("--metaclasses", required=True, help="metaclasses.json")
    p.add_argument("--include-dir", required=True)
    p.add_argument("--source-dir", required=True)
    p.add_argument("--list", action="store_true", help="print the output files (';'-separated) and stop")
    p.add_argument("--stamp", help="file touched after a successful run")
    args = p.parse_args(argv)
    try:
        if args.list:
            files = outputs([], args.include_dir, args.source_dir)
            sys.stdout.write(";".join(files))
            return 0
        blocks = load(args.data, args.metaclasses)
        for path, make in outputs(blocks, args.include_dir, args.source_dir).items():
            metaclasses.write_if_changed(path, make())
        if args.stamp:
            with open(args.stamp, "w", encoding="utf-8") as f:
                f.write("")
    except (DataError, metaclasses.DataError, KeyError, ValueError) as e:
        sys.stderr.write(f"{args.data}: {e}\n")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
