"""The type stubs that the build writes for norvex.core and its submodules."""

import ast
import json
import pathlib
import re
import subprocess
import sys

import pytest

import norvex

PACKAGE = pathlib.Path(norvex.__file__).parent
ROOT = pathlib.Path(__file__).resolve().parents[2]
STUBS = [
    "core/__init__.pyi",
    "core/_internal.pyi",
    "core/version.pyi",
    "core/debug.pyi",
    "core/gc/__init__.pyi",
    "core/gc/_internal.pyi",
    "core/ide/__init__.pyi",
    "core/ide/lsp.pyi",
    "core/experimental/__init__.pyi",
    "core/experimental/viz/__init__.pyi",
    "core/experimental/viz/dot.pyi",
]


def parse(name):
    return ast.parse((PACKAGE / name).read_text(), filename=name)


def members(tree):
    found = {}
    for node in tree.body:
        if isinstance(node, ast.ClassDef):
            found[node.name] = node
            for item in node.body:
                if isinstance(item, ast.FunctionDef):
                    found.setdefault(f"{node.name}.{item.name}", []).append(item)
        elif isinstance(node, ast.FunctionDef):
            found.setdefault(node.name, []).append(node)
    return found


def signature(function):
    return f"({ast.unparse(function.args)}) -> {ast.unparse(function.returns)}"


@pytest.fixture(scope="module")
def core_stub():
    return members(parse("core/__init__.pyi"))


@pytest.mark.parametrize("name", STUBS)
def test_every_module_has_a_stub_that_parses(name):
    parse(name)


def test_the_package_is_marked_typed():
    assert (PACKAGE / "py.typed").is_file()


@pytest.mark.parametrize(
    ("member", "expected"),
    [
        ("Url.params", "(self, options: EncodingOpts=EncodingOpts()) -> list[tuple[str, str | None]]"),
        (
            "TextDocument.update",
            "(self, changes: Sequence[TextDocumentEditUtf8], version: int | None=None) -> None",
        ),
        ("WriteLocked.__enter__", "(self) -> U"),
        ("SharedMutex.lock", "(self) -> WriteLocked[U]"),
        ("LazyIterator.collect", "(self) -> list[T]"),
        ("LazyIterator.for_each", "(self, arg0: Callable[[T], None | bool | VisitAction], /) -> None"),
        ("TextDocuments.find_or_open",
         "(self, url: Url, language: str, data: Callable[[], PartialTextDocumentData]) -> "
         "tuple[SharedMutex[TextDocument], bool]"),
        ("make_file_url", "(path: str, /, options: EncodingOpts=EncodingOpts()) -> Url"),
        ("decode_path", "(url: Url, /, options: EncodingOpts=EncodingOpts()) -> str"),
    ],
)
def test_signatures(core_stub, member, expected):
    assert expected in [signature(function) for function in core_stub[member]]


@pytest.mark.parametrize(
    ("cls", "bases"),
    [
        ("LazyIterator", ["Generic[T]"]),
        ("Stream", ["LazyIterator[T]"]),
        ("ContainerView", ["Sequence[T]"]),
        ("SharedMutex", ["Generic[U]"]),
        ("WriteLocked", ["Generic[U]"]),
        ("Scheme", ["enum.Enum"]),
    ],
)
def test_generic_classes(core_stub, cls, bases):
    assert [ast.unparse(base) for base in core_stub[cls].bases] == bases


def test_type_variables_and_submodules():
    source = (PACKAGE / "core/__init__.pyi").read_text()
    assert 'T = TypeVar("T")' in source and 'U = TypeVar("U", covariant=True)' in source
    assert "def date() -> datetime.datetime" in (PACKAGE / "core/version.pyi").read_text()
    assert "class _ControlBlock" in (PACKAGE / "core/_internal.pyi").read_text()


def test_model_classes_with_their_bases(core_stub):
    rows = json.loads((ROOT / "bindings/python/data/classes.json").read_text())["classes"]
    assert len(rows) == 175
    for row in rows:
        assert [ast.unparse(base) for base in core_stub[row["name"]].bases] == [row["base"]], row["name"]
    assert core_stub["AstNode"].bases == []
    source = (PACKAGE / "core/__init__.pyi").read_text()
    assert 'TNode = TypeVar("TNode", bound=AstNode)' in source
    assert 'TElement = TypeVar("TElement", bound=Element)' in source


def run_module(*arguments, cwd):
    return subprocess.run([sys.executable, "-m", *arguments], capture_output=True, text=True, cwd=cwd, timeout=900)


# What stubtest reports about the binding library's own machinery, which stubs do not describe: each
# pattern is searched in one report (the error line, then the stub and runtime objects), with its reason.
MACHINERY = [
    # Every class has nanobind's metaclass and, being a native type, cannot share a subclass with another.
    (r"is inconsistent, metaclass differs\n(.*\n)*<class 'nanobind\.nb_type'>", "nanobind's metaclass"),
    (r"is a disjoint base at runtime, but isn't marked", "native types are disjoint bases"),
    # Functions and static methods are nanobind function objects, which stubtest does not take for functions.
    (r"is not a function\n(.*\n)*<nanobind\.nb_func object", "nanobind function object"),
    (r"is inconsistent, stub is a staticmethod but runtime is not\n(.*\n)*<nanobind\.nb_func object",
     "nanobind function object"),
    # Classes that Python cannot construct: nanobind's __init__ takes anything and raises TypeError.
    (r"\.__init__ is inconsistent, stub does not have \*args parameter \"args\"\n(.*\n)*"
     r"def \(self, /, \*args, \*\*kwargs\)", "no constructor"),
    # The model classes refuse Python subclasses (nanobind makes a class with a type supplement final),
    # while in the stubs they are each other's bases, which @final would forbid.
    (r"cannot be subclassed at runtime, but isn't marked with @final in the stub", "final model classes"),
    # How nanobind implements enumerations and generic classes, and where it keeps its state.
    (r"\.(__nb_enum__|__nb_signature__|__class_getitem__) is not present in stub", "nanobind attribute"),
    (r"^error: norvex\.core\.__nanobind_internals__ is not present in stub", "nanobind state"),
]


def test_stubs_match_the_module(tmp_path):
    # Run away from the checkout, so that mypy's cache stays out of it.
    done = run_module("mypy.stubtest", "norvex.core", cwd=tmp_path)
    assert "not checking stubs due to mypy build errors" not in done.stdout, done.stdout
    reports = [block.strip() + "\n" for block in done.stdout.split("\n\n") if block.startswith("error: ")]
    assert reports or done.returncode == 0, done.stdout + done.stderr
    left = [r for r in reports if not any(re.search(pattern, r) for pattern, _ in MACHINERY)]
    assert not left, "\n".join(left)


def test_tests_and_examples_type_check_against_the_stubs(tmp_path):
    done = run_module("mypy", "--cache-dir", str(tmp_path), "python/tests", "examples", cwd=ROOT)
    assert done.returncode == 0, done.stdout + done.stderr
