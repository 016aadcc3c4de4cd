"""Checks of tools/generate_py_accessors.py over the real data file and catalogue: every row becomes its
per-type facts and its registration in data order, the names of held types in messages read as the model
writes them, and malformed rows are refused naming the row."""

import copy
import json
import os
import sys
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "tools"))
import generate_metaclasses as metaclasses  # noqa: E402
import generate_py_accessors as gen  # noqa: E402

with open(os.path.join(ROOT, "bindings", "python", "data", "accessors.json"), encoding="utf-8") as f:
    DATA = json.load(f)
KNOWN = set(metaclasses.load(os.path.join(ROOT, "src/sysml.model/metaclasses.json"))["by_name"])


class Output(unittest.TestCase):
    def test_rows_become_facts_and_registrations_in_order(self):
        rows = gen.load_rows(DATA, KNOWN)
        types, classes = gen.render_types(rows), gen.render_classes(rows)
        registered = [line.split('"')[1] for line in classes.splitlines() if "bind_concrete_accessor<" in line]
        self.assertEqual(registered, [r["python"] for r in DATA["accessors"]])
        self.assertIn("struct AccessorType<sysml::MemberAccessor<sysml::FeatureValue, sysml::Expression, true>>",
                      types)
        self.assertIn("struct AccessorType<sysml::ChainedReferenceAccessor<sysml::Type>>", types)

    def test_names_signatures_and_kinds(self):
        rows = {r["python"]: r for r in gen.load_rows(DATA, KNOWN)}
        cases = [
            ("ElementAccessor", "norvex::sysml::MemberAccessor<Membership, Element, Mut>",
             "class ElementAccessor(MemberAccessor[Membership, Element])"),
            ("ChainedFeatureMemberAccessor", "norvex::sysml::ChainedMemberAccessor<Mut>",
             "class ChainedFeatureMemberAccessor(ChainedMemberAccessor[Membership, Feature])"),
            ("ChainedTypeReference", "norvex::sysml::ChainedReferenceAccessor<Type>",
             "class ChainedTypeReference(ChainedReferenceAccessor[Type])"),
        ]
        for python, name, signature in cases:
            with self.subTest(python):
                self.assertEqual(gen.message_name(rows[python]), name)
                self.assertEqual(gen.class_signature(rows[python]), signature)
        types = gen.render_types(list(rows.values()))
        # A reference accessor names its element kind where a member accessor names the relationship.
        block = types.split("ChainedReferenceAccessor<sysml::Feature>>")[1]
        self.assertIn("relationship = sysml::Types::Feature;", block.split("};")[0])


class Containers(unittest.TestCase):
    def test_container_rows_become_facts_and_registrations_after_the_accessors(self):
        rows = gen.load_rows(DATA, KNOWN)
        containers = gen.load_containers(DATA, KNOWN, {r["python"] for r in rows})
        classes = gen.render_classes(rows, containers)
        registered = [line.split('"')[1] for line in classes.splitlines() if "(core, \"" in line]
        self.assertEqual(registered, [r["python"] for r in DATA["accessors"] + DATA["containers"]])
        heritage = next(r for r in containers if r["python"] == "Heritage")
        self.assertEqual(gen.container_signature(heritage),
                         "class Heritage(ChainedChildrenNodes[Conjugation | Specialization, Type])")
        types = gen.render_types(rows, containers)
        block = types.split("RelatedElementsAdapter<sysml::Type::HeritageContainer>>")[1].split("};")[0]
        # Messages name the relationship kinds in the data file's order.
        self.assertIn("relationship_kinds[] = {sysml::Types::Conjugation, sysml::Types::Specialization", block)
        self.assertIn("relationship_subtypes = true;", block)

    def test_malformed_container_rows_are_refused(self):
        cases = [
            ({"python": "ElementAccessor"}, "bad or repeated Python class name"),
            ({"base": "MemberAccessor"}, "unknown generic container"),
            ({"container": "Heritage"}, "bad container type"),
            ({"relationships": []}, "relationships must list metaclasses"),
            ({"elements": ["Typo"]}, "elements must list metaclasses"),
            ({"subtypes": "yes"}, "subtypes must be true or false"),
            ({"extra": 1}, "unknown columns"),
        ]
        taken = {r["python"] for r in DATA["accessors"]}
        for change, message in cases:
            with self.subTest(change=change):
                data = copy.deepcopy(DATA)
                data["containers"][2].update(change)
                with self.assertRaisesRegex(gen.DataError, "containers\\[2\\]: " + message):
                    gen.load_containers(data, KNOWN, taken)


class Refusals(unittest.TestCase):
    def test_malformed_rows_are_refused(self):
        cases = [
            ({"python": "lower"}, "bad Python class name"),
            ({"python": "ElementAccessor"}, "Python class ElementAccessor twice"),
            ({"base": "Container"}, "unknown generic base"),
            ({"type": "MemberAccessor<Membership, Element, true>"}, "twice"),
            ({"type": "not a type"}, "bad model accessor type"),
            ({"element": "Elephant"}, "element 'Elephant' is not a metaclass"),
            ({"relationship": None}, "relationship None is not a metaclass"),
            ({"doc": ""}, "doc is required"),
            ({"extra": 1}, "unknown columns"),
            ({"base": "OwnedMemberAccessor", "relationship": "Membership"}, "needs an owning relationship"),
        ]
        for change, message in cases:
            with self.subTest(change=change):
                data = copy.deepcopy(DATA)
                row = data["accessors"][1]
                row.update(change)
                with self.assertRaises(gen.DataError) as raised:
                    gen.load_rows(data, KNOWN)
                self.assertIn(message, str(raised.exception))
                self.assertIn("accessors[1]", str(raised.exception))

    def test_reference_rows_take_no_relationship(self):
        data = copy.deepcopy(DATA)
        row = next(r for r in data["accessors"] if r["base"] == "ReferenceAccessor")
        row["relationship"] = "Membership"
        with self.assertRaisesRegex(gen.DataError, "has no relationship kind"):
            gen.load_rows(data, KNOWN)


if __name__ == "__main__":
    unittest.main()
