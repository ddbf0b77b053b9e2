"""VlmCoordinateTransform and VlmCoordinateTransformContext, checked against formulas computed here."""

import math

import pytest
from PyQt5.QtCore import QPointF
from PyQt5.QtGui import QPolygonF
from PyQt5.QtXml import QDomDocument

from velm._core import (VlmCoordinateReferenceSystem as Crs, VlmCoordinateTransform as Ct,
                        VlmCoordinateTransformContext as Ctx, VlmCsException, VlmDatumTransform, VlmException,
                        VlmPointXY, VlmProject, VlmReadWriteContext, VlmRectangle)

R = 6378137.0


def web_mercator(lon, lat):
    return R * math.radians(lon), R * math.log(math.tan(math.pi / 4 + math.radians(lat) / 2))


@pytest.fixture(scope='module')
def to_mercator():
    return Ct(Crs('EPSG:4326'), Crs('EPSG:3857'), Ctx())


def test_point_overloads(to_mercator):
    ex, ey = web_mercator(10, 50)
    p = to_mercator.transform(VlmPointXY(10, 50))
    assert p.x() == pytest.approx(ex, abs=1e-6) and p.y() == pytest.approx(ey, abs=1e-6)
    q = to_mercator.transform(10.0, 50.0)
    assert (q.x(), q.y()) == (p.x(), p.y())
    back = to_mercator.transform(point=p, direction=Ct.ReverseTransform)
    assert back.x() == pytest.approx(10, abs=1e-9) and back.y() == pytest.approx(50, abs=1e-9)
    assert list(to_mercator.transform(p, Ct.ReverseTransform)) == list(back)
    r = to_mercator.transform(VlmRectangle(0, 0, 10, 50))
    assert isinstance(r, VlmRectangle)
    assert r.xMaximum() == pytest.approx(ex, abs=1e-6) and r.yMaximum() == pytest.approx(ey, abs=1e-6)
    with pytest.raises(TypeError):
        to_mercator.transform((1, 2))


def test_utm():
    # UTM zone 33N at its central meridian: x is the false easting, y = k0 * meridian arc
    t = Ct(Crs('EPSG:4326'), Crs('EPSG:32633'), Ctx())
    p = t.transform(VlmPointXY(15, 0))
    assert p.x() == pytest.approx(500000, abs=1e-6) and p.y() == pytest.approx(0, abs=1e-6)
    a, f = 6378137.0, 1 / 298.257223563
    e2 = f * (2 - f)
    lat = math.radians(45)
    # meridian arc length (series to e^6)
    m = a * ((1 - e2 / 4 - 3 * e2 ** 2 / 64 - 5 * e2 ** 3 / 256) * lat
             - (3 * e2 / 8 + 3 * e2 ** 2 / 32 + 45 * e2 ** 3 / 1024) * math.sin(2 * lat)
             + (15 * e2 ** 2 / 256 + 45 * e2 ** 3 / 1024) * math.sin(4 * lat)
             - (35 * e2 ** 3 / 3072) * math.sin(6 * lat))
    assert t.transform(VlmPointXY(15, 45)).y() == pytest.approx(0.9996 * m, abs=0.01)


def test_failure_raises_cs_exception(to_mercator):
    with pytest.raises(VlmCsException) as info:
        to_mercator.transform(VlmPointXY(10, 95))
    assert isinstance(info.value, Exception) and not isinstance(info.value, VlmException)
    assert len(info.value.args) == 1 and isinstance(info.value.args[0], str) and info.value.args[0]
    with pytest.raises(VlmCsException):
        to_mercator.transform(VlmRectangle(0, 0, 10, 95))
    poly = QPolygonF([QPointF(0, 0), QPointF(0, 95)])
    with pytest.raises(VlmCsException):
        to_mercator.transformPolygon(poly)


def test_failure_of_xy_overload_is_generic(to_mercator):
    with pytest.raises(Exception) as info:
        to_mercator.transform(10.0, 95.0)
    assert not isinstance(info.value, VlmCsException)


def test_non_finite_coordinates_are_carried(to_mercator):
    p = to_mercator.transform(VlmPointXY(float('nan'), 50))
    assert math.isnan(p.x()) and p.y() == 50
    p = to_mercator.transform(VlmPointXY(float('inf'), 1))
    assert math.isinf(p.x())
    poly = QPolygonF([QPointF(float('nan'), 0), QPointF(10, 50)])
    to_mercator.transformPolygon(poly)
    assert math.isnan(poly[0].x())
    assert poly[1].x() == pytest.approx(web_mercator(10, 50)[0], abs=1e-6)


def test_polygon_in_place(to_mercator):
    pts = [(lon, lat) for lon, lat in [(0, 0), (10, 50), (-170, -60), (179.9, 84)]]
    poly = QPolygonF([QPointF(x, y) for x, y in pts])
    assert to_mercator.transformPolygon(poly) is None
    for i, (lon, lat) in enumerate(pts):
        ex, ey = web_mercator(lon, lat)
        assert poly[i].x() == pytest.approx(ex, abs=1e-6)
        assert poly[i].y() == pytest.approx(ey, abs=1e-6)
    to_mercator.transformPolygon(poly, Ct.ReverseTransform)
    assert poly[1].x() == pytest.approx(10, abs=1e-9)


def test_coordinate_triples(to_mercator):
    assert to_mercator.transformInPlace() == (0.0, 0.0, 0.0)
    x, y, z = to_mercator.transformCoords(1)
    assert (x, y, z) == (0.0, 0.0, 0.0)
    assert to_mercator.transformCoords(numPoint=0, direction=Ct.ReverseTransform) == (0.0, 0.0, 0.0)
    with pytest.raises(ValueError):
        to_mercator.transformCoords(5)


def test_bounding_box(to_mercator):
    box = to_mercator.transformBoundingBox(VlmRectangle(-10, 40, 10, 60))
    ex0, ey0 = web_mercator(-10, 40)
    ex1, ey1 = web_mercator(10, 60)
    assert box.xMinimum() == pytest.approx(ex0, abs=1e-6) and box.yMinimum() == pytest.approx(ey0, abs=1e-6)
    assert box.xMaximum() == pytest.approx(ex1, abs=1e-6) and box.yMaximum() == pytest.approx(ey1, abs=1e-6)
    # a UTM extent seen in geographic coordinates bulges: the grid catches the widest parallel
    utm = Ct(Crs('EPSG:32633'), Crs('EPSG:4326'), Ctx())
    geo = utm.transformBoundingBox(VlmRectangle(300000, 5000000, 700000, 5500000))
    corner = utm.transform(VlmPointXY(300000, 5000000))
    assert geo.xMinimum() <= corner.x()
    with pytest.raises(VlmCsException):
        to_mercator.transformBoundingBox(VlmRectangle(0, 91, 10, 100))


def test_invalid_and_short_circuited():
    t = Ct()
    assert not t.isValid() and t.isShortCircuited()
    assert list(t.transform(VlmPointXY(1, 2))) == [1.0, 2.0]
    same = Ct(Crs('EPSG:4326'), Crs('EPSG:4326'), Ctx())
    assert same.isValid() and same.isShortCircuited()
    half = Ct(Crs('EPSG:4326'), Crs(), Ctx())
    assert not half.isValid()
    assert list(half.transform(VlmPointXY(5, 6))) == [5.0, 6.0]


def test_constructors_and_setters(to_mercator):
    a, b = Crs('EPSG:4326'), Crs('EPSG:3857')
    t = Ct(a, b, None)
    assert t.isValid() and t.sourceCrs() == a and t.destinationCrs() == b
    p = VlmProject()
    assert Ct(a, b, p).isValid()
    d = Ct(a, b, 0, 0)
    assert (d.sourceDatumTransformId(), d.destinationDatumTransformId()) == (0, 0)
    copy = Ct(to_mercator)
    copy.setDestinationCrs(Crs('EPSG:32633'))
    assert to_mercator.destinationCrs() == b and copy.destinationCrs().authid() == 'EPSG:32633'
    copy.setSourceCrs(Crs('EPSG:3857'))
    copy.setSourceDatumTransformId(-1)
    copy.setDestinationDatumTransformId(-1)
    copy.setContext(Ctx())
    assert copy.context() == Ctx()
    assert to_mercator.scaleFactor(VlmRectangle(-1, -1, 1, 1)) == pytest.approx(R * math.pi / 180, rel=1e-3)
    with pytest.raises(TypeError):
        to_mercator.scaleFactor(None)
    Ct.invalidateCache()
    assert to_mercator.transform(VlmPointXY(10, 50)).x() == pytest.approx(web_mercator(10, 50)[0], abs=1e-6)


def test_datum_transform_ids_choose_the_operation():
    etrs, wgs = Crs('EPSG:4258'), Crs('EPSG:4326')
    pairs = VlmDatumTransform.datumTransformations(etrs, wgs)
    assert pairs and all(isinstance(p, VlmDatumTransform.TransformPair) for p in pairs)
    first = pairs[0]
    info = VlmDatumTransform.datumTransformInfo(first.sourceTransformId)
    assert info.datumTransformId == first.sourceTransformId
    assert info.sourceCrsAuthId == 'EPSG:4258' and info.destinationCrsAuthId == 'EPSG:4326'
    assert info.epsgCode > 0
    t = Ct(etrs, wgs, first.sourceTransformId, -1)
    p = t.transform(VlmPointXY(10, 50))
    assert p.x() == pytest.approx(10, abs=1e-4) and p.y() == pytest.approx(50, abs=1e-4)
    proj = VlmDatumTransform.datumTransformToProj(first.sourceTransformId)
    assert proj.startswith('+proj=')
    assert VlmDatumTransform.projStringToDatumTransformId('EPSG:%d' % info.epsgCode) == first.sourceTransformId
    assert VlmDatumTransform.projStringToDatumTransformId('nonsense') == -1
    assert VlmDatumTransform.datumTransformInfo(-5).datumTransformId == -1
    assert VlmDatumTransform.datumTransformToProj(-5) == ''
    assert VlmDatumTransform.datumTransformations(Crs(), wgs) == []


def test_transform_pair_and_info():
    P = VlmDatumTransform.TransformPair
    assert (P().sourceTransformId, P().destinationTransformId) == (-1, -1)
    assert (P(3).sourceTransformId, P(3).destinationTransformId) == (3, -1)
    assert (P(destinationTransformId=5).sourceTransformId, P(destinationTransformId=5).destinationTransformId) == (-1, 5)
    assert P(1, 2) == P(1, 2) and not (P(1, 2) == P(2, 1)) and P(1, 2) != P(2, 1)
    assert not (P(1, 2) == (1, 2))
    pair = P(1, 2)
    with pytest.raises(TypeError):
        pair.sourceTransformId = 'x'
    assert pair.sourceTransformId == 1
    info = VlmDatumTransform.TransformInfo()
    assert (info.datumTransformId, info.epsgCode, info.remarks, info.preferred, info.deprecated) == (-1, 0, '', False, False)
    info.remarks = 'r'
    assert info.remarks == 'r'
    with pytest.raises(TypeError):
        info.scope = 5
    assert info.scope == ''


def test_context():
    wgs, etrs = Crs('EPSG:4326'), Crs('EPSG:4258')
    c = Ctx()
    assert c.sourceDestinationDatumTransforms() == {}
    assert c.calculateDatumTransforms(etrs, wgs) == VlmDatumTransform.TransformPair(-1, -1)
    assert not c.hasTransform(etrs, wgs)
    assert not c.addSourceDestinationDatumTransform(Crs(), wgs, 1, 2)
    assert c.addSourceDestinationDatumTransform(etrs, wgs, 93, -1)
    assert c.hasTransform(etrs, wgs)
    assert c.calculateDatumTransforms(source=etrs, destination=wgs) == VlmDatumTransform.TransformPair(93, -1)
    assert c.calculateDatumTransforms(wgs, etrs) == VlmDatumTransform.TransformPair(-1, 93)
    stored = c.sourceDestinationDatumTransforms()
    assert list(stored) == [('EPSG:4258', 'EPSG:4326')]
    stored[('EPSG:4258', 'EPSG:4326')].sourceTransformId = 7
    assert c.calculateDatumTransforms(etrs, wgs).sourceTransformId == 93
    other = Ctx(c)
    assert other == c and not other != c
    other.removeSourceDestinationDatumTransform(etrs, wgs)
    assert other != c and not other == c
    c2 = Ctx(c)
    c2.clear()
    assert c2 == Ctx()
    assert not (c == None) and c != None  # noqa: E711
    with pytest.raises(TypeError):
        Ctx(None)
    # a transform takes its datum transforms from the context
    t = Ct(etrs, wgs, c)
    assert t.sourceDatumTransformId() == 93


def test_context_xml():
    wgs, etrs = Crs('EPSG:4326'), Crs('EPSG:4258')
    c = Ctx()
    c.addSourceDestinationDatumTransform(etrs, wgs, 93, -1)
    doc = QDomDocument()
    root = doc.createElement('project')
    doc.appendChild(root)
    assert c.writeXml(root, VlmReadWriteContext()) is None
    back = Ctx()
    ok, missing = back.readXml(root, VlmReadWriteContext())
    assert ok is True and missing == [] and back == c
    bad = QDomDocument()
    bad.setContent('<project><transformContext><srcDest source="EPSG:4258" dest="EPSG:4326" '
                   'sourceTransform="EPSG:99999999" destTransform=""/></transformContext></project>')
    ok, missing = Ctx().readXml(bad.documentElement(), VlmReadWriteContext())
    assert ok is False and missing == ['EPSG:99999999']
    with pytest.raises(TypeError):
        Ctx().readXml(root, None)


@pytest.mark.parametrize('rect', [
    VlmRectangle(float('nan'), 0, 1, 1),
    VlmRectangle(float('-inf'), float('-inf'), float('inf'), float('inf')),
    VlmRectangle(),
])
def test_bounding_box_of_degenerate_rectangles(to_mercator, rect):
    try:
        to_mercator.transformBoundingBox(rect)
    except VlmCsException:
        pass


def test_negative_point_counts_do_nothing(to_mercator):
    assert to_mercator.transformCoords(-3) == (0.0, 0.0, 0.0)
    empty = QPolygonF()
    to_mercator.transformPolygon(empty)
    assert empty.isEmpty()


def test_scale_factor_outside_the_area_of_the_transform(to_mercator):
    assert to_mercator.scaleFactor(VlmRectangle(0, 91, 10, 100)) == 1.0


def test_transform_takes_the_context_of_the_project():
    etrs, wgs = Crs('EPSG:4258'), Crs('EPSG:4326')
    project = VlmProject()
    ctx = Ctx()
    ctx.addSourceDestinationDatumTransform(etrs, wgs, 93, -1)
    project.setTransformContext(ctx)
    assert project.transformContext() == ctx
    assert Ct(etrs, wgs, project).sourceDatumTransformId() == 93
    assert Ct(etrs, wgs, None).sourceDatumTransformId() == -1


def geocentric_translation(lon, lat, src, dst, shift):
    """Geocentric translation between two ellipsoids ((a, b) each), computed here."""
    a, b = src
    e2 = 1 - (b / a) ** 2
    phi, lam = math.radians(lat), math.radians(lon)
    n = a / math.sqrt(1 - e2 * math.sin(phi) ** 2)
    x = n * math.cos(phi) * math.cos(lam) + shift[0]
    y = n * math.cos(phi) * math.sin(lam) + shift[1]
    z = n * (1 - e2) * math.sin(phi) + shift[2]
    a, b = dst
    e2 = 1 - (b / a) ** 2
    p = math.hypot(x, y)
    phi = math.atan2(z, p * (1 - e2))
    for _ in range(10):
        n = a / math.sqrt(1 - e2 * math.sin(phi) ** 2)
        phi = math.atan2(z + e2 * n * math.sin(phi), p)
    return math.degrees(math.atan2(y, x)), math.degrees(phi)


def test_a_chosen_datum_transform_is_applied():
    nad27, wgs = Crs('EPSG:4267'), Crs('EPSG:4326')
    # NAD27 to WGS 84 (4): a geocentric translation of (-8, 160, 176) m from Clarke 1866
    helmert = VlmDatumTransform.projStringToDatumTransformId('EPSG:1173')
    assert helmert > 0
    assert VlmDatumTransform.TransformPair(helmert, -1) in VlmDatumTransform.datumTransformations(nad27, wgs)
    t = Ct(nad27, wgs, helmert, -1)
    p = t.transform(VlmPointXY(-100, 40))
    clarke = (6378206.4, 6356583.8)
    wgs84 = (6378137.0, 6378137.0 * (1 - 1 / 298.257223563))
    ex, ey = geocentric_translation(-100, 40, clarke, wgs84, (-8, 160, 176))
    assert p.x() == pytest.approx(ex, abs=1e-7) and p.y() == pytest.approx(ey, abs=1e-7)
    other = VlmDatumTransform.projStringToDatumTransformId('EPSG:1172')  # NAD27 to WGS 84 (3), another shift
    q = Ct(nad27, wgs, other, -1).transform(VlmPointXY(-100, 40))
    assert (q.x(), q.y()) != (p.x(), p.y())


def test_one_transform_shared_by_threads(to_mercator):
    from concurrent.futures import ThreadPoolExecutor

    def work(i):
        lon, lat = (i % 360) - 179.5, (i % 160) - 79.5
        p = to_mercator.transform(VlmPointXY(lon, lat))
        poly = QPolygonF([QPointF(lon, lat)] * 50)
        to_mercator.transformPolygon(poly)
        last = poly[49]
        return (lon, lat), p, (last.x(), last.y())

    with ThreadPoolExecutor(8) as pool:
        for (lon, lat), p, last in pool.map(work, range(2000)):
            ex, ey = web_mercator(lon, lat)
            assert p.x() == pytest.approx(ex, abs=1e-6) and p.y() == pytest.approx(ey, abs=1e-6)
            assert last == (p.x(), p.y())


def test_bounding_box_across_the_antimeridian():
    # UTM zone 60 north around the 180th meridian
    utm60 = Ct(Crs('EPSG:32660'), Crs('EPSG:4326'), Ctx())
    extent = VlmRectangle(600000, 5000000, 1000000, 5600000)
    plain = utm60.transformBoundingBox(extent)
    assert plain.xMinimum() < -170 and plain.xMaximum() > 170
    crossing = utm60.transformBoundingBox(extent, Ct.ForwardTransform, True)
    assert crossing.xMinimum() > 170 and crossing.xMaximum() < -170
    # without a crossing the flag changes nothing
    geo = Ct(Crs('EPSG:32633'), Crs('EPSG:4326'), Ctx())
    near_zero = VlmRectangle(100000, 5000000, 300000, 5200000)
    assert geo.transformBoundingBox(near_zero, handle180Crossover=True) == geo.transformBoundingBox(near_zero)


def test_web_mercator_arrays_agree_with_proj(to_mercator):
    """Arrays from geographic WGS 84 to web Mercator (every vertex of a layer drawn on a web map)
    give PROJ's own results, longitudes beyond 180 and latitudes near the poles included."""
    import random
    import pyproj
    rng = random.Random(4)
    pts = [(rng.uniform(-540, 540), rng.uniform(-89.9999, 89.9999)) for _ in range(2000)]
    pts += [(180, 0), (-180, 85.0511287798), (359.5, -89.99999), (0, 0), (10, 90), (-10, -90)]
    poly = QPolygonF([QPointF(x, y) for x, y in pts])
    to_mercator.transformPolygon(poly)
    proj = pyproj.Transformer.from_crs('EPSG:4326', 'EPSG:3857', always_xy=True)
    for i, (lon, lat) in enumerate(pts):
        ex, ey = proj.transform(lon, lat)
        assert poly[i].x() == pytest.approx(ex, rel=1e-12, abs=1e-6), (lon, lat)
        assert poly[i].y() == pytest.approx(ey, rel=1e-12, abs=1e-6), (lon, lat)
    # beyond a pole fails, the other points are still transformed in place
    poly = QPolygonF([QPointF(10, 50), QPointF(0, -90.001), QPointF(20, 10)])
    with pytest.raises(VlmCsException):
        to_mercator.transformPolygon(poly)
    assert poly[0].x() == pytest.approx(web_mercator(10, 50)[0], abs=1e-6)
    assert poly[2].y() == pytest.approx(web_mercator(20, 10)[1], abs=1e-6)
