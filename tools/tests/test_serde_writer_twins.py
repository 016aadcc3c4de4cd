"""Writers of the real catalogue that must differ only in the record's type: metaclasses that add no
attribute of their own to their general's, so their plans hold the same attributes, gates and form."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

import generate_metaclasses as metaclasses  # noqa: E402
import generate_serde_writers as gen  # noqa: E402
import property_table  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


class WriterTwins(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        data = metaclasses.load(os.path.join(ROOT, "src", "sysml.model", "metaclasses.json"))
        with open(os.path.join(ROOT, "src", "sysml.model", "properties.txt"), encoding="utf-8") as f:
            blocks = property_table.parse(f.read(), data, metaclasses.mask)
        with open(os.path.join(ROOT, "src", "sysml.serde", "writer_pending.txt"), encoding="utf-8") as f:
            cls.plans = {p["name"]: p for p in gen.writer_plan(data, blocks, gen.read_pending(f.read()))}

    def shape(self, metaclass):
        plan = self.plans[metaclass]
        return (plan["form"],
                [(a["block"], a["name"], a["gated"]) for g in plan["groups"] for a in g["scalars"]],
                [(a["block"], a["name"], a["gated"]) for g in plan["groups"] for a in g["lists"]])

    def test_twins_write_the_same_attributes(self):
        cases = [
            ("Feature", ["FlowEnd", "Multiplicity"]),
            ("ForkNode", ["JoinNode", "MergeNode"]),
            ("LiteralInfinity", ["NullExpression"]),
            ("MembershipImport", ["MembershipExpose"]),
            ("NamespaceImport", ["NamespaceExpose"]),
        ]
        for first, others in cases:
            for other in others:
                with self.subTest(first=first, other=other):
                    self.assertEqual(self.shape(other), self.shape(first))
                    self.assertGreater(len(self.shape(first)[1]), 5)

    def test_metaclasses_that_add_attributes_are_no_twins(self):
        # The check above would pass for any two metaclasses if shapes ignored the own attributes.
        for first, other in [("Feature", "FeatureTyping"), ("ForkNode", "AcceptActionUsage"),
                             ("LiteralInfinity", "LiteralInteger"), ("MembershipImport", "NamespaceImport")]:
            with self.subTest(first=first, other=other):
                self.assertNotEqual(self.shape(other), self.shape(first))


if __name__ == "__main__":
    unittest.main()
