#!/usr/bin/env python3
"""Generates the model builder's tables of src/sysml.parser from its data file.

Inputs:
  src/sysml.parser/builder_tables.json   fields with their support sets and actions, the owned-member,
                                         member-list, relationship-list, holder, target-set and end tables,
                                         and the kind sets that the builder's own steps name
  src/sysml.model/metaclasses.json       metaclass names and supertypes (the subtype closures of every set)
  src/sysml.model/members.json           the member slots (the classes that declare them, their kinds)

Output (--source-dir): builder_tables.cpp with the field-name and label lists of both languages, every
KindSet, the table rows, the step of every field and the field dispatch of both languages; it defines
what sysml.parser/detail/builder_tables.hpp declares.

Every metaclass list is a set of subtype closures: a name stands for the metaclass and everything below
it; the names are kept, in the order written, as the list that type diagnostics print. The file is
rewritten only when its content changes.
"""

import argparse
import json
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import generate_metaclasses as metaclasses  # noqa: E402

HEADER = "// Generated from src/sysml.parser/builder_tables.json and src/sysml.model/*.json by " \
         "tools/generate_builder_tables.py; do not edit.\n"
LANGUAGES = ("sysml", "kerml")
FIELD_COUNTS = {"sysml": 65, "kerml": 43}
MEMBER_LISTS = ("namespace_prefixes", "dependency_prefixes", "connector_ends", "flow_messages")
RELATIONSHIP_LISTS = ("children", "heritage", "type_relationships", "annotations")
END_FORMS = ("type", "feature", "classifier", "type_reference", "feature_reference")
NAMED_SETS = ("annotation_sources", "relationship_body", "element", "type", "classifier", "feature",
              "expression")
# A flag setter: "Class::member" or "function(Class&)".
MEMBER_SETTER = re.compile(r"^([A-Z][A-Za-z]*)::([a-z_]+)$")
FREE_SETTER = re.compile(r"^([a-z_]+)\(([A-Z][A-Za-z]*)&\)$")


class DataError(Exception):
    pass


class Sets:
    """Every distinct metaclass list becomes one KindSet, named by its first use."""

    def __init__(self, mcs):
        self.mcs = mcs
        self.by_names = {}

    def add(self, names, where):
        if not isinstance(names, list) or not names:
            raise DataError(f"{where}: a set names at least one metaclass")
        for n in names:
            if n not in self.mcs["by_name"]:
                raise DataError(f"{where}: unknown metaclass {n}")
        if len(set(names)) != len(names):
            raise DataError(f"{where}: a metaclass is named twice")
        key = tuple(names)
        if key not in self.by_names:
            self.by_names[key] = f"set_{len(self.by_names)}"
        return self.by_names[key]

    def mask(self, names):
        return metaclasses.union_mask(self.mcs, list(names))


def closure(mcs, names):
    ids = set()
    for n in names:
        ids.update(mcs["by_name"][n]["subtypes"])
    return ids


def is_a(mcs, name, ancestor):
    return mcs["by_name"][ancestor]["id"] in mcs["by_name"][name]["ancestors"]


def require(mcs, name, where, ancestor=None):
    if name not in mcs["by_name"]:
        raise DataError(f"{where}: unknown metaclass {name}")
    if ancestor is not None and not is_a(mcs, name, ancestor):
        raise DataError(f"{where}: {name} is not a {ancestor}")
    return name


def slot_table(mcs):
    """Every member slot of the catalogue by name, with the classes that declare it."""
    slots = {}
    for m in mcs["metaclasses"]:
        for s in m["slots"]:
            entry = slots.setdefault(s["name"], {"name": s["name"], "stem": s["stem"], "owners": [],
                                                 "relationship": s["relationship"], "element": s["element"],
                                                 "flavour": s.get("flavour")})
            if (entry["relationship"], entry["element"]) != (s["relationship"], s["element"]):
                raise DataError(f"members.json: slot {s['name']} holds different kinds in {m['name']}")
            entry["owners"].append(m["name"])
    return slots


def check(tables, mcs):
    sets = Sets(mcs)
    slots = slot_table(mcs)
    used_slots = {}

    def slot(name, where, parameter=False):
        if name not in slots:
            raise DataError(f"{where}: unknown member slot {name}")
        if parameter and slots[name]["flavour"] != "parameter":
            raise DataError(f"{where}: {name} is no parameter slot")
        used_slots[name] = slots[name]
        return name

    owned = {}
    for r in tables.get("owned_members", []):
        where = f"owned_members {r.get('name')}"
        name = metaclasses.identifier(r.get("name"), where)
        if name in owned:
            raise DataError(f"{where}: declared twice")
        require(mcs, r.get("child"), where, "Membership")
        require(mcs, r.get("relationship"), where, "Membership")
        r["accepted_set"] = sets.add(r.get("accepted"), f"{where}: accepted")
        slot(r.get("slot"), where)
        if "export" in r:
            metaclasses.identifier(r["export"], f"{where}: export")
        r["fill_first"] = [slot(s, where, parameter=True) for s in r.get("fill_first", [])]
        r["refill"] = [slot(s, where, parameter=True) for s in r.get("refill", [])]
        owned[name] = r

    member_lists = {}
    for r in tables.get("member_lists", []):
        where = f"member_lists {r.get('name')}"
        name = metaclasses.identifier(r.get("name"), where)
        if name in member_lists:
            raise DataError(f"{where}: declared twice")
        require(mcs, r.get("child"), where, "Relationship")
        require(mcs, r.get("relationship"), where, "Relationship")
        if r.get("field") not in ("target", "source"):
            raise DataError(f"{where}: field is target or source")
        options = r.get("options")
        if not (isinstance(options, list) and len(options) == 3 and all(o in (0, 1) for o in options)):
            raise DataError(f"{where}: options are three bytes of 0 or 1")
        if r.get("list") not in MEMBER_LISTS:
            raise DataError(f"{where}: unknown list {r.get('list')}")
        r["accepted_set"] = sets.add(r.get("accepted"), f"{where}: accepted")
        member_lists[name] = r

    relationship_lists = {}
    for r in tables.get("relationship_lists", []):
        where = f"relationship_lists {r.get('name')}"
        name = metaclasses.identifier(r.get("name"), where)
        if name in relationship_lists:
            raise DataError(f"{where}: declared twice")
        if r.get("list") not in RELATIONSHIP_LISTS:
            raise DataError(f"{where}: unknown list {r.get('list')}")
        if "export" in r:
            metaclasses.identifier(r["export"], f"{where}: export")
        r["allowed_set"] = sets.add(r.get("allowed"), f"{where}: allowed")
        relationship_lists[name] = r

    holders = []
    for i, h in enumerate(tables.get("holders", [])):
        where = f"holders {i}"
        for n in h.get("on", []):
            require(mcs, n, where, "Relationship")
        if h.get("list") not in relationship_lists:
            raise DataError(f"{where}: unknown relationship list {h.get('list')}")
        h["ids"] = closure(mcs, h["on"])
        holders.append(h)

    # Every concrete relationship metaclass has exactly one target row; the rows name exact metaclasses.
    target_of = {}
    for i, t in enumerate(tables.get("target_sets", [])):
        where = f"target_sets {i}"
        expected = sets.add(t.get("expected"), f"{where}: expected")
        for n in t.get("relationships", []):
            require(mcs, n, where, "Relationship")
            if n in target_of:
                raise DataError(f"{where}: {n} has two target rows")
            target_of[n] = expected
    missing = [m["name"] for m in mcs["metaclasses"] if m["is_relationship"] and not m["abstract"]
               and m["name"] not in target_of]
    if missing:
        raise DataError(f"target_sets: no row for {', '.join(missing)}")

    type_relationships = ("Specialization", "TypeFeaturing", "FeatureInverting", "Conjugation", "Disjoining")
    ends = {}
    for i, e in enumerate(tables.get("ends", [])):
        where = f"ends {i}"
        for key in ("source", "target"):
            if e.get(key) not in END_FORMS:
                raise DataError(f"{where}: unknown {key} form {e.get(key)}")
        for n in e.get("relationships", []):
            require(mcs, n, where)
            if not any(is_a(mcs, n, t) for t in type_relationships):
                raise DataError(f"{where}: {n} is no type relationship")
            if n in ends:
                raise DataError(f"{where}: {n} has two end rows")
            ends[n] = (e["source"], e["target"])

    named = {}
    for key in NAMED_SETS:
        if key not in tables.get("sets", {}):
            raise DataError(f"sets: {key} is missing")
        named[key] = sets.add(tables["sets"][key], f"sets {key}")

    fields = {}
    for f in tables.get("fields", []):
        where = f"field {f.get('name')}"
        name = f.get("name")
        if not isinstance(name, str) or not re.match(r"^[a-z][A-Za-z]*$", name):
            raise DataError(f"{where}: a field name is camelCase")
        if name in fields:
            raise DataError(f"{where}: declared twice")
        if name in ("isGlobal", "parts"):
            raise DataError(f"{where}: the fields of references are never dispatched")
        languages = f.setdefault("languages", list(LANGUAGES))
        if not languages or any(lang not in LANGUAGES for lang in languages):
            raise DataError(f"{where}: unknown language in {languages}")
        f["label"] = f.get("label", metaclasses.snake(name))
        cases = f.get("cases")
        if not cases:
            raise DataError(f"{where}: no case")
        union = []
        for j, c in enumerate(cases):
            cwhere = f"{where}: case {j}"
            if "on" in c:
                c["set"] = sets.add(c["on"], f"{cwhere}: on")
                union += [n for n in c["on"] if n not in union]
            elif j != len(cases) - 1:
                raise DataError(f"{cwhere}: only the last case may apply to every metaclass")
            c["action"] = check_action(c.get("do"), cwhere, owned, member_lists, relationship_lists)
        support = f.get("support", union)
        if not support:
            raise DataError(f"{where}: the support set is empty")
        f["support_set"] = sets.add(support, f"{where}: support")
        covered = set()
        for c in cases:
            covered |= closure(mcs, c["on"]) if "on" in c else closure(mcs, support)
        if not closure(mcs, support) <= covered:
            raise DataError(f"{where}: a supported metaclass reaches no case")
        fields[name] = f

    lists = {}
    for lang in LANGUAGES:
        lists[lang] = sorted((n for n, f in fields.items() if lang in f["languages"]), key=lambda s: s.encode())
        if len(lists[lang]) != FIELD_COUNTS[lang]:
            raise DataError(f"the {lang} fields are {len(lists[lang])}, not {FIELD_COUNTS[lang]}")

    return {"mcs": mcs, "sets": sets, "slots": used_slots, "owned": owned, "member_lists": member_lists,
            "relationship_lists": relationship_lists, "holders": holders, "target_of": target_of,
            "ends": ends, "named": named, "fields": fields, "lists": lists}


def check_action(action, where, owned, member_lists, relationship_lists):
    if action == "nothing":
        return ("nothing",)
    if not isinstance(action, dict) or len(action) != 1:
        raise DataError(f"{where}: an action is 'nothing' or one key")
    (kind, value), = action.items()
    if kind == "flag":
        if not (MEMBER_SETTER.match(value or "") or FREE_SETTER.match(value or "")):
            raise DataError(f"{where}: flag setter {value!r} is neither 'Class::member' nor 'function(Class&)'")
        return ("flag", value)
    if kind == "call":
        return ("call", metaclasses.identifier(value, f"{where}: call"))
    tables = {"owned_member": owned, "member_list": member_lists, "relationship_list": relationship_lists}
    if kind in tables:
        if value not in tables[kind]:
            raise DataError(f"{where}: unknown {kind} row {value}")
        return (kind, value)
    if kind == "end":
        if value not in ("source", "target"):
            raise DataError(f"{where}: the end is source or target")
        return ("end", value)
    raise DataError(f"{where}: unknown action {kind}")


def load(tables_path, metaclasses_path, members_path=None):
    mcs = metaclasses.load(metaclasses_path, members_path)
    with open(tables_path, encoding="utf-8") as f:
        tables = json.load(f)
    return check(tables, mcs)


# ---------------------------------------------------------------------------------------------------
# Emitters


def cstr(text):
    return '"' + text + '"'


def types_list(names):
    return ", ".join(f"Types::{n}" for n in names)


def gen_sets(data):
    out = ["// Every KindSet of the tables: the subtype-closure mask and the names that diagnostics print.\n"]
    for names, symbol in data["sets"].by_names.items():
        out.append(f"constexpr Types {symbol}_expected[]{{{types_list(names)}}};\n")
        out.append(f"constexpr KindSet {symbol}{{{cstr(data['sets'].mask(names))}, {symbol}_expected}};\n")
    return "".join(out) + "\n"


def gen_slots(data):
    out = ["// The member slots the tables fill, found in the classes that declare them.\n"]
    for name, s in sorted(data["slots"].items()):
        out.append(f"Relationship** access_{name}(Element& owner) noexcept {{\n")
        for owner in s["owners"]:
            out.append(f"  if (auto* o = owner.try_cast<{owner}>()) return o->{s['stem']}_slot();\n")
        out.append("  return nullptr;\n}\n")
        out.append(f"constexpr SlotRow slot_{name}{{{cstr(name)}, access_{name}, "
                   f"{{Types::{s['element']}, Types::{s['relationship']}, Types::{s['element']}, "
                   f"transition_kind_of<{s['relationship']}, {s['element']}>}}}};\n")
    return "".join(out) + "\n"


def gen_owned(data):
    out = ["// The owned-member table.\n"]
    for name, r in data["owned"].items():
        for key in ("fill_first", "refill"):
            slots = ", ".join(f"&slot_{s}" for s in r[key]) or "nullptr"
            count = len(r[key])
            out.append(f"constexpr const SlotRow* {name}_{key}[]{{{slots}}};\n")
            r[f"{key}_span"] = f"std::span<const SlotRow* const>({name}_{key}, {count})"
        out.append(f"constexpr OwnedMemberRow owned_{name}{{{cstr(name)}, Types::{r['child']}, "
                   f"&{r['accepted_set']}, &slot_{r['slot']}, Types::{r['relationship']}, "
                   f"{r['fill_first_span']}, {r['refill_span']}}};\n")
    return "".join(out) + "\n"


def gen_member_lists(data):
    out = ["// The member-list table.\n"]
    for name, r in data["member_lists"].items():
        o = r["options"]
        out.append(f"constexpr MemberListRow list_{name}{{{cstr(name)}, Types::{r['child']}, "
                   f"{'true' if r['field'] == 'source' else 'false'}, reference_options({o[0]}, {o[1]}, {o[2]}), "
                   f"&{r['accepted_set']}, MemberList::{r['list']}, Types::{r['relationship']}}};\n")
    return "".join(out) + "\n"


def gen_relationship_lists(data):
    out = ["// The relationship lists.\n"]
    for name, r in data["relationship_lists"].items():
        out.append(f"constexpr RelationshipListRow relationships_{name}{{{cstr(name)}, &{r['allowed_set']}, "
                   f"RelationshipList::{r['list']}}};\n")
    return "".join(out) + "\n"


def gen_lookups(data):
    mcs = data["mcs"]
    count = len(mcs["metaclasses"])
    out = ["// Target sets by exact relationship metaclass.\n",
           f"constexpr std::array<const KindSet*, {count}> target_sets{{{{\n"]
    for m in mcs["metaclasses"]:
        symbol = data["target_of"].get(m["name"])
        out.append(f"    {'&' + symbol if symbol else 'nullptr'},  // {m['name']}\n")
    out.append("}};\n\n")
    out.append("// The ends of every type relationship declared on its own, set through its class.\n")
    for name, (source, target) in sorted(data["ends"].items()):
        out.append(f"bool assign_end_{name}(Element& relationship, bool source, Type& element, bool owned) {{\n"
                   f"  auto& r = static_cast<{name}&>(relationship);\n"
                   f"  auto& end = source ? r.source_end() : r.target_end();\n"
                   f"  return owned ? r.set_owned(end, element).has_value()\n"
                   f"               : r.try_set(end, element, NameID::Regular).has_value();\n}}\n"
                   f"constexpr EndRow end_row_{name}{{EndForm::{source}, EndForm::{target}, assign_end_{name}}};\n")
    out.append(f"constexpr std::array<const EndRow*, {count}> end_rows{{{{\n")
    for m in mcs["metaclasses"]:
        row = "&end_row_" + m["name"] if m["name"] in data["ends"] else "nullptr"
        out.append(f"    {row},  // {m['name']}\n")
    out.append("}};\n\n")
    out.append(f"constexpr std::array<const RelationshipListRow*, {count}> holder_lists{{{{\n")
    for m in mcs["metaclasses"]:
        row = next((h["list"] for h in data["holders"] if m["id"] in h["ids"]), None)
        out.append(f"    {'&relationships_' + row if row else 'nullptr'},  // {m['name']}\n")
    out.append("}};\n\n")
    return "".join(out)


def gen_action(action):
    kind = action[0]
    if kind == "nothing":
        return "return nullptr;"
    if kind == "flag":
        member = MEMBER_SETTER.match(action[1])
        if member:
            return f"(void)static_cast<{member.group(1)}&>(element).{member.group(2)}(true);\n    return nullptr;"
        free = FREE_SETTER.match(action[1])
        argument = "element" if free.group(2) == "Element" else f"static_cast<{free.group(2)}&>(element)"
        return f"(void){free.group(1)}({argument}, true);\n    return nullptr;"
    if kind == "call":
        return f"return builder.{action[1]}(element, child);"
    if kind == "owned_member":
        return f"return builder.build_owned_member(element, child, owned_{action[1]});"
    if kind == "member_list":
        return f"return builder.build_member_list_item(element, child, list_{action[1]});"
    if kind == "relationship_list":
        return f"return builder.build_relationship_list_item(element, child, relationships_{action[1]});"
    if kind == "end":
        return f"return builder.assign_end(element, child, {'true' if action[1] == 'source' else 'false'});"
    raise DataError(f"unknown action {kind}")


def gen_steps(data):
    out = ["// One step per field: the support test, then the first case that admits the element.\n"]
    for name, f in sorted(data["fields"].items()):
        out.append(f"Element* step_{name}(ModelBuilder& builder, Element& element, const CstNode& child) {{\n")
        out.append("  const Types kind = element.type_id();\n")
        out.append(f"  if (!{f['support_set']}.contains(kind)) {{\n")
        out.append(f"    builder.report_unsupported_field({cstr(f['label'])}, kind, child);\n")
        out.append("    return nullptr;\n  }\n")
        for c in f["cases"]:
            body = gen_action(c["action"])
            if "set" in c:
                out.append(f"  if ({c['set']}.contains(kind)) {{\n    {body}\n  }}\n")
            else:
                out.append(f"  {{\n    {body}\n  }}\n")
        if "set" in f["cases"][-1]:
            out.append("  return nullptr;\n")
        out.append("}\n\n")
    return "".join(out)


def gen_language(data, lang):
    names = data["lists"][lang]
    out = [f"const std::array<std::string_view, {len(names)}> {lang}_field_names{{{{\n"]
    out.extend(f"    {cstr(n)},\n" for n in names)
    out.append("}};\n\n")
    out.append(f"const std::array<std::string_view, {len(names)}> {lang}_field_labels{{{{\n")
    out.extend(f"    {cstr(data['fields'][n]['label'])},\n" for n in names)
    out.append("}};\n\n")
    out.append(f"Element* assign_{lang}_field(ModelBuilder& builder, Element& element, const CstNode& child, "
               "std::uint16_t code) {\n  switch (code) {\n")
    for i, n in enumerate(names):
        out.append(f"    case {i}:\n      return step_{n}(builder, element, child);\n")
    out.append("    default:\n      return nullptr;\n  }\n}\n\n")
    return "".join(out)


def gen_source(data):
    out = [HEADER, "#include <array>\n#include <span>\n#include <string_view>\n\n",
           '#include "sysml.model/flag_properties.hpp"\n',
           '#include "sysml.model/generated/all_elements.hpp"\n',
           '#include "sysml.model/type_flags.hpp"\n',
           '#include "sysml.model/types/relationship_accessors.hpp"\n',
           '#include "sysml.model/types/requirement_accessors.hpp"\n',
           '#include "sysml.model/types/usage_accessors.hpp"\n',
           '#include "sysml.parser/detail/builder_tables.hpp"\n',
           '#include "sysml.parser/model_builder.hpp"\n\n',
           "namespace norvex::sysml::detail {\n\nnamespace {\n\n",
           gen_sets(data), gen_slots(data), gen_owned(data), gen_member_lists(data),
           gen_relationship_lists(data), gen_lookups(data), gen_steps(data),
           "}  // namespace\n\n"]
    out.append(gen_exports(data))
    for lang in LANGUAGES:
        out.append(gen_language(data, lang))
    out.append("const KindSet* target_set_of(Types relationship) noexcept {\n"
               "  const auto k = static_cast<std::size_t>(relationship);\n"
               "  return k < target_sets.size() ? target_sets[k] : nullptr;\n}\n\n"
               "const EndRow* end_row_of(Types relationship) noexcept {\n"
               "  const auto k = static_cast<std::size_t>(relationship);\n"
               "  return k < end_rows.size() ? end_rows[k] : nullptr;\n}\n\n"
               "const RelationshipListRow* holder_list_of(Types relationship) noexcept {\n"
               "  const auto k = static_cast<std::size_t>(relationship);\n"
               "  return k < holder_lists.size() ? holder_lists[k] : nullptr;\n}\n\n"
               "}  // namespace norvex::sysml::detail\n\nnamespace norvex::sysml::kind_sets {\n\n")
    for key, symbol in data["named"].items():
        out.append(f"const KindSet {key} = detail::{symbol};\n")
    out.append("\n}  // namespace norvex::sysml::kind_sets\n")
    return "".join(out)


def gen_exports(data):
    out = ["// The rows that the builder's own routines read.\n"]
    for prefix, kind, rows in (("owned_", "OwnedMemberRow", data["owned"]),
                               ("relationships_", "RelationshipListRow", data["relationship_lists"])):
        for name, r in rows.items():
            if "export" in r:
                out.append(f"const {kind} {r['export']} = {prefix}{name};\n")
    return "".join(out) + "\n"


def outputs(data, source_dir):
    return {os.path.join(source_dir, "builder_tables.cpp"): lambda: gen_source(data)}


def main(argv=None):
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--tables", required=True, help="builder_tables.json")
    p.add_argument("--metaclasses", required=True, help="metaclasses.json")
    p.add_argument("--members", help="members.json (default: beside --metaclasses)")
    p.add_argument("--source-dir", required=True)
    p.add_argument("--list", action="store_true", help="print the output files (';'-separated) and stop")
    p.add_argument("--stamp", help="file touched after a successful run")
    args = p.parse_args(argv)
    try:
        data = load(args.tables, args.metaclasses, args.members)
        files = outputs(data, args.source_dir)
        if args.list:
            sys.stdout.write(";".join(files))
            return 0
        for path, make in files.items():
            metaclasses.write_if_changed(path, make())
        if args.stamp:
            with open(args.stamp, "w", encoding="utf-8") as f:
                f.write("")
    except (DataError, metaclasses.DataError, KeyError, TypeError, ValueError) as e:
        sys.stderr.write(f"{args.tables}: {e}\n")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
