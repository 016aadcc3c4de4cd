#!/usr/bin/env python3
"""Generates the JSON model writer's element-kind dispatch and its per-metaclass writers from the
metaclass catalogue.

Input:
  src/sysml.model/metaclasses.json  metaclass identifiers, names and which of them are abstract

Outputs:
  sysml.serde/generated/writers.inc  (under --include-dir) the declarations of `Accepter::write_<metaclass>`,
                                     one per concrete metaclass, included in the class body
  writers.cpp                        (under --source-dir) `Accepter::write_attributes`, a switch over the
                                     metaclass identifier, and the writers. Each writer queues the owner
                                     attributes, hands the queue over and writes the element attributes;
                                     abstract identifiers, which only a malformed model carries, get the same
                                     common attributes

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
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import generate_metaclasses as metaclasses  # noqa: E402

HEADER = "// Generated from src/sysml.model/metaclasses.json by tools/generate_serde_writers.py; do not edit.\n"
DECLARATIONS = os.path.join("sysml.serde", "generated", "writers.inc")
DEFINITIONS = "writers.cpp"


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


def concrete(data):
    return [m for m in data["metaclasses"] if not m["abstract"]]


def gen_declarations(data):
    out = [HEADER, "// The writer of each concrete metaclass; the dispatch write_attributes is its only caller.\n"]
    for m in concrete(data):
        out.append(f"void write_{metaclasses.snake(m['name'])}(const {m['name']}& element);\n")
    return "".join(out)


def gen_definitions(data):
    out = [HEADER, '#include "sysml.model/generated/all_elements.hpp"\n',
           '#include "sysml.serde/accepter.hpp"\n\nnamespace norvex::sysml::serde {\n\n',
           "void Accepter::write_attributes(const Element& element) {\n  switch (element.type_id()) {\n"]
    for m in concrete(data):
        out.append(f"    case Types::{m['name']}:\n"
                   f"      return write_{metaclasses.snake(m['name'])}(static_cast<const {m['name']}&>(element));\n")
    out.append("    default:\n      return write_common_attributes(element);\n  }\n}\n")
    for m in concrete(data):
        out.append(f"\nvoid Accepter::write_{metaclasses.snake(m['name'])}(const {m['name']}& element) "
                   "{ write_common_attributes(element); }\n")
    out.append("\n}  // namespace norvex::sysml::serde\n")
    return "".join(out)


def main(argv=None):
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--metaclasses", required=True, help="metaclasses.json")
    p.add_argument("--include-dir", required=True)
    p.add_argument("--source-dir", required=True)
    args = p.parse_args(argv)
    try:
        data = metaclasses.load(args.metaclasses)
    except (metaclasses.DataError, KeyError, ValueError) as e:
        sys.stderr.write(f"{args.metaclasses}: {e}\n")
        return 1
    metaclasses.write_if_changed(os.path.join(args.include_dir, DECLARATIONS), gen_declarations(data))
    metaclasses.write_if_changed(os.path.join(args.source_dir, DEFINITIONS), gen_definitions(data))
    return 0


if __name__ == "__main__":
    sys.exit(main())
