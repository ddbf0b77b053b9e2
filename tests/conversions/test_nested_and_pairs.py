"""Nested containers and colour and name pair lists."""

import gc

import pytest
from PyQt5.QtCore import Qt
from PyQt5.QtGui import QColor

from velm._core import VlmConversionProbe as P, VlmConversionProbeValue as V


def live():
    gc.collect()
    return V.liveInstances()


def values(nested):
    if isinstance(nested, list):
        return [values(n) for n in nested]
    return nested.value()


def test_lists_of_containers_round_trip():
    p1, p2, p3 = V(1), V(2), V(3)
    assert values(P.rings([[p1, p2, p3, p1]])) == [[1, 2, 3, 1]]
    assert values(P.parts([[[p1, p2], [p3]], [[p1]]])) == [[[1, 2], [3]], [[1]]]
    assert values(P.levels([[p1], []])) == [[1], []]
    assert P.table([[1, 'a'], [2.5, None]]) == [[1, 'a'], [2.5, None]]
    assert P.rings([]) == [] and P.parts([]) == [] and P.table([]) == []


@pytest.mark.parametrize('convert, refused', [
    (P.rings, [[V(1)], 'x']),          # the inner check refuses a str
    (P.rings, ([V(1)],)),              # the outer container must be a list
    (P.rings, [[V(1)], None]),
    (P.parts, [[V(1)]]),               # one level missing: the inner check refuses the items
    (P.levels, [5]),
    (P.table, ['ab']),
])
def test_nested_check_pass_refusals(convert, refused):
    # Each item's own check decides; a refused item makes the argument not match.
    with pytest.raises(TypeError, match='argument 1 has unexpected type'):
        convert(refused)


def test_inner_element_message_and_cleanup():
    # The value vectors' check pass does not look at items: the inner convert pass reports.
    before = live()
    with pytest.raises(TypeError) as e:
        P.rings([[V(1), V(2)], [V(3), 'x']])
    assert str(e.value) == "index 1 has type 'str' but 'VlmConversionProbeValue' is expected"
    with pytest.raises(TypeError) as e:
        P.parts([[[V(1)]], [[V(2)], [None]]])
    assert str(e.value) == "index 0 has type 'NoneType' but 'VlmConversionProbeValue' is expected"
    assert live() == before


def test_processing_sources_map():
    result = P.sources({'a': [V(1)], 'b': (V(2), V(3))})
    assert list(result) == ['a', 'b']
    assert values(result['a']) == [1] and values(result['b']) == [2, 3]
    assert P.sources({}) == {}
    with pytest.raises(TypeError, match='argument 1 has unexpected type'):
        P.sources({1: [V(1)]})          # keys are checked
    before = live()
    with pytest.raises(TypeError) as e:
        P.sources({'a': [V(1)], 'b': [V(2), 5]})
    assert str(e.value) == "index 1 has type 'int' but 'VlmConversionProbeValue' is expected"
    assert live() == before


@pytest.mark.parametrize('value', [None, 5])
def test_processing_sources_value_without_a_list(value):
    before = live()
    with pytest.raises(TypeError):
        P.sources({'a': [V(1)], 'b': value})
    assert live() == before


def test_changed_attribute_values():
    assert P.changedAttributes({5: {0: 'x', 2: 7}, -3: {}}) == {-3: {}, 5: {0: 'x', 2: 7}}
    assert list(P.changedAttributes({9: {}, 2 ** 40: {}, 1: {}})) == [1, 9, 2 ** 40]
    with pytest.raises(TypeError, match='argument 1 has unexpected type'):
        P.changedAttributes({5: [1]})


@pytest.mark.parametrize('changes, error, text', [
    ({'5': {0: 1}}, TypeError, None),                       # the integer reading's own error
    ({2 ** 64: {0: 1}}, OverflowError, None),
    ({5: {'0': 1}}, TypeError, "a dict key has type 'str' but 'int' is expected"),
    ({5: {2 ** 31: 1}}, OverflowError, None),
])
def test_changed_attribute_keys_are_never_truncated(changes, error, text):
    with pytest.raises(error) as e:
        P.changedAttributes(changes)
    if text:
        assert str(e.value) == text


def test_colour_pairs_round_trip():
    red = QColor(255, 0, 0)
    result = P.namedColors([(red, 'red'), [Qt.blue, 'blue']])
    assert [(c.name(), n) for c, n in result] == [('#ff0000', 'red'), ('#0000ff', 'blue')]
    assert isinstance(result[0], tuple) and result[0][0] is not red
    assert [(n, c.name()) for n, c in P.legendColors([('red', red)])] == [('red', '#ff0000')]
    assert P.namedColors([]) == [] and P.legendColors(iter([])) == []


@pytest.mark.parametrize('convert, items, text', [
    (P.namedColors, ['ab'], "index 0 has type 'str' but a 2 element non-string sequence is expected"),
    (P.namedColors, [5], "index 0 has type 'int' but a 2 element non-string sequence is expected"),
    (P.namedColors, [(QColor(), 'a', 'b')],
     'index 0 is a sequence of 3 sub-elements but 2 sub-elements are expected'),
    (P.namedColors, [(QColor(), 'a'), ('red', QColor())],
     "the first sub-element of index 1 has type 'str' but 'QColor' is expected"),
    (P.namedColors, [(QColor(), 5)],
     "the second sub-element of index 0 has type 'int' but 'QString' is expected"),
    (P.legendColors, [('a', 'b')],
     "the second sub-element of index 0 has type 'str' but 'QColor' is expected"),
    # a colour number outside Qt.GlobalColor would make QColor read outside its table
    (P.namedColors, [(Qt.red, 'a'), (Qt.GlobalColor(100000), 'b')],
     "the first sub-element of index 1 has type 'GlobalColor' but 'QColor' is expected"),
    (P.legendColors, [('a', Qt.GlobalColor(-1))],
     "the second sub-element of index 0 has type 'GlobalColor' but 'QColor' is expected"),
    (P.legendColors, [('a', 3)],
     "the second sub-element of index 0 has type 'int' but 'QColor' is expected"),
])
def test_colour_pair_messages(convert, items, text):
    with pytest.raises(TypeError) as e:
        convert(items)
    assert str(e.value) == text
