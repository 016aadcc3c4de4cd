"""Reads the one property table of the metaclasses, src/sysml.model/properties.txt.

The table holds one block per metaclass (in build order: root, core, kernel, sysml, alphabetical within
each group) and, per property the metaclass declares, one row:

  = <Metaclass> <group> [class=<model class>] [accepts=<Kind>+,<Kind>,...]
  <camelCaseName> <family>[<option>] {<key columns>} <C++ expression over `e`, the element as its model class>

The block line and the family with its option belong to the reflection tables (tools/generate_reflection.py
documents them); whether a property is a list follows from its family (LIST_FAMILIES). The key columns
describe the property as the JSON writer writes it (tools/generate_attribute_keys.py):

  {<internal_name> [derived] [optional] [owned]}  the property's attribute key: its snake_case name
                                                   (plural for lists) and its flags
  {inherited}                                      the metaclass declares again, under the same name, a
                                                   property of a general; the writer uses the general's
                                                   key and the row has none of its own

A row whose expression is "-" is not reflected: it exists for the writer only (a property that the
metamodel leaves implicit, such as the complement of a flag).

A keyed row carries, right after its key columns, the writer column [...] that says how the JSON writer
decides and reads the value (`writer` of the row: {kind, default, instance, source}; None on inherited rows
and where the column is left out, which only the writer generator refuses):

  [<kind>]                the writer reads the row's reflection model read (the expression at the end)
  [<kind> : <C++ expr>]   the writer's own model read, over `e`, where the reflection read is another value
  [<kind> -]              no read for the writer yet: the writer generator accepts the row only while it is
                          on its pending list

Kinds (WRITER_KINDS): scalar ones for single-valued rows (bool=<default>, bool, derived_bool,
derived_bool=<default>, enum=<default text>, optional_enum, text, integer, real, optional_string, related_id,
reference, always_present, always_absent), list steps for list rows (related_list, relationship_list,
kept_list, element_list, text_list, name_list, filtered_list=<instance>), and common for the attributes of
Element, which the head, owner and element steps of every writer write. A list kind on a single-valued
row, or a scalar kind on a list row, is refused.

A keyed row may carry, after its key and writer columns, the reader column <...> that says how the JSON reader
applies the key (tools/generate_attribute_maps.py documents its forms); `reader` of the row holds its words,
None without one. Lines "+ <standard key> <internal key>" hold keys that only the reader knows
(`reader_only_rows`); `parse` skips them.
"""

import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import generate_metaclasses as metaclasses  # noqa: E402

GROUPS = ["root", "core", "kernel", "sysml"]
FAMILIES = {"flag", "string", "optional_string", "identifier", "qualified_name", "string_list", "enumeration",
            "number", "operator_name", "element", "elements", "visited", "type_walk", "first_type"}
LIST_FAMILIES = {"string_list", "elements", "visited", "type_walk"}
KEY_FLAGS = ("derived", "optional", "owned")
NAME = re.compile(r"^[a-z][A-Za-z0-9]*$")
INTERNAL_NAME = re.compile(r"^[a-z][a-z0-9_]*$")
NOT_REFLECTED = "-"
# The writer's value kinds: name -> (list step?, takes "=<value>"?). A default is given for the kinds that
# leave a value at its default out; filtered_list names its list instance.
WRITER_KINDS = {
    "bool": (False, "optional"), "derived_bool": (False, "optional"), "enum": (False, "required"),
    "optional_enum": (False, None), "text": (False, None), "integer": (False, None), "real": (False, None),
    "optional_string": (False, None), "related_id": (False, None), "reference": (False, None),
    "always_present": (False, None), "always_absent": (False, None), "common": (None, None),
    "related_list": (True, None), "relationship_list": (True, None), "kept_list": (True, None),
    "element_list": (True, None), "text_list": (True, None), "name_list": (True, None),
    "filtered_list": (True, "required"),
}
NO_WRITER_SOURCE = "-"
CPP_KEYWORDS = {"operator", "do", "if", "else", "for", "while", "default", "return", "private", "public",
                "protected", "class", "struct", "union", "namespace", "template", "this", "new", "delete"}


class DataError(Exception):
    pass


def member_name(name):
    """The C++ name of a property: its snake_case form, with "_" after a reserved word."""
    s = metaclasses.snake(name)
    return s + "_" if s in CPP_KEYWORDS else s


def parse_kinds(text, data, where, mask):
    ids = set()
    for item in text.split(","):
        item = item.strip()
        subtree = item.endswith("+")
        kind = item[:-1] if subtree else item
        if kind not in data["by_name"]:
            raise DataError(f"{where}: unknown metaclass '{kind}'")
        m = data["by_name"][kind]
        ids.update(m["subtypes"] if subtree else [m["id"]])
    return mask(ids, len(data["metaclasses"]))


def parse_key(text, where):
    """The key columns between braces: None for {inherited}, else {internal, derived, optional, owned}."""
    words = text.split()
    if words == ["inherited"]:
        return None
    if not words:
        raise DataError(f"{where}: the key columns need an internal name or 'inherited'")
    internal, flags = words[0], words[1:]
    if not INTERNAL_NAME.match(internal) or internal in KEY_FLAGS or internal == "inherited":
        raise DataError(f"{where}: '{internal}' is not a snake_case internal name")
    unknown = [f for f in flags if f not in KEY_FLAGS]
    if unknown:
        raise DataError(f"{where}: unknown key flag '{unknown[0]}'")
    if len(set(flags)) != len(flags):
        raise DataError(f"{where}: a key flag is given twice")
    return {"internal": internal, **{f: f in flags for f in KEY_FLAGS}}


def parse_writer(text, where, is_list):
    """The writer column between brackets: {kind, default, instance, source}; source None when the writer
    has no read yet, "" when it reads the reflection read."""
    head, sep, expr = text.partition(" : ")
    words = head.split()
    if not words:
        raise DataError(f"{where}: an empty writer column")
    kind, _, value = words[0].partition("=")
    if kind not in WRITER_KINDS:
        raise DataError(f"{where}: unknown writer kind '{kind}'")
    list_kind, takes = WRITER_KINDS[kind]
    if list_kind is None:
        pass  # written by the steps every writer runs, whatever its shape
    elif list_kind and not is_list:
        raise DataError(f"{where}: the list kind {kind} on a single-valued row")
    elif not list_kind and is_list:
        raise DataError(f"{where}: the single-value kind {kind} on a list row")
    if "=" in words[0] and (takes is None or not value):
        raise DataError(f"{where}: the writer kind {kind} takes no '=' value" if takes is None
                        else f"{where}: the writer kind {kind} needs a value after '='")
    if takes == "required" and not value:
        raise DataError(f"{where}: the writer kind {kind} needs a value after '='")
    rest = words[1:]
    if sep:
        if rest or not expr.strip():
            raise DataError(f"{where}: the writer's read follows ' : ' alone")
        source = expr.strip()
    elif rest == [NO_WRITER_SOURCE]:
        source = None
    elif not rest:
        source = ""
    else:
        raise DataError(f"{where}: unexpected writer words {rest}")
    return {"kind": kind, "default": value if kind != "filtered_list" else None,
            "instance": value if kind == "filtered_list" else None, "source": source}


def _closing_bracket(text):
    depth = 0
    for i, c in enumerate(text):
        depth += {"[": 1, "]": -1}.get(c, 0)
        if depth == 0:
            return i
    return -1


def parse_row(line, block, data, mask):
    fields = line.split(None, 2)
    where = f"{block['name']}.{fields[0]}"
    if len(fields) < 3:
        raise DataError(f"{where}: a property needs a family, its key columns and a reader")
    name, family, rest = fields
    if not NAME.match(name):
        raise DataError(f"{where}: '{name}' is not a camelCase property name")
    option = None
    m = re.match(r"^(\w+)\[(.*)\]$", family)
    if m:
        family, option = m.group(1), m.group(2)
    if family not in FAMILIES:
        raise DataError(f"{where}: unknown family '{family}'")
    if option is not None and family not in ("visited", "type_walk", "first_type"):
        raise DataError(f"{where}: the family {family} takes no option")
    if family == "visited" and option not in (None, "relation"):
        raise DataError(f"{where}: unknown visited option '{option}'")
    if family == "first_type" and not option:
        raise DataError(f"{where}: first_type needs its kinds")
    if not rest.startswith("{") or "}" not in rest:
        raise DataError(f"{where}: the key columns between braces must follow the family")
    close = rest.index("}")
    key = parse_key(rest[1:close], where)
    source = rest[close + 1:].strip()
    writer = None
    if source.startswith("["):
        end = _closing_bracket(source)
        if end < 0:
            raise DataError(f"{where}: the writer column needs its closing ']'")
        if key is None:
            raise DataError(f"{where}: an inherited row takes no writer column")
        writer = parse_writer(source[1:end], where, family in LIST_FAMILIES)
        source = source[end + 1:].strip()
    reader = None
    if source.startswith("<"):
        if ">" not in source:
            raise DataError(f"{where}: the reader column needs its closing '>'")
        end = source.index(">")
        reader = source[1:end].split()
        source = source[end + 1:].strip()
        if key is None:
            raise DataError(f"{where}: an inherited row takes no reader column")
        if not reader:
            raise DataError(f"{where}: an empty reader column")
    if not source:
        raise DataError(f"{where}: a property needs a reader (or '-' when it is not reflected)")
    reflected = source != NOT_REFLECTED
    if not reflected and key is None:
        raise DataError(f"{where}: a row that is not reflected needs a key of its own")
    if writer is not None and writer["source"] == "" and not reflected:
        raise DataError(f"{where}: the writer reads the reflection read, but the row is not reflected")
    kinds = parse_kinds(option, data, where, mask) if family in ("type_walk", "first_type") and option else None
    if any(r["name"] == name for r in block["rows"]):
        raise DataError(f"{where}: listed twice")
    return {"name": name, "family": family, "relation": option == "relation", "kinds": kinds,
            "source": source, "reflected": reflected, "key": key, "list": family in LIST_FAMILIES,
            "reader": reader, "writer": writer}


def parse(text, data, mask):
    """The blocks of the table: [{name, id, group, cls, mask, rows: [{name, family, relation, kinds, source,
    reflected, key, list}]}]. `data` is the loaded catalogue of tools/generate_metaclasses.py and `mask` its
    subtype-mask function."""
    blocks = []
    for number, line in enumerate(text.split("\n"), 1):
        line = line.strip()
        if not line or line.startswith("#") or line.startswith("+"):
            continue
        if line.startswith("="):
            fields = line[1:].split()
            if len(fields) < 2:
                raise DataError(f"line {number}: a block needs a metaclass and a group")
            name, group = fields[0], fields[1]
            if name not in data["by_name"]:
                raise DataError(f"line {number}: unknown metaclass '{name}'")
            if group not in GROUPS:
                raise DataError(f"{name}: unknown group '{group}'")
            options = dict(f.split("=", 1) for f in fields[2:] if "=" in f)
            if len(options) != len(fields) - 2 or set(options) - {"class", "accepts"}:
                raise DataError(f"{name}: malformed block options {fields[2:]}")
            blocks.append({"name": name, "id": data["by_name"][name]["id"], "group": group,
                           "cls": options.get("class", name),
                           "mask": parse_kinds(options.get("accepts", name + "+"), data, name, mask),
                           "rows": []})
            continue
        if not blocks:
            raise DataError(f"line {number}: a property before the first metaclass")
        blocks[-1]["rows"].append(parse_row(line, blocks[-1], data, mask))
    seen = {}
    for b in blocks:
        if b["name"] in seen:
            raise DataError(f"{b['name']}: two blocks")
        seen[b["name"]] = b
    missing = [m["name"] for m in data["metaclasses"] if m["name"] not in seen]
    if missing:
        raise DataError(f"metaclasses without a block: {', '.join(missing)}")
    order = [b["group"] for b in blocks]
    if order != sorted(order, key=GROUPS.index):
        raise DataError("blocks must come group by group: " + ", ".join(GROUPS))
    check_inherited(blocks, data)
    return blocks


def check_inherited(blocks, data):
    """An {inherited} row needs a general that declares the same name with a key of its own."""
    by_name = {b["name"]: b for b in blocks}
    names = {m["id"]: m["name"] for m in data["metaclasses"]}
    for b in blocks:
        for r in b["rows"]:
            if r["key"] is not None:
                continue
            generals = [names[i] for i in data["by_name"][b["name"]]["ancestors"] if names[i] != b["name"]]
            if not any(x["name"] == r["name"] and x["key"] is not None
                       for g in generals for x in by_name[g]["rows"]):
                raise DataError(f"{b['name']}.{r['name']}: inherited, but no general declares it with a key")


def reflected_rows(block):
    return [r for r in block["rows"] if r["reflected"]]


def keyed_rows(blocks):
    """(block, row) of every row with a key of its own, in table order."""
    return [(b, r) for b in blocks for r in b["rows"] if r["key"] is not None]


def reader_only_rows(text):
    """The keys that only the reader knows, in table order: [(standard key, internal key)]."""
    rows = []
    for number, line in enumerate(text.split("\n"), 1):
        line = line.strip()
        if not line.startswith("+"):
            continue
        fields = line[1:].split()
        if len(fields) != 2:
            raise DataError(f"line {number}: a reader-only key needs its standard and internal forms")
        rows.append((fields[0], fields[1]))
    return rows
