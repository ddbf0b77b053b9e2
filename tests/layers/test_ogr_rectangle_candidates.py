"""Rectangle requests on shapefiles and FlatGeobuf files, whose candidates come from the bounding
boxes the files store (shapefile records, the FlatGeobuf tree): every answer is the brute-force
answer of shapely over the features as OGR reads them, with the right attributes for each id."""

import os

import pytest
import shapely.geometry
import shapely.wkb
import shapely.wkt
from osgeo import gdal, ogr, osr

from velm._core import VlmFeature, VlmFeatureRequest, VlmGeometry, VlmRectangle, VlmVectorLayer

ogr.UseExceptions()

FORMATS = [('ESRI Shapefile', 'grid.shp'), ('FlatGeobuf', 'grid.fgb')]


def grid_wkts():
    """600 small squares (a FlatGeobuf tree of three levels), a feature without geometry among
    them, and a diagonal square: enough for candidates in many leaves of the tree."""
    wkts = []
    for j in range(20):
        for i in range(30):
            x, y = i * 2.0, j * 2.0
            wkts.append('POLYGON ((%g %g, %g %g, %g %g, %g %g, %g %g))' % (x, y, x + 1, y, x + 1, y + 1, x, y + 1, x, y))
    wkts[137] = None
    # a diamond whose bounding box meets rectangles that its outline does not
    wkts.append('POLYGON ((70 10, 80 20, 70 30, 60 20, 70 10))')
    return wkts


def write_layer(path, driver, wkts, geometry_type=ogr.wkbPolygon, options=None):
    ds = ogr.GetDriverByName(driver).CreateDataSource(str(path))
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(4326)
    srs.SetAxisMappingStrategy(osr.OAMS_TRADITIONAL_GIS_ORDER)
    lyr = ds.CreateLayer(os.path.splitext(os.path.basename(str(path)))[0], srs, geometry_type, options or [])
    lyr.CreateField(ogr.FieldDefn('k', ogr.OFTInteger))
    lyr.CreateField(ogr.FieldDefn('name', ogr.OFTString))
    for i, wkt in enumerate(wkts):
        f = ogr.Feature(lyr.GetLayerDefn())
        f.SetField('k', i)
        f.SetField('name', 'n%d' % i)
        if wkt:
            f.SetGeometry(ogr.CreateGeometryFromWkt(wkt))
        lyr.CreateFeature(f)
    ds = None


def truth(path):
    """{fid: (k, shapely geometry)} of the file as OGR reads it (features without geometry left out)."""
    ds = ogr.Open(str(path))
    out = {}
    for f in ds.GetLayer(0):
        g = f.GetGeometryRef()
        if g is not None and not g.IsEmpty():
            out[f.GetFID()] = (f.GetField('k'), shapely.wkb.loads(bytes(g.ExportToIsoWkb())))
    return out


def closed_box(x0, y0, x1, y1):
    """A closed rectangle as shapely takes it: a point or a line where it has no width or height."""
    if x0 == x1 and y0 == y1:
        return shapely.geometry.Point(x0, y0)
    if x0 == x1 or y0 == y1:
        return shapely.geometry.LineString([(x0, y0), (x1, y1)])
    return shapely.geometry.box(x0, y0, x1, y1)


def expected(reference, rect, exact):
    box = closed_box(*rect)
    return sorted((fid, k) for fid, (k, g) in reference.items()
                  if (g.intersects(box) if exact else closed_box(*g.bounds).intersects(box)))


def answer(layer, rect, exact):
    request = VlmFeatureRequest(VlmRectangle(*rect))
    if exact:
        request.setFlags(VlmFeatureRequest.ExactIntersect)
    got = [(f.id(), f['k'], f['name'], f.geometry().asWkt()) for f in layer.getFeatures(request)]
    # the attributes belong to the feature of that id
    assert all(name == 'n%d' % k for _, k, name, _ in got)
    assert [fid for fid, *_ in got] == sorted(fid for fid, *_ in got)
    return got


@pytest.fixture(scope='module', params=FORMATS, ids=[d for d, _ in FORMATS])
def grid(request, tmp_path_factory):
    driver, name = request.param
    path = tmp_path_factory.mktemp('grid') / name
    write_layer(path, driver, grid_wkts())
    layer = VlmVectorLayer(str(path), 'grid', 'ogr')
    assert layer.isValid()
    return driver, path, layer, truth(path)


RECTANGLES = [
    (0.5, 0.5, 3.5, 3.5),        # a few squares, cut by the rectangle
    (10.2, 10.2, 10.8, 10.8),    # inside one square
    (1.2, 1.2, 1.8, 1.8),        # between squares
    (-5, -5, 100, 100),          # everything
    (3, 3, 5, 5),                # corners touching: closed boundaries meet
    (20.5, 0.5, 58.5, 25.5),     # many leaves of the tree, and the squares next to id 137
    (73, 12, 79, 15),            # the diamond's bounding box only
    (200, 200, 300, 300),        # outside
]


@pytest.mark.parametrize('rect', RECTANGLES)
def test_rectangles_select_as_shapely_by_box_and_exactly(grid, rect):
    driver, path, layer, reference = grid
    ours_exact = answer(layer, rect, True)
    assert [(fid, k) for fid, k, *_ in ours_exact] == expected(reference, rect, True)
    # a shapefile selects by bounding box; a FlatGeobuf file as OGR's own filter does, exactly
    ours_box = answer(layer, rect, False)
    assert [(fid, k) for fid, k, *_ in ours_box] == expected(reference, rect, driver == 'FlatGeobuf')
    # each feature comes with its own geometry
    for fid, k, _, wkt in ours_exact:
        assert shapely.wkt.loads(wkt).equals(reference[fid][1])


def test_flatgeobuf_answers_match_ogrs_spatial_filter(grid):
    driver, path, layer, reference = grid
    if driver != 'FlatGeobuf':
        pytest.skip('OGR tests FlatGeobuf candidates exactly')
    ds = ogr.Open(str(path))
    lyr = ds.GetLayer(0)
    for rect in RECTANGLES[:3] + RECTANGLES[5:]:
        lyr.SetSpatialFilterRect(*rect)
        peer = [(f.GetFID(), f.GetField('k')) for f in lyr]
        assert [(fid, k) for fid, k, *_ in answer(layer, rect, False)] == sorted(peer)


def test_rectangle_requests_keep_subset_strings_and_expressions(grid):
    driver, path, layer, reference = grid
    rect = (0.5, 0.5, 9.5, 3.5)
    want = [k for _, k in expected(reference, rect, True)]
    assert layer.setSubsetString('"k" <> %d' % want[1])
    try:
        got = [f['k'] for f in layer.getFeatures(VlmFeatureRequest(VlmRectangle(*rect)).setFlags(VlmFeatureRequest.ExactIntersect))]
        assert got == [k for k in want if k != want[1]]
    finally:
        assert layer.setSubsetString('')
    request = VlmFeatureRequest(VlmRectangle(*rect)).setFilterExpression('"k" % 2 = 0').setFlags(VlmFeatureRequest.ExactIntersect)
    assert [f['k'] for f in layer.getFeatures(request)] == [k for k in want if k % 2 == 0]


def test_a_layer_of_one_feature(tmp_path):
    # a tree of one leaf under its root
    for driver, name in FORMATS:
        path = tmp_path / name
        write_layer(path, driver, ['POLYGON ((0 0, 1 0, 1 1, 0 1, 0 0))'])
        layer = VlmVectorLayer(str(path), 'one', 'ogr')
        assert [f['k'] for f in layer.getFeatures(VlmFeatureRequest(VlmRectangle(0.5, 0.5, 0.6, 0.6)))] == [0]
        assert list(layer.getFeatures(VlmFeatureRequest(VlmRectangle(2, 2, 3, 3)))) == []


@pytest.mark.parametrize('driver, name', FORMATS)
@pytest.mark.parametrize('geometry_type, wkts', [
    (ogr.wkbPoint, ['POINT (%d %d)' % (i, i % 7) for i in range(40)]),
    (ogr.wkbLineString, ['LINESTRING (%d 0, %d 5, %d 5)' % (i, i, i + 3) for i in range(40)]),
    (ogr.wkbMultiPoint, ['MULTIPOINT ((%d 0), (%d 3))' % (i, i) for i in range(40)] + ['MULTIPOINT ((50 50))']),
    (ogr.wkbPolygon25D, ['POLYGON Z ((%d 0 1, %d 0 2, %d 4 3, %d 0 1))' % (i, i + 2, i + 1, i) for i in range(40)]),
    (ogr.wkbPointZM, ['POINT ZM (%d %d 1 2)' % (i, i % 7) for i in range(40)]),
])
def test_points_and_lines(tmp_path, driver, name, geometry_type, wkts):
    path = tmp_path / name
    write_layer(path, driver, wkts, geometry_type)
    layer = VlmVectorLayer(str(path), 'l', 'ogr')
    reference = truth(path)
    for rect in [(2.5, 0.5, 9.5, 4.5), (10, 0, 10, 7), (49, 49, 51, 51), (-1, -1, 0, 0)]:
        for exact in (False, True):
            got = [(fid, k) for fid, k, *_ in answer(layer, rect, exact)]
            assert got == expected(reference, rect, exact or driver == 'FlatGeobuf'), (rect, exact)


def test_deleted_shapefile_records_are_left_out(tmp_path):
    path = tmp_path / 'del.shp'
    write_layer(path, 'ESRI Shapefile', grid_wkts()[:60])
    ds = gdal.OpenEx(str(path), gdal.OF_VECTOR | gdal.OF_UPDATE, open_options=['AUTO_REPACK=NO'])
    ds.GetLayer(0).DeleteFeature(3)
    ds = None
    peer_ds = ogr.Open(str(path))
    assert len(list(peer_ds.GetLayer(0))) == 59
    # the record is still in the file, marked deleted
    assert os.path.getsize(str(path.with_suffix('.shx'))) == 100 + 8 * 60
    layer = VlmVectorLayer(str(path), 'del', 'ogr')
    got = [f['k'] for f in layer.getFeatures(VlmFeatureRequest(VlmRectangle(-1, -1, 9.5, 0.5)))]
    assert got == [0, 1, 2, 4]


def test_shapefiles_of_a_folder(tmp_path):
    # a folder of two shapefiles: each layer reads the boxes of its own file
    folder = tmp_path / 'folder'
    folder.mkdir()
    write_layer(folder / 'a.shp', 'ESRI Shapefile', ['POLYGON ((0 0, 1 0, 1 1, 0 1, 0 0))'])
    write_layer(folder / 'b.shp', 'ESRI Shapefile', ['POLYGON ((5 5, 6 5, 6 6, 5 6, 5 5))', 'POLYGON ((0 0, 2 0, 2 2, 0 2, 0 0))'])
    for name, want in [('a', [0]), ('b', [1])]:
        layer = VlmVectorLayer(str(folder) + '|layername=' + name, name, 'ogr')
        assert layer.isValid()
        assert [f['k'] for f in layer.getFeatures(VlmFeatureRequest(VlmRectangle(0.5, 0.5, 1.5, 1.5)))] == want


def test_a_self_crossing_polygon_is_selected_alike_on_every_format(tmp_path):
    # a shell that is a tiny ring, with a "hole" round it: the outline of a continent round a
    # pole. A rectangle between the two rings is inside by the even-odd rule on every format.
    wkt = 'POLYGON ((0 0, 1 0, 1 1, 0 1, 0 0), (-10 -10, 10 -10, 10 10, -10 10, -10 -10))'
    fillers = ['POLYGON ((%d 20, %d 20, %d 21, %d 21, %d 20))' % (x, x + 1, x + 1, x, x) for x in range(-40, 40, 2)]
    answers = {}
    for driver, name in FORMATS + [('GPKG', 'grid.gpkg')]:
        path = tmp_path / name
        write_layer(path, driver, [wkt] + fillers)
        layer = VlmVectorLayer(str(path), 'p', 'ogr')
        exact = VlmFeatureRequest(VlmRectangle(4, 4, 6, 6)).setFlags(VlmFeatureRequest.ExactIntersect)
        answers[driver] = [f['k'] for f in layer.getFeatures(exact)]
    assert answers == {'ESRI Shapefile': [0], 'FlatGeobuf': [0], 'GPKG': [0]}


def test_boxes_follow_edits_of_the_shapefile(tmp_path):
    # the boxes read for one request serve the next ones until an edit changes the file
    path = tmp_path / 'edit.shp'
    write_layer(path, 'ESRI Shapefile', grid_wkts()[:30])
    layer = VlmVectorLayer(str(path), 'edit', 'ogr')
    rect = VlmFeatureRequest(VlmRectangle(100, 100, 101, 101))
    assert list(layer.getFeatures(rect)) == []
    provider = layer.dataProvider()
    assert provider.changeGeometryValues({4: VlmGeometry.fromWkt('POLYGON ((100 100, 102 100, 102 102, 100 100))')})
    assert [f['k'] for f in layer.getFeatures(rect)] == [4]
    feature = VlmFeature(layer.fields())
    feature.setAttributes([99, 'n99'])
    feature.setGeometry(VlmGeometry.fromWkt('POLYGON ((100.5 100.5, 103 100.5, 103 103, 100.5 100.5))'))
    assert provider.addFeatures([feature])[0]
    assert [f['k'] for f in layer.getFeatures(rect)] == [4, 99]
