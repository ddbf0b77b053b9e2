"""A point at exactly (0, 0) counts in every extent that unites boxes: a layer's extent while
an edit session holds geometry edits, a provider's, a map's full extent and a layout map's
first zoom. The reference is the union of the boxes of the geometries the layer hands out."""

import pytest
from osgeo import ogr

from layerutil import ogr_point_file
from velm._core import VlmCoordinateReferenceSystem, VlmFeature, VlmGeometry, VlmMapSettings, VlmVectorLayer

POINTS = [(0, 0), (1, 1), (2, 2)]


def bounds(r):
    return (r.xMinimum(), r.yMinimum(), r.xMaximum(), r.yMaximum())


def layer_of(kind, tmp_path, points=POINTS):
    if kind == 'memory':
        layer = VlmVectorLayer('Point?crs=EPSG:4326&field=n:integer', 'pts', 'memory')
        features = []
        for i, (x, y) in enumerate(points):
            f = VlmFeature(layer.fields())
            f.setGeometry(VlmGeometry.fromWkt('POINT(%g %g)' % (x, y)))
            f.setAttributes([i])
            features.append(f)
        assert layer.dataProvider().addFeatures(features)[0]
        return layer
    driver = {'gpkg': 'GPKG', 'shp': 'ESRI Shapefile'}[kind]
    return ogr_point_file(str(tmp_path / ('pts.' + kind)), driver, [('n', ogr.OFTInteger)],
                          [((i,), p) for i, p in enumerate(points)])


def union_of_handed_out(layer):
    boxes = [f.geometry().boundingBox() for f in layer.getFeatures() if f.hasGeometry()]
    return (min(b.xMinimum() for b in boxes), min(b.yMinimum() for b in boxes),
            max(b.xMaximum() for b in boxes), max(b.yMaximum() for b in boxes))


def add_point(layer, x, y):
    f = VlmFeature(layer.fields())
    f.setGeometry(VlmGeometry.fromWkt('POINT(%g %g)' % (x, y)))
    f.setAttributes([99])
    assert layer.addFeature(f)


@pytest.mark.parametrize('kind', ['memory', 'gpkg', 'shp'])
@pytest.mark.parametrize('edit', ['add', 'move', 'delete'])
def test_the_extent_during_an_edit_session_keeps_the_origin(tmp_path, kind, edit):
    layer = layer_of(kind, tmp_path)
    assert layer.startEditing()
    ids = {f.attribute('n'): f.id() for f in layer.getFeatures()}
    if edit == 'add':
        add_point(layer, 100, -50)
    elif edit == 'move':
        assert layer.changeGeometry(ids[2], VlmGeometry.fromWkt('POINT(100 -50)'))
    else:
        # the point that sets the maximum goes: the origin is still the minimum
        assert layer.deleteFeature(ids[2])
    layer.updateExtents()
    expected = union_of_handed_out(layer)
    assert expected[:2] == ((0, -50) if edit != 'delete' else (0, 0))
    assert bounds(layer.extent()) == expected
    layer.rollBack()


@pytest.mark.parametrize('kind', ['memory', 'gpkg', 'shp'])
def test_a_filtered_provider_extent_keeps_the_origin(tmp_path, kind):
    # the extent of the features that a subset keeps is united feature by feature
    layer = layer_of(kind, tmp_path, [(0, 0), (1, 1), (2, 2), (5, 5)])
    assert layer.setSubsetString('"n" < 3')
    layer.updateExtents()
    assert bounds(layer.extent()) == union_of_handed_out(layer) == (0, 0, 2, 2)


def test_ogr_agrees_on_the_origin(tmp_path):
    # the peer: OGR's own extent of the same file
    layer = layer_of('gpkg', tmp_path)
    ds = ogr.Open(str(tmp_path / 'pts.gpkg'))
    xmin, xmax, ymin, ymax = ds.GetLayer(0).GetExtent()
    assert bounds(layer.extent()) == (xmin, ymin, xmax, ymax) == (0, 0, 2, 2)


def test_the_full_map_extent_keeps_single_point_and_flat_layers():
    # a line along the x axis from the origin (no height) and a single point elsewhere
    other = VlmVectorLayer('Point?crs=EPSG:3857&field=n:integer', 'other', 'memory')
    f = VlmFeature(other.fields())
    f.setGeometry(VlmGeometry.fromWkt('POINT(10 20)'))
    f.setAttributes([1])
    assert other.dataProvider().addFeatures([f])[0]
    line = VlmVectorLayer('LineString?crs=EPSG:3857&field=n:integer', 'line', 'memory')
    f = VlmFeature(line.fields())
    f.setGeometry(VlmGeometry.fromWkt('LINESTRING(0 0, 10 0)'))
    f.setAttributes([1])
    assert line.dataProvider().addFeatures([f])[0]

    settings = VlmMapSettings()
    settings.setDestinationCrs(VlmCoordinateReferenceSystem('EPSG:3857'))
    settings.setLayers([line, other])
    full = settings.fullExtent()
    assert full.xMinimum() <= 0 and full.yMinimum() <= 0 and full.xMaximum() >= 10 and full.yMaximum() >= 20

