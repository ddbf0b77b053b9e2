"""Geometry functions of expressions at their edges, against shapely and OGR on the same input:
coordinates of multi points, predicates on invalid geometries, exact arcs, empty points."""

import math
import os

import pytest
from osgeo import ogr
from PyQt5.QtCore import QVariant

from velm._core import (VlmExpression, VlmExpressionContext, VlmExpressionContextScope, VlmFeature,
                        VlmField, VlmFields, VlmGeometry, VlmVectorLayer)

shapely_wkt = pytest.importorskip('shapely.wkt')
shapely_wkb = pytest.importorskip('shapely.wkb')

WORLD = os.path.join(os.path.dirname(__file__), '..', 'realdata', 'data', 'countries-50m.json')


def evaluate(text, context=None):
    e = VlmExpression(text)
    assert not e.hasParserError(), e.parserErrorString()
    v = e.evaluate(context)
    return v, (e.evalErrorString() if e.hasEvalError() else None)


def feature_context(wkt):
    fields = VlmFields()
    fields.append(VlmField('name', QVariant.String))
    f = VlmFeature(fields, 1)
    f.setGeometry(VlmGeometry.fromWkt(wkt))
    ctx = VlmExpressionContext([VlmExpressionContextScope()])
    ctx.setFeature(f)
    return ctx


@pytest.mark.parametrize('wkt', [
    'MultiPoint ((3 4), (5 6))',
    'MultiPoint ((0 0), (10 0), (10 10))',
    'LineString (0 0, 10 0, 10 4)',
    'MultiPolygon (((0 0, 4 0, 4 4, 0 0)), ((10 10, 12 10, 12 12, 10 10)))',
    'Point (7 -2)',
])
def test_x_and_y_are_the_centroid_as_shapely(wkt):
    expected = shapely_wkt.loads(wkt).centroid
    for text, want in (("x(geom_from_wkt('%s'))" % wkt, expected.x), ("y(geom_from_wkt('%s'))" % wkt, expected.y)):
        v, error = evaluate(text)
        assert error is None and v == pytest.approx(want, abs=1e-12), text
    ctx = feature_context(wkt)
    assert evaluate('$x', ctx)[0] == pytest.approx(expected.x, abs=1e-12)
    assert evaluate('$y', ctx)[0] == pytest.approx(expected.y, abs=1e-12)


@pytest.mark.parametrize('text', ["x(geom_from_wkt('Point EMPTY'))", "y(geom_from_wkt('Point EMPTY'))",
                                  "x(geom_from_wkt('MultiPoint EMPTY'))"])
def test_coordinate_of_an_empty_point_is_an_error(text):
    v, error = evaluate(text)
    assert v is None and error


@pytest.mark.parametrize('wkt', [
    'CircularString (0 0, 1 1, 2 0)',
    'CircularString (0 0, 1 1, 2 0, 3 -1, 4 0)',
    'CompoundCurve (CircularString (0 0, 1 1, 2 0), (2 0, 4 0))',
    'CurvePolygon (CircularString (0 0, 2 0, 0 0))',
    'CurvePolygon (CompoundCurve (CircularString (0 0, 1 1, 2 0), (2 0, 0 0)))',
    'MultiSurface (CurvePolygon (CircularString (0 0, 2 0, 0 0)), ((5 5, 6 5, 6 6, 5 5)))',
])
def test_arcs_are_measured_exactly_as_ogr(wkt):
    g = ogr.CreateGeometryFromWkb(bytes(VlmGeometry.fromWkt(wkt).asWkb()))
    polygonal = g.GetGeometryType() in (ogr.wkbCurvePolygon, ogr.wkbMultiSurface)
    area = g.GetArea() if polygonal else 0.0
    length = 0.0
    if polygonal:
        for i in range(g.GetGeometryCount() if g.GetGeometryType() == ogr.wkbMultiSurface else 1):
            part = g.GetGeometryRef(i) if g.GetGeometryType() == ogr.wkbMultiSurface else g
            length += sum(part.GetGeometryRef(r).Length() for r in range(part.GetGeometryCount()))
    else:
        length = g.Length()
    # OGR measures arcs exactly: a half circle of radius 1 is pi long
    expr = "geom_from_wkt('%s')" % wkt
    assert evaluate('area(%s)' % expr)[0] == pytest.approx(area, rel=1e-12, abs=1e-12)
    if polygonal:
        assert evaluate('perimeter(%s)' % expr)[0] == pytest.approx(length, rel=1e-12)
    else:
        assert evaluate('length(%s)' % expr)[0] == pytest.approx(length, rel=1e-12)
    ctx = feature_context(wkt)
    assert evaluate('$area', ctx)[0] == pytest.approx(area, rel=1e-12, abs=1e-12)
    assert evaluate('$perimeter' if polygonal else '$length', ctx)[0] == pytest.approx(length, rel=1e-12)


def test_exact_half_circle():
    assert evaluate("length(geom_from_wkt('CircularString (0 0, 1 1, 2 0)'))")[0] == pytest.approx(math.pi, rel=1e-15)
    assert evaluate("area(geom_from_wkt('CurvePolygon (CircularString (0 0, 2 0, 0 0))'))")[0] == pytest.approx(math.pi, rel=1e-15)


@pytest.fixture(scope='module')
def world():
    layer = VlmVectorLayer(WORLD + '|layername=countries', 'countries', 'ogr')
    assert layer.isValid()
    return {f.attribute('name'): f.geometry() for f in layer.getFeatures() if f.hasGeometry()}


PREDICATES = ['intersects', 'disjoint', 'touches', 'within', 'contains', 'overlaps', 'crosses']


@pytest.mark.parametrize('a_name, b_name', [('Finland', 'Russia'), ('Fiji', 'Fiji'), ('Finland', 'Sweden'), ('Russia', 'China')])
def test_predicates_on_invalid_countries_as_shapely(world, a_name, b_name):
    a, b = world[a_name], world[b_name]
    sa, sb = shapely_wkb.loads(bytes(a.asWkb())), shapely_wkb.loads(bytes(b.asWkb()))
    scope = VlmExpressionContextScope()
    scope.setVariable('a', a)
    scope.setVariable('b', b)
    ctx = VlmExpressionContext([scope])
    for name in PREDICATES:
        try:
            expected, raised = getattr(sa, name)(sb), False
        except Exception:  # shapely's error type depends on its version
            expected, raised = None, True
        v, error = evaluate('%s(@a, @b)' % name, ctx)
        if raised:
            # the evaluation error holds GEOS's message, as the geometry's last error does
            assert v is None and error and error.startswith('TopologyException'), (name, v, error)
        else:
            assert error is None and bool(v) == expected, (name, v, error)
