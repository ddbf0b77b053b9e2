"""The snapping configuration: values, per-layer settings, the project's copy and its XML."""

import pytest
from PyQt5.QtCore import QMetaObject
from PyQt5.QtXml import QDomDocument

from velm._core import VlmProject, VlmSnappingConfig, VlmTolerance, VlmVectorLayer

Settings = VlmSnappingConfig.IndividualLayerSettings


@pytest.fixture
def project():
    p = VlmProject()
    p.addMapLayers([VlmVectorLayer('Point?field=id:integer', 'a', 'memory'),
                    VlmVectorLayer('LineString?field=id:integer', 'b', 'memory')])
    return p


def layer(project, name):
    return project.mapLayersByName(name)[0]


def test_defaults_and_values():
    c = VlmSnappingConfig()
    assert c.project() is None and not c.enabled()
    assert c.mode() == VlmSnappingConfig.ActiveLayer and c.type() == VlmSnappingConfig.Vertex
    assert c.units() == VlmTolerance.Pixels and c.individualLayerSettings() == {}
    s = Settings()
    assert (s.valid(), s.enabled(), s.type(), s.tolerance(), s.units()) == (False, False, VlmSnappingConfig.Vertex, 0.0, VlmTolerance.Pixels)
    s = Settings(enabled=True, type=VlmSnappingConfig.Segment, tolerance=3.5, units=VlmTolerance.ProjectUnits)
    assert s.valid() and s == Settings(s) and s != Settings()
    assert isinstance(VlmSnappingConfig.staticMetaObject, QMetaObject)
    assert VlmSnappingConfig.staticMetaObject is not VlmSnappingConfig.staticMetaObject
    assert c == VlmSnappingConfig(c) and not (c != VlmSnappingConfig(c))
    assert (c == None) is False


def test_per_layer_settings_follow_the_project(project):
    changes = []
    project.snappingConfigChanged.connect(lambda config: changes.append(config))
    c = project.snappingConfig()
    assert c.project() is project
    assert set(c.individualLayerSettings()) == {layer(project, 'a'), layer(project, 'b')}
    s = c.individualLayerSettings(layer(project, 'a'))
    assert s.valid() and not s.enabled() and s.tolerance() == 12
    assert not c.individualLayerSettings(None).valid()
    c.setIndividualLayerSettings(layer(project, 'a'), Settings(True, VlmSnappingConfig.VertexAndSegment, 5, VlmTolerance.LayerUnits))
    assert project.snappingConfig() != c  # a copy
    with pytest.raises(TypeError):
        c.setIndividualLayerSettings(layer(project, 'a'), None)
    project.setSnappingConfig(c)
    assert project.snappingConfig() == c and len(changes) == 1
    project.addMapLayer(VlmVectorLayer('Point', 'c', 'memory'))
    assert len(project.snappingConfig().individualLayerSettings()) == 3 and len(changes) == 2
    project.removeMapLayer(layer(project, 'b'))
    assert len(project.snappingConfig().individualLayerSettings()) == 2
    assert c.removeLayers([layer(project, 'a')]) and not c.removeLayers([layer(project, 'a')])
    assert c.addLayers([layer(project, 'a')]) and not c.addLayers([layer(project, 'a')])


def test_xml_round_trip(project, tmp_path):
    c = project.snappingConfig()
    c.setEnabled(True)
    c.setMode(VlmSnappingConfig.AdvancedConfiguration)
    c.setType(VlmSnappingConfig.Segment)
    c.setTolerance(7.5)
    c.setUnits(VlmTolerance.ProjectUnits)
    c.setIntersectionSnapping(True)
    c.setIndividualLayerSettings(layer(project, 'b'), Settings(True, VlmSnappingConfig.Vertex, 2, VlmTolerance.Pixels))
    doc = QDomDocument()
    doc.appendChild(doc.createElement('velm'))
    c.writeProject(doc)
    element = doc.documentElement().firstChildElement('snapping-settings')
    assert element.attribute('mode') == '3' and element.attribute('tolerance') == '7.5'
    assert element.elementsByTagName('layer-setting').count() == 2
    back = VlmSnappingConfig(project)
    back.readProject(doc)
    assert back == c
    # and through the project file
    project.setSnappingConfig(c)
    path = str(tmp_path / 'snap.vlm')
    assert project.write(path)
    q = VlmProject()
    assert q.read(path)
    got = q.snappingConfig()
    assert got.enabled() and got.mode() == VlmSnappingConfig.AdvancedConfiguration and got.tolerance() == 7.5
    b = q.mapLayersByName('b')[0]
    assert got.individualLayerSettings(b) == Settings(True, VlmSnappingConfig.Vertex, 2, VlmTolerance.Pixels)


def test_deleted_layers_are_never_handed_out(project):
    c = VlmSnappingConfig()
    free = VlmVectorLayer('Point', 'free', 'memory')
    c.setIndividualLayerSettings(free, Settings(True, VlmSnappingConfig.Vertex, 1, VlmTolerance.Pixels))
    assert list(c.individualLayerSettings()) == [free]
    del free
    assert c.individualLayerSettings() == {}


def test_snapping_utils_hold_a_copy_of_the_configuration(project):
    from velm._core import VlmSnappingUtils

    utils = VlmSnappingUtils()
    seen = []
    utils.configChanged.connect(lambda config: seen.append(config.tolerance()))
    c = project.snappingConfig()
    c.setTolerance(3)
    utils.setConfig(c)
    utils.setConfig(c)
    assert seen == [3] and utils.config() == c
    c.setTolerance(4)
    assert utils.config().tolerance() == 3
