#!/usr/bin/env python3
"""Generates the JSON model writer's element-kind dispatch and its per-metaclass writers from the
metaclass catalogue.

Inputs:
  src/sysml.model/metaclasses.json  metaclass identifiers, names, which of them are abstract, the
                                    generalizations, and per metaclass its writer data (`writer`: the
                                    inherited lists behind the redefinition gate, as "Group.attribute",
                                    and the form of its `Relationship` group: plain, association or
                                    connector)
  src/sysml.model/properties.txt    (--properties) per attribute its key and the writer column: its value
                                    kind and where the writer reads it (tools/property_table.py)
  src/sysml.serde/writer_pending.txt (--pending) the own attributes, as "Metaclass.attribute", that have
                                    no value source yet; any other row without one is refused, and the
                                    length of the list is printed

Outputs:
  sysml.serde/generated/writers.inc  (under --include-dir) the declarations of `Accepter::write_<metaclass>`,
                                     one per concrete metaclass, included in the class body
  writers_dispatch.cpp               (under --source-dir) `Accepter::write_attributes`, a switch over the
                                     metaclass identifier; abstract identifiers, which only a malformed model
                                     carries, get the common attributes
  writers_<k>.cpp, k < WRITER_UNITS  (under --source-dir) the writers, split into units that compile in
                                     parallel, balanced by the number of attributes each writer writes

Each writer runs five steps: the owner attributes; the scalar attributes group by group, each decided
inline by its value kind (booleans against their default, enumerations against their default text,
optional values, references, numbers through queue_integer/queue_real) inside its derived gate; the
hand-over of the queue; the element attributes; the list attributes group by group through their list
steps (src/sysml.serde/detail/writer_steps.hpp), inside the derived and redefinition gates. A row reads
the element as `e` through its writer read or its reflection read; a pending row is left out.
The relationship form of an entry replaces kinds of the Relationship group (FORM_KINDS).

The order in which a writer writes the attribute groups of its metaclass and of its generals is computed here,
at generation time, from the generalizations (`generals`, in declared order) of the catalogue: a breadth-first
walk that keeps no record of visited metaclasses, so a general reached along several paths is visited once per
path; each group takes the number of its last visit and the groups come out latest visit first, the
metaclass's own group last (`group_chain`). Inside a group the attributes come by the byte order of their
standard names (`sort_group`), whatever names the run writes.

Files are rewritten only when their content changes.
"""

import argparse
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import generate_metaclasses as metaclasses  # noqa: E402
import property_table  # noqa: E402

HEADER = "// Generated from src/sysml.model/metaclasses.json by tools/generate_serde_writers.py; do not edit.\n"
DECLARATIONS = os.path.join("sysml.serde", "generated", "writers.inc")
DISPATCH = "writers_dispatch.cpp"
WRITER_UNITS = 4


class SchemeError(Exception):
    pass


def _check_no_loop(name, generals):
    """Refuses generalizations that loop back, which would make the walk of group_chain endless."""
    state = {}

    def visit(m, path):
        if state.get(m) == "done":
            return
        if state.get(m) == "open":
            raise SchemeError(f"{name}: generalizations loop: {' -> '.join(path[path.index(m):] + [m])}")
        if m not in generals:
            raise SchemeError(f"{name}: unknown general '{m}'")
        state[m] = "open"
        for g in generals[m]:
            visit(g, path + [m])
        state[m] = "done"

    visit(name, [])


def group_chain(name, generals):
    """The attribute groups that the writer of `name` writes, in writing order (the metaclass's own group
    last). `generals` maps every metaclass name to its direct generals in declared order."""
    _check_no_loop(name, generals)
    last_visit = {}
    queue = [name]
    visit = 0
    while visit < len(queue):
        m = queue[visit]
        last_visit[m] = visit
        queue.extend(generals[m])
        visit += 1
    return sorted(last_visit, key=lambda m: -last_visit[m])


def catalogue_generals(data):
    return {m["name"]: list(m.get("generals") or []) for m in data["metaclasses"]}


def sort_group(names):
    """A group's attributes by the byte values of their standard names (upper case before lower case)."""
    return sorted(names, key=lambda n: n.encode())


RELATIONSHIP_FORMS = ("plain", "association", "connector", "dependency")
# What each relationship form changes in the rows of its writers: the value kind that replaces the row's
# own ("Group.attribute" -> kind). Associations, connectors and dependencies never have an owning related
# element in the written model, although a dependency is owned like any relationship.
FORM_KINDS = {
    "plain": {},
    "association": {"Relationship.owningRelatedElement": "always_absent"},
    "connector": {"Relationship.owningRelatedElement": "always_absent"},
    "dependency": {"Relationship.owningRelatedElement": "always_absent"},
}


def writer_data(m):
    """The writer data of a catalogue entry: {gates: [(group, attribute)], relationship_form}."""
    w = m.get("writer") or {}
    unknown = set(w) - {"gates", "relationship_form"}
    if unknown:
        raise SchemeError(f"{m['name']}: unknown writer data {sorted(unknown)}")
    gates = []
    for g in w.get("gates", []):
        group, dot, attribute = g.partition(".")
        if not dot or not group or not attribute:
            raise SchemeError(f"{m['name']}: a gate is written Group.attribute, not '{g}'")
        gates.append((group, attribute))
    form = w.get("relationship_form", "plain")
    if form not in RELATIONSHIP_FORMS:
        raise SchemeError(f"{m['name']}: unknown relationship form '{form}'")
    return {"gates": gates, "relationship_form": form}


def read_pending(text):
    """The pending list: one "Metaclass.attribute" a line; "#" starts a comment."""
    entries = []
    for line in text.split("\n"):
        line = line.split("#", 1)[0].strip()
        if line:
            entries.append(line)
    if len(set(entries)) != len(entries):
        raise SchemeError("the pending list names an attribute twice")
    return entries


def writer_plan(data, blocks, pending=()):
    """Per concrete metaclass, in catalogue order, what its writer writes:
    {name, form, groups: [{group, scalars: [attr], lists: [attr]}]} with attr = {name, block, row, gated}.
    The groups follow group_chain, `Element` left out (its attributes are the steps every writer runs);
    an attribute that a later group of the chain declares again with a key of its own is written there
    only. Refuses, naming the entry, a row without writer column, a row without value source that is not
    pending, a pending entry that is unknown or has a source, a gate on a group outside the chain, on an
    unknown attribute or on a single-valued one, and an association or connector form without a
    `Relationship` group."""
    by_block = {b["name"]: b for b in blocks}
    generals = catalogue_generals(data)
    pending = set(pending)
    used_pending = set()
    for b in blocks:
        for r in b["rows"]:
            if r["key"] is None:
                continue
            entry = f"{b['name']}.{r['name']}"
            if r.get("writer") is None:
                raise SchemeError(f"{entry}: no writer column")
            if r["writer"]["source"] is None:
                if entry not in pending:
                    raise SchemeError(f"{entry}: no value source, and not on the pending list")
                used_pending.add(entry)
            elif entry in pending:
                raise SchemeError(f"{entry}: on the pending list but has a value source")
    stale = sorted(pending - used_pending)
    if stale:
        raise SchemeError(f"{stale[0]}: on the pending list but no such row")
    plans = []
    for m in concrete(data):
        name = m["name"]
        wd = writer_data(m)
        chain = [g for g in group_chain(name, generals) if g != "Element"]
        taken = {}
        for group in reversed(chain):
            for r in by_block[group]["rows"]:
                if r["key"] is not None and r["name"] not in taken:
                    taken[r["name"]] = group
        gates = set()
        for group, attribute in wd["gates"]:
            if group not in chain:
                raise SchemeError(f"{name}: gate on '{group}.{attribute}', but {group} is not in its groups")
            row = next((r for r in by_block[group]["rows"] if r["name"] == attribute and r["key"]), None)
            if row is None:
                raise SchemeError(f"{name}: gate on unknown attribute '{group}.{attribute}'")
            if not row["list"]:
                raise SchemeError(f"{name}: gate on the single-valued attribute '{group}.{attribute}'")
            gates.add((group, attribute))
        if wd["relationship_form"] != "plain" and "Relationship" not in chain:
            raise SchemeError(f"{name}: the {wd['relationship_form']} form without a Relationship group")
        groups = []
        for group in chain:
            rows = [r for r in by_block[group]["rows"] if r["key"] is not None and taken.get(r["name"]) == group]
            kinds = FORM_KINDS[wd["relationship_form"]]
            attrs = [{"name": r["name"], "block": group, "row": r, "gated": (group, r["name"]) in gates,
                      "kind": kinds.get(f"{group}.{r['name']}", r["writer"]["kind"])}
                     for r in sorted(rows, key=lambda r: r["name"].encode())]
            groups.append({"group": group, "scalars": [a for a in attrs if not a["row"]["list"]],
                           "lists": [a for a in attrs if a["row"]["list"]]})
        plans.append({"name": name, "form": wd["relationship_form"], "groups": groups})
    return plans


def concrete(data):
    return [m for m in data["metaclasses"] if not m["abstract"]]


def gen_declarations(data):
    out = [HEADER, "// The writer of each concrete metaclass; the dispatch write_attributes is its only caller.\n"]
    for m in concrete(data):
        out.append(f"void write_{metaclasses.snake(m['name'])}(const {m['name']}& element);\n")
    return "".join(out)


def unit_name(k):
    return f"writers_{k}.cpp"


def split_units(plans, units=WRITER_UNITS):
    """The metaclass names of each unit: every writer goes, in catalogue order, to the unit with the fewest
    attributes so far (the first such unit on a tie), so that the units cost about the same to compile."""
    names = [[] for _ in range(units)]
    weight = [0] * units
    for plan in plans:
        k = weight.index(min(weight))
        names[k].append(plan["name"])
        weight[k] += 1 + sum(len(g["scalars"]) + len(g["lists"]) for g in plan["groups"])
    return names


def gen_dispatch(data):
    out = [HEADER, '#include "sysml.model/generated/all_elements.hpp"\n',
           '#include "sysml.serde/accepter.hpp"\n\nnamespace norvex::sysml::serde {\n\n',
           "void Accepter::write_attributes(const Element& element) {\n  switch (element.type_id()) {\n"]
    for m in concrete(data):
        out.append(f"    case Types::{m['name']}:\n"
                   f"      return write_{metaclasses.snake(m['name'])}(static_cast<const {m['name']}&>(element));\n")
    out.append("    default:\n      return write_common_attributes(element);\n  }\n}\n")
    out.append("\n}  // namespace norvex::sysml::serde\n")
    return "".join(out)


def _key(a):
    return f"keys::{a['block']}::{property_table.member_name(a['name'])}"


def _read(a):
    """The C++ read of the attribute over `e`: the writer's own where the row has one, else the row's
    reflection read."""
    read = a["row"]["writer"]["source"] or a["row"]["source"]
    if re.search(r"\blib\b", read):
        raise SchemeError(f"{a['block']}.{a['name']}: the writer has no library cache to read '{read}' with; "
                          "give the row a read of its own")
    return read


def _kinds(a):
    return f"kinds_{a['block']}_{property_table.member_name(a['name'])}" if a["row"]["kinds"] else "nullptr"


def _scalar(a):
    """The statement that queues a scalar attribute by its kind (the value rules of the writer scheme)."""
    kind, default, key, read = a["kind"], a["row"]["writer"]["default"], _key(a), None
    if kind not in ("always_absent",):
        read = _read(a)
    if kind in ("bool", "derived_bool"):
        if default:
            return f"if (const bool v = {read}; v != {default} || options_.include_default) queue_attribute({key}, v);"
        return f"queue_attribute({key}, static_cast<bool>({read}));"
    if kind == "enum":
        return (f"if (const std::string_view text = detail::value_text({read}); "
                f"text != \"{default}\" || options_.include_default)\n  queue_attribute({key}, text);")
    if kind == "optional_enum":
        return f"write_enum_attribute(element, {key}, {read});"
    if kind == "text":
        return f"queue_attribute({key}, detail::value_text({read}));"
    if kind == "integer":
        return f"queue_integer({key}, static_cast<std::uint64_t>({read}));"
    if kind == "real":
        return f"queue_real(element, {key}, static_cast<double>({read}));"
    if kind == "optional_string":
        return f"write_optional_text(element, {key}, detail::optional_text({read}));"
    if kind == "related_id":
        return f"queue_element_id({key}, detail::as_element({read}));"
    if kind == "reference":
        target = f"detail::as_element({read})"
        if a["row"]["family"] == "first_type":
            target = f"detail::first_kept_type({target}, {_kinds(a)}, options_.include_implied)"
        return f"write_optional_reference(element, {key}, {target});"
    if kind == "always_present":
        return f"if (const Element* target = detail::as_element({read})) write_reference(element, {key}, *target);"
    if kind == "always_absent":
        return f"write_null_attribute(element, {key});"
    raise SchemeError(f"{a['block']}.{a['name']}: no scalar step for the kind {kind}")


def _list(a):
    """The list step of a list attribute by its kind."""
    kind, key, read = a["kind"], _key(a), _read(a)
    if kind in ("related_list", "filtered_list"):
        return f"detail::write_visited_list<false>(*this, element, {key}, {read});"
    if kind == "relationship_list":
        return f"detail::write_visited_list<true>(*this, element, {key}, {read});"
    if kind == "kept_list":
        if a["row"]["family"] == "type_walk":
            return f"detail::write_type_walk(*this, element, {key}, detail::as_element({read}), {_kinds(a)});"
        return f"detail::write_featuring_types(*this, element, {key}, {read});"
    if kind == "element_list":
        return f"detail::write_element_list(*this, element, {key}, {read});"
    if kind == "text_list":
        return f"detail::write_text_values(*this, element, {key}, {read});"
    if kind == "name_list":
        return f"write_name_list(element, {key}, {read});"
    raise SchemeError(f"{a['block']}.{a['name']}: no list step for the kind {kind}")


def _gate(a):
    tests = (["options_.include_derived"] if a["row"]["key"]["derived"] else []) + \
        (["options_.include_redefined"] if a["gated"] else [])
    return " && ".join(tests)


def _indent(text, by):
    return "".join(by + line + "\n" if line else "\n" for line in text.split("\n"))


def _step(plan, step, emit):
    """The attributes of one step, group by group."""
    out = []
    for g in plan["groups"]:
        attrs = g[step]
        if not attrs:
            continue
        lines = [f"// {g['group']}"]
        for a in attrs:
            if a["row"]["writer"]["source"] is None:
                lines.append(f"// {a['name']}: no value source yet")
                continue
            statement, gate = emit(a), _gate(a)
            lines.append(f"if ({gate}) {{\n{_indent(statement, '  ')}}}" if gate else statement)
        out.append("  {\n" + _indent("\n".join(lines), "    ") + "  }\n")
    return "".join(out)


def gen_writer(plan):
    """The writer of one metaclass: owner attributes, scalars, hand-over, element attributes, lists."""
    name = plan["name"]
    return (f"\nvoid Accepter::write_{metaclasses.snake(name)}(const {name}& element) {{\n"
            "  // The rows read the element as `e`, under its own class, so that a read the class lacks does\n"
            "  // not compile.\n  [[maybe_unused]] const auto& e = element;\n"
            "  write_owner_attributes(element);\n" + _step(plan, "scalars", _scalar) +
            "  flush_attributes();\n  write_element_attributes(element);\n" + _step(plan, "lists", _list) + "}\n")


def gen_unit(plans):
    """One unit of writers: the kind masks its type walks keep, then the writers."""
    out = [HEADER, "// clang-format off\n", '#include <cstdint>\n#include <string_view>\n\n',
           '#include "sysml.interpreter/reflection/readers.hpp"\n',
           '#include "sysml.model/generated/all_elements.hpp"\n', '#include "sysml.serde/accepter.hpp"\n',
           '#include "sysml.serde/detail/writer_steps.hpp"\n',
           '#include "sysml.serde/generated/attribute_keys.hpp"\n\nnamespace norvex::sysml::serde {\n',
           "\n// The rows read the model through the same readers as reflection.\n"
           "using namespace ::norvex::sysml::vm::readers;  // NOLINT(google-build-using-namespace)\n"]
    masks = {}
    for plan in plans:
        for g in plan["groups"]:
            for a in g["scalars"] + g["lists"]:
                if a["row"]["kinds"]:
                    masks[_kinds(a)] = a["row"]["kinds"]
    if masks:
        out.append("\nnamespace {\n\n")
        out.extend(f"constexpr char {n}[] = \"{m}\";\n" for n, m in sorted(masks.items()))
        out.append("\n}  // namespace\n")
    out.extend(gen_writer(plan) for plan in plans)
    out.append("\n}  // namespace norvex::sysml::serde\n")
    return "".join(out)


def main(argv=None):
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--metaclasses", required=True, help="metaclasses.json")
    p.add_argument("--properties", required=True, help="properties.txt")
    p.add_argument("--pending", required=True, help="the pending list of own attributes")
    p.add_argument("--include-dir", required=True)
    p.add_argument("--source-dir", required=True)
    args = p.parse_args(argv)
    try:
        data = metaclasses.load(args.metaclasses)
    except (metaclasses.DataError, KeyError, ValueError) as e:
        sys.stderr.write(f"{args.metaclasses}: {e}\n")
        return 1
    try:
        with open(args.properties, encoding="utf-8") as f:
            blocks = property_table.parse(f.read(), data, metaclasses.mask)
        with open(args.pending, encoding="utf-8") as f:
            pending = read_pending(f.read())
        plans = writer_plan(data, blocks, pending)
    except (property_table.DataError, SchemeError) as e:
        sys.stderr.write(f"{args.properties}: {e}\n")
        return 1
    print(f"JSON writer: {len(pending)} own attributes pending")
    metaclasses.write_if_changed(os.path.join(args.include_dir, DECLARATIONS), gen_declarations(data))
    metaclasses.write_if_changed(os.path.join(args.source_dir, DISPATCH), gen_dispatch(data))
    by_name = {p["name"]: p for p in plans}
    for k, names in enumerate(split_units(plans)):
        metaclasses.write_if_changed(os.path.join(args.source_dir, unit_name(k)),
                                     gen_unit([by_name[n] for n in names]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
