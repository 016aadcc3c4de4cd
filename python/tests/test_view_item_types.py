"""Item types of lazy views as the stubs declare them: mypy checks `typed_reads` with the rest of the tests
(test_stubs), and a read typed with the wrong item class must be refused."""

import subprocess
import sys
import textwrap
from typing import assert_type

import _norvex_testing as testing
from norvex import core

SOURCE = "package P { metadata def M; part p { comment /* c */ doc /* d */ @M; } }"


def typed_reads(element: core.Element) -> tuple[list[core.Comment], core.MetadataFeature | core.MetadataUsage | None]:
    assert_type(element.comments, core.LazyIterator[core.Comment])
    comments: list[core.Comment] = element.comments.collect()
    first: core.Comment | None = element.comments.at(0)
    assert first is None or first is comments[0]
    metadata = element.metadata.at(0)
    assert_type(metadata, core.MetadataFeature | core.MetadataUsage | None)
    return comments, metadata


def test_typed_reads_run():
    handle, _ = core.Document.parse_string_st(SOURCE, core.ModelLanguage.SysML)
    with handle.lock() as document:
        (pkg,) = testing.owned_members(testing.root_element(document)).collect()
        _, part = testing.owned_members(pkg).collect()
        comments, metadata = typed_reads(part)
        assert [type(c) for c in comments] == [core.Comment, core.Documentation]
        assert type(metadata) is core.MetadataUsage


def test_a_wrong_item_type_is_refused(tmp_path):
    wrong = tmp_path / "wrong.py"
    wrong.write_text(textwrap.dedent(
        """
        from norvex import core

        def read(element: core.Element) -> list[core.Namespace]:
            return element.comments.collect()
        """
    ))
    done = subprocess.run([sys.executable, "-m", "mypy", "--cache-dir", str(tmp_path / "cache"), str(wrong)],
                          capture_output=True, text=True, cwd=tmp_path, timeout=900)
    assert done.returncode == 1, done.stdout + done.stderr
    assert 'Incompatible return value type (got "list[Comment]", expected "list[Namespace]")' in done.stdout
