#!/usr/bin/env python3
"""Generates the per-type tables and the registration of the concrete accessor classes of norvex.core.

Input:
  bindings/python/data/accessors.json   the concrete classes in registration order, each with
                                        python        the Python class name
                                        base          its generic base (GENERIC_BASES)
                                        type          the held model accessor in norvex::sysml, Mut written
                                                      `true`
                                        relationship  the membership kind (member accessors only)
                                        element       the element kind; each admits its subtypes
                                        doc           the class docstring
                                        and then the concrete containers, each with
                                        python, base  the Python class and its generic container class
                                        container     the model's list type in norvex::sysml, held through
                                                      its RelatedElementsAdapter
                                        relationships, elements
                                                      the kind lists of the class signature, in order
                                        subtypes      whether refusals say the relationship kinds admit
                                                      their subtypes
                                        doc           the class docstring
  src/sysml.model/metaclasses.json      the catalogue the kinds must name

Output (under --out-dir, the directory py_model/):
  accessor_types.hpp    `AccessorType<X>` per held type: the Python class name, the name of X as messages
                        print it ("norvex::sysml::...<..., Mut>"), the generic base, the kinds and the native
                        class `Type` the concrete class is bound to
  accessor_classes.cpp  `bind_accessor_classes(core)`: the concrete classes in order, with their class
                        signature texts and the methods each family re-registers
"""

import argparse
import json
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import generate_metaclasses as metaclasses  # noqa: E402
from generate_metaclasses import write_if_changed  # noqa: E402
from generate_py_classes import cpp_string  # noqa: E402

HEADER = "// Generated from bindings/python/data/accessors.json by tools/generate_py_accessors.py; do not edit.\n"
# Generic base -> (family, whether the row names a relationship kind).
GENERIC_BASES = {
    "MemberAccessor": ("member", True),
    "OwnedMemberAccessor": ("owned", True),
    "ChainedMemberAccessor": ("member", True),
    "ReferenceAccessor": ("reference", False),
    "ChainedReferenceAccessor": ("reference", False),
}
PYTHON_CLASS = re.compile(r"^[A-Z][A-Za-z0-9]*$")
CPP_TYPE = re.compile(r"^[A-Za-z]+<[A-Za-z, ]+>$")
COLUMNS = {"python", "base", "type", "relationship", "element", "doc"}
CONTAINER_BASES = {"ChildrenNodes", "OwnedChildrenNodes", "ChainedChildrenNodes"}
CONTAINER_COLUMNS = {"python", "base", "container", "relationships", "elements", "subtypes", "doc"}
CONTAINER_TYPE = re.compile(r"^[A-Z][A-Za-z]*::[A-Z][A-Za-z]*$")


class DataError(Exception):
    pass


def load_rows(data, known_kinds):
    rows = data.get("accessors")
    if not isinstance(rows, list) or not rows:
        raise DataError("accessors: a non-empty list is required")
    seen_python, seen_types, out = set(), set(), []
    for i, row in enumerate(rows):
        where = f"accessors[{i}]"
        extra = set(row) - COLUMNS
        if extra:
            raise DataError(f"{where}: unknown columns {sorted(extra)}")
        python = row.get("python", "")
        if not PYTHON_CLASS.match(python):
            raise DataError(f"{where}: bad Python class name {python!r}")
        if python in seen_python:
            raise DataError(f"{where}: Python class {python} twice")
        seen_python.add(python)
        base = row.get("base")
        if base not in GENERIC_BASES:
            raise DataError(f"{where}: unknown generic base {base!r}")
        family, has_relationship = GENERIC_BASES[base]
        cpp = row.get("type", "")
        if not CPP_TYPE.match(cpp):
            raise DataError(f"{where}: bad model accessor type {cpp!r}")
        if cpp in seen_types:
            raise DataError(f"{where}: model accessor type {cpp} twice")
        seen_types.add(cpp)
        kinds = ["relationship", "element"] if has_relationship else ["element"]
        if not has_relationship and "relationship" in row:
            raise DataError(f"{where}: a {base} has no relationship kind")
        for column in kinds:
            if row.get(column) not in known_kinds:
                raise DataError(f"{where}: {column} {row.get(column)!r} is not a metaclass")
        if not isinstance(row.get("doc"), str) or not row["doc"]:
            raise DataError(f"{where}: doc is required")
        if base == "OwnedMemberAccessor" and row["relationship"] == "Membership":
            raise DataError(f"{where}: an owned accessor needs an owning relationship, not Membership")
        out.append(dict(row, family=family))
    return out


def load_containers(data, known_kinds, taken):
    """The container rows; `taken` holds the Python names of the accessor rows."""
    rows = data.get("containers", [])
    seen, out = set(taken), []
    for i, row in enumerate(rows):
        where = f"containers[{i}]"
        extra = set(row) - CONTAINER_COLUMNS
        if extra:
            raise DataError(f"{where}: unknown columns {sorted(extra)}")
        python = row.get("python", "")
        if not PYTHON_CLASS.match(python) or python in seen:
            raise DataError(f"{where}: bad or repeated Python class name {python!r}")
        seen.add(python)
        if row.get("base") not in CONTAINER_BASES:
            raise DataError(f"{where}: unknown generic container {row.get('base')!r}")
        if not CONTAINER_TYPE.match(row.get("container", "")):
            raise DataError(f"{where}: bad container type {row.get('container')!r}")
        for column in ("relationships", "elements"):
            kinds = row.get(column)
            if not isinstance(kinds, list) or not kinds or any(k not in known_kinds for k in kinds):
                raise DataError(f"{where}: {column} must list metaclasses")
        if not isinstance(row.get("subtypes"), bool):
            raise DataError(f"{where}: subtypes must be true or false")
        if not isinstance(row.get("doc"), str) or not row["doc"]:
            raise DataError(f"{where}: doc is required")
        out.append(row)
    return out


def container_type(row):
    return f"sysml::RelatedElementsAdapter<sysml::{row['container']}>"


def container_signature(row):
    return f"class {row['python']}({row['base']}[{' | '.join(row['relationships'])}, {' | '.join(row['elements'])}])"


def held_type(row):
    return "sysml::" + re.sub(r"\b([A-Z][A-Za-z]*)\b(?=[,>])", r"sysml::\1", row["type"])


def message_name(row):
    return "norvex::sysml::" + row["type"].replace("true>", "Mut>")


def class_signature(row):
    params = row["element"] if row["family"] == "reference" else f"{row['relationship']}, {row['element']}"
    return f"class {row['python']}({row['base']}[{params}])"


def render_types(rows, containers=()):
    out = [HEADER, "#pragma once\n// The per-type facts of every held model accessor: see tools/generate_py_accessors.py.\n\n"
           "#include \"sysml/accessors/accessors.hpp\"\n#include \"sysml/accessors/containers.hpp\"\n\n"
           "namespace norvex::py {\n"]
    for row in rows:
        x = held_type(row)
        relationship = row.get("relationship", row["element"])
        out.append(
            f"\ntemplate <>\nstruct AccessorType<{x}> {{\n"
            f"  static constexpr bool defined = true;\n"
            f"  static constexpr std::string_view python_name = {cpp_string(row['python'])};\n"
            f"  static constexpr std::string_view cpp_name = {cpp_string(message_name(row))};\n"
            f"  static constexpr auto descr = nanobind::detail::const_name({cpp_string(row['python'])});\n"
            f"  static constexpr sysml::Types relationship = sysml::Types::{relationship};\n"
            f"  static constexpr sysml::Types element = sysml::Types::{row['element']};\n"
            f"  using Generic = {row['base']};\n"
            f"  struct Type : Generic {{}};\n"
            f"}};\n")
    for row in containers:
        out.append(
            f"\ntemplate <>\nstruct AccessorType<{container_type(row)}> {{\n"
            f"  static constexpr bool defined = true;\n"
            f"  static constexpr std::string_view python_name = {cpp_string(row['python'])};\n"
            f"  static constexpr auto descr = nanobind::detail::const_name({cpp_string(row['python'])});\n"
            f"  static constexpr bool relationship_subtypes = {'true' if row['subtypes'] else 'false'};\n"
            f"  static constexpr sysml::Types relationship_kinds[] = "
            f"{{{', '.join('sysml::Types::' + k for k in row['relationships'])}}};\n"
            f"  using Generic = {row['base']};\n"
            f"  struct Type : Generic {{}};\n"
            f"}};\n")
    out.append("\n}  // namespace norvex::py\n")
    return "".join(out)


def render_classes(rows, containers=()):
    out = [HEADER, "// The concrete accessor classes in their registration order.\n"
           "#include \"py_model/accessor_types.hpp\"\n#include \"sysml/accessors/binding.hpp\"\n\nnamespace norvex::py {\n\n"
           "void bind_accessor_classes(nanobind::module_& core) {\n"]
    for row in rows:
        x = held_type(row)
        out.append(f"  bind_concrete_accessor<{x}>(core, {cpp_string(row['python'])}, {cpp_string(row['doc'])},\n"
                   f"                                  {cpp_string(class_signature(row))});\n")
    for row in containers:
        out.append(f"  bind_concrete_container<{container_type(row)}>(core, {cpp_string(row['python'])}, "
                   f"{cpp_string(row['doc'])},\n"
                   f"                                  {cpp_string(container_signature(row))});\n")
    out.append("}\n\n}  // namespace norvex::py\n")
    return "".join(out)


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--accessors", required=True)
    parser.add_argument("--metaclasses", required=True)
    parser.add_argument("--out-dir", required=True)
    args = parser.parse_args(argv)
    known = set(metaclasses.load(args.metaclasses)["by_name"])
    with open(args.accessors, encoding="utf-8") as f:
        try:
            data = json.load(f)
            rows = load_rows(data, known)
            containers = load_containers(data, known, {r["python"] for r in rows})
        except DataError as error:
            print(f"{args.accessors}: {error}", file=sys.stderr)
            return 1
    out = os.path.join(args.out_dir, "py_model")
    write_if_changed(os.path.join(out, "accessor_types.hpp"), render_types(rows, containers))
    write_if_changed(os.path.join(out, "accessor_classes.cpp"), render_classes(rows, containers))
    return 0


if __name__ == "__main__":
    sys.exit(main())
