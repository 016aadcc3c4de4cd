"""Checks of tools/generate_attribute_keys.py and of the key columns of the property table: a small table
gives the expected records, malformed key columns are refused with their row, and the real table holds
the writer's keys: their number, names, flags, the names declared with differing flags, the internal
naming rule, and which rows of the reflective metamodel have no key of their own and which keys no row."""

import collections
import os
import re
import sys

import pytest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "tools"))
import generate_attribute_keys as gen  # noqa: E402
import property_table  # noqa: E402

DATA = os.path.join(ROOT, "src", "sysml.model", "properties.txt")
METACLASSES = os.path.join(ROOT, "src", "sysml.model", "metaclasses.json")


@pytest.fixture(scope="module")
def mcs():
    return gen.metaclasses.load(METACLASSES)


@pytest.fixture(scope="module")
def keys():
    return gen.records(gen.load(DATA, METACLASSES))


def small(mcs, element_rows=None, extra=""):
    """A table with a block for every metaclass: rows on Element, Relationship and Namespace, the rest empty."""
    rows = element_rows or ["ownedRelationship visited[relation] {owned_relationships optional owned} e.x()",
                            "name optional_string {name derived optional} e.name()"]
    lines = ["= Element root", *rows,
             "= Relationship root", "isImplied flag {is_implied} e.implied()",
             "= Namespace root", "name optional_string {inherited} e.name()",
             "isHidden flag {is_hidden derived} -"]
    for m in mcs["metaclasses"]:
        if m["name"] not in ("Element", "Relationship", "Namespace"):
            lines.append(f"= {m['name']} root")
    return "\n".join(lines) + "\n" + extra


def parse(mcs, text):
    return property_table.parse(text, mcs, gen.metaclasses.mask)


def test_small_table_gives_one_record_per_key_in_table_order(mcs):
    blocks = parse(mcs, small(mcs))
    assert [(k["metaclass"], k["name"]) for k in gen.records(blocks)] == [
        ("Element", "ownedRelationship"), ("Element", "name"), ("Relationship", "isImplied"),
        ("Namespace", "isHidden")]
    header = gen.gen_header(blocks)
    assert "attribute_key_count = 4;" in header
    assert '{"ownedRelationship", "owned_relationships", false, true, true, true},  // Element' in header
    assert '{"name", "name", true, true, true, false},  // Element' in header
    assert '{"isHidden", "is_hidden", true, true, false, false},  // Namespace' in header
    assert ("namespace Element {\ninline constexpr const AttributeKey& owned_relationship = attribute_key_table[0];\n"
            "inline constexpr const AttributeKey& name = attribute_key_table[1];\n}") in header
    assert "inline constexpr const AttributeKey& is_hidden = attribute_key_table[3];" in header
    # An inherited row names no record; a row only the writer has is keyed but not reflected.
    namespace = next(b for b in blocks if b["name"] == "Namespace")
    assert [(r["name"], r["key"] is None, r["reflected"]) for r in namespace["rows"]] == [
        ("name", True, True), ("isHidden", False, False)]


@pytest.mark.parametrize("row, message", [
    ("name optional_string {Name optional} e.name()", r"Element\.name: 'Name' is not a snake_case internal name"),
    ("name optional_string {name nullable} e.name()", r"Element\.name: unknown key flag 'nullable'"),
    ("name optional_string {name derived derived} e.name()", r"Element\.name: a key flag is given twice"),
    ("name optional_string {} e.name()", r"Element\.name: the key columns need an internal name"),
    ("name optional_string {inherited} -", r"Element\.name: a row that is not reflected needs a key"),
    ("name optional_string {inherited} e.name()", r"Element\.name: inherited, but no general declares it"),
])
def test_malformed_key_columns_are_refused(mcs, row, message):
    with pytest.raises(property_table.DataError, match=message):
        parse(mcs, small(mcs, ["ownedRelationship visited {owned_relationships optional owned} e.x()", row]))


def test_an_inherited_row_needs_a_keyed_general(mcs):
    # Namespace inherits "name" from Element; without Element's row the inheritance names nothing.
    text = small(mcs, ["ownedRelationship visited {owned_relationships optional owned} e.x()"])
    with pytest.raises(property_table.DataError, match=r"Namespace\.name: inherited, but no general"):
        parse(mcs, text)


def test_the_real_table_has_the_writers_keys(keys):
    assert len(keys) == 416
    assert len({k["name"] for k in keys}) == 343
    flags = collections.Counter((k["derived"], k["optional"], k["owned"]) for k in keys)
    assert flags == {(True, True, False): 247, (True, False, False): 82, (False, False, False): 71,
                     (False, True, False): 14, (False, True, True): 2}
    assert sorted((k["metaclass"], k["name"]) for k in keys if k["owned"]) == [
        ("Element", "ownedRelationship"), ("Relationship", "ownedRelatedElement")]
    # The head attributes of every element record.
    head = ["elementId", "qualifiedName", "isImpliedIncluded", "name", "declaredName", "shortName",
            "declaredShortName"]
    assert all(any(k["metaclass"] == "Element" and k["name"] == n for k in keys) for n in head)


def test_the_keys_are_the_vocabulary_of_the_format(keys):
    # Every key of the format besides "@type", "@id" and "@uri", as the format's description lists them.
    spec_names = open(os.path.join(os.path.dirname(__file__), "data", "attribute_key_names.txt"),
                      encoding="utf-8").read().split()
    assert len(spec_names) == 343
    assert sorted({k["name"] for k in keys}) == sorted(spec_names)


# Names declared by several metaclasses with differing flags: (metaclass, derived, optional, list).
DIFFERING = {
    "owningType": {("Feature", True, True, False), ("FeatureMembership", True, False, False),
                   ("Specialization", True, True, False), ("Conjugation", True, True, False),
                   ("Disjoining", True, True, False)},
    "annotatedElement": {("AnnotatingElement", True, False, True), ("Annotation", False, False, False)},
    "chainingFeature": {("Feature", True, True, True), ("FeatureChaining", False, False, False)},
    "featuringType": {("Feature", True, True, True), ("TypeFeaturing", False, False, False)},
    "differencingType": {("Type", True, True, True), ("Differencing", False, False, False)},
    "intersectingType": {("Type", True, True, True), ("Intersecting", False, False, False)},
    "unioningType": {("Type", True, True, True), ("Unioning", False, False, False)},
    "type": {("Feature", True, True, True), ("FeatureTyping", False, False, False)},
    "importedMembership": {("Namespace", True, True, True), ("MembershipImport", False, False, False)},
    "source": {("Relationship", False, True, True), ("TransitionUsage", True, False, False)},
    "target": {("Relationship", False, True, True), ("TransitionUsage", True, False, False)},
    "value": {("FeatureValue", True, False, False), ("LiteralBoolean", False, False, False),
              ("LiteralInteger", False, False, False), ("LiteralRational", False, False, False),
              ("LiteralString", False, False, False)},
    "conjugatedPortDefinition": {("PortDefinition", True, True, False), ("ConjugatedPortTyping", False, False, False),
                                 ("PortConjugation", True, False, False)},
    "originalPortDefinition": {("ConjugatedPortDefinition", True, False, False),
                               ("PortConjugation", False, False, False)},
    "portDefinition": {("PortUsage", True, True, True), ("ConjugatedPortTyping", True, False, False)},
    "payloadArgument": {("AcceptActionUsage", True, True, False), ("SendActionUsage", True, False, False)},
    "targetFeature": {("Connector", True, True, True), ("FeatureChainExpression", True, False, False)},
    "verifiedRequirement": {("RequirementVerificationMembership", True, False, False),
                            ("VerificationCaseDefinition", True, True, True),
                            ("VerificationCaseUsage", True, True, True)},
    "action": {("ActionDefinition", True, True, True), ("StateSubactionMembership", True, False, False)},
    "ownedConcern": {("Definition", True, True, True), ("FramedConcernMembership", True, False, False)},
    "ownedConstraint": {("Definition", True, True, True), ("RequirementConstraintMembership", True, False, False)},
    "ownedRendering": {("Definition", True, True, True), ("ViewRenderingMembership", True, False, False)},
    "ownedRequirement": {("Definition", True, True, True), ("RequirementVerificationMembership", True, False, False)},
}


def test_names_with_differing_flags_have_their_records(keys):
    by_name = collections.defaultdict(set)
    for k in keys:
        by_name[k["name"]].add((k["metaclass"], k["derived"], k["optional"], k["list"]))
    differing = {n for n, records in by_name.items() if len({(d, o) for _, d, o, _ in records}) > 1}
    assert differing == set(DIFFERING)
    assert {n: by_name[n] for n in DIFFERING} == DIFFERING


def test_internal_names_follow_the_naming_rule(keys):
    # snake_case, "s" appended for lists, except the lists whose names are plural or mass nouns already.
    unchanged_lists = {"documentation", "nestedMetadata", "ownedMetadata", "aliasIds"}
    for k in keys:
        expected = re.sub(r"(?<!^)(?=[A-Z])", "_", k["name"]).lower()
        if expected == "operator":
            expected = "operator_"
        elif k["list"] and k["name"] not in unchanged_lists:
            expected += "s"
        assert k["internal"] == expected, (k["metaclass"], k["name"])


def test_rows_and_records_that_do_not_pair(mcs):
    blocks = gen.load(DATA, METACLASSES)
    without_record = sorted((b["name"], r["name"]) for b in blocks for r in b["rows"] if r["key"] is None)
    without_row = sorted((b["name"], r["name"]) for b in blocks for r in b["rows"] if not r["reflected"])
    # Same-name redeclarations write under their general's record.
    assert without_record == [
        ("AttributeUsage", "isReference"), ("CollectExpression", "operator"), ("ConnectionDefinition", "isSufficient"),
        ("EndFeatureMembership", "ownedMemberFeature"), ("EnumerationDefinition", "isVariation"),
        ("EventOccurrenceUsage", "isReference"), ("Expose", "isImportAll"), ("Expose", "visibility"),
        ("FeatureChainExpression", "operator"), ("FramedConcernMembership", "kind"), ("IndexExpression", "operator"),
        ("ReferenceUsage", "isReference"), ("RequirementVerificationMembership", "kind"),
        ("SelectExpression", "operator")]
    # Properties the writer has that the reflective metamodel leaves out.
    assert without_row == [("Feature", "isNonunique"), ("InvocationExpression", "operand")]
    reflected = sum(1 for b in blocks for r in b["rows"] if r["reflected"])
    assert reflected - len(without_record) + len(without_row) == 416
