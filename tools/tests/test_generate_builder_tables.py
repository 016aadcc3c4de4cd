"""The builder-table generator: the real tables give the dispatch the builder relies on, and malformed
tables are refused with a message that names the entry."""

import copy
import json
import os
import re
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

import generate_builder_tables as gen  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
TABLES = os.path.join(ROOT, "src", "sysml.parser", "builder_tables.json")
METACLASSES = os.path.join(ROOT, "src", "sysml.model", "metaclasses.json")

with open(TABLES, encoding="utf-8") as f:
    REAL = json.load(f)
MCS = gen.metaclasses.load(METACLASSES)


def check(tables):
    return gen.check(copy.deepcopy(tables), gen.metaclasses.load(METACLASSES))


def field(tables, name):
    return next(f for f in tables["fields"] if f["name"] == name)


class RealTables(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.data = check(REAL)
        cls.source = gen.gen_source(cls.data)

    def test_field_lists_are_byte_sorted_and_sized(self):
        for lang, count in (("sysml", 65), ("kerml", 43)):
            names = self.data["lists"][lang]
            self.assertEqual(len(names), count)
            self.assertEqual(names, sorted(names, key=lambda s: s.encode()))
        self.assertIn("isPortion", self.data["lists"]["kerml"])
        self.assertNotIn("isPortion", self.data["lists"]["sysml"])

    def test_labels(self):
        self.assertEqual(self.data["fields"]["trigger"]["label"], "accepter")
        self.assertEqual(self.data["fields"]["typeRelationships"]["label"], "type_relationships")
        self.assertEqual(self.data["fields"]["isAbstract"]["label"], "is_abstract")

    def test_every_code_dispatches_to_its_step(self):
        for lang in ("sysml", "kerml"):
            body = self.source.split(f"Element* assign_{lang}_field")[1].split("default:")[0]
            cases = re.findall(r"case (\d+):\n\s+return step_(\w+)\(", body)
            self.assertEqual([name for _, name in cases], self.data["lists"][lang])
            self.assertEqual([int(code) for code, _ in cases], list(range(len(cases))))

    def test_masks_are_subtype_closures_in_table_order(self):
        symbol = self.data["sets"].by_names[("MembershipImport", "NamespaceImport", "Membership")]
        mask = gen.metaclasses.union_mask(MCS, ["Membership", "NamespaceImport", "MembershipImport"])
        self.assertIn(f'constexpr Types {symbol}_expected[]{{Types::MembershipImport, Types::NamespaceImport, '
                      f'Types::Membership}};', self.source)
        self.assertIn(f'constexpr KindSet {symbol}{{"{mask}", {symbol}_expected}};', self.source)

    def test_target_sets_by_exact_metaclass(self):
        self.assertEqual(self.data["target_of"]["MembershipExpose"],
                         self.data["sets"].by_names[("Membership",)])
        self.assertEqual(self.data["target_of"]["Expose"],
                         self.data["sets"].by_names[("Namespace", "Membership")])

    def test_slots_come_from_the_classes_that_declare_them(self):
        access = self.source.split("access_payload_member(Element& owner)")[1].split("}\n")[0]
        for owner in ("TransitionUsage", "AcceptActionUsage", "SendActionUsage"):
            self.assertIn(f"owner.try_cast<{owner}>()) return o->payload_slot();", access)
        self.assertIn("transition_kind_of<TransitionFeatureMembership, AcceptActionUsage>", self.source)

    def test_flags_call_their_setters(self):
        step = self.source.split("Element* step_isReference(")[1].split("\n}\n")[0]
        self.assertIn("set_is_reference(static_cast<Usage&>(element), true)", step)
        step = self.source.split("Element* step_isComposite(")[1].split("\n}\n")[0]
        self.assertIn("static_cast<Feature&>(element).set_is_composite(true)", step)

    def test_unchanged_output_is_not_rewritten(self):
        with tempfile.TemporaryDirectory() as directory:
            args = ["--tables", TABLES, "--metaclasses", METACLASSES, "--source-dir", directory]
            self.assertEqual(gen.main(args), 0)
            path = os.path.join(directory, "builder_tables.cpp")
            before = os.stat(path).st_mtime_ns
            self.assertEqual(gen.main(args), 0)
            self.assertEqual(os.stat(path).st_mtime_ns, before)


class MalformedTables(unittest.TestCase):
    def refused(self, mutate, message):
        tables = copy.deepcopy(REAL)
        mutate(tables)
        with self.assertRaisesRegex(gen.DataError, message):
            check(tables)

    def test_unknown_metaclass(self):
        self.refused(lambda t: field(t, "about")["support"].append("Nonsense"), "unknown metaclass Nonsense")

    def test_duplicate_field(self):
        self.refused(lambda t: t["fields"].append(copy.deepcopy(field(t, "about"))), "declared twice")

    def test_reference_fields_are_never_dispatched(self):
        self.refused(lambda t: t["fields"].append({"name": "parts", "cases": [{"do": "nothing"}]}),
                     "never dispatched")

    def test_field_count_follows_the_grammars(self):
        self.refused(lambda t: field(t, "isPortion").update(languages=["sysml", "kerml"]), "sysml fields are 66")

    def test_unknown_rows(self):
        self.refused(lambda t: field(t, "value")["cases"][0].update({"do": {"owned_member": "nope"}}),
                     "unknown owned_member row nope")
        self.refused(lambda t: field(t, "value")["cases"][0].update({"do": {"teleport": "x"}}), "unknown action")

    def test_malformed_flag_setter(self):
        self.refused(lambda t: field(t, "isEnd")["cases"][0].update({"do": {"flag": "set_is_end"}}),
                     "neither 'Class::member'")

    def test_catch_all_case_only_last(self):
        def mutate(t):
            cases = field(t, "target")["cases"]
            cases.insert(0, {"do": "nothing"})
        self.refused(mutate, "only the last case")

    def test_supported_metaclass_without_case(self):
        self.refused(lambda t: field(t, "locale").update(support=["Comment", "Feature"]), "reaches no case")

    def test_unknown_and_non_parameter_slots(self):
        self.refused(lambda t: t["owned_members"][0].update(slot="nothing_member"), "unknown member slot")
        self.refused(lambda t: t["owned_members"][0].update(fill_first=["feature_value_member"]),
                     "no parameter slot")

    def test_every_concrete_relationship_has_a_target_row(self):
        self.refused(lambda t: t["target_sets"][0]["relationships"].remove("Annotation"), "no row for Annotation")
        self.refused(lambda t: t["target_sets"][0]["relationships"].append("Subsetting"), "two target rows")

    def test_ends_only_of_type_relationships(self):
        self.refused(lambda t: t["ends"][0]["relationships"].append("Membership"), "no type relationship")
        self.refused(lambda t: t["ends"][0].update(source="sideways"), "unknown source form")

    def test_member_list_options(self):
        self.refused(lambda t: t["member_lists"][0].update(options=[1, 2]), "three bytes")
        self.refused(lambda t: t["member_lists"][0].update(list="attic"), "unknown list")

    def test_named_sets(self):
        self.refused(lambda t: t["sets"].pop("feature"), "feature is missing")


if __name__ == "__main__":
    unittest.main()
