"""The flag types of the export classes: conversion of enumeration members, operators, hash
and int of the 32-bit word."""

import pytest

from velm._core import VlmVectorFileWriter as W

FLAG_TYPES = [
    (W.EditionCapabilities, W.CanAddNewLayer, W.CanDeleteLayer),
    (W.VectorFormatOptions, W.SortRecommended, W.SkipNonSpatialFormats),
]


@pytest.mark.parametrize('flags, a, b', FLAG_TYPES)
def test_members_convert_and_integers_do_not(flags, a, b):
    empty = flags()
    assert not empty and int(empty) == 0 and hash(empty) == 0
    assert flags(a) == a
    combined = a | b
    assert isinstance(combined, flags) and int(combined) == int(a) + int(b)
    assert (combined & a) == a
    assert (flags(a) == int(a)) is False and (flags(a) != int(a)) is True
    with pytest.raises(TypeError):
        int(a) | flags(b)
    assert int(flags(a) | 1) == int(a) | 1


def test_invert_and_in_place_operators():
    inv = ~W.EditionCapabilities()
    assert int(inv) == -1 and hash(inv) == 4294967295
    f = W.EditionCapabilities(W.CanAddNewLayer)
    alias = f
    f |= 2
    assert int(alias) == 3
    g = W.EditionCapabilities(W.CanAddNewLayer)
    alias = g
    g = g | 2
    assert int(alias) == 1 and int(g) == 3
    assert int(W.CanAddNewLayer | W.CanDeleteLayer) == 9


def test_methods_refuse_plain_integers():
    assert W.fileFilterString(W.SkipNonSpatialFormats)
    with pytest.raises(TypeError):
        W.fileFilterString(4)
