"""The Velm class of global constants."""

import pytest
from PyQt5.QtGui import QColor

from velm._core import Velm, VlmTolerance


@pytest.mark.parametrize("name, kind", [
    ("DEFAULT_HIGHLIGHT_BUFFER_MM", float),
    ("DEFAULT_HIGHLIGHT_MIN_WIDTH_MM", float),
    ("DEFAULT_MAPTOPIXEL_THRESHOLD", float),
    ("DEFAULT_SEARCH_RADIUS_MM", float),
    ("DEFAULT_SNAP_TOLERANCE", float),
    ("DEFAULT_Z_COORDINATE", float),
    ("VELM_RELEASE_NAME", str),
    ("VELM_VERSION", str),
    ("VELM_VERSION_INT", int),
    ("SCALE_PRECISION", float),
    ("UI_SCALE_FACTOR", float),
])
def test_attribute_types(name, kind):
    assert type(getattr(Velm, name)) is kind


def test_snap_units_is_an_enumeration_member():
    assert Velm.DEFAULT_SNAP_UNITS == VlmTolerance.Pixels
    assert isinstance(Velm.DEFAULT_SNAP_UNITS, VlmTolerance.UnitType)


@pytest.mark.parametrize("enum, members", [
    ("DataType", [("UnknownDataType", 0), ("Byte", 1), ("UInt16", 2), ("Int16", 3), ("UInt32", 4),
                  ("Int32", 5), ("Float32", 6), ("Float64", 7), ("CInt16", 8), ("CInt32", 9),
                  ("CFloat32", 10), ("CFloat64", 11), ("ARGB32", 12),
                  ("ARGB32_Premultiplied", 13)]),
    ("MessageLevel", [("Info", 0), ("Warning", 1), ("Critical", 2), ("Success", 3),
                      ("None", 4)]),
])
def test_enumerations(enum, members):
    cls = getattr(Velm, enum)
    for name, value in members:
        member = getattr(cls, name)
        assert member == value
        assert isinstance(member, cls)
        assert getattr(Velm, name) == value  # reachable from the class too


def test_message_level_none_keeps_its_name():
    assert getattr(Velm.MessageLevel, "None") == 4
    assert getattr(Velm, "None") == 4
    assert Velm.MessageLevel.Critical == 2 and Velm.Success == 3


def test_highlight_color_is_a_fresh_copy():
    c1 = Velm.DEFAULT_HIGHLIGHT_COLOR
    assert isinstance(c1, QColor) and c1.isValid()
    original = QColor(c1)
    c1.setRed((c1.red() + 1) % 256)
    c2 = Velm.DEFAULT_HIGHLIGHT_COLOR
    assert c2 is not c1
    assert c2 == original


def test_dev_version_is_writable_and_read_back():
    # Static members are set through an instance: an assignment to the class attribute
    # would replace the attribute of the Python class instead.
    v = Velm()
    old = Velm.VELM_DEV_VERSION
    try:
        v.VELM_DEV_VERSION = "abc123"
        assert Velm.VELM_DEV_VERSION == "abc123"
        assert Velm().VELM_DEV_VERSION == "abc123"
        v.VELM_DEV_VERSION = "second"
        assert Velm.VELM_DEV_VERSION == "second"
        with pytest.raises(UnicodeEncodeError):
            v.VELM_DEV_VERSION = "\u00e9t\u00e9"
        with pytest.raises(TypeError):
            v.VELM_DEV_VERSION = 5
        assert Velm.VELM_DEV_VERSION == "second"
    finally:
        v.VELM_DEV_VERSION = old if old is not None else "0"


@pytest.mark.parametrize("name", ["VELM_VERSION", "VELM_VERSION_INT", "DEFAULT_SNAP_TOLERANCE",
                                  "DEFAULT_HIGHLIGHT_COLOR"])
def test_other_attributes_are_read_only(name):
    v = Velm()
    before = getattr(Velm, name)
    with pytest.raises(AttributeError, match="read-only"):
        setattr(v, name, before)
    assert getattr(Velm, name) == before


def test_instances_hold_nothing():
    v = Velm()
    assert not vars(v) if hasattr(v, "__dict__") else True
    copy = Velm(v)
    assert isinstance(copy, Velm)
    with pytest.raises(TypeError):
        Velm(1)


def test_class_docstring():
    assert Velm.__doc__ == ("\n\n\nThe Velm class provides global constants for use throughout "
                            "the application.")
