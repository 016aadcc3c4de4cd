"""Model services of the module: the document's root and node iterators, the operator enumerations, the
members of `AstNode` with its owned-elements view, and the order in which the model API is registered."""

import enum
import gc
import os
import pathlib

import pytest

import _norvex_testing as testing
from norvex import core

ROOT = pathlib.Path(__file__).resolve().parents[2]
DATA = pathlib.Path(os.environ.get("NORVEX_SHARED_DATA", ROOT.parent / "shared" / "data"))

SOURCE = "package P { part def A; part a : A; part b : A; action def Act; }"


def parse(source=SOURCE, language=core.ModelLanguage.SysML):
    handle, diagnostics = core.Document.parse_string_st(source, language)
    assert diagnostics == []
    with handle.lock() as document:
        return handle, document


def package(document):
    (membership,) = document.root_node.owned_elements.collect()
    (pkg,) = membership.owned_elements.collect()
    return pkg


def members(pkg):
    return [e for m in pkg.owned_elements.collect() for e in m.owned_elements.collect()]


# --- Document: root and iterators ------------------------------------------------------------------------

def test_root_node_is_the_one_root_namespace():
    handle = core.Document.create_st()
    with handle.lock() as document:
        root = document.root_node
        assert type(root) is core.Namespace and root is document.root_node
        assert list(document.nodes(core.Namespace)) == [root]
        assert root.parent is None


ABSTRACT_KINDS = ["Element", "Relationship", "Import", "AnnotatingElement", "LiteralExpression",
                  "InstantiationExpression", "ConnectorAsUsage", "ControlNode", "LoopActionUsage", "Expose"]


@pytest.mark.parametrize("kind", ABSTRACT_KINDS)
def test_nodes_of_an_abstract_kind_are_empty(kind):
    _, document = parse()
    assert list(document.nodes(getattr(core, kind))) == []


@pytest.mark.parametrize("kind, names", [
    ("PartDefinition", ["A"]),
    ("PartUsage", ["a", "b"]),
    ("Package", ["P"]),
    ("Definition", []),  # no pool of its own: exact instances only
])
def test_nodes_yield_exact_instances_only(kind, names):
    _, document = parse()
    nodes = list(document.nodes(getattr(core, kind)))
    assert all(type(n) is getattr(core, kind) for n in nodes)
    assert [testing.declared_name(n) for n in nodes] == names


@pytest.mark.parametrize("kind, expected", [
    ("Definition", {"A", "Act"}),
    ("OccurrenceDefinition", {"A", "Act"}),
    ("ActionDefinition", {"Act"}),
    ("Usage", {"a", "b"}),
])
def test_all_nodes_include_subtypes(kind, expected):
    _, document = parse()
    nodes = list(document.all_nodes(getattr(core, kind)))
    assert {testing.declared_name(n) for n in nodes} == expected
    assert all(isinstance(n, getattr(core, kind)) for n in nodes)


def test_all_nodes_of_element_yield_every_element_by_ascending_metaclass():
    _, document = parse()
    nodes = list(document.all_nodes(core.Element))
    assert len(nodes) == len(testing.model_elements(document))
    assert document.root_node in nodes
    ids = [testing.metaclass_id(type(n)) for n in nodes]
    assert ids == sorted(ids)


@pytest.mark.parametrize("method", ["nodes", "all_nodes"])
def test_exhausted_iterators_stay_exhausted(method):
    _, document = parse()
    it = getattr(document, method)(core.PartDefinition)
    assert iter(it) is it and type(it) is getattr(core.Document, method[:-1] + "_iterator")
    assert [testing.declared_name(n) for n in it] == ["A"]
    for _ in range(2):
        with pytest.raises(StopIteration):
            next(it)


@pytest.mark.parametrize("method", ["nodes", "all_nodes"])
def test_kind_must_be_a_model_class(method):
    _, document = parse()
    with pytest.raises(TypeError, match="^type is not an AstNode$"):
        getattr(document, method)(int)
    with pytest.raises(TypeError, match="incompatible function arguments"):
        getattr(document, method)(5)


@pytest.mark.parametrize("method", ["nodes", "all_nodes"])
def test_an_iterator_outlives_every_other_reference(method):
    handle, document = parse()
    it = getattr(document, method)(core.PartUsage)
    del handle, document
    gc.collect()
    assert sorted(testing.declared_name(n) for n in it) == ["a", "b"]


@pytest.mark.parametrize("method", ["nodes", "all_nodes"])
@pytest.mark.parametrize("released, before_first, expected", [
    ("b", False, ["a"]),   # a slot ahead of the walk
    ("a", True, ["b"]),    # the slot the new iterator stands on
])
def test_released_elements_are_never_yielded(method, released, before_first, expected):
    _, document = parse()
    by_name = {testing.declared_name(n): n for n in document.nodes(core.PartUsage)}
    it = getattr(document, method)(core.PartUsage)
    seen = [] if before_first else [testing.declared_name(next(it))]
    testing.release(by_name[released])
    seen += [testing.declared_name(n) for n in it]
    assert seen == expected
    assert released not in [testing.declared_name(n) for n in getattr(document, method)(core.PartUsage)]


# --- Enumerations and operators ---------------------------------------------------------------------------

def test_model_language_lists_kerml_first():
    assert [(m.name, m.value) for m in core.ModelLanguage] == [("KerML", 1), ("SysML", 0)]
    assert core.ModelLanguage.__doc__ == "Language used to parse/build the model"
    assert not hasattr(core.ModelLanguage, "__cpp_name__")


OPERATORS = [
    ("If", 0, "if"), ("NullCoalescing", 1, "??"), ("Implies", 2, "implies"), ("LogicalOr", 3, "or"),
    ("Or", 4, "|"), ("Xor", 5, "xor"), ("LogicalAnd", 6, "and"), ("And", 7, "&"), ("Equals", 8, "=="),
    ("Same", 9, "==="), ("NotEquals", 10, "!="), ("NotSame", 11, "!=="), ("IsType", 12, "istype"),
    ("HasType", 13, "hastype"), ("At", 14, "@"), ("AtAt", 15, "@@"), ("As", 16, "as"), ("Meta", 17, "meta"),
    ("Less", 18, "<"), ("LessEqual", 19, "<="), ("Greater", 20, ">"), ("GreaterEqual", 21, ">="),
    ("Range", 22, ".."), ("Plus", 23, "+"), ("Minus", 24, "-"), ("Multiply", 25, "*"), ("Divide", 26, "/"),
    ("Modulo", 27, "%"), ("ExponentStar", 28, "**"), ("ExponentCaret", 29, "^"), ("Conjugation", 30, "~"),
    ("Not", 31, "not"), ("All", 32, "all"), ("Quantity", 33, "["), ("Comma", 34, ","),
]
IMPLICIT_OPERATORS = [("Dot", 36, "."), ("Collect", 37, "collect"), ("Index", 35, "#"), ("Select", 38, ".?")]


@pytest.mark.parametrize("cls, table", [
    (core.ExplicitOperator, OPERATORS),
    (core.Operator, OPERATORS + IMPLICIT_OPERATORS),
])
def test_operator_members_texts_both_ways(cls, table):
    assert issubclass(cls, enum.Enum) and not issubclass(cls, int)
    assert [(m.name, m.value) for m in cls] == [(name, value) for name, value, _ in table]
    for name, _, text in table:
        assert str(getattr(cls, name)) == text
        assert cls.from_string(text) is getattr(cls, name)
    assert not hasattr(cls, "__cpp_name__")


@pytest.mark.parametrize("cls, text, shown", [
    (core.ExplicitOperator, "select", '"select"'),
    (core.ExplicitOperator, "#", '"#"'),
    (core.ExplicitOperator, ".?", '".?"'),
    (core.ExplicitOperator, "collect", '"collect"'),
    (core.Operator, "+ ", '"+ "'),
    (core.Operator, "IF", '"IF"'),
    (core.Operator, "", '""'),
    (core.Operator, 'a"\n', '"a\\"\\n"'),
])
def test_from_string_refuses_unknown_texts(cls, text, shown):
    native = "norvex::sysml::" + cls.__name__
    with pytest.raises(ValueError) as error:
        cls.from_string(text)
    assert str(error.value) == f"Cannot convert {shown} to {native}"


def test_from_string_takes_only_a_str_and_members_differ():
    with pytest.raises(TypeError):
        core.Operator.from_string(5)
    with pytest.raises(TypeError):
        core.Operator.Plus.from_string("+")
    assert core.ExplicitOperator.Plus != 23 and core.ExplicitOperator.Plus != core.Operator.Plus


# --- AstNode --------------------------------------------------------------------------------------------

def test_hash_mixes_the_address_and_str_is_the_path():
    _, document = parse()
    nodes = list(document.all_nodes(core.Element))
    hashes = {n.__hash__() for n in nodes}
    assert len(hashes) == len(nodes)
    assert all(0 <= h < 2**64 for h in hashes)
    _, many = parse("package Q { " + " ".join(f"part p{i};" for i in range(40)) + " }")
    assert any(n.__hash__() >= 2**63 for n in many.all_nodes(core.Element))  # all below: odds 2**-80
    a = members(package(document))[1]
    for node in nodes:  # Python keeps a hash that fits in a signed word, and reduces a larger one
        h = node.__hash__()
        assert hash(node) == (h if h < 2**63 else hash(h))
    assert core.AstNode.__str__(a) == core.Element.__str__(a) == str(a) == "P::a"


def test_kind_tests_and_casts():
    _, document = parse()
    part = members(package(document))[1]
    assert type(part) is core.PartUsage
    cases = [
        (core.PartUsage, True), (core.Usage, True), (core.Element, True), (core.ActionUsage, False),
    ]
    for cls, expected in cases:
        assert part.isinstance(cls) is expected
        assert part.isinstance((cls,)) is expected
        assert (part.try_cast(cls) is part) is expected
    assert part.isinstance(()) is False
    assert part.isinstance((core.ActionUsage, core.Usage)) is True
    assert part.try_cast(core.AstNode) is part and part.isinstance((core.AstNode,)) is True
    assert part.try_cast() is None
    assert part.try_cast(core.ActionUsage, core.ItemUsage) is part
    assert part.try_cast((core.ActionUsage, core.ItemUsage)) is part
    assert part.cast(core.Element, 5) is part  # items after a match are not examined


@pytest.mark.parametrize("call, error, message", [
    (lambda n: n.isinstance(core.AstNode), TypeError, "incompatible function arguments"),
    (lambda n: n.isinstance(5), TypeError, "incompatible function arguments"),
    (lambda n: n.isinstance((5,)), RuntimeError, "^bad cast$"),
    (lambda n: n.isinstance((int,)), TypeError, "^type is not an AstNode$"),
    (lambda n: n.try_cast(int), TypeError, "^type is not an AstNode$"),
    (lambda n: n.try_cast(5), TypeError, "^Expected `type` object but received 5$"),
    (lambda n: n.cast(5), TypeError, "^Expected `type` object but received 5$"),
    (lambda n: n.cast(), TypeError, "^PartUsage is not $"),
    (lambda n: n.cast(core.ActionUsage, core.Package), TypeError, r"^PartUsage is not ActionUsage \| Package$"),
    (lambda n: n.cast((core.ActionUsage,)), TypeError, "^PartUsage is not ActionUsage$"),
])
def test_kind_test_and_cast_errors(call, error, message):
    _, document = parse()
    part = members(package(document))[1]
    with pytest.raises(error, match=message):
        call(part)


def test_parent_document_and_cst_node():
    handle, document = parse()
    pkg = package(document)
    assert pkg.parent.parent is document.root_node and document.root_node.parent is None
    assert pkg.document is document
    cst = pkg.cst_node
    assert isinstance(cst, core.CstNode)
    # Elements made without text have no syntax node.
    created = core.Document.create_st()
    with created.lock() as empty:
        assert empty.root_node.cst_node is None


def test_owned_elements_view():
    _, document = parse()
    pkg = package(document)
    view = pkg.owned_elements
    items = view.collect()
    assert len(items) == view.count() == 4
    assert [view.at(i) for i in range(4)] == items and view.at(4) is None
    seen = []
    view.for_each(lambda e: seen.append(e) or len(seen) < 2)
    assert seen == items[:2]
    leaf = members(pkg)[0]
    assert leaf.owned_elements.count() == 0 and leaf.owned_elements.empty() and leaf.owned_elements.at(0) is None
    with pytest.raises(IndexError):
        leaf.owned_elements[0]
    assert "owned_elements" in core.AstNode.__dict__


# --- Registration order ----------------------------------------------------------------------------------

def test_registration_order():
    names = list(core.__dict__)
    enums = [n for n in names if isinstance(core.__dict__[n], type) and issubclass(core.__dict__[n], enum.Enum)]
    model = enums[enums.index("FeatureDirectionKind"):]
    # The model's enumerations come in one run; enumerations of later steps (the accessors' `NameID`) follow.
    assert model[:11] == ["FeatureDirectionKind", "PortionKind", "RequirementConstraintKind",
                          "StateSubactionKind", "TransitionFeatureKind", "TriggerKind", "VisibilityKind",
                          "ExplicitOperator", "Operator", "ModelLanguage", "SemaState"]
    assert names.index("NameID") > names.index("Namespace")
    order = ["Document", "Stdlib", "StaticIndex", "PipelineOptions", "make_pipeline", "LazyIterator",
             "FeatureDirectionKind", "ExplicitOperator", "Operator", "ModelLanguage", "SemaState", "AstNode",
             "TNode", "Element", "TElement", "Namespace", "Sema", "build_model"]
    assert [names.index(n) for n in order] == sorted(names.index(n) for n in order)
    assert [c.__name__ for c in core.Document.__mro__[1:3]] == ["BasicDocument", "object"]
    assert core.Element.__bases__ == (core.AstNode,) and core.Namespace.__bases__ == (core.Element,)
    assert core.MembershipExpose.__bases__ == (core.MembershipImport,)
    assert core.ConnectorAsUsage.__bases__ == (core.Usage,) and core.Association.__bases__ == (core.Classifier,)


# --- The shared data -------------------------------------------------------------------------------------

MODEL_FILES = sorted(p for p in DATA.rglob("*") if p.suffix in (".sysml", ".kerml"))


@pytest.mark.skipif(not MODEL_FILES, reason="no shared data")
def test_all_nodes_counts_every_element_of_the_shared_data():
    for path in MODEL_FILES:
        language = core.ModelLanguage.KerML if path.suffix == ".kerml" else core.ModelLanguage.SysML
        handle, _ = core.Document.parse_string_st(path.read_text(encoding="utf-8"), language)
        with handle.lock() as document:
            count = sum(1 for _ in document.all_nodes(core.Element))
            assert count == len(testing.model_elements(document)), path


# --- QualifiedName ---------------------------------------------------------------------------------------

@pytest.mark.parametrize("segments, text", [
    ([], ""),
    (["A", "B"], "A::B"),
    (["a b", "it's"], "'a b'::'it\\'s'"),
    ([""], "''"),
    (["1st"], "'1st'"),
    (["part"], "part"),
    (["_x9"], "_x9"),
    (["tab\there"], "'tab\\there'"),
])
def test_qualified_name_text(segments, text):
    name = core.QualifiedName(segments)
    assert str(name) == text and len(name) == len(segments) and bool(name) is bool(segments)


def test_qualified_name_list_protocol():
    name = core.QualifiedName("A::B")  # a str is an iterable of its characters
    assert list(name) == ["A", ":", ":", "B"]
    assert core.QualifiedName(["A"]) == "A" and core.QualifiedName(["A"]) == ["A"]
    name = core.QualifiedName(["A", "B", "A"])
    assert name.count("A") == 2 and "B" in name and 5 not in name
    with pytest.raises(TypeError):
        name.count(5)
    name.remove("A")
    assert list(name) == ["B", "A"]
    with pytest.raises(ValueError):
        name.remove("Z")
    assert str(name[::-1]) == "A::B" and type(name[:1]) is core.QualifiedName
    with pytest.raises(IndexError, match="mismatched sizes"):
        name[:1] = core.QualifiedName(["X", "Y"])
    with pytest.raises(RuntimeError, match="bad.cast"):  # nanobind's cast failure, in the C++ library's words
        core.QualifiedName(["A", 5])
    with pytest.raises(IndexError):
        core.QualifiedName().pop()
    copy = core.QualifiedName(name)
    copy.append("C")
    assert len(name) == 2 and len(copy) == 3
    assert not hasattr(core.QualifiedName, "__cpp_name__")


def test_qualified_name_iterator_follows_edits():
    name = core.QualifiedName(["A", "B", "C"])
    it = iter(name)
    assert next(it) == "A"
    del name[1:]
    assert list(it) == []
    name = core.QualifiedName(["A"])
    it = iter(name)
    name.append("B")
    assert list(it) == ["A", "B"]
    empty = core.QualifiedName()
    it = iter(empty)
    empty.append("late")
    assert list(it) == [] and list(it) == []
    # The iterator keeps its sequence alive.
    it = iter(core.QualifiedName(["only"]))
    gc.collect()
    assert list(it) == ["only"]


# --- DocumentSegment from model nodes --------------------------------------------------------------------

def test_document_segment_from_nodes():
    handle, _ = core.Document.parse_string_st("part def Alpha { part x; part y; }", core.ModelLanguage.SysML)
    with handle.lock() as document:
        (alpha,) = document.nodes(core.PartDefinition)
        own = core.DocumentSegment.from_node(alpha)
        assert own == core.DocumentSegment.from_cst(alpha.cst_node)
        assert (own.offset, own.end) == (0, 34)
        cases = [
            ("declaredName", 0, (9, 14)),
            ("declaredName", 7, (9, 14)),      # fewer matches: the last one
            ("noSuchField", 0, (0, 34)),       # no match: the node's own segment
        ]
        for field, index, span in cases:
            segment = core.DocumentSegment.from_node_field(alpha, field, index)
            assert (segment.offset, segment.end) == span, (field, index)
        by_symbol = core.DocumentSegment.from_node_symbol(alpha, "noSuchSymbol")
        assert (by_symbol.offset, by_symbol.end) == (0, 34)
    created = core.Document.create_st()
    with created.lock() as empty:
        root = empty.root_node
        for segment in (core.DocumentSegment.from_node(root), core.DocumentSegment.from_node_field(root, "x"),
                        core.DocumentSegment.from_node_symbol(root, "x", 3)):
            assert segment == core.DocumentSegment()


# --- Path ------------------------------------------------------------------------------------------------

@pytest.mark.parametrize("segments, flag, text", [
    (["P", 1, "x"], False, "P/1::x"),
    ([1], False, "1"),
    (["A"], True, "A/owningMembership"),
    ([], True, ""),
    (["a b", 2], False, "'a b'/2"),
])
def test_path_text(segments, flag, text):
    path = core.Path(segments)
    path.to_owning_membership = flag
    assert str(path) == text and list(path) == segments


def test_path_flag_travels_with_copies_only():
    path = core.Path(["A", "B"])
    assert path.to_owning_membership is False
    path.to_owning_membership = True
    assert core.Path(path).to_owning_membership is True
    assert path[:].to_owning_membership is False and core.Path(list(path)).to_owning_membership is False
    path.clear()
    assert path.to_owning_membership is True and len(path) == 0
    other = core.Path(["A", "B"])
    flagged = core.Path(["A", "B"])
    flagged.to_owning_membership = True
    assert other == flagged and not (other != flagged)
    for bad in (1, None, "yes"):
        with pytest.raises(TypeError):
            path.to_owning_membership = bad


@pytest.mark.parametrize("item, accepted", [
    (0, True), (2147483647, True), ("x", True),
    (-1, False), (4294967296, False), (1.0, False), (None, False),
])
def test_path_items(item, accepted):
    path = core.Path()
    if accepted:
        path.append(item)
        assert path[0] == item and path[-1] == item and item in path and path.count(item) == 1
    else:
        with pytest.raises(TypeError):
            path.append(item)
        assert item not in path and len(path) == 0


def test_path_list_protocol():
    path = core.Path(["A", 1, "B", 2])
    assert repr(path) == "norvex.core.Path(['A', 1, 'B', 2])"
    assert list(path[::2]) == ["A", "B"] and list(path[::-1]) == [2, "B", 1, "A"]
    path[1] = "C"
    path.insert(-1, 7)
    assert list(path) == ["A", "C", "B", 7, 2]
    assert path.pop() == 2 and path.pop(0) == "A"
    del path[::2]
    assert list(path) == ["B"]
    path.extend(["D", 3])
    path[1:] = core.Path(["E", 4])
    assert list(path) == ["B", "E", 4]
    with pytest.raises(IndexError, match="mismatched sizes"):
        path[:1] = core.Path([])
    path.remove(4)
    with pytest.raises(ValueError):
        path.remove(4)
    for call in (lambda: path[5], lambda: path.pop(9), lambda: path.insert(9, "x"), lambda: core.Path().pop()):
        with pytest.raises(IndexError):
            call()
    with pytest.raises(RuntimeError, match="^bad cast$"):
        core.Path(["A", 1.5])
    assert path == ["B", "E"] and core.Path(["A"]) != ["B"]
    it = iter(path)
    assert next(it) == "B"
    path.append(9)
    assert list(it) == ["E", 9]
    assert not hasattr(core.Path, "__cpp_name__")
