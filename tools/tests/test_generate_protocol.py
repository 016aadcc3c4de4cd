"""Tests of the protocol record generator: the member grammar, the flags, and the rows it rejects."""

import contextlib
import io
import pathlib
import sys
import tempfile
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1]))

import generate_protocol as gp  # noqa: E402


def component(rows, enumerations=(), namespace="norvex::protocol::lsp", known=()):
    """Builds a component from record rows given as (name, members, flags) triples."""
    with tempfile.TemporaryDirectory() as directory:
        path = pathlib.Path(directory) / "family.tsv"
        path.write_text("".join(f"{n}\t{m}\t{f}\n" for n, m, f in rows), encoding="utf-8")
        records = gp.read_records(path)
        enum_path = pathlib.Path(directory) / "enumerations.tsv"
        enum_path.write_text("".join("\t".join(row) + "\n" for row in enumerations), encoding="utf-8")
        enums = gp.read_enumerations(enum_path)
    return gp.Component(namespace, records, enums, list(known), [])


def plan(members, flags="", extra_rows=()):
    """The C++ type and kind of each member of one record named R."""
    built = component([("R", members, flags), *extra_rows], enumerations=[("Kind", "integer", "One=1")])
    return [(p.key, p.cpp, p.kind) for p in built.plan(built.by_name["R"])]


class MemberGrammar(unittest.TestCase):
    def test_member_kinds(self):
        cases = [
            ("a: integer", ("a", "std::int64_t", "required")),
            ("a: uinteger", ("a", "std::uint64_t", "required")),
            ("a: decimal", ("a", "double", "required")),
            ("a: boolean", ("a", "bool", "required")),
            ("a: string", ("a", "std::pmr::string", "required")),
            ("a: DocumentUri", ("a", "boost::urls::url", "required")),
            ("a: URI", ("a", "boost::urls::url", "required")),
            ("a: LSPObject", ("a", "::norvex::protocol::LSPObject", "required")),
            ("a: `ProgressToken`", ("a", "::norvex::protocol::ProgressToken", "required")),
            ("a?: string", ("a", "std::optional<std::pmr::string>", "optional")),
            ("a?: string | null", ("a", "std::optional<std::pmr::string>", "optional")),
            ("a: string | null", ("a", "std::optional<std::pmr::string>", "nullable")),
            ("a?: string | boolean", ("a", "std::variant<std::monostate, std::pmr::string, bool>", "optional_variant")),
            ("a: string | boolean", ("a", "std::variant<std::pmr::string, bool>", "required")),
            ("a: string | boolean | null", ("a", "std::variant<std::monostate, std::pmr::string, bool>", "nullable_variant")),
            ("a: string[]", ("a", "std::pmr::vector<std::pmr::string>", "required")),
            ("a: string[][]", ("a", "std::pmr::vector<std::pmr::vector<std::pmr::string>>", "required")),
            ("a?: (integer | null)[]", ("a", "std::optional<std::pmr::vector<std::optional<std::int64_t>>>", "optional")),
            ("a: (string | Kind)[]", ("a", "std::pmr::vector<std::variant<std::pmr::string, Kind>>", "required")),
            ("a: [uinteger, uinteger]", ("a", "std::tuple<std::uint64_t, std::uint64_t>", "required")),
            ("a: {[key: DocumentUri]: string[]}", ("a", "::norvex::protocol::UrlMap<std::pmr::vector<std::pmr::string>>", "required")),
            ("a?: {[key: string]: R2}", ("a", "std::optional<::norvex::protocol::StringMap<R2>>", "optional")),
            ("a: LSPAny", ("a", "::norvex::protocol::LSPAny", "required")),
            ("a?: LSPAny", ("a", "std::optional<::norvex::protocol::LSPAny>", "optional")),
            ("a: Kind", ("a", "Kind", "required")),
        ]
        for members, expected in cases:
            with self.subTest(members=members):
                self.assertEqual(plan(members, extra_rows=[("R2", "x?: string", "")]), [expected])

    def test_literal_members_store_nothing(self):
        built = component([("R", 'kind: "create"; uri: DocumentUri', "")])
        plans = built.plan(built.by_name["R"])
        self.assertEqual((plans[0].kind, plans[0].literal, plans[0].field), ("literal", "create", ""))
        self.assertEqual(plans[1].key, "uri")

    def test_members_keep_their_order_and_keywords_get_a_suffix(self):
        built = component([("R", "default: boolean; new?: string; b: integer", "")])
        self.assertEqual([(p.key, p.field) for p in built.plan(built.by_name["R"])],
                         [("default", "default_"), ("new", "new_"), ("b", "b")])

    def test_no_members(self):
        for text in ("", "(none)", "(none of its own)"):
            with self.subTest(text=text):
                self.assertEqual(gp.parse_members(text), [])

    def test_free_json_members_read_through_the_shared_hooks(self):
        built = component([("R", "a: LSPAny; b?: LSPAny", "")])
        hooks = [p.hook for p in built.plan(built.by_name["R"])]
        self.assertEqual(hooks, ["::norvex::protocol::read_any_member", "::norvex::protocol::read_optional_any_member"])

    def test_required_integers_read_through_the_shared_hooks(self):
        built = component([("R", "a: integer; b: uinteger; c?: integer; d: integer | null", "")])
        hooks = [p.hook for p in built.plan(built.by_name["R"])]
        self.assertEqual(hooks, ["::norvex::protocol::read_integer_member", "::norvex::protocol::read_uinteger_member",
                                 "", ""])

    def test_bad_member_texts_are_rejected(self):
        bad = [
            "a integer",  # no colon
            "a: ",  # no type
            "a: integer b: string",  # no separator
            "a: (integer",  # unbalanced
            "a: [integer]",  # a tuple of one
            "a: integer |",  # dangling or
            "a: null",  # null alone
            'a?: "x"',  # optional literal
            'a: "x" | string',  # literal in an or-type
            'a: "x"[]',  # array of a literal
            "a: {[key: integer]: string}",  # map key
            "a: integer; a: string",  # twice
            "a: integer @",  # stray character
            "1a: integer",  # not a name
        ]
        for text in bad:
            with self.subTest(text=text):
                with self.assertRaises(gp.RowError):
                    gp.parse_members(text)


class Flags(unittest.TestCase):
    def test_flags(self):
        self.assertEqual(
            gp.parse_flags("params extends=A,B mixins=M struct=protocol/x.hpp pointer=p defaulted=d reader=l:ns::f "
                           "literal=O.p#1 select=range:A"),
            {"params": True, "extends": ["A", "B"], "mixins": ["M"], "struct": "protocol/x.hpp",
             "pointer": ["p"], "defaulted": ["d"], "reader": {"l": "ns::f"}, "literal": "O.p#1",
             "select": ("range", "A")},
        )

    def test_literal_and_select_flags(self):
        built = component([
            ("Owner", "cells?: OwnerCells[]; either?: boolean | OwnerEither | OwnerEither0", ""),
            ("OwnerCells", "language: string", "literal=Owner.cells"),
            ("OwnerEither", "a: string", "literal=Owner.either"),
            ("OwnerEither0", "b: string", "literal=Owner.either#1"),
            ("Change0", "range: string", "literal=Change#0"),
            ("Change1", "text: string", "literal=Change#1"),
            ("Change", "= Change0 | Change1", "select=range:Change0"),
        ])
        self.assertEqual(built.by_name["Change"].flags["select"], ("range", "Change0"))
        bad = [
            [("Owner", "cells?: Wrong[]", ""), ("Wrong", "a: string", "literal=Owner.cells")],
            [("Owner", "cells?: string", ""), ("OwnerCells", "a: string", "literal=Owner.cells")],
            [("Owner", "x?: string", ""), ("OwnerCells", "a: string", "literal=Owner.cells")],
            [("A", "a: string", ""), ("B", "b: string", ""), ("C", "= A | B", "select=a:Other")],
            [("A", "a: string", "select=a:A")],
            [("A", "a: string", ""), ("C", "= A | string", "params")],
        ]
        for rows in bad:
            with self.subTest(rows=rows):
                with self.assertRaises(gp.RowError):
                    component(rows)

    def test_bad_flags_are_rejected(self):
        for text in ("unknown", "params=1", "extends", "extends=A extends=B", "reader=nofunction", "reader=a:b c",
                     "select=range", "select=:A", "literal"):
            with self.subTest(text=text):
                with self.assertRaises(gp.RowError):
                    gp.parse_flags(text)

    def test_mixins_come_before_own_members_and_bases_stay_apart(self):
        built = component([
            ("Mixin", "workDoneToken?: ProgressToken", ""),
            ("Base", "textDocument: string", ""),
            ("R", "position: uinteger", "extends=Base mixins=Mixin params"),
        ])
        record = built.by_name["R"]
        self.assertEqual([p.key for p in built.plan(record)], ["workDoneToken", "position"])
        self.assertEqual(record.bases, ["Base"])
        self.assertTrue(record.flags["params"])

    def test_pointer_defaulted_and_reader_flags(self):
        rows = [("Options", "flag?: boolean", "")]
        self.assertEqual(plan("parent?: R", "pointer=parent"),
                         [("parent", "std::optional<std::unique_ptr<R>>", "optional")])
        self.assertEqual(plan("o: Options", "defaulted=o", rows), [("o", "Options", "defaulted")])
        built = component([("R", "label: string | [uinteger, uinteger]", "reader=label:read_label")])
        self.assertEqual(built.plan(built.by_name["R"])[0].hook, "read_label")

    def test_rows_that_do_not_fit_are_rejected(self):
        bad = [
            [("R", "a: Unknown", "")],
            [("R", "a: string", "extends=Missing")],
            [("R", "a: string", "mixins=Missing")],
            [("R", "a?: string", "pointer=a")],
            [("R", "a: R", "pointer=a")],
            [("O", "x?: string", ""), ("R", "a?: O", "defaulted=a")],
            [("R", "a: string", "defaulted=a")],
            [("R", "a: string", "reader=b:f")],
            [("R", "a: string", "reader=a")],
            [("R", "a: string", ""), ("R", "b: string", "")],
            [("R", "a: R", "")],
            [("A", "b: B", ""), ("B", "a: A", "")],
            [("M", "a: string", ""), ("R", "a: string", "mixins=M")],
            [("string", "a: string", "")],
            [("B", "a: string", ""), ("R", "b: string", "extends=B struct=x.hpp")],
        ]
        for rows in bad:
            with self.subTest(rows=rows):
                with self.assertRaises(gp.RowError):
                    component(rows).sorted_records()

    def test_records_are_ordered_by_what_they_hold_by_value(self):
        built = component([
            ("Outer", "inner: Inner; list: Later[]", ""),
            ("Later", "outer?: Outer", ""),
            ("Inner", "x: string", ""),
            ("Tree", "children?: Tree[]", ""),
            ("Alias", "= Inner | string", ""),
        ])
        order = [r.name for r in built.sorted_records()]
        self.assertLess(order.index("Inner"), order.index("Outer"))
        self.assertLess(order.index("Outer"), order.index("Later"))
        self.assertLess(order.index("Inner"), order.index("Alias"))

    def test_types_of_other_namespaces_are_qualified(self):
        with tempfile.TemporaryDirectory() as directory:
            base = pathlib.Path(directory) / "base.tsv"
            base.write_text("Range\tstart: uinteger\n", encoding="utf-8")
            known = [("norvex::protocol", gp.read_records(base))]
        built = component([("R", "range: Range; local?: R2", ""), ("R2", "x: string", "")], known=known)
        self.assertEqual([p.cpp for p in built.plan(built.by_name["R"])],
                         ["::norvex::protocol::Range", "std::optional<R2>"])


class Enumerations(unittest.TestCase):
    def test_rows(self):
        built = component([], enumerations=[("Markup", "string", 'PlainText="plaintext" Empty=""'),
                                            ("Watch", "integer", "Create=1 Delete=4")])
        self.assertEqual([(e.name, e.kind, e.values) for e in built.enumerations],
                         [("Markup", "string", [("PlainText", "plaintext"), ("Empty", "")]),
                          ("Watch", "integer", [("Create", 1), ("Delete", 4)])])

    def test_flags(self):
        with tempfile.TemporaryDirectory() as directory:
            path = pathlib.Path(directory) / "enumerations.tsv"
            path.write_text('Encoding\tstring\tUTF8="utf-8"\tunknown=Unknown\n'
                            "Reason\tinteger\tManual=1\tdeclared=core/x.hpp\n", encoding="utf-8")
            encoding, reason = gp.read_enumerations(path)
        self.assertEqual((encoding.unknown, encoding.declared), ("Unknown", ""))
        self.assertEqual((reason.unknown, reason.declared), ("", "core/x.hpp"))
        source = gp.enumeration_source("ns", "h.hpp", [encoding], "e.tsv")
        self.assertIn("return Encoding::Unknown;", source)
        header = gp.enumeration_header("ns", [encoding, reason], "e.tsv")
        self.assertIn("UTF8 = 0, Unknown = 1", header)
        self.assertNotIn("enum class Reason", header)
        for flags in ("unknown=UTF8", "declared=x.hpp", "unknown=", "other=1"):
            with self.subTest(flags=flags):
                with tempfile.TemporaryDirectory() as directory:
                    path = pathlib.Path(directory) / "enumerations.tsv"
                    path.write_text(f'Encoding\tstring\tUTF8="utf-8"\t{flags}\n', encoding="utf-8")
                    with self.assertRaises(gp.RowError):
                        gp.read_enumerations(path)

    def test_bad_rows_are_rejected(self):
        bad = [
            ("E", "float", "A=1"),
            ("E", "integer", 'A="a"'),
            ("E", "string", "A=1"),
            ("E", "integer", "A=256"),
            ("E", "integer", "A=1 A=2"),
            ("E", "integer", "A=1 B=1"),
            ("E", "string", ""),
        ]
        for row in bad:
            with self.subTest(row=row):
                with self.assertRaises(gp.RowError):
                    component([], enumerations=[row])


class MethodTable(unittest.TestCase):
    def read(self, text):
        with tempfile.TemporaryDirectory() as directory:
            path = pathlib.Path(directory) / "methods.tsv"
            path.write_text(text, encoding="utf-8")
            return gp.read_methods(path)

    def test_rows_and_method_types(self):
        rows = self.read("A\tR | null\tresult\ttextDocument/hover\twrites\n"
                         "A\tR2\tparams,result\tx/resolve\treads,writes\n"
                         "B\tR2\tparams\ttextDocument/hover\treads\n")
        built = component([("R", "a?: string", ""), ("R2", "b?: string", "")])
        types, methods = gp.method_catalogue(built, rows)
        self.assertEqual(types, ["std::optional<::norvex::protocol::lsp::R>", "::norvex::protocol::lsp::R2"])
        self.assertEqual(methods["textDocument/hover"], {"result": types[0], "params": types[1]})
        self.assertEqual(methods["x/resolve"], {"params": types[1], "result": types[1]})
        self.assertEqual(gp.method_struct_name("textDocument/semanticTokens/full/delta"), "TextDocumentSemanticTokensFullDelta")

    def test_bad_rows_are_rejected(self):
        for text in ("A\tR\tanswer\tm\t-\n", "A\tR\tresult\tm\tsometimes\n", "A\tR\tresult\tm\n",
                     "1\tR\tresult\tm\t-\n", "A\tR[\tresult\tm\t-\n", "A\tR\tresult\tbad name\t-\n"):
            with self.subTest(text=text):
                with self.assertRaises(gp.RowError):
                    self.read(text)
        built = component([("R", "a?: string", ""), ("R2", "b?: string", "")])
        for text in ("A\tR\tresult\tm\t-\nA\tR2\tresult\tm\t-\n", "A\tUnknown\tresult\tm\t-\n"):
            with self.subTest(text=text):
                with self.assertRaises(gp.RowError):
                    gp.method_catalogue(built, self.read(text))


class Driver(unittest.TestCase):
    def run_main(self, directory, rows, extra=()):
        records = pathlib.Path(directory) / "family.tsv"
        records.write_text(rows, encoding="utf-8")
        arguments = ["--namespace", "norvex::protocol::lsp", "--header-dir", "protocol.lsp",
                     "--include-dir", f"{directory}/include", "--source-dir", f"{directory}/src",
                     "--records", str(records), *extra]
        stderr = io.StringIO()
        with contextlib.redirect_stderr(stderr), contextlib.redirect_stdout(io.StringIO()) as stdout:
            status = gp.main(arguments)
        return status, stdout.getvalue(), stderr.getvalue()

    def test_outputs_are_listed_and_split_into_units(self):
        with tempfile.TemporaryDirectory() as directory:
            rows = "".join(f"R{i}\ta: string\t{'params' if i % 2 else ''}\n" for i in range(5))
            status, listed, _ = self.run_main(directory, rows, ["--records-per-unit", "2", "--list"])
            self.assertEqual(status, 0)
            self.assertEqual([pathlib.Path(p).name for p in listed.split(";")],
                             ["records.hpp", "request_params.hpp", "records_family_0.cpp",
                              "records_family_1.cpp", "records_family_2.cpp"])
            status, _, _ = self.run_main(directory, rows, ["--records-per-unit", "2"])
            self.assertEqual(status, 0)
            for path in listed.split(";"):
                self.assertTrue(pathlib.Path(path).exists(), path)
            params = (pathlib.Path(directory) / "include/protocol.lsp/request_params.hpp").read_text()
            self.assertIn("boost::mp11::mp_list<R1, R3>", params)

    def test_a_bad_row_names_its_file_and_line(self):
        with tempfile.TemporaryDirectory() as directory:
            status, _, error = self.run_main(directory, "# comment\nR\ta: integer b\n")
            self.assertEqual(status, 1)
            self.assertIn("family.tsv:2:", error)


if __name__ == "__main__":
    unittest.main()
