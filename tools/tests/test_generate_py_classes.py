"""Checks of tools/generate_py_classes.py: a small catalogue gives the expected registrations, literal tables
and texts; the layout rule keeps literals and no-break spaces whole; rows that disagree with the metaclass
catalogue are refused naming their class."""

import copy
import os
import sys
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "tools"))
import generate_py_classes as gen  # noqa: E402

DOCS = {
    "link_host": "https://host",
    "documents": {"KerML": "/k.pdf", "SysML": "/s.pdf"},
    "removed_line": "Removed in 2025-04 specification, will be removed in a future Norvex release.",
    "texts": {"AstNode": "The basic type of all AST nodes.", "Own": "\n  Own.\n"},
    "shared_members": ["children"],
    "notes": [{"class": "Element", "member": "element_id", "note": "\n    Note.\n"}],
    "members": [
        {"form": "own", "classes": ["Element", "Namespace"], "member": "children", "text": "Braced \"elements\"."},
        {"form": "own", "classes": ["Namespace"], "member": "__getitem__", "text": "By name."},
        {"form": "own", "classes": ["Namespace"], "member": "get_member", "text": "One."},
        {"form": "own", "classes": ["Namespace"], "member": "get_member", "text": "Two."},
        {"form": "accessor", "classes": ["Namespace"], "member": "result_expression_member"},
        {"form": "accessor", "classes": ["Namespace"], "member": "subject_member", "name": "satisfaction subject"},
        {"form": "target_accessor", "classes": ["Element"], "member": "general_target"},
        {"form": "removed", "classes": ["Element"], "member": "is_read_only", "paragraph": "Alias for `is_constant`."},
        {"form": "specification", "classes": ["Namespace"], "declared_by": "Element", "member": "element_id",
         "page": 140, "description": "The id."},
    ],
}
METACLASSES = {"metaclasses": [
    {"id": 0, "name": "Element", "package": "KerML::Root", "specializes": None},
    {"id": 2, "name": "Namespace", "package": "KerML::Root", "specializes": "Element"},
    {"id": 1, "name": "PartUsage", "package": "SysML::Systems", "specializes": "Namespace"},
]}
CLASSES = {
    "classes": [
        {"order": 1, "name": "Element", "id": 0, "base": "AstNode", "language_section": ["7.2.2", 41],
         "model_section": ["8.3.2.1.2", 138], "description": ""},
        {"order": 2, "name": "Namespace", "id": 2, "base": "Element", "language_section": ["7.2.5", 46],
         "model_section": ["8.3.2.4.5", 156], "description": "A ``Namespace`` holds\u00a0data.\n\n- one\n- two"},
        {"order": 3, "name": "PartUsage", "id": 1, "base": "Namespace", "language_section": ["7.11.2", 90],
         "model_section": ["8.3.11.3", 323], "description": ""},
    ],
    "enumerations": [
        {"name": "Kind", "native": "norvex::sysml::Kind", "header": "sysml.model/kind.hpp",
         "literals": [["in", "in", 0], ["do", "do_action", 1]], "language": "KerML",
         "language_section": ["7.3.4.2", 59], "model_section": ["8.3.3.1.5", 168], "description": ""},
        {"name": "Own", "native": "norvex::sysml::Own", "header": "sysml.model/own.hpp",
         "literals": [["none", "none", 0]], "doc": "Own"},
    ],
}


class Layout(unittest.TestCase):
    def test_wrap_cases(self):
        cases = [
            # A literal with spaces is one word and moves whole to the next line.
            ("aaaa " * 12 + "``is_individual = true`` end", 7,
             ["       " + "aaaa " * 11 + "aaaa", "       ``is_individual = true`` end"]),
            # A word wider than the line stands alone and may exceed the width.
            ("short ``" + "x" * 79 + "`` after", 7, ["       short", "       ``" + "x" * 79 + "``", "       after"]),
            # A no-break space joins its neighbours: the pair moves to the next line as one word.
            ("a " * 33 + "bb\u00a0cc", 7, ["       " + ("a " * 33).rstrip(), "       bb\u00a0cc"]),
        ]
        for text, indent, expected in cases:
            self.assertEqual(gen.wrap(text, " " * indent), expected, text)
        self.assertEqual(gen.words("x ``a b`` y"), ["x", "``a b``", "y"])

    def test_description_blocks(self):
        self.assertEqual(gen.description_lines("Para one\ncontinued.\n\n- item " + "w " * 40 + "\n- next\n\n== ==\nA  B\n== =="),
                         ["       Para one continued.", "",
                          "       - item " + "w " * 30 + "w",
                          "         " + ("w " * 9).rstrip(),
                          "       - next", "",
                          "       == ==", "       A  B", "       == =="])

    def test_forms(self):
        text = gen.specification_doc(DOCS, "owning_annotating_relationship", "KerML", "8.3.2.3.2", 147, "")
        self.assertTrue(text.startswith("\n    Implementation of ``owning_annotating_relationship`` defined in the\n"
                                        "    KerML specification.\n\n    **Specification**:\n\n"))
        self.assertTrue(text.endswith("\n    See section\n    `8.3.2.3.2 <https://host/k.pdf#page=147>`__\n"
                                      "    of the KerML specification for more details.\n  "))
        heading = gen.specification_doc(DOCS, "receiver_argument", "SysML", "8.3.17.15", 359, "D.").split("\n")
        self.assertEqual(heading[1:3], ["    Implementation of ``receiver_argument`` defined in the SysML",
                                        "    specification."])
        self.assertIn("\n\n       D.\n\n    See section\n", "\n".join(heading))
        self.assertEqual(gen.removed_doc(DOCS, "Alias for `is_constant`."),
                         "\n    Alias for `is_constant`.\n\n    Removed in 2025-04 specification, will be removed in a "
                         "future Norvex release.\n  ")
        self.assertEqual(gen.accessor_doc("x"), "Norvex specific accessor for manipulating ``x``.")
        self.assertEqual(gen.target_accessor_doc("x"), "Norvex specific accessor for manipulating the target of ``x``.")


class Render(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.files, cls.empty = gen.render(CLASSES, DOCS, METACLASSES)

    def test_registrations_in_creation_order_with_bases(self):
        self.assertIn('classes[0] = register_metaclass<sysml::Element>(core, ast_node, docs::Element::doc().data(), '
                      'sysml::Types::Element, "Element", "norvex::sysml::Element");',
                      self.files["py_model/classes_element.cpp"])
        units = "".join(self.files[f"py_model/classes_{k}.cpp"] for k in range(gen.UNITS))
        self.assertLess(units.index("sysml::Namespace>(core, classes[0]"), units.index("sysml::PartUsage>(core, classes[1]"))
        self.assertNotIn("sysml::Element>", units)

    def test_enumerations(self):
        header = self.files["py_model/enums.hpp"]
        self.assertIn("struct EnumLiterals<norvex::sysml::Kind> {\n  static constexpr std::array<EnumLiteral, 2> "
                      'literals{{{"in", 0}, {"do", 1}}};', header)
        self.assertIn("static_cast<std::uint8_t>(norvex::sysml::Kind::do_action) == 1", header)
        self.assertIn('#include "sysml.model/kind.hpp"', header)
        unit = self.files["py_model/enums.cpp"]
        self.assertLess(unit.index("bind_model_enumerations"), unit.index('register_enum<norvex::sysml::Kind>'))
        self.assertLess(unit.index("bind_sema_state"), unit.index('register_enum<norvex::sysml::Own>'))

    def test_holders(self):
        docs = self.files["py_model/docs.hpp"]
        self.assertIn('inline constexpr std::string_view children = "Braced \\"elements\\"."sv;', docs)
        self.assertIn("static constexpr std::string_view children() { return shared::children; }", docs)
        self.assertIn('dunder_getitem() { return "By name."sv; }', docs)
        self.assertIn('get_member() { return "One."sv; }', docs)
        self.assertIn('get_member_2() { return "Two."sv; }', docs)
        self.assertIn("manipulating ``result_expression``.", docs)
        self.assertIn("manipulating ``satisfaction subject``.", docs)
        self.assertIn("manipulating the target of ``general``.", docs)
        # The no-break space is kept as its UTF-8 bytes, and the hex escape cannot swallow the next letter.
        self.assertIn('holds\\xc2\\xa0" "data.', docs)
        # A member declared by Element keeps Element's section and its note.
        self.assertIn("`8.3.2.1.2 <https://host/k.pdf#page=140>`__\\n    of the KerML specification for more "
                      "details.\\n  \\n    Note.\\n", docs)
        self.assertIn("struct AstNode {", docs)

    def test_class_texts(self):
        element = gen.class_doc(DOCS, "Element", "KerML", ["7.2.2", 41], ["8.3.2.1.2", 138], "")
        self.assertEqual(element, "\n    Implementation of ``Element`` defined in the KerML specification.\n\n"
                                  "    **Specification**:\n\n    For language description, see section\n"
                                  "    `7.2.2 <https://host/k.pdf#page=41>`__\n    of the KerML specification. For "
                                  "more details on the model, see section\n    `8.3.2.1.2 <https://host/k.pdf#page=138>`__"
                                  "\n    of the KerML specification.\n  ")
        namespace = gen.class_doc(DOCS, "Namespace", "KerML", ["7.2.5", 46], ["8.3.2.4.5", 156],
                                  CLASSES["classes"][1]["description"])
        self.assertIn("**Specification**:\n\n       A ``Namespace`` holds\u00a0data.\n\n       - one\n       - two\n\n"
                      "    For language description", namespace)

    def test_empty_descriptions_are_listed(self):
        self.assertEqual(self.empty, ["Element", "PartUsage", "Kind"])


class Refusals(unittest.TestCase):
    def refused(self, change, message):
        classes = copy.deepcopy(CLASSES)
        change(classes)
        with self.assertRaises(gen.DataError) as caught:
            gen.render(classes, DOCS, METACLASSES)
        self.assertIn(message, str(caught.exception))

    def test_bad_rows_name_their_class(self):
        def set_field(index, key, value):
            return lambda c: c["classes"][index].__setitem__(key, value)
        self.refused(set_field(1, "id", 7), "Namespace: id 7 disagrees with metaclasses.json (2)")
        self.refused(set_field(2, "base", "Element"), "PartUsage: base Element disagrees with metaclasses.json (Namespace)")
        self.refused(set_field(1, "model_section", ["8.3", 0]), "Namespace: a section is")
        self.refused(lambda c: c["classes"].reverse(), "order")
        self.refused(lambda c: c["classes"].pop(), "classes missing from classes.json: PartUsage")
        self.refused(lambda c: c["classes"].append(dict(c["classes"][2], order=4, name="Nothing")),
                     "Nothing: no such metaclass")
        self.refused(lambda c: c["enumerations"][0]["literals"].reverse(), "Kind: literal values")


class RealCatalogue(unittest.TestCase):
    def test_the_repository_data_renders(self):
        classes = gen.load(os.path.join(ROOT, "bindings", "python", "data", "classes.json"))
        docs = gen.load(os.path.join(ROOT, "bindings", "python", "data", "docs.json"))
        metaclasses = gen.load(os.path.join(ROOT, "src", "sysml.model", "metaclasses.json"))
        files, _ = gen.render(classes, docs, metaclasses)
        self.assertEqual(sorted(files), sorted(gen.output_names()))
        units = "".join(files[f"py_model/classes_{k}.cpp"] for k in range(gen.UNITS))
        self.assertEqual(units.count("register_metaclass<"), 174)


if __name__ == "__main__":
    unittest.main()
