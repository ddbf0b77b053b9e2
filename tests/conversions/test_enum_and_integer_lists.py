"""Enumeration lists and integer lists and sets: lists only, no value silently truncated."""

import pytest
from PyQt5.QtNetwork import QSslError

from velm._core import Velm, VlmConversionProbe as P


class MyList(list):
    pass


def test_ssl_error_list_takes_members_and_integers():
    errors = P.sslErrors([QSslError.CertificateExpired, QSslError.HostNameMismatch])
    assert errors == [QSslError.CertificateExpired, QSslError.HostNameMismatch]
    assert all(isinstance(e, QSslError.SslError) for e in errors)
    assert P.sslErrors([4]) == [QSslError.SslError(4)]
    assert P.sslErrors(MyList()) == []


@pytest.mark.parametrize('item, error, text', [
    ('x', TypeError, "index 0 has type 'str' but 'QSslError::SslError' is expected"),
    (None, TypeError, "index 0 has type 'NoneType' but 'QSslError::SslError' is expected"),
    (2 ** 33, OverflowError, None),
])
def test_ssl_error_list_refuses_what_is_no_32_bit_integer(item, error, text):
    with pytest.raises(error) as e:
        P.sslErrors([item])
    if text:
        assert str(e.value) == text


def test_library_enumeration_list_takes_members_only():
    assert P.messageLevels([Velm.Info, Velm.Critical]) == [Velm.Info, Velm.Critical]
    assert P.messageLevels([]) == []
    for refused in ([0], ['info'], (Velm.Info,), [QSslError.NoError]):
        with pytest.raises(TypeError, match='argument 1 has unexpected type'):
            P.messageLevels(refused)


@pytest.mark.parametrize('convert', [P.sslErrors, P.longs, P.int64s, P.intSet, P.int64Set])
@pytest.mark.parametrize('refused', [(1, 2), {1, 2}, range(3), iter([1])])
def test_only_lists_are_taken(convert, refused):
    with pytest.raises(TypeError, match='argument 1 has unexpected type'):
        convert(refused)


def test_integer_lists_keep_order_and_duplicates():
    assert P.int64s([3, 1, 3]) == [3, 1, 3]
    assert P.longs([-2 ** 63, 2 ** 63 - 1]) == [-2 ** 63, 2 ** 63 - 1]
    assert P.int64s(MyList([True, 5])) == [1, 5]
    assert P.int64s([]) == []


def test_integer_sets_come_back_as_lists():
    ids = P.int64Set([5, 5, 7])
    assert isinstance(ids, list) and sorted(ids) == [5, 7]
    assert sorted(P.int64Set([-1, -2])) == [-2, -1]
    assert sorted(P.intSet([2 ** 31 - 1, -2 ** 31])) == [-2 ** 31, 2 ** 31 - 1]


@pytest.mark.parametrize('convert, value', [
    (P.intSet, 2 ** 31),
    (P.intSet, -2 ** 31 - 1),
    (P.int64Set, 2 ** 63),
    (P.int64s, -2 ** 64),
    (P.longs, 2 ** 64 + 5),
])
def test_integers_out_of_range_raise_instead_of_wrapping(convert, value):
    with pytest.raises(OverflowError):
        convert([1, value])


@pytest.mark.parametrize('convert, name', [
    (P.intSet, 'int'), (P.int64Set, 'qint64'), (P.int64s, 'qint64'), (P.longs, 'long')])
@pytest.mark.parametrize('item, type_name', [('1', 'str'), (None, 'NoneType'), (1.5, 'float')])
def test_non_integers_raise_the_element_message(convert, name, item, type_name):
    with pytest.raises(TypeError) as e:
        convert([1, item])
    assert str(e.value) == "index 1 has type '%s' but '%s' is expected" % (type_name, name)
