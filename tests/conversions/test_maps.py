"""Value maps, integer-keyed maps, feature-id keyed maps and the special conversions."""

import gc
from collections import OrderedDict

import pytest
from PyQt5.QtNetwork import QSslCertificate

from velm._core import VlmConversionProbe as P, VlmConversionProbeValue as V, VlmTolerance


def live():
    gc.collect()
    return V.liveInstances()


def test_value_maps_round_trip_in_key_order():
    assert list(P.stringMap({'b': '1', 'a': '2', 'B': '3'})) == ['B', 'a', 'b']
    assert P.stringHash({'a': 'x', 'b': 'y'}) == {'a': 'x', 'b': 'y'}
    assert P.stringListMap({'k': ['a', 'b']}) == {'k': ['a', 'b']}
    assert P.certificateMap({'c': QSslCertificate()}) == {'c': QSslCertificate()}
    assert P.stringMap(OrderedDict(a='1')) == {'a': '1'}
    assert P.stringMap({}) == {} and P.stringHash({}) == {}


class Text(str):
    pass


# ASCII, Latin-1, the basic plane, beyond it (stored as surrogate pairs in a QString), a lone
# surrogate, a str subclass, empty
STRINGS = ['plain', 'caf\xe9 \xff', '\u0416\u20ac\uffff', '\U0001f600 and \U0010ffff',
           'lone \ud800 x', '\U0001f600 lone \udc00', Text('sub'), '']


@pytest.mark.parametrize('text', STRINGS)
def test_string_map_strings_are_those_of_qstring_conversion(text):
    # the map's own string conversion gives what the QString list conversion gives
    expected = P.strings([text])[0]
    result = P.stringMap({text: text, 'k': text})
    assert result == {expected: expected, 'k': expected}
    for key, value in result.items():
        assert type(key) is str and type(value) is str
    assert len(text) == len(expected) and text == expected


def test_string_map_takes_none_as_empty_string():
    assert P.stringMap({'a': None, None: 'b'}) == {'a': '', '': 'b'}


@pytest.mark.parametrize('mapping, text', [
    ({'a': 1}, "a dict value has type 'int' but 'QString' is expected"),
    ({b'a': 'b'}, "a dict key has type 'bytes' but 'QString' is expected"),
    # the first failing entry in dict order is the one reported
    ({'a': 'x', 1: 'y', 'b': 2}, "a dict key has type 'int' but 'QString' is expected"),
    ({'a': 2, 1: 'y'}, "a dict value has type 'int' but 'QString' is expected"),
    ({'s%d' % i: 's' for i in range(100)} | {'z': b'z', 3: 'x'},
     "a dict value has type 'bytes' but 'QString' is expected"),
])
def test_string_map_messages(mapping, text):
    with pytest.raises(TypeError) as e:
        P.stringMap(mapping)
    assert str(e.value) == text


def utf16_order(keys):
    return sorted(keys, key=lambda k: k.encode('utf-16-be', 'surrogatepass'))


NUMBERED = ['s%d' % i for i in range(300)]


@pytest.mark.parametrize('keys', [
    NUMBERED,  # dict order is not key order
    sorted(NUMBERED),
    sorted(NUMBERED, reverse=True),
    # in UTF-16 order a character beyond the basic plane (a surrogate pair) comes before U+FFFF
    ['\uffff', '\U0001f600', 'z', '\xe9', '', '\u0416', 'zz', 'Z'],
    # keys alike in their first four code units, with NUL characters where a shorter key ends
    ['abcde', 'abcd', 'abcdd', 'abc', 'abc\x00', 'abcd\x00', 'ab\x00\x00x', 'ab', 'abcd\u20ac'],
])
def test_string_map_keys_come_back_in_utf16_order(keys):
    mapping = {k: 'v' + k for k in keys}
    result = P.stringMap(mapping)
    assert list(result) == utf16_order(keys)
    assert result == mapping


def test_string_map_values_that_are_their_keys():
    mapping = {k: k for k in NUMBERED + ['caf\xe9', '\u20ac', '\U0001f600', '']}
    mapping['other'] = 'x'
    mapping['same'] = ''.join(['sa', 'me'])  # equal to its key, another object
    mapping['none'] = None
    expected = dict(mapping, none='')
    result = P.stringMap(mapping)
    assert result == expected and list(result) == utf16_order(expected)


@pytest.mark.parametrize('mapping, expected', [
    ({None: 'a', '': 'b'}, {'': 'b'}),
    ({'': 'a', 'c': 'd', None: 'b'}, {'': 'b', 'c': 'd'}),
    # a surrogate pair written as two code points is the same QString as the character
    ({'\ud83d\ude00': 'a', '\U0001f600': 'b'}, {'\U0001f600': 'b'}),
    ({'\U0001f600': 'a', 'x': 'y', '\ud83d\ude00': 'b'}, {'\U0001f600': 'b', 'x': 'y'}),
])
def test_string_map_keys_that_convert_equal_keep_the_last_value(mapping, expected):
    assert P.stringMap(mapping) == expected


def test_value_map_copies():
    value = V(1)
    result = P.valueMap({'a': value})
    assert result['a'] == value and result['a'] is not value
    result['a'].setValue(2)
    assert value.value() == 1


@pytest.mark.parametrize('convert, mapping, text', [
    (P.valueMap, {'a': 1}, "a dict value has type 'int' but 'VlmConversionProbeValue' is expected"),
    (P.valueMap, {'a': None}, "a dict value has type 'NoneType' but 'VlmConversionProbeValue' is expected"),
    (P.valueMap, {1: V(1)}, "a dict key has type 'int' but 'QString' is expected"),
    (P.stringListMap, {'k': 'ab'}, "a dict value has type 'str' but 'QStringList' is expected"),
    (P.unitNames, {'x': 'a'}, "a dict key has type 'str' but 'VlmTolerance::UnitType' is expected"),
    (P.unitNames, {VlmTolerance.Pixels: 3}, "a dict value has type 'int' but 'QString' is expected"),
])
def test_value_map_messages(convert, mapping, text):
    with pytest.raises(TypeError) as e:
        convert(mapping)
    assert str(e.value) == text


def test_failed_map_leaves_nothing_behind():
    before = live()
    with pytest.raises(TypeError):
        P.valueMap({'a': V(1), 'b': V(2), 'c': 'x'})
    with pytest.raises(TypeError):
        P.intValueMap({1: V(1), 2: None})
    with pytest.raises(TypeError):
        P.idValueMap({1: V(1), '2': V(2)})
    assert live() == before


@pytest.mark.parametrize('convert', [P.stringMap, P.valueMap, P.intStringMap, P.stringIntMap,
                                     P.idStringMap, P.unitNames, P.pairKeyedMap])
def test_maps_take_dicts_only(convert):
    with pytest.raises(TypeError, match='argument 1 has unexpected type'):
        convert([('a', 'b')])


def test_enumeration_keys():
    result = P.unitNames({VlmTolerance.Pixels: 'px', 0: 'layer'})
    assert result == {VlmTolerance.LayerUnits: 'layer', VlmTolerance.Pixels: 'px'}
    assert all(isinstance(k, VlmTolerance.UnitType) for k in result)


def test_integer_keyed_maps():
    assert list(P.intStringMap({2: 'b', 1: 'a', -5: 'n'})) == [-5, 1, 2]
    assert P.intStringHash({1: 'a'}) == {1: 'a'}
    assert P.intStringMap({True: 'a'}) == {1: 'a'}
    assert P.intValueMap({3: V(3)})[3].value() == 3


@pytest.mark.parametrize('convert', [P.intStringMap, P.intStringHash])
def test_integer_key_errors(convert):
    with pytest.raises(TypeError) as e:
        convert({'1': 'a'})
    assert str(e.value) == "a dict key has type 'str' but 'int' is expected"
    with pytest.raises(OverflowError):
        convert({2 ** 31: 'a'})
    with pytest.raises(TypeError) as e:
        convert({1: 2})
    assert str(e.value) == "a dict value has type 'int' but 'QString' is expected"


def test_string_to_int_map():
    assert P.stringIntMap({'b': -2, 'a': 2 ** 31 - 1}) == {'a': 2 ** 31 - 1, 'b': -2}
    with pytest.raises(TypeError, match='argument 1 has unexpected type'):
        P.stringIntMap({1: 1})
    with pytest.raises(TypeError):
        P.stringIntMap({'a': 'x'})
    # never stored as another number
    with pytest.raises(OverflowError):
        P.stringIntMap({'a': 2 ** 32 + 5})


def test_feature_id_maps():
    result = P.idStringMap({2 ** 40: 'x', -1: 'y', 3: 'z'})
    assert list(result) == [-1, 3, 2 ** 40]
    assert P.idValueMap({7: V(7)})[7].value() == 7
    assert P.idStringMap({}) == {}
    with pytest.raises(TypeError, match='argument 1 has unexpected type'):
        P.idValueMap({1: None})     # the check pass looks at the values
    with pytest.raises(TypeError):
        P.idValueMap({'1': V(1)})   # the integer reading's error
    with pytest.raises(OverflowError):
        P.idStringMap({2 ** 64: 'x'})


def test_multimap_converts_one_way_only():
    assert P.multiMap(['b', '1', 'b', '2', 'b', '3', 'a', 'x']) == {'a': ['x'], 'b': ['3', '2', '1']}
    assert list(P.multiMap(['b', '1', 'a', 'x'])) == ['a', 'b']
    assert P.multiMap([]) == {}
    with pytest.raises(NotImplementedError) as e:
        P.multiMapSize({'a': 'b'})
    assert str(e.value) == 'converting to QMultiMap<QString, QString> is unsupported'
    with pytest.raises(TypeError, match='argument 1 has unexpected type'):
        P.multiMapSize(['a'])


def test_pair_keyed_map():
    result = P.pairKeyedMap({('a', 'c'): V(2), ('a', 'b'): V(1), ('z', 'y', 'ignored'): V(3)})
    assert list(result) == [('a', 'b'), ('a', 'c'), ('z', 'y')]
    assert [v.value() for v in result.values()] == [1, 2, 3]
    with pytest.raises(TypeError, match='argument 1 has unexpected type'):
        P.pairKeyedMap({('a', 'b'): None})
    before = live()
    with pytest.raises(TypeError) as e:
        P.pairKeyedMap({('a', 'b'): V(1), 'ab': V(2)})
    assert str(e.value) == "a dict key has type 'str' but a sequence of two 'QString' is expected"
    with pytest.raises(TypeError):
        P.pairKeyedMap({('a', 1): V(1)})
    assert live() == before
