"""An empty geometry has no box and adds nothing to any extent: a layer holding a triangle at
(5 5, 6 6) and an empty polygon reports 5,5 : 6,6 wherever boxes are united, as OGR does for
the same file. A real geometry at the origin still counts beside an empty one."""

import pytest
from osgeo import ogr

from velm._core import VlmCoordinateReferenceSystem, VlmFeature, VlmGeometry, VlmMapSettings, VlmVectorLayer

ogr.UseExceptions()

TRIANGLE = 'POLYGON((5 5,6 5,6 6,5 5))'
AT_ORIGIN = 'POLYGON((0 0,1 0,1 1,0 0))'
# (geometries of the layer, the extent every reader must report)
CASES = {
    'empty': ([TRIANGLE, 'POLYGON EMPTY'], (5, 5, 6, 6)),
    'empty-first': (['POLYGON EMPTY', TRIANGLE], (5, 5, 6, 6)),
    'empty-part': (['MULTIPOLYGON(((5 5,6 5,6 6,5 5)),EMPTY)', 'MULTIPOLYGON EMPTY'], (5, 5, 6, 6)),
    'origin': ([AT_ORIGIN, 'POLYGON EMPTY', TRIANGLE], (0, 0, 6, 6)),
}


def bounds(r):
    return (r.xMinimum(), r.yMinimum(), r.xMaximum(), r.yMaximum())


def memory_layer(wkts):
    layer = VlmVectorLayer('MultiPolygon?crs=EPSG:4326&field=n:integer', 'p', 'memory')
    features = []
    for i, wkt in enumerate(wkts):
        f = VlmFeature(layer.fields())
        f.setGeometry(VlmGeometry.fromWkt(wkt))
        f.setAttributes([i])
        features.append(f)
    assert layer.dataProvider().addFeatures(features)[0]
    return layer


def gpkg_layer(path, wkts):
    ds = ogr.GetDriverByName('GPKG').CreateDataSource(path)
    lyr = ds.CreateLayer('p', geom_type=ogr.wkbMultiPolygon)
    lyr.CreateField(ogr.FieldDefn('n', ogr.OFTInteger))
    for i, wkt in enumerate(wkts):
        f = ogr.Feature(lyr.GetLayerDefn())
        f.SetField('n', i)
        f.SetGeometry(ogr.ForceToMultiPolygon(ogr.CreateGeometryFromWkt(wkt)))
        lyr.CreateFeature(f)
    ds = None
    layer = VlmVectorLayer(path, 'p', 'ogr')
    assert layer.isValid()
    return layer


def ogr_extent(path):
    ds = ogr.Open(path)
    xmin, xmax, ymin, ymax = ds.GetLayer(0).GetExtent(force=1)
    return (xmin, ymin, xmax, ymax)


def layer_of(kind, tmp_path, wkts):
    if kind == 'memory':
        return memory_layer(wkts)
    path = str(tmp_path / 'p.gpkg')
    source = gpkg_layer(path, wkts)
    if kind == 'gpkg':
        return source
    layer = VlmVectorLayer('?layer=ogr:%s:src&query=SELECT * FROM src' % path, 'v', 'virtual')
    assert layer.isValid(), layer.dataProvider().error().message()
    return layer


@pytest.mark.parametrize('kind', ['memory', 'gpkg', 'virtual'])
@pytest.mark.parametrize('case', CASES)
def test_provider_layer_selection_and_map_extents_leave_empty_geometries_out(tmp_path, kind, case):
    wkts, expected = CASES[case]
    layer = layer_of(kind, tmp_path, wkts)
    if kind == 'gpkg':
        # the peer reads the same file
        assert ogr_extent(str(tmp_path / 'p.gpkg')) == expected
    assert bounds(layer.dataProvider().extent()) == expected
    assert bounds(layer.extent()) == expected
    layer.selectAll()
    assert bounds(layer.boundingBoxOfSelected()) == expected
    settings = VlmMapSettings()
    settings.setDestinationCrs(VlmCoordinateReferenceSystem('EPSG:4326'))
    settings.setLayers([layer])
    assert bounds(settings.fullExtent()) == expected


@pytest.mark.parametrize('kind', ['memory', 'gpkg'])
@pytest.mark.parametrize('case', CASES)
def test_the_extent_during_an_edit_session_and_of_a_subset_leaves_empty_geometries_out(tmp_path, kind, case):
    wkts, expected = CASES[case]
    layer = layer_of(kind, tmp_path, wkts)
    # a subset that keeps every feature: the extent is united feature by feature
    assert layer.setSubsetString('"n" >= 0')
    layer.updateExtents()
    assert bounds(layer.extent()) == expected
    assert layer.setSubsetString('')
    # an added empty geometry while edits are pending
    assert layer.startEditing()
    f = VlmFeature(layer.fields())
    f.setGeometry(VlmGeometry.fromWkt('MULTIPOLYGON EMPTY'))
    f.setAttributes([99])
    assert layer.addFeature(f)
    layer.updateExtents()
    assert bounds(layer.extent()) == expected
    layer.rollBack()


def test_selecting_only_empty_geometries_gives_no_box():
    layer = memory_layer([TRIANGLE, 'POLYGON EMPTY'])
    empty_id = [f.id() for f in layer.getFeatures() if f.geometry().isEmpty()]
    layer.selectByIds(empty_id)
    assert layer.boundingBoxOfSelected().isNull()
