"""The map layer base class: type, identity, flags, signals, sub-class conversion."""

import gc

import pytest
from PyQt5.QtCore import QObject
from PyQt5.QtGui import QPainter

from velm._core import (VlmCoordinateReferenceSystem, VlmError, VlmErrorMessage, VlmMapLayer,
                        VlmMeshLayer, VlmPluginLayer, VlmProject, VlmRasterLayer, VlmRectangle, VlmVectorLayer)

F = VlmMapLayer.StyleCategories
L = VlmMapLayer.LayerFlags


def test_abstract_and_subclass(pylayer_class):
    with pytest.raises(TypeError):
        VlmMapLayer()
    layer = pylayer_class()
    assert layer.type() == VlmMapLayer.VectorLayer
    assert layer.name() == ''
    assert isinstance(layer, QObject)
    other = pylayer_class(type=VlmMapLayer.RasterLayer, name='a b', source='/x.tif')
    assert other.type() == VlmMapLayer.RasterLayer and other.source() == '/x.tif'
    assert other.id() != layer.id() and other.id().startswith('a_b_')


def test_enumerations():
    assert (VlmMapLayer.VectorLayer, VlmMapLayer.RasterLayer, VlmMapLayer.PluginLayer, VlmMapLayer.MeshLayer) == (0, 1, 2, 3)
    assert (VlmMapLayer.Style, VlmMapLayer.Metadata) == (0, 1)
    assert (VlmMapLayer.Identifiable, VlmMapLayer.Removable, VlmMapLayer.Searchable) == (1, 2, 4)
    assert int(VlmMapLayer.AllStyleCategories) == 8191
    assert VlmMapLayer.GeometryOptions == 4096


def test_enum_or():
    c = VlmMapLayer.Symbology | VlmMapLayer.Labeling
    assert type(c) is F and int(c) == 10
    f = VlmMapLayer.Identifiable | VlmMapLayer.Searchable
    assert type(f) is L and int(f) == 5
    assert VlmMapLayer.Symbology | 8 == 10 and type(VlmMapLayer.Symbology | 8) is int
    assert VlmMapLayer.VectorLayer | VlmMapLayer.RasterLayer == 1


@pytest.mark.parametrize('make, value', [
    (lambda: F(), 0),
    (lambda: F(VlmMapLayer.AllStyleCategories), 8191),
    (lambda: F(VlmMapLayer.Removable), 2),
    (lambda: F(F(12)), 12),
    (lambda: F(2) | 4, 6),
    (lambda: F(6) & VlmMapLayer.Labeling, 0),
    (lambda: F(3) ^ 1, 2),
    (lambda: ~L(), -1),
])
def test_flags_values(make, value):
    assert int(make()) == value


def test_flags_behaviour():
    assert not F() and F(1)
    assert (F(5) == 5) is False and (F(5) != 5) is True
    assert F(2) == VlmMapLayer.Symbology
    assert (F(2) == L(2)) is False
    a = F(1)
    assert (a == None) is False and (a != None) is True  # noqa: E711
    for bad in (lambda: a | None, lambda: L(None), lambda: 4 | a):
        with pytest.raises(TypeError):
            bad()
    with pytest.raises(TypeError):
        a |= None
    b = a
    a |= 8
    assert int(b) == 9 and b is a
    assert hash(~L()) == 4294967295
    assert L(3) in {L(3)}
    # two flags objects combine through the integer conversion of the right operand
    assert int(F(1) | F(2)) == 3


def test_set_flags(pylayer_class):
    layer = pylayer_class()
    seen = []
    layer.flagsChanged.connect(lambda: seen.append(1))
    for bad in (1, None):
        with pytest.raises(TypeError):
            layer.setFlags(bad)
    layer.setFlags(VlmMapLayer.Identifiable)
    assert int(layer.flags()) == 1 and seen == [1]
    layer.setFlags(L(6))
    assert int(layer.flags()) == 6


@pytest.mark.parametrize('name', ['shortName', 'title', 'abstract', 'keywordList', 'dataUrl', 'dataUrlFormat',
                                  'attribution', 'attributionUrl', 'metadataUrl', 'metadataUrlType',
                                  'metadataUrlFormat', 'legendUrl', 'legendUrlFormat'])
def test_inline_strings(pylayer_class, name):
    layer = pylayer_class()
    setter = 'set' + name[0].upper() + name[1:]
    if name == 'attributionUrl':
        setter = 'setAttributionUrl'
    seen = []
    layer.nameChanged.connect(lambda: seen.append(1))
    getattr(layer, setter)('a')
    assert getattr(layer, name)() == 'a'
    assert seen == []


def test_name_crs_and_extent(pylayer_class):
    layer = pylayer_class()
    seen = []
    layer.nameChanged.connect(lambda: seen.append('name'))
    layer.crsChanged.connect(lambda: seen.append('crs'))
    layer.setName('roads')
    layer.setCrs(VlmCoordinateReferenceSystem('EPSG:4326'))
    layer.setCrs(VlmCoordinateReferenceSystem('EPSG:3857'), emitSignal=False)
    assert seen == ['name', 'crs']
    assert layer.crs().authid() == 'EPSG:3857'
    layer.setExtent(VlmRectangle(1, 2, 3, 4))
    assert layer.extent() == VlmRectangle(1, 2, 3, 4)
    with pytest.raises(TypeError):
        layer.setExtent(None)
    assert VlmMapLayer.formatLayerName('my_roads') == 'My roads'


def test_base_behaviour(pylayer_class):
    layer = pylayer_class()
    VlmMapLayer.reload(layer)
    layer.reload()
    assert layer.readSld(__import__('PyQt5.QtXml', fromlist=['QDomNode']).QDomNode(), 'x') is False
    assert layer.dataProvider() is None
    assert layer.subLayers() == [] and layer.isEditable() is False and layer.isSpatial() is True
    assert layer.readOnly() is True
    with pytest.raises(TypeError):
        VlmMapLayer.clone(layer)
    assert layer.timestamp().isNull()
    layer.appendError(VlmErrorMessage('bad', 'tag'))
    assert layer.error().messageList()[0].message() == 'bad'
    layer.setError(VlmError())
    assert layer.error().isEmpty()


def test_public_source_hides_credentials(pylayer_class):
    layer = pylayer_class(source="dbname='d' host=h user='u' password='secret' table=t")
    assert 'secret' not in layer.publicSource() and "user='u'" not in layer.publicSource()
    assert 'secret' in layer.source()
    url = pylayer_class(source='https://me:pw@example.com/wms')
    assert url.publicSource() == 'https://example.com/wms'


def test_signals_and_rendering_settings(pylayer_class):
    layer = pylayer_class()
    seen = []
    layer.repaintRequested.connect(lambda d: seen.append(('repaint', d)))
    layer.styleChanged.connect(lambda: seen.append('style'))
    layer.blendModeChanged.connect(lambda m: seen.append(('blend', m)))
    layer.triggerRepaint()
    layer.triggerRepaint(deferredUpdate=True)
    layer.emitStyleChanged()
    layer.setBlendMode(QPainter.CompositionMode_Multiply)
    assert seen[:3] == [('repaint', False), ('repaint', True), 'style']
    assert ('blend', QPainter.CompositionMode_Multiply) in seen
    assert layer.blendMode() == QPainter.CompositionMode_Multiply

    layer.setScaleBasedVisibility(True)
    layer.setMinimumScale(100000)
    layer.setMaximumScale(1000)
    assert layer.isInScaleRange(50000) and not layer.isInScaleRange(200000) and not layer.isInScaleRange(500)
    layer.setScaleBasedVisibility(False)
    assert layer.isInScaleRange(500)

    intervals = []
    layer.autoRefreshIntervalChanged.connect(intervals.append)
    layer.setAutoRefreshInterval(250)
    layer.setAutoRefreshEnabled(True)
    assert intervals == [250] and layer.hasAutoRefreshEnabled() and layer.autoRefreshInterval() == 250

    layer.setRefreshOnNofifyMessage('m')
    assert layer.refreshOnNotifyMessage() == 'm'
    layer.setRefreshOnNotifyEnabled(True)
    assert layer.isRefreshOnNotifyEnabled()


@pytest.mark.parametrize('make, cls', [
    (lambda: VlmVectorLayer('Point', 'v', 'memory'), VlmVectorLayer),
    (lambda: VlmRasterLayer('/r.tif', 'r'), VlmRasterLayer),
    (lambda: VlmMeshLayer('/m.2dm', 'm'), VlmMeshLayer),
])
def test_library_layers_arrive_in_their_own_type(make, cls):
    original = make()
    copy = original.clone()
    assert type(copy) is cls and copy.id() != original.id() and copy.name() == original.name()
    manager = copy.styleManager()
    # a project keeps the copy (a clone may be owned by Python)
    project = VlmProject()
    project.addMapLayer(copy, False)
    del copy
    gc.collect()
    # the copy lives in the library; its new wrapper comes from a VlmMapLayer and a QObject result
    back = manager.layer()
    assert type(back) is cls
    assert type(QObject.parent(manager)) is cls
    assert back.type() == original.type()


def test_library_deleted_layer_detaches_its_wrapper():
    original = VlmVectorLayer('Point', 'v', 'memory')
    copy = original.clone()
    manager = copy.styleManager()
    stack = copy.undoStack()
    copy.deleteLater()
    from PyQt5.QtCore import QCoreApplication, QEvent
    app = QCoreApplication.instance() or QCoreApplication([])
    QCoreApplication.sendPostedEvents(None, QEvent.DeferredDelete)
    for obj in (copy, manager, stack):
        with pytest.raises(RuntimeError):
            obj.objectName()


def test_custom_properties(pylayer_class):
    layer = pylayer_class()
    # an invalid variant reaches Python as None (the module's variant rule)
    assert layer.customProperty('missing') is None
    assert layer.customProperty('missing', 5) == 5
    layer.setCustomProperty('k', [1, 'a'])
    assert layer.customProperty(value='k') == [1, 'a'] and layer.customPropertyKeys() == ['k']
    layer.removeCustomProperty('k')
    assert layer.customPropertyKeys() == []


def test_attached_objects(pylayer_class):
    from velm._core import VlmMapLayerLegend, VlmMapLayerStyleManager
    from PyQt5.QtWidgets import QUndoStack
    layer = pylayer_class()
    assert isinstance(layer.styleManager(), VlmMapLayerStyleManager)
    assert layer.styleManager() is layer.styleManager()
    assert isinstance(layer.undoStack(), QUndoStack) and layer.undoStack() is not layer.undoStackStyles()
    assert layer.legend() is None

    class Legend(VlmMapLayerLegend):
        def createLayerTreeModelLegendNodes(self, nodeLayer):
            return []

    legend = Legend()
    seen = []
    layer.legendChanged.connect(lambda: seen.append(1))
    layer.setLegend(legend)
    del legend
    gc.collect()
    assert isinstance(layer.legend(), VlmMapLayerLegend) and seen == [1]
    layer.setLegend(None)
    assert layer.legend() is None
    assert layer.renderer3D() is None
    layer.setRenderer3D(None)
    assert layer.renderer3D() is None


def test_attached_objects_are_never_held_by_two_layers(pylayer_class):
    # A legend that a layer holds is deleted with it: handing it to a second layer would delete
    # it twice, so it is refused and stays with its first layer.
    from velm._core import VlmMapLayerLegend

    class Legend(VlmMapLayerLegend):
        def createLayerTreeModelLegendNodes(self, nodeLayer):
            return []

    first, second = pylayer_class(), pylayer_class()
    first.setLegend(Legend())
    with pytest.raises(ValueError, match='legend belongs to a layer'):
        second.setLegend(first.legend())
    assert second.legend() is None
    first.setLegend(first.legend())
    assert first.legend() is not None
    del first, second
    gc.collect()
