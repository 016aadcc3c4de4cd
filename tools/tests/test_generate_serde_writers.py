"""The writer dispatch generator: one writer per concrete metaclass of the real catalogue, none for the
abstract ones, and every identifier without a writer sent to the common attributes."""

import contextlib
import io
import os
import re
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

import generate_metaclasses as metaclasses  # noqa: E402
import generate_serde_writers as gen  # noqa: E402
import property_table  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
ABSTRACT = {"Element", "Relationship", "Import", "AnnotatingElement", "LiteralExpression",
            "InstantiationExpression", "ConnectorAsUsage", "ControlNode", "LoopActionUsage", "Expose"}


class WriterDispatch(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.data = metaclasses.load(os.path.join(ROOT, "src", "sysml.model", "metaclasses.json"))
        with open(os.path.join(ROOT, "src", "sysml.model", "properties.txt"), encoding="utf-8") as f:
            blocks = property_table.parse(f.read(), cls.data, metaclasses.mask)
        with open(os.path.join(ROOT, "src", "sysml.serde", "writer_pending.txt"), encoding="utf-8") as f:
            cls.plans = gen.writer_plan(cls.data, blocks, gen.read_pending(f.read()))
        cls.declarations = gen.gen_declarations(cls.data)
        cls.dispatch = gen.gen_dispatch(cls.data)
        by_name = {p["name"]: p for p in cls.plans}
        cls.units = [gen.gen_unit([by_name[n] for n in names]) for names in gen.split_units(cls.plans)]

    def test_one_writer_per_concrete_metaclass_and_none_for_the_abstract_ones(self):
        declared = re.findall(r"void write_(\w+)\(const (\w+)& element\);", self.declarations)
        self.assertEqual(len(declared), 165)
        self.assertFalse({name for _, name in declared} & ABSTRACT)
        self.assertIn(("accept_action_usage", "AcceptActionUsage"), declared)
        self.assertIn(("feature_membership", "FeatureMembership"), declared)
        cases = re.findall(r"case Types::(\w+):\n\s+return write_(\w+)\(", self.dispatch)
        self.assertEqual([c for c, _ in cases], [name for _, name in declared])
        self.assertEqual({metaclasses.snake(c) for c, _ in cases}, {w for _, w in cases})

    def test_identifiers_without_a_writer_get_the_common_attributes(self):
        self.assertRegex(self.dispatch, r"default:\n\s+return write_common_attributes\(element\);")

    def test_every_writer_is_defined_once_across_units_of_similar_cost(self):
        defined = [w for unit in self.units for w in re.findall(r"void Accepter::write_(\w+)\(const \w+& ", unit)]
        declared = re.findall(r"void write_(\w+)\(", self.declarations)
        self.assertEqual(sorted(defined), sorted(declared))
        self.assertEqual(len(self.units), gen.WRITER_UNITS)
        sizes = {p["name"]: 1 + sum(len(g["scalars"]) + len(g["lists"]) for g in p["groups"]) for p in self.plans}
        weights = [sum(sizes[n] for n in names) for names in gen.split_units(self.plans)]
        self.assertLess(max(weights) - min(weights), max(sizes.values()))

    def test_the_build_compiles_every_unit(self):
        with open(os.path.join(ROOT, "src", "sysml.serde", "CMakeLists.txt"), encoding="utf-8") as f:
            last = re.search(r"foreach\(_unit RANGE 0 (\d+)\)", f.read())
        self.assertIsNotNone(last)
        self.assertEqual(int(last.group(1)) + 1, gen.WRITER_UNITS)

    def test_the_command_prints_the_pending_count_and_refuses_a_row_without_source(self):
        model = os.path.join(ROOT, "src", "sysml.model")
        with open(os.path.join(model, "properties.txt"), encoding="utf-8") as f:
            table = f.read()
        row = "isRecursive flag {is_recursive} [bool=false] <data is_recursive> e.is_recursive()"
        self.assertIn(row, table)
        without_source = table.replace(row, row.replace("[bool=false]", "[bool=false -]"))
        with tempfile.TemporaryDirectory() as out:
            def run(properties, pending_lines):
                paths = {}
                for name, text in (("properties.txt", properties), ("pending.txt", "\n".join(pending_lines) + "\n")):
                    paths[name] = os.path.join(out, name)
                    with open(paths[name], "w", encoding="utf-8") as f:
                        f.write(text)
                stdout, stderr = io.StringIO(), io.StringIO()
                with contextlib.redirect_stdout(stdout), contextlib.redirect_stderr(stderr):
                    rc = gen.main(["--metaclasses", os.path.join(model, "metaclasses.json"),
                                   "--properties", paths["properties.txt"], "--pending", paths["pending.txt"],
                                   "--include-dir", out, "--source-dir", out])
                return rc, stdout.getvalue(), stderr.getvalue()

            rc, stdout, _ = run(table, [])
            self.assertEqual((rc, stdout), (0, "JSON writer: 0 own attributes pending\n"))
            self.assertTrue(os.path.exists(os.path.join(out, gen.unit_name(gen.WRITER_UNITS - 1))))
            rc, stdout, _ = run(without_source, ["# a comment", "Import.isRecursive"])
            self.assertEqual((rc, stdout), (0, "JSON writer: 1 own attributes pending\n"))
            units = ""
            for k in range(gen.WRITER_UNITS):
                with open(os.path.join(out, gen.unit_name(k)), encoding="utf-8") as f:
                    units += f.read()
            self.assertIn("// isRecursive: no value source yet", units)
            rc, _, stderr = run(without_source, [])
            self.assertEqual(rc, 1)
            self.assertIn("Import.isRecursive: no value source, and not on the pending list", stderr)

    def test_units_split_by_weight_in_catalogue_order(self):
        plans = [{"name": n, "groups": [{"scalars": [0] * w, "lists": []}]}
                 for n, w in (("A", 9), ("B", 1), ("C", 1), ("D", 5), ("E", 3))]
        self.assertEqual(gen.split_units(plans, 2), [["A", "E"], ["B", "C", "D"]])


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
        self.assertEqual(sorted(name for name, _ in self.rows), sorted(self.concrete))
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


def small_catalogue(generals, writer=None, abstract=()):
    return {"metaclasses": [{"name": n, "abstract": n in abstract, "generals": g,
                             **({"writer": writer[n]} if writer and n in writer else {})}
                            for n, g in generals.items()]}


def small_blocks(text):
    blocks = []
    for line in text.strip().split("\n"):
        line = line.strip()
        if line.startswith("="):
            blocks.append({"name": line[1:].strip(), "rows": []})
        elif line:
            blocks[-1]["rows"].append(property_table.parse_row(line, blocks[-1], None, None))
    return blocks


class WriterPlan(unittest.TestCase):
    GENERALS = {"Element": [], "Relationship": ["Element"], "Thing": ["Element"],
                "Link": ["Thing", "Relationship"]}
    TABLE = """
        = Element
        = Relationship
        target elements {targets} [related_list] e.targets()
        isImplied flag {is_implied} [bool=false] e.implied()
        source elements {sources} [related_list] e.sources()
        = Thing
        isabel flag {isabel} [bool=false] e.isabel()
        isZeta element {is_zeta optional} [reference] e.is_zeta()
        items elements {items derived optional} [related_list] e.items()
        label optional_string {label optional} [optional_string] e.label()
        = Link
        label optional_string {label optional} [optional_string : e.link_label()] -
        ends elements {ends} [element_list] e.ends()
    """

    def plan(self, writer=None, table=None, pending=()):
        data = small_catalogue(self.GENERALS, writer, abstract=("Element", "Relationship"))
        return gen.writer_plan(data, small_blocks(table or self.TABLE), pending)

    def test_groups_in_chain_order_attributes_by_bytes_and_a_redeclared_attribute_in_the_nearer_group(self):
        plans = {p["name"]: p for p in self.plan({"Link": {"gates": ["Relationship.source"],
                                                            "relationship_form": "connector"}})}
        self.assertEqual(sorted(plans), ["Link", "Thing"])
        link = plans["Link"]
        self.assertEqual(link["form"], "connector")
        self.assertEqual([g["group"] for g in link["groups"]], ["Relationship", "Thing", "Link"])
        shape = [(g["group"], [a["name"] for a in g["scalars"]], [(a["name"], a["gated"]) for a in g["lists"]])
                 for g in link["groups"]]
        self.assertEqual(shape, [
            ("Relationship", ["isImplied"], [("source", True), ("target", False)]),
            ("Thing", ["isZeta", "isabel"], [("items", False)]),
            ("Link", ["label"], [("ends", False)]),
        ])
        self.assertEqual(link["groups"][2]["scalars"][0]["row"]["writer"]["source"], "e.link_label()")
        thing = plans["Thing"]
        self.assertEqual([a["name"] for g in thing["groups"] for a in g["scalars"]], ["isZeta", "isabel", "label"])
        self.assertEqual(plans["Thing"]["form"], "plain")

    def test_a_small_catalogue_gives_the_expected_writer_text(self):
        """The five steps; scalars by their kind inside the derived gate, lists through their steps inside the
        derived and redefinition gates; the connector form makes the owning related element always absent;
        a pending row is left out with a note."""
        table = self.TABLE.replace(
            "        source elements {sources} [related_list] e.sources()\n",
            "        source elements {sources} [related_list] e.sources()\n"
            "        owningRelatedElement element {owning_related_element optional} [reference] e.owner_end()\n"
            "        sized number {sized} [integer -] e.size()\n")
        table = table.replace("items elements {items derived optional} [related_list]",
                              "items elements {items derived optional} [relationship_list]")
        plans = {p["name"]: p for p in self.plan({"Link": {"gates": ["Relationship.source", "Thing.items"],
                                                            "relationship_form": "connector"}},
                                                  table, ("Relationship.sized",))}
        self.assertEqual(gen.gen_writer(plans["Link"]), """
void Accepter::write_link(const Link& element) {
  // The rows read the element as `e`, under its own class, so that a read the class lacks does
  // not compile.
  [[maybe_unused]] const auto& e = element;
  write_owner_attributes(element);
  {
    // Relationship
    if (const bool v = e.implied(); v != false || options_.include_default) queue_attribute(keys::Relationship::is_implied, v);
    write_null_attribute(element, keys::Relationship::owning_related_element);
    // sized: no value source yet
  }
  {
    // Thing
    write_optional_reference(element, keys::Thing::is_zeta, detail::as_element(e.is_zeta()));
    if (const bool v = e.isabel(); v != false || options_.include_default) queue_attribute(keys::Thing::isabel, v);
  }
  {
    // Link
    write_optional_text(element, keys::Link::label, detail::optional_text(e.link_label()));
  }
  flush_attributes();
  write_element_attributes(element);
  {
    // Relationship
    if (options_.include_redefined) {
      detail::write_visited_list<false>(*this, element, keys::Relationship::source, e.sources());
    }
    detail::write_visited_list<false>(*this, element, keys::Relationship::target, e.targets());
  }
  {
    // Thing
    if (options_.include_derived && options_.include_redefined) {
      detail::write_visited_list<true>(*this, element, keys::Thing::items, e.items());
    }
  }
  {
    // Link
    detail::write_element_list(*this, element, keys::Link::ends, e.ends());
  }
}
""")
        thing = gen.gen_writer(plans["Thing"])
        self.assertIn("write_optional_text(element, keys::Thing::label, detail::optional_text(e.label()));", thing)
        self.assertIn("if (options_.include_derived) {\n      detail::write_visited_list<true>", thing)

    def test_kinds_of_the_writer_text(self):
        cases = [
            ("v number {v} [integer] e.v()", "queue_integer(keys::Thing::v, static_cast<std::uint64_t>(e.v()));"),
            ("v number {v} [real] e.v()", "queue_real(element, keys::Thing::v, static_cast<double>(e.v()));"),
            ("v flag {v} [bool] e.v()", "queue_attribute(keys::Thing::v, static_cast<bool>(e.v()));"),
            ("v flag {v} [bool=true] e.v()",
             "if (const bool v = e.v(); v != true || options_.include_default) queue_attribute(keys::Thing::v, v);"),
            ("v enumeration {v} [enum=public : e.vis()] lib.x(e)",
             'if (const std::string_view text = detail::value_text(e.vis()); text != "public" || '
             "options_.include_default)\n  queue_attribute(keys::Thing::v, text);"),
            ("v enumeration {v optional} [optional_enum : e.dir()] lib.x(e)",
             "write_enum_attribute(element, keys::Thing::v, e.dir());"),
            ("v string {v} [text] e.v()", "queue_attribute(keys::Thing::v, detail::value_text(e.v()));"),
            ("v identifier {v} [related_id : e.m()] -", "queue_element_id(keys::Thing::v, detail::as_element(e.m()));"),
            ("v element {v} [always_present] e.v()",
             "if (const Element* target = detail::as_element(e.v())) write_reference(element, keys::Thing::v, *target);"),
            ("v elements {v} [kept_list : e] F{e}", "detail::write_featuring_types(*this, element, keys::Thing::v, e);"),
            ("v string_list {v} [text_list] t(e)", "detail::write_text_values(*this, element, keys::Thing::v, t(e));"),
        ]
        block = {"name": "Thing", "rows": []}
        for line, statement in cases:
            with self.subTest(line=line):
                row = property_table.parse_row(line, block, None, None)
                attr = {"name": row["name"], "block": "Thing", "row": row, "gated": False,
                        "kind": row["writer"]["kind"]}
                emit = gen._list if row["list"] else gen._scalar
                self.assertEqual(emit(attr), statement)
        row = property_table.parse_row("v enumeration {v} [text] lib.x(e)", block, None, None)
        with self.assertRaisesRegex(gen.SchemeError, r"^Thing\.v: the writer has no library cache"):
            gen._scalar({"name": "v", "block": "Thing", "row": row, "gated": False, "kind": "text"})

    def test_faulty_writer_data_is_refused_with_the_entry(self):
        no_source = self.TABLE.replace("[bool=false] e.isabel()", "[bool=false -] e.isabel()")
        cases = [
            ({"Link": {"gates": ["Missing.source"]}}, None, (), r"^Link: gate on 'Missing\.source', but Missing "),
            ({"Thing": {"gates": ["Relationship.source"]}}, None, (), r"^Thing: gate on 'Relationship\.source'"),
            ({"Link": {"gates": ["Thing.isabel"]}}, None, (), r"^Link: gate on the single-valued attribute 'Thing\.isabel'"),
            ({"Link": {"gates": ["Thing.nothing"]}}, None, (), r"^Link: gate on unknown attribute 'Thing\.nothing'"),
            ({"Link": {"gates": ["source"]}}, None, (), r"^Link: a gate is written Group\.attribute"),
            ({"Link": {"relationship_form": "bridge"}}, None, (), r"^Link: unknown relationship form 'bridge'"),
            ({"Thing": {"relationship_form": "association"}}, None, (),
             r"^Thing: the association form without a Relationship group"),
            ({"Link": {"gated": []}}, None, (), r"^Link: unknown writer data"),
            (None, no_source, (), r"^Thing\.isabel: no value source, and not on the pending list"),
            (None, None, ("Thing.isabel",), r"^Thing\.isabel: on the pending list but has a value source"),
            (None, None, ("Thing.gone",), r"^Thing\.gone: on the pending list but no such row"),
            (None, self.TABLE.replace(" [related_list] e.items()", " e.items()"), (), r"^Thing\.items: no writer column"),
        ]
        for writer, table, pending, message in cases:
            with self.subTest(message=message):
                with self.assertRaisesRegex(gen.SchemeError, message):
                    self.plan(writer, table, pending)
        self.assertEqual(len(self.plan(None, no_source, ("Thing.isabel",))), 2)

    def test_a_loop_in_the_generalizations_is_refused_with_the_entry(self):
        data = small_catalogue({"Element": [], "A": ["B"], "B": ["A"]})
        with self.assertRaisesRegex(gen.SchemeError, r"^A: generalizations loop: A -> B -> A$"):
            gen.writer_plan(data, small_blocks("= Element\n= A\n= B"))

    def test_the_writer_column_must_fit_the_row(self):
        block = {"name": "Thing", "rows": []}
        cases = [
            ("zeta flag {zeta} [related_list] e.zeta()", r"^Thing\.zeta: the list kind related_list on a single-valued row"),
            ("items elements {items} [reference] e.items()", r"^Thing\.items: the single-value kind reference on a list row"),
            ("zeta flag {zeta} [boolean] e.zeta()", r"^Thing\.zeta: unknown writer kind 'boolean'"),
            ("kind enumeration {kind} [enum] e.kind()", r"^Thing\.kind: the writer kind enum needs a value"),
            ("label string {label} [text=x] e.label()", r"^Thing\.label: the writer kind text takes no '=' value"),
            ("items elements {items} [filtered_list] e.items()", r"^Thing\.items: the writer kind filtered_list needs"),
            ("zeta flag {zeta} [bool=false] -", r"^Thing\.zeta: the writer reads the reflection read, but the row is not"),
            ("zeta flag {inherited} [bool=false] e.zeta()", r"^Thing\.zeta: an inherited row takes no writer column"),
            ("zeta flag {zeta} [bool=false e.zeta()", r"^Thing\.zeta: the writer column needs its closing"),
        ]
        for line, message in cases:
            with self.subTest(line=line):
                with self.assertRaisesRegex(property_table.DataError, message):
                    property_table.parse_row(line, block, None, None)
        row = property_table.parse_row("sel elements {sels} [filtered_list=flow_end : pick(e[0])] -", block, None, None)
        self.assertEqual(row["writer"], {"kind": "filtered_list", "default": None, "instance": "flow_end",
                                         "source": "pick(e[0])"})


class WriterPlanOfTheCatalogue(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        data = metaclasses.load(os.path.join(ROOT, "src", "sysml.model", "metaclasses.json"))
        with open(os.path.join(ROOT, "src", "sysml.model", "properties.txt"), encoding="utf-8") as f:
            blocks = property_table.parse(f.read(), data, metaclasses.mask)
        with open(os.path.join(ROOT, "src", "sysml.serde", "writer_pending.txt"), encoding="utf-8") as f:
            pending = gen.read_pending(f.read())
        cls.plans = {p["name"]: p for p in gen.writer_plan(data, blocks, pending)}

    def names(self, metaclass, step):
        return [a["name"] for g in self.plans[metaclass]["groups"] for a in g[step]]

    def test_one_plan_per_concrete_metaclass(self):
        self.assertEqual(len(self.plans), 165)

    def test_attribute_order_of_two_writers(self):
        self.assertEqual(self.names("ActorMembership", "scalars"), [
            "isImplied", "owningRelatedElement", "memberElement", "memberElementId", "memberName",
            "memberShortName", "membershipOwningNamespace", "visibility", "ownedMemberElement",
            "ownedMemberElementId", "ownedMemberName", "ownedMemberShortName", "ownedMemberFeature", "owningType",
            "ownedMemberParameter", "ownedActorParameter"])
        self.assertEqual(self.names("ActorMembership", "lists"),
                         ["ownedRelatedElement", "relatedElement", "source", "target"])
        self.assertEqual(self.names("AcceptActionUsage", "scalars")[-6:], [
            "individualDefinition", "isIndividual", "portionKind", "payloadArgument", "payloadParameter",
            "receiverArgument"])
        lists = self.names("AcceptActionUsage", "lists")
        self.assertEqual(lists[lists.index("variantMembership"):],
                         ["variantMembership", "behavior", "parameter", "occurrenceDefinition", "actionDefinition"])
        exhibit = self.names("ExhibitStateUsage", "lists")
        self.assertLess(exhibit.index("occurrenceDefinition"), exhibit.index("behavior"))

    def test_written_down_attribute_sequences_match_the_plans(self):
        """tools/tests/data/writer_sequences.txt: a "group G" line stands for the next run of attributes of
        group G (at least one), any other line for exactly the next attribute and its redefinition gate."""
        sequences = {}
        with open(os.path.join(ROOT, "tools", "tests", "data", "writer_sequences.txt"), encoding="utf-8") as f:
            for line in f:
                line = line.strip()
                if not line or line.startswith("#"):
                    continue
                if line.startswith("="):
                    current = sequences.setdefault(line[1:].strip(), [[], []])
                    step = 0
                elif line == "flush":
                    step = 1
                else:
                    current[step].append(line.split())
        self.assertGreaterEqual(len(sequences), 20)
        for metaclass, steps in sequences.items():
            plan = self.plans[metaclass]
            for step, rows in zip(("scalars", "lists"), steps):
                attrs = [(a["block"], a["name"], a["gated"]) for g in plan["groups"] for a in g[step]]
                with self.subTest(metaclass=metaclass, step=step):
                    at = 0
                    for row in rows:
                        if row[0] == "group":
                            self.assertLess(at, len(attrs), f"group {row[1]} after the last attribute")
                            self.assertEqual(attrs[at][0], row[1], f"at {attrs[at][1]}")
                            while at < len(attrs) and attrs[at][0] == row[1]:
                                at += 1
                        else:
                            self.assertLess(at, len(attrs), f"{row[0]} after the last attribute")
                            self.assertEqual((attrs[at][1], attrs[at][2]), (row[0], row[1] == "R"))
                            at += 1
                    self.assertEqual(attrs[at:], [])

    def test_redefinition_gates_and_relationship_forms_of_the_catalogue(self):
        def gated(metaclass):
            return {f"{a['block']}.{a['name']}" for g in self.plans[metaclass]["groups"] for a in g["lists"]
                    if a["gated"]}
        cases = [
            ("Dependency", "dependency", set()),
            ("FeatureTyping", "plain", {"Relationship.source", "Relationship.target"}),
            ("Association", "association", {"Relationship.source"}),
            ("ConnectionUsage", "connector", {"Relationship.source"}),
            ("Expression", "plain", {"Step.behavior"}),
            ("AnalysisCaseUsage", "plain", {"Step.behavior", "ActionUsage.actionDefinition"}),
            ("ActionUsage", "plain", set()),
            ("DecisionNode", "plain", set()),
            ("ExhibitStateUsage", "plain", set()),
            ("Documentation", "plain", {"AnnotatingElement.annotatedElement"}),
            ("Comment", "plain", set()),
            ("EnumerationUsage", "plain", {"AttributeUsage.attributeDefinition"}),
            ("MetadataUsage", "plain", {"ItemUsage.itemDefinition"}),
            ("RenderingUsage", "plain", {"PartUsage.partDefinition"}),
            ("PartUsage", "plain", set()),
        ]
        for metaclass, form, gates in cases:
            with self.subTest(metaclass=metaclass):
                self.assertEqual(self.plans[metaclass]["form"], form)
                self.assertEqual(gated(metaclass), gates)


if __name__ == "__main__":
    unittest.main()
