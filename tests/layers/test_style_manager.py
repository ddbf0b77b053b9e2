"""Named styles of a layer: the style manager, styles and style overrides."""

import gc

import pytest

from velm._core import (VlmMapLayerStyle, VlmMapLayerStyleManager, VlmMapLayerStyleOverride,
                        VlmVectorLayer)


@pytest.fixture
def layer():
    return VlmVectorLayer('Point', 'pts', 'memory')


def test_style_value():
    s = VlmMapLayerStyle()
    assert not s.isValid() and s.xmlData() == ''
    assert VlmMapLayerStyle(xmlData='<velm/>').isValid()
    copy = VlmMapLayerStyle(VlmMapLayerStyle('<velm/>'))
    assert copy.xmlData() == '<velm/>'


def test_named_styles_switch(layer):
    m = layer.styleManager()
    assert m.styles() == [''] and m.currentStyle() == '' and m.isDefault('')
    assert m.layer() is layer
    events = []
    m.currentStyleChanged.connect(lambda n: events.append(('current', n)))
    m.styleAdded.connect(lambda n: events.append(('added', n)))

    layer.setMinimumScale(1000)
    assert m.addStyleFromLayer('small')
    layer.setMinimumScale(9000)
    assert m.setCurrentStyle('small')
    assert layer.minimumScale() == 1000  # the stored style is on the layer
    assert m.setCurrentStyle('')
    assert layer.minimumScale() == 9000  # and the default came back
    assert events == [('added', 'small'), ('current', 'small'), ('current', '')]
    assert m.setCurrentStyle('missing') is False

    styles = m.mapLayerStyles()
    assert sorted(styles) == ['', 'small'] and all(s.isValid() for s in styles.values())
    st = m.style('small')
    st.clear()
    assert m.style('small').isValid()


def test_add_rename_remove(layer):
    m = layer.styleManager()
    s = VlmMapLayerStyle()
    s.readFromLayer(layer)
    with pytest.raises(TypeError):
        m.addStyle('x', None)
    assert m.addStyle(name='x', style=s)
    assert m.addStyle('x', s) is False
    assert m.addStyle('y', VlmMapLayerStyle()) is False
    assert m.renameStyle('x', 'z') and m.renameStyle('x', 'q') is False and m.renameStyle('z', '') is False
    assert m.removeStyle('nope') is False
    assert m.setCurrentStyle('z') and m.removeStyle('z')
    assert m.styles() == [''] and m.currentStyle() == ''
    assert m.removeStyle('') is False  # the last style stays
    m.addStyleFromLayer('w')
    m.reset()
    assert m.styles() == ['']


def test_manager_xml_round_trip(layer):
    from PyQt5.QtXml import QDomDocument
    m = layer.styleManager()
    layer.setMinimumScale(500)
    m.addStyleFromLayer('a')
    doc = QDomDocument()
    e = doc.createElement('map-layer-style-manager')
    m.writeXml(e)
    other = VlmVectorLayer('Point', 'o', 'memory')
    other.styleManager().readXml(e)
    assert other.styleManager().styles() == ['', 'a']
    other.setMinimumScale(1)
    assert other.styleManager().setCurrentStyle('a') and other.minimumScale() == 500


def test_override_with_manager(layer):
    m = layer.styleManager()
    layer.setMinimumScale(100)
    m.addStyleFromLayer('big')
    layer.setMinimumScale(5)
    assert m.setOverrideStyle('big')
    assert layer.minimumScale() == 100
    assert m.setOverrideStyle('big') is False  # one override at a time
    assert m.restoreOverrideStyle() and layer.minimumScale() == 5
    assert m.restoreOverrideStyle() is False
    assert m.setOverrideStyle('<not a style') is False and layer.minimumScale() == 5


def test_override_object_restores(layer):
    layer.setMinimumScale(5)
    m = layer.styleManager()
    layer.setMinimumScale(100)
    m.addStyleFromLayer('big')
    layer.setMinimumScale(5)
    o = VlmMapLayerStyleOverride(layer)
    o.setOverrideStyle('big')
    assert layer.minimumScale() == 100
    with pytest.raises((AttributeError, TypeError)):
        with o:
            pass
    del o
    gc.collect()
    assert layer.minimumScale() == 5


def test_override_keeps_its_layer(pylayer_class):
    layer = pylayer_class()
    destroyed = []
    layer.destroyed.connect(lambda: destroyed.append(1))
    o = VlmMapLayerStyleOverride(layer=layer)
    del layer
    gc.collect()
    assert destroyed == []
    o.setOverrideStyle('')
    del o
    gc.collect()
    assert destroyed == [1]
    assert VlmMapLayerStyleOverride(None) is not None


def test_manager_constructor(layer):
    with pytest.raises(TypeError):
        VlmMapLayerStyleManager(None)
    m = VlmMapLayerStyleManager(layer)
    m.setObjectName('mine')
    del m
    gc.collect()
    from PyQt5.QtCore import QObject
    kept = layer.findChild(QObject, 'mine')
    assert isinstance(kept, VlmMapLayerStyleManager) and kept.layer() is layer


def test_readfrom_and_writeto_none(layer):
    s = VlmMapLayerStyle('<velm/>')
    s.readFromLayer(None)
    assert not s.isValid()
    s.writeToLayer(None)
