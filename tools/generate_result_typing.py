#!/usr/bin/env python3
"""Generates the tables of result typing and post transformations of src/sysml.sema from its data file.

Inputs:
  src/sysml.sema/result_typing.json  the library-function rules with their package groups, the post
                                     transformation of each metaclass, the binding step of each
                                     expression metaclass
  src/sysml.model/metaclasses.json   metaclass names, identifiers and supertypes

Output: sysml.sema/generated/result_typing_rules.hpp under --include-dir, rewritten only when its content
changes.
"""

import argparse
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import generate_metaclasses as metaclass_tables  # noqa: E402

POST_TRANSFORMATIONS = ["missing", "none", "expression", "literal", "feature_reference", "invocation",
                        "constructor", "operator_expression", "select", "collect", "feature_chain", "metadata_access",
                        "trigger_invocation", "multiplicity_range", "feature"]
EXPRESSION_STEPS = ["none", "schedule_instantiated_type", "bind_operator_function", "bind_trigger_function"]
MODES = {0, 1, 2, 4, 5}
OPERATOR_COUNT = 39


class DataError(Exception):
    pass


def ancestry(metaclass, by_name):
    seen = []
    current = metaclass
    while current is not None:
        seen.append(current["name"])
        parent = current.get("specializes")
        current = by_name.get(parent) if parent else None
    return seen


def check_functions(data):
    groups = data["package_groups"]
    per_package = data["per_package_groups"]
    if len(per_package) != 4:
        raise DataError("per_package_groups must have four rows (chosen by two bits)")
    names = set()
    rows = []
    for row in data["library_functions"]:
        if not (isinstance(row, list) and len(row) == 5 and isinstance(row[0], str)):
            raise DataError(f"malformed library function row {row!r}")
        name, parameter, flag, mode, group = row
        if name in names:
            raise DataError(f"library function {name!r} listed twice")
        names.add(name)
        if mode not in MODES:
            raise DataError(f"{name}: unknown mode {mode}")
        if flag not in (0, 255):
            raise DataError(f"{name}: flag must be 0 or 255")
        if not 0 <= parameter <= 255:
            raise DataError(f"{name}: parameter out of a byte")
        if mode == 2:
            if group != 255:
                raise DataError(f"{name}: a per-package rule names no package group")
        elif not 0 <= group < len(groups):
            raise DataError(f"{name}: unknown package group {group}")
        if mode == 4 and parameter >= OPERATOR_COUNT:
            raise DataError(f"{name}: operator {parameter} out of range")
        if mode == 5 and parameter > 3:
            raise DataError(f"{name}: unknown numeric variant {parameter}")
        rows.append((name, parameter, flag, mode, group))
    return rows


def check_metaclass_table(table, allowed, metaclasses, by_name, what):
    assigned = {}
    for kind, members in table.items():
        if kind not in allowed:
            raise DataError(f"unknown {what} {kind!r}")
        for name in members:
            if name not in by_name:
                raise DataError(f"{what} {kind}: unknown metaclass {name!r}")
            if name in assigned:
                raise DataError(f"{name}: listed under {assigned[name]} and {kind}")
            assigned[name] = kind
    return [allowed.index(assigned.get(m["name"], allowed[0])) for m in metaclasses]


def build(data, metaclasses):
    by_name = {m["name"]: m for m in metaclasses}
    functions = check_functions(data)
    post = check_metaclass_table(data["post_transformations"], POST_TRANSFORMATIONS, metaclasses, by_name,
                                 "post transformation")
    for m, kind in zip(metaclasses, post):
        name = POST_TRANSFORMATIONS[kind]
        if name not in ("missing", "none") and "Feature" not in ancestry(m, by_name):
            raise DataError(f"{m['name']}: only features have the post transformation {name}")
        if name not in ("missing", "none", "feature", "multiplicity_range") and \
                "Expression" not in ancestry(m, by_name):
            raise DataError(f"{m['name']}: the post transformation {name} is one of expressions")
    steps = check_metaclass_table(data["expression_steps"], EXPRESSION_STEPS, metaclasses, by_name,
                                  "expression step")
    for m, step in zip(metaclasses, steps):
        if step and "Expression" not in ancestry(m, by_name):
            raise DataError(f"{m['name']}: expression steps are for expressions")
    return functions, post, steps


def string_list(values):
    return ", ".join(json.dumps(v) for v in values)


def render(data, metaclasses, functions, post, steps):
    out = ["#pragma once\n",
           "// Generated from src/sysml.sema/result_typing.json and src/sysml.model/metaclasses.json by "
           "tools/generate_result_typing.py; do not edit.\n",
           "#include <array>\n#include <cstdint>\n#include <span>\n#include <string_view>\n\n",
           "namespace norvex::sysml::sema::detail {\n\n"]
    out.append(f"enum class PostTransformation : std::uint8_t {{ {', '.join(POST_TRANSFORMATIONS)} }};\n")
    out.append(f"enum class ExpressionStep : std::uint8_t {{ {', '.join(EXPRESSION_STEPS)} }};\n\n")
    out.append("struct LibraryFunctionRow {\n  std::string_view name;\n  std::uint8_t parameter;\n"
               "  std::uint8_t flag;\n  std::uint8_t mode;\n  std::uint8_t group;\n};\n\n")
    out.append(f"inline constexpr std::array<LibraryFunctionRow, {len(functions)}> library_function_rows{{{{\n")
    for name, parameter, flag, mode, group in functions:
        out.append(f"    {{{json.dumps(name)}, {parameter}, {flag}, {mode}, {group}}},\n")
    out.append("}};\n\n")
    for label, groups in (("package_group", data["package_groups"]),
                          ("per_package_group", data["per_package_groups"])):
        for i, group in enumerate(groups):
            out.append(f"inline constexpr std::string_view {label}_{i}[] = {{{string_list(group)}}};\n")
        members = ", ".join(f"{label}_{i}" for i in range(len(groups)))
        out.append(f"inline constexpr std::array<std::span<const std::string_view>, {len(groups)}> "
                   f"{label}s{{{{{members}}}}};\n\n")
    out.append(f"inline constexpr std::array<PostTransformation, {len(metaclasses)}> post_transformations{{{{\n")
    for m, kind in zip(metaclasses, post):
        out.append(f"    PostTransformation::{POST_TRANSFORMATIONS[kind]},  // {m['name']}\n")
    out.append("}};\n\n")
    out.append(f"inline constexpr std::array<ExpressionStep, {len(metaclasses)}> expression_steps{{{{\n")
    for m, step in zip(metaclasses, steps):
        out.append(f"    ExpressionStep::{EXPRESSION_STEPS[step]},  // {m['name']}\n")
    out.append("}};\n\n}  // namespace norvex::sysml::sema::detail\n")
    return "".join(out)


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--data", required=True)
    parser.add_argument("--metaclasses", required=True)
    parser.add_argument("--include-dir", required=True)
    args = parser.parse_args(argv)
    with open(args.data, encoding="utf-8") as f:
        data = json.load(f)
    with open(args.metaclasses, encoding="utf-8") as f:
        metaclasses = sorted(json.load(f)["metaclasses"], key=lambda m: m["id"])
    try:
        text = render(data, metaclasses, *build(data, metaclasses))
    except (DataError, KeyError) as e:
        print(f"generate_result_typing.py: {e}", file=sys.stderr)
        return 1
    metaclass_tables.write_if_changed(os.path.join(args.include_dir, "sysml.sema", "generated", "result_typing_rules.hpp"), text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
