"""Checks of tools/generate_format_options.py: the real catalogue gives the 92 fields the printer reads with
their defaults, and malformed catalogues are refused with a message instead of producing a wrong record."""

import copy
import json
import os
import sys
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "tools"))
import generate_format_options as gen  # noqa: E402

CATALOGUE = os.path.join(ROOT, "src", "sysml.printer", "format_options.json")


class RealCatalogue(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.data = gen.load(CATALOGUE)
        cls.text = gen.render(cls.data)

    def test_field_count_and_order(self):
        names = [f["name"] for f in self.data["fields"]]
        self.assertEqual(len(names), 92)
        self.assertEqual(names[0], "null_expression")
        self.assertEqual(names[-1], "force_break_bodies")
        self.assertIn("std::array<FormatOptionField, 92> format_option_fields", self.text)

    def test_defaults_are_rendered(self):
        cases = {
            "null_expression": "FormatPreserved<NullFormat> null_expression = {NullFormat::null, true};",
            "multiplicity_placement": "MultiPlacement multiplicity_placement = MultiPlacement::first_specialization;",
            "dependency_from_keyword": "FormatPreserved<OptionalKw> dependency_from_keyword = {OptionalKw::always, true};",
            "sequence_expression_trailing_comma":
                "OptionalToken sequence_expression_trailing_comma = OptionalToken::on_break;",
            "metadata_body_feature_redefines":
                "FormatPreserved<OptionalKwToken> metadata_body_feature_redefines = {OptionalKwToken::none, true};",
            "force_break_bodies": "bool force_break_bodies = false;",
            "strip_unnecessary_quotes": "bool strip_unnecessary_quotes = true;",
        }
        for name, line in cases.items():
            with self.subTest(name=name):
                self.assertIn(line, self.text)

    def test_enum_values_keep_their_numbers(self):
        self.assertIn("enum class OptionalToken : std::uint8_t { never = 0, always = 1, on_break = 2 };", self.text)
        self.assertIn("enum class MultiPlacement : std::uint8_t { first = 0, first_specialization = 1, last = 2 };",
                      self.text)
        self.assertIn('OptionalKw_names{"always", "as-needed"}', self.text)

    def test_visitor_reaches_every_field_and_counts_follow_the_enumerations(self):
        visited = [line.split('"')[1] for line in self.text.splitlines() if line.startswith("  visit(")]
        self.assertEqual(visited, [f["name"] for f in self.data["fields"]])
        self.assertIn("inline constexpr std::size_t format_value_count<OptionalToken> = 3;", self.text)
        self.assertIn("inline constexpr std::size_t format_value_count<AlwaysNever> = 2;", self.text)

    def test_ide_mapping(self):
        by_name = {f["name"]: f for f in self.data["fields"]}
        self.assertEqual(by_name["declaration_subclassification"]["ide"], {"from": "declaration_specialization"})
        self.assertTrue(by_name["declaration_feature_typing"]["ide"]["per_language"])
        self.assertEqual(by_name["binary_binding_connectors"]["ide"]["fixed"], {"value": "always", "preserve": True})


class MalformedCatalogue(unittest.TestCase):
    def setUp(self):
        self.data = {
            "enums": [{"name": "AlwaysNever", "values": ["always", "never"]}],
            "fields": [
                {"name": "a", "type": "AlwaysNever", "default": "never", "doc": "A.", "preserve": True},
                {"name": "b", "type": "bool", "default": False, "doc": "B."},
            ],
        }

    def refused(self, data, message):
        with self.assertRaises(gen.DataError) as raised:
            gen.render(data)
        self.assertIn(message, str(raised.exception))

    def test_small_catalogue_renders(self):
        text = gen.render(self.data)
        self.assertIn("FormatPreserved<AlwaysNever> a = {AlwaysNever::never, true};", text)
        self.assertIn("bool b = false;", text)

    def test_refusals(self):
        cases = [
            (lambda d: d["fields"].append(copy.deepcopy(d["fields"][0])), "declared twice"),
            (lambda d: d["fields"][0].update(default="sometimes"), "is not a value of AlwaysNever"),
            (lambda d: d["fields"][0].update(type="Missing"), "unknown type"),
            (lambda d: d["fields"][1].update(default="no"), "needs true or false"),
            (lambda d: d["fields"][1].update(preserve=True), "cannot be preserved"),
            (lambda d: d["fields"][0].update(name="class"), "bad field name"),
            (lambda d: d["fields"][0].pop("doc"), "needs a doc text"),
            (lambda d: d["enums"][0].update(values=["always", "always"]), "repeats a value"),
            (lambda d: d["enums"][0].update(values=[]), "needs 1 to 256 values"),
            (lambda d: d["fields"][0].update(ide={"from": "b"}), "names no field of its type"),
            (lambda d: d["fields"][0].update(ide={"fixed": {"value": "x"}}), "bad fixed ide value"),
            (lambda d: d["fields"][0].update(ide={"other": 1}), "takes exactly one of"),
            (lambda d: d.pop("fields"), "needs 'enums' and 'fields'"),
        ]
        for change, message in cases:
            with self.subTest(message=message):
                data = copy.deepcopy(self.data)
                change(data)
                self.refused(data, message)

    def test_keyword_values_get_an_underscore(self):
        self.data["enums"].append({"name": "Kind", "values": ["do", "and-then"]})
        self.data["fields"].append({"name": "k", "type": "Kind", "default": "do", "doc": "K."})
        text = gen.render(self.data)
        self.assertIn("enum class Kind : std::uint8_t { do_ = 0, and_then = 1 };", text)
        self.assertIn("Kind k = Kind::do_;", text)


if __name__ == "__main__":
    unittest.main()
