"""Keep-alive blocks, the lock wrappers and the text conversions."""

import gc
import threading
import typing

import pytest

from norvex import core

import _norvex_testing as testing


@pytest.mark.parametrize("cls", [core._internal._ControlBlock, core.SharedMutex, core.WriteLocked])
def test_support_classes_have_no_constructor(cls):
    with pytest.raises(TypeError):
        cls()


@pytest.mark.parametrize("cls", [core.SharedMutex, core.WriteLocked])
def test_lock_wrappers_subscript_like_generics(cls):
    alias = cls[int]
    assert typing.get_origin(alias) is cls and typing.get_args(alias) == (int,)


def test_type_variable_u_is_covariant():
    assert isinstance(core.U, typing.TypeVar) and core.U.__name__ == "U" and core.U.__covariant__


def test_wrappers_of_one_native_object_are_one_python_object():
    document = testing.make_document(3)
    element = document.element(1)
    assert document.element(1) is element
    assert document.elements()[1] is element
    assert document.element(0) is not element


def test_a_document_lives_while_any_wrapper_of_it_lives():
    before = testing.destroyed_documents()
    document = testing.make_document(2)
    first, second = document.element(0), document.elements_lazy().collect()[1]
    del document
    gc.collect()
    assert testing.destroyed_documents() == before
    assert (first.index, second.index) == (0, 1)
    del first
    gc.collect()
    assert testing.destroyed_documents() == before
    del second
    gc.collect()
    assert testing.destroyed_documents() == before + 1


@pytest.mark.parametrize("multithreaded", [False, True])
def test_lock_binds_the_value_and_releases_at_the_end_of_the_block(multithreaded):
    value = object()
    mutex = testing.make_shared_mutex(value, multithreaded)
    with mutex.lock() as data:
        assert data is value
    # The lock is free again: a second holder enters at once.
    with mutex.lock() as data:
        assert data is value


def test_enter_twice_acquires_once_and_one_exit_releases():
    mutex = testing.make_shared_mutex("value", True)
    locked = mutex.lock()
    assert locked.__enter__() == "value"
    assert locked.__enter__() == "value"
    assert locked.__exit__(None, None, None) is None
    with mutex.lock():
        pass


def test_exit_without_enter_does_nothing():
    locked = testing.make_shared_mutex(1, True).lock()
    assert locked.__exit__(None, None, None) is None
    with pytest.raises(TypeError):
        locked.__exit__(1, None, None)


def test_an_exception_in_the_block_propagates_and_releases():
    mutex = testing.make_shared_mutex(1, True)
    with pytest.raises(KeyError):
        with mutex.lock():
            raise KeyError("inside")
    with mutex.lock():
        pass


def test_a_dropped_write_locked_releases_its_lock():
    mutex = testing.make_shared_mutex(1, True)
    locked = mutex.lock()
    locked.__enter__()
    del locked
    holder = testing.LockHolder(mutex)
    holder.hold(5.0)  # would wait for the whole deadline if the lock were still held
    holder.release()
    holder.join()


def test_a_second_python_thread_runs_while_enter_waits():
    mutex = testing.make_shared_mutex("value", True)
    holder = testing.LockHolder(mutex)
    # The holder gives the lock back after 10 s even if nobody tells it to, so a wait that keeps the
    # interpreter lock shows as a wrong order instead of a hang.
    holder.hold(10.0)
    events = []

    def release_later():
        events.append("other thread ran")
        holder.release()

    helper = threading.Timer(0.05, release_later)
    helper.start()
    with mutex.lock() as data:
        events.append(f"entered with {data}")
    helper.join()
    holder.join()
    assert events == ["other thread ran", "entered with value"]


def test_entering_a_held_blocking_lock_again_on_this_thread_raises():
    mutex = testing.make_shared_mutex(1, True)
    with mutex.lock():
        with pytest.raises(RuntimeError):
            mutex.lock().__enter__()
    with mutex.lock():
        pass


def test_the_no_op_lock_may_be_entered_again():
    mutex = testing.make_shared_mutex(1, False)
    with mutex.lock():
        with mutex.lock() as data:
            assert data == 1


def test_a_cycle_through_the_protected_value_is_collected():
    collected = []

    class Probe:
        def __del__(self):
            collected.append(True)

    value = [Probe()]
    mutex = testing.make_shared_mutex(value, True)
    value.append(mutex)
    del value, mutex
    gc.collect()
    assert collected == [True]


@pytest.mark.parametrize("argument", [b"text", None, 1])
def test_interned_strings_take_only_str(argument):
    with pytest.raises(TypeError):
        testing.same_interned_entry(argument, "text")


def test_equal_texts_share_one_interned_entry():
    assert testing.same_interned_entry("".join(["lang", "uage"]), "language")
    assert not testing.same_interned_entry("language", "other")
    assert testing.echo_string_id("sysml") == "sysml"
    with pytest.raises(TypeError):
        testing.same_interned_entry("\ud800", "text")


def test_url_views_take_a_url_and_give_a_new_one():
    url = core.Url("file:///a/b")
    echoed = testing.echo_url_view(url)
    assert echoed == url and echoed is not url
    with pytest.raises(TypeError):
        testing.echo_url_view("file:///a/b")
