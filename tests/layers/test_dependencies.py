"""Layer dependencies and custom property stores."""

import pytest
from PyQt5.QtXml import QDomDocument

from velm._core import VlmMapLayerDependency as D, VlmObjectCustomProperties


def test_dependency_values():
    d = D('a')
    assert d.type() == D.DataDependency and d.origin() == D.FromUser and d.layerId() == 'a'
    assert hash(D('')) == 3
    assert hash(D('', D.PresenceDependency, D.FromProvider)) == 1
    assert D('a') == D('a') and hash(D('a')) == hash(D('a')) and len({D('a'), D('a')}) == 1
    assert D('a', origin=D.FromProvider) != D('a')
    assert (D('a') == 'a') is False and (D('a') != 'a') is True
    copy = D(d)
    assert copy == d and copy is not d
    with pytest.raises(TypeError):
        D()
    assert all(0 <= hash(D(str(i) * 7)) < 2 ** 32 for i in range(50))


def test_layer_dependencies(pylayer_class):
    layer = pylayer_class()
    seen = []
    layer.dependenciesChanged.connect(lambda: seen.append(1))
    assert layer.dependencies() == set()
    assert layer.setDependencies([D('x'), D('x'), D('p', D.PresenceDependency, D.FromProvider)])
    assert layer.dependencies() == {D('x')} and seen == [1]
    assert layer.setDependencies([D(layer.id())]) is False  # a cycle through the layer itself
    assert layer.dependencies() == {D('x')}
    assert layer.hasDependencyCycle([D(layer.id())]) and not layer.hasDependencyCycle([D('y')])
    with pytest.raises(TypeError, match="index 0 has type 'int' but 'VlmMapLayerDependency' is expected"):
        layer.hasDependencyCycle([1])
    with pytest.raises(TypeError):
        layer.setDependencies('ab')


def test_custom_property_store():
    a = VlmObjectCustomProperties()
    assert a.keys() == []
    b = VlmObjectCustomProperties(a)
    b.setValue('k', 1)
    # an invalid variant reaches Python as None (the module's variant rule)
    assert a.value('k') is None
    assert a.value('missing', 5) == 5
    b.setValue('k', 'x')
    b.setValue('k', 'y')
    assert b.keys() == ['k'] and b.value('k') == 'y'
    assert b.remove('nope') is None

    doc = QDomDocument()
    parent = doc.createElement('maplayer')
    b.setValue('n', 2.5)
    b.writeXml(parent, doc)
    assert parent.firstChildElement('customproperties').tagName() == 'customproperties'
    c = VlmObjectCustomProperties()
    c.readXml(parent)
    assert c.value('k') == 'y' and c.value('n') == 2.5
    d = VlmObjectCustomProperties()
    d.readXml(parentNode=parent, keyStartsWith='n')
    assert d.keys() == ['n']
