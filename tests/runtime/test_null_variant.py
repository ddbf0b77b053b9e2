"""Null variants coming from the library keep their type in Python."""

import pytest
from PyQt5.QtCore import QByteArray, QVariant

from velm._core import VlmProcessingHookProbe


def through_library(value):
    """Hands a value to the library inside a variant map and returns what comes back."""
    return VlmProcessingHookProbe().runPrepared({"v": value})["v"]


@pytest.mark.parametrize("vtype", [QVariant.String, QVariant.Int, QVariant.Double,
                                   QVariant.Date, QVariant.LongLong])
def test_null_variant_keeps_its_type(vtype):
    back = through_library(QVariant(vtype))
    assert isinstance(back, QVariant)
    assert back.isNull()
    assert back.type() == vtype


def test_null_byte_array_follows_pyqt_rule():
    back = through_library(QVariant(QVariant.ByteArray))
    assert isinstance(back, QByteArray)
    assert back.isNull()


def test_invalid_variant_becomes_none():
    # PyQt5 converts an invalid variant itself, before any registered converter is asked.
    assert through_library(QVariant()) is None


@pytest.mark.parametrize("value", [5, "text", 2.5, [1, "a"]])
def test_values_convert_as_usual(value):
    assert through_library(value) == value


def test_pyqt_value_of_a_null_variant():
    v = QVariant(QVariant.String).value()
    assert isinstance(v, QVariant) and v.isNull() and v.type() == QVariant.String
