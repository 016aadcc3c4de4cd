#!/usr/bin/env python3
"""Generates the attribute keys of the JSON model writer from the one property table.

Inputs:
  src/sysml.model/properties.txt    the property table (tools/property_table.py documents it); every row
                                    with key columns of its own gives one key
  src/sysml.model/metaclasses.json  metaclass identifiers and generalizations

Output (under --include-dir):
  sysml.serde/generated/attribute_keys.hpp  `attribute_key_table`, one `AttributeKey` per metaclass that
                                            declares a property and that property, in table order, and
                                            `keys::<Metaclass>::<property>`, a reference to each record

The file is rewritten only when its content changes.
"""

import argparse
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import generate_metaclasses as metaclasses  # noqa: E402
import property_table  # noqa: E402

HEADER = "// Generated from src/sysml.model/properties.txt and src/sysml.model/metaclasses.json " \
         "by tools/generate_attribute_keys.py; do not edit.\n"
OUTPUT = os.path.join("sysml.serde", "generated", "attribute_keys.hpp")


def load(data_path, metaclasses_path):
    data = metaclasses.load(metaclasses_path)
    with open(data_path, encoding="utf-8") as f:
        return property_table.parse(f.read(), data, metaclasses.mask)


def records(blocks):
    """One record per row with a key of its own: {metaclass, name, internal, derived, optional, owned, list}."""
    return [{"metaclass": b["name"], "name": r["name"], "list": r["list"], **r["key"]}
            for b, r in property_table.keyed_rows(blocks)]


def cpp_bool(value):
    return "true" if value else "false"


def gen_header(blocks):
    keys = records(blocks)
    out = [HEADER, "#pragma once\n",
           "// The attribute keys of the JSON model writer: one record per metaclass that declares a property\n"
           "// and that property, in the order of the property table, and a named reference to each.\n\n",
           "#include <array>\n#include <cstddef>\n\n#include \"sysml.serde/attribute_key.hpp\"\n\n",
           "namespace norvex::sysml::serde {\n\n",
           f"inline constexpr std::size_t attribute_key_count = {len(keys)};\n\n",
           "// Fields: standard name, internal name, derived, filtered, optional, owned.\n",
           "inline constexpr std::array<AttributeKey, attribute_key_count> attribute_key_table{{\n"]
    for k in keys:
        out.append(f"    {{\"{k['name']}\", \"{k['internal']}\", {cpp_bool(k['derived'])}, true, "
                   f"{cpp_bool(k['optional'])}, {cpp_bool(k['owned'])}}},  // {k['metaclass']}\n")
    out.append("}};\n\n// The record of each property, under its declaring metaclass.\nnamespace keys {\n")
    index = 0
    for b in blocks:
        mine = [r for r in b["rows"] if r["key"] is not None]
        if not mine:
            continue
        out.append(f"namespace {b['name']} {{\n")
        for r in mine:
            out.append(f"inline constexpr const AttributeKey& {property_table.member_name(r['name'])} = "
                       f"attribute_key_table[{index}];\n")
            index += 1
        out.append(f"}}  // namespace {b['name']}\n")
    out.append("}  // namespace keys\n\n}  // namespace norvex::sysml::serde\n")
    return "".join(out)


def main(argv=None):
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--data", required=True, help="properties.txt")
    p.add_argument("--metaclasses", required=True, help="metaclasses.json")
    p.add_argument("--include-dir", required=True)
    args = p.parse_args(argv)
    try:
        blocks = load(args.data, args.metaclasses)
        metaclasses.write_if_changed(os.path.join(args.include_dir, OUTPUT), gen_header(blocks))
    except (property_table.DataError, metaclasses.DataError, KeyError, ValueError) as e:
        sys.stderr.write(f"{args.data}: {e}\n")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
