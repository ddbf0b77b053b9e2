"""Geometry editing on vector layers: the layer's operations, the edit utilities, edit
commands, read-only state and the vector layer tools."""
import pytest
from osgeo import ogr

from PyQt5.QtCore import QVariant
from PyQt5.QtGui import QImage, QPainter, QColor

from velm._core import (VlmFeature, VlmFeatureRequest, VlmField, VlmGeometry, VlmLineString,
                        VlmPoint, VlmPointXY, VlmTrackedVectorLayerTools, VlmVectorLayer,
                        VlmVectorLayerEditUtils, VlmVectorLayerTools)

ogr.UseExceptions()
R = VlmGeometry.OperationResult


def layer_with(kind, wkts):
    layer = VlmVectorLayer(kind + '?crs=epsg:3857&field=name:string', 'edit', 'memory')
    feats = []
    for i, wkt in enumerate(wkts):
        f = VlmFeature(layer.fields())
        f.setAttributes(['f%d' % i])
        f.setGeometry(VlmGeometry.fromWkt(wkt))
        feats.append(f)
    assert layer.dataProvider().addFeatures(feats)[0]
    assert layer.startEditing()
    return layer


def geoms(layer):
    return {f.id(): VlmGeometry(f.geometry()) for f in layer.getFeatures()}


def ogr_geom(g):
    return ogr.CreateGeometryFromWkt(g.asWkt())


def xy(*pts):
    return [VlmPointXY(x, y) for x, y in pts]


SQUARE = 'Polygon ((0 0, 10 0, 10 10, 0 10, 0 0))'
HOLE = xy((2, 2), (4, 2), (4, 4), (2, 4), (2, 2))


def test_add_ring_finds_the_containing_feature_and_is_undoable():
    layer = layer_with('polygon', ['Polygon ((20 0, 30 0, 30 10, 20 10, 20 0))', SQUARE])
    fid = [f.id() for f in layer.getFeatures() if f['name'] == 'f1'][0]
    result, modified = layer.addRing(HOLE)
    assert (result, modified) == (R.Success, fid)
    g = ogr_geom(geoms(layer)[fid])
    assert g.GetGeometryRef(1) is not None
    assert g.GetArea() == pytest.approx(96)
    layer.undoStack().undo()
    assert ogr_geom(geoms(layer)[fid]).GetArea() == pytest.approx(100)


@pytest.mark.parametrize('ring, expected', [
    (xy((2, 2), (4, 2), (4, 4), (2, 4)), R.AddRingNotClosed),
    (xy((50, 50), (60, 50), (60, 60), (50, 50)), R.AddRingNotInExistingFeature),
    (xy((5, 5), (15, 5), (15, 8), (5, 5)), R.AddRingNotInExistingFeature),
])
def test_add_ring_failures(ring, expected):
    layer = layer_with('polygon', [SQUARE])
    result, fid = layer.addRing(ring)
    assert result == expected and fid == -1
    assert ogr_geom(list(geoms(layer).values())[0]).GetArea() == pytest.approx(100)


def test_add_ring_outside_editing_and_target_ids():
    layer = layer_with('polygon', [SQUARE, 'Polygon ((0 0, 10 0, 10 10, 0 10, 0 0))'])
    ids = sorted(geoms(layer))
    utils = VlmVectorLayerEditUtils(layer)
    # only the named feature is a candidate
    assert utils.addRing(HOLE, [ids[1]]) == (R.Success, ids[1])
    with pytest.raises(TypeError):
        utils.addRing(HOLE, {ids[0]})
    layer.rollBack()
    assert layer.addRing(HOLE)[0] == R.LayerNotEditable


def test_add_curved_ring_leaves_the_curve_to_python():
    layer = layer_with('polygon', [SQUARE])
    ring = VlmLineString([VlmPoint(2, 2), VlmPoint(4, 2), VlmPoint(4, 4), VlmPoint(2, 2)])
    result, fid = layer.addCurvedRing(ring)
    assert result == R.Success
    # the caller's curve is untouched and still usable
    assert ring.numPoints() == 4 and ring.isClosed()
    del layer
    assert ring.asWkt().startswith('LineString')


def test_add_part_needs_one_selected_multipart_feature():
    layer = layer_with('multipolygon', ['MultiPolygon (((0 0, 1 0, 1 1, 0 0)))', 'MultiPolygon (((5 5, 6 5, 6 6, 5 5)))'])
    ids = sorted(geoms(layer))
    part = xy((3, 3), (4, 3), (4, 4), (3, 3))
    assert layer.addPart(part) == R.SelectionIsEmpty
    layer.selectByIds(ids)
    assert layer.addPart(part) == R.SelectionIsGreaterThanOne
    layer.selectByIds([ids[0]])
    assert layer.addPart(part) == R.Success
    assert ogr_geom(geoms(layer)[ids[0]]).GetGeometryCount() == 2
    # points with z reach the point-sequence form
    assert layer.addPartV2([VlmPoint(7, 7), VlmPoint(8, 7), VlmPoint(8, 8), VlmPoint(7, 7)]) == R.Success
    assert ogr_geom(geoms(layer)[ids[0]]).GetGeometryCount() == 3


def test_add_part_on_single_type_layer_and_item_errors():
    layer = layer_with('polygon', [SQUARE])
    fid = sorted(geoms(layer))[0]
    utils = VlmVectorLayerEditUtils(layer)
    assert utils.addPart(xy((20, 20), (21, 20), (21, 21), (20, 20)), fid) == R.AddPartNotMultiGeometry
    with pytest.raises(TypeError, match="index 0 has type 'VlmPoint' but 'VlmPointXY' is expected"):
        utils.addPart([VlmPoint(0, 0)], fid)


def test_split_features_creates_new_features_with_the_attributes():
    layer = layer_with('polygon', [SQUARE])
    assert layer.splitFeatures(xy((5, -1), (5, 11))) == R.Success
    feats = list(layer.getFeatures())
    assert len(feats) == 2
    assert sorted(f['name'] for f in feats) == ['f0', 'f0']
    areas = sorted(ogr_geom(f.geometry()).GetArea() for f in feats)
    assert areas == pytest.approx([50, 50])
    # a line that misses everything changes nothing
    assert layer.splitFeatures(xy((50, -1), (50, 11))) == R.NothingHappened
    assert len(list(layer.getFeatures())) == 2


def test_split_points_and_parts():
    pts = layer_with('point', ['Point (1 1)'])
    assert pts.splitFeatures(xy((0, 0), (2, 2))) == R.SplitCannotSplitPoint
    layer = layer_with('multilinestring', ['MultiLineString ((0 0, 10 0), (0 5, 10 5))'])
    fid = sorted(geoms(layer))[0]
    assert layer.splitParts(xy((5, -1), (5, 1))) == R.Success
    g = ogr_geom(geoms(layer)[fid])
    assert g.GetGeometryCount() == 3
    assert len(list(layer.getFeatures())) == 1


def test_split_with_topological_editing_adds_vertices_to_neighbours():
    layer = layer_with('polygon', [SQUARE, 'Polygon ((10 0, 20 0, 20 10, 10 10, 10 0))'])
    right = [f.id() for f in layer.getFeatures() if f['name'] == 'f1'][0]
    before = ogr_geom(geoms(layer)[right]).Boundary().GetPointCount()
    # the cut ends on the shared edge at (10, 5): the neighbour gets a vertex there
    assert layer.splitFeatures(xy((0, 5), (10, 5)), True) == R.Success
    ring = ogr_geom(geoms(layer)[right]).Boundary()
    assert ring.GetPointCount() == before + 1
    assert (10.0, 5.0) in [ring.GetPoint_2D(i) for i in range(ring.GetPointCount())]


def test_vertex_operations_and_translate():
    layer = layer_with('linestring', ['LineString (0 0, 10 0, 10 10)'])
    fid = sorted(geoms(layer))[0]
    assert layer.insertVertex(5.0, 0.0, fid, 1)
    assert layer.insertVertex(VlmPoint(10, 5), fid, 3)
    assert layer.moveVertex(1.0, 1.0, fid, 0)
    assert layer.moveVertexV2(VlmPoint(10, 11), fid, 4)
    assert geoms(layer)[fid].asWkt() == 'LineString (1 1, 5 0, 10 0, 10 5, 10 11)'
    assert layer.deleteVertex(fid, 1) == VlmVectorLayer.EditResult.Success
    assert layer.translateFeature(fid, 1, 2) == 0
    assert geoms(layer)[fid].asWkt() == 'LineString (2 3, 11 2, 11 7, 11 13)'
    assert layer.translateFeature(12345, 1, 1) == 1
    assert layer.deleteVertex(12345, 0) == VlmVectorLayer.EditResult.FetchFeatureFailed
    assert not layer.moveVertex(0.0, 0.0, fid, 99)


def test_delete_last_vertex_of_a_point_empties_the_geometry():
    layer = layer_with('point', ['Point (1 1)'])
    fid = sorted(geoms(layer))[0]
    assert layer.deleteVertex(fid, 0) == VlmVectorLayer.EditResult.EmptyGeometry
    assert not list(layer.getFeatures())[0].hasGeometry()


def test_add_topological_points():
    layer = layer_with('linestring', ['LineString (0 0, 10 0)', 'LineString (5 -5, 5 0)'])
    base = [f.id() for f in layer.getFeatures() if f['name'] == 'f0'][0]
    assert layer.addTopologicalPoints(VlmPointXY(5, 0)) == 0
    assert geoms(layer)[base].asWkt() == 'LineString (0 0, 5 0, 10 0)'
    # a vertex that is already there is not added twice
    assert layer.addTopologicalPoints(VlmGeometry.fromWkt('Point (5 0)')) == 0
    assert geoms(layer)[base].asWkt() == 'LineString (0 0, 5 0, 10 0)'
    assert layer.addTopologicalPoints(VlmGeometry()) == 1
    layer.rollBack()
    assert layer.addTopologicalPoints(VlmPointXY(5, 0)) == 2


def test_geometry_options_apply_to_edits():
    layer = layer_with('linestring', ['LineString (0 0, 10 0)'])
    fid = sorted(geoms(layer))[0]
    options = layer.geometryOptions()
    assert options is layer.geometryOptions() or options.geometryPrecision() == 0.0
    options.setGeometryPrecision(1.0)
    assert layer.moveVertex(3.4, 2.6, fid, 0)
    assert geoms(layer)[fid].asWkt() == 'LineString (3 3, 10 0)'


def test_edit_commands_group_and_destroy():
    layer = layer_with('point', ['Point (0 0)'])
    fid = sorted(geoms(layer))[0]
    stack = layer.undoStack()
    start = stack.count()
    layer.beginEditCommand('move twice')
    assert layer.isEditCommandActive()
    layer.translateFeature(fid, 1, 0)
    layer.translateFeature(fid, 1, 0)
    layer.endEditCommand()
    assert not layer.isEditCommandActive()
    assert stack.count() == start + 1 and stack.text(start) == 'move twice'
    assert geoms(layer)[fid].asWkt() == 'Point (2 0)'

    layer.beginEditCommand('dropped')
    layer.translateFeature(fid, 5, 5)
    layer.destroyEditCommand()
    assert geoms(layer)[fid].asWkt() == 'Point (2 0)'
    assert stack.count() == start + 1 and not stack.canRedo()
    stack.undo()
    assert geoms(layer)[fid].asWkt() == 'Point (0 0)'


def test_update_delete_selected_and_delete_attributes():
    layer = VlmVectorLayer('point?crs=epsg:4326&field=a:integer&field=b:string&field=c:double', 'l', 'memory')
    feats = []
    for i in range(3):
        f = VlmFeature(layer.fields())
        f.setAttributes([i, 'x', 1.5])
        f.setGeometry(VlmGeometry.fromPointXY(VlmPointXY(i, i)))
        feats.append(f)
    layer.dataProvider().addFeatures(feats)
    assert layer.startEditing()
    f = next(layer.getFeatures())
    f.setAttribute(1, 'changed')
    f.setGeometry(VlmGeometry.fromPointXY(VlmPointXY(9, 9)))
    assert layer.updateFeature(f)
    got = next(layer.getFeatures(VlmFeatureRequest(f.id())))
    assert got['b'] == 'changed' and got.geometry().asWkt() == 'Point (9 9)'

    assert layer.deleteSelectedFeatures() == (True, 0)
    layer.selectByIds([f.id()])
    assert layer.deleteSelectedFeatures() == (True, 1)
    assert layer.featureCount() == 2 and layer.selectedFeatureCount() == 0

    assert layer.deleteAttributes([0, 2, 2])
    assert [fld.name() for fld in layer.fields()] == ['b']
    assert not layer.deleteAttributes([7])
    assert layer.commitChanges(), layer.commitErrors()
    assert [fld.name() for fld in layer.fields()] == ['b']


def test_read_only_state():
    layer = VlmVectorLayer('point?crs=epsg:4326', 'l', 'memory')
    assert not layer.readOnly()
    changes = []
    layer.readOnlyChanged.connect(lambda: changes.append(1))
    assert layer.setReadOnly()
    assert layer.readOnly() and changes == [1]
    assert not layer.startEditing()
    assert layer.setReadOnly(False)
    assert layer.startEditing()
    assert not layer.setReadOnly(True)
    assert not layer.readOnly()


def test_draw_vertex_marker():
    image = QImage(20, 20, QImage.Format_ARGB32)
    image.fill(QColor(255, 255, 255))
    p = QPainter(image)
    VlmVectorLayer.drawVertexMarker(10, 10, p, VlmVectorLayer.VertexMarkerType.SemiTransparentCircle, 8)
    p.end()
    centre = QColor(image.pixel(10, 10))
    assert centre.red() == 255 and centre.green() < 200
    assert QColor(image.pixel(1, 1)) == QColor(255, 255, 255)


class RecordingTools(VlmVectorLayerTools):
    def __init__(self):
        super().__init__()
        self.calls = []

    def addFeature(self, layer, defaultValues={}, defaultGeometry=VlmGeometry()):
        self.calls.append(('add', dict(defaultValues), defaultGeometry.asWkt()))
        f = VlmFeature(layer.fields())
        f.setAttributes([defaultValues.get(0, 'none')])
        f.setGeometry(defaultGeometry)
        ok = layer.addFeature(f)
        return ok, f

    def startEditing(self, layer):
        return layer.startEditing()

    def stopEditing(self, layer, allowCancel=True):
        self.calls.append(('stop', allowCancel))
        return layer.commitChanges()

    def saveEdits(self, layer):
        return layer.commitChanges()


def test_tools_abstract_and_python_contract(excepthook):
    with pytest.raises(TypeError):
        VlmVectorLayerTools()

    class Nothing(VlmVectorLayerTools):
        pass

    layer = layer_with('point', ['Point (0 0)'])
    t = Nothing()
    # not reimplemented: reported as abstract, the answer is False
    tracked = VlmTrackedVectorLayerTools()
    tracked.setVectorLayerTools(t)
    assert not tracked.startEditing(layer)
    assert [t for t, _ in excepthook] == [NotImplementedError]
    with pytest.raises(TypeError):
        VlmVectorLayerTools.saveEdits(t, layer)
    # the library's own copy runs when nothing is reimplemented
    request = VlmFeatureRequest()
    ok, req, msg = t.copyMoveFeatures(layer, request, 5, 0)
    assert ok and req is request and msg == ''
    assert sorted(g.asWkt() for g in geoms(layer).values()) == ['Point (0 0)', 'Point (5 0)']
    assert len(req.filterFids()) == 1
    with pytest.raises(TypeError):
        t.copyMoveFeatures(layer, None)


def test_tracked_tools_forward_and_roll_back():
    layer = layer_with('point', [])
    backend = RecordingTools()
    tracked = VlmTrackedVectorLayerTools()
    assert not tracked.startEditing(layer)  # no backend yet
    tracked.setVectorLayerTools(backend)
    del backend  # the tracked tools keep their backend alive
    target = VlmFeature()
    assert tracked.addFeature(layer, {0: 'a'}, VlmGeometry.fromWkt('Point (1 2)'), target)
    assert target['name'] == 'a' and target.geometry().asWkt() == 'Point (1 2)'
    assert tracked.addFeature(layer, {0: 'b'}, VlmGeometry.fromWkt('Point (3 4)'), None)
    assert layer.featureCount() == 2
    with pytest.raises(TypeError):
        tracked.stopEditing(layer)
    assert tracked.copyMoveFeatures(layer, VlmFeatureRequest(), 1.0, 2.0, 'x') is True
    assert layer.featureCount() == 4
    tracked.rollback()
    # the two added through the tracked tools are gone; the copies stay
    assert layer.featureCount() == 2
    assert tracked.stopEditing(layer, False)


def test_python_tools_returning_a_wrong_result_give_false(excepthook):
    class Bad(RecordingTools):
        def addFeature(self, layer, defaultValues={}, defaultGeometry=VlmGeometry()):
            return True

    layer = layer_with('point', [])
    tracked = VlmTrackedVectorLayerTools()
    bad = Bad()
    tracked.setVectorLayerTools(bad)
    assert not tracked.addFeature(layer, {}, VlmGeometry(), VlmFeature())
    assert layer.featureCount() == 0
    assert [t for t, _ in excepthook] == [TypeError]


def test_edit_utils_construction():
    layer = layer_with('point', ['Point (0 0)'])
    fid = sorted(geoms(layer))[0]
    utils = VlmVectorLayerEditUtils(layer)
    copy = VlmVectorLayerEditUtils(utils)
    assert copy.translateFeature(fid, 1, 1) == 0
    assert geoms(layer)[fid].asWkt() == 'Point (1 1)'
    with pytest.raises(TypeError):
        VlmVectorLayerEditUtils(other=utils)
    none = VlmVectorLayerEditUtils(None)
    assert none.translateFeature(fid, 1, 1) == 1
    assert none.addRing(HOLE) == (R.LayerNotEditable, -1)
    assert none.deleteVertex(fid, 0) == VlmVectorLayer.EditResult.InvalidLayer


def test_edit_results_match_shapely():
    from shapely import wkt as swkt
    from shapely.affinity import translate
    from shapely.geometry import LineString
    from shapely.ops import split

    source = 'Polygon ((0 0, 10 0, 12 6, 4 11, 0 7, 0 0))'
    layer = layer_with('polygon', [source])
    cut = [(6, -1), (5, 12)]
    assert layer.splitFeatures(xy(*cut)) == R.Success
    ours = sorted(swkt.loads(f.geometry().asWkt()).area for f in layer.getFeatures())
    oracle = sorted(g.area for g in split(swkt.loads(source), LineString(cut)).geoms)
    assert ours == pytest.approx(oracle)
    union = swkt.loads(list(layer.getFeatures())[0].geometry().asWkt()).union(
        swkt.loads(list(layer.getFeatures())[1].geometry().asWkt()))
    assert union.symmetric_difference(swkt.loads(source)).area == pytest.approx(0, abs=1e-9)

    layer = layer_with('polygon', [source])
    fid = sorted(geoms(layer))[0]
    hole = [(3, 3), (6, 3), (6, 5), (3, 5), (3, 3)]
    assert layer.addRing(xy(*hole))[0] == R.Success
    expected = swkt.loads(source).difference(swkt.loads('Polygon ((3 3, 6 3, 6 5, 3 5, 3 3))'))
    assert swkt.loads(geoms(layer)[fid].asWkt()).symmetric_difference(expected).area == pytest.approx(0, abs=1e-9)
    assert layer.translateFeature(fid, 2.5, -1) == 0
    moved = swkt.loads(geoms(layer)[fid].asWkt())
    assert moved.symmetric_difference(translate(expected, 2.5, -1)).area == pytest.approx(0, abs=1e-9)
    assert moved.bounds == pytest.approx(translate(expected, 2.5, -1).bounds)
