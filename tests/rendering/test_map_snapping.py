"""Snapping utilities on real layers with every indexing strategy, layer configurations,
tolerances in every unit, the indexing hooks and the snapping of the CAD alignment."""

import math

import pytest
from PyQt5.QtCore import QPoint

from velm._core import (VlmSnappingUtils, VlmSnappingConfig, VlmPointLocator, VlmTolerance, VlmPointXY,
                        VlmCadUtils, VlmRectangle)
from maphelpers import make_layer, settings

S = VlmSnappingUtils
STRATEGIES = [S.IndexAlwaysFull, S.IndexNeverFull, S.IndexHybrid, S.IndexExtent]


@pytest.fixture
def layers():
    lines = make_layer("LineString", [("LineString(0 0, 100 0)", [1]), ("LineString(0 50, 100 100)", [2])], name="lines")
    points = make_layer("Point", [("Point(30 10)", [3]), ("Point(80 60)", [4])], name="points")
    return lines, points


def utils_for(layers, strategy, mode, snap_type=VlmSnappingConfig.VertexAndSegment, tolerance=5, units=VlmTolerance.ProjectUnits):
    utils = VlmSnappingUtils()
    utils.setMapSettings(settings(list(layers), extent=(0, 0, 100, 100), size=(100, 100)))
    utils.setIndexingStrategy(strategy)
    config = VlmSnappingConfig()
    config.setEnabled(True)
    config.setMode(mode)
    config.setType(snap_type)
    config.setTolerance(tolerance)
    config.setUnits(units)
    utils.setConfig(config)
    return utils


@pytest.mark.parametrize("strategy", STRATEGIES)
def test_snap_to_all_layers(layers, strategy):
    lines, points = layers
    utils = utils_for(layers, strategy, VlmSnappingConfig.AllLayers)
    assert utils.indexingStrategy() == strategy
    m = utils.snapToMap(VlmPointXY(31, 12))
    assert m.hasVertex() and m.layer() is points
    assert (m.point().x(), m.point().y()) == pytest.approx((30, 10))
    # no vertex near: the edge of the line, at the foot of the perpendicular
    m = utils.snapToMap(VlmPointXY(60, 3))
    assert m.hasEdge() and m.layer() is lines
    assert (m.point().x(), m.point().y()) == pytest.approx((60, 0))
    assert m.distance() == pytest.approx(3)
    # a vertex within tolerance wins over a nearer edge
    m = utils.snapToMap(VlmPointXY(97, 1))
    assert m.hasVertex() and (m.point().x(), m.point().y()) == pytest.approx((100, 0))
    assert not utils.snapToMap(VlmPointXY(50, 30)).isValid()


@pytest.mark.parametrize("strategy", STRATEGIES)
def test_snap_to_the_current_layer_only(layers, strategy):
    lines, points = layers
    utils = utils_for(layers, strategy, VlmSnappingConfig.ActiveLayer, snap_type=VlmSnappingConfig.Vertex)
    assert not utils.snapToMap(VlmPointXY(31, 12)).isValid()   # no current layer yet
    utils.setCurrentLayer(lines)
    assert utils.currentLayer() is lines
    assert not utils.snapToMap(VlmPointXY(31, 12)).isValid()   # the point layer is not snapped to
    m = utils.snapToMap(VlmPointXY(2, 1))
    assert m.hasVertex() and m.layer() is lines
    assert not utils.snapToMap(VlmPointXY(60, 3)).isValid()    # vertices only
    # screen points: the map is 1 unit a pixel, y down
    m = utils.snapToMap(QPoint(2, 99))
    assert m.hasVertex() and (m.point().x(), m.point().y()) == pytest.approx((0, 0))
    m = utils.snapToCurrentLayer(QPoint(50, 99), VlmPointLocator.Edge)
    assert m.hasEdge()
    m = utils.snapToCurrentLayer(QPoint(50, 99), VlmPointLocator.Types(VlmPointLocator.Vertex))
    assert not m.isValid()


def test_per_layer_settings_and_layer_configs(layers):
    lines, points = layers
    config = VlmSnappingConfig()
    config.setEnabled(True)
    config.setMode(VlmSnappingConfig.AdvancedConfiguration)
    config.setIndividualLayerSettings(points, VlmSnappingConfig.IndividualLayerSettings(True, VlmSnappingConfig.Vertex, 2, VlmTolerance.ProjectUnits))
    config.setIndividualLayerSettings(lines, VlmSnappingConfig.IndividualLayerSettings(False, VlmSnappingConfig.Vertex, 2, VlmTolerance.ProjectUnits))
    utils = VlmSnappingUtils()
    utils.setMapSettings(settings(list(layers)))
    changed = []
    utils.configChanged.connect(changed.append)
    utils.setConfig(config)
    assert len(changed) == 1
    cfgs = utils.layers()
    assert len(cfgs) == 1 and cfgs[0].layer is points and cfgs[0].tolerance == 2
    assert cfgs[0].type == VlmPointLocator.Vertex and cfgs[0].unit == VlmTolerance.ProjectUnits
    cfgs[0].tolerance = 99
    assert utils.layers()[0].tolerance == 2
    assert utils.snapToMap(VlmPointXY(31, 11)).layer() is points
    assert not utils.snapToMap(VlmPointXY(1, 0)).isValid()
    utils.toggleEnabled()
    assert not utils.config().enabled() and not utils.snapToMap(VlmPointXY(31, 11)).isValid()
    assert len(changed) == 2 and "snapping off" in utils.dump()


def test_layer_config_values(layers):
    lines, _ = layers
    LC = VlmSnappingUtils.LayerConfig
    with pytest.raises(TypeError):
        LC()
    a = LC(lines, VlmPointLocator.Vertex, 10, VlmTolerance.Pixels)
    b = LC(lines, VlmPointLocator.Types(VlmPointLocator.Vertex), 10.0, VlmTolerance.Pixels)
    assert a == b and not a != b
    nan = LC(lines, VlmPointLocator.Vertex, float("nan"), VlmTolerance.Pixels)
    assert nan != nan
    with pytest.raises(TypeError):
        a.type = None
    assert a.type == VlmPointLocator.Vertex
    a.layer = None
    assert a.layer is None and a != b
    with pytest.raises(TypeError):
        LC(lines, 3, 1, VlmTolerance.Pixels)


def test_tolerances_in_every_unit():
    layer = make_layer("Point", [("Point(10 45)", [1])], crs="EPSG:4326")
    ms = settings([layer], extent=(0, 0, 1000, 1000), size=(100, 100), crs="EPSG:3857")
    assert ms.mapUnitsPerPixel() == pytest.approx(10)
    T = VlmTolerance
    assert T.toleranceInProjectUnits(5, layer, ms, T.Pixels) == pytest.approx(50)
    assert T.toleranceInProjectUnits(5, layer, ms, T.ProjectUnits) == 5
    per_degree = ms.layerToMapUnits(layer)
    assert T.toleranceInProjectUnits(2, layer, ms, T.LayerUnits) == pytest.approx(2 * per_degree)
    assert T.toleranceInMapUnits(5, layer, ms) == 5
    assert T.toleranceInMapUnits(5, layer, ms, T.Pixels) == pytest.approx(50 / per_degree)
    assert T.toleranceInMapUnits(1000, layer, ms, T.ProjectUnits) == pytest.approx(1000 / per_degree)
    assert T.vertexSearchRadius(ms) == pytest.approx(100)        # 10 pixels
    assert T.vertexSearchRadius(layer, ms) == pytest.approx(100 / per_degree)
    assert T.defaultTolerance(layer, ms) == pytest.approx(120 / per_degree)
    with pytest.raises(TypeError):
        T.toleranceInProjectUnits(5, layer, ms)
    assert T.staticMetaObject.className() == "VlmTolerance"


def test_indexing_hooks_and_locators(layers):
    lines, points = layers
    calls = []

    class Watching(VlmSnappingUtils):
        def prepareIndexStarting(self, count):
            calls.append(("start", count))

        def prepareIndexProgress(self, index):
            calls.append(("progress", index))

    utils = Watching()
    utils.setMapSettings(settings(list(layers)))
    config = VlmSnappingConfig()
    config.setEnabled(True)
    config.setMode(VlmSnappingConfig.AllLayers)
    config.setTolerance(5)
    config.setUnits(VlmTolerance.ProjectUnits)
    utils.setConfig(config)
    utils.snapToMap(VlmPointXY(1, 1))
    assert calls == [("start", 2), ("progress", 1), ("progress", 2)]
    utils.snapToMap(VlmPointXY(1, 1))
    assert len(calls) == 3                      # indexed once
    loc = utils.locatorForLayer(lines)
    assert loc is utils.locatorForLayer(lines) and loc.hasIndex()
    loc.destroyIndex()
    assert not loc.hasIndex() and loc.rebuildIndex()
    utils.clearAllLocators()
    assert utils.locatorForLayer(None) is None
    VlmSnappingUtils().prepareIndexStarting(3)
    assert VlmSnappingUtils().indexingStrategy() == S.IndexHybrid


def test_cad_alignment_snaps(layers):
    lines, _ = layers
    utils = utils_for(layers, S.IndexAlwaysFull, VlmSnappingConfig.AllLayers, tolerance=5)
    ctx = VlmCadUtils.AlignMapPointContext()
    ctx.snappingUtils = utils
    ctx.cadPointList = [VlmPointXY(0, 0), VlmPointXY(50, 20)]
    # free point near the line: it snaps onto the edge, which is kept in the output
    out = VlmCadUtils.alignMapPoint(VlmPointXY(60, 2), ctx)
    assert out.valid
    assert (out.finalMapPoint.x(), out.finalMapPoint.y()) == pytest.approx((60, 0))
    assert out.edgeMatch.hasEdge() and out.edgeMatch.layer() is lines
    # x locked: the point goes where the snapped edge meets the locked x
    ctx.xConstraint = VlmCadUtils.AlignMapPointConstraint(True, False, 40)
    out = VlmCadUtils.alignMapPoint(VlmPointXY(41, 71), ctx)   # near the line (0 50, 100 100)
    assert (out.finalMapPoint.x(), out.finalMapPoint.y()) == pytest.approx((40, 70))
    # an angle from the previous point ends on the snapped edge
    ctx.xConstraint = VlmCadUtils.AlignMapPointConstraint()
    ctx.angleConstraint = VlmCadUtils.AlignMapPointConstraint(True, False, -45)
    out = VlmCadUtils.alignMapPoint(VlmPointXY(70, 1), ctx)
    assert (out.finalMapPoint.x(), out.finalMapPoint.y()) == pytest.approx((70, 0))
    # nothing to snap to: the constraints alone
    ctx.angleConstraint = VlmCadUtils.AlignMapPointConstraint()
    out = VlmCadUtils.alignMapPoint(VlmPointXY(50, 35), ctx)
    assert (out.finalMapPoint.x(), out.finalMapPoint.y()) == pytest.approx((50, 35))
    assert not out.edgeMatch.isValid()


def test_layer_config_type_changes_in_place(layers):
    lines, _ = layers
    config = VlmSnappingUtils.LayerConfig(lines, VlmPointLocator.Vertex, 1, VlmTolerance.Pixels)
    t = config.type
    t |= VlmPointLocator.Edge
    assert int(config.type) == 3
    del config
    import gc
    gc.collect()
    assert int(t) == 3          # the flag set keeps its configuration alive
