"""Value lists, value vectors and value sets: any iterable but str in, new copies out."""

import gc
import weakref

import pytest
from PyQt5.QtCore import QDateTime, QPointF, QVariant
from PyQt5.QtGui import QColor
from PyQt5.QtXml import QDomDocument

from velm._core import Velm, VlmConversionProbe as P, VlmConversionProbeValue as V, VlmTolerance


def live():
    gc.collect()
    return V.liveInstances()


@pytest.mark.parametrize('convert', [P.values, P.valueVector])
@pytest.mark.parametrize('make', [list, tuple, iter, lambda items: (i for i in items),
                                  lambda items: dict.fromkeys(items)])
def test_any_iterable_is_taken_in_order(convert, make):
    items = [V(3), V(1), V(2)]
    result = convert(make(items))
    assert [v.value() for v in result] == [3, 1, 2]
    # new, independent copies
    assert all(r is not i for r, i in zip(result, items))
    result[0].setValue(99)
    assert items[0].value() == 3


@pytest.mark.parametrize('convert', [P.values, P.valueVector, P.stringSet, P.colors, P.strings])
def test_str_is_refused_by_the_check_pass(convert):
    for text in ('', 'ab'):
        with pytest.raises(TypeError, match='argument 1 has unexpected type'):
            convert(text)


def test_generator_is_not_consumed_by_the_check_pass():
    # Two overloads would consume it twice if the check advanced it; the convert pass alone does.
    seen = []

    def gen():
        for i in range(3):
            seen.append(i)
            yield V(i)

    assert [v.value() for v in P.values(gen())] == [0, 1, 2]
    assert seen == [0, 1, 2]


@pytest.mark.parametrize('convert, name', [
    (P.values, 'VlmConversionProbeValue'),
    (P.valueVector, 'VlmConversionProbeValue'),
    (P.colors, 'QColor'),
    (P.points, 'QPointF'),
    (P.domNodes, 'QDomNode'),
    (P.dateTimeSet, 'QDateTime'),
])
def test_element_message_names_index_and_types(convert, name):
    with pytest.raises(TypeError) as e:
        convert([None])
    assert str(e.value) == "index 0 has type 'NoneType' but '%s' is expected" % name
    with pytest.raises(TypeError) as e:
        convert(b'ab')  # bytes pass the check pass and are iterated as integers
    assert str(e.value) == "index 0 has type 'int' but '%s' is expected" % name


def test_first_failing_item_is_reported_and_the_partial_list_freed():
    items = [V(1), V(2), 'x', None]
    before = live()
    with pytest.raises(TypeError) as e:
        P.values(items)
    assert str(e.value) == "index 2 has type 'str' but 'VlmConversionProbeValue' is expected"
    with pytest.raises(TypeError) as e:
        P.valueVector([V(1), None, V(2)])
    assert str(e.value) == "index 1 has type 'NoneType' but 'VlmConversionProbeValue' is expected"
    assert live() == before
    assert [v.value() for v in items[:2]] == [1, 2]


def test_iterator_error_is_reported_unchanged():
    def gen():
        yield V(1)
        yield V(2)
        raise ValueError('third item')

    before = live()
    with pytest.raises(ValueError, match='third item'):
        P.values(gen())
    assert live() == before


def test_results_are_owned_by_python_and_freed():
    before = live()
    result = P.values([V(1), V(2)])
    assert live() == before + 2
    del result
    assert live() == before


def test_duplicates_are_kept_as_distinct_copies():
    point = V(4)
    result = P.valueVector([point, point, point])
    assert result == [point, point, point]
    assert len({id(r) for r in result}) == 3


def test_qt_value_lists():
    assert [c.name() for c in P.colors([QColor(255, 0, 0), QColor('#00ff00')])] == ['#ff0000', '#00ff00']
    assert P.points([QPointF(1, 2)]) == [QPointF(1, 2)]
    assert P.strings(['a', 'b']) == ['a', 'b']
    doc = QDomDocument()
    nodes = P.domNodes([doc.createElement('a'), doc.createElement('b')])
    assert [n.nodeName() for n in nodes] == ['a', 'b']
    assert [n.nodeName() for n in P.domNodeVector(nodes)] == ['a', 'b']
    assert P.rows([['a', 'b'], ['c']]) == [['a', 'b'], ['c']]
    assert P.values([]) == [] and P.valueVector(()) == []


def test_sets_drop_duplicates_and_return_sets():
    assert P.stringSet(['a', 'b', 'a']) == {'a', 'b'}
    assert P.stringSet([]) == set()
    assert P.variantSet([1, 'a', 1]) == {1, 'a'}
    # null values come back as None (a null PyQt5 QVariant is not hashable)
    from PyQt5.QtCore import QVariant
    assert P.variantSet([1, None, QVariant(QVariant.Int)]) == {1, None}
    now = QDateTime.currentDateTime()
    assert P.dateTimeSet([now, QDateTime(now)]) == {now}


def test_returned_set_releases_its_objects():
    # The set holds the only reference to each of its element objects.
    result = P.dateTimeSet([QDateTime.currentDateTime()])
    element = weakref.ref(next(iter(result)))
    del result
    gc.collect()
    assert element() is None


def test_enumeration_sets_and_lists():
    types = P.variantTypeSet([QVariant.Int, QVariant.String, QVariant.Int])
    assert types == {QVariant.Int, QVariant.String}
    assert all(isinstance(t, QVariant.Type) for t in types)
    units = P.units([VlmTolerance.Pixels, VlmTolerance.LayerUnits])
    assert units == [VlmTolerance.Pixels, VlmTolerance.LayerUnits]
    assert all(isinstance(u, VlmTolerance.UnitType) for u in units)
    # a plain integer is taken as the member with that value
    assert P.units([2]) == [VlmTolerance.ProjectUnits]
    with pytest.raises(TypeError) as e:
        P.variantTypeSet([QVariant.Int, 'x'])
    assert str(e.value) == "index 1 has type 'str' but 'QVariant::Type' is expected"


@pytest.mark.parametrize('item, error, text', [
    (Velm.Info, TypeError, "index 1 has type 'MessageLevel' but 'VlmTolerance::UnitType' is expected"),
    ('x', TypeError, "index 1 has type 'str' but 'VlmTolerance::UnitType' is expected"),
    (2 ** 40, OverflowError, None),
])
def test_enumeration_list_refusals(item, error, text):
    with pytest.raises(error) as e:
        P.units([VlmTolerance.Pixels, item])
    if text:
        assert str(e.value) == text


def test_none_is_a_container_only_where_a_null_container_is_taken():
    assert P.colorCount(None) == -1
    assert P.colorCount([QColor()]) == 1
    with pytest.raises(TypeError, match='argument 1 has unexpected type'):
        P.colors(None)


def test_container_attribute():
    probe = P()
    probe.names = ['a', 'b', 'a']
    assert probe.names == {'a', 'b'}
    with pytest.raises(TypeError) as e:
        probe.names = ['c', 1]
    assert str(e.value) == "index 1 has type 'int' but 'QString' is expected"
    with pytest.raises(TypeError):
        probe.names = None
    assert probe.names == {'a', 'b'}
