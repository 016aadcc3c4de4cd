"""Checks of tools/generate_py_properties.py over the real catalogue and property table: STD follows the
metamodel's generalizations, CHAINABLE sits on the specialization-like relationships, the rows of every
kind of the test-only data file become their registrations and signature texts, the binders split into
units, and malformed rows are refused naming their class and property."""

import copy
import json
import os
import sys
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "tools"))
import generate_metaclasses as metaclasses  # noqa: E402
import generate_py_classes as py_classes  # noqa: E402
import generate_py_properties as gen  # noqa: E402

ROWS = os.path.join(ROOT, "bindings", "python", "tests", "data", "properties", "rows.json")


def load(relative):
    with open(os.path.join(ROOT, relative), encoding="utf-8") as f:
        return f.read()


class Fixture:
    data = metaclasses.load(os.path.join(ROOT, "src/sysml.model/metaclasses.json"))
    table = load("src/sysml.model/properties.txt")
    classes = json.loads(load("bindings/python/data/classes.json"))
    docs = json.loads(load("bindings/python/data/docs.json"))

    @classmethod
    def render(cls, rows=None, table=None, **options):
        rows = rows if rows is not None else gen.load_rows([ROWS])
        return gen.render(rows, cls.classes, cls.docs, cls.data, table or cls.table, **options)


class StdAndChainable(unittest.TestCase):
    def test_std_reaches_the_metamodel_subtypes_outside_the_tree(self):
        _, classes = Fixture.render(({}, {}))
        std = {c["name"]: c["std"] for c in classes}
        self.assertEqual(len(std), 175)
        cases = {
            "Element": ["Element"],
            "Relationship": ["Relationship", "Association", "ConnectionDefinition", "Connector",
                             "ConnectorAsUsage", "FlowDefinition"],
            # FlowUsage is neither a Flow nor an ActionUsage in the class tree.
            "Step": ["Step", "ActionUsage", "ConstraintUsage", "Flow", "FlowUsage"],
            # SuccessionFlow derives from Flow, yet it is a Succession.
            "Succession": ["Succession", "SuccessionAsUsage", "SuccessionFlow", "SuccessionFlowUsage"],
            # Only the topmost: InterfaceDefinition comes through ConnectionDefinition.
            "AssociationStructure": ["AssociationStructure", "ConnectionDefinition"],
        }
        for name, expected in cases.items():
            self.assertEqual(std[name], expected, name)

    def test_chainable_classes(self):
        _, classes = Fixture.render(({}, {}))
        chainable = sorted(c["name"] for c in classes if c["chainable"])
        self.assertEqual(chainable, sorted(
            "Specialization Subclassification Subsetting Redefinition FeatureTyping TypeFeaturing FeatureInverting "
            "FeatureChaining ReferenceSubsetting Conjugation Intersecting Unioning Disjoining Differencing "
            "PortConjugation ConjugatedPortTyping CrossSubsetting".split()))
        files, _ = Fixture.render(({}, {}))
        text = "".join(files.values())
        self.assertIn("set_chainable(cls, sysml::Types::CrossSubsetting);", text)
        self.assertNotIn("set_chainable(cls, sysml::Types::Dependency);", text)

    def test_accepts_must_be_the_metamodel_closure(self):
        table = Fixture.table.replace("accepts=Step+,Flow+,ActionUsage+,FlowUsage+,ConstraintUsage+",
                                      "accepts=Step+,Flow+,ActionUsage+,ConstraintUsage+")
        with self.assertRaisesRegex(gen.DataError, "^Step: accepts= differs"):
            Fixture.render(({}, {}), table)


class Rows(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.files, cls.classes = Fixture.render()
        cls.text = "".join(cls.files.values())

    def test_units_and_binder_order(self):
        self.assertEqual(sorted(self.files), sorted(gen.output_names()))
        order = [c["name"] for c in json.loads(load("bindings/python/data/classes.json"))["classes"]]
        seen = []
        for k in range(gen.UNITS):
            unit = self.files[f"py_model/properties_{k}.cpp"]
            seen += [line.split("PyNode<sysml::")[1].split(">")[0] for line in unit.split("\n")
                     if line.startswith("    auto cls = ")]
        self.assertEqual(seen, order)
        self.assertTrue(all(self.files[f"py_model/properties_{k}.cpp"].count("bind_model_implementation(nb") > 10
                            for k in range(gen.UNITS)))

    def test_registrations_and_signatures(self):
        expected = [
            'cls.def_prop_rw("t_sema_state", &property_getter<sysml::Element, &p_Element_0_read>, '
            '&property_setter<sysml::Element, &p_Element_0_write, sysml::SemaState>, '
            'nb::for_getter(nb::sig("def t_sema_state(self) -> SemaState")), docs::Element::sema_state().data(), '
            'nb::for_setter(nb::sig("def t_sema_state(self, arg: SemaState, /) -> None")));',
            # The model read comes from the property table.
            "decltype(auto) p_Element_1_read(const sysml::Element& e) { return e.declared_name(); }",
            'nb::for_setter(nb::sig("def t_declared_name(self, arg: str | None) -> None")), '
            'nb::for_setter(nb::arg("arg").none()));',
            '&element_property_getter<sysml::Element, &p_Element_2_read>, nullptr, '
            'nb::for_getter(nb::sig("def t_scoped_owner(self) -> Element | None"))',
            "&member_view_getter<sysml::Element, &p_Element_3_range, sysml::Relationship, sysml::Comment, "
            "sysml::filters::RelationshipKinds<sysml::Types::OwningMembership, sysml::Types::Annotation>, "
            "PairEnd::related_element>",
            # Each view's table is checked as it is registered.
            "  check_member_view_types<sysml::Element, &p_Element_3_range, sysml::Relationship, sysml::Comment, ",
            'cls.def("t_renamed", &method_trampoline<sysml::Element, &p_Element_4_call, bool, '
            'std::optional<std::string>>, nb::sig("def t_renamed(self, upper: bool, suffix: str | None = ...) '
            '-> str | None"), nb::arg("upper"), nb::arg("suffix").none() = nb::none(), '
            'docs::Element::matches_qualified_name()',
            '&deprecated_property_getter<sysml::Element, &p_Element_5_read, "t_old_name is deprecated">, '
            '&deprecated_property_setter<sysml::Element, &p_Element_5_write, "t_old_name is deprecated", '
            'std::optional<StringID>>',
            # Mixins are templates over the class that carries them.
            "void bind_variation_mixin(PyNode<T>& cls) {",
            '&refusing_property_setter<T, &m_variation_0_write, "t_is_variation">',
            "inline decltype(auto) m_variation_0_read(const sysml::Definition& e) { return is_variation(e); }",
            'nb::sig("def try_set_t_is_variation(self, value: bool, /) -> bool")',
            "  bind_variation_mixin(cls);\n",
            # A documented mixin documents its rows with each carrying class's own holder.
            "template <class Docs, class T>\nvoid bind_documented_mixin(PyNode<T>& cls) {",
            "Docs::doc().data()",
            "  bind_documented_mixin<docs::PartUsage>(cls);\n",
        ]
        for text in expected:
            self.assertIn(text, self.text)

    def test_a_second_set_in_its_own_namespace(self):
        files, _ = Fixture.render(name="testing_properties", namespace="rows", includes=["extra.hpp"])
        self.assertEqual(sorted(files), sorted(gen.output_names("testing_properties")))
        self.assertIn('#include "extra.hpp"', files["py_model/testing_properties.hpp"])
        unit = files["py_model/testing_properties_0.cpp"]
        self.assertIn("namespace norvex::py::rows {", unit)
        self.assertIn("void bind_model_testing_properties_0([[maybe_unused]] nb::module_& core) {", unit)
        self.assertIn("norvex::py::rows::bind_model_implementation(core, cls);", unit)


class Refusals(unittest.TestCase):
    def refused(self, edit, message):
        rows = gen.load_rows([ROWS])
        rows = copy.deepcopy(rows)
        edit(rows[0], rows[1])
        with self.assertRaisesRegex(gen.DataError, message):
            Fixture.render(rows)

    def test_malformed_rows(self):
        def element_row(i, **changes):
            def edit(classes, mixins):
                classes["Element"]["rows"][i].update(changes)
            return edit

        def drop(i, column):
            def edit(classes, mixins):
                del classes["Element"]["rows"][i][column]
            return edit

        cases = [
            (element_row(0, kind="getter"), "^Element: unknown kind 'getter'"),
            (element_row(3, access="read-write", write="x"), "^Element.t_comments: a view getter has no setter"),
            (element_row(0, doc="Element.nothing"), "^Element.t_sema_state: no documentation docs::Element::nothing"),
            (element_row(1, property="nothing"), "^Element: Element declares no property nothing"),
            (element_row(1, property="ownedElement"), "ownedElement has no single-valued model read"),
            (element_row(2, python="t_sema_state"), "^Element: registered twice: t_sema_state"),
            (drop(0, "value"), "names its C\\+\\+ value type"),
            (drop(3, "relationships"), "a view names its relationships metaclass"),
            (element_row(3, type="list[Comment]"), "a view's type is LazyIterator"),
            (drop(5, "message"), "needs its warning message"),
            (element_row(0, python="Sema"), "is not a Python name"),
            (element_row(4, params=[{"name": "x", "type": "int"}]), "a parameter has name, type, cpp"),
        ]
        for edit, message in cases:
            with self.subTest(message=message):
                self.refused(edit, message)

    def test_unknown_class_and_mixin(self):
        self.refused(lambda c, m: c.update({"Nothing": {"rows": []}}), "rows for unknown classes: Nothing")
        self.refused(lambda c, m: c["Definition"].update({"mixins": ["other"]}), "^Definition: unknown mixin other")
        self.refused(lambda c, m: m["variation"]["rows"][1].update({"python": "set_it"}),
                     "a try_set twin is named try_set_")
        self.refused(lambda c, m: m["documented"]["rows"][0].update({"doc": "sema_state"}),
                     "^Namespace: no documentation docs::Namespace::sema_state for the mixin documented")


if __name__ == "__main__":
    unittest.main()
