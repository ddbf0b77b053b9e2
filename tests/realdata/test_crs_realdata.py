"""Reference systems on real public data, against pyproj: the vertices of Natural Earth's
countries at 1:50m (world-atlas 2.0.2) and of the US counties (us-atlas 3.0.1), carried from
WGS 84 into national, continental and polar systems, bit for bit as pyproj's Transformer
(always_xy) carries them, whichever way the destination system was built; and the bounding
box of Antarctica in its polar system transformed back contains Antarctica."""

import os
import warnings

import numpy as np
import pytest
from osgeo import ogr, osr
from PyQt5.QtCore import QPointF
from PyQt5.QtGui import QPolygonF

from velm._core import (VlmCoordinateReferenceSystem as Crs, VlmCoordinateTransform as Ct,
                        VlmCoordinateTransformContext as Ctx, VlmRectangle)

pyproj = pytest.importorskip('pyproj')
ogr.UseExceptions()

DATA = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'data')
POINTS = 2000

# (source, destination, data file, TopoJSON object)
PAIRS = [
    ('EPSG:4326', 'EPSG:3857', 'countries-50m.json', 'countries'),
    ('EPSG:4326', 'EPSG:2154', 'countries-50m.json', 'countries'),
    ('EPSG:4326', 'EPSG:27700', 'countries-50m.json', 'countries'),
    ('EPSG:4326', 'EPSG:3035', 'countries-50m.json', 'countries'),
    ('EPSG:4326', 'EPSG:3413', 'countries-50m.json', 'countries'),
    ('EPSG:4326', 'EPSG:3031', 'countries-50m.json', 'countries'),
    ('EPSG:4326', 'EPSG:32633', 'countries-50m.json', 'countries'),
    ('EPSG:4326', 'EPSG:5070', 'counties-10m.json', 'counties'),
    ('EPSG:4326', 'EPSG:2249', 'counties-10m.json', 'counties'),
]


def vertices(file_name, layer_name):
    """Every vertex of the file's polygons, as two arrays of longitudes and latitudes."""
    ds = ogr.Open(os.path.join(DATA, file_name))
    layer = ds.GetLayerByName(layer_name) if layer_name else ds.GetLayer(0)
    xs, ys = [], []
    for f in layer:
        g = f.GetGeometryRef()
        if g is None:
            continue
        g = ogr.ForceToMultiPolygon(g)
        for poly in g:
            for ring in poly:
                pts = ring.GetPoints()
                xs.extend(p[0] for p in pts)
                ys.extend(p[1] for p in pts)
    return np.array(xs), np.array(ys)


def sample(src, dst, file_name, layer_name):
    """POINTS points spread over the vertices inside the destination's area of use; where
    there are fewer, points part of the way from one of them to the next (inside the area too)."""
    x, y = vertices(file_name, layer_name)
    w, s, e, n = pyproj.CRS(dst).area_of_use.bounds
    inside = (x >= w) & (x <= e) & (y >= s) & (y <= n)
    x, y = x[inside], y[inside]
    assert len(x) >= POINTS // 4, (dst, len(x))
    at = np.linspace(0, len(x) - 1, POINTS)
    k = np.minimum(at.astype(int), len(x) - 2)
    f = at - k
    return x[k] + f * (x[k + 1] - x[k]), y[k] + f * (y[k + 1] - y[k])


def built_ways(authid):
    """The destination system built from its authority id, its WKT2, GDAL's WKT1 and its
    own WKT read back: all equal, all transforming alike."""
    code = int(authid.split(':')[1])
    s = osr.SpatialReference()
    s.ImportFromEPSG(code)
    crs = Crs(authid)
    return {'epsg': crs, 'wkt2': Crs.fromWkt(crs.toWkt()), 'wkt1': Crs.fromWkt(s.ExportToWkt()),
            'urn': Crs.fromOgcWmsCrs('urn:ogc:def:crs:EPSG::%d' % code)}


@pytest.mark.parametrize('src, dst, file_name, layer_name', PAIRS, ids=[p[1] for p in PAIRS])
def test_points_bit_for_bit_with_pyproj(src, dst, file_name, layer_name):
    x, y = sample(src, dst, file_name, layer_name)
    with warnings.catch_warnings():
        warnings.simplefilter('ignore')
        ex, ey = pyproj.Transformer.from_crs(src, dst, always_xy=True).transform(x, y)
    for way, destination in built_ways(dst).items():
        assert destination == Crs(dst), way
        polygon = QPolygonF([QPointF(a, b) for a, b in zip(x, y)])
        Ct(Crs(src), destination, Ctx()).transformPolygon(polygon)
        gx = np.array([p.x() for p in polygon])
        gy = np.array([p.y() for p in polygon])
        same = (gx == ex) & (gy == ey)
        assert same.all(), (way, int((~same).sum()), np.abs(gx - ex).max(), np.abs(gy - ey).max())


def test_the_polar_box_of_antarctica_transformed_back_contains_it():
    """Antarctica's box in EPSG:3031 holds the south pole: back in degrees it spans every
    longitude down to -90, as pyproj's transform_bounds gives, and contains every vertex."""
    lon, lat = vertices('antarctica.geojson', None)
    px, py = pyproj.Transformer.from_crs('EPSG:4326', 'EPSG:3031', always_xy=True).transform(lon, lat)
    box = (px.min(), py.min(), px.max(), py.max())
    t = Ct(Crs('EPSG:3031'), Crs('EPSG:4326'), Ctx())
    r = t.transformBoundingBox(VlmRectangle(*box))
    got = (r.xMinimum(), r.yMinimum(), r.xMaximum(), r.yMaximum())
    assert got == pyproj.Transformer.from_crs('EPSG:3031', 'EPSG:4326', always_xy=True).transform_bounds(*box, densify_pts=21)
    assert got[0] <= lon.min() and lon.max() <= got[2] and got[1] <= lat.min() and lat.max() <= got[3]
