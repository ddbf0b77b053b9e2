"""One request, one answer, on every format: the same expression filters and rectangles over
the world's countries in each format of the suite (and a memory layer of them), compared with
sqlite3 on the same names and with shapely by brute force on the geometries OGR reads."""

import os
import sqlite3

import pytest
from osgeo import gdal, ogr, osr
from shapely import wkb as shapely_wkb
from shapely.geometry import LineString, Point, box
from shapely.validation import make_valid

from conftest import open_layer, to_crs

ogr.UseExceptions()

# the expression and the same condition in SQLite (LIKE is case-sensitive in the engine:
# GLOB; ILIKE is SQLite's LIKE, the patterns are ASCII)
STRING_FILTERS = [
    ("\"name\" = 'germany'", "name = 'germany'"),
    ("\"name\" = 'Germany'", "name = 'Germany'"),
    ("\"name\" <> 'germany'", "name <> 'germany'"),
    ("\"name\" <> 'Germany'", "name <> 'Germany'"),
    ("'germany' = \"name\"", "'germany' = name"),
    ("\"name\" = 'germany' OR \"name\" = 'France'", "name = 'germany' OR name = 'France'"),
    ("\"name\" IN ('germany', 'France')", "name IN ('germany', 'France')"),
    ("\"name\" LIKE 'germ%'", "name GLOB 'germ*'"),
    ("\"name\" ILIKE 'germ%'", "name LIKE 'germ%'"),
]


def ogr_features(src):
    """[(name, shapely geometry)] of the source as OGR reads it."""
    ds, lyr = src.ogr_layer()
    out = []
    for f in lyr:
        g = f.GetGeometryRef()
        out.append((f.GetField(src.name_field), shapely_wkb.loads(bytes(g.ExportToIsoWkb())) if g else None))
    return out


def meets(geometry, other):
    """Whether a country meets a shape: its rings (linework, which GEOS answers for any polygon,
    also one whose rings are out of order, as a shapefile's Fiji is read) meet it, or GEOS's
    intersects says so; where GEOS cannot answer for a polygon that touches itself (a few
    countries of the data), the answer for that polygon made valid."""
    from shapely.errors import TopologicalError
    if geometry.boundary.intersects(other):
        return True
    try:
        return geometry.intersects(other)
    except TopologicalError:
        return make_valid(geometry).intersects(other)


def memory_copy(layer):
    from velm._core import VlmFeatureRequest, VlmMemoryProviderUtils
    mem = VlmMemoryProviderUtils.createMemoryLayer('copy', layer.fields(), layer.wkbType(), layer.crs())
    features = list(layer.getFeatures(VlmFeatureRequest()))
    assert mem.dataProvider().addFeatures(features)[0]
    return mem


@pytest.fixture(params=['file', 'memory'])
def layer_and_truth(request, countries):
    if countries.name == 'kml':
        pytest.skip('KML keeps the name in its own element')
    layer = open_layer(countries)
    if request.param == 'memory':
        layer = memory_copy(layer)
    return layer, ogr_features(countries)


def names_of(layer, request):
    field = 'name'
    return sorted(f[field] for f in layer.getFeatures(request))


@pytest.mark.parametrize('expression, sql', STRING_FILTERS)
def test_text_comparisons_answer_as_sqlite_on_every_format(layer_and_truth, expression, sql):
    from velm._core import VlmFeatureRequest
    layer, truth = layer_and_truth
    con = sqlite3.connect(':memory:')
    con.execute('CREATE TABLE t (name TEXT)')
    con.executemany('INSERT INTO t VALUES (?)', [(n,) for n, _ in truth])
    expected = sorted(r[0] for r in con.execute('SELECT name FROM t WHERE ' + sql))
    assert names_of(layer, VlmFeatureRequest().setFilterExpression(expression)) == expected
    layer.selectByExpression(expression)
    assert sorted(f['name'] for f in layer.selectedFeatures()) == expected


def _request_rect(rect, exact):
    from velm._core import VlmFeatureRequest
    request = VlmFeatureRequest().setFilterRect(rect)
    if exact:
        request.setFlags(VlmFeatureRequest.ExactIntersect)
    return request


@pytest.mark.parametrize('shape', ['point', 'meridian', 'parallel'])
def test_a_degenerate_rectangle_selects_what_its_point_or_line_intersects(layer_and_truth, shape):
    from velm._core import VlmRectangle
    layer, truth = layer_and_truth
    rect, geometry = {
        'point': (VlmRectangle(10, 50, 10, 50), Point(10, 50)),
        'meridian': (VlmRectangle(10, -90, 10, 90), LineString([(10, -90), (10, 90)])),
        'parallel': (VlmRectangle(-180, 50, 180, 50), LineString([(-180, 50), (180, 50)])),
    }[shape]
    expected = sorted(n for n, g in truth if g is not None and meets(g, geometry))
    assert expected  # Germany; the countries on the meridian; those on the parallel
    assert names_of(layer, _request_rect(rect, True)) == expected
    layer.selectByRect(rect)
    assert sorted(f['name'] for f in layer.selectedFeatures()) == expected


@pytest.mark.parametrize('exact', [False, True])
def test_a_rectangle_across_the_antimeridian_of_a_destination_system(layer_and_truth, exact):
    """171 E to 171 W between 30 S and the equator, asked for in the Pacific-centred Mercator
    (EPSG:3832): the two strips on either side of the antimeridian, not the band between."""
    from velm._core import VlmCoordinateReferenceSystem, VlmCoordinateTransformContext, VlmRectangle
    layer, truth = layer_and_truth
    x0, y0 = to_crs(171, -30, 'EPSG:3832')
    x1, y1 = to_crs(-171, 0, 'EPSG:3832')
    assert x0 < x1  # a plain rectangle in that system
    request = _request_rect(VlmRectangle(x0, y0, x1, y1), exact)
    request.setDestinationCrs(VlmCoordinateReferenceSystem('EPSG:3832'), VlmCoordinateTransformContext())
    strips = [box(171, -30, 180, 0), box(-180, -30, -171, 0)]
    if exact:
        expected = sorted(n for n, g in truth if g is not None and any(meets(g, s) for s in strips))
    else:
        expected = sorted(n for n, g in truth if g is not None and any(box(*g.bounds).intersects(s) for s in strips))
    assert expected and len(expected) < 10
    assert names_of(layer, request) == expected


@pytest.mark.parametrize('driver, file_name', [('ESRI Shapefile', 'dates.shp'), ('GeoJSON', 'dates.geojson'),
                                               ('GPKG', 'dates.gpkg')])
def test_a_date_subset_string_over_nulls_takes_ogrs_answer(countries, tmp_path, driver, file_name):
    """A date column with NULLs: OGR's own SQL cannot read the empty dates and says so for each
    NULL row, but answers for the others; the subset is that answer."""
    if countries.name != 'gpkg':
        pytest.skip('one source of names is enough')
    from velm._core import Velm, VlmApplication, VlmVectorLayer
    path = str(tmp_path / file_name)
    ds = ogr.GetDriverByName(driver).CreateDataSource(path)
    lyr = ds.CreateLayer('dates', geom_type=ogr.wkbPoint)
    lyr.CreateField(ogr.FieldDefn('name', ogr.OFTString))
    lyr.CreateField(ogr.FieldDefn('d', ogr.OFTDate))
    for i, (name, _) in enumerate(ogr_features(countries)):
        f = ogr.Feature(lyr.GetLayerDefn())
        f.SetField('name', name)
        if i % 3:
            f.SetField('d', '%04d-%02d-%02d' % (1990 + i % 25, 1 + i % 12, 1 + i % 28))
        f.SetGeometry(ogr.CreateGeometryFromWkt('POINT (%d 0)' % i))
        lyr.CreateFeature(f)
    ds = None

    clause = "d > '2000-01-01'"
    ds = ogr.Open(path)
    lyr = ds.GetLayer(0)
    total = lyr.GetFeatureCount()
    # OGR reports its complaint about each empty date as an error while it reads on
    ogr.DontUseExceptions()
    gdal.PushErrorHandler('CPLQuietErrorHandler')
    try:
        lyr.SetAttributeFilter(clause)
        expected = sorted(f.GetField('name') for f in lyr)
    finally:
        gdal.PopErrorHandler()
        ogr.UseExceptions()
    assert 0 < len(expected) < total

    logged = []
    log = VlmApplication.messageLog()
    log.messageReceived[str, str, Velm.MessageLevel].connect(lambda message, tag, level: logged.append((tag, message)))
    layer = VlmVectorLayer(path, 'dates', 'ogr')
    assert layer.isValid()
    assert layer.setSubsetString(clause)
    assert layer.featureCount() == len(expected)
    assert sorted(f['name'] for f in layer.getFeatures()) == expected
    if driver != 'GPKG':
        # OGR's complaint about the empty dates reaches the message log
        assert any(tag == 'OGR' and "parse date" in message for tag, message in logged), logged
    # a clause OGR refuses is still refused
    assert not layer.setSubsetString("no_such_column > 1")
    assert layer.featureCount() == len(expected)
