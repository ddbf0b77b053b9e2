"""Pointer lists, sets, vectors and maps: objects are never copied; ownership follows the
transfer object."""

import gc

import pytest
from PyQt5 import sip

from velm._core import VlmConversionProbe as P, VlmConversionProbeValue as V


def live():
    gc.collect()
    return V.liveInstances()


class MyValue(V):
    pass


@pytest.fixture
def probe():
    return P()


def test_list_gives_back_the_same_wrappers(probe):
    a, b = V(1), MyValue(2)
    probe.setPointerList([a, None, b, a])
    result = probe.pointerList()
    assert result[0] is a and result[1] is None and result[2] is b and result[3] is a
    assert type(result[2]) is MyValue
    assert probe.pointerCount() == 4 and probe.pointerValue(1) == -1
    # no copy was made and Python still owns the objects
    assert sip.ispyowned(a) and sip.ispyowned(b)


@pytest.mark.parametrize('make', [tuple, iter, lambda items: dict.fromkeys(items), set])
def test_list_takes_any_iterable(probe, make):
    a = V(1)
    probe.setPointerList(make([a]))
    assert probe.pointerList() == [a]


@pytest.mark.parametrize('items, text', [
    ([V(1), 3], "index 1 has type 'int' but 'VlmConversionProbeValue' is expected"),
    (b'ab', "index 0 has type 'int' but 'VlmConversionProbeValue' is expected"),
])
def test_list_element_message(probe, items, text):
    with pytest.raises(TypeError) as e:
        probe.setPointerList(items)
    assert str(e.value) == text


def test_list_of_pointers_to_const_names_const():
    probe = P()
    assert P.probes([probe, None]) == [probe, None]
    with pytest.raises(TypeError) as e:
        P.probes(['x'])
    assert str(e.value) == "index 0 has type 'str' but 'const VlmConversionProbe' is expected"


def test_str_is_refused(probe):
    for text in ('', 'ab'):
        with pytest.raises(TypeError, match='argument 1 has unexpected type'):
            probe.setPointerList(text)
        with pytest.raises(TypeError, match='argument 1 has unexpected type'):
            probe.setPointerSet(text)


def test_set_holds_each_pointer_once(probe):
    a, b = V(1), V(2)
    probe.setPointerSet([a, a, b])
    assert probe.pointerCount() == 2
    result = probe.pointerSet()
    assert isinstance(result, set) and result == {a, b}
    assert any(r is a for r in result)
    assert P().pointerSet() == set()
    with pytest.raises(TypeError) as e:
        probe.setPointerSet([a, 'x'])
    assert str(e.value) == "index 1 has type 'str' but 'VlmConversionProbeValue' is expected"


def test_set_releases_its_references(probe):
    a = V(1)
    probe.setPointerSet([a])
    count = sys_refcount(a)
    for _ in range(5):
        probe.pointerSet()
    assert sys_refcount(a) == count


def sys_refcount(obj):
    import sys
    gc.collect()
    return sys.getrefcount(obj)


def test_vector_takes_lists_of_objects_only(probe):
    a, b = V(1), V(2)
    probe.setPointerVector([a, b, a])
    result = probe.pointerVector()
    assert result[0] is a and result[1] is b and result[2] is a
    assert P().pointerVector() == []
    for refused in ((a, b), [a, None], [a, 'x'], iter([a])):
        with pytest.raises(TypeError, match='argument 1 has unexpected type'):
            probe.setPointerVector(refused)


def test_vector_with_transfer_hands_the_objects_to_the_library():
    probe = P()
    before = live()
    a, b = V(1), V(2)
    probe.adoptValues([a, b])
    assert probe.adoptedCount() == 2
    assert not sip.ispyowned(a) and not sip.ispyowned(b)
    del a, b
    assert live() == before + 2        # the library keeps them
    del probe
    assert live() == before            # and deletes them with itself


def test_vector_from_library_does_not_take_ownership(probe):
    a = V(1)
    probe.adoptValues([a])
    probe.setPointerVector([a])
    again = probe.pointerVector()[0]
    assert again is a and not sip.ispyowned(again)


def test_pointer_map(probe):
    a, b = V(1), MyValue(2)
    probe.setPointerMap({'y': a, 'x': b, 'z': a})
    result = probe.pointerMap()
    assert list(result) == ['x', 'y', 'z']
    assert result['x'] is b and result['y'] is a and result['z'] is a
    assert sip.ispyowned(a)
    assert P().pointerMap() == {}
    for refused in ({'a': None}, {'a': 1}, {1: a}, [('a', a)]):
        with pytest.raises(TypeError, match='argument 1 has unexpected type'):
            probe.setPointerMap(refused)


def test_pointer_hash_takes_none_and_hands_over_new_objects(probe):
    a = V(1)
    probe.setPointerHash({'a': a, 'n': None})
    before = live()
    copies = probe.pointerHashCopies()
    assert copies['n'] is None
    assert copies['a'] is not a and copies['a'].value() == 1
    assert sip.ispyowned(copies['a'])
    assert live() == before + 1
    del copies
    assert live() == before
    with pytest.raises(TypeError) as e:
        probe.setPointerHash({'a': 5})
    assert str(e.value) == "a dict value has type 'int' but 'VlmConversionProbeValue' is expected"
    with pytest.raises(TypeError) as e:
        probe.setPointerHash({1: a})
    assert str(e.value) == "a dict key has type 'int' but 'QString' is expected"


def test_feature_id_pointer_map_gives_copies(probe):
    a, b = V(1), V(2)
    probe.setPointerList([a, None, b])
    before = live()
    result = probe.pointerIdMap()
    assert list(result) == [0, 2]
    assert result[0] is not a and result[0] == a
    result[0].setValue(10)
    assert a.value() == 1
    del result
    assert live() == before


def test_lists_of_pyqt5_objects():
    from PyQt5.QtNetwork import QNetworkProxy, QNetworkProxyFactory
    from PyQt5.QtWidgets import QApplication, QMenu

    app = QApplication.instance() or QApplication([])
    menu = QMenu()
    assert P.menus([menu, None]) == [menu, None]
    assert P.menus([menu])[0] is menu

    class Factory(QNetworkProxyFactory):
        def queryProxy(self, query):
            return [QNetworkProxy()]

    factory = Factory()
    assert P.proxyFactories((factory,))[0] is factory
    with pytest.raises(TypeError) as e:
        P.menus([menu, factory])
    assert str(e.value) == "index 1 has type 'Factory' but 'QMenu' is expected"
    del app


def test_feature_id_typedefs():
    assert sorted(P.featureIds([3, 3, -1])) == [-1, 3]
    assert P.idStringMap({2 ** 40: 'a'}) == {2 ** 40: 'a'}
    assert P.isRegisteredContainer('QMap<VlmFeatureId,QString>')
