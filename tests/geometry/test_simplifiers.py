"""Geometry simplifiers: the topology-preserving and map-to-pixel ones, and Python simplifiers."""

import pytest
from shapely import wkt as swkt
from PyQt5.QtCore import QPointF

from velm._core import (VlmAbstractGeometrySimplifier, VlmGeometry, VlmMapToPixelSimplifier as M,
                        VlmRectangle, VlmTopologyPreservingSimplifier)

WIGGLY = "LineString (0 0, 1 0.1, 2 -0.1, 3 0.1, 4 0, 5 5, 6 5.05, 7 5)"
RING = ("Polygon ((0 0, 5 0.05, 10 0, 10.05 5, 10 10, 5 9.95, 0 10, 0.05 5, 0 0), "
        "(2 2, 3 2, 3 3, 2 3, 2 2))")


@pytest.mark.parametrize("wkt, tol", [(WIGGLY, 0.5), (RING, 0.2), (RING, 3.0)])
def test_topology_preserving_matches_shapely(wkt, tol):
    got = VlmTopologyPreservingSimplifier(tol).simplify(VlmGeometry.fromWkt(wkt))
    expected = swkt.loads(wkt).simplify(tol, preserve_topology=True)
    assert swkt.loads(got.asWkt()).equals_exact(expected, 1e-9)
    assert got.isGeosValid()


def test_topology_preserving_copy_and_subclass():
    s = VlmTopologyPreservingSimplifier(tolerance=0.5)
    copy = VlmTopologyPreservingSimplifier(s)
    g = VlmGeometry.fromWkt(WIGGLY)
    assert copy.simplify(geometry=g).asWkt() == s.simplify(g).asWkt()
    seen = []

    class Logging(VlmTopologyPreservingSimplifier):
        def simplify(self, geometry):
            seen.append(geometry.asWkt())
            return VlmTopologyPreservingSimplifier.simplify(self, geometry)

    assert Logging(0.5).simplify(g).asWkt() == s.simplify(g).asWkt()
    assert seen == [g.asWkt()]


def test_abstract_simplifier():
    with pytest.raises(TypeError):
        VlmAbstractGeometrySimplifier()

    class Centroid(VlmAbstractGeometrySimplifier):
        def simplify(self, geometry):
            return geometry.centroid()

    assert Centroid().simplify(VlmGeometry.fromWkt("LineString (0 0, 2 0)")).asWkt() == "Point (1 0)"

    class Missing(VlmAbstractGeometrySimplifier):
        pass

    # the missing reimplementation is reported and the result is a null geometry
    assert Missing().simplify(VlmGeometry.fromWkt("Point (1 2)")).isNull()
    assert VlmAbstractGeometrySimplifier.__doc__.startswith("\n\n\nAbstract base class")
    with pytest.raises(TypeError):
        VlmAbstractGeometrySimplifier.simplify(VlmGeometry())


def test_device_bounding_box_tests():
    assert VlmAbstractGeometrySimplifier.isGeneralizableByDeviceBoundingBox(VlmRectangle(0, 0, 0.5, 0.5))
    assert not VlmAbstractGeometrySimplifier.isGeneralizableByDeviceBoundingBox(envelope=VlmRectangle(0, 0, 1.5, 0.5))
    assert VlmAbstractGeometrySimplifier.isGeneralizableByDeviceBoundingBox(VlmRectangle(0, 0, 1.5, 0.5), mapToPixelTol=2)
    pts = [QPointF(0, 0), QPointF(0.4, 0.3)]
    assert VlmAbstractGeometrySimplifier.isGeneralizableByDeviceBoundingBox(pts)
    assert not VlmAbstractGeometrySimplifier.isGeneralizableByDeviceBoundingBox(pts, 0.2)


def test_map_to_pixel_members():
    s = M(1, 0.5)
    assert s.simplifyFlags() == 1 and s.simplifyAlgorithm() == M.Distance
    s.setSimplifyFlags(3)
    s.setSimplifyAlgorithm(M.Visvalingam)
    assert s.simplifyFlags() == 3 and s.simplifyAlgorithm() == M.Visvalingam
    assert (M.NoFlags, M.SimplifyGeometry, M.SimplifyEnvelope) == (0, 1, 2)
    assert (M.Distance, M.SnapToGrid, M.Visvalingam) == (0, 1, 2)
    small, big = VlmRectangle(0, 0, 0.4, 0.4), VlmRectangle(0, 0, 1, 1)
    copy = M(s)
    assert (copy.simplifyFlags(), copy.simplifyAlgorithm()) == (3, M.Visvalingam)
    assert copy.isGeneralizableByMapBoundingBox(small) and not copy.isGeneralizableByMapBoundingBox(big)
    s.setTolerance(value=2)
    assert s.isGeneralizableByMapBoundingBox(big) == M.isGeneralizableByMapBoundingBox(big, 2) is True
    assert M.calculateLengthSquared2D(0, 0, 3, 4) == 25.0
    assert M.equalSnapToGrid(0.1, 0.1, 0.2, 0.3, 0, 0, 1.0)
    assert not M.equalSnapToGrid(x1=0.1, y1=0.1, x2=0.9, y2=0.3, gridOriginX=0, gridOriginY=0, gridInverseSizeXY=1.0)


@pytest.mark.parametrize("algorithm", [M.Distance, M.SnapToGrid, M.Visvalingam])
def test_map_to_pixel_simplifies_lines(algorithm):
    g = VlmGeometry.fromWkt("LineString (0 0, 0.1 0.05, 0.2 0, 0.3 0.05, 5 0, 5.1 0.05, 10 0)")
    out = M(M.SimplifyGeometry, 1, algorithm).simplify(g)
    pts = [(p.x(), p.y()) for p in out.asPolyline()]
    assert pts[0] == (0, 0) and pts[-1] == (10, 0) and len(pts) < 7
    assert out.hausdorffDistance(g) <= 1


def test_map_to_pixel_polygons_stay_rings():
    g = VlmGeometry.fromWkt(RING)
    for algorithm in (M.Distance, M.SnapToGrid, M.Visvalingam):
        out = M(M.SimplifyGeometry, 0.5, algorithm).simplify(g)
        assert out.wkbType() == g.wkbType()
        rings = out.asPolygon()
        assert len(rings) == 2 and all(len(r) >= 4 and r[0] == r[-1] for r in rings)
        assert abs(out.area() - g.area()) < 2


def test_map_to_pixel_flags():
    g = VlmGeometry.fromWkt("Polygon ((0 0, 0.1 0, 0.1 0.1, 0.05 0.12, 0 0.1, 0 0))")
    assert M(M.NoFlags, 1).simplify(g).asWkt() == g.asWkt()
    boxed = M(M.SimplifyEnvelope, 1).simplify(g)
    assert boxed.asWkt() == VlmGeometry.fromRect(g.boundingBox()).asWkt()
    assert M(M.SimplifyGeometry | M.SimplifyEnvelope, 0.01).simplify(g).area() == pytest.approx(g.area(), rel=0.2)
    assert M(3, 1).simplify(VlmGeometry()).isNull()
    assert M(3, 1).simplify(VlmGeometry.fromWkt("Point (1 2)")).asWkt() == "Point (1 2)"
