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


if __name__ == "__main__":
    unittest.main()
