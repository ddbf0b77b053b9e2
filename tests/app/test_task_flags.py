"""Flag sets of tasks: construction, conversion and the operators of the pattern."""

import pytest

from velm._core import VlmTask


Flags = VlmTask.Flags


def test_construction_and_truth():
    assert not Flags()
    assert int(Flags()) == 0
    f = Flags(VlmTask.CanCancel)
    assert f and int(f) == 2
    assert f == VlmTask.CanCancel
    assert int(Flags(Flags(VlmTask.CanCancel))) == 2
    assert VlmTask.AllFlags == 2


def test_enum_or_gives_flag_set():
    f = VlmTask.CanCancel | VlmTask.CanCancel
    assert isinstance(f, Flags)
    assert int(f) == 2


def test_int_does_not_compare_by_value():
    assert not (Flags(2) == 2)
    assert Flags(2) != 2


def test_invert_and_hash():
    f = ~Flags()
    assert int(f) == -1
    assert hash(f) == 4294967295
    assert hash(Flags(VlmTask.CanCancel)) == 2


def test_in_place_or_changes_the_same_object():
    f = Flags()
    g = f
    f |= VlmTask.CanCancel
    assert g is f and int(g) == 2
    f &= 0
    assert int(g) == 0
    f ^= 6
    assert int(g) == 6


def test_unsupported_operands():
    f = Flags()
    with pytest.raises(TypeError):
        f |= 'x'
    with pytest.raises(TypeError):
        2 | Flags()


def test_other_enumeration_member_is_an_integer():
    f = Flags() | VlmTask.Terminated
    assert int(f) == 4


def test_task_flags_are_copies():
    class T(VlmTask):
        def run(self):
            return True

    t = T()
    assert t.description() == '' and t.canCancel()
    f = t.flags()
    f &= 0
    assert t.canCancel() and int(t.flags()) == 2
    assert t.flags() is not t.flags()
    assert not T(flags=Flags()).canCancel()
    assert T('d', VlmTask.CanCancel).canCancel()
    with pytest.raises(TypeError):
        T(flags=2)
