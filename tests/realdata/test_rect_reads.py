"""Rectangle requests on the world's countries at 1:50m in the formats whose OGR drivers test
geometries exactly: the features selected, and their geometries, against osgeo.ogr's own
SetSpatialFilterRect on the same file, for small and large rectangles (a large one is read by
the library in table order), by bounding box and exactly."""

import os

import pytest
from osgeo import ogr
from shapely import wkb as shapely_wkb
from shapely.geometry import box

from conftest import DATA, ogr2ogr

ogr.UseExceptions()

FORMATS = {
    'gpkg': ('countries.gpkg', ['-f', 'GPKG']),
    'shapefile': ('countries.shp', ['-f', 'ESRI Shapefile', '-lco', 'ENCODING=UTF-8']),
    'flatgeobuf': ('countries.fgb', ['-f', 'FlatGeobuf']),
    'geojson': ('countries.geojson', ['-f', 'GeoJSON']),
}

RECTANGLES = [
    (0.0, 40.0, 20.0, 55.0),        # Europe
    (-20.0, -35.0, 55.0, 38.0),     # Africa
    (-150.0, -60.0, 150.0, 75.0),   # most of the world
    (-179.0, -89.0, 179.0, 83.0),   # all but the edges
]


@pytest.fixture(scope='module', params=sorted(FORMATS))
def countries_50m(request, tmp_path_factory):
    file_name, args = FORMATS[request.param]
    path = str(tmp_path_factory.mktemp(request.param) / file_name)
    ogr2ogr(*args, '-a_srs', 'EPSG:4326', '-nln', 'countries', path,
            os.path.join(DATA, 'countries-50m.json'), 'countries')
    return request.param, path


def ogr_selection(path, rect):
    """{name: shapely geometry} of what OGR's rectangle filter selects, and of every feature."""
    ds = ogr.Open(path)
    lyr = ds.GetLayer(0)
    everything = {}
    for f in lyr:
        everything[f.GetField('name')] = shapely_wkb.loads(bytes(f.GetGeometryRef().ExportToIsoWkb()))
    lyr.SetSpatialFilterRect(*rect)
    selected = sorted(f.GetField('name') for f in lyr)
    return selected, everything


@pytest.mark.parametrize('rect', RECTANGLES)
def test_rectangle_requests_select_and_read_what_ogr_does(countries_50m, rect):
    from velm._core import VlmFeatureRequest, VlmRectangle, VlmVectorLayer
    fmt, path = countries_50m
    layer = VlmVectorLayer(path, 'countries', 'ogr')
    assert layer.isValid()
    expected, everything = ogr_selection(path, rect)
    assert expected

    def read(flags):
        request = VlmFeatureRequest().setFilterRect(VlmRectangle(*rect)).setFlags(flags)
        return {f['name']: shapely_wkb.loads(bytes(f.geometry().asWkb())) for f in layer.getFeatures(request)}

    exact = read(VlmFeatureRequest.ExactIntersect)
    assert sorted(exact) == expected
    for name, geometry in exact.items():
        # the same coordinates, in the layer's multi type where OGR hands out a single part
        theirs = everything[name]
        assert geometry.geom_type in (theirs.geom_type, 'Multi' + theirs.geom_type)
        parts = list(geometry.geoms) if geometry.geom_type.startswith('Multi') else [geometry]
        their_parts = list(theirs.geoms) if theirs.geom_type.startswith('Multi') else [theirs]
        assert len(parts) == len(their_parts)
        assert all(a.equals_exact(b, 0) for a, b in zip(parts, their_parts)), name

    # by bounding box: at least the exact answer, at most what meets the rectangle by box
    by_box = read(VlmFeatureRequest.NoFlags)
    candidates = {n for n, g in everything.items() if box(*g.bounds).intersects(box(*rect))}
    assert set(expected) <= set(by_box) <= candidates
