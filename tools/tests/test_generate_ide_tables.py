"""Checks of tools/generate_ide_tables.py: the real catalogue gives the classification the IDE relies on, and a
malformed symbol_kind column is refused with a message instead of producing a wrong table."""

import copy
import os
import sys

import pytest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "tools"))
import generate_ide_tables as gen  # noqa: E402
import generate_metaclasses as metaclasses  # noqa: E402

METACLASSES = os.path.join(ROOT, "src", "sysml.model", "metaclasses.json")


@pytest.fixture(scope="module")
def catalogue():
    return metaclasses.load(METACLASSES)


def kind_of(table, name):
    rule, kind = table["entries"][table["names"].index(name)]
    return kind if rule == "fixed" else rule


def test_real_catalogue_counts_and_samples(catalogue):
    table = gen.check(copy.deepcopy(catalogue))
    assert len(table["entries"]) == 175
    rules = [rule for rule, _ in table["entries"]]
    assert (rules.count("feature"), rules.count("callable")) == (47, 33)
    assert sum(kind == "Type" for _, kind in table["entries"]) == 53
    cases = [("PartDefinition", "Struct"), ("InterfaceDefinition", "Interface"), ("EnumerationDefinition", "Enum"),
             ("EnumerationUsage", "EnumMember"), ("MetadataUsage", "Decorator"), ("LibraryPackage", "Namespace"),
             ("CalculationDefinition", "Function"), ("StateDefinition", "Class"), ("AttributeDefinition", "Type"),
             ("PartUsage", "feature"), ("CalculationUsage", "callable"), ("IndexExpression", "callable")]
    assert [(name, kind_of(table, name)) for name, _ in cases] == cases


def test_generated_header_has_one_entry_per_id(catalogue):
    text = gen.gen_header(gen.check(copy.deepcopy(catalogue)))
    assert text.count("SymbolKindRule::Fixed, ::norvex::ide::SymbolKind::") == 95
    assert "{SymbolKindRule::Callable, ::norvex::ide::SymbolKind::Variable},  // Expression\n" in text
    assert "std::array<SymbolKindEntry, 175>" in text


@pytest.mark.parametrize("name, value, message", [
    ("PartDefinition", None, "PartDefinition: no symbol_kind"),
    ("PartDefinition", "Structure", "unknown symbol_kind 'Structure'"),
    ("PartDefinition", "feature", "the feature rule applies to kinds of Feature only"),
    ("Namespace", "callable", "the callable rule applies to kinds of Feature only"),
])
def test_malformed_column_is_refused(catalogue, name, value, message):
    data = copy.deepcopy(catalogue)
    entry = data["by_name"][name]
    if value is None:
        del entry["symbol_kind"]
    else:
        entry["symbol_kind"] = value
    with pytest.raises(gen.DataError, match=message):
        gen.check(data)


def test_document_symbol_filter_of_the_real_catalogue(catalogue):
    values = gen.check_document_symbol_filter(copy.deepcopy(catalogue))
    names = [m["name"] for m in catalogue["metaclasses"]]
    by_value = {v: sorted(n for n, x in zip(names, values) if x == v) for v in (1, 2)}
    assert len(by_value[1]) == 17 and "OwningMembership" in by_value[1] and "VariantMembership" in by_value[1]
    assert by_value[2] == sorted(["Import", "NamespaceImport", "MembershipImport", "FeatureValue",
                                  "ResultExpressionMembership", "Expose", "MembershipExpose", "NamespaceExpose"])
    assert values[names.index("Membership")] == 0
    text = gen.gen_document_symbol_filter({"names": names, "document_symbol_filter": values})
    assert "std::array<std::uint8_t, 175> document_symbol_filter" in text
    assert "    2,  // FeatureValue\n" in text and "    1,  // FeatureMembership\n" in text


@pytest.mark.parametrize("value, message", [
    (None, "PartUsage: no document_symbol_filter"),
    ("hide", "unknown document_symbol_filter 'hide'"),
    (1, "unknown document_symbol_filter 1"),
])
def test_malformed_document_symbol_filter_is_refused(catalogue, value, message):
    data = copy.deepcopy(catalogue)
    entry = data["by_name"]["PartUsage"]
    if value is None:
        del entry["document_symbol_filter"]
    else:
        entry["document_symbol_filter"] = value
    with pytest.raises(gen.DataError, match=message):
        gen.check_document_symbol_filter(data)
