#!/usr/bin/env python3
"""Generates the per-metaclass code of the model from the metaclass catalogue.

The catalogue is two files in src/sysml.model: metaclasses.json (identity, supertype, the metamodel's
generals in declared order, package, pool, relationship ends, class header) and members.json (the fields of the flag bytes, and per metaclass its
dedicated member slots, the order of its slot visit, its flag defaults and its member ranges).

Outputs (headers under --include-dir, sources under --source-dir):
  sysml.model/generated/types.hpp            Types enumeration, class declarations, metaclass_of<T>, X-macro
  sysml.model/generated/flags.hpp            FlagField and the named fields of the seven flag bytes
  sysml.model/generated/class/<name>.hpp     one header per metaclass: the hand-written class, or a class
                                             generated with its members
  sysml.model/generated/members/<name>.inc   the members of a hand-written class, included in its body
  sysml.model/generated/all_elements.hpp     every metaclass class
  sysml.model/generated/member_slots.hpp     every class with member slots; which slots hold references
  sysml.model/generated/ranges.hpp           the member and heritage ranges of the metaclasses
  metaclass_tables.cpp                       names, subtype masks (the tree's and the metamodel's),
                                             relationship end types, construction flags, pool layout
  members/<name>.cpp                         slot handles, readers, visits and resets of one class
  member_slots.cpp, ranges.cpp               the definitions behind the two headers above
  pool_descriptors_<k>.cpp                   creation and destruction of the concrete metaclasses, in units
  pool_descriptor_table.cpp                  the pool-index-ordered table of those descriptors
  sysml.model/generated/viz_rules.hpp        the visualisation's rule of each metaclass (key viz_rule)
  sysml.model/generated/keywords.hpp         the keyword of each metaclass in the textual notation (key
                                             keyword: lower-case words, or "" where the notation writes
                                             none; a metaclass without the key is named by its name)

Files are rewritten only when their content changes, so an unchanged catalogue rebuilds nothing, and a
change to one metaclass's members rewrites only that class's files (and the range or flag tables when
those change). A malformed catalogue is refused with a message that names the entry.
"""

import argparse
import json
import os
import re
import sys

HEADER = "// Generated from src/sysml.model/metaclasses.json and members.json by tools/generate_metaclasses.py; do not edit.\n"
FLAG_BYTES = 7
# The metaclasses of the tree's catalogue: the width of a kind mask unless a catalogue gives its own.
METACLASS_COUNT = 175
IDENTIFIER = re.compile(r"[A-Za-z_]\w*\Z")
WALKS = {"all_owned", "owned_a", "owned_b", "owned_c", "heritage", "type_relationships", "empty", "supertypes"}
SLOT_FLAVOURS = {None, "parameter", "chained"}
# The visits a catalogue orders, by the group of owned relationships they hand over.
VISITS = {"owned_c": "visit_owned_c", "all_owned": "visit_all_owned"}
READERS = {"element", "parameter", "argument"}


class DataError(Exception):
    pass


def snake(name):
    return re.sub(r"(?<!^)(?=[A-Z])", "_", name).lower()


def identifier(value, what):
    if not isinstance(value, str) or not IDENTIFIER.match(value):
        raise DataError(f"{what}: {value!r} is not a C++ identifier")
    return value


# ---------------------------------------------------------------------------------------------------
# Loading and checking


def load(path, members_path=None):
    with open(path, encoding="utf-8") as f:
        data = json.load(f)
    if members_path is None:
        members_path = os.path.join(os.path.dirname(path), "members.json")
    with open(members_path, encoding="utf-8") as f:
        members = json.load(f)
    return check(data, members)


def check(data, members):
    """Validates the two catalogue files and derives what the emitters need."""
    mcs = data["metaclasses"]
    by_name = {}
    for i, m in enumerate(mcs):
        if m.get("id") != i:
            raise DataError(f"metaclass {m.get('name')} has id {m.get('id')} at position {i}")
        identifier(m.get("name"), f"metaclass {i}")
        if m["name"] in by_name:
            raise DataError(f"duplicate metaclass {m['name']}")
        if not re.fullmatch(r"\w+(::\w+)*", m.get("package", "")):
            raise DataError(f"{m['name']}: package must be the qualified name of the library package declaring it")
        if "construction_flags" in m:
            raise DataError(f"{m['name']}: construction flags follow from the flag defaults of members.json")
        by_name[m["name"]] = m
    for m in mcs:
        sup = m["specializes"]
        if m["id"] == 0:
            if sup is not None:
                raise DataError(f"{m['name']} must be the root")
        elif sup not in by_name:
            raise DataError(f"{m['name']} specializes unknown {sup}")
        if m["abstract"] == ("items_per_block" in m):
            raise DataError(f"{m['name']}: concrete metaclasses and only they give items_per_block")
        ends = m.get("relationship_ends")
        if ends:
            for n in ends["sources"] + ends["targets"]:
                if n not in by_name:
                    raise DataError(f"{m['name']}: unknown end metaclass {n}")
    for m in mcs:
        chain, cur = [], m
        while cur is not None:
            chain.append(cur["id"])
            cur = by_name[cur["specializes"]] if cur["specializes"] else None
            if len(chain) > len(mcs):
                raise DataError(f"cycle through {m['name']}")
        m["ancestors"] = chain
    for m in mcs:
        m["subtypes"] = sorted(o["id"] for o in mcs if m["id"] in o["ancestors"])
    check_generals(mcs, by_name)
    if "Relationship" not in by_name:
        raise DataError("the catalogue has no Relationship")
    rel = by_name["Relationship"]["id"]
    for m in mcs:
        m["is_relationship"] = rel in m["ancestors"]
        m["owns"] = any(mcs[a].get("owns_related_element") for a in m["ancestors"])
        m["slots"], m["lists"], m["visits"], m["reset_by_hand"] = [], [], {}, False
        m["flag_defaults"], m["ranges"], m["flag_accessors"], m["member_ranges"] = {}, [], [], []
    pool = 0
    for m in mcs:
        if not m["abstract"]:
            m["pool_index"] = pool
            pool += 1
    data["concrete_count"] = pool
    data["by_name"] = by_name
    data["flags"] = check_flags(members.get("flags", []), mcs, by_name)
    data["header_flags"] = header_defaults(data["flags"])
    entries = members.get("metaclasses", {})
    for name, entry in entries.items():
        if name not in by_name:
            raise DataError(f"members.json: unknown metaclass {name}")
        check_members(data, by_name[name], entry)
    for m in mcs:
        check_visit(data, m)
    for m in mcs:
        m["flags"] = construction_flags(data, m)
    data["ranges"] = merge_ranges(data)
    return data


def check_generals(mcs, by_name):
    """The metamodel's generalizations: `generals` lists every direct general in declared order, the first
    being the tree's `specializes`. Derives each metaclass's metamodel ancestors and subtypes (closures over
    all generals), which can be wider than the tree's: a FlowDefinition is an ActionDefinition in the tree
    and also an Interaction in the metamodel."""
    for m in mcs:
        generals = m.get("generals")
        if not isinstance(generals, list) or not all(isinstance(g, str) for g in generals):
            raise DataError(f"{m['name']}: generals must be a list of metaclass names")
        expected_first = [m["specializes"]] if m["specializes"] else []
        if generals[:1] != expected_first:
            raise DataError(f"{m['name']}: the first of generals must be specializes ({m['specializes']})")
        for g in generals:
            if g not in by_name:
                raise DataError(f"{m['name']}: unknown general {g}")
        if len(set(generals)) != len(generals):
            raise DataError(f"{m['name']}: a general is listed twice")
    for m in mcs:
        seen, stack = [], [m["name"]]
        while stack:
            n = stack.pop()
            if n in seen:
                continue
            seen.append(n)
            for g in by_name[n]["generals"]:
                if g == m["name"]:
                    raise DataError(f"cycle of generals through {m['name']}")
                stack.append(g)
        m["metamodel_ancestors"] = sorted(by_name[n]["id"] for n in seen)
    for m in mcs:
        m["metamodel_subtypes"] = sorted(o["id"] for o in mcs if m["id"] in o["metamodel_ancestors"])


def is_a(data, m, ancestor_name):
    return data["by_name"][ancestor_name]["id"] in m["ancestors"]


def check_flags(flags, mcs, by_name):
    seen = {}
    for f in flags:
        name = identifier(f.get("name"), "flag field")
        where = f"flag field {name}"
        if name in seen:
            raise DataError(f"{where}: declared twice")
        owners = f.get("owners") or []
        if not owners:
            raise DataError(f"{where}: names no owner metaclass")
        for o in owners:
            if o not in by_name:
                raise DataError(f"{where}: unknown owner {o}")
        byte, bits = f.get("byte"), f.get("bits") or []
        if not isinstance(byte, int) or not 0 <= byte < FLAG_BYTES:
            raise DataError(f"{where}: byte must be 0 to {FLAG_BYTES - 1}")
        if not bits or bits != list(range(bits[0], bits[0] + len(bits))) or not 0 <= bits[0] <= bits[-1] <= 7:
            raise DataError(f"{where}: bits must be consecutive, lowest first, within 0 to 7")
        f["shift"], f["width"] = bits[0], len(bits)
        f["mask"] = ((1 << len(bits)) - 1) << bits[0]
        values = f.setdefault("values", {})
        for key, v in values.items():
            identifier(key, f"{where}: value name")
            if not isinstance(v, int) or not 0 <= v < (1 << f["width"]):
                raise DataError(f"{where}: value {key} does not fit in {f['width']} bit(s)")
        f["default"] = field_value(f, f.get("default", 0), where)
        for key in ("getter", "setter"):
            if key in f:
                identifier(f[key], f"{where}: {key}")
                if f["width"] != 1:
                    raise DataError(f"{where}: only one-bit fields have a {key}")
        for o in owners:
            by_name[o]["flag_accessors"].append(f)
        # The metaclasses whose elements carry the field: the owners and their subtypes.
        f["carriers"] = set()
        for o in owners:
            f["carriers"].update(by_name[o]["subtypes"])
        seen[name] = f
    for f in seen.values():
        frozen = f.get("frozen_by")
        if frozen is not None and (frozen not in seen or "setter" not in f):
            raise DataError(f"flag field {f['name']}: frozen_by names a field, and only a setter can be frozen")
    fields = list(seen.values())
    for i, a in enumerate(fields):
        for b in fields[i + 1:]:
            if a["byte"] != b["byte"] or not a["mask"] & b["mask"]:
                continue
            shared = a["carriers"] & b["carriers"]
            if shared:
                raise DataError(f"flag fields {a['name']} and {b['name']} overlap in byte {a['byte']} on "
                                f"{mcs[min(shared)]['name']}")
    return seen


def field_value(f, value, where):
    if isinstance(value, str):
        if value not in f.get("values", {}):
            raise DataError(f"{where}: {f['name']} has no value named {value}")
        value = f["values"][value]
    if not isinstance(value, int) or not 0 <= value < (1 << f["width"]):
        raise DataError(f"{where}: value {value!r} of {f['name']} does not fit in {f['width']} bit(s)")
    return value


def check_members(data, m, entry):
    where = f"members.json: {m['name']}"
    unknown = set(entry) - {"slots", "lists", *VISITS.values(), "reset", "flag_defaults", "ranges"}
    if unknown:
        raise DataError(f"{where}: unknown keys {sorted(unknown)}")
    by_name = data["by_name"]
    inherited = {s["name"] for a in m["ancestors"][1:] for s in members_of(data["metaclasses"][a])}
    names = set()

    def member_name(item, kind):
        name = identifier(item.get("name"), f"{where}: {kind}")
        if name in names or name in inherited:
            raise DataError(f"{where}: {kind} {name}: duplicate {kind}")
        names.add(name)
        return name, f"{where}: {kind} {name}"

    for s in entry.get("slots", []):
        name, swhere = member_name(s, "slot")
        for key in ("relationship", "element"):
            if s.get(key) not in by_name:
                raise DataError(f"{swhere}: unknown {key} metaclass {s.get(key)}")
        if not is_a(data, by_name[s["relationship"]], "Membership"):
            raise DataError(f"{swhere}: {s['relationship']} is not a membership")
        flavour = s.get("flavour")
        if flavour not in SLOT_FLAVOURS:
            raise DataError(f"{swhere}: unknown flavour {flavour}")
        if flavour == "parameter" and (s["relationship"], s["element"]) != ("ParameterMembership", "ReferenceUsage"):
            raise DataError(f"{swhere}: a parameter slot holds a ParameterMembership of a ReferenceUsage")
        if flavour == "chained" and (s["relationship"], s["element"]) != ("Membership", "Feature"):
            raise DataError(f"{swhere}: a chained slot holds a Membership of a Feature")
        identifier(s.setdefault("handle", name), f"{swhere}: handle")
        for r in s.setdefault("readers", []):
            identifier(r.get("name"), f"{swhere}: reader")
            if r.get("of") not in READERS:
                raise DataError(f"{swhere}: reader {r['name']} reads neither element, parameter nor argument")
            if r["of"] != "element" and flavour != "parameter":
                raise DataError(f"{swhere}: reader {r['name']}: only parameter slots have {r['of']}s")
            if "type" in r and r["type"] not in by_name:
                raise DataError(f"{swhere}: reader {r['name']}: unknown type {r['type']}")
        s["owner"] = m["name"]
        s["stem"] = re.sub(r"_member(ship)?$", "", name)
        s.setdefault("visit", "owned_c")
        m["slots"].append(s)
    for lst in entry.get("lists", []):
        _, lwhere = member_name(lst, "list")
        identifier(lst.get("alias"), f"{lwhere}: alias")
        for key in ("relationships", "elements"):
            kinds = lst.get(key) or []
            if not kinds or any(k not in by_name for k in kinds):
                raise DataError(f"{lwhere}: {key} must name known metaclasses")
        lst.setdefault("visit", "owned_c")
        lst["owner"] = m["name"]
        m["lists"].append(lst)
    for group, function in VISITS.items():
        if function in entry:
            m["visits"][group] = list(entry[function])
    reset = entry.get("reset")
    if reset not in (None, "by_hand"):
        raise DataError(f"{where}: reset is by_hand or left out")
    m["reset_by_hand"] = reset == "by_hand"
    for field, value in entry.get("flag_defaults", {}).items():
        f = data["flags"].get(field)
        if f is None:
            raise DataError(f"{where}: flag default of unknown field {field}")
        if m["id"] not in f["carriers"]:
            raise DataError(f"{where}: {m['name']} does not carry the flag field {field}")
        m["flag_defaults"][field] = field_value(f, value, where)
    for r in entry.get("ranges", []):
        rwhere = f"{where}: range {r.get('name')}"
        identifier(r.get("name"), f"{where}: range")
        if r.get("walk") not in WALKS:
            raise DataError(f"{rwhere}: unknown walk {r.get('walk')}")
        for key in ("inherited", "imports"):
            if r.setdefault(key, 0) not in (0, 1, 2):
                raise DataError(f"{rwhere}: {key} is 0, 1 or 2")
        if not isinstance(r.setdefault("skip", 0), int) or r["skip"] < 0:
            raise DataError(f"{rwhere}: skip is a count")
        r["exposes_only"] = bool(r.get("exposes_only", False))
        if ("relationship" in r) != ("element" in r):
            raise DataError(f"{rwhere}: a typed range names both its relationship and its element")
        for key in ("relationship", "element"):
            if key in r and r[key] not in by_name:
                raise DataError(f"{rwhere}: unknown {key} metaclass {r[key]}")
        param = r.setdefault("param", m["name"])
        if param not in by_name or not is_a(data, m, param):
            raise DataError(f"{rwhere}: param {param} is neither {m['name']} nor one of its supertypes")
        if r.setdefault("namespace", None) is not None:
            identifier(r["namespace"], f"{rwhere}: namespace")
        r["member"] = bool(r.get("member", False))
        if r["member"] and (r["namespace"] is not None or r["param"] != m["name"]):
            raise DataError(f"{rwhere}: a member range has no namespace and takes its own class")
        r["owner"] = m["name"]
        m["ranges"].append(r)


def members_of(m):
    return m["slots"] + m["lists"]


def visited_members(data, m, group):
    """The slots and lists that one visit of the metaclass and of its ancestors covers."""
    return [s for a in reversed(m["ancestors"]) for s in members_of(data["metaclasses"][a]) if s["visit"] == group]


def listed_ancestor(data, m, group):
    for a in m["ancestors"][1:]:
        if group in data["metaclasses"][a]["visits"]:
            return data["metaclasses"][a]
    return None


def cpp_base(m):
    return m.get("cpp_base") or m["specializes"]


def check_visit(data, m):
    where = f"members.json: {m['name']}"
    m["visit_bases"] = {}
    for group, function in VISITS.items():
        own = [s["name"] for s in members_of(m) if s["visit"] == group]
        order = m["visits"].get(group)
        if order is None:
            if own:
                raise DataError(f"{where}: {own} need a {function} order")
            continue
        expected = {s["name"] for s in visited_members(data, m, group)}
        listed = [n for n in order if n != "base"]
        if order.count("base") != 1:
            raise DataError(f"{where}: {function} names base exactly once")
        if len(set(listed)) != len(listed):
            raise DataError(f"{where}: {function} names a member twice")
        if set(listed) != expected:
            missing, extra = sorted(expected - set(listed)), sorted(set(listed) - expected)
            raise DataError(f"{where}: {function} must order exactly the visited members (missing {missing}, "
                            f"unknown {extra})")
        above = listed_ancestor(data, m, group)
        m["visit_bases"][group] = above["visit_bases"][group] if above is not None else cpp_base(m)


def header_defaults(flags):
    """The bytes that every new element starts with: the default of every field, whatever its owners."""
    header = [0] * FLAG_BYTES
    written = [0] * FLAG_BYTES
    for f in flags.values():
        bits = f["default"] << f["shift"]
        shared = written[f["byte"]] & f["mask"]
        if (header[f["byte"]] & shared) != (bits & shared):
            raise DataError(f"flag field {f['name']}: its default disagrees with another field on the same bits of "
                            f"byte {f['byte']}, which every new element shares")
        header[f["byte"]] |= bits
        written[f["byte"]] |= f["mask"]
    return header


def construction_flags(data, m):
    flags = list(data["header_flags"])
    for a in reversed(m["ancestors"]):
        for name, value in data["metaclasses"][a]["flag_defaults"].items():
            f = data["flags"][name]
            flags[f["byte"]] = (flags[f["byte"]] & ~f["mask"] & 0xFF) | (value << f["shift"])
    return flags


def selector(r):
    group = "supertypes" if r["walk"] == "supertypes" else r["walk"]
    args = [f"MemberGroup::{group}"]
    if r["inherited"] or r["imports"] or r["exposes_only"]:
        args.append(str(r["inherited"]))
    if r["imports"] or r["exposes_only"]:
        args.append(str(r["imports"]))
    if r["exposes_only"]:
        args.append("true")
    return f"member_selector({', '.join(args)})"


def range_kind(r):
    if r["walk"] == "supertypes":
        return "HeritageRangeRef"
    if "relationship" in r:
        return f"Visitable<{r['relationship']}, {r['element']}>"
    return "MemberRangeRef"


def merge_ranges(data):
    """Ranges of one name in one namespace become one function choosing by the element's metaclass."""
    merged = {}
    for m in data["metaclasses"]:
        for r in m["ranges"]:
            key = (r["namespace"], r["name"], r["member"])
            entry = merged.setdefault(key, {"namespace": r["namespace"], "name": r["name"], "param": r["param"],
                                            "kind": range_kind(r), "member": r["member"], "cases": []})
            if not r["member"] and (entry["param"] != r["param"] or entry["kind"] != range_kind(r)):
                raise DataError(f"members.json: range {r['name']} of {r['owner']} differs in its parameter or "
                                f"kind from another of that name")
            entry["cases"].append(r)
    for entry in merged.values():
        # The most specific metaclass first; the last case serves every other element.
        # Among equally deep metaclasses the first in the catalogue serves the elements of no listed metaclass.
        entry["cases"].sort(key=lambda r: (-len(data["by_name"][r["owner"]]["ancestors"]),
                                           -data["by_name"][r["owner"]]["id"]))
        *specific, general = entry["cases"]
        # A case needs its own branch only where the branches after it would answer differently.
        kept = []
        for r in reversed(specific):
            owner = data["by_name"][r["owner"]]
            above = [k for k in kept if is_a(data, owner, k["owner"])]
            otherwise = above[-1] if above else general
            if range_value(r) != range_value(otherwise):
                kept.append(r)
        entry["cases"] = list(reversed(kept)) + [general]
        if entry["member"]:
            # A member range is declared by the class of its most general case; the others are its subtypes.
            owner = data["by_name"][entry["cases"][-1]["owner"]]
            for r in entry["cases"]:
                if not is_a(data, data["by_name"][r["owner"]], owner["name"]) or range_kind(r) != entry["kind"]:
                    raise DataError(f"members.json: member range {entry['name']} of {r['owner']} is not one of "
                                    f"{owner['name']}'s")
            entry["class"] = owner["name"]
            owner["member_ranges"].append(entry)
    return sorted(merged.values(), key=lambda e: (e["namespace"] or "", e["name"]))


def range_value(r):
    if r["walk"] == "supertypes":
        return "{&element, 1}"
    skip = f", {r['skip']}" if r["skip"] else ""
    value = f"MemberRangeRef{{&element, {selector(r)}, true{skip}}}"
    return value if "relationship" in r else value[len("MemberRangeRef"):]


# ---------------------------------------------------------------------------------------------------
# Emitters


def mask(ids, count=None):
    """The kind mask of the identifiers: `count` characters, the one for identifier k at count - 1 - k."""
    count = METACLASS_COUNT if count is None else count
    chars = ["0"] * count
    for i in ids:
        chars[count - 1 - i] = "1"
    return "".join(chars)


def union_mask(data, names):
    ids = set()
    for n in names:
        ids.update(data["by_name"][n]["subtypes"])
    return mask(ids, len(data["metaclasses"]))


def class_header_path(m):
    return f"sysml.model/generated/class/{snake(m['name'])}.hpp"


def members_include_path(m):
    return f"sysml.model/generated/members/{snake(m['name'])}.inc"


def has_members(m):
    return bool(members_of(m)) or bool(m["visits"]) or bool(m["flag_accessors"]) or bool(m["member_ranges"])


def has_sources(m):
    return bool(members_of(m)) or bool(m["visits"])


def gen_types_hpp(data):
    mcs = data["metaclasses"]
    out = [HEADER, "#pragma once\n\n#include <cstddef>\n#include <cstdint>\n\n"]
    out.append("// Every X(id, Name) pair of the metaclass table, in identifier order.\n")
    out.append("#define NORVEX_SYSML_METACLASSES(X) \\\n")
    out.append(" \\\n".join(f"  X({m['id']}, {m['name']})" for m in mcs))
    out.append("\n\nnamespace norvex::sysml {\n\n")
    out.append(f"// The one-byte metaclass identifier carried by every element; {len(mcs)} to 255 name no metaclass.\n")
    out.append("enum class Types : std::uint8_t {\n")
    for m in mcs:
        out.append(f"  {m['name']} = {m['id']},\n")
    out.append("};\n\n")
    out.append(f"inline constexpr std::size_t metaclass_count = {len(mcs)};\n")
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


def gen_flags_hpp(data):
    out = [HEADER, "#pragma once\n\n#include <cstdint>\n\nnamespace norvex::sysml {\n\n"]
    out.append(
        "// One field of the seven flag bytes of the element header: its byte, its lowest bit and its width.\n"
        "// Elements read and write fields through Element::field, flag, set_field and set_flag. A field also\n"
        "// reads as its mask within its byte, for callers that compare several bits of one byte at once.\n"
        "struct FlagField {\n"
        "  std::uint8_t byte;\n"
        "  std::uint8_t shift;\n"
        "  std::uint8_t width;\n\n"
        "  constexpr std::uint8_t mask() const noexcept {\n"
        "    return static_cast<std::uint8_t>(((1u << width) - 1u) << shift);\n"
        "  }\n"
        "  constexpr operator std::uint8_t() const noexcept { return mask(); }\n"
        "};\n\n")
    out.append("namespace flags {\n\n")
    for f in sorted(data["flags"].values(), key=lambda f: (f["byte"], f["shift"])):
        bits = f"bit {f['shift']}" if f["width"] == 1 else f"bits {f['shift']}-{f['shift'] + f['width'] - 1}"
        values = ""
        if f["values"]:
            values = "; " + ", ".join(f"{k} {v}" for k, v in f["values"].items())
        out.append(f"// {', '.join(f['owners'])}: {f['doc']} (byte {f['byte']}, {bits}; new elements "
                   f"{f['default']}{values}).\n")
        out.append(f"inline constexpr FlagField {f['name']}{{{f['byte']}, {f['shift']}, {f['width']}}};\n")
        for k, v in f["values"].items():
            out.append(f"inline constexpr std::uint8_t {f['name']}_{k} = {v};\n")
    out.append("\n}  // namespace flags\n\n}  // namespace norvex::sysml\n")
    return "".join(out)


def accessor_type(s, mutable):
    mut = "true" if mutable else "false"
    if s.get("flavour") == "parameter":
        return f"ParameterAccessor<{mut}>"
    if s.get("flavour") == "chained":
        return f"ChainedMemberAccessor<{mut}>"
    return f"MemberAccessor<{s['relationship']}, {s['element']}, {mut}>"


def reader_type(s, r):
    if r["of"] == "argument":
        return "Expression"
    return r.get("type", s["element"])


def comment(doc):
    return f"  // {doc[0].upper()}{doc[1:]}.\n"


def list_type(lst):
    return (f"RelatedElements<Kinds<{', '.join(lst['relationships'])}>, Kinds<{', '.join(lst['elements'])}>>")


def gen_member_block(data, m, public=True):
    """The members of one class, as they stand at the end of its body."""
    name = m["name"]
    out = [" public:\n"] if public else []
    for lst in m["lists"]:
        n = lst["name"]
        out.append(comment(lst["doc"]))
        out.append(f"  using {lst['alias']} = {list_type(lst)};\n")
        out.append(f"  {lst['alias']}& {n}() noexcept {{ return {n}_; }}\n")
        out.append(f"  const {lst['alias']}& {n}() const noexcept {{ return {n}_; }}\n\n")
    for s in m["slots"]:
        n = s["name"]
        out.append(comment(s["doc"]))
        out.append(f"  Relationship* {n}() const noexcept {{ return {n}_; }}\n")
        out.append(f"  void set_{n}(Relationship* membership) noexcept {{ {n}_ = membership; }}\n")
        out.append(f"  Relationship** {s['stem']}_slot() noexcept {{ return &{n}_; }}\n")
        out.append(f"  Relationship* const* {s['stem']}_slot() const noexcept {{ return &{n}_; }}\n")
        out.append(f"  friend {accessor_type(s, True)} {s['handle']}({name}& owner) noexcept;\n")
        out.append(f"  friend {accessor_type(s, False)} {s['handle']}(const {name}& owner) noexcept;\n")
        for r in s["readers"]:
            if r.get("member"):
                out.append(f"  {reader_type(s, r)}* {r['name']}() const noexcept;\n")
            else:
                out.append(f"  friend {reader_type(s, r)}* {r['name']}(const {name}& owner) noexcept;\n")
        out.append("\n")
    for f in m["flag_accessors"]:
        if "getter" in f:
            out.append(f"  // {f['doc']}: the flag field {f['name']}.\n")
            out.append(f"  bool {f['getter']}() const noexcept {{ return flag(flags::{f['name']}); }}\n")
        if "setter" in f:
            if f.get("frozen_by"):
                out.append(f"  // Changes nothing while {f['frozen_by']} is set.\n")
                out.append(f"  void {f['setter']}(bool value) noexcept {{\n"
                           f"    if (!flag(flags::{f['frozen_by']})) set_flag(flags::{f['name']}, value);\n  }}\n")
            else:
                out.append(f"  void {f['setter']}(bool value) noexcept {{ set_flag(flags::{f['name']}, value); }}\n")
    if m["flag_accessors"]:
        out.append("\n")
    for e in m["member_ranges"]:
        owners = ", ".join(r["owner"] for r in e["cases"])
        out.append(f"  // The range {e['name']} ({owners}).\n  {e['kind']} {e['name']}() const noexcept;\n")
    if m["member_ranges"]:
        out.append("\n")
    for group, function in VISITS.items():
        if group in m["visits"]:
            out.append(f"  VisitAction {function}(ChildrenVisitor& visitor) const override;\n")
    if members_of(m) and not m["reset_by_hand"]:
        out.append("  void reset() override;\n")
    if members_of(m):
        out.append("\n protected:\n  // Empties the member slots and lists that this class declares; lists keep their blocks.\n")
        clears = " ".join([f"{s['name']}_ = nullptr;" for s in m["slots"]] +
                          [f"{lst['name']}_.clear();" for lst in m["lists"]])
        out.append(f"  void clear_members() noexcept {{ {clears} }}\n\n private:\n")
        for s in m["slots"]:
            out.append(f"  Relationship* {s['name']}_ = nullptr;\n")
        for lst in m["lists"]:
            out.append(f"  {lst['alias']} {lst['name']}_;\n")
    return "".join(out)


def gen_class_header(data, m):
    by_name = data["by_name"]
    out = [HEADER, "#pragma once\n\n"]
    if "class_header" in m:
        out.append(f"#include \"{m['class_header']}\"\n")
        return "".join(out)
    if m["specializes"] is None:
        raise DataError(f"{m['name']} needs a hand-written class_header")
    base = cpp_base(m)
    if "cpp_base" in m:
        out.append(f"#include \"{m['cpp_base_header']}\"\n")
    else:
        out.append(f"#include \"{class_header_path(by_name[m['specializes']])}\"\n")
    if m["slots"]:
        out.append("#include \"sysml.model/member_accessor.hpp\"\n")
    if m["lists"]:
        out.append("#include \"sysml.model/containers.hpp\"\n")
    out.append("\nnamespace norvex::sysml {\n\n")
    final = " final" if m.get("final") else ""
    out.append(f"class {m['name']}{final} : public {base} {{\n public:\n  using {base}::{base.split('::')[-1]};\n")
    if has_members(m):
        out.append("\n" + gen_member_block(data, m, public=False))
    out.append("};\n\n}  // namespace norvex::sysml\n")
    return "".join(out)


def gen_members_inc(data, m):
    return (HEADER + f"// The members of {m['name']} from the catalogue; included at the end of its class body.\n\n" +
            gen_member_block(data, m))


def gen_members_cpp(data, m):
    name = m["name"]
    by_name = data["by_name"]
    includes = {class_header_path(m), "sysml.model/generated/class/relationship.hpp", "sysml.model/visitors.hpp"}
    for s in m["slots"]:
        includes.add(class_header_path(by_name[s["relationship"]]))
        includes.add(class_header_path(by_name[s["element"]]))
        for r in s["readers"]:
            includes.add(class_header_path(by_name[reader_type(s, r)]))
    out = [HEADER]
    out.extend(f"#include \"{i}\"\n" for i in sorted(includes))
    out.append("\nnamespace norvex::sysml {\n\n")
    for s in m["slots"]:
        n = s["name"]
        out.append(f"{accessor_type(s, True)} {s['handle']}({name}& owner) noexcept {{\n"
                   f"  return {{&owner, &owner.{n}_}};\n}}\n")
        out.append(f"{accessor_type(s, False)} {s['handle']}(const {name}& owner) noexcept {{\n"
                   f"  return {{&owner, &owner.{n}_}};\n}}\n")
        for r in s["readers"]:
            read = ".argument().get()" if r["of"] == "argument" else ".member_element().get()"
            if r.get("member"):
                out.append(f"{reader_type(s, r)}* {name}::{r['name']}() const noexcept {{\n"
                           f"  return {accessor_type(s, False)}{{this, &{n}_}}{read};\n}}\n")
            else:
                out.append(f"{reader_type(s, r)}* {r['name']}(const {name}& owner) noexcept {{\n"
                           f"  return {accessor_type(s, False)}{{&owner, &owner.{n}_}}{read};\n}}\n")
        out.append("\n")
    lists = {lst["name"] for a in m["ancestors"] for lst in data["metaclasses"][a]["lists"]}
    for group, function in VISITS.items():
        if group not in m["visits"]:
            continue
        out.append(f"VisitAction {name}::{function}(ChildrenVisitor& visitor) const {{\n")
        steps = [f"{m['visit_bases'][group]}::{function}(visitor)" if n == "base" else
                 f"visit_related_elements(visitor, {n}())" if n in lists else f"visit_one(visitor, {n}())"
                 for n in m["visits"][group]]
        for step in steps[:-1]:
            out.append(f"  if ({step} == VisitAction::Stop) return VisitAction::Stop;\n")
        out.append(f"  return {steps[-1]};\n}}\n\n")
    if members_of(m) and not m["reset_by_hand"]:
        out.append(f"void {name}::reset() {{\n  clear_members();\n  {cpp_base(m)}::reset();\n}}\n\n")
    out.append("}  // namespace norvex::sysml\n")
    return "".join(out)


def slot_owners(data):
    return [m for m in data["metaclasses"] if m["slots"]]


def gen_member_slots_hpp(data):
    out = [HEADER, "#pragma once\n// Every class that has dedicated member slots, with the handles and readers of its slots.\n\n"]
    out.extend(f"#include \"{class_header_path(m)}\"\n" for m in slot_owners(data))
    out.append("\nnamespace norvex::sysml::detail {\n\n")
    out.append("// Whether the plain (referencing) membership sits in one of the owner's member slots, and so not\n"
               "// among its children.\n"
               "bool held_in_referencing_slot(const Element& owner, const Relationship& relationship) noexcept;\n\n")
    out.append("}  // namespace norvex::sysml::detail\n")
    return "".join(out)


def gen_member_slots_cpp(data):
    out = [HEADER, "#include \"sysml.model/generated/member_slots.hpp\"\n\nnamespace norvex::sysml::detail {\n\n"]
    out.append("bool held_in_referencing_slot(const Element& owner, const Relationship& relationship) noexcept {\n")
    for m in slot_owners(data):
        referencing = [s for s in m["slots"] if s["relationship"] == "Membership"]
        if referencing:
            held = " || ".join(f"o->{s['name']}() == &relationship" for s in referencing)
            out.append(f"  if (const auto* o = owner.try_cast<{m['name']}>()) return {held};\n")
    out.append("  return false;\n}\n\n}  // namespace norvex::sysml::detail\n")
    return "".join(out)


def range_declaration(entry):
    owners = ", ".join(r["owner"] for r in entry["cases"])
    return (f"// {owners}.\n{entry['kind']} {entry['name']}(const {entry['param']}& element) noexcept;\n")


def grouped(entries):
    groups = {}
    for e in entries:
        groups.setdefault(e["namespace"], []).append(e)
    return sorted(groups.items(), key=lambda kv: kv[0] or "")


def free_ranges(data):
    return [e for e in data["ranges"] if not e["member"]]


def gen_ranges_hpp(data):
    out = [HEADER, "#pragma once\n// The member and heritage ranges that the metaclasses' accessors expose: which relationships of\n"
           "// an element each property walks. Each range is a plain value; every visit is a fresh walk.\n\n"
           "#include \"sysml.model/member_range.hpp\"\n#include \"sysml.model/visitable.hpp\"\n\n"
           "namespace norvex::sysml {\n"]
    for namespace, entries in grouped(free_ranges(data)):
        out.append(f"\nnamespace {namespace} {{\n" if namespace else "\n")
        out.extend(range_declaration(e) for e in entries)
        if namespace:
            out.append(f"}}  // namespace {namespace}\n")
    out.append("\n}  // namespace norvex::sysml\n")
    return "".join(out)


def gen_ranges_cpp(data):
    out = [HEADER, "#include \"sysml.model/generated/ranges.hpp\"\n\n#include \"sysml.model/generated/all_elements.hpp\"\n\n"
           "namespace norvex::sysml {\n"]
    for e in data["ranges"]:
        if e["member"]:
            out.append(f"\n{e['kind']} {e['class']}::{e['name']}() const noexcept {{\n  const {e['class']}& element = *this;\n")
            out.extend(range_cases(e))
    for namespace, entries in grouped(free_ranges(data)):
        out.append(f"\nnamespace {namespace} {{\n" if namespace else "\n")
        for e in entries:
            out.append(f"{e['kind']} {e['name']}(const {e['param']}& element) noexcept {{\n")
            out.extend(range_cases(e))
        if namespace:
            out.append(f"}}  // namespace {namespace}\n")
    out.append("\n}  // namespace norvex::sysml\n")
    return "".join(out)


def range_cases(e):
    *specific, general = e["cases"]
    out = [f"  if (element.is(Types::{r['owner']})) return {range_value(r)};\n" for r in specific]
    out.append(f"  return {range_value(general)};\n}}\n")
    return out


def gen_all_elements(data):
    out = [HEADER, "#pragma once\n\n"]
    for m in data["metaclasses"]:
        out.append(f"#include \"{class_header_path(m)}\"\n")
    return "".join(out)


def cstr(s):
    return '"' + s + '"'


def gen_tables(data):
    mcs = data["metaclasses"]
    count = len(mcs)
    out = [HEADER, '#include "sysml.model/metaclass.hpp"\n\nnamespace norvex::sysml::detail {\n\n']
    out.append("const std::array<std::string_view, metaclass_count> type_names{\n")
    out.extend(f"    std::string_view{{{cstr(m['name'])}}},\n" for m in mcs)
    out.append("};\n\n")
    out.append("const char subtype_masks[metaclass_count][metaclass_count + 1]{\n")
    out.extend(f"    {cstr(mask(m['subtypes'], count))},  // {m['name']}\n" for m in mcs)
    out.append("};\n\n")
    out.append("const char metamodel_subtype_masks[metaclass_count][metaclass_count + 1]{\n")
    out.extend(f"    {cstr(mask(m['metamodel_subtypes'], count))},  // {m['name']}\n" for m in mcs)
    out.append("};\n\n")
    out.append(f"const char owning_relationship_mask[metaclass_count + 1]{{\n    "
               f"{cstr(mask([m['id'] for m in mcs if m['owns']], count))}}};\n\n")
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
    empty = mask([], count)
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
                       f"     {cstr(union_mask(data, ends['sources']))},\n"
                       f"     {cstr(union_mask(data, ends['targets']))}, "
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
    out = [HEADER, '#include "sysml.model/detail/pool_descriptor.hpp"\n']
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
    out = [HEADER, '#include "sysml.model/detail/pool_descriptor.hpp"\n\nnamespace norvex::sysml::detail {\n\n']
    for k, unit in enumerate(units):
        out.append(f"extern const PoolDescriptor pool_descriptors_{k}[{len(unit)}];\n")
    out.append("\nconst std::array<const PoolDescriptor*, concrete_metaclass_count> pool_descriptor_table{{\n")
    for k, unit in enumerate(units):
        for j, m in enumerate(unit):
            out.append(f"    &pool_descriptors_{k}[{j}],  // {m['pool_index']} {m['name']}\n")
    out.append("}};\n\n}  // namespace norvex::sysml::detail\n")
    return "".join(out)


# The rules of the visualisation, in enumeration order, with the metaclass every element of the rule must
# be: its walk relies on that (a transparent element hands over its owned member, a node's element has
# children, a note's element annotates, an edge's relationship has ends).
VIZ_RULES = {
    "none": "Element",
    "transparent": "OwningMembership",
    "dependency": "Dependency",
    "relationship": "Relationship",
    "namespace": "Namespace",
    "type": "Type",
    "comment": "Comment",
    "textual_representation": "TextualRepresentation",
    "metadata_feature": "MetadataFeature",
    "metadata_usage": "MetadataUsage",
    "association": "Type",
    "connector": "Type",
    "flow_usage": "FlowUsage",
}


def gen_viz_rules_hpp(data):
    """The key viz_rule of every concrete metaclass (abstract ones have none), as a table indexed by
    identifier. An owning membership is always transparent, so the walk never loses owned members. A
    catalogue without any viz_rule has no table."""
    mcs = data["metaclasses"]

    def under(m, name):
        return name in data["by_name"] and is_a(data, m, name)

    names = list(VIZ_RULES)
    rows = []
    for m in mcs:
        rule = m.get("viz_rule")
        if m["abstract"]:
            if rule is not None:
                raise DataError(f"{m['name']}: an abstract metaclass has no viz_rule")
            rows.append(("none", f"{m['name']} (abstract)"))
            continue
        if rule not in VIZ_RULES:
            raise DataError(f"{m['name']}: viz_rule must be one of {', '.join(names)}, not {rule!r}")
        if not under(m, VIZ_RULES[rule]):
            raise DataError(f"{m['name']}: viz_rule {rule} needs a {VIZ_RULES[rule]}")
        if under(m, "OwningMembership") != (rule == "transparent"):
            raise DataError(f"{m['name']}: owning memberships and only they are transparent")
        rows.append((rule, m["name"]))
    out = [HEADER, "#pragma once\n\n#include <array>\n#include <cstdint>\n\n",
           '#include "sysml.model/generated/types.hpp"\n\nnamespace norvex::sysml {\n\n',
           "// What the visualisation makes of an element: the rule chosen by its metaclass.\n",
           "enum class VizRule : std::uint8_t {\n"]
    out.extend(f"  {snake(n) if n != 'namespace' else 'namespace_'},\n" for n in names)
    out.append("};\n\ninline constexpr std::size_t viz_rule_count = " f"{len(names)};\n\n")
    out.append("inline constexpr std::array<VizRule, metaclass_count> viz_rules{{\n")
    for rule, comment in rows:
        out.append(f"    VizRule::{rule if rule != 'namespace' else 'namespace_'},  // {comment}\n")
    out.append("}};\n\n}  // namespace norvex::sysml\n")
    return "".join(out)


KEYWORD = re.compile(r"([a-z]+( [a-z]+)*)?\Z")


def gen_keywords_hpp(data):
    """The key keyword of every metaclass as a table indexed by identifier: the words the textual notation
    names an element of the metaclass with, the empty text where it writes no word (a plain feature,
    package or usage), and the metaclass name where the catalogue gives none. The diagram labels and the
    printer read the words from here, so the two never disagree."""
    rows = []
    for m in data["metaclasses"]:
        keyword = m.get("keyword")
        if keyword is None:
            rows.append((m["name"], m["name"] + " (name)"))
            continue
        if not isinstance(keyword, str) or not KEYWORD.match(keyword):
            raise DataError(f"{m['name']}: keyword must be lower-case words separated by single blanks, "
                            f"not {keyword!r}")
        rows.append((keyword, m["name"]))
    out = [HEADER, "#pragma once\n\n#include <array>\n#include <string_view>\n\n",
           '#include "sysml.model/generated/types.hpp"\n\nnamespace norvex::sysml {\n\n',
           "// The words that name an element of each metaclass in the textual notation, by identifier; empty\n",
           "// where the notation writes none, the metaclass name where it has no keyword of its own.\n",
           "inline constexpr std::array<std::string_view, metaclass_count> metaclass_keywords{{\n"]
    for keyword, comment in rows:
        out.append(f"    {json.dumps(keyword)},  // {comment}\n")
    out.append("}};\n\n")
    out.append("constexpr std::string_view metaclass_keyword(Types kind) noexcept {\n"
               "  return metaclass_keywords[static_cast<std::size_t>(kind)];\n}\n\n")
    out.append("}  // namespace norvex::sysml\n")
    return "".join(out)


def outputs(data, include_dir, source_dir, unit_count):
    files = {}
    inc = os.path.join(include_dir, "sysml.model", "generated")
    files[os.path.join(inc, "types.hpp")] = lambda: gen_types_hpp(data)
    files[os.path.join(inc, "flags.hpp")] = lambda: gen_flags_hpp(data)
    files[os.path.join(inc, "all_elements.hpp")] = lambda: gen_all_elements(data)
    files[os.path.join(inc, "member_slots.hpp")] = lambda: gen_member_slots_hpp(data)
    files[os.path.join(inc, "ranges.hpp")] = lambda: gen_ranges_hpp(data)
    if any("viz_rule" in m for m in data["metaclasses"]):
        files[os.path.join(inc, "viz_rules.hpp")] = lambda: gen_viz_rules_hpp(data)
    files[os.path.join(inc, "keywords.hpp")] = lambda: gen_keywords_hpp(data)
    for m in data["metaclasses"]:
        files[os.path.join(include_dir, class_header_path(m))] = (lambda m=m: gen_class_header(data, m))
        if has_members(m) and "class_header" in m:
            files[os.path.join(include_dir, members_include_path(m))] = (lambda m=m: gen_members_inc(data, m))
        if has_sources(m):
            files[os.path.join(source_dir, "members", f"{snake(m['name'])}.cpp")] = (
                lambda m=m: gen_members_cpp(data, m))
    files[os.path.join(source_dir, "metaclass_tables.cpp")] = lambda: gen_tables(data)
    files[os.path.join(source_dir, "member_slots.cpp")] = lambda: gen_member_slots_cpp(data)
    files[os.path.join(source_dir, "ranges.cpp")] = lambda: gen_ranges_cpp(data)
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


def main(argv=None):
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--data", required=True, help="metaclasses.json")
    p.add_argument("--members", help="members.json (default: beside --data)")
    p.add_argument("--include-dir", required=True)
    p.add_argument("--source-dir", required=True)
    p.add_argument("--units", type=int, default=4, help="number of descriptor translation units")
    p.add_argument("--list", action="store_true", help="print the output files (';'-separated) and stop")
    p.add_argument("--stamp", help="file touched after a successful run")
    args = p.parse_args(argv)
    try:
        data = load(args.data, args.members)
        files = outputs(data, args.include_dir, args.source_dir, args.units)
        if args.list:
            sys.stdout.write(";".join(files))
            return 0
        for path, make in files.items():
            write_if_changed(path, make())
        if args.stamp:
            with open(args.stamp, "w", encoding="utf-8") as f:
                f.write("")
    except (DataError, KeyError, TypeError, ValueError) as e:
        sys.stderr.write(f"{args.data}: {e}\n")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
