"""The geometry type of OGR layers: found from the features when the file declares none,
single and multi forms of one family promoted to the multi type, one sub-layer per geometry
family of a mixed table, shapefile polygons and lines multi."""

import pytest
from osgeo import ogr, osr

from velm._core import (VlmDataProvider, VlmFeature, VlmFeatureRequest, VlmGeometry, VlmRectangle,
                        VlmVectorLayer, VlmWkbTypes)

ogr.UseExceptions()

SEP = VlmDataProvider.SUBLAYER_SEPARATOR

POLYGONS = ['POLYGON ((0 0, 1 0, 1 1, 0 0))',
            'MULTIPOLYGON (((2 0, 3 0, 3 1, 2 0)), ((4 0, 5 0, 5 1, 4 0)))',
            'POLYGON ((6 0, 7 0, 7 1, 6 0))']


def write_layer(path, driver, wkts, declared=ogr.wkbUnknown, name='t', options=()):
    """Writes one layer of the given geometries (WKT) with a text field 'k' = 'f<i>'."""
    ds = ogr.GetDriverByName(driver).CreateDataSource(str(path))
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(4326)
    srs.SetAxisMappingStrategy(osr.OAMS_TRADITIONAL_GIS_ORDER)
    lyr = ds.CreateLayer(name, srs, declared, list(options))
    lyr.CreateField(ogr.FieldDefn('k', ogr.OFTString))
    for i, wkt in enumerate(wkts):
        f = ogr.Feature(lyr.GetLayerDefn())
        f.SetField('k', 'f%d' % i)
        f.SetGeometry(ogr.CreateGeometryFromWkt(wkt))
        lyr.CreateFeature(f)
    ds = None
    return str(path)


def write_csv(path, wkts):
    lines = ['k,WKT'] + ['f%d,"%s"' % (i, w) for i, w in enumerate(wkts)]
    path.write_text('\n'.join(lines) + '\n')
    return str(path)


def feature_types(layer, request=None):
    return [f.geometry().wkbType() for f in layer.getFeatures(request or VlmFeatureRequest())]


@pytest.mark.parametrize('driver,name', [('GeoJSON', 'a.geojson'), ('GPKG', 'a.gpkg'),
                                         ('FlatGeobuf', 'a.fgb'), ('CSV', 'a.csv'), ('KML', 'a.kml')])
def test_undeclared_mixed_polygons_are_multipolygon_layers(tmp_path, driver, name):
    path = (write_csv(tmp_path / name, POLYGONS) if driver == 'CSV'
            else write_layer(tmp_path / name, driver, POLYGONS))
    # the file really declares no type: what the provider has to find out itself
    ds = ogr.Open(path)
    assert ds.GetLayer(0).GetGeomType() == ogr.wkbUnknown
    ds = None
    layer = VlmVectorLayer(path, 'l')
    assert layer.isValid(), layer.error().summary()
    assert layer.wkbType() == VlmWkbTypes.MultiPolygon
    assert layer.geometryType() == VlmWkbTypes.PolygonGeometry
    assert layer.isSpatial() and layer.renderer() is not None
    assert feature_types(layer) == [VlmWkbTypes.MultiPolygon] * 3
    by_key = {f['k']: f.geometry() for f in layer.getFeatures()}
    # the promoted single polygon keeps its ring (as OGR reads it), the two-part one its parts
    ds = ogr.Open(path)
    read = {f.GetField('k'): f.GetGeometryRef().ExportToWkt() for f in ds.GetLayer(0)}
    assert read['f0'].startswith('POLYGON')
    assert by_key['f0'].isGeosEqual(VlmGeometry.fromWkt('MULTI' + read['f0'].replace('POLYGON ', 'POLYGON (') + ')'))
    assert by_key['f1'].constGet().numGeometries() == 2
    assert layer.featureCount() == 3
    # by id, by rectangle and with a destination system the features are promoted alike
    assert feature_types(layer, VlmFeatureRequest().setFilterRect(VlmRectangle(5.5, -1, 8, 2))) == [VlmWkbTypes.MultiPolygon]
    fid = next(f.id() for f in layer.getFeatures() if f['k'] == 'f2')
    assert feature_types(layer, VlmFeatureRequest(fid)) == [VlmWkbTypes.MultiPolygon]


@pytest.mark.parametrize('wkts,expected', [
    (['LINESTRING (0 0, 1 1)', 'MULTILINESTRING ((2 2, 3 3), (4 4, 5 5))'], VlmWkbTypes.MultiLineString),
    (['POINT (0 0)', 'MULTIPOINT ((1 1), (2 2))'], VlmWkbTypes.MultiPoint),
    (['POLYGON Z ((0 0 1, 1 0 2, 1 1 3, 0 0 1))', 'MULTIPOLYGON Z (((2 0 1, 3 0 1, 3 1 1, 2 0 1)))'],
     VlmWkbTypes.MultiPolygonZ),
    (['POINT M (0 0 5)', 'MULTIPOINT M ((1 1 6))'], VlmWkbTypes.MultiPointM),
    # one form only: nothing to promote
    (['POLYGON ((0 0, 1 0, 1 1, 0 0))', 'POLYGON ((2 0, 3 0, 3 1, 2 0))'], VlmWkbTypes.Polygon),
    (['LINESTRING Z (0 0 1, 1 1 2)'], VlmWkbTypes.LineStringZ),
])
def test_families_promote_to_their_multi_type_keeping_z_and_m(tmp_path, wkts, expected):
    layer = VlmVectorLayer(write_layer(tmp_path / 'a.gpkg', 'GPKG', wkts), 'l')
    assert layer.wkbType() == expected
    assert feature_types(layer) == [expected] * len(wkts)


def test_a_layer_without_features_keeps_the_unknown_type(tmp_path):
    layer = VlmVectorLayer(write_layer(tmp_path / 'a.gpkg', 'GPKG', []), 'l')
    assert layer.isValid() and layer.wkbType() == VlmWkbTypes.Unknown


@pytest.fixture
def mixed(tmp_path):
    """A GeoPackage GEOMETRY column holding points first, then polygons and lines."""
    wkts = ['POINT (0 0)', 'POLYGON ((10 10, 11 10, 11 11, 10 10))', 'MULTIPOINT ((1 1), (2 2))',
            'MULTIPOLYGON (((20 20, 21 20, 21 21, 20 20)))', 'LINESTRING (30 30, 31 31)',
            'POLYGON ((40 40, 41 40, 41 41, 40 40))']
    return write_layer(tmp_path / 'mixed.gpkg', 'GPKG', wkts)


def test_mixed_families_are_one_sub_layer_each(mixed):
    layer = VlmVectorLayer(mixed, 'l')
    entries = [e.split(SEP) for e in layer.dataProvider().subLayers()]
    assert [(e[0], e[1], e[3]) for e in entries] == [('0', 't', 'MultiPoint'), ('0', 't', 'MultiPolygon'),
                                                    ('0', 't', 'LineString')]
    assert layer.dataProvider().subLayerCount() == 3
    # without a geometrytype part the layer is the first family
    assert layer.wkbType() == VlmWkbTypes.MultiPoint
    assert [f['k'] for f in layer.getFeatures()] == ['f0', 'f2']
    assert layer.featureCount() == 2
    e = layer.extent()
    assert (e.xMinimum(), e.yMinimum(), e.xMaximum(), e.yMaximum()) == (0, 0, 2, 2)


@pytest.mark.parametrize('part,wkb_type,keys', [
    ('Polygon', VlmWkbTypes.MultiPolygon, ['f1', 'f3', 'f5']),
    ('MultiPolygon', VlmWkbTypes.MultiPolygon, ['f1', 'f3', 'f5']),
    ('LineString', VlmWkbTypes.LineString, ['f4']),
    ('Point', VlmWkbTypes.MultiPoint, ['f0', 'f2']),
])
def test_geometrytype_part_opens_one_family(mixed, part, wkb_type, keys):
    uri = mixed + '|layername=t|geometrytype=' + part
    layer = VlmVectorLayer(uri, 'l')
    assert layer.isValid(), layer.error().summary()
    assert layer.wkbType() == wkb_type
    assert [f['k'] for f in layer.getFeatures()] == keys
    assert set(feature_types(layer)) == {wkb_type}
    assert layer.featureCount() == len(keys)
    # without geometries asked for, the features are still those of the family
    request = VlmFeatureRequest().setFlags(VlmFeatureRequest.NoGeometry)
    assert [f['k'] for f in layer.getFeatures(request)] == keys
    # a subset string counts within the family
    assert layer.setSubsetString("k <> 'f1'")
    assert layer.featureCount() == len([k for k in keys if k != 'f1'])
    assert 'geometrytype=' + part in layer.source()


def test_family_layers_edit_their_own_features(mixed):
    layer = VlmVectorLayer(mixed + '|layername=t|geometrytype=Polygon', 'l')
    f = VlmFeature(layer.fields())
    f.setAttributes(['new'])
    f.setGeometry(VlmGeometry.fromWkt('POLYGON ((50 50, 51 50, 51 51, 50 50))'))
    ok, _ = layer.dataProvider().addFeatures([f])
    assert ok
    assert layer.featureCount() == 4
    ds = ogr.Open(mixed)
    rows = {g.GetField('k'): g.GetGeometryRef().GetGeometryName() for g in ds.GetLayer(0)}
    # written in the layer's type: a multi polygon, read back by OGR
    assert rows['new'] == 'MULTIPOLYGON'
    points = VlmVectorLayer(mixed + '|layername=t|geometrytype=Point', 'p')
    assert points.featureCount() == 2


def test_a_family_the_table_lacks_is_empty_and_a_bad_name_invalid(mixed, tmp_path):
    layer = VlmVectorLayer(mixed + '|layername=t|geometrytype=GeometryCollection', 'l')
    assert layer.isValid() and layer.featureCount() == 0 and list(layer.getFeatures()) == []
    bad = VlmVectorLayer(mixed + '|layername=t|geometrytype=Blob', 'l')
    assert not bad.isValid()
    assert 'Blob' in bad.dataProvider().error().summary()
    # a declared polygon layer asked for its points shows nothing
    path = write_layer(tmp_path / 'p.gpkg', 'GPKG', POLYGONS[:1], declared=ogr.wkbPolygon)
    assert VlmVectorLayer(path + '|geometrytype=Point', 'l').featureCount() == 0
    assert VlmVectorLayer(path + '|geometrytype=Polygon', 'l').featureCount() == 1


@pytest.mark.parametrize('wkts,declared,expected', [
    (POLYGONS, ogr.wkbPolygon, VlmWkbTypes.MultiPolygon),
    (['LINESTRING (0 0, 1 1)', 'MULTILINESTRING ((2 2, 3 3), (4 4, 5 5))'], ogr.wkbLineString,
     VlmWkbTypes.MultiLineString),
    (['POLYGON Z ((0 0 1, 1 0 2, 1 1 3, 0 0 1))'], ogr.wkbPolygon25D, VlmWkbTypes.MultiPolygonZ),
    # point and multi-point records are distinct shape types: nothing changes
    (['POINT (0 0)'], ogr.wkbPoint, VlmWkbTypes.Point),
])
def test_shapefile_polygons_and_lines_are_multi(tmp_path, wkts, declared, expected):
    path = write_layer(tmp_path / 'a.shp', 'ESRI Shapefile', wkts, declared=declared)
    layer = VlmVectorLayer(path, 'l')
    assert layer.wkbType() == expected
    assert feature_types(layer) == [expected] * len(wkts)
    entry = layer.dataProvider().subLayers()[0].split(SEP)
    assert entry[3] == VlmWkbTypes.displayString(expected)


def test_other_tables_of_the_file_are_listed_per_family(tmp_path):
    path = write_layer(tmp_path / 'two.gpkg', 'GPKG', ['POINT (0 0)'], declared=ogr.wkbPoint, name='a')
    ds = ogr.Open(path, 1)
    lyr = ds.CreateLayer('b', None, ogr.wkbUnknown)
    for wkt in ('LINESTRING (0 0, 1 1)', 'POLYGON ((0 0, 1 0, 1 1, 0 0))', 'MULTILINESTRING ((2 2, 3 3))'):
        f = ogr.Feature(lyr.GetLayerDefn())
        f.SetGeometry(ogr.CreateGeometryFromWkt(wkt))
        lyr.CreateFeature(f)
    ds = None
    layer = VlmVectorLayer(path + '|layername=a', 'a')
    entries = [tuple(e.split(SEP)[:4]) for e in layer.dataProvider().subLayers()]
    assert entries == [('0', 'a', '-1', 'Point'), ('1', 'b', '-1', 'MultiLineString'), ('1', 'b', '-1', 'Polygon')]
    # each listed family opens from the entry's own name and type
    for index, name, _, type_name in entries[1:]:
        other = VlmVectorLayer('%s|layername=%s|geometrytype=%s' % (path, name, type_name), name)
        assert VlmWkbTypes.displayString(other.wkbType()) == type_name
        assert other.featureCount() == (2 if type_name == 'MultiLineString' else 1)


@pytest.mark.parametrize('wkt', [
    'MULTIPOLYGON (((0 0, 10 0, 10 8, 0 8, 0 0), (2 2, 3 2, 3 3, 2 2)), ((20 -5, 30 -5, 25 -1, 20 -5)))',
    'POLYGON Z ((0 0 1, 4 0 2, 4 -3 3, 0 0 1))',
    'MULTILINESTRING M ((-170.5 10 1, 179.25 -20 2), (0.1 0.2 3, -0.3 0.4 4))',
])
@pytest.mark.parametrize('rect', [None, VlmRectangle(-200, -100, 200, 100)])
def test_the_box_of_each_ring_read_is_its_vertices_extent(tmp_path, wkt, rect):
    layer = VlmVectorLayer(write_layer(tmp_path / 'a.gpkg', 'GPKG', [wkt]), 'l')
    request = VlmFeatureRequest()
    if rect is not None:
        request.setFilterRect(rect)
    feature = next(layer.getFeatures(request))
    expected = ogr.CreateGeometryFromWkt(wkt)

    def rings(g):
        for i in range(g.GetGeometryCount()):
            part = g.GetGeometryRef(i)
            if part.GetGeometryCount():
                yield from rings(part)
            else:
                yield part
        if not g.GetGeometryCount():
            yield g

    def curves(g):
        if hasattr(g, 'numGeometries'):
            for i in range(g.numGeometries()):
                yield from curves(g.geometryN(i))
        elif hasattr(g, 'exteriorRing'):
            yield g.exteriorRing()
            for i in range(g.numInteriorRings()):
                yield g.interiorRing(i)
        else:
            yield g

    ours = list(curves(feature.geometry().constGet()))
    theirs = list(rings(expected))
    assert len(ours) == len(theirs)
    for curve, ring in zip(ours, theirs):
        xs = [p[0] for p in ring.GetPoints()]
        ys = [p[1] for p in ring.GetPoints()]
        box = curve.boundingBox()
        assert (box.xMinimum(), box.yMinimum(), box.xMaximum(), box.yMaximum()) == (min(xs), min(ys), max(xs), max(ys))

    # the box follows the geometry when it changes
    g = feature.geometry()
    g.translate(100, 50)
    box = next(curves(g.constGet())).boundingBox()
    xs = [p[0] + 100 for p in theirs[0].GetPoints()]
    assert box.xMinimum() == min(xs) and box.xMaximum() == max(xs)


@pytest.fixture
def mixed_geojson(tmp_path):
    """A GeoJSON of points, lines and polygons, as other tools export them, with one feature
    without geometry among them."""
    import json
    geometries = [{'type': 'Point', 'coordinates': [0, 0]},
                  {'type': 'LineString', 'coordinates': [[0, 0], [1, 1]]},
                  None,
                  {'type': 'Polygon', 'coordinates': [[[0, 0], [1, 0], [1, 1], [0, 0]]]},
                  {'type': 'Point', 'coordinates': [2, 2]},
                  {'type': 'MultiLineString', 'coordinates': [[[0, 0], [1, 1]]]},
                  {'type': 'Polygon', 'coordinates': [[[0, 0], [2, 0], [2, 2], [0, 0]]]}]
    path = tmp_path / 'mixed.geojson'
    path.write_text(json.dumps({'type': 'FeatureCollection', 'features': [
        {'type': 'Feature', 'properties': {'k': 'f%d' % i}, 'geometry': g} for i, g in enumerate(geometries)]}))
    return str(path)


def test_a_feature_without_geometry_belongs_to_the_first_family_only(mixed_geojson, tmp_path):
    from velm._core import VlmVectorFileWriter as W
    entries = [e.split(SEP) for e in VlmVectorLayer(mixed_geojson, 'l').dataProvider().subLayers()]
    assert [e[3] for e in entries] == ['Point', 'MultiLineString', 'Polygon']
    seen = []
    written = 0
    for i, e in enumerate(entries):
        layer = VlmVectorLayer(mixed_geojson + '|geometrytype=' + e[3], e[3])
        keys = [f['k'] for f in layer.getFeatures()]
        # the count is what iteration gives, with and without geometries asked for
        assert layer.featureCount() == len(keys)
        request = VlmFeatureRequest().setFlags(VlmFeatureRequest.NoGeometry)
        assert [f['k'] for f in layer.getFeatures(request)] == keys
        seen += keys
        out = str(tmp_path / ('part%d.gpkg' % i))
        assert W.writeAsVectorFormat(layer, out, 'UTF-8', driverName='GPKG') == (W.NoError, '')
        ds = ogr.Open(out)
        written += ds.GetLayer(0).GetFeatureCount()
        ds = None
    # the layer opened without a family is the first one, which holds the feature without geometry
    default = VlmVectorLayer(mixed_geojson, 'l')
    assert [f['k'] for f in default.getFeatures()] == ['f0', 'f2', 'f4'] and default.featureCount() == 3
    # every feature once, as many as OGR itself reads (and ogr2ogr writes)
    assert sorted(seen) == ['f%d' % i for i in range(7)]
    ds = ogr.Open(mixed_geojson)
    assert written == ds.GetLayer(0).GetFeatureCount() == 7
