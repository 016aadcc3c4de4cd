"""Checks of tools/generate_attribute_maps.py and of the reader columns of the property table: a small table
gives entries classified and ordered as its reader columns say (applied entries before ignored ones, reader-
only keys last), malformed reader columns and keys off the naming rule are refused with their row, and the
real table gives the reader's tables: their size, categories and distinct keys."""

import collections
import os
import sys

import pytest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "tools"))
import generate_attribute_maps as gen  # noqa: E402
import property_table  # noqa: E402

DATA = os.path.join(ROOT, "src", "sysml.model", "properties.txt")
METACLASSES = os.path.join(ROOT, "src", "sysml.model", "metaclasses.json")


@pytest.fixture(scope="module")
def mcs():
    return gen.metaclasses.load(METACLASSES)


def small(mcs, element_rows, extra=""):
    lines = ["= Element root", *element_rows]
    lines += [f"= {m['name']} root" for m in mcs["metaclasses"] if m["name"] != "Element"]
    return "\n".join(lines) + "\n" + extra


def entries(mcs, text):
    blocks = property_table.parse(text, mcs, gen.metaclasses.mask)
    return gen.entries(blocks, property_table.reader_only_rows(text), mcs)


def test_reader_columns_classify_and_order_the_entries(mcs):
    ids = {m["name"]: m["id"] for m in mcs["metaclasses"]}
    rows = entries(mcs, small(mcs, [
        "owner element {owner derived} e.owner()",
        "declaredName optional_string {declared_name optional} <data declared_name> e.x()",
        "ownedRelationship visited[relation] {owned_relationships owned} <owned Relationship+> e.x()",
        "client elements {clients} <node client> e.x()",
        "general element {general} <node target =Specialization> e.x()",
        "importedMembership element {imported_membership} <node target MembershipImport+> e.x()",
        "value number {value} <literal> e.x()",
        "operator operator_name {operator_} <data operator> e.x()",
    ], "+ @id @id\n"))
    assert [(r["standard"], r["internal"], r["category"], r["payload"]) for r in rows] == [
        ("declaredName", "declared_name", 0, 1),
        ("ownedRelationship", "owned_relationships", 3, 0x100 | ids["Relationship"]),
        ("client", "clients", 1, 0x100 | 21),
        ("general", "general", 5, 0x100 | 18 | ids["Specialization"] << 24),
        ("importedMembership", "imported_membership", 6, 0x100 | 18 | ids["MembershipImport"] << 24),
        ("value", "value", 4, 0),
        ("operator", "operator_", 0, 33),
        ("owner", "owner", 2, 0),
        ("@id", "@id", 2, 0),
    ]


@pytest.mark.parametrize("row, message", [
    ("name optional_string {name} <data nom> e.x()", r"Element\.name: unknown data attribute 'nom'"),
    ("name optional_string {name} <node nowhere> e.x()", r"Element\.name: unknown slot 'nowhere'"),
    ("name optional_string {name} <node target =Nothing> e.x()", r"Element\.name: unknown metaclass 'Nothing'"),
    ("name optional_string {name} <owned Relationship> e.x()", r"Element\.name: an owned condition is a kind"),
    ("name optional_string {name} <data> e.x()", r"Element\.name: malformed reader column <data>"),
    ("name optional_string {name} <> e.x()", r"Element\.name: an empty reader column"),
    ("name optional_string {name} <data name e.x()", r"Element\.name: the reader column needs its closing"),
    ("shortName optional_string {shortname} e.x()", r"Element\.shortName: the key 'shortname' does not follow"),
])
def test_malformed_reader_columns_are_refused(mcs, row, message):
    with pytest.raises(property_table.DataError, match=message):
        entries(mcs, small(mcs, [row]))


def test_a_reader_only_line_needs_both_forms(mcs):
    with pytest.raises(property_table.DataError, match="needs its standard and internal forms"):
        entries(mcs, small(mcs, [], "+ @id\n"))


def test_the_real_table_gives_the_readers_tables():
    rows, _ = gen.load(DATA, METACLASSES)
    assert len(rows) == 420
    assert collections.Counter(r["category"] for r in rows) == {0: 44, 1: 14, 2: 338, 3: 2, 4: 4, 5: 17, 6: 1}
    assert len({r["standard"] for r in rows}) == 345
    assert len({r["internal"] for r in rows}) == 363
    tables = gen.gen_tables(rows, gen.metaclasses.load(METACLASSES))
    assert '{"ownedRelatedElement", AttributeCode{0x' in tables
    assert "metaclasses_by_name" in tables
