"""Mesh renderer settings: mesh frames, scalar and vector settings per dataset group, active
datasets, copies and the XML round trip."""

from PyQt5.QtCore import Qt
from PyQt5.QtGui import QColor
from PyQt5.QtXml import QDomDocument

import pytest

from velm._core import (VlmColorRampShader, VlmMeshDatasetIndex, VlmMeshRendererMeshSettings, VlmMeshRendererScalarSettings,
                        VlmMeshRendererSettings, VlmMeshRendererVectorSettings)

V = VlmMeshRendererVectorSettings


def test_defaults():
    m = VlmMeshRendererMeshSettings()
    assert (m.isEnabled(), m.lineWidth(), m.color().getRgb()) == (False, 0.26, (0, 0, 0, 255))
    s = VlmMeshRendererScalarSettings()
    shader = s.colorRampShader()
    assert (shader.minimumValue(), shader.maximumValue(), shader.colorRampType()) == (0, 255, VlmColorRampShader.Interpolated)
    assert (s.classificationMinimum(), s.classificationMaximum(), s.opacity()) == (0, 0, 1)
    v = V()
    assert (v.filterMin(), v.filterMax(), v.shaftLengthMethod(), v.isOnUserDefinedGrid()) == (-1, -1, V.MinMax, False)
    assert (v.userGridCellWidth(), v.userGridCellHeight(), v.lineWidth(), v.arrowHeadLengthRatio()) == (10, 10, 0.26, 0.4)
    r = VlmMeshRendererSettings()
    assert r.activeScalarDataset().group() == -1 and r.activeVectorDataset().dataset() == -1


def test_group_settings_are_copies_and_lookups_add_nothing():
    r = VlmMeshRendererSettings()
    assert r.scalarSettings(7).opacity() == 1 and r.vectorSettings(7).filterMin() == -1
    doc = QDomDocument()
    assert 'scalar-group' not in _text(doc, r.writeXml(doc))
    s = VlmMeshRendererScalarSettings()
    s.setOpacity(0.5)
    r.setScalarSettings(3, s)
    s.setOpacity(0.1)
    assert r.scalarSettings(3).opacity() == 0.5
    got = r.scalarSettings(3)
    got.setOpacity(0.9)
    assert r.scalarSettings(3).opacity() == 0.5
    r.setActiveScalarDataset(VlmMeshDatasetIndex(1, 2))
    r.setActiveScalarDataset()
    assert (r.activeScalarDataset().group(), r.activeScalarDataset().dataset()) == (-1, -1)
    shader = s.colorRampShader()
    shader.setClip(True)
    assert not s.colorRampShader().clip()


def _text(doc, elem):
    doc.appendChild(elem)
    return doc.toString()


def test_colours_and_methods():
    m = VlmMeshRendererMeshSettings()
    m.setColor(Qt.red)
    assert m.color().getRgb() == (255, 0, 0, 255)
    v = V()
    v.setColor(QColor(0, 0, 255))
    v.setShaftLengthMethod(V.Fixed)
    assert v.shaftLengthMethod() == V.Fixed == 2
    with pytest.raises(TypeError):
        v.setColor(2147483647)                         # a plain number is no colour


def test_xml_round_trip():
    r = VlmMeshRendererSettings()
    native = VlmMeshRendererMeshSettings()
    native.setEnabled(True)
    native.setLineWidth(0.5)
    native.setColor(QColor(10, 20, 30))
    r.setNativeMeshSettings(native)
    s = VlmMeshRendererScalarSettings()
    shader = VlmColorRampShader(0, 10)
    shader.setColorRampItemList([VlmColorRampShader.ColorRampItem(0, QColor('blue')), VlmColorRampShader.ColorRampItem(10, QColor('red'))])
    s.setColorRampShader(shader)
    s.setClassificationMinimumMaximum(0, 10)
    r.setScalarSettings(0, s)
    v = V()
    v.setFilterMin(0.5)
    v.setShaftLengthMethod(V.Scaled)
    v.setOnUserDefinedGrid(True)
    v.setUserGridCellWidth(25)
    r.setVectorSettings(1, v)
    r.setActiveScalarDataset(VlmMeshDatasetIndex(0, 3))
    r.setActiveVectorDataset(VlmMeshDatasetIndex(1, 0))
    doc = QDomDocument()
    text = _text(doc, r.writeXml(doc))
    doc2 = QDomDocument()
    assert doc2.setContent(text)
    back = VlmMeshRendererSettings()
    back.readXml(doc2.documentElement())
    assert back.nativeMeshSettings().isEnabled() and back.nativeMeshSettings().color().getRgb()[:3] == (10, 20, 30)
    assert not back.triangularMeshSettings().isEnabled()
    items = back.scalarSettings(0).colorRampShader().colorRampItemList()
    assert [(i.value, i.color.name()) for i in items] == [(0, '#0000ff'), (10, '#ff0000')]
    bv = back.vectorSettings(1)
    assert (bv.filterMin(), bv.shaftLengthMethod(), bv.isOnUserDefinedGrid(), bv.userGridCellWidth()) == (0.5, V.Scaled, True, 25)
    assert back.activeScalarDataset() == VlmMeshDatasetIndex(0, 3) and back.activeVectorDataset() == VlmMeshDatasetIndex(1, 0)
    doc3 = QDomDocument()
    assert _text(doc3, back.writeXml(doc3)) == text
