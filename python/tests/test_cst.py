"""CstNode and the typed CST ids."""

import operator

import pytest

from norvex import core

import _norvex_testing as testing

IDS = [(core.Symbol, "Symbol({})"), (core.FieldId, "Field({})"), (core.StateId, "State({})")]


def fnv1a(value):
    digest = 14695981039346656037
    for byte in (value & 0xFF, value >> 8):
        digest = ((digest ^ byte) * 1099511628211) % 2**64
    return digest


@pytest.mark.parametrize(("cls", "text"), IDS)
def test_ids(cls, text):
    assert str(cls(5)) == text.format(5)
    assert int(cls(65535)) == 65535 and operator.index(cls(7)) == 7
    assert cls.__cpp_name__ == "tree_sitter::" + cls.__name__
    assert cls(1).__hash__() == fnv1a(1) and hash(cls(300)) == hash(cls(300))
    assert cls(1) == cls(1) and cls(1) != cls(2) and cls(1) < cls(2) <= cls(2) and cls(3) > cls(2) >= cls(2)
    assert cls(1) != 1 and not (cls(1) == 1)
    with pytest.raises(TypeError):
        cls(1) < 2

    class Index:
        def __index__(self):
            return 12

    assert cls(Index()) == cls(12)


@pytest.mark.parametrize("cls", [cls for cls, _ in IDS])
@pytest.mark.parametrize("value", [65536, -1, 1.0, "x", None])
def test_ids_out_of_range_or_of_other_types(cls, value):
    with pytest.raises(TypeError):
        cls(value)


def test_ids_of_different_classes_differ():
    assert core.Symbol(1) != core.FieldId(1)
    with pytest.raises(TypeError):
        core.Symbol(1) < core.StateId(2)


SOURCE = "package P { part def A; }"


@pytest.fixture
def tree():
    fixture = testing.CstFixture("sysml")
    fixture.parse(SOURCE)
    return fixture


def test_node_properties(tree):
    root = tree.root()
    assert (root.start_byte, root.end_byte, root.is_named, root.has_error, root.is_error) == (0, len(SOURCE), True, False, False)
    assert root.type == root.grammar_type and isinstance(root.symbol, core.Symbol)
    assert root.string.startswith("(") and root.string.endswith(")")
    assert root.descendant_count == len(tree.nodes())
    assert root.child_count >= root.named_child_count >= 1
    assert (root.is_missing, root.is_extra, root.has_changes) == (False, False, False)
    assert isinstance(root.parse_state, core.StateId) and isinstance(root.next_parse_state, core.StateId)
    assert isinstance(root.id, int) and len({node.id for node in tree.nodes()}) == len(tree.nodes())
    assert core.CstNode.__cpp_name__ == "tree_sitter::Node"
    with pytest.raises(TypeError):
        core.CstNode()


def test_text_and_field_names(tree):
    keyword = next(node for node in tree.nodes() if node.type == "package")
    assert keyword.text(SOURCE) == "package" and not keyword.is_named
    assert tree.root().text(SOURCE) == SOURCE
    assert tree.root().text("") == ""
    assert tree.root().field_name_for_child(tree.root().child_count) is None
    named = [node for node in tree.nodes() if any(node.field_name_for_child(i) for i in range(node.child_count))]
    assert named, "the grammar names some fields"
    with pytest.raises(TypeError):
        tree.root().field_name_for_child(-1)
    with pytest.raises(TypeError):
        tree.root().text(b"package")


def test_text_that_cuts_a_character_raises(tree):
    keyword = next(node for node in tree.nodes() if node.type == "package")
    with pytest.raises(UnicodeDecodeError):
        keyword.text("\u00e9\u00e9\u00e9\u00e9")  # 8 bytes; the keyword's 7 end inside the fourth


def test_equality_and_order(tree):
    nodes = tree.nodes()
    assert tree.root() == nodes[0] and tree.root() is not nodes[0]
    assert nodes[0] != nodes[1] and nodes[0] != "node"
    # A parent that starts where its first child starts, and ends later, sorts after it.
    parent = next(n for n in nodes if n.child_count and n.start_byte == nodes[nodes.index(n) + 1].start_byte
                  and n.end_byte > nodes[nodes.index(n) + 1].end_byte)
    child = nodes[nodes.index(parent) + 1]
    assert child < parent and parent > child and child <= parent and not parent <= child
    same_span = [(a, b) for a in nodes for b in nodes if a != b and (a.start_byte, a.end_byte) == (b.start_byte, b.end_byte)]
    for a, b in same_span:
        assert a <= b and a >= b and not a < b
    with pytest.raises(TypeError):
        nodes[0] < 1


def test_nodes_stay_valid_after_a_reparse(tree):
    root, nodes = tree.root(), tree.nodes()
    before = [(node.type, node.start_byte, node.end_byte, node.string) for node in nodes]
    tree.parse("part def Other;")
    tree.parse("package Q;")  # the first tree is long gone
    assert [(node.type, node.start_byte, node.end_byte, node.string) for node in nodes] == before
    assert root.text(SOURCE) == SOURCE
    assert tree.root() != root
