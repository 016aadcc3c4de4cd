#!/usr/bin/env python3
"""Generates the standard-library tables of src/sysml.stdlib from its data files.

Inputs:
  src/sysml.stdlib/implicit_specializations.json  kinds, implicit supertypes with their direct generalizations,
                                                  own specialization entries per metaclass
  src/sysml.stdlib/cached_entries.json            named entries, operator functions, enumerations of the cache
  src/sysml.model/metaclasses.json                metaclass names, parents and library packages

Outputs (headers under --include-dir, sources under --source-dir):
  sysml.stdlib/generated/implicit_specialization_kinds.hpp  ImplicitSpecializationKind and the table sizes
  sysml.stdlib/generated/cached_entries.hpp                 slot layout and X-macros of the cache's accessors
  implicit_specialization_tables.cpp                        kind names, supertype names, the 175 x 74 table,
                                                            the generalization closure
  cached_entry_tables.cpp                                   qualified names and accepted kinds of every slot

Files are rewritten only when their content changes, so an unchanged data file rebuilds nothing.
"""

import argparse
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import generate_metaclasses as metaclasses  # noqa: E402

HEADER = "// Generated from src/sysml.stdlib/*.json and src/sysml.model/metaclasses.json by " \
         "tools/generate_stdlib_tables.py; do not edit.\n"
NO_SUPERTYPE = 255
# Names that cannot be C++ enumerators as they are get a trailing underscore ("do" -> `do_`).
CPP_KEYWORDS = {"and", "auto", "bool", "break", "case", "catch", "char", "class", "const", "continue", "default",
                "delete", "do", "double", "else", "enum", "explicit", "export", "extern", "false", "float", "for",
                "friend", "goto", "if", "inline", "int", "long", "namespace", "new", "not", "operator", "or",
                "private", "protected", "public", "register", "return", "short", "signed", "sizeof", "static",
                "struct", "switch", "template", "this", "throw", "true", "try", "typedef", "union", "unsigned",
                "using", "virtual", "void", "volatile", "while", "xor"}


def enumerator(name):
    return name + "_" if name in CPP_KEYWORDS else name


class DataError(Exception):
    pass


def split_name(text):
    segments = text.split("::")
    if any(not s for s in segments):
        raise DataError(f"malformed qualified name '{text}'")
    return segments


def closure(direct):
    """Transitive closure of `direct` (value -> direct generals); raises on a cycle."""
    count = len(direct)
    generals = [None] * count
    state = [0] * count  # 0 new, 1 on the path, 2 done

    def visit(v, path):
        if state[v] == 2:
            return generals[v]
        if state[v] == 1:
            raise DataError("generalization cycle through " + " -> ".join(str(p) for p in path + [v]))
        state[v] = 1
        result = set()
        for g in direct[v]:
            result.add(g)
            result |= visit(g, path + [v])
        state[v] = 2
        generals[v] = result
        return result

    for v in range(count):
        visit(v, [])
    return generals


def load_implicit(data, mcs):
    kinds = data["kinds"]
    if len(set(kinds)) != len(kinds):
        raise DataError("duplicate kind")
    if list(kinds) != sorted(kinds):
        raise DataError("kinds must be in alphabetical order")
    if len(kinds) >= NO_SUPERTYPE:
        raise DataError("too many kinds for one byte")
    supertypes = data["supertypes"]
    if len(supertypes) >= NO_SUPERTYPE:
        raise DataError("too many supertypes for one byte")
    index = {}
    for i, s in enumerate(supertypes):
        split_name(s["name"])
        if s["name"] in index:
            raise DataError(f"duplicate supertype {s['name']}")
        index[s["name"]] = i
    direct = []
    for s in supertypes:
        row = []
        for g in s["generals"]:
            if g not in index:
                raise DataError(f"{s['name']}: unknown general {g}")
            row.append(index[g])
        direct.append(row)
    generals = closure(direct)

    by_name = mcs["by_name"]
    type_id = by_name["Type"]["id"]
    rows = {}
    for r in data["specializations"]:
        name = r["metaclass"]
        if name not in by_name:
            raise DataError(f"unknown metaclass {name}")
        if name in rows:
            raise DataError(f"{name} is listed twice")
        m = by_name[name]
        if type_id not in m["ancestors"]:
            raise DataError(f"{name} is not a Type and cannot have implicit supertypes")
        if m["specializes"] != r["parent"]:
            raise DataError(f"{name}: parent {r['parent']} differs from metaclasses.json ({m['specializes']})")
        for kind, target in r["own"].items():
            if kind not in kinds:
                raise DataError(f"{name}: unknown kind {kind}")
            if target not in index:
                raise DataError(f"{name}.{kind}: unknown supertype {target}")
        for kind in r["replaces"]:
            if kind not in r["own"]:
                raise DataError(f"{name}: replaces {kind} without an entry for it")
        rows[name] = r

    # A metaclass has its parent's entries, then its own; an entry marked as replacing must override one.
    table = {}
    for m in mcs["metaclasses"]:
        cells = {}
        for ancestor in reversed(m["ancestors"]):
            a = mcs["metaclasses"][ancestor]
            r = rows.get(a["name"])
            if r is None:
                continue
            if a["id"] == m["id"]:
                for kind in r["own"]:
                    if (kind in cells) != (kind in r["replaces"]):
                        what = "replaces no inherited entry" if kind not in cells else "replaces an inherited entry unmarked"
                        raise DataError(f"{a['name']}.{kind} {what}")
            for kind, target in r["own"].items():
                cells[kind] = index[target]
        table[m["id"]] = [cells.get(k, NO_SUPERTYPE) for k in kinds]
    return {
        "kinds": kinds,
        "supertypes": [split_name(s["name"]) for s in supertypes],
        "generals": generals,
        "table": [table[m["id"]] for m in mcs["metaclasses"]],
        "that_feature": split_name(data["that_feature"]),
    }


def load_cached(data, mcs):
    by_name = mcs["by_name"]
    accessors = set()

    def accessor(name):
        if not name.isidentifier() or name in accessors:
            raise DataError(f"bad or duplicate accessor {name}")
        accessors.add(name)
        return name

    def kinds(names):
        for n in names:
            if n not in by_name:
                raise DataError(f"unknown accepted metaclass {n}")
        return names

    named = [{"accessor": accessor(n["accessor"]), "name": split_name(n["name"]), "kind": n["accepts"]}
             for n in data["named"]]
    for n in named:
        if n["kind"] not in ("Type", "Feature"):
            raise DataError(f"{n['accessor']}: accepts Type or Feature, not {n['kind']}")
    operators = [{"operator": o["operator"], "name": split_name(o["function"])} for o in data["operator_functions"]]
    if len({o["operator"] for o in operators}) != len(operators):
        raise DataError("duplicate operator")
    enumerations = []
    first = 0
    for e in data["enumerations"]:
        literals = e["literals"]
        if not literals:
            raise DataError(f"{e['accessor']} has no literals")
        enumerations.append({
            "accessor": accessor(e["accessor"]), "literal_accessor": accessor(e["literal_accessor"]),
            "name": split_name(e["name"]), "model_enum": e["model_enum"], "model_header": e["model_header"],
            "accepts": kinds([e["accepts"]]), "literals": literals, "first": first})
        first += len(literals)
    paths = []
    for m in mcs["metaclasses"]:
        if "package" not in m:
            raise DataError(f"metaclass {m['name']} names no library package")
        paths.append(split_name(m["package"]) + [m["name"]])
    return {
        "named": named,
        "metaclass_paths": paths,
        "metaclass_accepts": kinds(data["metaclass_accepts"]),
        "operators": operators,
        "operator_accepts": kinds(data["operator_function_accepts"]),
        "enumerations": enumerations,
        "literal_count": first,
    }


def load(implicit_path, cached_path, metaclasses_path):
    mcs = metaclasses.load(metaclasses_path)
    with open(implicit_path, encoding="utf-8") as f:
        implicit = load_implicit(json.load(f), mcs)
    with open(cached_path, encoding="utf-8") as f:
        cached = load_cached(json.load(f), mcs)
    return {"metaclasses": mcs, "implicit": implicit, "cached": cached}


def cstr(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


class NameTable:
    """Qualified names as spans over one flat array of segments."""

    def __init__(self, symbol):
        self.symbol = symbol
        self.segments = []

    def add(self, segments):
        start = len(self.segments)
        self.segments.extend(segments)
        return f"NameSegments{{{self.symbol} + {start}, {len(segments)}}}"

    def definition(self):
        body = "".join(f"    {cstr(s)},\n" for s in self.segments)
        return f"constexpr std::string_view {self.symbol}[]{{\n{body}}};\n\n"


def mask_of(mcs, names):
    ids = set()
    for n in names:
        ids.update(mcs["by_name"][n]["subtypes"])
    return cstr(metaclasses.mask(ids))


def gen_kinds_header(data):
    imp = data["implicit"]
    out = [HEADER, "#pragma once\n\n#include <cstddef>\n#include <cstdint>\n\nnamespace norvex::sysml::stdlib {\n\n"]
    out.append("// Why a type gets an implicit supertype: its default (`base`) or a variant or context that\n"
               "// selects a more specific library type. Numbered in alphabetical order of the names; a name that is a\n"
               "// C++ keyword takes a trailing underscore (`do_`), `kind_name` gives it as written (\"do\").\n")
    out.append("enum class ImplicitSpecializationKind : std::uint8_t {\n")
    out.extend(f"  {enumerator(k)} = {i},\n" for i, k in enumerate(imp["kinds"]))
    out.append("};\n\n")
    out.append(f"inline constexpr std::size_t implicit_specialization_kind_count = {len(imp['kinds'])};\n")
    out.append(f"inline constexpr std::size_t implicit_supertype_count = {len(imp['supertypes'])};\n\n")
    out.append("}  // namespace norvex::sysml::stdlib\n")
    return "".join(out)


def gen_implicit_tables(data):
    imp = data["implicit"]
    mcs = data["metaclasses"]["metaclasses"]
    out = [HEADER, '#include "sysml.stdlib/detail/tables.hpp"\n\nnamespace norvex::sysml::stdlib::detail {\n\n']
    out.append("const std::array<std::string_view, implicit_specialization_kind_count> kind_names{\n")
    out.extend(f"    std::string_view{{{cstr(k)}}},\n" for k in imp["kinds"])
    out.append("};\n\n")
    names = NameTable("supertype_segments")
    spans = [names.add(s) for s in imp["supertypes"]]
    that = names.add(imp["that_feature"])
    out.append(names.definition())
    out.append("const std::array<NameSegments, implicit_supertype_count> implicit_supertype_names{\n")
    out.extend(f"    {span},  // {i} {'::'.join(s)}\n" for i, (span, s) in enumerate(zip(spans, imp["supertypes"])))
    out.append("};\n\n")
    out.append(f"const NameSegments that_feature_name = {that};\n\n")
    out.append("const std::array<std::array<std::uint8_t, implicit_specialization_kind_count>, metaclass_count> "
               "specialization_table{{\n")
    for m, row in zip(mcs, imp["table"]):
        out.append("    {" + ", ".join(str(c) for c in row) + f"}},  // {m['name']}\n")
    out.append("}};\n\n")
    count = len(imp["supertypes"])
    out.append("const char generalizations[implicit_supertype_count][implicit_supertype_count + 1]{\n")
    for general in range(count):
        row = "".join("1" if general in imp["generals"][specific] else "0" for specific in range(count))
        out.append(f"    {cstr(row)},  // {'::'.join(imp['supertypes'][general])}\n")
    out.append("};\n\n}  // namespace norvex::sysml::stdlib::detail\n")
    return "".join(out)


def gen_cached_header(data):
    c = data["cached"]
    imp = data["implicit"]
    named = len(c["named"])
    metaclass_slots = named
    supertype_slots = metaclass_slots + len(c["metaclass_paths"])
    operator_slots = supertype_slots + len(imp["supertypes"])
    literal_slots = operator_slots + len(c["operators"])
    total = literal_slots + c["literal_count"]
    out = [HEADER, "#pragma once\n\n#include <cstddef>\n\n"]
    headers = sorted({e["model_header"] for e in c["enumerations"]})
    out.extend(f"#include \"{h}\"\n" for h in headers)
    out.append("\nnamespace norvex::sysml::stdlib::detail {\n\n")
    out.append("// Where each group of entries starts in the cache's block of slots.\n")
    out.append(f"inline constexpr std::size_t named_entry_count = {named};\n")
    out.append(f"inline constexpr std::size_t operator_function_count = {len(c['operators'])};\n")
    out.append(f"inline constexpr std::size_t enumeration_count = {len(c['enumerations'])};\n")
    out.append(f"inline constexpr std::size_t enumeration_literal_count = {c['literal_count']};\n")
    out.append(f"inline constexpr std::size_t first_metaclass_slot = {metaclass_slots};\n")
    out.append(f"inline constexpr std::size_t first_implicit_supertype_slot = {supertype_slots};\n")
    out.append(f"inline constexpr std::size_t first_operator_function_slot = {operator_slots};\n")
    out.append(f"inline constexpr std::size_t first_enumeration_literal_slot = {literal_slots};\n")
    out.append(f"inline constexpr std::size_t slot_count = {total};\n\n")
    out.append("}  // namespace norvex::sysml::stdlib::detail\n\n")
    out.append("// X(index, accessor, Type or Feature) for every named entry, in slot order.\n")
    out.append("#define NORVEX_STDLIB_NAMED_ENTRIES(X) \\\n")
    out.append(" \\\n".join(f"  X({i}, {n['accessor']}, {n['kind']})" for i, n in enumerate(c["named"])))
    out.append("\n\n// X(index, first literal, literal count, plural accessor, singular accessor, model enumeration)\n"
               "// for every enumeration, in slot order.\n")
    out.append("#define NORVEX_STDLIB_ENUMERATIONS(X) \\\n")
    out.append(" \\\n".join(
        f"  X({i}, {e['first']}, {len(e['literals'])}, {e['accessor']}, {e['literal_accessor']}, {e['model_enum']})"
        for i, e in enumerate(c["enumerations"])))
    out.append("\n")
    return "".join(out)


def gen_cached_tables(data):
    c = data["cached"]
    imp = data["implicit"]
    mcs = data["metaclasses"]
    out = [HEADER, '#include <utility>\n\n#include "sysml.model/generated/class/operator_expression.hpp"\n'
           '#include "sysml.stdlib/detail/tables.hpp"\n\nnamespace norvex::sysml::stdlib::detail {\n\n']
    out.append("// The operator functions are indexed by Operator, the literals by their model enumeration.\n")
    for i, o in enumerate(c["operators"]):
        out.append(f"static_assert(std::to_underlying(Operator::{o['operator']}) == {i});\n")
    for e in c["enumerations"]:
        for i, lit in enumerate(e["literals"]):
            out.append(f"static_assert(std::to_underlying({e['model_enum']}::{lit['enumerator']}) == {i});\n")
    out.append("\n")
    names = NameTable("entry_segments")
    named = [names.add(n["name"]) for n in c["named"]]
    paths = [names.add(p) for p in c["metaclass_paths"]]
    operators = [names.add(o["name"]) for o in c["operators"]]
    enum_types = [names.add(e["name"]) for e in c["enumerations"]]
    out.append(names.definition())
    out.append("const std::array<NameSegments, named_entry_count> named_entry_names{\n")
    out.extend(f"    {span},  // {n['accessor']}\n" for span, n in zip(named, c["named"]))
    out.append("};\n\n")
    out.append("const std::array<AcceptedKinds, named_entry_count> named_entry_accepts{{\n")
    out.extend(f"    {{{mask_of(mcs, [n['kind']])}}},  // {n['kind']}\n" for n in c["named"])
    out.append("}};\n\n")
    out.append("const std::array<NameSegments, metaclass_count> metaclass_paths{\n")
    out.extend(f"    {span},\n" for span in paths)
    out.append("};\n\n")
    out.append(f"const AcceptedKinds metaclass_accepts{{{mask_of(mcs, c['metaclass_accepts'])}}};\n")
    out.append(f"const AcceptedKinds implicit_supertype_accepts{{{mask_of(mcs, ['Type'])}}};\n")
    out.append(f"const AcceptedKinds operator_function_accepts{{{mask_of(mcs, c['operator_accepts'])}}};\n\n")
    out.append("const std::array<NameSegments, operator_function_count> operator_function_names{\n")
    out.extend(f"    {span},  // {o['operator']}\n" for span, o in zip(operators, c["operators"]))
    out.append("};\n\n")
    out.append("const std::array<EnumerationEntry, enumeration_count> enumerations{{\n")
    for span, e in zip(enum_types, c["enumerations"]):
        literal_names = ", ".join(cstr(lit["name"]) for lit in e["literals"])
        out.append(f"    {{{span}, {{{mask_of(mcs, e['accepts'])}}}, {e['first']}, {len(e['literals'])}}},"
                   f"  // {literal_names}\n")
    out.append("}};\n\n")
    out.append("const std::array<std::string_view, enumeration_literal_count> enumeration_literal_names{\n")
    for e in c["enumerations"]:
        out.extend(f"    std::string_view{{{cstr(lit['name'])}}},\n" for lit in e["literals"])
    out.append("};\n\n}  // namespace norvex::sysml::stdlib::detail\n")
    return "".join(out)


def outputs(data, include_dir, source_dir):
    inc = os.path.join(include_dir, "sysml.stdlib", "generated")
    return {
        os.path.join(inc, "implicit_specialization_kinds.hpp"): lambda: gen_kinds_header(data),
        os.path.join(inc, "cached_entries.hpp"): lambda: gen_cached_header(data),
        os.path.join(source_dir, "implicit_specialization_tables.cpp"): lambda: gen_implicit_tables(data),
        os.path.join(source_dir, "cached_entry_tables.cpp"): lambda: gen_cached_tables(data),
    }


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--implicit", required=True, help="implicit_specializations.json")
    p.add_argument("--cached", required=True, help="cached_entries.json")
    p.add_argument("--metaclasses", required=True, help="metaclasses.json")
    p.add_argument("--include-dir", required=True)
    p.add_argument("--source-dir", required=True)
    p.add_argument("--list", action="store_true", help="print the output files (';'-separated) and stop")
    p.add_argument("--stamp", help="file touched after a successful run")
    args = p.parse_args()
    files = outputs(None, args.include_dir, args.source_dir)
    if args.list:
        sys.stdout.write(";".join(files))
        return 0
    try:
        data = load(args.implicit, args.cached, args.metaclasses)
    except (DataError, metaclasses.DataError, KeyError) as e:
        sys.stderr.write(f"generate_stdlib_tables.py: {e}\n")
        return 1
    for path, make in outputs(data, args.include_dir, args.source_dir).items():
        metaclasses.write_if_changed(path, make())
    if args.stamp:
        with open(args.stamp, "w", encoding="utf-8") as f:
            f.write("")
    return 0


if __name__ == "__main__":
    sys.exit(main())
