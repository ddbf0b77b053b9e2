"""The geometry simplifier that a simplify method creates."""

import pytest

from velm._core import (VlmAbstractGeometrySimplifier, VlmGeometry, VlmMapToPixelSimplifier,
                        VlmSimplifyMethod, VlmTopologyPreservingSimplifier)

ZIGZAG = 'LineString(0 0, 1 0.01, 2 0, 3 0.01, 4 0, 10 0)'


def method(kind, tolerance=1.5):
    m = VlmSimplifyMethod()
    m.setMethodType(kind)
    m.setTolerance(tolerance)
    return m


def test_no_simplification_gives_none():
    assert VlmSimplifyMethod.createGeometrySimplifier(VlmSimplifyMethod()) is None


@pytest.mark.parametrize('kind, cls', [
    (VlmSimplifyMethod.OptimizeForRendering, VlmMapToPixelSimplifier),
    (VlmSimplifyMethod.PreserveTopology, VlmTopologyPreservingSimplifier),
])
def test_simplifier_of_method(kind, cls):
    s = VlmSimplifyMethod.createGeometrySimplifier(simplifyMethod=method(kind))
    assert type(s) is cls and isinstance(s, VlmAbstractGeometrySimplifier)
    out = s.simplify(VlmGeometry.fromWkt(ZIGZAG))
    assert out.constGet().nCoordinates() < 6
    # the method's tolerance is used: a tiny one keeps every vertex
    keep = VlmSimplifyMethod.createGeometrySimplifier(method(kind, 1e-9))
    assert keep.simplify(VlmGeometry.fromWkt(ZIGZAG)).constGet().nCoordinates() == 6


@pytest.mark.parametrize('tolerance', [0.5, 1.5, 3.0])
def test_map_to_pixel_settings(tolerance):
    s = VlmSimplifyMethod.createGeometrySimplifier(method(VlmSimplifyMethod.OptimizeForRendering, tolerance))
    assert s.simplifyFlags() == VlmMapToPixelSimplifier.SimplifyGeometry | VlmMapToPixelSimplifier.SimplifyEnvelope
    assert s.simplifyAlgorithm() == VlmMapToPixelSimplifier.Distance
    direct = VlmMapToPixelSimplifier(3, tolerance, VlmMapToPixelSimplifier.Distance)
    g = VlmGeometry.fromWkt(ZIGZAG)
    assert s.simplify(g).asWkt() == direct.simplify(g).asWkt()


def test_bad_argument():
    with pytest.raises(TypeError):
        VlmSimplifyMethod.createGeometrySimplifier(None)
