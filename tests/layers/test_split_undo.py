"""A split is one undo step with a text, the cut feature keeps its layer's geometry type, and
what a commit writes after undo and redo is what the layer showed. Real county polygons (North
Carolina, from the US atlas in the real-data folder) are split and read back with OGR."""

import os

import pytest
from osgeo import gdal, ogr
from shapely import wkb as shapely_wkb

from velm._core import VlmGeometry, VlmPointXY, VlmVectorLayer, VlmWkbTypes

gdal.UseExceptions()

COUNTIES = os.path.join(os.path.dirname(__file__), '..', 'realdata', 'data', 'counties-10m.json')


@pytest.fixture
def nc_counties(tmp_path):
    path = str(tmp_path / 'nc.gpkg')
    # three North Carolina counties as a MultiPolygon GeoPackage layer
    gdal.VectorTranslate(path, COUNTIES, format='GPKG', layers=['counties'], layerName='nc',
                         where="id IN ('37183', '37063', '37135')", geometryType='MULTIPOLYGON')
    return path


def shapes(path):
    ds = ogr.Open(path)
    result = {f.GetFID(): (f.GetGeometryRef().GetGeometryType(), shapely_wkb.loads(bytes(f.GetGeometryRef().ExportToIsoWkb())))
              for f in ds.GetLayer(0)}
    ds = None
    return result


def layer_shapes(layer):
    return {f.id(): shapely_wkb.loads(bytes(f.geometry().asWkb())) for f in layer.getFeatures()}


def cut_line(shape):
    x = shape.centroid.x
    _, ymin, _, ymax = shape.bounds
    return [VlmPointXY(x, ymin - 0.1), VlmPointXY(x, ymax + 0.1)]


def test_split_is_one_undo_step_and_keeps_the_layer_type(nc_counties):
    original = shapes(nc_counties)
    layer = VlmVectorLayer(nc_counties, 'nc', 'ogr')
    assert layer.wkbType() == VlmWkbTypes.MultiPolygon
    fid, (_, county) = sorted(original.items())[0]
    assert layer.startEditing()
    layer.selectByIds([fid])
    stack = layer.undoStack()
    assert layer.splitFeatures(cut_line(county)) == VlmGeometry.Success
    assert stack.count() == 1 and stack.text(0) == 'Features split'
    after = layer_shapes(layer)
    assert len(after) == len(original) + 1
    assert all(f.geometry().wkbType() == VlmWkbTypes.MultiPolygon for f in layer.getFeatures())
    pieces = [after[fid]] + [s for k, s in after.items() if k < 0]
    assert after[fid].area < county.area
    assert sum(p.area for p in pieces) == pytest.approx(county.area, rel=1e-9)
    # one undo gives back the whole county and removes the new piece
    stack.undo()
    undone = layer_shapes(layer)
    assert sorted(undone) == sorted(original)
    assert undone[fid].area == pytest.approx(county.area, rel=1e-12)
    stack.redo()
    assert layer.commitChanges(), layer.commitErrors()
    written = shapes(nc_counties)
    assert len(written) == len(original) + 1
    assert {t for t, _ in written.values()} == {ogr.wkbMultiPolygon}
    new = [s for k, (_, s) in written.items() if k not in original]
    assert written[fid][1].area + sum(s.area for s in new) == pytest.approx(county.area, rel=1e-9)
    assert written[fid][1].union(new[0]).symmetric_difference(county).area < county.area * 1e-9


def test_split_inside_a_caller_command_stays_in_it(nc_counties):
    original = shapes(nc_counties)
    layer = VlmVectorLayer(nc_counties, 'nc', 'ogr')
    assert layer.startEditing()
    layer.beginEditCommand('my edits')
    for fid, (_, county) in sorted(original.items())[:2]:
        layer.selectByIds([fid])
        assert layer.splitFeatures(cut_line(county)) == VlmGeometry.Success
    layer.endEditCommand()
    stack = layer.undoStack()
    assert stack.count() == 1 and stack.text(0) == 'my edits'
    assert len(layer_shapes(layer)) == len(original) + 2
    stack.undo()
    assert sorted(layer_shapes(layer)) == sorted(original)
    assert layer.rollBack()


@pytest.mark.parametrize('split', ['splitFeatures', 'splitParts'])
def test_split_that_cuts_nothing_leaves_no_undo_step(nc_counties, split):
    layer = VlmVectorLayer(nc_counties, 'nc', 'ogr')
    assert layer.startEditing()
    far = [VlmPointXY(0, 0), VlmPointXY(0, 1)]
    assert getattr(layer, split)(far) == VlmGeometry.NothingHappened
    assert layer.undoStack().count() == 0 and not layer.isModified()
    # an undone edit can still be redone after a split that cut nothing
    fid = min(f.id() for f in layer.getFeatures())
    assert layer.translateFeature(fid, 0.5, 0) == 0
    moved = layer.getFeature(fid).geometry().asWkt()
    stack = layer.undoStack()
    stack.undo()
    assert stack.canRedo() and stack.count() == 1
    assert getattr(layer, split)(far) == VlmGeometry.NothingHappened
    assert stack.canRedo() and stack.count() == 1 and stack.index() == 0
    stack.redo()
    assert layer.getFeature(fid).geometry().asWkt() == moved
    assert layer.rollBack()


def test_split_parts_is_one_undo_step(nc_counties):
    original = shapes(nc_counties)
    layer = VlmVectorLayer(nc_counties, 'nc', 'ogr')
    fid, (_, county) = sorted(original.items())[0]
    assert layer.startEditing()
    layer.selectByIds([fid])
    assert layer.splitParts(cut_line(county)) == VlmGeometry.Success
    stack = layer.undoStack()
    assert stack.count() == 1 and stack.text(0) == 'Parts split'
    stack.undo()
    assert layer_shapes(layer)[fid].equals(county)
    assert layer.rollBack()
