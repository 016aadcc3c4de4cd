"""Every kind of generated registration at work: the test-only rows (names starting t_) that the test-only
module registers on the model classes with the same generator as the module's own rows."""

import subprocess
import sys
import textwrap
import pytest

import _norvex_testing as testing
from norvex import core

SOURCE = "package P { part def A { comment /* c */ } enum def E; part a : A; }"


@pytest.fixture
def model():
    handle, diagnostics = core.Document.parse_string_st(SOURCE, core.ModelLanguage.SysML)
    assert diagnostics == []
    with handle.lock() as document:
        (pkg,) = testing.owned_members(testing.root_element(document)).collect()
        yield (pkg, *testing.owned_members(pkg).collect())


def test_value_element_and_view_rows(model):
    pkg, part_def, enum_def, a = model
    assert a.t_scoped_owner is pkg and a.t_sema_state == a.sema_state
    a.t_sema_state = core.SemaState.Cached
    assert a.sema_state == core.SemaState.Cached
    assert [type(c) for c in part_def.t_comments.collect()] == [core.Comment] and a.t_comments.empty()


def test_optional_text_setter(model):
    _, _, _, a = model
    assert a.t_declared_name == "a"
    a.t_declared_name = "b"
    assert str(a) == "P::b"
    a.t_declared_name = None
    assert a.t_declared_name is None and testing.declared_name(a) is None
    for bad in (5, b"x"):
        with pytest.raises(TypeError, match="incompatible function arguments"):
            a.t_declared_name = bad
    assert a.t_declared_name is None


def test_method_with_flags_and_an_optional_argument(model):
    _, _, _, a = model
    assert a.t_renamed(False) == "a" and a.t_renamed(True) == "A"
    assert a.t_renamed(True, "!") == "A!" and a.t_renamed(True, None) == "A"
    assert a.t_renamed(upper=False, suffix="?") == "a?"
    for args in ((1,), (None,), (True, 3)):
        with pytest.raises(TypeError, match="incompatible function arguments"):
            a.t_renamed(*args)


def test_refusing_setter_and_try_twin_through_a_mixin(model):
    _, part_def, enum_def, _ = model
    assert "t_is_variation" in vars(core.Definition) and "t_is_variation" not in vars(core.PartDefinition)
    assert part_def.try_set_t_is_variation(True) is True and part_def.t_is_variation is True
    part_def.t_is_variation = False
    assert part_def.t_is_variation is False
    assert enum_def.try_set_t_is_variation(False) is False
    with pytest.raises(TypeError, match="^Property t_is_variation is immutable on this object$"):
        enum_def.t_is_variation = False
    assert enum_def.t_is_variation is True
    with pytest.raises(TypeError, match="incompatible function arguments"):
        part_def.t_is_variation = 1


def test_deprecated_getter_and_setter_each_warn_once():
    script = textwrap.dedent(
        """
        import warnings
        import _norvex_testing as testing
        from norvex import core
        handle, _ = core.Document.parse_string_st("package P;", core.ModelLanguage.SysML)
        with handle.lock() as document:
            (pkg,) = testing.owned_members(testing.root_element(document)).collect()
            with warnings.catch_warnings(record=True) as caught:
                warnings.simplefilter("always")
                names = [pkg.t_old_name, pkg.t_old_name]
                pkg.t_old_name = "Q"
                pkg.t_old_name = "R"
            print(names, str(pkg), [str(w.message) for w in caught])
        """
    )
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, check=False)
    assert done.returncode == 0, done.stderr
    assert done.stdout.strip() == "['P', 'P'] R ['t_old_name is deprecated', 't_old_name is deprecated']"


def test_signatures_of_generated_rows():
    assert core.Element.t_renamed.__nb_signature__[0][0] == (
        "def t_renamed(self, upper: bool, suffix: str | None = ...) -> str | None")
    assert core.Element.t_declared_name.fset.__nb_signature__[0][0] == (
        "def t_declared_name(self, arg: str | None) -> None")


def test_documented_mixin_takes_each_class_documentation():
    for cls in (core.Namespace, core.PartUsage):
        assert "t_documented" in vars(cls) and vars(cls)["t_documented"].__doc__.strip() == cls.__doc__.strip()
    assert "t_documented" not in vars(core.Package)
