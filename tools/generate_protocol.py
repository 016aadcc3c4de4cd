#!/usr/bin/env python3
"""Generates the protocol records, their enumerations and their JSON conversions.

Inputs are tab-separated data files, one row per record or enumeration:

  records:       Record <TAB> members in write order <TAB> flags
  enumerations:  Name <TAB> string|integer <TAB> Enumerator="text" ... | Enumerator=number ... [<TAB> flags]

Enumeration flags: declared=path/header.hpp (the enumeration is declared in that header, shared with
the rest of the system; only its conversions are made here); unknown=Enumerator (string enumerations:
an unknown string reads as this extra enumerator, which is written as "unknown", instead of as the
first value).

The members column holds the members exactly as the protocol tables write them:
"name: T; name?: T", with the type forms T | null, A | B, T[], [A, B], "literal", {[key: K]: T},
parentheses for grouping, and backticks around names allowed. "(none)" or an empty column means no
members of its own. A row whose members column starts with "=" is a type alias: the rest is a type.

Flags (whitespace separated):
  params                     the record is the parameters of a request or notification
  fuzz                       the codec fuzz target reads the record as well, though it is no parameter
  extends=A,B                bases, written first and read last
  mixins=A,B                 the members of these rows come first, as the record's own
  struct=path/header.hpp     the struct is declared in that header; only the conversions are made
  namespace=ns               (with struct) the namespace argument-dependent lookup searches for the
                             struct, where its pair is declared
  fields=key:field,...       (with struct) fields whose names differ from their keys
  pointer=m1,m2              these optional members hold their record through an owning pointer
  reader=member:function     the member is read by a named hook:
                             result<M> function(const object&, std::string_view key, const Site& absent)
  defaulted=m1,m2            required record members that read as the default record when absent
  literal=Owner.property#n   the record is a structure the protocol writes in place, as the n-th
  literal=Alias#n            literal of the property's type (#0 may be left out) or of an alias;
                             its name must be the one the naming rules give
  select=key:Alternative     (alias rows) an object holding "key" is read only as Alternative, whose
                             error is the alias's; any other value goes through the plain trial
  select=member.key:Alt      (record rows) the same for the or-type of a member, or of its elements
  template=T,U               the record is a class template over these parameters, which optional members
                             may name as their type (LSPAny for a parameter keeps the free-member rule);
                             its conversions are templates in the header

A method table (--methods) lists the types that the protocol's methods carry:

  methods:       group <TAB> type <TAB> role[,role] <TAB> method,method <TAB> server

with the roles params, result, partial, registration and error, and server reads, writes, both or -.
It gives one pair of conversion entry points per distinct type (read_json, write_json), defined in
units of their own so that each type's conversions are instantiated once, and one struct per method
naming its types.

The generator writes one header with the structs and the declarations of their conversion pairs,
one header with the enumerations, one header listing the request parameter types, and the
conversions split into several translation units per data file.
"""

from __future__ import annotations

import argparse
import dataclasses
import pathlib
import re
import sys

# ---------------------------------------------------------------------------------------------
# The member grammar


class RowError(Exception):
    """A row that cannot be turned into code: its file, line and what is wrong."""


@dataclasses.dataclass(frozen=True)
class Named:
    name: str
    arguments: tuple = ()  # the arguments of a record template: Name<T>


@dataclasses.dataclass(frozen=True)
class Literal:
    text: str


@dataclasses.dataclass(frozen=True)
class Null:
    pass


@dataclasses.dataclass(frozen=True)
class Array:
    element: object


@dataclasses.dataclass(frozen=True)
class Tuple:
    elements: tuple


@dataclasses.dataclass(frozen=True)
class Union:
    alternatives: tuple  # without Null
    nullable: bool


@dataclasses.dataclass(frozen=True)
class Map:
    key: object
    value: object


@dataclasses.dataclass
class Member:
    name: str
    optional: bool
    type: object


_TOKEN = re.compile(r'\s*(?:([A-Za-z_$][A-Za-z0-9_$]*)|("(?:[^"\\]|\\.)*")|([?:;|\[\](){},<>]))')


def _tokenize(text: str) -> list[str]:
    text = text.replace("`", "")
    tokens, position = [], 0
    while position < len(text):
        if text[position:].strip() == "":
            break
        match = _TOKEN.match(text, position)
        if match is None:
            raise RowError(f"cannot read {text[position:]!r}")
        tokens.append(match.group(match.lastindex))
        position = match.end()
    return tokens


class _Parser:
    def __init__(self, text: str):
        self.tokens = _tokenize(text)
        self.index = 0

    def peek(self):
        return self.tokens[self.index] if self.index < len(self.tokens) else None

    def take(self, expected=None):
        token = self.peek()
        if token is None:
            raise RowError(f"unexpected end, expected {expected or 'more'}")
        if expected is not None and token != expected:
            raise RowError(f"expected {expected!r}, found {token!r}")
        self.index += 1
        return token

    def name(self):
        if self.peek() is None:
            raise RowError("unexpected end, expected a name")
        token = self.take()
        if not re.fullmatch(r"[A-Za-z_$][A-Za-z0-9_$]*", token):
            raise RowError(f"expected a name, found {token!r}")
        return token

    def at_end(self):
        return self.index == len(self.tokens)

    def members(self) -> list[Member]:
        members = []
        while not self.at_end():
            name = self.name()
            optional = False
            if self.peek() == "?":
                self.take()
                optional = True
            self.take(":")
            members.append(Member(name, optional, self.type()))
            if self.at_end():
                break
            self.take(";")
        return members

    def type(self):
        alternatives = [self.postfix()]
        while self.peek() == "|":
            self.take()
            alternatives.append(self.postfix())
        if len(alternatives) == 1:
            return alternatives[0]
        nullable = any(isinstance(a, Null) for a in alternatives)
        rest = tuple(a for a in alternatives if not isinstance(a, Null))
        if not rest:
            raise RowError("an or-type of null alone")
        if any(isinstance(a, Literal) for a in rest):
            raise RowError("a string literal inside an or-type")
        return Union(rest, nullable)

    def postfix(self):
        result = self.primary()
        while self.peek() == "[" and self.index + 1 < len(self.tokens) and self.tokens[self.index + 1] == "]":
            self.take("[")
            self.take("]")
            if isinstance(result, (Literal, Null)):
                raise RowError("an array of a literal or of null")
            result = Array(result)
        return result

    def types_until(self, close):
        """A comma-separated list of one or more types, then `close`."""
        types = [self.type()]
        while self.peek() == ",":
            self.take()
            types.append(self.type())
        self.take(close)
        return types

    def primary(self):
        token = self.peek()
        if token is None:
            raise RowError("a type is missing")
        if token == "(":
            self.take()
            inner = self.type()
            self.take(")")
            return inner
        if token == "[":
            self.take()
            elements = self.types_until("]")
            if len(elements) < 2:
                raise RowError("a tuple needs two or more elements")
            return Tuple(tuple(elements))
        if token == "{":
            self.take()
            self.take("[")
            self.name()
            self.take(":")
            key = self.type()
            self.take("]")
            self.take(":")
            value = self.type()
            self.take("}")
            if key not in (Named("string"), Named("DocumentUri"), Named("URI")):
                raise RowError("a map key must be string, DocumentUri or URI")
            return Map(key, value)
        if token.startswith('"'):
            self.take()
            return Literal(token[1:-1])
        name = self.name()
        if name == "null":
            return Null()
        if self.peek() == "<":
            self.take()
            return Named(name, tuple(self.types_until(">")))
        return Named(name)


_NO_MEMBERS = re.compile(r"\s*(\(none( of its own)?\))?\s*")


def parse_members(text: str) -> list[Member]:
    """Parses the members column of a record row."""
    if _NO_MEMBERS.fullmatch(text):
        return []
    parser = _Parser(text)
    members = parser.members()
    seen = set()
    for member in members:
        if member.name in seen:
            raise RowError(f"member {member.name!r} appears twice")
        seen.add(member.name)
        if isinstance(member.type, Null):
            raise RowError(f"member {member.name!r} is of type null")
        if isinstance(member.type, Literal) and member.optional:
            raise RowError(f"literal member {member.name!r} cannot be optional")
        _check_nesting(member.type, top=True)
    return members


def parse_type(text: str):
    """Parses a type expression (the right side of an alias row)."""
    parser = _Parser(text)
    result = parser.type()
    if not parser.at_end():
        raise RowError(f"unexpected {parser.peek()!r} after the type")
    _check_nesting(result, top=False)
    if isinstance(result, (Literal, Null)):
        raise RowError("an alias of a literal or of null")
    return result


def _check_nesting(node, top):
    if isinstance(node, Literal) and not top:
        raise RowError("a string literal is only allowed as a whole member type")
    for child in _children(node):
        _check_nesting(child, top=False)


def _children(node):
    if isinstance(node, Named):
        return list(node.arguments)
    if isinstance(node, Array):
        return [node.element]
    if isinstance(node, Tuple):
        return list(node.elements)
    if isinstance(node, Union):
        return list(node.alternatives)
    if isinstance(node, Map):
        return [node.key, node.value]
    return []


def named_types(node):
    """Every name a type refers to."""
    if isinstance(node, Named):
        yield node.name
    for child in _children(node):
        yield from named_types(child)


def is_template_member(record, type_):
    """Whether a member's type is one of its record's template parameters."""
    return isinstance(type_, Named) and type_.name in record.parameters


def by_value_names(node):
    """The names whose complete type the member's declaration needs (not those behind an array)."""
    if isinstance(node, Named):
        yield node.name
        for argument in node.arguments:
            yield from by_value_names(argument)
    elif isinstance(node, Array):
        return
    else:
        for child in _children(node):
            yield from by_value_names(child)


# ---------------------------------------------------------------------------------------------
# Rows

BUILTIN_TYPES = {
    "integer": "std::int64_t",
    "uinteger": "std::uint64_t",
    "decimal": "double",
    "boolean": "bool",
    "string": "std::pmr::string",
    "DocumentUri": "boost::urls::url",
    "URI": "boost::urls::url",
    "LSPAny": "::norvex::protocol::LSPAny",
    "LSPObject": "::norvex::protocol::LSPObject",
    "LSPArray": "::norvex::protocol::LSPArray",
    "ProgressToken": "::norvex::protocol::ProgressToken",
}

_SCALARS = {"integer", "uinteger", "decimal", "boolean"}

CPP_KEYWORDS = {
    "alignas", "alignof", "and", "asm", "auto", "bool", "break", "case", "catch", "char", "class", "concept",
    "const", "consteval", "constexpr", "constinit", "continue", "decltype", "default", "delete", "do",
    "double", "else", "enum", "explicit", "export", "extern", "false", "float", "for", "friend", "goto", "if",
    "inline", "int", "long", "mutable", "namespace", "new", "noexcept", "not", "nullptr", "operator", "or",
    "private", "protected", "public", "register", "requires", "return", "short", "signed", "sizeof",
    "static", "struct", "switch", "template", "this", "throw", "true", "try", "typedef", "typeid",
    "typename", "union", "unsigned", "using", "virtual", "void", "volatile", "while", "xor",
}

_FLAG_KEYS = {
    "params", "fuzz", "extends", "mixins", "struct", "namespace", "fields", "pointer", "reader", "defaulted", "literal",
    "select", "template",
}


@dataclasses.dataclass
class Record:
    name: str
    members: list  # own members as written, without mixins
    flags: dict
    family: str
    location: str
    alias: object = None  # the type of an alias row

    @property
    def bases(self):
        return self.flags.get("extends", [])

    @property
    def parameters(self):
        return self.flags.get("template", [])

    @property
    def mixins(self):
        return self.flags.get("mixins", [])


@dataclasses.dataclass
class Enumeration:
    name: str
    kind: str  # "string" or "integer"
    values: list  # (enumerator, text or number)
    location: str
    declared: str = ""  # the header that declares it, when it is not declared here
    unknown: str = ""  # the enumerator that unknown strings read as, when it is not the first value
    namespace: str = ""  # with declared: the namespace that declares it, where its pair goes


_LITERAL_SPEC = re.compile(r"([A-Za-z_][A-Za-z0-9_]*)(?:\.([A-Za-z_][A-Za-z0-9_]*))?(?:#(\d+))?")


def literal_name(spec: str) -> str:
    """The name the protocol's naming rules give a structure written in place.

    A literal in a property's type is named by its owner and the property, the first letter of the
    property raised; a further literal of the same or-type gets a number counted from 0 after that
    name. A literal alternative of an alias is numbered from 0 after the alias's name.
    """
    match = _LITERAL_SPEC.fullmatch(spec)
    if match is None:
        raise RowError(f"literal {spec!r} is not Owner.property#n or Alias#n")
    owner, prop, index = match.group(1), match.group(2), match.group(3)
    if prop is None:
        if index is None:
            raise RowError(f"literal {spec!r} of an alias needs its #n")
        return f"{owner}{int(index)}"
    base = owner + prop[0].upper() + prop[1:]
    return base if not index or int(index) == 0 else f"{base}{int(index) - 1}"


def _split_list(value):
    return [item for item in value.split(",") if item]


def parse_flags(text: str) -> dict:
    flags = {}
    for word in text.split():
        key, _, value = word.partition("=")
        if key not in _FLAG_KEYS:
            raise RowError(f"unknown flag {key!r}")
        if key in flags:
            raise RowError(f"flag {key!r} given twice")
        if key in ("params", "fuzz"):
            if value:
                raise RowError(f"flag {key!r} takes no value")
            flags[key] = True
            continue
        if not value:
            raise RowError(f"flag {key!r} needs a value")
        if key in ("struct", "literal", "namespace"):
            flags[key] = value
        elif key == "fields":
            fields = {}
            for item in _split_list(value):
                json_key, _, field = item.partition(":")
                if not json_key or not re.fullmatch(r"[A-Za-z_][A-Za-z0-9_]*", field):
                    raise RowError(f"field {item!r} is not key:field")
                fields[json_key] = field
            flags[key] = fields
        elif key == "select":
            select_key, _, alternative = value.partition(":")
            if not re.fullmatch(r"([A-Za-z_][A-Za-z0-9_]*\.)?[A-Za-z_$][A-Za-z0-9_$]*", select_key) or not re.fullmatch(
                r"[A-Za-z_][A-Za-z0-9_]*", alternative
            ):
                raise RowError(f"select {value!r} is not key:Alternative")
            flags[key] = (select_key, alternative)
        elif key == "reader":
            hooks = {}
            for item in _split_list(value):
                member, _, function = item.partition(":")
                if not member or not re.fullmatch(r"[A-Za-z_:][A-Za-z0-9_:]*", function or "-"):
                    raise RowError(f"reader hook {item!r} is not member:function")
                hooks[member] = function
            flags[key] = hooks
        else:
            flags[key] = _split_list(value)
    return flags


def _rows(path: pathlib.Path):
    for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
        if not line.strip() or line.lstrip().startswith("#"):
            continue
        yield f"{path}:{number}", line.split("\t")


def read_records(path: pathlib.Path) -> list[Record]:
    records = []
    for location, cells in _rows(path):
        try:
            if len(cells) < 2 or len(cells) > 3:
                raise RowError("a record row has two or three tab-separated cells")
            name = cells[0].strip().replace("`", "")
            if not re.fullmatch(r"[A-Za-z_][A-Za-z0-9_]*", name):
                raise RowError(f"{name!r} is not a record name")
            flags = parse_flags(cells[2] if len(cells) == 3 else "")
            text = cells[1].strip()
            if text.startswith("="):
                if set(flags) - {"select"}:
                    raise RowError("an alias takes no flag but select")
                if "." in flags.get("select", ("", ""))[0]:
                    raise RowError("an alias selects by key:Alternative")
                records.append(Record(name, [], flags, path.stem, location, alias=parse_type(text[1:])))
            elif "select" in flags and "." not in flags["select"][0]:
                raise RowError("a record selects by member.key:Alternative")
            else:
                records.append(Record(name, parse_members(text), flags, path.stem, location))
        except RowError as error:
            raise RowError(f"{location}: {error}") from None
    return records


def read_enumerations(path: pathlib.Path) -> list[Enumeration]:
    enumerations = []
    for location, cells in _rows(path):
        try:
            if len(cells) not in (3, 4):
                raise RowError("an enumeration row has three or four tab-separated cells")
            name, kind, values_text = (cell.strip() for cell in cells[:3])
            declared = unknown = namespace = ""
            for word in (cells[3].split() if len(cells) == 4 else []):
                flag, _, value = word.partition("=")
                if flag == "declared" and value:
                    declared = value
                elif flag == "unknown" and re.fullmatch(r"[A-Za-z_][A-Za-z0-9_]*", value):
                    unknown = value
                elif flag == "namespace" and re.fullmatch(r"[A-Za-z_][A-Za-z0-9_:]*", value):
                    namespace = value
                else:
                    raise RowError(f"unknown enumeration flag {word!r}")
            if not re.fullmatch(r"[A-Za-z_][A-Za-z0-9_]*", name):
                raise RowError(f"{name!r} is not an enumeration name")
            if kind not in ("string", "integer"):
                raise RowError(f"kind {kind!r} is neither string nor integer")
            values = []
            pattern = r'([A-Za-z_][A-Za-z0-9_]*)="([^"]*)"' if kind == "string" else r"([A-Za-z_][A-Za-z0-9_]*)=(\d+)"
            for word in values_text.split():
                match = re.fullmatch(pattern, word)
                if match is None:
                    form = 'Enumerator="text"' if kind == "string" else "Enumerator=number"
                    raise RowError(f"value {word!r} is not {form}")
                text = match.group(2) if kind == "string" else int(match.group(2))
                if kind == "integer" and text > 255:
                    raise RowError(f"value {word!r} does not fit one byte")
                values.append((match.group(1), text))
            if not values:
                raise RowError("an enumeration without values")
            if declared and kind != "integer":
                raise RowError("only integer enumerations are declared elsewhere")
            if namespace and not declared:
                raise RowError("namespace belongs to enumerations declared elsewhere")
            if unknown and (kind != "string" or unknown in [v[0] for v in values]):
                raise RowError("unknown names an extra enumerator of a string enumeration")
            if kind == "string" and len(values) > 255:
                raise RowError("more strings than one byte can index")
            enumerators = [v[0] for v in values]
            if len(set(enumerators)) != len(enumerators) or len({v[1] for v in values}) != len(values):
                raise RowError("an enumerator or value appears twice")
            enumerations.append(Enumeration(name, kind, values, location, declared, unknown, namespace))
        except RowError as error:
            raise RowError(f"{location}: {error}") from None
    return enumerations


# ---------------------------------------------------------------------------------------------
# The model of one component


@dataclasses.dataclass
class MemberPlan:
    """One member as the code sees it: its field, key, C++ type and how it is read and written."""

    key: str
    field: str
    cpp: str
    kind: str  # required, defaulted, optional, optional_variant, nullable, nullable_variant, literal
    literal: str = ""
    hook: str = ""


class Component:
    def __init__(self, namespace, records, enumerations, known_records, known_enumerations):
        self.namespace = namespace
        self.records = records
        self.enumerations = enumerations
        # name -> namespace of every record, alias and enumeration that rows may name
        self.types = {}
        for ns, items in known_records + known_enumerations:
            for item in items:
                self._declare(item.name, getattr(item, "namespace", "") or ns, item.location)
        for item in records + enumerations:
            self._declare(item.name, getattr(item, "namespace", "") or namespace, item.location)
        self.by_name = {record.name: record for record in records}
        for ns, items in known_records:
            for item in items:
                self.by_name.setdefault(item.name, item)
        self.enumeration_names = {e.name for _, items in known_enumerations for e in items} | {
            e.name for e in enumerations
        }
        self._check()

    def _declare(self, name, namespace, location):
        if name in BUILTIN_TYPES or name == "null":
            raise RowError(f"{location}: {name!r} is a type word of the protocol")
        if name in self.types and self.types[name] != (namespace, location):
            raise RowError(f"{location}: {name!r} is declared twice")
        self.types[name] = (namespace, location)

    def _check(self):
        for record in self.records:
            where = record.location
            types = [record.alias] if record.alias is not None else [m.type for m in record.members]
            for type_ in types:
                for name in named_types(type_):
                    if name not in BUILTIN_TYPES and name not in self.types and name not in record.parameters:
                        raise RowError(f"{where}: unknown type {name!r}")
            for member in [] if record.alias is not None else record.members:
                if is_template_member(record, member.type) and not member.optional:
                    raise RowError(f"{where}: a member of a template parameter's type must be optional")
            if record.parameters and (record.bases or record.mixins or record.flags.get("struct")):
                raise RowError(f"{where}: a record template has plain members only")
            for base in record.bases + record.mixins:
                target = self.by_name.get(base)
                if target is None or target.alias is not None:
                    raise RowError(f"{where}: {base!r} is not a record")
            for mixin in record.mixins:
                if self.by_name[mixin].bases or self.by_name[mixin].mixins:
                    raise RowError(f"{where}: mixin {mixin!r} must have plain members only")
            names = [m.name for m in self.all_members(record)]
            if len(set(names)) != len(names):
                raise RowError(f"{where}: a mixin member repeats a member")
            own = {m.name: m for m in self.all_members(record)}
            for member in record.flags.get("pointer", []):
                if member not in own or not own[member].optional or not self._is_record(own[member].type):
                    raise RowError(f"{where}: pointer member {member!r} must be an optional record member")
            for member in record.flags.get("defaulted", []):
                if member not in own or own[member].optional or not self._is_record(own[member].type):
                    raise RowError(f"{where}: defaulted member {member!r} must be a required record member")
            for member in record.flags.get("reader", {}):
                if member not in own:
                    raise RowError(f"{where}: reader hook for unknown member {member!r}")
            if "literal" in record.flags:
                self._check_literal(record)
            if "select" in record.flags:
                selected = self.selected_type(record)
                alternative = record.flags["select"][1]
                if not isinstance(selected, Union) or Named(alternative) not in selected.alternatives:
                    raise RowError(f"{where}: select names {alternative!r}, which is no alternative of that or-type")
            if ("namespace" in record.flags or "fields" in record.flags) and "struct" not in record.flags:
                raise RowError(f"{where}: namespace and fields belong to records declared elsewhere")
            for key in record.flags.get("fields", {}):
                if key not in {m.name for m in self.all_members(record)}:
                    raise RowError(f"{where}: fields names unknown member {key!r}")
            if record.flags.get("struct") and (record.bases or record.mixins):
                raise RowError(f"{where}: a record declared elsewhere cannot extend or mix in")

    def selected_type(self, record):
        """The or-type that a select flag of the row applies to."""
        if record.alias is not None:
            return record.alias
        member_name = record.flags["select"][0].partition(".")[0]
        for member in self.all_members(record):
            if member.name == member_name:
                # An array's elements are chosen one by one.
                return member.type.element if isinstance(member.type, Array) else member.type
        raise RowError(f"{record.location}: select names unknown member {member_name!r}")

    def selections(self):
        """(C++ type, key, alternative, row) of every or-type read by key; one rule per type."""
        found = {}
        for record in self.records:
            if "select" not in record.flags:
                continue
            key = record.flags["select"][0].rpartition(".")[2]
            alternative = record.flags["select"][1]
            selected = self.selected_type(record)
            member_optional = False
            if record.alias is None:
                member_name = record.flags["select"][0].partition(".")[0]
                member = next(m for m in self.all_members(record) if m.name == member_name)
                member_optional = member.optional and not isinstance(member.type, Array)
            if record.alias is not None:
                cpp = record.name
            else:
                cpp = self.cpp(Union(selected.alternatives, selected.nullable or member_optional))
            previous = found.get(cpp)
            if previous is not None and previous[1:3] != (key, alternative):
                raise RowError(f"{record.location}: {cpp} is already read by another key")
            found[cpp] = (cpp, key, alternative, record)
        return list(found.values())

    def _check_literal(self, record):
        spec = record.flags["literal"]
        expected = literal_name(spec)
        if expected != record.name:
            raise RowError(f"{record.location}: literal {spec!r} is named {expected!r}, not {record.name!r}")
        owner_name, _, prop = spec.partition("#")[0].partition(".")
        owner = self.by_name.get(owner_name)
        if owner is None:
            return  # the owner belongs to a family not transcribed yet
        if owner.alias is not None:
            types = [owner.alias]
        else:
            types = [m.type for m in self.all_members(owner) if m.name == prop]
            if not types:
                raise RowError(f"{record.location}: {owner_name!r} has no member {prop!r}")
        if not any(record.name in named_types(t) for t in types):
            raise RowError(f"{record.location}: {spec!r} does not hold {record.name!r}")

    def _is_record(self, type_):
        return isinstance(type_, Named) and type_.name in self.by_name and self.by_name[type_.name].alias is None

    def all_members(self, record):
        members = []
        for mixin in record.mixins:
            members.extend(self.by_name[mixin].members)
        return members + record.members

    # The namespace the code being written stands in: names of other namespaces are qualified.
    current = None

    def qualified(self, name):
        namespace = self.types[name][0]
        return name if namespace == (self.current or self.namespace) else f"::{namespace}::{name}"

    def cpp(self, node) -> str:
        if isinstance(node, Named):
            if node.name not in self.types:
                return BUILTIN_TYPES.get(node.name) or node.name  # a type word or a template parameter
            name = self.qualified(node.name)
            if node.arguments:
                name += f"<{', '.join(self.cpp(a) for a in node.arguments)}>"
            return name
        if isinstance(node, Array):
            return f"std::pmr::vector<{self.cpp(node.element)}>"
        if isinstance(node, Tuple):
            return f"std::tuple<{', '.join(self.cpp(e) for e in node.elements)}>"
        if isinstance(node, Map):
            map_template = "StringMap" if node.key == Named("string") else "UrlMap"
            return f"::norvex::protocol::{map_template}<{self.cpp(node.value)}>"
        if isinstance(node, Union):
            alternatives = [self.cpp(a) for a in node.alternatives]
            if node.nullable and len(alternatives) == 1:
                return f"std::optional<{alternatives[0]}>"
            if node.nullable:
                alternatives.insert(0, "std::monostate")
            return f"std::variant<{', '.join(alternatives)}>"
        raise RowError(f"no C++ type for {node}")

    def plan(self, record) -> list[MemberPlan]:
        plans = []
        hooks = record.flags.get("reader", {})
        pointers = record.flags.get("pointer", [])
        defaulted = record.flags.get("defaulted", [])
        renamed = record.flags.get("fields", {})
        for member in self.all_members(record):
            field = member.name + "_" if member.name in CPP_KEYWORDS else member.name
            field = renamed.get(member.name, field)
            type_ = member.type
            hook = hooks.get(member.name, "")
            if isinstance(type_, Literal):
                plans.append(MemberPlan(member.name, "", "", "literal", literal=type_.text))
                continue
            union = type_ if isinstance(type_, Union) else None
            if member.name in pointers:
                cpp, kind = f"std::optional<std::unique_ptr<{self.cpp(type_)}>>", "optional"
            elif is_template_member(record, type_):
                cpp, kind = f"std::optional<{type_.name}>", "optional"
                hook = hook or f"::norvex::protocol::members::read_optional_parameter<{cpp}>"
            elif type_ == Named("LSPAny"):
                cpp = "std::optional<::norvex::protocol::LSPAny>" if member.optional else "::norvex::protocol::LSPAny"
                kind = "optional" if member.optional else "required"
                hook = hook or (
                    "::norvex::protocol::read_optional_any_member"
                    if member.optional
                    else "::norvex::protocol::read_any_member"
                )
            elif member.optional and union is not None and len(union.alternatives) > 1:
                cpp, kind = self.cpp(Union(union.alternatives, True)), "optional_variant"
            elif member.optional:
                inner = union.alternatives[0] if union is not None else type_
                cpp, kind = f"std::optional<{self.cpp(inner)}>", "optional"
            elif union is not None and union.nullable:
                cpp = self.cpp(type_)
                kind = "nullable" if len(union.alternatives) == 1 else "nullable_variant"
            else:
                cpp = self.cpp(type_)
                kind = "defaulted" if member.name in defaulted else "required"
                if not hook and type_ in (Named("integer"), Named("uinteger")):
                    hook = f"::norvex::protocol::read_{type_.name}_member"
            plans.append(MemberPlan(member.name, field, cpp, kind, hook=hook))
        return plans

    def sorted_records(self):
        """Records and aliases in the data files' order, except that whatever a record holds by value
        (bases, members outside arrays and owning pointers) comes before it, and so does every alias
        it names (an alias is no type that can be declared ahead)."""
        local = {record.name for record in self.records}
        aliases = {record.name for record in self.records if record.alias is not None}
        needs = {}
        for record in self.records:
            held = set(record.bases)
            types = [record.alias] if record.alias is not None else [m.type for m in self.all_members(record)]
            for type_ in types:
                held.update(n for n in named_types(type_) if n in aliases)
            if record.alias is not None:
                held.update(by_value_names(record.alias))
            else:
                pointers = set(record.flags.get("pointer", []))
                for member in self.all_members(record):
                    if member.name not in pointers:
                        held.update(by_value_names(member.type))
            if record.name in held:
                raise RowError(f"{record.location}: {record.name!r} contains itself by value")
            needs[record.name] = held & local
        result, placed, pending = [], set(), list(self.records)
        while pending:
            ready = next((r for r in pending if needs[r.name] <= placed), None)
            if ready is None:
                names = ", ".join(r.name for r in pending)
                raise RowError(f"records contain each other by value: {names}")
            result.append(ready)
            placed.add(ready.name)
            pending.remove(ready)
        return result


# ---------------------------------------------------------------------------------------------
# Code


GENERATED_NOTE = "// Generated by tools/generate_protocol.py from {sources}; do not edit."


def _header_start(comment, sources):
    return ["#pragma once", f"// {comment}", GENERATED_NOTE.format(sources=sources), ""]


def _namespace_start(namespace):
    return [f"namespace {namespace} {{", ""]


def _namespace_end(namespace):
    return ["", f"}}  // namespace {namespace}", ""]


def _enum_identifier(name):
    return re.sub(r"(?<!^)(?=[A-Z])", "_", name).lower()


def enumeration_header(namespace, enumerations, sources):
    lines = _header_start("The protocol's enumerations, one byte each, and their JSON conversions.", sources)
    lines += [
        "#include <boost/json/conversion.hpp>",
        "#include <boost/json/value.hpp>",
        "#include <boost/system/result.hpp>",
        "#include <cstdint>",
        "",
    ]
    lines += [f'#include "{h}"' for h in sorted({e.declared for e in enumerations if e.declared})]
    lines.append("")
    for group_namespace, group in _by_namespace(namespace, enumerations):
        lines += _namespace_start(group_namespace) + _enumeration_declarations(group) + _namespace_end(group_namespace)
    return "\n".join(lines)


def _by_namespace(namespace, enumerations):
    """The enumerations grouped by the namespace their pairs go in: their own where declared elsewhere."""
    groups = {}
    for enumeration in enumerations:
        groups.setdefault(enumeration.namespace or namespace, []).append(enumeration)
    return sorted(groups.items(), key=lambda item: item[0] != namespace)


def _enumeration_declarations(enumerations):
    lines = []
    for enumeration in enumerations:
        if enumeration.declared:
            lines.append(f"// Declared with the rest of the system; it travels as its number.")
        elif enumeration.kind == "string":
            unknown = enumeration.unknown or enumeration.values[0][0]
            lines.append(f"// Travels as a string; held as the index of its string. An unknown string reads as")
            lines.append(f"// {unknown}, a value outside the table is written as \"unknown\".")
        else:
            lines.append("// Travels as its number; any number from 0 to 255 is kept, defined or not.")
        values = ", ".join(
            f"{enumerator} = {index if enumeration.kind == 'string' else number}"
            for index, (enumerator, number) in enumerate(enumeration.values)
        )
        if enumeration.unknown:
            values += f", {enumeration.unknown} = {len(enumeration.values)}"
        if not enumeration.declared:
            lines.append(f"enum class {enumeration.name} : std::uint8_t {{ {values} }};")
        lines.append(
            f"void tag_invoke(boost::json::value_from_tag, boost::json::value& jv, {enumeration.name} value);"
        )
        lines.append(
            f"boost::system::result<{enumeration.name}> tag_invoke("
            f"boost::json::try_value_to_tag<{enumeration.name}>, const boost::json::value& jv);"
        )
        lines.append("")
    return lines


def _cpp_string(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def enumeration_source(namespace, header, enumerations, sources):
    lines = [GENERATED_NOTE.format(sources=sources), f'#include "{header}"', ""]
    lines += [
        "#include <array>",
        "#include <boost/json/string_view.hpp>",
        "#include <boost/json/value_to.hpp>",
        "#include <string_view>",
        "",
        '#include "protocol/error.hpp"',
        "",
    ]
    for group_namespace, group in _by_namespace(namespace, enumerations):
        lines += _namespace_start(group_namespace) + _enumeration_pairs(group) + _namespace_end(group_namespace)
    return "\n".join(lines)


def _enumeration_pairs(enumerations):
    lines = []
    for enumeration in enumerations:
        name = enumeration.name
        if enumeration.kind == "integer":
            lines += [
                f"void tag_invoke(boost::json::value_from_tag, boost::json::value& jv, {name} value) {{",
                "  jv = static_cast<std::uint64_t>(value);",
                "}",
                "",
                f"boost::system::result<{name}> tag_invoke(boost::json::try_value_to_tag<{name}>, "
                "const boost::json::value& jv) {",
                "  auto number = boost::json::try_value_to<std::uint8_t>(jv);",
                "  NORVEX_PROTOCOL_CHECK_SITE(not_a_byte);",
                "  if (!number) return ::norvex::protocol::propagate_error(number.error(), not_a_byte);",
                f"  return static_cast<{name}>(*number);",
                "}",
                "",
            ]
            continue
        table = f"{_enum_identifier(name)}_names"
        strings = ", ".join(_cpp_string(text) for _, text in enumeration.values)
        lines += [
            f"static constexpr std::array<std::string_view, {len(enumeration.values)}> {table}{{{strings}}};",
            "",
            f"void tag_invoke(boost::json::value_from_tag, boost::json::value& jv, {name} value) {{",
            "  const auto index = static_cast<std::size_t>(value);",
            f'  jv = index < {table}.size() ? {table}[index] : std::string_view("unknown");',
            "}",
            "",
            f"boost::system::result<{name}> tag_invoke(boost::json::try_value_to_tag<{name}>, "
            "const boost::json::value& jv) {",
            "  auto text = boost::json::try_value_to<boost::json::string_view>(jv);",
            "  NORVEX_PROTOCOL_CHECK_SITE(not_string);",
            "  if (!text) return ::norvex::protocol::propagate_error(text.error(), not_string);",
            "  const std::string_view word(text->data(), text->size());",
            "  switch (word.size()) {",
        ]
        by_length = {}
        for index, (enumerator, text) in enumerate(enumeration.values):
            by_length.setdefault(len(text.encode("utf-8")), []).append((enumerator, text))
        for length in sorted(by_length):
            lines.append(f"    case {length}:")
            for enumerator, text in by_length[length]:
                lines.append(f"      if (word == {_cpp_string(text)}) return {name}::{enumerator};")
            lines.append("      break;")
        lines += [
            "    default:",
            "      break;",
            "  }",
            f"  return {name}::{enumeration.unknown or enumeration.values[0][0]};",
            "}",
            "",
        ]
    return lines


def _pair_declarations(component, record):
    if record.parameters:
        # A template's pair is defined in the header, for whatever its parameters are.
        return _writer(component, record) + [""] + _reader(component, record)
    name = component.qualified(record.name)
    return [
        f"void tag_invoke(boost::json::value_from_tag, boost::json::value& jv, const {name}& record);",
        f"boost::system::result<{name}> tag_invoke(boost::json::try_value_to_tag<{name}>, const boost::json::value& jv);",
    ]


def _foreign_namespaces(records):
    """The namespaces, other than the component's, that hold pairs of records declared elsewhere."""
    return sorted({r.flags["namespace"] for r in records if r.flags.get("namespace")})


def records_header(component, includes, sources):
    lines = _header_start("The protocol records: one struct per record and the declarations of its JSON pair.", sources)
    lines += [
        "#include <boost/json/conversion.hpp>",
        "#include <boost/json/value.hpp>",
        "#include <boost/system/result.hpp>",
        "#include <boost/url/url.hpp>",
        "#include <cstdint>",
        "#include <memory>",
        "#include <memory_resource>",
        "#include <optional>",
        "#include <string>",
        "#include <tuple>",
        "#include <variant>",
        "#include <vector>",
        "",
        '#include "protocol/conversions.hpp"',
        '#include "protocol/types.hpp"',
    ]
    if any(r.parameters for r in component.records):
        lines += ['#include "protocol/members.hpp"', '#include "protocol/error.hpp"']
    struct_headers = sorted({r.flags["struct"] for r in component.records if r.flags.get("struct")})
    for header in list(includes) + struct_headers:
        lines.append(f'#include "{header}"')
    lines.append("")
    records = component.sorted_records()
    for namespace in _foreign_namespaces(records):
        # Argument-dependent lookup searches the namespace where these structs are declared.
        component.current = namespace
        lines += _namespace_start(namespace)
        for record in records:
            if record.flags.get("namespace") == namespace:
                lines += _pair_declarations(component, record)
        lines += _namespace_end(namespace)
        component.current = None
    lines += _namespace_start(component.namespace)
    if component.namespace != "norvex::protocol":
        lines.append("// The owning-pointer conversion is found by argument-dependent lookup from the records here.")
        lines.append("using ::norvex::protocol::tag_invoke;")
        lines.append("")
    for record in records:
        if record.alias is None and not record.flags.get("struct"):
            head, _ = _template_of(component, record)
            lines.append(" ".join(head + [f"struct {record.name};"]))
    lines.append("")
    for record in records:
        if record.alias is not None:
            lines.append(f"using {record.name} = {component.cpp(record.alias)};")
            lines.append("")
            continue
        if record.flags.get("namespace"):
            continue
        if not record.flags.get("struct"):
            bases = ", ".join(component.qualified(b) for b in record.bases)
            lines += _template_of(component, record)[0]
            lines.append(f"struct {record.name}{' : ' + bases if bases else ''} {{")
            for plan in component.plan(record):
                if plan.kind == "literal":
                    lines.append(f"  // \"{plan.key}\" is always {_cpp_string(plan.literal)}; nothing is stored.")
                    continue
                scalar = plan.cpp in ("std::int64_t", "std::uint64_t", "double", "bool")
                enumeration = plan.cpp.split("::")[-1] in component.enumeration_names
                lines.append(f"  {plan.cpp} {plan.field}{'{}' if scalar or enumeration else ''};")
            lines.append("};")
        lines += _pair_declarations(component, record)
        lines.append("")
    for cpp, key, alternative, _ in component.selections():
        lines.append(f"// An object holding \"{key}\" reads only as {alternative}; anything else by the plain trial.")
        lines.append(
            f"boost::system::result<{cpp}> tag_invoke(boost::json::try_value_to_tag<{cpp}>, const boost::json::value& jv);"
        )
    lines += _namespace_end(component.namespace)
    return "\n".join(lines)


def _template_of(component, record):
    """The template head and the type's name as the code names it: Name or Name<T, U>."""
    name = component.qualified(record.name)
    if not record.parameters:
        return [], name
    head = f"template <{', '.join('class ' + p for p in record.parameters)}>"
    return [head], f"{name}<{', '.join(record.parameters)}>"


def _writer(component, record):
    plans = component.plan(record)
    head, name = _template_of(component, record)
    members = "::norvex::protocol::members"
    lines = head + [f"void tag_invoke(boost::json::value_from_tag, boost::json::value& jv, const {name}& record) {{"]
    for base in record.bases:
        lines.append(f"  boost::json::value_from(static_cast<const {component.qualified(base)}&>(record), jv);")
    if not plans:
        lines += [f"  {members}::prepare_object(jv, 0);", "}"]
        return lines
    lines.append(f"  boost::json::object& object = {members}::prepare_object(jv, {len(plans)});")
    for plan in plans:
        key = _cpp_string(plan.key)
        field = f"record.{plan.field}"
        if plan.kind == "literal":
            lines.append(f"  {members}::write_literal(object, {key}, {_cpp_string(plan.literal)});")
        elif plan.kind in ("optional", "optional_variant"):
            lines.append(f"  {members}::write_optional(object, {key}, {field});")
        else:
            lines.append(f"  {members}::write_member(object, {key}, {field});")
    lines.append("}")
    return lines


def _reader(component, record):
    plans = component.plan(record)
    head, name = _template_of(component, record)
    members = "::norvex::protocol::members"
    lines = head + [
        f"boost::system::result<{name}> tag_invoke(boost::json::try_value_to_tag<{name}>, "
        "const boost::json::value& jv) {",
        "  NORVEX_PROTOCOL_CHECK_SITE(not_object);",
        "  const boost::json::object* object = jv.if_object();",
        "  if (object == nullptr) return ::norvex::protocol::invalid_argument_error(not_object);",
    ]
    values = []
    for index, plan in enumerate(plans):
        key = _cpp_string(plan.key)
        local = f"m{index}"
        absent, failed = f"{local}_absent", f"{local}_failed"
        if plan.kind == "literal":
            lines += [
                f"  NORVEX_PROTOCOL_CHECK_SITE({absent});",
                f"  NORVEX_PROTOCOL_CHECK_SITE({local}_mismatch);",
                f"  if (auto error = {members}::read_literal(*object, {key}, {_cpp_string(plan.literal)}, {absent}, "
                f"{local}_mismatch)) return error;",
            ]
            continue
        values.append(f"std::move(*{local})")
        if plan.hook:
            lines += [
                f"  NORVEX_PROTOCOL_CHECK_SITE({absent});",
                f"  NORVEX_PROTOCOL_CHECK_SITE({failed});",
                f"  auto {local} = {plan.hook}(*object, {key}, {absent});",
                f"  if (!{local}) return ::norvex::protocol::propagate_error({local}.error(), {failed});",
            ]
            continue
        if plan.kind == "required":
            lines += [
                f"  NORVEX_PROTOCOL_CHECK_SITE({absent});",
                f"  NORVEX_PROTOCOL_CHECK_SITE({failed});",
                f"  auto {local} = {members}::read_required<{plan.cpp}>(*object, {key}, {absent}, {failed});",
            ]
        else:
            function = "read_defaulted" if plan.kind == "defaulted" else "read_optional"
            lines += [
                f"  NORVEX_PROTOCOL_CHECK_SITE({failed});",
                f"  auto {local} = {members}::{function}<{plan.cpp}>(*object, {key}, {failed});",
            ]
        lines.append(f"  if (!{local}) return {local}.error();")
    bases = []
    for index, base in enumerate(record.bases):
        qualified = component.qualified(base)
        local = f"b{index}"
        bases.append(f"std::move(*{local})")
        lines += [
            f"  NORVEX_PROTOCOL_CHECK_SITE({local}_failed);",
            f"  auto {local} = boost::json::try_value_to<{qualified}>(jv);",
            f"  if (!{local}) return ::norvex::protocol::propagate_error({local}.error(), {local}_failed);",
        ]
    # Built from the values read, moved in: see protocol/members.hpp.
    lines += [f"  return {name}{{{', '.join(bases + values)}}};", "}"]
    return lines


def _selecting_reader(component, cpp, key, alternative):
    alternative = component.qualified(alternative)
    return [
        f"boost::system::result<{cpp}> tag_invoke(boost::json::try_value_to_tag<{cpp}>, const boost::json::value& jv) {{",
        "  const boost::json::object* object = jv.if_object();",
        f"  if (object == nullptr || !object->contains({_cpp_string(key)})) {{",
        "    // The plain trial of the alternatives in order.",
        f"    return boost::json::tag_invoke(boost::json::try_value_to_tag<{cpp}>(), jv);",
        "  }",
        f"  auto selected = boost::json::try_value_to<{alternative}>(jv);",
        "  NORVEX_PROTOCOL_CHECK_SITE(selected_failed);",
        "  if (!selected) return ::norvex::protocol::propagate_error(selected.error(), selected_failed);",
        f"  return {cpp}(std::in_place_type<{alternative}>, std::move(*selected));",
        "}",
    ]


def records_source(component, header, records, sources, hook_headers=()):
    lines = [GENERATED_NOTE.format(sources=sources), f'#include "{header}"', ""]
    lines += [
        "#include <boost/json/value_from.hpp>",
        "#include <boost/json/value_to.hpp>",
        "#include <utility>",
        "",
        '#include "protocol/members.hpp"',
        '#include "protocol/error.hpp"',
    ]
    lines += [f'#include "{h}"' for h in hook_headers] + [""]

    def pairs(record):
        return _writer(component, record) + [""] + _reader(component, record) + [""]

    for namespace in _foreign_namespaces(records):
        component.current = namespace
        lines += _namespace_start(namespace)
        for record in records:
            if record.flags.get("namespace") == namespace:
                lines += pairs(record)
        lines += _namespace_end(namespace)
        component.current = None
    lines += _namespace_start(component.namespace)
    rows = {id(r) for r in records}
    for record in records:
        if record.alias is None and not record.flags.get("namespace") and not record.parameters:
            lines += pairs(record)
    for cpp, key, alternative, row in component.selections():
        if id(row) in rows:
            lines += _selecting_reader(component, cpp, key, alternative) + [""]
    lines += _namespace_end(component.namespace)
    return "\n".join(lines)


def params_header(component, header, sources):
    params = [r.name for r in component.records if r.flags.get("params")]
    decoded = [r.name for r in component.records if r.flags.get("params") or r.flags.get("fuzz")]
    lines = _header_start("The request and notification parameter records, and all that the fuzz target reads.", sources)
    lines += ["#include <boost/mp11/list.hpp>", "#include <string_view>", "", f'#include "{header}"', ""]
    lines += _namespace_start(component.namespace)
    lines.append(f"using RequestParams = boost::mp11::mp_list<{', '.join(params)}>;")
    lines.append(f"using FuzzedRecords = boost::mp11::mp_list<{', '.join(decoded)}>;")
    lines.append("// The names of the records of FuzzedRecords, in their order.")
    names = ", ".join(f'"{name}"' for name in decoded)
    lines.append(f"inline constexpr std::string_view fuzzed_record_names[] = {{{names}}};")
    lines += _namespace_end(component.namespace)
    return "\n".join(lines)


# ---------------------------------------------------------------------------------------------
# The method table

_ROLES = ("params", "result", "partial", "registration", "error")


@dataclasses.dataclass
class MethodRow:
    group: str
    text: str
    type: object
    roles: list
    methods: list
    server: str
    location: str


def read_methods(path: pathlib.Path) -> list[MethodRow]:
    rows = []
    for location, cells in _rows(path):
        try:
            if len(cells) != 5:
                raise RowError("a method row has five tab-separated cells")
            group, text, roles, methods, server = (cell.strip() for cell in cells)
            if not re.fullmatch(r"[A-Z]", group):
                raise RowError(f"group {group!r} is not a letter")
            roles = _split_list(roles)
            if not roles or any(r not in _ROLES for r in roles):
                raise RowError(f"roles {roles!r} are not among {', '.join(_ROLES)}")
            methods = _split_list(methods)
            for method in methods:
                if not re.fullmatch(r"[A-Za-z$][A-Za-z/]*", method):
                    raise RowError(f"{method!r} is not a method name")
            if server not in ("-", "reads", "writes", "reads,writes"):
                raise RowError(f"server {server!r} is not reads, writes, both or -")
            rows.append(MethodRow(group, text, parse_type(text), roles, methods, server, location))
        except RowError as error:
            raise RowError(f"{location}: {error}") from None
    return rows


def method_struct_name(method):
    return "".join(part[:1].upper() + part[1:] for part in re.split(r"[/$]+", method) if part)


def method_catalogue(component, rows):
    """The distinct C++ types of the table in order, and per method its types by role."""
    for row in rows:
        for name in named_types(row.type):
            if name not in BUILTIN_TYPES and name not in component.types:
                raise RowError(f"{row.location}: unknown type {name!r}")
    component.current = component.namespace + "::methods"
    types, methods = [], {}
    for row in rows:
        cpp = component.cpp(row.type)
        if cpp not in types:
            types.append(cpp)
        for method in row.methods:
            entry = methods.setdefault(method, {})
            for role in row.roles:
                if entry.get(role, cpp) != cpp:
                    raise RowError(f"{row.location}: {method} has two {role} types")
                entry[role] = cpp
    component.current = None
    return types, methods


def methods_header(component, rows, records_header, sources):
    types, methods = method_catalogue(component, rows)
    lines = _header_start("The conversion entry points of the methods' types, and the methods with their types.", sources)
    lines += [
        "#include <boost/json/storage_ptr.hpp>",
        "#include <boost/json/value.hpp>",
        "#include <boost/mp11/list.hpp>",
        "#include <boost/system/result.hpp>",
        "#include <string_view>",
        "#include <type_traits>",
        "#include <utility>",
        "",
        f'#include "{records_header}"',
        f'#include "{component.header_dir}/workspace_symbol_result.hpp"',
        "",
    ]
    lines += _namespace_start(component.namespace)
    lines.append("// One pair per type, defined in units of their own: each type's conversions are instantiated once.")
    for cpp in types:
        lines.append(f"boost::system::result<{cpp}> read_json(std::type_identity<{cpp}>, const boost::json::value& jv);")
        lines.append(
            f"boost::json::value write_json(std::type_identity<{cpp}>, const {cpp}& value, boost::json::storage_ptr storage);"
        )
    lines += [
        "",
        "// Reads a value of the method type T.",
        "template <class T>",
        "boost::system::result<T> read(const boost::json::value& jv) {",
        "  return read_json(std::type_identity<T>{}, jv);",
        "}",
        "",
        "// Writes a value of the method type T on the given storage.",
        "template <class T>",
        "boost::json::value write(const std::type_identity_t<T>& value, boost::json::storage_ptr storage = {}) {",
        "  return write_json(std::type_identity<T>{}, value, std::move(storage));",
        "}",
        "",
        "namespace methods {",
        "",
        "// Each method names its types by role; void where the method has none.",
    ]
    for method, roles in methods.items():
        lines.append(f"struct {method_struct_name(method)} {{")
        lines.append(f'  static constexpr std::string_view name = "{method}";')
        for role, alias in (("params", "Params"), ("result", "Result"), ("partial", "PartialResult"),
                            ("registration", "RegistrationOptions"), ("error", "ErrorData")):
            lines.append(f"  using {alias} = {roles.get(role, 'void')};")
        lines.append("};")
    lines.append("")
    lines.append(f"using All = boost::mp11::mp_list<{', '.join(method_struct_name(m) for m in methods)}>;")
    lines += ["", "}  // namespace methods"]
    lines += _namespace_end(component.namespace)
    return "\n".join(lines)


def entry_points_source(component, rows, chunk, methods_header_path, sources):
    lines = [GENERATED_NOTE.format(sources=sources), f'#include "{methods_header_path}"', ""]
    lines += ["#include <boost/json/value_from.hpp>", "#include <boost/json/value_to.hpp>", ""]
    lines += _namespace_start(component.namespace)
    for cpp in chunk:
        lines += [
            f"boost::system::result<{cpp}> read_json(std::type_identity<{cpp}>, const boost::json::value& jv) {{",
            f"  return boost::json::try_value_to<{cpp}>(jv);",
            "}",
            "",
            f"boost::json::value write_json(std::type_identity<{cpp}>, const {cpp}& value, boost::json::storage_ptr storage) {{",
            "  return boost::json::value_from(value, std::move(storage));",
            "}",
            "",
        ]
    lines += _namespace_end(component.namespace)
    return "\n".join(lines)


# ---------------------------------------------------------------------------------------------
# Driver


def _known(values, reader):
    result = []
    for value in values:
        namespace, _, path = value.partition("=")
        if not path:
            raise RowError(f"--known {value!r} is not namespace=path")
        result.append((namespace, reader(pathlib.Path(path))))
    return result


def plan_outputs(args, records, component=None, methods=()):
    """The files this run writes: (path, kind, payload)."""
    include_root = pathlib.Path(args.include_dir) / args.header_dir
    source_root = pathlib.Path(args.source_dir)
    outputs = []
    if args.enumerations:
        outputs.append((include_root / "enumerations.hpp", "enum_header", None))
        outputs.append((source_root / "enumerations.cpp", "enum_source", None))
    if args.methods:
        outputs.append((include_root / "methods.hpp", "methods_header", None))
        types, _ = method_catalogue(component, methods)
        units = [types[i : i + args.types_per_unit] for i in range(0, len(types), args.types_per_unit)]
        for index, chunk in enumerate(units):
            outputs.append((source_root / f"entry_points_{index}.cpp", "entry_points", chunk))
    if args.records:
        outputs.append((include_root / "records.hpp", "records_header", None))
        outputs.append((include_root / "request_params.hpp", "params_header", None))
        families = {}
        for record in records:
            if record.alias is None or "select" in record.flags:
                families.setdefault(record.family, []).append(record)
        for family, members in families.items():
            chunks = [members[i : i + args.records_per_unit] for i in range(0, len(members), args.records_per_unit)]
            for index, chunk in enumerate(chunks):
                suffix = f"_{index}" if len(chunks) > 1 else ""
                outputs.append((source_root / f"records_{family}{suffix}.cpp", "records_source", chunk))
    return outputs


def _write_if_changed(path: pathlib.Path, text: str):
    path.parent.mkdir(parents=True, exist_ok=True)
    if path.exists() and path.read_text(encoding="utf-8") == text:
        return
    path.write_text(text, encoding="utf-8")


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--namespace", required=True)
    parser.add_argument("--header-dir", required=True, help="directory of the headers below the include root")
    parser.add_argument("--include-dir", required=True)
    parser.add_argument("--source-dir", required=True)
    parser.add_argument("--records", nargs="*", default=[])
    parser.add_argument("--enumerations")
    parser.add_argument("--known", nargs="*", default=[], help="namespace=records.tsv of lower components")
    parser.add_argument("--known-enumerations", nargs="*", default=[], help="namespace=enumerations.tsv")
    parser.add_argument("--include", nargs="*", default=[], help="headers the records header includes")
    parser.add_argument("--source-include", nargs="*", default=[], help="headers of reader hooks, for the sources")
    parser.add_argument("--records-per-unit", type=int, default=30)
    parser.add_argument("--methods", help="the method table")
    parser.add_argument("--types-per-unit", type=int, default=24)
    parser.add_argument("--list", action="store_true", help="print the outputs, separated by ';'")
    parser.add_argument("--stamp")
    args = parser.parse_args(argv)
    try:
        records = [r for path in args.records for r in read_records(pathlib.Path(path))]
        enumerations = read_enumerations(pathlib.Path(args.enumerations)) if args.enumerations else []
        component = Component(
            args.namespace,
            records,
            enumerations,
            _known(args.known, read_records),
            _known(args.known_enumerations, read_enumerations),
        )
        component.header_dir = args.header_dir
        methods = read_methods(pathlib.Path(args.methods)) if args.methods else []
        outputs = plan_outputs(args, records, component, methods)
        if args.list:
            print(";".join(str(path) for path, _, _ in outputs), end="")
            return 0
        sources = ", ".join(sorted({pathlib.Path(p).name for p in args.records + [args.enumerations or ""] if p}))
        enum_header_path = f"{args.header_dir}/enumerations.hpp"
        records_header_path = f"{args.header_dir}/records.hpp"
        includes = list(args.include) + ([enum_header_path] if args.enumerations else [])
        for path, kind, payload in outputs:
            if kind == "enum_header":
                text = enumeration_header(args.namespace, enumerations, sources)
            elif kind == "enum_source":
                text = enumeration_source(args.namespace, enum_header_path, enumerations, sources)
            elif kind == "records_header":
                text = records_header(component, includes, sources)
            elif kind == "params_header":
                text = params_header(component, records_header_path, sources)
            elif kind == "methods_header":
                text = methods_header(component, methods, records_header_path, "methods.tsv")
            elif kind == "entry_points":
                text = entry_points_source(component, methods, payload, f"{args.header_dir}/methods.hpp", "methods.tsv")
            else:
                text = records_source(component, records_header_path, payload, sources, args.source_include)
            _write_if_changed(path, text)
        if args.stamp:
            pathlib.Path(args.stamp).write_text("", encoding="utf-8")
    except RowError as error:
        print(f"generate_protocol.py: {error}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
