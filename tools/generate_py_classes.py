#!/usr/bin/env python3
"""Generates the Python classes of the model's metaclasses, the model enumerations and their documentation.

Input:
  bindings/python/data/classes.json   the classes in creation order (id, Python base, the sections and pages
                                      of the two links, description) and the model enumerations (native type,
                                      literals, sections or an own text)
  bindings/python/data/docs.json      the own texts, the constants of the documentation frames and the rows
                                      of documented members (each naming its form and variable parts)
  src/sysml.model/metaclasses.json    the metaclasses: each class row's id and base must agree with it, and
                                      the package says which language declares the metaclass

Output (under --out-dir, the directory py_model/):
  docs.hpp          norvex::py::docs::<Class>: doc() and one accessor per documented member, constexpr,
                    NUL-terminated; the shared member texts in docs::shared
  classes.hpp       the registration entry points and the class count
  classes_<k>.cpp   the registrations, in creation order, split into units that compile in parallel
  enums.hpp         the literal tables of the native enumerations (EnumLiterals<E>)
  enums.cpp         bind_model_enumerations and bind_sema_state

Every __doc__ is laid out here, by one wrapping rule (greedy at 76 columns; double-back-quoted literals
and no-break spaces never broken; link and removal lines never wrapped). Classes or members whose
description is empty are listed on standard output. Files are rewritten only when their content changes.
"""

import argparse
import json
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from generate_metaclasses import write_if_changed  # noqa: E402

WIDTH = 76
UNITS = 4
HEADER = ("// Generated from bindings/python/data/classes.json and docs.json by tools/generate_py_classes.py; "
          "do not edit.\n")
CPP_KEYWORDS = {"operator", "default", "class", "delete", "new", "this", "template", "union", "private",
                "public", "protected", "export", "import", "module", "register", "do", "if", "else", "for",
                "while", "return", "case", "switch", "in", "out"}


class DataError(Exception):
    pass


# Layout ------------------------------------------------------------------------------------------------

def words(text):
    """The words of a paragraph: split at ordinary spaces, except inside a double-back-quoted literal."""
    out = []
    for token in text.split(" "):
        if token == "":
            continue
        if out and out[-1].count("``") % 2 == 1:
            out[-1] += " " + token
        else:
            out.append(token)
    return out


def wrap(text, indent, first=None, width=WIDTH):
    """Greedy wrap; `first` replaces the indentation of the first line (a list bullet)."""
    lines = []
    line = None
    for word in words(text):
        lead = (first if not lines and line is None and first is not None else indent)
        if line is None:
            line = lead + word
        elif len(line) + 1 + len(word) <= width:
            line += " " + word
        else:
            lines.append(line)
            line = indent + word
    if line is not None:
        lines.append(line)
    return lines


def description_lines(description, indent=" " * 7):
    """The lines of a description: paragraphs, lists and tables, one empty line between blocks."""
    blocks = [b for b in description.strip("\n").split("\n\n") if b.strip()]
    lines = []
    for block in blocks:
        if lines:
            lines.append("")
        rows = block.split("\n")
        if rows[0].startswith("="):
            lines.extend(indent + row if row else "" for row in rows)
        elif all(row.startswith("- ") for row in rows):
            for row in rows:
                lines.extend(wrap(row[2:], indent + "  ", first=indent + "- "))
        else:
            lines.extend(wrap(" ".join(r.strip() for r in rows), indent))
    return lines


def link(docs, language, page):
    return f"{docs['link_host']}{docs['documents'][language]}#page={page}"


def class_doc(docs, name, language, language_section, model_section, description):
    lines = [""] + wrap(f"Implementation of ``{name}`` defined in the {language} specification.", " " * 4)
    lines += ["", "    **Specification**:", ""]
    body = description_lines(description)
    if body:
        lines += body + [""]
    lines += ["    For language description, see section",
              f"    `{language_section[0]} <{link(docs, language, language_section[1])}>`__",
              f"    of the {language} specification. For more details on the model, see section",
              f"    `{model_section[0]} <{link(docs, language, model_section[1])}>`__",
              f"    of the {language} specification.",
              "  "]
    return "\n".join(lines)


def specification_doc(docs, name, language, section, page, description, note=""):
    lines = [""] + wrap(f"Implementation of ``{name}`` defined in the {language} specification.", " " * 4)
    lines += ["", "    **Specification**:", ""]
    body = description_lines(description)
    if body:
        lines += body + [""]
    lines += ["    See section",
              f"    `{section} <{link(docs, language, page)}>`__",
              f"    of the {language} specification for more details.",
              "  "]
    return "\n".join(lines) + note


def removed_doc(docs, paragraph):
    return "\n".join([""] + wrap(paragraph, " " * 4) + ["", "    " + docs["removed_line"], "  "])


def accessor_doc(name):
    return f"Norvex specific accessor for manipulating ``{name}``."


def target_accessor_doc(name):
    return f"Norvex specific accessor for manipulating the target of ``{name}``."


# Data ----------------------------------------------------------------------------------------------------

def language_of(metaclass):
    language = metaclass["package"].split("::")[0]
    if language not in ("KerML", "SysML"):
        raise DataError(f"{metaclass['name']}: package {metaclass['package']} names no language")
    return language


def section_pair(value, where):
    if (not isinstance(value, list) or len(value) != 2 or not isinstance(value[0], str)
            or not re.fullmatch(r"\d+(\.\d+)*", value[0]) or not isinstance(value[1], int) or value[1] < 1):
        raise DataError(f"{where}: a section is [\"number\", page], got {value!r}")
    return value


def validate(classes_data, docs, metaclasses):
    """Checks the rows against the catalogue and each other; returns the classes with their languages."""
    catalogue = {m["name"]: m for m in metaclasses["metaclasses"]}
    rows = classes_data["classes"]
    seen = {}
    for position, row in enumerate(rows, 1):
        name = row.get("name")
        if name not in catalogue:
            raise DataError(f"{name}: no such metaclass in metaclasses.json")
        if name in seen:
            raise DataError(f"{name}: listed twice")
        if row.get("order") != position:
            raise DataError(f"{name}: order {row.get('order')} at position {position}")
        meta = catalogue[name]
        if row.get("id") != meta["id"]:
            raise DataError(f"{name}: id {row.get('id')} disagrees with metaclasses.json ({meta['id']})")
        expected_base = meta["specializes"] or "AstNode"
        if row.get("base") != expected_base:
            raise DataError(f"{name}: base {row.get('base')} disagrees with metaclasses.json ({expected_base})")
        if row["base"] != "AstNode" and row["base"] not in seen:
            raise DataError(f"{name}: base {row['base']} is not created before it")
        section_pair(row.get("language_section"), name)
        section_pair(row.get("model_section"), name)
        if not isinstance(row.get("description", ""), str):
            raise DataError(f"{name}: description is not a text")
        seen[name] = dict(row, language=language_of(meta))
    missing = sorted(set(catalogue) - set(seen))
    if missing:
        raise DataError(f"classes missing from classes.json: {', '.join(missing)}")
    if rows and rows[0]["name"] != "Element":
        raise DataError(f"{rows[0]['name']}: Element must be created first")
    for enum in classes_data["enumerations"]:
        name = enum.get("name")
        values = [lit[2] for lit in enum.get("literals", [])]
        if values != list(range(len(values))) or not values:
            raise DataError(f"{name}: literal values must be 0, 1, 2, ... in order")
        if any(not lit[0] for lit in enum["literals"]):
            raise DataError(f"{name}: empty literal")
        if "doc" in enum:
            if enum["doc"] not in docs["texts"]:
                raise DataError(f"{name}: no own text {enum['doc']} in docs.json")
        else:
            if enum.get("language") not in ("KerML", "SysML"):
                raise DataError(f"{name}: language must be KerML or SysML")
            section_pair(enum.get("language_section"), name)
            section_pair(enum.get("model_section"), name)
    for row in docs["members"]:
        for cls in row["classes"]:
            if cls not in seen:
                raise DataError(f"{cls}.{row['member']}: no such class")
        if row["form"] == "specification" and row.get("declared_by", row["classes"][0]) not in seen:
            raise DataError(f"{row['member']}: declaring class {row.get('declared_by')} unknown")
    return seen


def member_text(docs, classes, row, texts):
    form = row["form"]
    if form == "own":
        if "shared" in row:
            return texts[row["shared"]]
        return row["text"]
    if form == "removed":
        return removed_doc(docs, row["paragraph"])
    if form == "accessor":
        return accessor_doc(row.get("name", re.sub(r"_member$", "", row["member"])))
    if form == "target_accessor":
        return target_accessor_doc(re.sub(r"_target$", "", row["member"]))
    if form == "specification":
        declaring = classes[row.get("declared_by", row["classes"][0])]
        note = next((n["note"] for n in docs.get("notes", [])
                     if n["class"] == declaring["name"] and n["member"] == row["member"]), "")
        return specification_doc(docs, row.get("name", row["member"]), declaring["language"],
                                 declaring["model_section"][0], row["page"], row.get("description", ""), note)
    raise DataError(f"{row['member']}: unknown form {form}")


def holders(docs, classes, enumerations):
    """{holder name: [(accessor name, text or shared constant name)]} and the shared constants."""
    result = {name: [("doc", class_doc(docs, name, c["language"], c["language_section"], c["model_section"],
                                       c.get("description", "")))] for name, c in classes.items()}
    for enum in enumerations:
        if "doc" in enum:
            text = docs["texts"][enum["doc"]]
        else:
            text = class_doc(docs, enum["name"], enum["language"], enum["language_section"],
                             enum["model_section"], enum.get("description", ""))
        result[enum["name"]] = [("doc", text)]
    for name, text in docs["texts"].items():
        result.setdefault(name, [("doc", text)])
    shared_names = set(docs.get("shared_members", []))
    shared = {}
    own_texts = {}
    for row in docs["members"]:
        if row["form"] == "own" and "text" in row:
            own_texts.setdefault(row["member"], row["text"])
    for row in docs["members"]:
        text = member_text(docs, classes, row, own_texts)
        source = row.get("shared", row["member"])
        for cls in row["classes"]:
            entries = result[cls]
            accessor = accessor_name(row["member"])
            taken = [a for a, _ in entries]
            if accessor in taken:
                previous = next(t for a, t in entries if a == accessor)
                if previous == text or (isinstance(previous, tuple) and shared.get(previous[1]) == text):
                    continue
                n = 2
                while f"{accessor}_{n}" in taken:
                    n += 1
                accessor = f"{accessor}_{n}"
            if source in shared_names:
                if shared.setdefault(source, text) != text:
                    raise DataError(f"{source}: shared text differs on {cls}")
                entries.append((accessor, ("shared", source)))
            else:
                entries.append((accessor, text))
    return result, shared


def accessor_name(member):
    m = re.fullmatch(r"__(\w+)__", member)
    if m:
        return "dunder_" + m.group(1)
    return member + "_" if member in CPP_KEYWORDS else member


# C++ -----------------------------------------------------------------------------------------------------

def cpp_string(text):
    out = ['"']
    pending_hex = False
    for byte in text.encode("utf-8"):
        ch = chr(byte)
        if byte >= 0x80:
            out.append(f"\\x{byte:02x}")
            pending_hex = True
            continue
        if pending_hex and ch in "0123456789abcdefABCDEF":
            out.append('" "')
        pending_hex = False
        if ch == "\\":
            out.append("\\\\")
        elif ch == '"':
            out.append('\\"')
        elif ch == "\n":
            out.append("\\n")
        elif byte < 0x20:
            out.append(f"\\{byte:03o}")
        else:
            out.append(ch)
    out.append('"')
    return "".join(out)


def render_docs(holder_map, shared):
    out = [HEADER, "#pragma once\n\n// The documentation holders of the Python model classes and enumerations.\n\n",
           "#include <string_view>\n\nnamespace norvex::py::docs {\n\nusing namespace std::string_view_literals;\n\n",
           "namespace shared {\n"]
    for name, text in sorted(shared.items()):
        out.append(f"inline constexpr std::string_view {name} = {cpp_string(text)}sv;\n")
    out.append("}  // namespace shared\n")
    for holder, entries in holder_map.items():
        out.append(f"\nstruct {holder} {{\n")
        for accessor, text in entries:
            value = f"shared::{text[1]}" if isinstance(text, tuple) else f"{cpp_string(text)}sv"
            out.append(f"  static constexpr std::string_view {accessor}() {{ return {value}; }}\n")
        out.append("};\n")
    out.append("\n}  // namespace norvex::py::docs\n")
    return "".join(out)


def slices(rows):
    """The classes after Element, split into UNITS contiguous slices of creation order."""
    rest = rows[1:]
    size = -(-len(rest) // UNITS)
    return [rest[i * size:(i + 1) * size] for i in range(UNITS)]


def render_classes_header():
    units = "".join(f"void register_metaclass_classes_{k}(nb::module_& core, ClassHandles& classes);\n"
                    for k in range(UNITS))
    return (HEADER + "#pragma once\n\n// The registration of the Python classes of the 175 metaclasses, in creation "
            "order.\n\n#include <nanobind/nanobind.h>\n\n#include <array>\n#include <cstddef>\n\n"
            "namespace norvex::py::generated {\n\nnamespace nb = nanobind;\n\n"
            "inline constexpr std::size_t metaclass_class_count = 175;\n"
            "// The class objects by creation order (index = order - 1).\n"
            "using ClassHandles = std::array<nb::object, metaclass_class_count>;\n\n"
            "// Element, whose base is the class AstNode; it goes into classes[0].\n"
            "void register_element_class(nb::module_& core, ClassHandles& classes, nb::handle ast_node);\n"
            f"// The other classes, in creation order: call them in this order after Element.\n{units}\n"
            "}  // namespace norvex::py::generated\n")


def registration(row, order_of):
    base = "ast_node" if row["base"] == "AstNode" else f"classes[{order_of[row['base']] - 1}]"
    name = row["name"]
    return (f"  classes[{row['order'] - 1}] = register_metaclass<sysml::{name}>(core, {base}, "
            f"docs::{name}::doc().data(), sysml::Types::{name}, \"{name}\", \"norvex::sysml::{name}\");\n")


def render_unit(rows, order_of, signature):
    body = "".join(registration(r, order_of) for r in rows)
    return (HEADER + "// Registrations of Python model classes, one slice of the creation order.\n"
            "#include \"py_model/classes.hpp\"\n#include \"py_model/docs.hpp\"\n"
            "#include \"sysml.model/generated/all_elements.hpp\"\n#include \"sysml/metaclass_classes.hpp\"\n\n"
            f"namespace norvex::py::generated {{\n\n{signature} {{\n{body}}}\n\n"
            "}  // namespace norvex::py::generated\n")


def render_enums_header(enumerations):
    headers = sorted({e["header"] for e in enumerations})
    out = [HEADER, "#pragma once\n\n// The literal tables of the model enumerations that Python sees.\n\n",
           "#include <array>\n#include <cstdint>\n\n"]
    out += [f'#include "{h}"\n' for h in headers]
    out.append('#include "sysml/enumerations.hpp"\n\nnamespace norvex::py {\n')
    for e in enumerations:
        native = e["native"]
        items = ", ".join(f'{{"{lit}", {value}}}' for lit, _, value in e["literals"])
        out.append(f"\ntemplate <>\nstruct EnumLiterals<{native}> {{\n"
                   f"  static constexpr std::array<EnumLiteral, {len(e['literals'])}> literals{{{{{items}}}}};\n}};\n")
        for lit, enumerator, value in e["literals"]:
            out.append(f"static_assert(static_cast<std::uint8_t>({native}::{enumerator}) == {value}, "
                       f"\"{e['name']}.{lit} moved\");\n")
    out.append("\n}  // namespace norvex::py\n")
    return "".join(out)


def render_enums_unit(enumerations):
    spec = [e for e in enumerations if "doc" not in e]
    own = [e for e in enumerations if "doc" in e]
    def calls(items):
        return "".join(f'  register_enum<{e["native"]}>(core, "{e["name"]}", docs::{e["name"]}::doc().data());\n'
                       for e in items)
    return (HEADER + "// Registration of the model enumerations.\n#include \"py_model/docs.hpp\"\n"
            "#include \"py_model/enums.hpp\"\n#include \"sysml/binders.hpp\"\n\nnamespace norvex::py {\n\n"
            f"void bind_model_enumerations(nb::module_& core) {{\n{calls(spec)}}}\n\n"
            f"void bind_sema_state(nb::module_& core) {{\n{calls(own)}}}\n\n}}  // namespace norvex::py\n")


def render(classes_data, docs, metaclasses):
    """{relative path: text}, and the names whose description is empty."""
    classes = validate(classes_data, docs, metaclasses)
    rows = list(classes.values())
    order_of = {r["name"]: r["order"] for r in rows}
    holder_map, shared = holders(docs, classes, classes_data["enumerations"])
    files = {"py_model/docs.hpp": render_docs(holder_map, shared),
             "py_model/classes.hpp": render_classes_header(),
             "py_model/enums.hpp": render_enums_header(classes_data["enumerations"]),
             "py_model/enums.cpp": render_enums_unit(classes_data["enumerations"])}
    files["py_model/classes_element.cpp"] = render_unit(
        rows[:1], order_of,
        "void register_element_class(nb::module_& core, ClassHandles& classes, nb::handle ast_node)")
    for k, part in enumerate(slices(rows)):
        files[f"py_model/classes_{k}.cpp"] = render_unit(
            part, order_of, f"void register_metaclass_classes_{k}(nb::module_& core, ClassHandles& classes)")
    empty = [r["name"] for r in rows if not r.get("description")]
    empty += [e["name"] for e in classes_data["enumerations"] if "doc" not in e and not e.get("description")]
    empty += [f"{r['classes'][0]}.{r['member']}" for r in docs["members"]
              if r["form"] == "specification" and not r.get("description")]
    return files, empty


def output_names():
    return (["py_model/docs.hpp", "py_model/classes.hpp", "py_model/enums.hpp", "py_model/enums.cpp",
             "py_model/classes_element.cpp"] + [f"py_model/classes_{k}.cpp" for k in range(UNITS)])


def load(path):
    with open(path, encoding="utf-8") as f:
        return json.load(f)


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--classes", required=True, help="path of classes.json")
    p.add_argument("--docs", required=True, help="path of docs.json")
    p.add_argument("--metaclasses", required=True, help="path of metaclasses.json")
    p.add_argument("--out-dir", required=True, help="directory that receives py_model/")
    args = p.parse_args()
    try:
        files, empty = render(load(args.classes), load(args.docs), load(args.metaclasses))
    except DataError as e:
        sys.exit(f"generate_py_classes.py: {e}")
    for name, text in files.items():
        write_if_changed(os.path.join(args.out_dir, name), text)
    if empty:
        print(f"generate_py_classes.py: {len(empty)} descriptions are empty: {', '.join(empty)}")


if __name__ == "__main__":
    main()
