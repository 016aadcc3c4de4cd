#!/usr/bin/env python3
"""Generates the per-metaclass table of semantic steps of src/sysml.sema from its data file.

Inputs:
  src/sysml.sema/sema_rules.json    one row per metaclass: kind-list builder, conditional kinds, heritage
                                    step, further steps, naming rule, usage finish, preparatory step
  src/sysml.model/metaclasses.json  metaclass names and identifiers

Output: sysml.sema/generated/sema_rules.hpp under --include-dir, rewritten only when its content changes.
"""

import argparse
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import generate_metaclasses as metaclass_tables  # noqa: E402

KIND_BUILDERS = ["none", "primary", "performance", "occurrence", "connection", "action", "accept_action", "flow",
                 "constraint", "reference", "port", "rendering", "satisfy_requirement", "empty"]
EXTRAS = ["participant", "life", "subpart", "if_then_else", "performed_action", "subrequirement"]
HERITAGE = ["none", "inherited", "invocation", "constructor"]
STEPS = ["redefine_state_actions", "redefine_transition_parts", "redefine_flow_payload",
         "redefine_classification_operand", "record_redefinition", "add_expression_featuring_types",
         "add_multiplicity_featuring_types", "complete_flow_ends", "add_connector_featuring_type"]
NAMING = [None, "redefinition", "usage", "reference", "constraint", "perform"]
RESOLUTION = ["none", "feature", "expression", "usage", "feature_value"]


class DataError(Exception):
    pass


def choose(value, allowed, what, name):
    if value not in allowed:
        raise DataError(f"{name}: unknown {what} {value!r}")
    return allowed.index(value)


def build_rows(rules, metaclasses):
    by_name = {m["name"]: m for m in metaclasses}
    rows = [None] * len(metaclasses)
    for name, row in rules["rows"].items():
        if name not in by_name:
            raise DataError(f"unknown metaclass {name!r}")
        if by_name[name].get("abstract"):
            raise DataError(f"{name}: abstract metaclasses have no steps")
        unknown = set(row) - {"kinds", "extra", "heritage", "steps", "naming", "finish_usage", "resolution"}
        if unknown:
            raise DataError(f"{name}: unknown fields {sorted(unknown)}")
        steps = [choose(s, STEPS, "step", name) for s in row.get("steps", [])]
        if steps != sorted(steps):
            raise DataError(f"{name}: steps out of their fixed order")
        extras = 0
        for e in row.get("extra", []):
            extras |= 1 << choose(e, EXTRAS, "conditional kind", name)
        rows[by_name[name]["id"]] = (
            choose(row["kinds"], KIND_BUILDERS, "kind builder", name), extras,
            choose(row.get("heritage", "none"), HERITAGE, "heritage step", name),
            sum(1 << s for s in steps), choose(row.get("naming"), NAMING, "naming rule", name),
            bool(row.get("finish_usage", False)), choose(row.get("resolution", "none"), RESOLUTION,
                                                         "preparatory step", name))
    # Every concrete type metaclass has its rule set.
    def is_type(m):
        while m is not None:
            if m["name"] == "Type":
                return True
            m = by_name.get(m.get("specializes")) if m.get("specializes") else None
        return False
    for m in metaclasses:
        if is_type(m) and not m.get("abstract") and rows[m["id"]] is None:
            raise DataError(f"type metaclass {m['name']} has no row")
    return rows


def enum(name, values, underlying="std::uint8_t"):
    body = ", ".join(f"{v if v else 'none'}" for v in values)
    return f"enum class {name} : {underlying} {{ {body} }};\n"


def render(rows, metaclasses):
    out = ["#pragma once\n",
           "// Generated from src/sysml.sema/sema_rules.json and src/sysml.model/metaclasses.json by "
           "tools/generate_sema_rules.py; do not edit.\n",
           "#include <array>\n#include <cstdint>\n\nnamespace norvex::sysml::sema::detail {\n\n",
           enum("KindBuilder", KIND_BUILDERS), enum("HeritageStep", HERITAGE),
           enum("NamingRule", NAMING), enum("ResolutionStep", RESOLUTION), "\n"]
    for i, e in enumerate(EXTRAS):
        out.append(f"inline constexpr std::uint8_t extra_{e} = {1 << i};\n")
    for i, s in enumerate(STEPS):
        out.append(f"inline constexpr std::uint16_t step_{s} = {1 << i};\n")
    out.append("\nstruct RuleRow {\n  bool present;\n  KindBuilder kinds;\n  std::uint8_t extras;\n"
               "  HeritageStep heritage;\n  std::uint16_t steps;\n  NamingRule naming;\n  bool finish_usage;\n"
               "  ResolutionStep resolution;\n};\n\n")
    out.append(f"inline constexpr std::array<RuleRow, {len(rows)}> rule_rows{{{{\n")
    for m, row in zip(metaclasses, rows):
        if row is None:
            out.append(f"    {{false, KindBuilder::none, 0, HeritageStep::none, 0, NamingRule::none, false, "
                       f"ResolutionStep::none}},  // {m['name']}\n")
            continue
        kinds, extras, heritage, steps, naming, finish, resolution = row
        out.append(f"    {{true, KindBuilder::{KIND_BUILDERS[kinds]}, {extras}, HeritageStep::{HERITAGE[heritage]}, "
                   f"{steps}, NamingRule::{NAMING[naming] or 'none'}, {'true' if finish else 'false'}, "
                   f"ResolutionStep::{RESOLUTION[resolution]}}},  // {m['name']}\n")
    out.append("}};\n\n}  // namespace norvex::sysml::sema::detail\n")
    return "".join(out)


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--rules", required=True)
    parser.add_argument("--metaclasses", required=True)
    parser.add_argument("--include-dir", required=True)
    args = parser.parse_args(argv)
    with open(args.rules, encoding="utf-8") as f:
        rules = json.load(f)
    with open(args.metaclasses, encoding="utf-8") as f:
        metaclasses = sorted(json.load(f)["metaclasses"], key=lambda m: m["id"])
    try:
        text = render(build_rows(rules, metaclasses), metaclasses)
    except DataError as e:
        print(f"generate_sema_rules.py: {e}", file=sys.stderr)
        return 1
    metaclass_tables.write_if_changed(os.path.join(args.include_dir, "sysml.sema", "generated", "sema_rules.hpp"), text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
