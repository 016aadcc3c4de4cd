#!/usr/bin/env python3
"""Generates the property registration of the Python model classes: one binder per metaclass.

Input:
  bindings/python/data/properties/*.json   the Python rows: per class (by metaclass name) its mixins and its
                                           rows in registration order, and the mixins with their rows
  bindings/python/data/classes.json        the classes in creation order, which is the order of the binders
  bindings/python/data/docs.json           the documentation holders that rows name
  src/sysml.model/metaclasses.json         the catalogue: the tree, the metamodel generalizations and the
                                           relationship ends (chaining_allowed)
  src/sysml.model/properties.txt           the one property table: a row that exposes a metamodel property
                                           names it and takes its model read from there

Every binder registers first the class attribute STD: the class's own metaclass, then each metaclass that
the metamodel makes a specialization of it (closure over all generals) although its class does not derive
from it in the class tree, at the topmost such class, in name order. Where the property table's block gives
accepts=, it must be that same closure. The relationships whose model class is built on a type or
declaration relationship base then get CHAINABLE, which reads the catalogue's chaining_allowed at run time.
Then the rows, in order.

A file holds {"classes": {Metaclass: {"mixins": [name], "rows": [row]}}, "mixins": {name: {"self": Metaclass,
"docs": holder, "documented": bool, "rows": [row]}}}. A documented mixin takes the documentation holder of
each class that carries it (its rows' doc names only the member). A row's columns:
  python        the Python name (default: the snake_case form of `property`)
  property      the metamodel property it exposes, "name" of the class or "Metaclass.name"; a single-valued
                one gives the model read of the property table
  kind          the trampoline: bool, value, element, list, view, container_view, accessor, deprecated,
                method, try_set
  type          the Python type text of the result, as the signature and the stubs show it
  access        read-only (default), read-write, read-write none (the setter takes None too) or read-write
                refusing (a bool setter that raises when the model refuses; its try_set_ twin is a row)
  read          the model read, a C++ expression over `e` (and a0, a1, ... for the parameters of a method)
  write, value  the model write, a C++ statement over `e` and `value`, and the C++ type of `value`
  arg           the Python type text of the setter's argument where it differs from `type`
  doc           the documentation holder accessor, "Holder.member" (default: the class and the Python name)
  range, relationships, elements, filter, items
                a view: the model's member range over `e`, its relationship and element metaclasses, the
                filter type and which end it hands out (elements, the default, or relationships); a container
                view gives only `range`, a contiguous range of elements
  params        a method's parameters: [{"name", "type" (Python), "cpp" (C++), "none" (also None)}]
  message       a deprecated getter's warning

Output (under --out-dir, the directory py_model/; <name> is --name, "properties" by default):
  <name>.hpp            the unit entry points and the mixin binders (templates)
  <name>_<k>.cpp        the binders `bind_model_implementation(nb::handle, PyNode<sysml::X>&)` of one slice
                        of the creation order, and the unit's entry `bind_model_<name>_<k>` that calls them in
                        that order; with --namespace the binders live in norvex::py::<namespace>, so that a
                        second set (the test-only module's) can be linked beside the module's
"""

import argparse
import glob
import json
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import generate_metaclasses as metaclasses  # noqa: E402
import generate_py_classes as py_classes  # noqa: E402
import property_table  # noqa: E402
from generate_metaclasses import write_if_changed  # noqa: E402

UNITS = 4
HEADER = ("// Generated from bindings/python/data/properties/*.json by tools/generate_py_properties.py; "
          "do not edit.\n")
# Model classes built on these bases are the specialization-like relationships, which carry CHAINABLE.
CHAINABLE_BASES = {"detail::TypeRelationship", "detail::DeclarationRelationship"}
KINDS = {"bool", "value", "element", "list", "view", "container_view", "accessor", "deprecated", "method",
         "try_set"}
ACCESS = {"read-only", "read-write", "read-write none", "read-write refusing"}
PYTHON_NAME = re.compile(r"^[a-z_][a-z0-9_]*$")
# Families of the property table whose model read is a single value that a getter can return.
SCALAR_FAMILIES = {"flag", "string", "optional_string", "identifier", "element", "enumeration", "number",
                   "operator_name", "qualified_name"}


class DataError(Exception):
    pass


# Data ----------------------------------------------------------------------------------------------------

def std_kinds(data, name):
    """The metaclass names of X.STD: X, then the topmost of the metamodel subtypes outside X's class tree."""
    m = data["by_name"][name]
    outside = [o for o in data["metaclasses"]
               if o["id"] != m["id"] and o["id"] in m["metamodel_subtypes"] and m["id"] not in o["ancestors"]]
    ids = {o["id"] for o in outside}
    topmost = [o["name"] for o in outside if not any(a in ids for a in o["ancestors"][1:])]
    return [name] + sorted(topmost)


def check_accepts(data, blocks):
    """A block's accepts= set must be the metamodel closure of its metaclass."""
    for b in blocks:
        m = data["by_name"][b["name"]]
        closure = metaclasses.mask(m["metamodel_subtypes"], len(data["metaclasses"]))
        if b["mask"] != closure and b["mask"] != metaclasses.mask(m["subtypes"], len(data["metaclasses"])):
            raise DataError(f"{b['name']}: accepts= differs from the metamodel closure of its generalizations")


def chainable(data, name):
    """Whether the class of `name` carries CHAINABLE: its model class has a type or declaration relationship
    base somewhere up its tree."""
    by_id = {m["id"]: m for m in data["metaclasses"]}
    return any(by_id[a].get("cpp_base") in CHAINABLE_BASES for a in data["by_name"][name]["ancestors"])


def load_rows(paths):
    """The classes and mixins of every data file, each named once."""
    classes, mixins = {}, {}
    for path in paths:
        with open(path, encoding="utf-8") as f:
            content = json.load(f)
        unknown = set(content) - {"comment", "classes", "mixins"}
        if unknown:
            raise DataError(f"{os.path.basename(path)}: unknown keys {sorted(unknown)}")
        for name, entry in content.get("classes", {}).items():
            if name in classes:
                raise DataError(f"{name}: rows in two places")
            classes[name] = entry
        for name, entry in content.get("mixins", {}).items():
            if name in mixins:
                raise DataError(f"mixin {name}: defined twice")
            mixins[name] = entry
    return classes, mixins


def metamodel_row(table, owner, reference, where):
    """The property table's row named by `reference` ("name" of `owner`, or "Metaclass.name")."""
    metaclass, _, name = reference.rpartition(".")
    metaclass = metaclass or owner
    block = table.get(metaclass)
    if block is None:
        raise DataError(f"{where}: no metaclass {metaclass} in the property table")
    row = next((r for r in block["rows"] if r["name"] == name), None)
    if row is None:
        raise DataError(f"{where}: {metaclass} declares no property {name}")
    return block, row


def check_row(row, where, table, owner, doc_holders, holder):
    """Checks one row; returns it completed with its model read, documentation and signature texts."""
    known = {"python", "property", "kind", "type", "access", "read", "write", "value", "arg", "doc", "range",
             "relationships", "elements", "filter", "items", "params", "message", "keep_alive"}
    unknown = set(row) - known
    if unknown:
        raise DataError(f"{where}: unknown columns {sorted(unknown)}")
    kind = row.get("kind")
    if kind not in KINDS:
        raise DataError(f"{where}: unknown kind {kind!r}")
    out = dict(row)
    if "property" in row:
        block, prop = metamodel_row(table, owner, row["property"], where)
        out.setdefault("python", property_table.member_name(prop["name"]))
        if "read" not in row and kind not in ("view", "container_view"):
            if prop["family"] not in SCALAR_FAMILIES or not prop["reflected"]:
                raise DataError(f"{where}: {row['property']} has no single-valued model read; give read")
            out["read"] = prop["source"]
            out["read_class"] = block["cls"]
    name = out.get("python")
    if not isinstance(name, str) or not PYTHON_NAME.match(name):
        raise DataError(f"{where}: {name!r} is not a Python name")
    where = f"{owner}.{name}"
    if kind == "try_set":
        if not name.startswith("try_set_"):
            raise DataError(f"{where}: a try_set twin is named try_set_<property>")
        out.setdefault("type", "bool")
    if not isinstance(out.get("type"), str) or not out["type"]:
        raise DataError(f"{where}: the Python type text is missing")
    access = out.setdefault("access", "read-only")
    if access not in ACCESS:
        raise DataError(f"{where}: unknown access {access!r}")
    writable = access != "read-only"
    if writable and kind not in ("bool", "value", "deprecated"):
        raise DataError(f"{where}: a {kind} getter has no setter")
    if writable and "write" not in out:
        raise DataError(f"{where}: a writable property needs write")
    if access == "read-write refusing" and kind != "bool":
        raise DataError(f"{where}: only bool setters refuse")
    if kind == "value" and writable and "value" not in out:
        raise DataError(f"{where}: a value setter names its C++ value type in value")
    if kind in ("view", "container_view"):
        if "range" not in out:
            raise DataError(f"{where}: a view needs its model range")
        if kind == "view":
            for column in ("relationships", "elements"):
                if not isinstance(out.get(column), str):
                    raise DataError(f"{where}: a view names its {column} metaclass")
            if out.get("items", "elements") not in ("elements", "relationships"):
                raise DataError(f"{where}: items are elements or relationships")
        if not re.fullmatch(r"(LazyIterator|ContainerView)\[.+\]", out["type"]):
            raise DataError(f"{where}: a view's type is LazyIterator[...] or ContainerView[...]")
    elif "read" not in out:
        raise DataError(f"{where}: the row needs a model read")
    if kind == "deprecated" and not out.get("message"):
        raise DataError(f"{where}: a deprecated getter needs its warning message")
    if kind == "method":
        for p in out.get("params", []):
            if set(p) - {"name", "type", "cpp", "none"} or not {"name", "type", "cpp"} <= set(p):
                raise DataError(f"{where}: a parameter has name, type, cpp and optionally none")
    if kind == "try_set" and not out.get("params"):
        out["params"] = [{"name": "value", "type": "bool", "cpp": "bool"}]
    if holder is None:
        # A documented mixin: each class that carries it gives its own holder, checked with the class.
        out["doc_accessor"] = py_classes.accessor_name(out.get("doc", name))
        out["doc_ref"] = f"Docs::{out['doc_accessor']}()"
    else:
        doc = out.get("doc", f"{holder}.{name}")
        doc_class, _, accessor = doc.partition(".")
        accessor = py_classes.accessor_name(accessor)
        if accessor not in doc_holders.get(doc_class, ()):
            raise DataError(f"{where}: no documentation docs::{doc_class}::{accessor}")
        out["doc_ref"] = f"docs::{doc_class}::{accessor}()"
    out["signatures"] = signatures(out)
    return out


def signatures(row):
    """The signature texts: (getter or method, setter or None)."""
    name, kind, type_text = row["python"], row["kind"], row["type"]
    if kind in ("method", "try_set"):
        params = []
        for p in row.get("params", []):
            params.append(f"{p['name']}: {p['type']} | None = ..." if p.get("none") else f"{p['name']}: {p['type']}")
        positional = "" if any(p.get("none") for p in row.get("params", [])) else ", /"
        args = ", ".join(["self"] + params) + (positional if params else "")
        return f"def {name}({args}) -> {type_text}", None
    getter = f"def {name}(self) -> {type_text}"
    if row["access"] == "read-only":
        return getter, None
    if row["access"] == "read-write none":
        arg = row.get("arg", re.sub(r" \| None$", "", type_text))
        return getter, f"def {name}(self, arg: {arg} | None) -> None"
    arg = row.get("arg", type_text)
    return getter, f"def {name}(self, arg: {arg}, /) -> None"


def validate(rows_data, classes_data, docs, data, table_text):
    """The checked classes (creation order) with their rows and mixins, and the mixins."""
    classes = py_classes.validate(classes_data, docs, {"metaclasses": data["metaclasses"]})
    holder_map, _ = py_classes.holders(docs, classes, classes_data["enumerations"])
    doc_holders = {h: {a for a, _ in entries} for h, entries in holder_map.items()}
    blocks = property_table.parse(table_text, data, metaclasses.mask)
    check_accepts(data, blocks)
    table = {b["name"]: b for b in blocks}
    class_rows, mixin_rows = rows_data
    mixins = {}
    for name, entry in mixin_rows.items():
        if not re.fullmatch(r"[a-z][a-z0-9_]*", name):
            raise DataError(f"mixin {name}: not a snake_case name")
        if entry.get("self") not in data["by_name"]:
            raise DataError(f"mixin {name}: self must name a metaclass")
        documented = entry.get("documented", False)
        holder = None if documented else entry.get("docs", entry["self"])
        rows = [check_row(r, f"mixin {name}", table, entry["self"], doc_holders, holder)
                for r in entry.get("rows", [])]
        mixins[name] = {"self": entry["self"], "rows": rows, "documented": documented}
    result = []
    for cls in classes.values():
        entry = class_rows.get(cls["name"], {})
        used = entry.get("mixins", [])
        for mixin in used:
            if mixin not in mixins:
                raise DataError(f"{cls['name']}: unknown mixin {mixin}")
            for r in mixins[mixin]["rows"]:
                if mixins[mixin]["documented"] and r["doc_accessor"] not in doc_holders.get(cls["name"], ()):
                    raise DataError(f"{cls['name']}: no documentation docs::{cls['name']}::{r['doc_accessor']} "
                                    f"for the mixin {mixin}")
        rows = [check_row(r, cls["name"], table, cls["name"], doc_holders, cls["name"])
                for r in entry.get("rows", [])]
        names = [r["python"] for r in rows] + [r["python"] for m in used for r in mixins[m]["rows"]]
        twice = sorted({n for n in names if names.count(n) > 1})
        if twice:
            raise DataError(f"{cls['name']}: registered twice: {', '.join(twice)}")
        result.append({"name": cls["name"], "order": cls["order"], "std": std_kinds(data, cls["name"]),
                       "chainable": chainable(data, cls["name"]), "mixins": used, "rows": rows})
    unknown = sorted(set(class_rows) - {c["name"] for c in result})
    if unknown:
        raise DataError(f"rows for unknown classes: {', '.join(unknown)}")
    return result, mixins


# C++ -----------------------------------------------------------------------------------------------------

def cpp_kinds(names):
    return ", ".join(f"sysml::Types::{n}" for n in names)


def kinds_type(names):
    return names[0] if len(names) == 1 else None


def registration(row, self_type, fn):
    """The statements that register one row on `cls`; `fn` names the row's model functions."""
    name, kind = row["python"], row["kind"]
    getter_sig, setter_sig = row["signatures"]
    doc = row["doc_ref"]
    read_class = row.get("read_class", self_type)
    lines, helpers = [], []
    if "read" in row:
        # An accessor edits its owner, so its read takes the element as the model's editing handles do.
        constness = "" if kind == "accessor" else "const "
        helpers.append(f"decltype(auto) {fn}_read({constness}{cpp_class(read_class)}& e) "
                       f"{{ return {row['read']}; }}\n")
    if "write" in row:
        value = "bool" if kind == "bool" else row.get("value", "bool")
        helpers.append(f"void {fn}_write({cpp_class(read_class)}& e, {value} value) {{ {row['write']}; }}\n")
    if kind == "bool" and row["access"] == "read-write refusing":
        helpers[-1] = (f"bool {fn}_write({cpp_class(read_class)}& e, bool value) {{ return {row['write']}; }}\n")
    extras = f"nb::for_getter(nb::sig({py_classes.cpp_string(getter_sig)})), {doc}.data()"
    if setter_sig:
        extras += f", nb::for_setter(nb::sig({py_classes.cpp_string(setter_sig)}))"
    if row["access"] == "read-write none":
        extras += ", nb::for_setter(nb::arg(\"arg\").none())"
    getter = {
        "bool": f"&bool_property_getter<{self_type}, &{fn}_read>",
        "value": f"&property_getter<{self_type}, &{fn}_read>",
        "element": f"&element_property_getter<{self_type}, &{fn}_read>",
        "list": f"&list_property_getter<{self_type}, &{fn}_read>",
        "accessor": f"&accessor_property_getter<{self_type}, &{fn}_read>",
    }.get(kind)
    if kind == "deprecated":
        getter = (f"&deprecated_property_getter<{self_type}, &{fn}_read, "
                  f"{py_classes.cpp_string(row['message'])}>")
    if kind == "view":
        item_end = "PairEnd::relationship" if row.get("items") == "relationships" else "PairEnd::related_element"
        filt = row.get("filter", "sysml::always_true_t")
        helpers.append(f"sysml::MemberRangeRef {fn}_range(sysml::Element& e) {{ return {row['range']}; }}\n")
        view_args = (f"sysml::Element, &{fn}_range, sysml::{row['relationships']}, sysml::{row['elements']}, "
                     f"{filt}, {item_end}")
        getter = f"&member_view_getter<{view_args}>"
        lines.append(f"  check_member_view_types<{view_args}>();\n")
    if kind == "container_view":
        helpers.append(f"struct {fn}_items {{ auto operator()({cpp_class(self_type)}& e) const "
                       f"{{ return {row['range']}; }} }};\n")
        getter = f"&container_view_property_getter<{self_type}, {fn}_items>"
    if kind in ("method", "try_set"):
        params = row.get("params", [])
        args = "".join(f", {p['cpp']} a{i}" for i, p in enumerate(params))
        call_args = ", ".join(f"a{i}" for i in range(len(params)))
        if kind == "try_set":
            helpers[-1:] = []
            helpers.append(f"bool {fn}_call({cpp_class(read_class)}& e{args}) {{ return {row['read']}; }}\n")
        else:
            helpers[-1:] = []
            helpers.append(f"decltype(auto) {fn}_call({cpp_class(read_class)}& e{args}) {{ return {row['read']}; }}\n")
        arg_records = "".join(
            f", nb::arg({py_classes.cpp_string(p['name'])}){'.none() = nb::none()' if p.get('none') else ''}"
            for p in params)
        if not any(p.get("none") for p in params):
            arg_records = ""
        types = "".join(f", {p['cpp']}" for p in params)
        lines.append(f"  cls.def({py_classes.cpp_string(name)}, &method_trampoline<{self_type}, &{fn}_call{types}>, "
                     f"nb::sig({py_classes.cpp_string(getter_sig)}){arg_records}, {doc}.data());\n")
        del call_args
        return lines, helpers
    setter = "nullptr"
    if row["access"] == "read-write" or row["access"] == "read-write none":
        if kind == "bool":
            setter = f"&bool_property_setter<{self_type}, &{fn}_write>"
        elif kind == "deprecated":
            setter = (f"&deprecated_property_setter<{self_type}, &{fn}_write, "
                      f"{py_classes.cpp_string(row['message'])}, {row.get('value', 'bool')}>")
        else:
            setter = f"&property_setter<{self_type}, &{fn}_write, {row['value']}>"
    elif row["access"] == "read-write refusing":
        setter = f"&refusing_property_setter<{self_type}, &{fn}_write, {py_classes.cpp_string(name)}>"
    lines.append(f"  cls.def_prop_rw({py_classes.cpp_string(name)}, {getter}, {setter}, {extras});\n")
    return lines, helpers


def cpp_class(name):
    return name if "::" in name or name in ("T",) else f"sysml::{name}"


def binder(cls, mixins):
    name = cls["name"]
    fn_prefix = f"p_{name}"
    body = [f"  set_std(cls, metaclass_types_tuple<{', '.join('sysml::' + k for k in cls['std'])}>());\n"]
    if cls["chainable"]:
        body.append(f"  set_chainable(cls, sysml::Types::{name});\n")
    for mixin in cls["mixins"]:
        docs = f"docs::{name}" if mixins[mixin]["documented"] else ""
        body.append(f"  bind_{mixin}_mixin{'<' + docs + '>' if docs else ''}(cls);\n")
    helpers = []
    for i, row in enumerate(cls["rows"]):
        lines, row_helpers = registration(row, f"sysml::{name}", f"{fn_prefix}_{i}")
        body += lines
        helpers += row_helpers
    return helpers, (f"void bind_model_implementation(nb::handle, PyNode<sysml::{name}>& cls) {{\n"
                     + "".join(body) + "}\n")


def render_mixins(mixins):
    out = []
    for name, mixin in mixins.items():
        helpers, body = [], []
        for i, row in enumerate(mixin["rows"]):
            row = dict(row, read_class=row.get("read_class", mixin["self"]))
            lines, row_helpers = registration(row, "T", f"m_{name}_{i}")
            helpers += row_helpers
            body += lines
        out.append(f"namespace mixin_{name} {{\n" + "".join("inline " + h for h in helpers) + "}\n\n")
        params = "class Docs, class T" if mixin["documented"] else "class T"
        out.append(f"// The rows that every class carrying this mixin registers.\ntemplate <{params}>\n"
                   f"void bind_{name}_mixin(PyNode<T>& cls) {{\n  using namespace mixin_{name};\n"
                   + "".join(body) + "}\n\n")
    return "".join(out)


def unit_slices(classes):
    """Contiguous slices of creation order, balanced by the number of rows (a binder weighs one more)."""
    weights = [1 + len(c["rows"]) for c in classes]
    total = sum(weights)
    out, current, acc = [], [], 0
    for c, w in zip(classes, weights):
        current.append(c)
        acc += w
        if acc >= total * (len(out) + 1) / UNITS and len(out) < UNITS - 1:
            out.append(current)
            current = []
    out.append(current)
    while len(out) < UNITS:
        out.append([])
    return out


def render_header(mixins, name, namespace, includes=()):
    extra = "".join(f"#include \"{h}\"\n" for h in includes)
    inner = f"norvex::py::{namespace}" if namespace else "norvex::py"
    units = "".join(f"void bind_model_{name}_{k}(nb::module_& core);\n" for k in range(UNITS))
    return (HEADER + "#pragma once\n\n// The property registration of the Python model classes: the unit entries, "
            "which run the binders in creation order, and the mixin binders.\n\n"
            "#include <nanobind/nanobind.h>\n#include <nanobind/stl/optional.h>\n#include <nanobind/stl/string.h>\n"
            "#include <nanobind/stl/vector.h>\n\n#include \"casters/strings.hpp\"\n#include \"casters/uuid.hpp\"\n"
            "#include \"py_model/docs.hpp\"\n"
            "#include \"sysml.model/generated/all_elements.hpp\"\n#include \"sysml/metaclass_classes.hpp\"\n"
            "#include \"sysml/model_reads.hpp\"\n#include \"sysml/model_views.hpp\"\n"
            "#include \"sysml/registration.hpp\"\n#include \"sysml/trampolines.hpp\"\n"
            "#include \"py_model/accessor_types.hpp\"\n" + extra + "\n"
            "namespace norvex::py::generated {\n\n"
            f"// Call them in this order after every class exists.\n{units}\n}}  // namespace norvex::py::generated\n\n"
            f"namespace {inner} {{\n\n" + render_mixins(mixins) + f"}}  // namespace {inner}\n")


def render_unit(part, mixins, k, name, namespace):
    inner = f"norvex::py::{namespace}" if namespace else "norvex::py"
    helpers, binders, calls = [], [], []
    for cls in part:
        h, b = binder(cls, mixins)
        helpers += h
        binders.append(b)
        calls.append(f"  {{\n    auto cls = nb::borrow<PyNode<sysml::{cls['name']}>>(nb::type<sysml::{cls['name']}>());\n"
                     f"    {inner}::bind_model_implementation(core, cls);\n  }}\n")
    anon = ("namespace {\n\n" + "".join(helpers) + "\n}  // namespace\n\n") if helpers else ""
    return (HEADER + "// Property binders of one slice of the creation order.\n"
            f"#include \"py_model/{name}.hpp\"\n\n"
            f"namespace {inner} {{\n\n" + anon + "\n".join(binders) +
            f"\n}}  // namespace {inner}\n\nnamespace norvex::py::generated {{\n\n"
            f"void bind_model_{name}_{k}([[maybe_unused]] nb::module_& core) {{\n" + "".join(calls) +
            "}\n\n}  // namespace norvex::py::generated\n")


def render(rows_data, classes_data, docs, data, table_text, name="properties", namespace="", includes=()):
    classes, mixins = validate(rows_data, classes_data, docs, data, table_text)
    files = {f"py_model/{name}.hpp": render_header(mixins, name, namespace, includes)}
    for k, part in enumerate(unit_slices(classes)):
        files[f"py_model/{name}_{k}.cpp"] = render_unit(part, mixins, k, name, namespace)
    return files, classes


def output_names(name="properties"):
    return [f"py_model/{name}.hpp"] + [f"py_model/{name}_{k}.cpp" for k in range(UNITS)]


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--properties-dir", required=True, help="directory of the row files (*.json)")
    p.add_argument("--classes", required=True, help="path of classes.json")
    p.add_argument("--docs", required=True, help="path of docs.json")
    p.add_argument("--metaclasses", required=True, help="path of metaclasses.json")
    p.add_argument("--property-table", required=True, help="path of properties.txt")
    p.add_argument("--out-dir", required=True, help="directory that receives py_model/")
    p.add_argument("--name", default="properties",
                   help="stem of the output files and of the unit entries bind_model_<name>_<k>")
    p.add_argument("--namespace", default="",
                   help="namespace under norvex::py of the binders (none: norvex::py itself)")
    p.add_argument("--include", action="append", default=[],
                   help="a header that the rows' expressions need besides the model's (repeatable)")
    args = p.parse_args()
    try:
        data = metaclasses.load(args.metaclasses)
        with open(args.property_table, encoding="utf-8") as f:
            table_text = f.read()
        rows = load_rows(sorted(glob.glob(os.path.join(args.properties_dir, "*.json"))))
        files, _ = render(rows, py_classes.load(args.classes), py_classes.load(args.docs), data, table_text,
                          args.name, args.namespace, args.include)
    except (DataError, py_classes.DataError, property_table.DataError, metaclasses.DataError) as e:
        sys.exit(f"generate_py_properties.py: {e}")
    for name, text in files.items():
        write_if_changed(os.path.join(args.out_dir, name), text)


if __name__ == "__main__":
    main()
