"""The writer dispatch generator: one writer per concrete metaclass of the real catalogue, none for the
abstract ones, and every identifier without a writer sent to the common attributes."""

import os
import re
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

import generate_metaclasses as metaclasses  # noqa: E402
import generate_serde_writers as gen  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
ABSTRACT = {"Element", "Relationship", "Import", "AnnotatingElement", "LiteralExpression",
            "InstantiationExpression", "ConnectorAsUsage", "ControlNode", "LoopActionUsage", "Expose"}


class WriterDispatch(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.data = metaclasses.load(os.path.join(ROOT, "src", "sysml.model", "metaclasses.json"))
        cls.declarations = gen.gen_declarations(cls.data)
        cls.definitions = gen.gen_definitions(cls.data)

    def test_one_writer_per_concrete_metaclass_and_none_for_the_abstract_ones(self):
        declared = re.findall(r"void write_(\w+)\(const (\w+)& element\);", self.declarations)
        self.assertEqual(len(declared), 165)
        self.assertFalse({name for _, name in declared} & ABSTRACT)
        self.assertIn(("accept_action_usage", "AcceptActionUsage"), declared)
        self.assertIn(("feature_membership", "FeatureMembership"), declared)
        cases = re.findall(r"case Types::(\w+):\n\s+return write_(\w+)\(", self.definitions)
        self.assertEqual([c for c, _ in cases], [name for _, name in declared])
        self.assertEqual({metaclasses.snake(c) for c, _ in cases}, {w for _, w in cases})

    def test_identifiers_without_a_writer_get_the_common_attributes(self):
        self.assertRegex(self.definitions, r"default:\n\s+return write_common_attributes\(element\);")


class GroupOrder(unittest.TestCase):
    # A small catalogue where D reaches A along two paths of different length: the walk visits A once per
    # path, and A's group takes the place of its last visit.
    SMALL = {"Root": [], "A": ["Root"], "B": ["A"], "C": ["B"], "D": ["C", "A"], "E": ["D", "B"]}

    def test_groups_follow_the_last_visit_of_the_breadth_first_walk(self):
        cases = [
            ("Root", ["Root"]),
            ("C", ["Root", "A", "B", "C"]),
            # D: visits D0 C1 A2 B3 Root4 A5 Root6 -> A last at 5, B at 3
            ("D", ["Root", "A", "B", "C", "D"]),
            # E: E0 D1 B2 C3 A4 A5 B6 Root7 Root8 A9 Root10 -> C at 3, B at 6, A at 9
            ("E", ["Root", "A", "B", "C", "D", "E"]),
        ]
        for name, expected in cases:
            with self.subTest(name=name):
                self.assertEqual(gen.group_chain(name, self.SMALL), expected)

    def test_declared_order_of_generals_decides_between_siblings(self):
        generals = {"Root": [], "X": ["Root"], "Y": ["Root"], "XY": ["X", "Y"], "YX": ["Y", "X"]}
        self.assertEqual(gen.group_chain("XY", generals), ["Root", "Y", "X", "XY"])
        self.assertEqual(gen.group_chain("YX", generals), ["Root", "X", "Y", "YX"])

    def test_generalizations_that_loop_or_name_unknown_metaclasses_are_refused_with_the_entry(self):
        cases = [
            ({"A": ["B"], "B": ["C"], "C": ["A"]}, "A", r"^A: generalizations loop: A -> B -> C -> A$"),
            ({"R": [], "A": ["R"], "B": ["A", "B"]}, "B", r"^B: generalizations loop: B -> B$"),
            ({"A": ["Ghost"]}, "A", r"^A: unknown general 'Ghost'$"),
        ]
        for generals, name, message in cases:
            with self.subTest(name=name, message=message):
                with self.assertRaisesRegex(gen.SchemeError, message):
                    gen.group_chain(name, generals)

    def test_attributes_of_a_group_sort_by_byte_order_of_their_standard_names(self):
        self.assertEqual(gen.sort_group(["multiplicity", "isSufficient", "isConjugated", "isAbstract"]),
                         ["isAbstract", "isConjugated", "isSufficient", "multiplicity"])
        self.assertEqual(gen.sort_group(["membershipOwningNamespace", "memberShortName"]),
                         ["memberShortName", "membershipOwningNamespace"])
        self.assertEqual(gen.sort_group(["featureMembership", "feature"]), ["feature", "featureMembership"])


class GroupChainsOfTheCatalogue(unittest.TestCase):
    """The chains computed from the real catalogue's generalizations against the chains written down per
    writer (tools/tests/data/writer_chains.txt): each step lists, in writing order, only the groups that
    have attributes of its kind, so it must be a subsequence of the computed chain."""

    @classmethod
    def setUpClass(cls):
        data = metaclasses.load(os.path.join(ROOT, "src", "sysml.model", "metaclasses.json"))
        cls.generals = gen.catalogue_generals(data)
        cls.concrete = {m["name"] for m in gen.concrete(data)}
        cls.rows = []
        with open(os.path.join(ROOT, "tools", "tests", "data", "writer_chains.txt"), encoding="utf-8") as f:
            for line in f:
                if line.startswith("#") or not line.strip():
                    continue
                name, scalars, lists = (cell.strip() for cell in line.split("|"))
                steps = [[] if s == "-" else [g.strip() for g in s.split(",")] for s in (scalars, lists)]
                cls.rows.append((name, steps))

    def test_every_written_down_chain_agrees_with_the_computed_one(self):
        self.assertGreaterEqual(len(self.rows), 100)
        for name, steps in self.rows:
            self.assertIn(name, self.concrete)
            chain = gen.group_chain(name, self.generals)
            self.assertEqual(chain[0], "Element")
            self.assertEqual(chain[-1], name)
            for groups in steps:
                with self.subTest(metaclass=name, groups=groups):
                    missing = [g for g in groups if g not in chain]
                    self.assertEqual(missing, [])
                    positions = [chain.index(g) for g in groups]
                    self.assertEqual(positions, sorted(positions), f"computed chain {chain}")

    def test_the_examples_of_the_order_rule(self):
        chain = lambda name: gen.group_chain(name, self.generals)  # noqa: E731
        accept, exhibit = chain("AcceptActionUsage"), chain("ExhibitStateUsage")
        self.assertLess(accept.index("Step"), accept.index("OccurrenceUsage"))
        self.assertLess(exhibit.index("OccurrenceUsage"), exhibit.index("Step"))
        self.assertEqual(chain("Association"), ["Element", "Namespace", "Type", "Relationship", "Classifier",
                                                "Association"])
        cu = chain("ConstraintUsage")
        self.assertLess(cu.index("Expression"), cu.index("Usage"))
        self.assertLess(cu.index("Step"), cu.index("Usage"))


if __name__ == "__main__":
    unittest.main()
