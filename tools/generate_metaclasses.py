#!/usr/bin/env python3
"""Generates the per-metaclass code of the model from src/sysml.model/metaclasses.json.

Outputs (headers under --include-dir, sources under --source-dir):
  sysml.model/generated/types.hpp            Types enumeration, class declarations, metaclass_of<T>, X-macro
  sysml.model/generated/class/<name>.hpp     one header per metaclass: the hand-written class, or a class
                                             that only inherits its base's behaviour
  sysml.model/generated/all_elements.hpp     every metaclass class
  metaclass_tables.cpp                       names, subtype masks, relationship end types, pool layout
  pool_descriptors_<k>.cpp                   creation and destruction of the concrete metaclasses, in units
  pool_descriptor_table.cpp                  the pool-index-ordered table of those descriptors

Files are rewritten only when their content changes, so an unchanged data file rebuilds nothing.
"""

import argparse
import json
import os
import re
import sys

METACLASS_COUNT = 175
HEADER = "// Generated from src/sysml.model/metaclasses.json by tools/generate_metaclasses.py; do not edit.\n"


class DataError(Exception):
    pass


def snake(name):
    return re.sub(r"(?<!^)(?=[A-Z])", "_", name).lower()


def load(path):
    with open(path, encoding="utf-8") as f:
        data = json.load(f)
    mcs = data["metaclasses"]
    if len(mcs) != METACLASS_COUNT:
        raise DataError(f"expected {METACLASS_COUNT} metaclasses, found {len(mcs)}")
    by_name = {}
    for i, m in enumerate(mcs):
        if m["id"] != i:
            raise DataError(f"metaclass {m['name']} has id {m['id']} at position {i}")
        if m["name"] in by_name:
            raise DataError(f"duplicate metaclass {m['name']}")
        if not re.fullmatch(r"\w+(::\w+)*", m.get("package", "")):
            raise DataError(f"{m['name']}: package must be the qualified name of the library package declaring it")
        by_name[m["name"]] = m
    for m in mcs:
        sup = m["specializes"]
        if m["id"] == 0:
            if sup is not None:
                raise DataError("Element must be the root")
        elif sup not in by_name:
            raise DataError(f"{m['name']} specializes unknown {sup}")
        if m["abstract"] == ("items_per_block" in m):
            raise DataError(f"{m['name']}: concrete metaclasses and only they give items_per_block")
        ends = m.get("relationship_ends")
        if ends:
            for n in ends["sources"] + ends["targets"]:
                if n not in by_name:
                    raise DataError(f"{m['name']}: unknown end metaclass {n}")
    # Ancestors, subtype sets.
    for m in mcs:
        chain, cur = [], m
        while cur is not None:
            chain.append(cur["id"])
            cur = by_name[cur["specializes"]] if cur["specializes"] else None
            if len(chain) > METACLASS_COUNT:
                raise DataError(f"cycle through {m['name']}")
        m["ancestors"] = chain
    for m in mcs:
        m["subtypes"] = sorted(o["id"] for o in mcs if m["id"] in o["ancestors"])
    if len(mcs[0].get("construction_flags", [])) != 7:
        raise DataError("Element needs its seven construction_flags")
    for m in mcs:
        flags = next(mcs[a]["construction_flags"] for a in m["ancestors"] if "construction_flags" in mcs[a])
        if len(flags) != 7 or any(not 0 <= b <= 255 for b in flags):
            raise DataError(f"{m['name']}: construction_flags must be seven bytes")
        m["flags"] = flags
    rel = by_name["Relationship"]["id"]
    for m in mcs:
        m["is_relationship"] = rel in m["ancestors"]
        m["owns"] = any(mcs[a].get("owns_related_element") for a in m["ancestors"])
    pool = 0
    for m in mcs:
        if not m["abstract"]:
            m["pool_index"] = pool
            pool += 1
    data["concrete_count"] = pool
    data["by_name"] = by_name
    return data


def mask(ids):
    chars = ["0"] * METACLASS_COUNT
    for i in ids:
        chars[METACLASS_COUNT - 1 - i] = "1"
    return "".join(chars)


def union_mask(mcs, by_name, names):
    ids = set()
    for n in names:
        ids.update(by_name[n]["subtypes"])
    return mask(ids)


def class_header_path(m):
    return f"sysml.model/generated/class/{snake(m['name'])}.hpp"


def gen_types_hpp(data):
    mcs = data["metaclasses"]
    out = [HEADER, "#pragma once\n\n#include <cstddef>\n#include <cstdint>\n\n"]
    out.append("// Every X(id, Name) pair of the metaclass table, in identifier order.\n")
    out.append("#define NORVEX_SYSML_METACLASSES(X) \\\n")
    out.append(" \\\n".join(f"  X({m['id']}, {m['name']})" for m in mcs))
    out.append("\n\nnamespace norvex::sysml {\n\n")
    out.append("// The one-byte metaclass identifier carried by every element; 175 to 255 name no metaclass.\n")
    out.append("enum class Types : std::uint8_t {\n")
    for m in mcs:
        out.append(f"  {m['name']} = {m['id']},\n")
    out.append("};\n\n")
    out.append(f"inline constexpr std::size_t metaclass_count = {METACLASS_COUNT};\n")
    out.append(f"inline constexpr std::size_t concrete_metaclass_count = {data['concrete_count']};\n\n")
    for m in mcs:
        out.append(f"class {m['name']};\n")
    out.append("\n// The metaclass identifier of an element class.\ntemplate <class T>\nstruct metaclass_of;\n")
    for m in mcs:
        out.append(f"template <>\nstruct metaclass_of<{m['name']}> {{\n"
                   f"  static constexpr Types value = Types::{m['name']};\n}};\n")
    out.append("template <class T>\ninline constexpr Types metaclass_v = metaclass_of<T>::value;\n\n")
    out.append("// Whether a metaclass can have elements of its own.\n")
    out.append("inline constexpr bool is_abstract_metaclass(Types t) noexcept {\n  switch (t) {\n")
    for m in mcs:
        if m["abstract"]:
            out.append(f"    case Types::{m['name']}:\n")
    out.append("      return true;\n    default:\n      return false;\n  }\n}\n\n")
    out.append("}  // namespace norvex::sysml\n")
    return "".join(out)


def gen_class_header(data, m):
    by_name = data["by_name"]
    out = [HEADER, "#pragma once\n\n"]
    if "class_header" in m:
        out.append(f"#include \"{m['class_header']}\"\n")
        return "".join(out)
    if m["specializes"] is None:
        raise DataError("Element needs a hand-written class_header")
    base = m.get("cpp_base") or m["specializes"]
    if "cpp_base" in m:
        out.append(f"#include \"{m['cpp_base_header']}\"\n")
    else:
        out.append(f"#include \"{class_header_path(by_name[m['specializes']])}\"\n")
    out.append("\nnamespace norvex::sysml {\n\n")
    out.append(f"class {m['name']} : public {base} {{\npublic:\n  using {base}::{base.split('::')[-1]};\n}};\n\n")
    out.append("}  // namespace norvex::sysml\n")
    return "".join(out)


def gen_all_elements(data):
    out = [HEADER, "#pragma once\n\n"]
    for m in data["metaclasses"]:
        out.append(f"#include \"{class_header_path(m)}\"\n")
    return "".join(out)


def cstr(s):
    return '"' + s + '"'


def gen_tables(data):
    mcs = data["metaclasses"]
    by_name = data["by_name"]
    out = [HEADER, '#include "sysml.model/metaclass.hpp"\n\nnamespace norvex::sysml::detail {\n\n']
    out.append("const std::array<std::string_view, metaclass_count> type_names{\n")
    out.extend(f"    std::string_view{{{cstr(m['name'])}}},\n" for m in mcs)
    out.append("};\n\n")
    out.append("const char subtype_masks[metaclass_count][metaclass_count + 1]{\n")
    out.extend(f"    {cstr(mask(m['subtypes']))},  // {m['name']}\n" for m in mcs)
    out.append("};\n\n")
    out.append(f"const char owning_relationship_mask[metaclass_count + 1]{{\n    "
               f"{cstr(mask([m['id'] for m in mcs if m['owns']]))}}};\n\n")
    out.append("const std::array<std::array<std::uint8_t, 7>, metaclass_count> construction_flags{{\n")
    for m in mcs:
        out.append("    {" + ", ".join(f"0x{b:02X}" for b in m["flags"]) + f"}},  // {m['name']}\n")
    out.append("}};\n\n")
    out.append("const std::array<MetaclassLayout, metaclass_count> metaclass_layouts{{\n")
    for m in mcs:
        if m["abstract"]:
            out.append(f"    {{no_pool, 0, {cstr('Cannot construct an abstract element of type ' + m['name'])}}},"
                       f"  // {m['name']}\n")
        else:
            out.append(f"    {{{m['pool_index']}, {m['items_per_block']}, {{}}}},  // {m['name']}\n")
    out.append("}};\n\n")
    empty = mask([])
    for m in mcs:
        ends = m.get("relationship_ends")
        if ends:
            for side in ("sources", "targets"):
                ids = ", ".join(f"Types::{n}" for n in ends[side])
                out.append(f"static constexpr Types {m['name']}_{side}[]{{{ids}}};\n")
    out.append("\nconst std::array<RelationshipEndTypes, metaclass_count> relationship_end_types{{\n")
    for m in mcs:
        ends = m.get("relationship_ends")
        if ends:
            out.append(f"    {{{m['name']}_sources, {m['name']}_targets,\n"
                       f"     {cstr(union_mask(mcs, by_name, ends['sources']))},\n"
                       f"     {cstr(union_mask(mcs, by_name, ends['targets']))}, "
                       f"{1 if ends['chaining_allowed'] else 0}}},  // {m['name']}\n")
        else:
            out.append(f"    {{{{}}, {{}}, {cstr(empty)}, {cstr(empty)}, 0}},  // {m['name']}\n")
    out.append("}};\n\n}  // namespace norvex::sysml::detail\n")
    return "".join(out)


def concrete(data):
    return [m for m in data["metaclasses"] if not m["abstract"]]


def units_of(data, count):
    items = concrete(data)
    per = (len(items) + count - 1) // count
    return [items[i:i + per] for i in range(0, len(items), per)]


def gen_descriptor_unit(data, k, unit):
    out = [HEADER, '#include "sysml.model/generated/pool_descriptor.hpp"\n']
    for m in unit:
        out.append(f"#include \"{class_header_path(m)}\"\n")
    out.append("\nnamespace norvex::sysml::detail {\n\n")
    out.append(f"extern const PoolDescriptor pool_descriptors_{k}[{len(unit)}];\n")
    out.append(f"const PoolDescriptor pool_descriptors_{k}[{len(unit)}]{{\n")
    for m in unit:
        out.append(f"    make_pool_descriptor<{m['name']}>({m['pool_index']}, {m['items_per_block']}),\n")
    out.append("};\n\n}  // namespace norvex::sysml::detail\n")
    return "".join(out)


def gen_descriptor_table(data, units):
    out = [HEADER, '#include "sysml.model/generated/pool_descriptor.hpp"\n\nnamespace norvex::sysml::detail {\n\n']
    for k, unit in enumerate(units):
        out.append(f"extern const PoolDescriptor pool_descriptors_{k}[{len(unit)}];\n")
    out.append("\nconst std::array<const PoolDescriptor*, concrete_metaclass_count> pool_descriptor_table{{\n")
    for k, unit in enumerate(units):
        for j, m in enumerate(unit):
            out.append(f"    &pool_descriptors_{k}[{j}],  // {m['pool_index']} {m['name']}\n")
    out.append("}};\n\n}  // namespace norvex::sysml::detail\n")
    return "".join(out)


def outputs(data, include_dir, source_dir, unit_count):
    files = {}
    inc = os.path.join(include_dir, "sysml.model", "generated")
    files[os.path.join(inc, "types.hpp")] = lambda: gen_types_hpp(data)
    files[os.path.join(inc, "all_elements.hpp")] = lambda: gen_all_elements(data)
    for m in data["metaclasses"]:
        files[os.path.join(include_dir, class_header_path(m))] = (lambda m=m: gen_class_header(data, m))
    files[os.path.join(source_dir, "metaclass_tables.cpp")] = lambda: gen_tables(data)
    units = units_of(data, unit_count)
    for k, unit in enumerate(units):
        files[os.path.join(source_dir, f"pool_descriptors_{k}.cpp")] = (lambda k=k, u=unit: gen_descriptor_unit(data, k, u))
    files[os.path.join(source_dir, "pool_descriptor_table.cpp")] = lambda: gen_descriptor_table(data, units)
    return files


def write_if_changed(path, text):
    try:
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    except FileNotFoundError:
        pass
    os.makedirs(os.path.dirname(path), exist_ok=True)
    tmp = path + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(tmp, path)


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--data", required=True)
    p.add_argument("--include-dir", required=True)
    p.add_argument("--source-dir", required=True)
    p.add_argument("--units", type=int, default=4, help="number of descriptor translation units")
    p.add_argument("--list", action="store_true", help="print the output files (';'-separated) and stop")
    p.add_argument("--stamp", help="file touched after a successful run")
    args = p.parse_args()
    try:
        data = load(args.data)
        files = outputs(data, args.include_dir, args.source_dir, args.units)
        if args.list:
            sys.stdout.write(";".join(files))
            return 0
        for path, make in files.items():
            write_if_changed(path, make())
        if args.stamp:
            with open(args.stamp, "w", encoding="utf-8") as f:
                f.write("")
    except (DataError, KeyError) as e:
        sys.stderr.write(f"{args.data}: {e}\n")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
