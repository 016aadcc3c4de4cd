"""Checks of tools/generate_validation_rules.py: the real catalogue gives the counts, walks and registration
sequence the registries rely on, and malformed data is refused with a message instead of producing wrong
code."""

import copy
import os
import re
import sys
import tomllib

import pytest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "tools"))
import generate_validation_rules as gen  # noqa: E402

RULES = os.path.join(ROOT, "src", "sysml.validation", "rules.toml")
METACLASSES = os.path.join(ROOT, "src", "sysml.model", "metaclasses.json")


@pytest.fixture(scope="module")
def data():
    return gen.load(RULES, METACLASSES)


def rule(data, struct):
    return next(r for r in data["rules"] if r["struct"] == struct)


def walked_names(data, struct):
    mcs = data["metaclasses"]
    return [mcs[i]["name"] for i in rule(data, struct)["walk"]["walked"]]


def codes_of(r):
    return [r["code"]] + [c["code"] for c in r.get("related", [])]


def registered(data, language, skip_type_rules=False, severity_off=False):
    """The rules a registry gets once every check exists, in registration order."""
    out = []
    for r in data["rules"]:
        if r["language"] != language:
            continue
        if skip_type_rules and r.get("type_rule"):
            continue
        if severity_off and r.get("option", {}).get("kind") == "severity":
            continue
        out.append(r)
    return out


def write(tmp_path, text):
    path = tmp_path / "rules.toml"
    path.write_text(text, encoding="utf-8")
    return str(path)


def test_catalogue_counts(data):
    rules = data["rules"]
    assert len(rules) == 133
    assert sum(r["language"] == "kerml" for r in rules) == 64
    assert sum(r["language"] == "sysml" for r in rules) == 69
    codes = [c for r in rules for c in codes_of(r)]
    assert len(codes) == len(set(codes)) == 152
    assert sum(bool(r.get("related")) for r in rules) == 10
    assert [r["number"] for r in rules if r.get("type_rule")] == list(range(8, 15))
    assert [(r["number"], r["option"]["kind"]) for r in rules if r.get("option")] == [(49, "bool"), (62, "severity")]
    assert [r["struct"] for r in rules if r["walk"] is None] == ["GlobalNamespaceDistinguishability"]
    assert {r["severity"] for r in rules} == {"error"} and {r["timing"] for r in rules} == {"OnType"}


def test_registry_sizes_once_every_check_exists(data):
    def sizes(rules):
        return len(rules), sum(len(codes_of(r)) for r in rules)

    kerml = registered(data, "kerml")
    sysml = registered(data, "kerml", skip_type_rules=True) + registered(data, "sysml")
    assert sizes(kerml) == (64, 83)
    assert sizes(sysml) == (126, 145)
    off_kerml = registered(data, "kerml", severity_off=True)
    off_sysml = registered(data, "kerml", skip_type_rules=True, severity_off=True) + registered(data, "sysml")
    assert sizes(off_kerml) == (63, 82)
    assert sizes(off_sysml) == (125, 144)
    assert "TypeOwnedMultiplicity" not in {r["struct"] for r in sysml}


@pytest.mark.parametrize("struct,count", [
    ("ElementIsImpliedIncluded", 165), ("NamespaceDistinguishability", 104), ("TypeAtMostOneConjugator", 116),
    ("FeatureSpecialization", 78), ("UsageVariationSpecialization", 47), ("OccurrenceUsagePortionKind", 41),
    ("ClassifierMultiplicityDomain", 37), ("TypeSpecialization", 38), ("ClassSpecialization", 30),
    ("DefinitionVariationSpecialization", 26), ("StructureSpecialization", 13), ("ConnectorRelatedFeatures", 12),
    ("ImportExplicitVisibility", 4), ("QuantityOperatorExpression", 1), ("EventOccurrenceUsageReference", 1),
])
def test_walk_lengths(data, struct, count):
    assert len(rule(data, struct)["walk"]["walked"]) == count


def test_walks_are_ascending_and_concrete(data):
    mcs = data["metaclasses"]
    abstract = {m["id"] for m in mcs if m["abstract"]}
    assert abstract == {0, 1, 6, 7, 44, 49, 81, 148, 152, 161}
    for r in data["rules"]:
        if r["walk"] is None:
            continue
        walked = r["walk"]["walked"]
        assert walked == sorted(walked) and not abstract & set(walked)
        in_mask = [i for i in range(175) if r["walk"]["mask"][174 - i] == "1"]
        assert [i for i in in_mask if i not in abstract] == walked


def test_element_and_import_walks(data):
    element = rule(data, "ElementIsImpliedIncluded")["walk"]
    assert element["mask"] == "1" * 175
    assert walked_names(data, "ImportExplicitVisibility") == [
        "NamespaceImport", "MembershipImport", "MembershipExpose", "NamespaceExpose"]
    mask = rule(data, "ImportExplicitVisibility")["walk"]["mask"]
    by_name = {m["name"]: m["id"] for m in data["metaclasses"]}
    marked = sorted(i for i in range(175) if mask[174 - i] == "1")
    assert marked == sorted(by_name[n] for n in ["Import", "Expose", "NamespaceImport", "MembershipImport",
                                                  "MembershipExpose", "NamespaceExpose"])
    # Character 0 is CrossSubsetting (174), the last is Element (0).
    assert mask[0] == "0" and element["mask"][0] == "1" and by_name["CrossSubsetting"] == 174


def test_exclusions(data):
    assert walked_names(data, "QuantityOperatorExpression") == ["OperatorExpression"]
    assert rule(data, "QuantityOperatorExpression")["walk"]["mask"].count("1") == 1
    walked = walked_names(data, "NamespaceDistinguishability")
    for gone in ["LiteralExpression", "LiteralString", "LiteralRational", "LiteralInteger", "LiteralBoolean",
                 "LiteralInfinity", "FeatureReferenceExpression", "InvocationExpression", "OperatorExpression",
                 "SelectExpression", "CollectExpression", "FeatureChainExpression", "IndexExpression",
                 "TriggerInvocationExpression", "NullExpression", "BindingConnector"]:
        assert gone not in walked
    assert "ConstructorExpression" in walked
    assert walked[:15] == ["Namespace", "Type", "Feature", "Multiplicity", "Classifier", "Class", "Structure",
                           "DataType", "Package", "LibraryPackage", "Step", "Expression", "Behavior", "Function",
                           "ConstructorExpression"]
    assert walked[-3:] == ["ExhibitStateUsage", "IncludeUseCaseUsage", "TerminateActionUsage"]
    assert walked_names(data, "PerformActionUsageReference") == ["PerformActionUsage"]
    assert walked_names(data, "InvocationExpressionParameterRedefinition") == ["InvocationExpression"]


def test_definition_walk_order(data):
    walked = walked_names(data, "DefinitionVariationSpecialization")
    assert walked.index("ItemDefinition") < walked.index("PartDefinition") < walked.index("PortDefinition")


def test_placeholder_count():
    cases = {"": 0, "{}": 1, "a {} b {}": 2, "{{}}": 0, "{{{}}}": 1, "[{}..*]": 1, "{:>4}": 1, "'{}' here": 1}
    for text, count in cases.items():
        assert gen.placeholder_count(text) == count, text
    for bad in ["{", "}", "a } b"]:
        with pytest.raises(gen.DataError):
            gen.placeholder_count(bad)


def test_docs_rendering():
    assert gen.render_docs("This checks that x.\n\n## Example\n", 8) == (
        "\n        This checks that x.\n\n        ## Example\n      ")
    assert gen.render_docs("\nThis checks that y.\n", 6) == "\n      This checks that y.\n      "


def test_generated_code(data, tmp_path):
    files = gen.outputs(data, str(tmp_path / "include"), str(tmp_path / "src"), 4, 8)
    texts = {os.path.basename(p): make() for p, make in files.items()}
    rules = texts["rules.hpp"]
    assert rules.count("\nstruct ") == 133 + 1  # the rule structs and the catalogue row
    assert "static constexpr Message<2> shadows_member{\"Member name '{}' shadows {}\"};" in rules
    assert "using node_type = NodeRefs<const MetadataFeature, const MetadataUsage>;" in rules
    assert "using excluded_types = NodeTypes<OperatorExpression>;" in rules
    assert "static const StringID& bounds_code();" in rules
    # A rule that keeps a state for one walk of a document gets its type and the check that takes it.
    assert rules.count("using walk_state = ") == 1
    assert "using walk_state = detail::InheritedNamesMemo;" in rules
    assert '#include "sysml.validation/walk_states.hpp"' in rules
    walks = texts["node_walks.hpp"]
    assert walks.count("struct NodeWalk<") == len(data["walks"])
    infos = "".join(t for n, t in texts.items() if n.startswith("rule_infos_"))
    assert infos.count("ValidationRuleInfo ") == 133
    assert sorted(n for n in texts if n.startswith("rule_adapters_")) == [f"rule_adapters_{k}.cpp" for k in range(8)]


def test_registration_sequence(data, tmp_path):
    checked = copy.deepcopy(data)
    for r in checked["rules"]:
        r["checked"] = r["struct"] in {"ElementIsImpliedIncluded", "TypeOwnedMultiplicity", "TypeUnioningTypesNotSelf",
                                       "MultiplicityRangeBoundResultTypes", "StandardLibraryPackage",
                                       "UsageFeatureTyping"}
    text = gen.gen_registration(checked)
    kerml = text[text.index("void register_kerml_rules"):text.index("void register_sysml_rules")]
    calls = re.findall(r"detail::(add_\w+)\(", kerml)
    assert calls == ["add_element_is_implied_included", "add_type_owned_multiplicity", "add_type_unioning_types_not_self",
                     "add_multiplicity_range_bound_result_types", "add_standard_library_package"]
    type_block = kerml[kerml.index("if (!skip_type_rules)"):]
    assert type_block.index("add_type_unioning_types_not_self") < type_block.index("}")
    assert "lint_flag(options, &LintOptions::multiplicity_range_bound_result_types)" in kerml
    assert "lint_severity(options, &LintOptions::standard_library_package)" in kerml
    sysml = text[text.index("void register_sysml_rules"):text.index("rule_catalogue()")]
    assert re.findall(r"detail::(add_\w+)\(", sysml) == ["add_usage_feature_typing"]
    unit = "".join(gen.gen_adapter_unit(checked, u) for u in gen.units_of(checked["rules"], 8))
    assert unit.count("registry.add_rule<") == 6
    assert "registry.add_rule<StandardLibraryPackage>(StandardLibraryPackage::info(), severity);" in unit
    # The files do not depend on which checks exist.
    assert list(gen.outputs(checked, "i", "s", 4, 8)) == list(gen.outputs(data, "i", "s", 4, 8))


MINIMAL = '''
[defaults]
source = "norvex"

[[rule]]
struct = "A"
language = "kerml"
code = "a-rule"
bound = ["Type"]
walked = 116
checked = false
messages = [ { name = "m", text = "One {}", args = ["x"] } ]
docs = "This checks that A."

[[rule]]
struct = "B"
language = "sysml"
code = "b-rule"
bound = ["Usage"]
walked = 47
checked = false
docs = "This checks that B."
'''


def test_minimal_catalogue_loads(tmp_path):
    data = gen.load(write(tmp_path, MINIMAL), METACLASSES)
    assert [r["struct"] for r in data["rules"]] == ["A", "B"]


@pytest.mark.parametrize("old,new,message", [
    ("walked = 116", "walked = 115", "walks 116 metaclasses"),
    ('code = "b-rule"', 'code = "a-rule"', "already taken"),
    ('text = "One {}"', 'text = "One {} {}"', "2 placeholders but 1 arguments"),
    ('bound = ["Usage"]', 'bound = ["Usages"]', "unknown metaclass"),
    ('docs = "This checks that B."', 'docs = "Checks B."', "This checks that"),
    ('name = "m"', 'name = "code"', "invalid message name"),
    ('checked = false\ndocs = "This checks that B."', 'docs = "This checks that B."', "checked must be"),
    ('struct = "B"', 'struct = "A"', "duplicate rule"),
    ('bound = ["Type"]\nwalked = 116', 'bound = []', "needs its bound metaclasses"),
    ('bound = ["Type"]\nwalked = 116', 'bound = ["Type"]\ndocument = true', "document rule has no metaclasses"),
    ('walked = 116', 'walked = 116\nwalk_state = "memo"', "invalid walk state"),
    ('bound = ["Type"]\nwalked = 116', 'bound = []\ndocument = true\nwalk_state = "Memo"', "and no walk state"),
])
def test_malformed_catalogue_is_refused(tmp_path, old, new, message):
    assert old in MINIMAL
    with pytest.raises(gen.DataError, match=re.escape(message)):
        gen.load(write(tmp_path, MINIMAL.replace(old, new, 1)), METACLASSES)


def test_kerml_rules_come_first(tmp_path):
    text = MINIMAL.replace('language = "kerml"', "LANG").replace('language = "sysml"', 'language = "kerml"')
    with pytest.raises(gen.DataError, match="registered before every SysML rule"):
        gen.load(write(tmp_path, text.replace("LANG", 'language = "sysml"')), METACLASSES)


def test_main_reports_errors(tmp_path, capsys):
    path = write(tmp_path, MINIMAL.replace("walked = 47", "walked = 3"))
    assert gen.main(["--rules", path, "--metaclasses", METACLASSES, "--include-dir", str(tmp_path),
                     "--source-dir", str(tmp_path)]) == 1
    assert "walks 47 metaclasses" in capsys.readouterr().err


def test_catalogue_is_valid_toml():
    with open(RULES, "rb") as f:
        assert len(tomllib.load(f)["rule"]) == 133
