"""The metaclass generator: a small catalogue in, the expected declarations out, and malformed
catalogues refused with a message that names the entry."""

import copy
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

import generate_metaclasses as gen  # noqa: E402


def metaclass(i, name, specializes, abstract=False, **extra):
    m = {"id": i, "name": name, "package": "KerML::Root", "specializes": specializes,
         "generals": [specializes] if specializes else [], "abstract": abstract}
    if not abstract:
        m["items_per_block"] = 16
    m.update(extra)
    return m


# Element <- Relationship <- Membership <- ParameterMembership; Element <- Namespace <- Type <- Feature
# <- Loop (abstract, one slot) <- WhileLoop (one slot more); Expression is what the slots admit.
MINIMAL = {
    "metaclasses": [
        metaclass(0, "Element", None, abstract=True, class_header="sysml.model/types/element.hpp"),
        metaclass(1, "Relationship", "Element", abstract=True),
        metaclass(2, "Membership", "Relationship"),
        metaclass(3, "ParameterMembership", "Membership"),
        metaclass(4, "Namespace", "Element"),
        metaclass(5, "Type", "Namespace"),
        metaclass(6, "Feature", "Type"),
        metaclass(7, "Expression", "Feature"),
        metaclass(8, "Loop", "Feature", abstract=True),
        metaclass(9, "WhileLoop", "Loop"),
    ]
}
MEMBERS = {
    "flags": [
        {"name": "released", "owners": ["Element"], "byte": 0, "bits": [4], "default": 0, "doc": "not alive"},
        {"name": "visibility", "owners": ["Relationship"], "byte": 1, "bits": [5, 6], "default": 3,
         "values": {"private": 0, "protected": 1}, "doc": "the visibility"},
        {"name": "direction", "owners": ["Feature"], "byte": 1, "bits": [5, 6], "default": 3, "doc": "direction"},
        {"name": "evaluable", "owners": ["Expression"], "byte": 6, "bits": [4], "default": 0,
         "getter": "is_evaluable", "setter": "set_is_evaluable", "frozen_by": "fixed", "doc": "evaluable"},
        {"name": "fixed", "owners": ["Expression"], "byte": 6, "bits": [5], "default": 0, "doc": "fixed"},
    ],
    "metaclasses": {
        "Loop": {
            "slots": [{"name": "body_member", "relationship": "ParameterMembership", "element": "Expression",
                       "readers": [{"name": "body", "of": "element"}], "doc": "the body's membership"}],
            "visit_owned_c": ["body_member", "base"],
        },
        "WhileLoop": {
            "slots": [{"name": "until_member", "relationship": "ParameterMembership", "element": "Expression",
                       "handle": "until_argument_member", "doc": "the until condition's membership"}],
            "visit_owned_c": ["body_member", "until_member", "base"],
            "ranges": [{"name": "steps", "namespace": "member_ranges", "param": "Element", "walk": "owned_c",
                        "inherited": 1, "skip": 1}],
        },
        "Feature": {
            "ranges": [{"name": "steps", "namespace": "member_ranges", "param": "Element", "walk": "empty"},
                       {"name": "owned_loops", "walk": "owned_c", "relationship": "Membership", "element": "Loop"}],
        },
        "Element": {"ranges": [{"name": "owned_things", "member": True, "walk": "all_owned"}]},
        "Relationship": {"ranges": [{"name": "owned_things", "member": True, "walk": "empty"}]},
        "Membership": {"flag_defaults": {"visibility": "protected"},
                       "ranges": [{"name": "owned_things", "member": True, "walk": "empty"}]},
        "ParameterMembership": {"ranges": [{"name": "owned_things", "member": True, "walk": "owned_b"}]},
        "Expression": {
            "flag_defaults": {"evaluable": 1, "fixed": 1},
            "lists": [{"name": "notes", "alias": "NotesContainer", "relationships": ["Membership"],
                       "elements": ["Element"], "visit": "all_owned", "doc": "the notes"}],
            "visit_all_owned": ["base", "notes"],
        },
    },
}


def catalogue(mutate_metaclasses=None, mutate_members=None):
    data, members = copy.deepcopy(MINIMAL), copy.deepcopy(MEMBERS)
    if mutate_metaclasses:
        mutate_metaclasses(data)
    if mutate_members:
        mutate_members(members)
    return gen.check(data, members)


def generated(data):
    with tempfile.TemporaryDirectory() as root:
        files = gen.outputs(data, os.path.join(root, "include"), os.path.join(root, "src"), 2)
        return {os.path.relpath(path, root): make() for path, make in files.items()}


class GeneratedDeclarations(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.data = catalogue()
        cls.files = generated(cls.data)

    def file(self, name):
        return self.files[name]

    def test_flag_fields_become_named_constants_with_their_values(self):
        flags = self.file("include/sysml.model/generated/flags.hpp")
        self.assertIn("inline constexpr FlagField released{0, 4, 1};", flags)
        self.assertIn("inline constexpr FlagField visibility{1, 5, 2};", flags)
        self.assertIn("inline constexpr std::uint8_t visibility_protected = 1;", flags)

    def test_construction_bytes_follow_from_the_defaults_of_the_metaclass_and_its_ancestors(self):
        by_name = self.data["by_name"]
        # Every element starts with visibility and direction 3 in byte 1 (bits 5-6).
        self.assertEqual(by_name["Namespace"]["flags"], [0, 0x60, 0, 0, 0, 0, 0])
        self.assertEqual(by_name["Membership"]["flags"], [0, 0x20, 0, 0, 0, 0, 0])
        self.assertEqual(by_name["ParameterMembership"]["flags"], [0, 0x20, 0, 0, 0, 0, 0])
        self.assertEqual(by_name["Expression"]["flags"], [0, 0x60, 0, 0, 0, 0, 0x30])
        tables = self.file("src/metaclass_tables.cpp")
        self.assertIn("{0x00, 0x20, 0x00, 0x00, 0x00, 0x00, 0x00},  // Membership", tables)

    def test_a_generated_class_declares_its_slots_handles_readers_visit_and_reset(self):
        loop = self.file("include/sysml.model/generated/class/loop.hpp")
        self.assertIn("class Loop : public Feature {", loop)
        self.assertIn("Relationship* body_member() const noexcept { return body_member_; }", loop)
        self.assertIn("void set_body_member(Relationship* membership) noexcept { body_member_ = membership; }",
                      loop)
        self.assertIn("Relationship** body_slot() noexcept { return &body_member_; }", loop)
        self.assertIn("friend MemberAccessor<ParameterMembership, Expression, true> body_member(Loop& owner) noexcept;",
                      loop)
        self.assertIn("friend Expression* body(const Loop& owner) noexcept;", loop)
        self.assertIn("VisitAction visit_owned_c(ChildrenVisitor& visitor) const override;", loop)
        self.assertIn("void reset() override;", loop)
        self.assertIn("void clear_members() noexcept { body_member_ = nullptr; }", loop)
        self.assertIn("Relationship* body_member_ = nullptr;", loop)

    def test_a_visit_takes_inherited_slots_in_its_order_and_skips_the_listing_base(self):
        source = self.file("src/members/while_loop.cpp")
        visit = source[source.index("VisitAction WhileLoop::visit_owned_c"):]
        self.assertLess(visit.index("visit_one(visitor, body_member())"),
                        visit.index("visit_one(visitor, until_member())"))
        # Loop's own visit would visit the body again: the base is the class above Loop.
        self.assertIn("return Feature::visit_owned_c(visitor);", visit)
        self.assertIn("void WhileLoop::reset() {\n  clear_members();\n  Loop::reset();\n}", source)
        self.assertIn("until_argument_member(WhileLoop& owner) noexcept", source)

    def test_flag_accessors_honour_the_field_that_freezes_them(self):
        expression = self.file("include/sysml.model/generated/class/expression.hpp")
        self.assertIn("bool is_evaluable() const noexcept { return flag(flags::evaluable); }", expression)
        self.assertIn("if (!flag(flags::fixed)) set_flag(flags::evaluable, value);", expression)

    def test_a_list_is_declared_visited_in_its_place_and_emptied_by_the_reset(self):
        expression = self.file("include/sysml.model/generated/class/expression.hpp")
        self.assertIn("using NotesContainer = RelatedElements<Kinds<Membership>, Kinds<Element>>;", expression)
        self.assertIn("VisitAction visit_all_owned(ChildrenVisitor& visitor) const override;", expression)
        self.assertIn("void clear_members() noexcept { notes_.clear(); }", expression)
        source = self.file("src/members/expression.cpp")
        self.assertIn("  if (Feature::visit_all_owned(visitor) == VisitAction::Stop) return VisitAction::Stop;\n"
                      "  return visit_related_elements(visitor, notes());", source)

    def test_ranges_of_one_name_choose_by_the_most_specific_metaclass(self):
        header = self.file("include/sysml.model/generated/ranges.hpp")
        self.assertIn("MemberRangeRef steps(const Element& element) noexcept;", header)
        self.assertIn("Visitable<Membership, Loop> owned_loops(const Feature& element) noexcept;", header)
        source = self.file("src/ranges.cpp")
        self.assertIn("  if (element.is(Types::WhileLoop)) return {&element, member_selector(MemberGroup::owned_c, 1), "
                      "true, 1};\n  return {&element, member_selector(MemberGroup::empty), true};", source)

    def test_a_member_range_is_declared_once_and_chooses_where_it_differs(self):
        members = self.file("include/sysml.model/generated/members/element.inc")
        self.assertIn("MemberRangeRef owned_things() const noexcept;", members)
        self.assertNotIn("owned_things", self.file("include/sysml.model/generated/ranges.hpp"))
        source = self.file("src/ranges.cpp")
        body = source[source.index("MemberRangeRef Element::owned_things() const noexcept {"):]
        body = body[:body.index("\n}\n")]
        # Membership answers as Relationship does, so it needs no branch of its own.
        self.assertNotIn("Types::Membership)", body)
        self.assertLess(body.index("Types::ParameterMembership"), body.index("Types::Relationship"))
        self.assertIn("return {&element, member_selector(MemberGroup::all_owned), true};", body)

    def test_metamodel_masks_close_over_every_general_and_tree_masks_over_the_first(self):
        def mutate(data):
            # A WhileLoop is also an Expression in the metamodel, not in the tree.
            data["metaclasses"][9]["generals"] = ["Loop", "Expression"]
        data = catalogue(mutate_metaclasses=mutate)
        tables = generated(data)["src/metaclass_tables.cpp"]
        tree = tables.split("subtype_masks[metaclass_count]")[1].split("};")[0]
        metamodel = tables.split("metamodel_subtype_masks[metaclass_count]")[1].split("};")[0]
        expression_row = lambda text: next(line for line in text.split("\n") if line.endswith("// Expression"))
        self.assertIn('"0010000000"', expression_row(tree))
        self.assertIn('"1010000000"', expression_row(metamodel))
        feature_row = lambda text: next(line for line in text.split("\n") if line.endswith("// Feature"))
        self.assertIn('"1111000000"', feature_row(metamodel))

    def test_the_hand_written_element_class_is_included_not_generated(self):
        self.assertEqual(self.file("include/sysml.model/generated/class/element.hpp").splitlines()[-1],
                         '#include "sysml.model/types/element.hpp"')


class RefusedCatalogues(unittest.TestCase):
    def refused(self, message, **mutations):
        with self.assertRaises(gen.DataError) as caught:
            catalogue(**mutations)
        self.assertIn(message, str(caught.exception))

    def test_unknown_supertype(self):
        def mutate(data):
            data["metaclasses"][6]["specializes"] = "Typ"
        self.refused("Feature specializes unknown Typ", mutate_metaclasses=mutate)

    def test_generals_that_do_not_start_with_the_supertype_are_unknown_repeated_or_cyclic(self):
        cases = [
            (lambda d: d["metaclasses"][7].update(generals=["Loop", "Feature"]),
             "Expression: the first of generals must be specializes (Feature)"),
            (lambda d: d["metaclasses"][7].update(generals=["Feature", "Fature"]), "Expression: unknown general Fature"),
            (lambda d: d["metaclasses"][7].update(generals=["Feature", "Feature"]), "Expression: a general is listed twice"),
            (lambda d: d["metaclasses"][5].update(generals=["Namespace", "Expression"]), "cycle of generals through"),
            (lambda d: d["metaclasses"][0].update(generals=["Namespace"]), "Element: the first of generals"),
            (lambda d: d["metaclasses"][4].pop("generals"), "Namespace: generals must be a list"),
        ]
        for mutate, message in cases:
            with self.subTest(message=message):
                self.refused(message, mutate_metaclasses=mutate)

    def test_duplicate_slot_in_a_subclass(self):
        def mutate(members):
            members["metaclasses"]["WhileLoop"]["slots"][0]["name"] = "body_member"
        self.refused("WhileLoop: slot body_member: duplicate slot", mutate_members=mutate)

    def test_duplicate_slot_in_one_class(self):
        def mutate(members):
            slots = members["metaclasses"]["Loop"]["slots"]
            slots.append(copy.deepcopy(slots[0]))
        self.refused("Loop: slot body_member: duplicate slot", mutate_members=mutate)

    def test_flag_bits_overlapping_on_a_metaclass_that_carries_both(self):
        def mutate(members):
            members["flags"][2]["owners"] = ["Membership"]
        self.refused("flag fields visibility and direction overlap in byte 1 on Membership", mutate_members=mutate)

    def test_overlapping_fields_of_unrelated_metaclasses_that_disagree_on_the_header_default(self):
        def mutate(members):
            members["flags"][2]["default"] = 1
        self.refused("flag field direction: its default disagrees with another field on the same bits of byte 1",
                     mutate_members=mutate)

    def test_overlapping_bits_of_unrelated_metaclasses_are_accepted(self):
        data = catalogue()
        self.assertEqual(data["flags"]["direction"]["byte"], data["flags"]["visibility"]["byte"])

    def test_a_visit_that_forgets_an_inherited_slot(self):
        def mutate(members):
            members["metaclasses"]["WhileLoop"]["visit_owned_c"] = ["until_member", "base"]
        self.refused("WhileLoop: visit_owned_c must order exactly the visited members (missing ['body_member']",
                     mutate_members=mutate)

    def test_a_default_that_does_not_fit_its_field(self):
        def mutate(members):
            members["metaclasses"]["Expression"]["flag_defaults"]["evaluable"] = 2
        self.refused("Expression: value 2 of evaluable does not fit in 1 bit(s)", mutate_members=mutate)

    def test_a_default_on_a_metaclass_that_does_not_carry_the_field(self):
        def mutate(members):
            members["metaclasses"]["Namespace"] = {"flag_defaults": {"evaluable": 1}}
        self.refused("Namespace does not carry the flag field evaluable", mutate_members=mutate)

    def test_a_slot_of_an_unknown_element_kind(self):
        def mutate(members):
            members["metaclasses"]["Loop"]["slots"][0]["element"] = "Expresion"
        self.refused("Loop: slot body_member: unknown element metaclass Expresion", mutate_members=mutate)

    def test_a_missing_package(self):
        def mutate(data):
            del data["metaclasses"][3]["package"]
        self.refused("ParameterMembership: package must be", mutate_metaclasses=mutate)

    def test_construction_bytes_written_as_numbers(self):
        def mutate(data):
            data["metaclasses"][4]["construction_flags"] = [0] * 7
        self.refused("Namespace: construction flags follow from the flag defaults", mutate_metaclasses=mutate)


class Keywords(unittest.TestCase):
    def with_keywords(self, keywords):
        def mutate(data):
            for m in data["metaclasses"]:
                if m["name"] in keywords:
                    m["keyword"] = keywords[m["name"]]
        return catalogue(mutate_metaclasses=mutate)

    def test_keywords_none_and_names_by_identifier(self):
        table = generated(self.with_keywords({"Feature": "", "Namespace": "use case def"}))[
            "include/sysml.model/generated/keywords.hpp"]
        rows = [line.strip() for line in table.splitlines() if line.startswith('    "')]
        self.assertEqual(len(rows), len(MINIMAL["metaclasses"]))
        self.assertEqual(rows[0], '"Element",  // Element (name)')
        self.assertIn('"use case def",  // Namespace', rows)
        self.assertIn('"",  // Feature', rows)

    def test_refused_keywords(self):
        for keyword in ["Part", "part  def", " part", "part ", "part-def", 3]:
            with self.subTest(keyword=keyword):
                data = self.with_keywords({"Feature": keyword})
                with self.assertRaises(gen.DataError) as caught:
                    generated(data)
                self.assertIn("Feature: keyword must be lower-case words", str(caught.exception))


class VisualisationRules(unittest.TestCase):
    RULES = {"Membership": "relationship", "ParameterMembership": "relationship", "Namespace": "namespace",
             "Type": "type", "Feature": "type", "Expression": "type", "WhileLoop": "type"}

    def with_rules(self, **changes):
        def mutate(data):
            rules = {**self.RULES, **changes}
            for m in data["metaclasses"]:
                if rules.get(m["name"]) is not None:
                    m["viz_rule"] = rules[m["name"]]
        return catalogue(mutate_metaclasses=mutate)

    def test_the_table_has_one_row_per_identifier_and_abstract_ones_draw_nothing(self):
        table = generated(self.with_rules())["include/sysml.model/generated/viz_rules.hpp"]
        rows = [line.split("//")[1].strip() for line in table.splitlines() if line.startswith("    VizRule::")]
        self.assertEqual(len(rows), len(MINIMAL["metaclasses"]))
        self.assertIn("    VizRule::none,  // Element (abstract)\n", table)
        self.assertIn("    VizRule::namespace_,  // Namespace\n", table)
        self.assertIn("    VizRule::relationship,  // ParameterMembership\n", table)

    def test_a_catalogue_without_rules_has_no_table(self):
        self.assertNotIn("include/sysml.model/generated/viz_rules.hpp", generated(catalogue()))

    def test_refused_rules(self):
        cases = [
            ({"Namespace": None}, "Namespace: viz_rule must be one of"),
            ({"Namespace": "nodes"}, "Namespace: viz_rule must be one of"),
            ({"Membership": "type"}, "Membership: viz_rule type needs a Type"),
            ({"Feature": "comment"}, "Feature: viz_rule comment needs a Comment"),
            ({"Loop": "type"}, "Loop: an abstract metaclass has no viz_rule"),
        ]
        for changes, message in cases:
            with self.subTest(changes=changes):
                data = self.with_rules(**changes)
                with self.assertRaises(gen.DataError) as caught:
                    generated(data)
                self.assertIn(message, str(caught.exception))

    def test_owning_memberships_and_only_they_are_transparent(self):
        root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
        data = gen.load(os.path.join(root, "src", "sysml.model", "metaclasses.json"))
        data["by_name"]["FeatureValue"]["viz_rule"] = "relationship"
        with self.assertRaises(gen.DataError) as caught:
            gen.gen_viz_rules_hpp(data)
        self.assertIn("FeatureValue: owning memberships and only they are transparent", str(caught.exception))
        data["by_name"]["FeatureValue"]["viz_rule"] = "transparent"
        data["by_name"]["Membership"]["viz_rule"] = "transparent"
        with self.assertRaises(gen.DataError) as caught:
            gen.gen_viz_rules_hpp(data)
        self.assertIn("Membership: viz_rule transparent needs a OwningMembership", str(caught.exception))


ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


class RealCatalogue(unittest.TestCase):
    def test_the_catalogue_of_the_tree_is_accepted(self):
        root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
        data = gen.load(os.path.join(root, "src", "sysml.model", "metaclasses.json"))
        self.assertEqual(len(data["metaclasses"]), 175)
        self.assertEqual(data["by_name"]["Element"]["flags"], [0x00, 0x60, 0x04, 0x00, 0xD7, 0x03, 0x00])

    def test_the_kept_sets_of_the_writer_are_metamodel_closures(self):
        data = gen.load(os.path.join(ROOT, "src", "sysml.model", "metaclasses.json"))
        by_name = data["by_name"]
        names = lambda ids: {data["metaclasses"][i]["name"] for i in ids}
        self.assertEqual(sum(len(m["generals"]) > 1 for m in data["metaclasses"]), 34)
        cases = [
            ("Association", {"FlowDefinition", "ConnectionDefinition", "Interaction"}, set()),
            ("Interaction", {"FlowDefinition"}, {"Association"}),
            ("AssociationStructure", {"ConnectionDefinition", "InterfaceDefinition", "AllocationDefinition"}, set()),
            ("Invariant", {"AssertConstraintUsage", "SatisfyRequirementUsage"}, {"ConstraintUsage"}),
            ("Expose", {"MembershipExpose", "NamespaceExpose"}, {"Import"}),
        ]
        for general, kept, left_out in cases:
            with self.subTest(general=general):
                subtypes = names(by_name[general]["metamodel_subtypes"])
                self.assertLessEqual(kept, subtypes)
                self.assertFalse(left_out & subtypes)
                self.assertLessEqual(names(by_name[general]["subtypes"]), subtypes)

    def test_hand_written_reflection_kind_sets_equal_the_metamodel_masks(self):
        sys.path.insert(0, os.path.join(ROOT, "tools"))
        import property_table
        data = gen.load(os.path.join(ROOT, "src", "sysml.model", "metaclasses.json"))
        with open(os.path.join(ROOT, "src", "sysml.model", "properties.txt"), encoding="utf-8") as f:
            text = f.read()
        blocks = property_table.parse(text, data, gen.mask)
        written = {line.split()[1] for line in text.split("\n") if line.startswith("=") and "accepts=" in line}
        self.assertTrue(written)
        for block in blocks:
            if block["name"] not in written:
                continue
            with self.subTest(metaclass=block["name"]):
                m = data["by_name"][block["name"]]
                self.assertEqual(block["mask"], gen.mask(m["metamodel_subtypes"], len(data["metaclasses"])))


if __name__ == "__main__":
    unittest.main()
