"""Every geometry offered to an output goes in as the output's type, as OGR converts it (what
ogr2ogr's -nlt does) with the type's Z and M, or is refused with a reason: a matrix of input
geometries x layer types x drivers, written by the vector file writer and by the processing
sinks, read back with osgeo.ogr and compared with the same rows written by osgeo.ogr into a
file of the driver."""

import pytest
from osgeo import ogr
from PyQt5.QtCore import QByteArray, QVariant

from velm._core import (VlmCoordinateReferenceSystem, VlmFeature, VlmField, VlmFields, VlmGeometry,
                        VlmProcessingContext, VlmProcessingUtils, VlmVectorFileWriter as W, VlmWkbTypes)

ogr.UseExceptions()

# (input, kind); the kind says which layers the geometry belongs to ('mixed': none)
INPUTS = [
    ('POINT (1 2)', 'point'),
    ('POINT Z (1 2 3)', 'point'),
    ('POINT M (1 2 4)', 'point'),
    ('POINT ZM (1 2 3 4)', 'point'),
    ('MULTIPOINT Z ((1 2 3))', 'point'),
    ('MULTIPOINT ((1 2),(3 4))', 'point'),
    ('LINESTRING Z (0 0 1,1 1 2)', 'line'),
    ('LINESTRING M (0 0 5,1 1 6)', 'line'),
    ('MULTILINESTRING ((0 0,1 1),(1 1,2 0))', 'line'),
    ('MULTILINESTRING Z ((0 0 1,1 1 2),(5 5 1,6 6 2))', 'line'),
    ('CIRCULARSTRING (0 0,1 1,2 0)', 'line'),
    ('POLYGON Z ((0 0 1,1 0 1,1 1 1,0 0 1))', 'polygon'),
    ('MULTIPOLYGON ZM (((0 0 1 2,1 0 1 2,1 1 1 2,0 0 1 2)))', 'polygon'),
    ('MULTIPOLYGON (((0 0,1 0,1 1,0 0)),((5 5,6 5,6 6,5 5)))', 'polygon'),
    ('GEOMETRYCOLLECTION (POLYGON ((0 0,1 0,1 1,0 0)),POLYGON ((5 5,6 5,6 6,5 5)))', 'polygon'),
    ('GEOMETRYCOLLECTION (POINT (0 0),LINESTRING (0 0,1 1))', 'mixed'),
]

KIND = {VlmWkbTypes.Point: 'point', VlmWkbTypes.MultiPoint: 'point', VlmWkbTypes.LineString: 'line',
        VlmWkbTypes.MultiLineString: 'line', VlmWkbTypes.Polygon: 'polygon', VlmWkbTypes.MultiPolygon: 'polygon'}
# curved and collection layers: GeoPackage and FlatGeobuf hold them
CURVED = {VlmWkbTypes.CompoundCurve: 'line', VlmWkbTypes.MultiCurve: 'line', VlmWkbTypes.CurvePolygon: 'polygon',
          VlmWkbTypes.MultiSurface: 'polygon', VlmWkbTypes.GeometryCollection: 'any'}
KIND.update(CURVED)
SINGLE = {'point': VlmWkbTypes.Point, 'line': VlmWkbTypes.LineString, 'polygon': VlmWkbTypes.Polygon}
DIMS = {'': 'XY', 'Z': 'XYZ', 'M': 'XYM', 'ZM': 'XYZM'}
TYPES = [(flat, dims) for flat in KIND if flat not in CURVED for dims in DIMS]

DRIVERS = {'GPKG': 'gpkg', 'ESRI Shapefile': 'shp', 'FlatGeobuf': 'fgb', 'GeoJSON': 'geojson'}


def vlm_type(flat, dims):
    t = flat
    if 'Z' in dims:
        t = VlmWkbTypes.addZ(t)
    if 'M' in dims:
        t = VlmWkbTypes.addM(t)
    return t


def ogr_type(t):
    """OGR's code of a layer type (its classic types with Z carry the 2.5D bit)."""
    return ogr.GT_SetModifier(int(VlmWkbTypes.flatType(t)), VlmWkbTypes.hasZ(t), VlmWkbTypes.hasM(t))


def type_name(flat, dims):
    return VlmWkbTypes.displayString(flat).upper() + dims


def fields():
    f = VlmFields()
    f.append(VlmField('k', QVariant.Int))
    return f


def features():
    out = []
    for i, (wkt, _) in enumerate(INPUTS):
        f = VlmFeature(fields())
        f.setAttributes([i])
        g = VlmGeometry()
        g.fromWkb(QByteArray(bytes(ogr.CreateGeometryFromWkt(wkt).ExportToIsoWkb())))
        f.setGeometry(g)
        out.append(f)
    return out


def rows(path):
    """{key: ISO WKT} of the features of the file's first layer, as osgeo.ogr reads them."""
    ds = ogr.Open(path)
    lyr = ds.GetLayer(0)
    return {f.GetField('k'): f.GetGeometryRef().ExportToIsoWkt() for f in lyr}


def conversion_target(driver, flat, dims):
    """The type every row must have: a shapefile's lines and polygons hold one part or several."""
    if driver == 'ESRI Shapefile' and KIND[flat] != 'point':
        flat = VlmWkbTypes.multiType(flat)
    return vlm_type(flat, dims)


def parts(wkt):
    g = ogr.CreateGeometryFromWkt(wkt)
    return g.GetGeometryCount() if ogr.GT_IsSubClassOf(g.GetGeometryType(), ogr.wkbGeometryCollection) else 1


def converted(wkt, target):
    """OGR's conversion (ogr2ogr's -nlt) to the flat type, then the type's Z and M set by OGR;
    None when the result is not of the type."""
    g = ogr.CreateGeometryFromWkt(wkt)
    flat = int(VlmWkbTypes.flatType(target))
    if not VlmWkbTypes.isMultiType(target) and parts(wkt) == 1 and g.GetGeometryCount() == 1 \
            and ogr.GT_IsSubClassOf(g.GetGeometryType(), ogr.wkbGeometryCollection):
        g = g.GetGeometryRef(0).Clone()  # its one part (OGR's forcing drops a part's Z and M)
    if ogr.GT_Flatten(g.GetGeometryType()) != flat:
        g = ogr.ForceTo(g, flat)
    g.Set3D(VlmWkbTypes.hasZ(target))
    g.SetMeasured(VlmWkbTypes.hasM(target))
    return g if g.GetGeometryType() == ogr_type(target) else None


def expected(folder, driver, flat, dims):
    """What the rule writes, as osgeo.ogr reads it back from a file of the driver in which osgeo
    wrote the expected rows: the inputs of the layer's kind that OGR converts into the type; a
    type of one part takes geometries of one part (OGR makes a polygon of several with the
    others as holes) or lines that join into one."""
    target = conversion_target(driver, flat, dims)
    geometries = {}
    for i, (wkt, kind) in enumerate(INPUTS):
        if KIND[flat] != 'any' and (kind != KIND[flat] or (not VlmWkbTypes.isMultiType(target) and kind != 'line'
                                                           and parts(wkt) != 1)):
            continue
        g = converted(wkt, target)
        if g is not None:
            geometries[i] = g
    if driver == 'Memory':
        return {k: g.ExportToIsoWkt() for k, g in geometries.items()}
    path = str(folder / ('expected.' + DRIVERS[driver]))
    ds = ogr.GetDriverByName(driver).CreateDataSource(path)
    lyr = ds.CreateLayer('expected', None, ogr_type(vlm_type(flat, dims)))
    lyr.CreateField(ogr.FieldDefn('k', ogr.OFTInteger))
    for k, g in geometries.items():
        f = ogr.Feature(lyr.GetLayerDefn())
        f.SetField('k', k)
        f.SetGeometry(g)
        lyr.CreateFeature(f)
    ds = None
    return rows(path)


@pytest.mark.parametrize('driver', DRIVERS)
@pytest.mark.parametrize('flat,dims', TYPES, ids=[type_name(f, d) for f, d in TYPES])
def test_writer_writes_what_ogr2ogr_converts_and_refuses_the_rest(tmp_path, driver, flat, dims):
    ext = DRIVERS[driver]
    ours = str(tmp_path / ('ours.' + ext))
    w = W(ours, 'UTF-8', fields(), vlm_type(flat, dims), VlmCoordinateReferenceSystem('EPSG:4326'), driver)
    assert w.hasError() == W.NoError, w.errorMessage()
    written = set()
    for f in features():
        if w.addFeature(f):
            written.add(f.attribute(0))
        else:
            assert w.errorMessage().startswith('Feature geometry not written: ')
            assert VlmWkbTypes.displayString(vlm_type(flat, dims)) in w.errorMessage()
    del w

    want = expected(tmp_path, driver, flat, dims)
    assert written == set(want)
    assert rows(ours) == want
    if driver != 'GeoJSON':  # GeoJSON declares no type of its own: it takes the rows'
        ds = ogr.Open(ours)
        declared = ds.GetLayer(0).GetGeomType()
        want = ogr_type(vlm_type(flat, dims))
        if driver == 'ESRI Shapefile' and KIND[flat] != 'point':  # read back in their single form
            want = ogr_type(vlm_type(SINGLE[KIND[flat]], dims))
        assert declared == want


CURVED_TYPES = [(flat, dims) for flat in CURVED for dims in ('', 'Z')]


@pytest.mark.parametrize('driver', ['GPKG', 'FlatGeobuf'])
@pytest.mark.parametrize('flat,dims', CURVED_TYPES, ids=[type_name(f, d) for f, d in CURVED_TYPES])
def test_curved_and_collection_layers(tmp_path, driver, flat, dims):
    ours = str(tmp_path / ('ours.' + DRIVERS[driver]))
    w = W(ours, 'UTF-8', fields(), vlm_type(flat, dims), VlmCoordinateReferenceSystem('EPSG:4326'), driver)
    assert w.hasError() == W.NoError, w.errorMessage()
    written = {f.attribute(0) for f in features() if w.addFeature(f)}
    del w
    want = expected(tmp_path, driver, flat, dims)
    assert written == set(want)
    assert rows(ours) == want


SINK_TYPES = [(VlmWkbTypes.MultiPoint, ''), (VlmWkbTypes.MultiPoint, 'Z'), (VlmWkbTypes.LineString, 'Z'),
              (VlmWkbTypes.MultiLineString, ''), (VlmWkbTypes.MultiLineString, 'ZM'), (VlmWkbTypes.Polygon, 'M'),
              (VlmWkbTypes.MultiPolygon, ''), (VlmWkbTypes.MultiPolygon, 'Z')]


@pytest.mark.parametrize('driver', ['GPKG', 'FlatGeobuf', 'ESRI Shapefile'])
@pytest.mark.parametrize('flat,dims', SINK_TYPES, ids=[type_name(f, d) for f, d in SINK_TYPES])
def test_processing_file_sinks_follow_the_same_rule(tmp_path, driver, flat, dims):
    dest = str(tmp_path / ('sink.' + DRIVERS[driver]))
    sink, dest = VlmProcessingUtils.createFeatureSink(dest, VlmProcessingContext(), fields(), vlm_type(flat, dims),
                                                      VlmCoordinateReferenceSystem('EPSG:4326'))
    accepted = {f.attribute(0) for f in features() if sink.addFeature(f)}
    del sink
    want = expected(tmp_path, driver, flat, dims)
    assert accepted == set(want)
    assert rows(dest) == want


MEMORY_TYPES = [(flat, '') for flat in KIND if flat not in CURVED]


@pytest.mark.parametrize('flat,dims', MEMORY_TYPES, ids=[type_name(f, d) for f, d in MEMORY_TYPES])
def test_processing_memory_sinks_follow_the_same_rule(tmp_path, flat, dims):
    context = VlmProcessingContext()
    sink, layer_id = VlmProcessingUtils.createFeatureSink('memory:out', context, fields(), vlm_type(flat, dims),
                                                          VlmCoordinateReferenceSystem('EPSG:4326'))
    accepted = {f.attribute(0) for f in features() if sink.addFeature(f)}
    del sink
    layer = context.getMapLayer(layer_id)
    got = {f.attribute(0): ogr.CreateGeometryFromWkb(bytes(f.geometry().asWkb())).ExportToIsoWkt()
           for f in layer.getFeatures()}
    want = expected(tmp_path, 'Memory', flat, dims)
    assert accepted == set(want)
    assert got == want
    assert {layer.getFeature(f.id()).geometry().wkbType() for f in layer.getFeatures()} <= {vlm_type(flat, dims)}


@pytest.mark.parametrize('wkt,layer_type,written', [
    ('MULTIPOLYGON EMPTY', VlmWkbTypes.Polygon, 'POLYGON EMPTY'),
    ('GEOMETRYCOLLECTION EMPTY', VlmWkbTypes.Polygon, 'POLYGON EMPTY'),
    ('POINT EMPTY', VlmWkbTypes.MultiPointZ, 'MULTIPOINT Z EMPTY'),
    ('MULTILINESTRING EMPTY', VlmWkbTypes.LineString, 'LINESTRING EMPTY'),
])
def test_empty_geometries_take_the_layer_type(tmp_path, wkt, layer_type, written):
    path = str(tmp_path / 'empty.gpkg')
    w = W(path, 'UTF-8', fields(), layer_type, VlmCoordinateReferenceSystem('EPSG:4326'), 'GPKG')
    f = VlmFeature(fields())
    f.setAttributes([0])
    f.setGeometry(VlmGeometry.fromWkt(wkt))
    assert w.addFeature(f), w.errorMessage()
    del w
    assert rows(path) == {0: written}
