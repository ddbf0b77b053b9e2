"""Rectangle requests on OGR layers: a rectangle holding the whole layer and one holding part of
it select the same features as a direct check of each feature's bounding box."""

import pytest
from osgeo import ogr, osr

from velm._core import VlmFeatureRequest, VlmRectangle, VlmVectorLayer

ogr.UseExceptions()

# squares along the x axis, a feature without geometry and one with an empty geometry
WKTS = ['POLYGON ((%d 0, %d 0, %d 1, %d 1, %d 0))' % (x, x + 1, x + 1, x, x) for x in range(0, 10, 2)]
WKTS += [None, 'POLYGON EMPTY']


@pytest.fixture(params=[('GPKG', 'a.gpkg'), ('ESRI Shapefile', 'a.shp'), ('GeoJSON', 'a.geojson')])
def layer(request, tmp_path):
    driver, name = request.param
    ds = ogr.GetDriverByName(driver).CreateDataSource(str(tmp_path / name))
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(4326)
    srs.SetAxisMappingStrategy(osr.OAMS_TRADITIONAL_GIS_ORDER)
    lyr = ds.CreateLayer('t', srs, ogr.wkbPolygon)
    lyr.CreateField(ogr.FieldDefn('k', ogr.OFTInteger))
    for i, wkt in enumerate(WKTS):
        f = ogr.Feature(lyr.GetLayerDefn())
        f.SetField('k', i)
        if wkt:
            f.SetGeometry(ogr.CreateGeometryFromWkt(wkt))
        lyr.CreateFeature(f)
    ds = None
    vl = VlmVectorLayer(str(tmp_path / name), 'l', 'ogr')
    assert vl.isValid()
    return vl


@pytest.mark.parametrize('rect,expected', [
    ((-1e6, -1e6, 1e6, 1e6), [0, 1, 2, 3, 4]),   # far larger than the layer
    ((0, 0, 9, 1), [0, 1, 2, 3, 4]),             # exactly the layer's extent
    ((1.5, -1, 4.5, 2), [1, 2]),                 # part of it
    ((20, 20, 30, 30), []),                      # outside
])
def test_rectangle_requests_select_by_bounding_box(layer, rect, expected):
    got = sorted(f['k'] for f in layer.getFeatures(VlmFeatureRequest(VlmRectangle(*rect))))
    assert got == expected
    # without a rectangle every feature comes back, those without geometry too
    assert sorted(f['k'] for f in layer.getFeatures()) == list(range(len(WKTS)))


def test_whole_extent_request_then_partial_request_on_one_connection(layer):
    # the pooled connection must not keep a previous iterator's filter state
    whole = VlmFeatureRequest(VlmRectangle(-1e6, -1e6, 1e6, 1e6))
    part = VlmFeatureRequest(VlmRectangle(5.5, -1, 6.5, 2))
    for _ in range(2):
        assert len(list(layer.getFeatures(whole))) == 5
        assert [f['k'] for f in layer.getFeatures(part)] == [3]
        assert len(list(layer.getFeatures())) == len(WKTS)


def test_rectangle_with_subset_and_filter_expression(layer):
    rect = VlmRectangle(1.5, -1, 8.5, 2)   # squares 1 to 4
    assert layer.setSubsetString('"k" <> 2')
    assert sorted(f['k'] for f in layer.getFeatures(VlmFeatureRequest(rect))) == [1, 3, 4]
    request = VlmFeatureRequest(rect).setFilterExpression('"k" >= 3')
    assert sorted(f['k'] for f in layer.getFeatures(request)) == [3, 4]
    # an expression OGR cannot evaluate is evaluated by the library, the rectangle still holds
    request = VlmFeatureRequest(rect).setFilterExpression('"k" * 2 > 5')
    assert sorted(f['k'] for f in layer.getFeatures(request)) == [3, 4]


def write_gpkg(path, table, wkts):
    ds = ogr.GetDriverByName('GPKG').CreateDataSource(str(path))
    lyr = ds.CreateLayer(table, None, ogr.wkbPolygon)
    for wkt in wkts:
        f = ogr.Feature(lyr.GetLayerDefn())
        f.SetGeometry(ogr.CreateGeometryFromWkt(wkt))
        lyr.CreateFeature(f)
    ds = None


# an L whose bounding box meets the rectangle (4.5 .. 5.5, 4.5 .. 5.5) while its outline does not
ELL = 'POLYGON ((0 0, 6 0, 6 1, 1 1, 1 6, 0 6, 0 0))'


@pytest.mark.parametrize('table', ['plain', 'with "quote" and space'])
def test_geopackage_rectangle_requests_by_box_and_exact(tmp_path, table):
    write_gpkg(tmp_path / 'e.gpkg', table, [ELL, 'POLYGON ((10 10, 11 10, 11 11, 10 10))'])
    vl = VlmVectorLayer(str(tmp_path / 'e.gpkg') + '|layername=' + table, 'l', 'ogr')
    assert vl.isValid()
    rect = VlmRectangle(4.5, 4.5, 5.5, 5.5)
    assert [f.id() for f in vl.getFeatures(VlmFeatureRequest(rect))] == [1]
    exact = VlmFeatureRequest(rect).setFlags(VlmFeatureRequest.ExactIntersect)
    assert list(vl.getFeatures(exact)) == []
    assert [f.id() for f in vl.getFeatures(VlmFeatureRequest(VlmRectangle(9, 9, 12, 12)))] == [2]


def test_geopackage_rectangle_over_nearly_the_whole_layer_still_selects(tmp_path):
    # a small square at the layer's left edge and a long strip: a rectangle missing only the
    # square holds nearly all of the layer's extent
    write_gpkg(tmp_path / 'n.gpkg', 'n', ['POLYGON ((0 0, 1 0, 1 1, 0 1, 0 0))',
                                          'POLYGON ((1.5 0, 101 0, 101 1, 1.5 1, 1.5 0))'])
    vl = VlmVectorLayer(str(tmp_path / 'n.gpkg') + '|layername=n', 'l', 'ogr')
    assert [f.id() for f in vl.getFeatures(VlmFeatureRequest(VlmRectangle(1.2, 0, 101, 1)))] == [2]
    assert [f.id() for f in vl.getFeatures(VlmFeatureRequest(VlmRectangle(0, 0, 1.2, 1)))] == [1]


def test_geopackage_view_layer_rectangle_requests(tmp_path):
    # a view over an indexed table, registered as a layer of its own: no R-tree carries its name
    import sqlite3
    path = tmp_path / 'v.gpkg'
    write_gpkg(path, 't', ['POLYGON ((0 0, 1 0, 1 1, 0 1, 0 0))', 'POLYGON ((5 5, 6 5, 6 6, 5 6, 5 5))',
                           'POLYGON ((20 20, 21 20, 21 21, 20 21, 20 20))'])
    db = sqlite3.connect(str(path))
    db.execute('CREATE VIEW v AS SELECT fid AS OGC_FID, geom FROM t')
    db.execute("INSERT INTO gpkg_contents (table_name, data_type, identifier, srs_id) "
               "SELECT 'v', data_type, 'v', srs_id FROM gpkg_contents WHERE table_name = 't'")
    db.execute("INSERT INTO gpkg_geometry_columns SELECT 'v', column_name, geometry_type_name, srs_id, z, m "
               "FROM gpkg_geometry_columns WHERE table_name = 't'")
    db.commit()
    db.close()
    vl = VlmVectorLayer(str(path) + '|layername=v', 'l', 'ogr')
    assert vl.isValid()
    assert len(list(vl.getFeatures())) == 3
    assert [f.geometry().boundingBox().xMinimum() for f in vl.getFeatures(VlmFeatureRequest(VlmRectangle(4, 4, 7, 7)))] == [5]
