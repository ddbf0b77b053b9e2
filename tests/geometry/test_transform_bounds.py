"""transformBoundingBox against pyproj's Transformer.transform_bounds (21 points inside each
edge, a pole of a geographic output inside the box, the antimeridian) and against the edges
densified far more: the box is pyproj's where pyproj's contains the transformed edges, and
contains them where pyproj's falls short between its points."""

import numpy as np
import pytest

from velm._core import (VlmCoordinateReferenceSystem as Crs, VlmCoordinateTransform as Ct,
                        VlmCoordinateTransformContext as Ctx, VlmRectangle)

pyproj = pytest.importorskip('pyproj')


def ours(src, dst, box, crossing=False):
    t = Ct(Crs(src), Crs(dst), Ctx())
    r = t.transformBoundingBox(VlmRectangle(*box), Ct.ForwardTransform, crossing)
    return r.xMinimum(), r.yMinimum(), r.xMaximum(), r.yMaximum()


def dense_edges(src, dst, box, n=4001):
    """The box of the edges transformed at n points each (pyproj), longitudes as they come."""
    xmin, ymin, xmax, ymax = box
    t = np.linspace(0, 1, n)
    xs = np.concatenate([np.full(n, xmin), xmin + t * (xmax - xmin), np.full(n, xmax), xmax - t * (xmax - xmin)])
    ys = np.concatenate([ymax - t * (ymax - ymin), np.full(n, ymin), ymin + t * (ymax - ymin), np.full(n, ymax)])
    x, y = pyproj.Transformer.from_crs(src, dst, always_xy=True).transform(xs, ys)
    ok = np.isfinite(x) & np.isfinite(y)
    return x[ok].min(), y[ok].min(), x[ok].max(), y[ok].max()


CASES = [
    # the south pole inside a polar stereographic box: every longitude, down to -90
    ('EPSG:3031', 'EPSG:4326', (-3e6, -3e6, 3e6, 3e6), False, 'pole'),
    ('EPSG:3413', 'EPSG:4326', (-2e6, -2.5e6, 2.2e6, 2e6), False, 'pole'),
    # a cap north of 60 degrees into the polar stereographic system of the Arctic
    ('EPSG:4326', 'EPSG:3413', (-180, 60, 180, 90), False, 'edges'),
    # UTM zone 60 across the antimeridian, kept as a box with xmin > xmax
    ('EPSG:32660', 'EPSG:4326', (600000, 5000000, 1000000, 5600000), True, 'antimeridian'),
    ('EPSG:4326', 'EPSG:3857', (-10, 40, 20, 60), False, 'edges'),
    ('EPSG:4326', 'EPSG:2154', (-5, 41, 10, 52), False, 'edges'),
    ('EPSG:5070', 'EPSG:4326', (-2.4e6, 2.6e5, 2.3e6, 3.2e6), False, 'edges'),
    ('EPSG:4326', 'EPSG:2249', (-73.5, 41.2, -69.9, 42.9), False, 'edges'),
]


@pytest.mark.parametrize('src, dst, box, crossing, kind', CASES, ids=[c[0] + '-' + c[1] for c in CASES])
def test_bounding_box_against_pyproj(src, dst, box, crossing, kind):
    got = ours(src, dst, box, crossing)
    theirs = pyproj.Transformer.from_crs(src, dst, always_xy=True).transform_bounds(*box, densify_pts=21)
    if kind in ('pole', 'antimeridian'):
        assert got == theirs
        if kind == 'pole':
            assert (got[0], got[2]) == (-180, 180) and (-90 in (got[1], got[3]) or 90 in (got[1], got[3]))
        else:
            assert got[0] > got[2]
        return
    # never smaller than pyproj's, equal on every side where pyproj's reaches the edges' extreme
    truth = dense_edges(src, dst, box)
    size = max(truth[2] - truth[0], truth[3] - truth[1])
    for i, (g, t, p) in enumerate(zip(got, truth, theirs)):
        outward = -1 if i < 2 else 1
        assert outward * (g - p) >= 0, (i, g, p)
        assert outward * (g - t) >= -1e-12 * size, (i, g, t)      # contains the edges
        assert outward * (g - t) <= 1e-6 * size, (i, g, t)        # and not more
        if outward * (p - t) >= 0:
            assert g == p


def test_a_cap_north_of_60_degrees_contains_its_data():
    """The parallel at 60 degrees north, which bounds the cap, is inside the box in EPSG:3413;
    pyproj's box, sampled at 22 points along it, falls short where the parallel bulges."""
    lon = np.linspace(-180, 180, 36001)
    x, y = pyproj.Transformer.from_crs('EPSG:4326', 'EPSG:3413', always_xy=True).transform(lon, np.full_like(lon, 60.0))
    xmin, ymin, xmax, ymax = ours('EPSG:4326', 'EPSG:3413', (-180, 60, 180, 90))
    assert xmin <= x.min() and x.max() <= xmax and ymin <= y.min() and y.max() <= ymax
    p = pyproj.Transformer.from_crs('EPSG:4326', 'EPSG:3413', always_xy=True).transform_bounds(-180, 60, 180, 90, densify_pts=21)
    assert p[2] < x.max()


def test_a_map_larger_than_a_world_projection_still_bounds_what_it_shows():
    """An orthographic map whose edges all miss the globe: the points inside the box give the
    part of the world that it shows."""
    got = ours('ESRI:102035', 'EPSG:4326', (-9e6, -9e6, 9e6, 9e6))
    assert got[0] < -170 and got[2] > 170 and got[1] < 10
    with pytest.raises(Exception):
        ours('ESRI:102035', 'EPSG:4326', (7e6, 7e6, 9e6, 9e6))
