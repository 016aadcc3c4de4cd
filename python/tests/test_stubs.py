"""The type stubs that the build writes for norvex.core and its submodules."""

import ast
import pathlib

import pytest

import norvex

PACKAGE = pathlib.Path(norvex.__file__).parent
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
