"""Checks of tools/generate_reflection.py: a small data file gives the expected code, malformed rows are
refused with their name, and the real data holds the property tables that the library's reflective
metaclasses declare, in their order."""

import os
import re
import sys

import pytest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "tools"))
import generate_reflection as gen  # noqa: E402

DATA = os.path.join(ROOT, "src", "sysml.model", "properties.txt")
METACLASSES = os.path.join(ROOT, "src", "sysml.model", "metaclasses.json")
SHARED = os.environ.get("NORVEX_SHARED_DATA", "/work/shared/data")


@pytest.fixture(scope="module")
def mcs():
    return gen.metaclasses.load(METACLASSES)


@pytest.fixture(scope="module")
def blocks(mcs):
    with open(DATA, encoding="utf-8") as f:
        return gen.parse(f.read(), mcs)


def small(mcs, extra=""):
    """A data file with a block for every metaclass: two rows on Element and Comment, the rest empty."""
    lines = ["= Element root", "name optional_string {name derived optional} e.name()",
             "owner element {owner derived optional} e.owner()",
             "= Comment root accepts=Comment", "body string {body} e.body()"]
    for m in mcs["metaclasses"]:
        if m["name"] not in ("Element", "Comment"):
            lines.append(f"= {m['name']} root")
    return "\n".join(lines) + "\n" + extra


def test_small_file_gives_the_expected_code(mcs):
    blocks = gen.parse(small(mcs), mcs)
    element = next(b for b in blocks if b["name"] == "Element")
    assert [r["name"] for r in element["rows"]] == ["name", "owner"]
    root = gen.gen_group_cpp(blocks, "root")
    assert "auto read_Element_name(const ::norvex::sysml::Element& e) { return e.name(); }" in root
    assert ("const PropertyAccessor name = &family::optional_string<Types::Element, readers::accepts_Element, "
            "&readers::read_Element_name>;") in root
    assert "{names::name(), name},\n      {names::owner(), owner}}" in root
    # Comment accepts itself alone: only the character of its id is set.
    comment = next(b for b in blocks if b["name"] == "Comment")
    assert comment["mask"] == "".join("1" if i == 174 - 8 else "0" for i in range(175))
    # An empty table is built from an empty list.
    assert "static const PropertyTable table = PropertyTable::from_list({}, resource);" in root
    names = gen.gen_names_cpp(blocks)
    assert names.count("static const StringID name") == 3 and 'std::string_view{"owner"}' in names
    directory = gen.gen_directory_cpp(blocks)
    assert directory.index("slots[0] = reflect::Element::table();") < directory.index("slots[8] = reflect::Comment::table();")
    tables = gen.gen_tables_hpp(blocks)
    assert "reflection_table_bytes = 1024;" in tables and "reflection_entry_count = 3;" in tables


def test_reserved_words_take_a_trailing_underscore():
    assert gen.snake("operator") == "operator_"
    assert gen.snake("isImpliedIncluded") == "is_implied_included"
    assert gen.snake("ownedMemberElementId") == "owned_member_element_id"


def test_a_bad_row_is_refused_with_its_name(mcs):
    text = small(mcs).replace("owner element {owner derived optional} e.owner()",
                              "owner element {owner derived optional} e.owner()\nbogus flagz {bogus} e.x()")
    with pytest.raises(gen.DataError, match=r"Element\.bogus: unknown family 'flagz'"):
        gen.parse(text, mcs)
    with pytest.raises(gen.DataError, match="Class: unknown metaclass .Nowhere."):
        gen.parse(small(mcs).replace("= Class root", "= Class root accepts=Nowhere+"), mcs)


OWNER = "owner element {owner derived optional} e.owner()"


@pytest.mark.parametrize("replace, message", [
    ("owner element", r"Element\.owner: a property needs a family, its key columns and a reader"),
    ("owner first_type {owner} e.owner()", r"Element\.owner: first_type needs its kinds"),
    ("owner element[x] {owner} e.owner()", r"Element\.owner: the family element takes no option"),
    ("owner type_walk[Nothing+] {owners} &e", r"Element\.owner: unknown metaclass 'Nothing'"),
    (OWNER + "\n" + OWNER, r"Element\.owner: listed twice"),
    (OWNER + "\nOwner element {owner} e.owner()", r"Element\.Owner: 'Owner' is not a camelCase"),
    ("owner element e.owner()", r"Element\.owner: the key columns between braces must follow the family"),
    ("owner element {owner}", r"Element\.owner: a property needs a reader"),
])
def test_malformed_rows_are_refused(mcs, replace, message):
    text = small(mcs).replace(OWNER, replace)
    with pytest.raises(gen.DataError, match=message):
        gen.parse(text, mcs)


def test_rows_only_the_writer_has_are_not_reflected(mcs):
    blocks = gen.parse(small(mcs).replace(OWNER, OWNER + "\nisHidden flag {is_hidden derived} -"), mcs)
    element = next(b for b in blocks if b["name"] == "Element")
    assert [r["name"] for r in element["rows"]] == ["name", "owner"]
    assert "is_hidden" not in gen.gen_names_cpp(blocks)


def test_missing_blocks_and_bad_order_are_refused(mcs):
    text = small(mcs).replace("= Class root\n", "")
    with pytest.raises(gen.DataError, match="metaclasses without a block: Class"):
        gen.parse(text, mcs)
    text = small(mcs).replace("= Class root\n", "= Class kernel\n")
    with pytest.raises(gen.DataError, match="blocks must come group by group"):
        gen.parse(text, mcs)


def test_table_bytes_follow_the_growth_of_the_map():
    assert [gen.table_bytes(n) for n in (0, 1, 29, 30, 37)] == [0, 512, 512, 1536, 1536]


def test_the_real_data_has_the_counts_of_the_metamodel(blocks):
    assert len(blocks) == 175
    assert sum(1 for b in blocks if b["rows"]) == 139
    assert sum(len(b["rows"]) for b in blocks) == 428
    assert len(gen.names_of(blocks)) == 341
    sizes = {b["name"]: len(b["rows"]) for b in blocks}
    assert (sizes["Element"], sizes["Feature"], sizes["Type"], sizes["Definition"], sizes["Usage"]) == (18, 25, 24, 32, 37)
    assert sum(gen.table_bytes(len(b["rows"])) for b in blocks) == 73216
    # Root, core, kernel and SysML groups, each in alphabetical order.
    for group in gen.GROUPS:
        names = [b["name"] for b in blocks if b["group"] == group]
        assert names == sorted(names)
    assert [len([b for b in blocks if b["group"] == g]) for g in gen.GROUPS] == [14, 21, 47, 93]


DECLARATION = re.compile(r"^\s*(?:(?:derived|composite|var|abstract|readonly|portion)\s+)*"
                         r"(?:feature|attribute|ref item|item|ref)\s+'?(\w+)'?")
BLOCK = re.compile(r"^\s*(?:abstract\s+)?(?:metaclass|metadata def)\s+(\w+)\b")


def library_declarations(path):
    """The features that each metaclass of a reflective library file declares, in order."""
    tables, current, depth = {}, None, 0
    with open(path, encoding="utf-8") as f:
        for line in f:
            if current is None:
                m = BLOCK.match(line)
                if m and "{" in line:
                    current, depth = m.group(1), 0
                    tables[current] = []
                elif m:
                    tables[m.group(1)] = []
                    continue
            if current is not None:
                if depth == 1:
                    d = DECLARATION.match(line)
                    if d:
                        tables[current].append(d.group(1))
                depth += line.count("{") - line.count("}")
                if depth <= 0:
                    current = None
    return tables


@pytest.mark.skipif(not os.path.isdir(os.path.join(SHARED, "sysml.library")), reason="no shared library")
def test_tables_equal_the_library_metaclasses_in_order(blocks):
    library = os.path.join(SHARED, "sysml.library")
    declared = {}
    declared.update(library_declarations(os.path.join(library, "Kernel Libraries", "Kernel Semantic Library",
                                                      "KerML.kerml")))
    declared.update(library_declarations(os.path.join(library, "Systems Library", "SysML.sysml")))
    ours = {b["name"]: [r["name"] for r in b["rows"]] for b in blocks}
    assert set(declared) == set(ours)
    differing = {n: (ours[n], declared[n]) for n in ours if ours[n] != declared[n]}
    assert differing == {}
