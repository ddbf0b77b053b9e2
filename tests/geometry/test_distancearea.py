"""VlmDistanceArea, VlmEllipsoidUtils and VlmBearingUtils against geodesics computed here."""

import math

import pytest

from velm._core import (VlmBearingUtils, VlmCoordinateReferenceSystem as Crs, VlmCoordinateTransformContext as Ctx,
                        VlmCsException, VlmDistanceArea, VlmEllipsoidUtils, VlmGeometry, VlmPointXY, VlmUnitTypes)

A = 6378137.0
F = 1 / 298.257223563


def vincenty(lat1, lon1, lat2, lon2, a=A, f=F):
    """Vincenty's inverse formula: the ellipsoidal distance in metres and the initial azimuth in degrees."""
    b = a * (1 - f)
    L = math.radians(lon2 - lon1)
    U1 = math.atan((1 - f) * math.tan(math.radians(lat1)))
    U2 = math.atan((1 - f) * math.tan(math.radians(lat2)))
    sinU1, cosU1, sinU2, cosU2 = math.sin(U1), math.cos(U1), math.sin(U2), math.cos(U2)
    lam = L
    for _ in range(200):
        sinLam, cosLam = math.sin(lam), math.cos(lam)
        sinSigma = math.hypot(cosU2 * sinLam, cosU1 * sinU2 - sinU1 * cosU2 * cosLam)
        cosSigma = sinU1 * sinU2 + cosU1 * cosU2 * cosLam
        sigma = math.atan2(sinSigma, cosSigma)
        sinAlpha = cosU1 * cosU2 * sinLam / sinSigma
        cos2Alpha = 1 - sinAlpha ** 2
        cos2SigmaM = cosSigma - 2 * sinU1 * sinU2 / cos2Alpha if cos2Alpha else 0.0
        C = f / 16 * cos2Alpha * (4 + f * (4 - 3 * cos2Alpha))
        prev = lam
        lam = L + (1 - C) * f * sinAlpha * (sigma + C * sinSigma * (cos2SigmaM + C * cosSigma * (-1 + 2 * cos2SigmaM ** 2)))
        if abs(lam - prev) < 1e-13:
            break
    u2 = cos2Alpha * (a * a - b * b) / (b * b)
    Acoef = 1 + u2 / 16384 * (4096 + u2 * (-768 + u2 * (320 - 175 * u2)))
    Bcoef = u2 / 1024 * (256 + u2 * (-128 + u2 * (74 - 47 * u2)))
    deltaSigma = Bcoef * sinSigma * (cos2SigmaM + Bcoef / 4 * (cosSigma * (-1 + 2 * cos2SigmaM ** 2)
                 - Bcoef / 6 * cos2SigmaM * (-3 + 4 * sinSigma ** 2) * (-3 + 4 * cos2SigmaM ** 2)))
    s = b * Acoef * (sigma - deltaSigma)
    azi = math.degrees(math.atan2(cosU2 * math.sin(lam), cosU1 * sinU2 - sinU1 * cosU2 * math.cos(lam)))
    return s, azi


PARIS = (48.8566, 2.3522)
LONDON = (51.5074, -0.1278)
NEW_YORK = (40.7128, -74.0060)
SYDNEY = (-33.8688, 151.2093)


@pytest.fixture
def da():
    d = VlmDistanceArea()
    d.setSourceCrs(Crs('EPSG:4326'), Ctx())
    assert d.setEllipsoid('WGS84')
    return d


@pytest.mark.parametrize('a, b', [(PARIS, LONDON), (NEW_YORK, LONDON), (SYDNEY, NEW_YORK)])
def test_geodesic_distance_and_bearing(da, a, b):
    expected, azimuth = vincenty(a[0], a[1], b[0], b[1])
    measured = da.measureLine(VlmPointXY(a[1], a[0]), VlmPointXY(b[1], b[0]))
    assert measured == pytest.approx(expected, abs=1.0)
    assert math.degrees(da.bearing(p1=VlmPointXY(a[1], a[0]), p2=VlmPointXY(b[1], b[0]))) == pytest.approx(azimuth, abs=1e-6)
    assert da.lengthUnits() == VlmUnitTypes.DistanceMeters


def test_projected_source(da):
    # the same line measured from Web Mercator coordinates
    d = VlmDistanceArea()
    d.setSourceCrs(Crs('EPSG:3857'), Ctx())
    d.setEllipsoid('EPSG:7030')
    def merc(lat, lon):
        return VlmPointXY(A * math.radians(lon), A * math.log(math.tan(math.pi / 4 + math.radians(lat) / 2)))
    expected, _ = vincenty(PARIS[0], PARIS[1], LONDON[0], LONDON[1])
    assert d.measureLine(merc(*PARIS), merc(*LONDON)) == pytest.approx(expected, abs=1.0)
    assert d.sourceCrs().authid() == 'EPSG:3857'


def test_planar_measurement():
    d = VlmDistanceArea()
    d.setSourceCrs(Crs('EPSG:32633'), Ctx())
    assert d.ellipsoid() == 'NONE' and not d.willUseEllipsoid()
    assert d.measureLine(VlmPointXY(0, 0), VlmPointXY(3, 4)) == 5.0
    assert d.bearing(VlmPointXY(0, 0), VlmPointXY(1, 0)) == pytest.approx(math.pi / 2)
    assert d.lengthUnits() == VlmUnitTypes.DistanceMeters
    assert d.areaUnits() == VlmUnitTypes.AreaSquareMeters
    assert d.convertLengthMeasurement(1500, VlmUnitTypes.DistanceKilometers) == pytest.approx(1.5)
    assert d.convertAreaMeasurement(20000, VlmUnitTypes.AreaHectares) == pytest.approx(2.0)
    length, p = d.measureLineProjected(VlmPointXY(10, 10), 5, 0)
    assert length == pytest.approx(5) and (p.x(), p.y()) == pytest.approx((10, 15))


def test_project_on_spheroid(da):
    p = da.computeSpheroidProject(VlmPointXY(0, 0), 111319.49079327357 * 2, math.pi / 2)
    assert p.x() == pytest.approx(2.0, abs=1e-9) and p.y() == pytest.approx(0, abs=1e-9)
    q = da.computeSpheroidProject(VlmPointXY(10, 0))
    assert q.x() - 10 == pytest.approx(1 / 111319.49079327357, rel=1e-9)
    length, r = da.measureLineProjected(VlmPointXY(2.35, 48.85), distance=1000, azimuth=0)
    assert length == pytest.approx(1000, abs=1e-6) and isinstance(r, VlmPointXY)
    assert r.x() == pytest.approx(2.35, abs=1e-9) and r.y() > 48.85
    length, r = da.measureLineProjected(VlmPointXY(0, 0))
    assert length == pytest.approx(1.0, abs=1e-9)


def test_ellipsoid_settings_are_copied(da):
    copy = VlmDistanceArea(da)
    assert copy.setEllipsoid(6370000, 6360000)
    assert copy.ellipsoid().startswith('PARAMETER:')
    assert copy.ellipsoidSemiMinor() == 6360000
    assert da.ellipsoid() == 'WGS84' and da.ellipsoidSemiMajor() == A
    assert da.ellipsoidSemiMinor() == pytest.approx(A * (1 - F))
    assert da.ellipsoidInverseFlattening() == pytest.approx(1 / F)
    assert not da.setEllipsoid('no such ellipsoid')
    with pytest.raises(TypeError):
        da.setEllipsoid(5.0)
    assert da.sourceCrs() is not da.sourceCrs()


def test_geometry_arguments(da):
    assert da.measureArea(VlmGeometry()) == 0.0
    assert da.measureLength(geometry=VlmGeometry()) == 0.0
    assert da.measurePerimeter(VlmGeometry()) == 0.0
    with pytest.raises(TypeError):
        da.measureArea(None)


def test_planimetric_measures_of_geometries():
    d = VlmDistanceArea()  # no ellipsoid: measures in the units of the coordinates
    square = VlmGeometry.fromWkt('Polygon ((0 0, 10 0, 10 10, 0 10, 0 0), (2 2, 4 2, 4 4, 2 4, 2 2))')
    assert d.measureArea(square) == pytest.approx(100 - 4)
    assert d.measurePerimeter(square) == pytest.approx(40 + 8)
    assert d.measureLength(square) == 0.0
    lines = VlmGeometry.fromWkt('MultiLineString ((0 0, 3 4), (0 0, 0 2))')
    assert d.measureLength(lines) == pytest.approx(5 + 2)
    assert d.measureArea(lines) == 0.0
    assert d.measureLength(VlmGeometry.fromWkt('Point (1 2)')) == 0.0
    # an arc is measured along the arc (segmentised), a half circle of radius 1
    arc = VlmGeometry.fromWkt('CircularString (-1 0, 0 1, 1 0)')
    assert d.measureLength(arc) == pytest.approx(math.pi, rel=1e-3)


def test_ellipsoidal_area_of_a_geometry_matches_its_ring(da):
    ring = [VlmPointXY(0, 0), VlmPointXY(1, 0), VlmPointXY(1, 1), VlmPointXY(0, 1), VlmPointXY(0, 0)]
    polygon = VlmGeometry.fromWkt('Polygon ((0 0, 1 0, 1 1, 0 1, 0 0))')
    assert da.measureArea(polygon) == pytest.approx(da.measurePolygon(ring))
    assert da.measurePerimeter(polygon) == pytest.approx(da.measureLine(ring))
    assert da.measureArea(polygon) > 1.2e10  # about 111 km x 111 km


def test_failed_transform_is_generic_error(da):
    d = VlmDistanceArea()
    d.setSourceCrs(Crs('EPSG:32633'), Ctx())
    d.setEllipsoid('WGS84')
    with pytest.raises(Exception) as info:
        d.measureLine(VlmPointXY(1e30, 1e30), VlmPointXY(0, 0))
    assert not isinstance(info.value, VlmCsException)


def test_format_statics():
    assert VlmDistanceArea.formatDistance(1234.5, 1, VlmUnitTypes.DistanceMeters) == VlmUnitTypes.formatDistance(1234.5, 1, VlmUnitTypes.DistanceMeters)
    assert VlmDistanceArea.formatArea(area=5, decimals=0, unit=VlmUnitTypes.AreaSquareMeters) == '5 m²'


def test_ellipsoid_utils():
    p = VlmEllipsoidUtils.EllipsoidParameters()
    assert p.valid is True and (p.semiMajor, p.semiMinor, p.inverseFlattening) == (-1.0, -1.0, -1.0)
    assert p.useCustomParameters is False and not p.crs.isValid()
    with pytest.raises(TypeError):
        p.semiMajor = 'x'
    assert p.semiMajor == -1.0
    d = VlmEllipsoidUtils.EllipsoidDefinition()
    assert d.acronym == '' and d.description == '' and d.parameters.semiMajor == -1.0
    d.parameters.semiMajor = 5.0
    assert d.parameters.semiMajor == 5.0
    q = VlmEllipsoidUtils.EllipsoidParameters()
    q.semiMinor = 3.0
    d.parameters = q
    q.semiMinor = 4.0
    assert d.parameters.semiMinor == 3.0
    d.parameters.crs.createFromString('EPSG:4326')
    assert d.parameters.crs.isValid()

    wgs = VlmEllipsoidUtils.ellipsoidParameters('WGS84')
    assert wgs.valid and wgs.semiMajor == A and wgs.inverseFlattening == pytest.approx(1 / F)
    assert wgs.crs.isValid() and wgs.crs.isGeographic()
    epsg = VlmEllipsoidUtils.ellipsoidParameters(ellipsoid='EPSG:7019')  # GRS 1980
    assert epsg.valid and epsg.inverseFlattening == pytest.approx(298.257222101)
    custom = VlmEllipsoidUtils.ellipsoidParameters('PARAMETER:6000000:5900000')
    assert custom.valid and custom.useCustomParameters and custom.semiMinor == 5900000
    assert not VlmEllipsoidUtils.ellipsoidParameters('nope').valid
    acronyms = VlmEllipsoidUtils.acronyms()
    assert 'WGS84' in acronyms and 'EPSG:7030' in acronyms
    defs = VlmEllipsoidUtils.definitions()
    assert len(defs) == len(acronyms)
    assert all(isinstance(x, VlmEllipsoidUtils.EllipsoidDefinition) for x in defs)


def test_bearing_true_north():
    ctx = Ctx()
    assert VlmBearingUtils.bearingTrueNorth(Crs('EPSG:4326'), ctx, VlmPointXY(10, 50)) == 0.0
    # Web Mercator is conformal with meridians along the grid
    assert VlmBearingUtils.bearingTrueNorth(Crs('EPSG:3857'), ctx, VlmPointXY(1e6, 5e6)) == pytest.approx(0, abs=1e-9)
    # transverse Mercator: the grid convergence is atan(tan(dlon) * sin(lat)) on the sphere, close on the ellipsoid
    utm = Crs('EPSG:32633')
    geo_to_utm = __import__('velm._core', fromlist=['x']).VlmCoordinateTransform(Crs('EPSG:4326'), utm, ctx)
    p = geo_to_utm.transform(VlmPointXY(18, 50))
    expected = -math.degrees(math.atan(math.tan(math.radians(3)) * math.sin(math.radians(50))))
    assert VlmBearingUtils.bearingTrueNorth(crs=utm, point=p, transformContext=ctx) == pytest.approx(expected, abs=0.01)
    with pytest.raises(TypeError):
        VlmBearingUtils.bearingTrueNorth(None, ctx, p)
    with pytest.raises(Exception) as info:
        VlmBearingUtils.bearingTrueNorth(Crs(), ctx, p)
    assert not isinstance(info.value, VlmCsException)


def geodesic_area_sphere(ring, radius):
    """Spherical excess of a small lon/lat polygon (Girard), in square metres on a sphere."""
    total = 0.0
    n = len(ring)
    for i in range(n):
        lon1, lat1 = map(math.radians, ring[i])
        lon2, lat2 = map(math.radians, ring[(i + 1) % n])
        total += (lon2 - lon1) * (2 + math.sin(lat1) + math.sin(lat2))
    return abs(total) * radius * radius / 2


def test_point_lists(da):
    pts = [VlmPointXY(PARIS[1], PARIS[0]), VlmPointXY(LONDON[1], LONDON[0]), VlmPointXY(NEW_YORK[1], NEW_YORK[0])]
    legs = vincenty(PARIS[0], PARIS[1], LONDON[0], LONDON[1])[0] + vincenty(LONDON[0], LONDON[1], NEW_YORK[0], NEW_YORK[1])[0]
    assert da.measureLine(pts) == pytest.approx(legs, abs=2.0)
    assert da.measureLine(points=tuple(pts)) == pytest.approx(legs, abs=2.0)
    assert da.measureLine([]) == 0.0
    with pytest.raises(TypeError):
        da.measureLine('ab')
    with pytest.raises(TypeError, match="index 1 has type 'int' but 'VlmPointXY' is expected"):
        da.measureLine([pts[0], 5])


def test_polygon_area():
    planar = VlmDistanceArea()
    planar.setSourceCrs(Crs('EPSG:32633'), Ctx())
    square = [VlmPointXY(0, 0), VlmPointXY(10, 0), VlmPointXY(10, 10), VlmPointXY(0, 10)]
    assert planar.measurePolygon(square) == 100.0
    assert planar.measurePolygon(points=square + [square[0]]) == 100.0
    sphere = VlmDistanceArea()
    sphere.setSourceCrs(Crs('EPSG:4326'), Ctx())
    assert sphere.setEllipsoid(6371000.0, 6371000.0)
    ring = [(10, 50), (10.1, 50), (10.1, 50.1), (10, 50.1)]
    expected = geodesic_area_sphere(ring, 6371000.0)
    measured = sphere.measurePolygon([VlmPointXY(x, y) for x, y in ring])
    assert measured == pytest.approx(expected, rel=1e-6)
    with pytest.raises(TypeError):
        sphere.measurePolygon([None])


def wgs84():
    da = VlmDistanceArea()
    da.setSourceCrs(Crs('EPSG:4326'), Ctx())
    assert da.setEllipsoid('EPSG:7030')
    return da


def pyproj_area(shape):
    pyproj = pytest.importorskip('pyproj')
    return abs(pyproj.Geod(ellps='WGS84').geometry_area_perimeter(shape)[0])


def wkt_ring(points):
    points = list(points)
    return '(%s)' % ', '.join('%r %r' % p for p in points + points[:1])


def parallel(lat, lons):
    return [(lon, lat) for lon in lons]


# every 10 degrees of longitude, eastward from -180 (the last one 170)
EAST = range(-180, 180, 10)

# Rings the way world files write them at the antimeridian and the poles. Edges are geodesics:
# an edge from 180 to -180 on one latitude has no length, a ring round a pole bounds the cap.
ANTIMERIDIAN_AND_POLES = {
    # a 0.2 x 0.1 degree box at -16 through vertices at 180 and -180
    'box-through-180': 'POLYGON((179.9 -16, 180 -16, -180 -16, -179.9 -16, -179.9 -16.1, -180 -16.1, '
                       '180 -16.1, 179.9 -16.1, 179.9 -16))',
    # an island crossing 180, closed along the parallel from -180 to 180 (Fiji at 1:50m)
    'closed-from-minus-180-to-180': 'POLYGON((180 -16.54, 179.9856 -16.5417, 179.9856 -16.5227, '
                                    '-179.928 -16.5036, -180 -16.54, 180 -16.54))',
    # the cap north of 60 as a ring round the pole, both ways round
    'cap-ring': 'POLYGON(%s)' % wkt_ring(parallel(60, EAST)),
    'cap-ring-clockwise': 'POLYGON(%s)' % wkt_ring(parallel(60, reversed(EAST))),
    # a continent round the south pole stored as a tiny ring along -89.999 (westward) with its
    # coast as a hole (eastward), as the 1:50m world writes Antarctica
    'pole-ring-with-coast-as-hole': 'POLYGON(%s, %s)' % (wkt_ring(parallel(-89.999, reversed(EAST))),
                                                         wkt_ring(parallel(-70, EAST))),
    # the coast closed down the antimeridian, along the pole and back up
    'coast-through-the-pole': 'POLYGON(%s)' % wkt_ring(parallel(-70, EAST) + [(180, -70), (180, -90), (-180, -90)]),
}


@pytest.mark.parametrize('wkt', ANTIMERIDIAN_AND_POLES.values(), ids=ANTIMERIDIAN_AND_POLES.keys())
def test_rings_at_the_antimeridian_and_round_a_pole_match_pyproj(wkt):
    wkt_reader = pytest.importorskip('shapely.wkt')
    area = wgs84().measureArea(VlmGeometry.fromWkt(wkt))
    assert area == pytest.approx(pyproj_area(wkt_reader.loads(wkt)), rel=1e-9)
    assert area > 0


def test_a_ring_through_180_is_the_ring_split_at_the_antimeridian():
    da = wgs84()
    through = da.measureArea(VlmGeometry.fromWkt(ANTIMERIDIAN_AND_POLES['box-through-180']))
    split = da.measureArea(VlmGeometry.fromWkt(
        'MULTIPOLYGON(((179.9 -16, 180 -16, 180 -16.1, 179.9 -16.1, 179.9 -16)), '
        '((-180 -16, -179.9 -16, -179.9 -16.1, -180 -16.1, -180 -16)))'))
    assert through == pytest.approx(split, rel=1e-9)
    ring = [VlmPointXY(x, y) for x, y in [(179.9, -16), (180, -16), (-180, -16), (-179.9, -16),
                                           (-179.9, -16.1), (-180, -16.1), (180, -16.1), (179.9, -16.1)]]
    assert da.measurePolygon(ring) == pytest.approx(through, rel=1e-9)


def test_a_hole_counts_against_its_shell_whichever_way_it_runs():
    polygon = pytest.importorskip('shapely.geometry.polygon')
    shell = [(0, 0), (10, 0), (10, 10), (0, 10)]
    hole = [(2, 2), (3, 2), (3, 3), (2, 3)]
    # both rings counter-clockwise, as hand-written text often has them
    wkt = 'POLYGON(%s, %s)' % (wkt_ring(shell), wkt_ring(hole))
    expected = pyproj_area(polygon.orient(polygon.Polygon(shell, [hole])))
    assert wgs84().measureArea(VlmGeometry.fromWkt(wkt)) == pytest.approx(expected, rel=1e-9)


@pytest.mark.parametrize('ring', [
    [(170, 0), (190, 0), (190, 10), (170, 10)],       # across the antimeridian, east of 180
    [(170, 0), (-170, 0), (-170, 10), (170, 10)],     # the same, longitudes wrapped
    [(170, 0), (180, 0), (180, 10), (170, 10)],       # touching 180
    [(-10, 60), (100, 60), (-150, 62), (-80, 61)],    # a ring around the pole through four points
])
def test_geodesic_rings_match_pyproj(ring):
    pyproj = pytest.importorskip('pyproj')
    lons, lats = zip(*ring)
    expected = abs(pyproj.Geod(ellps='WGS84').polygon_area_perimeter(lons, lats)[0])
    da = VlmDistanceArea()
    da.setSourceCrs(Crs('EPSG:4326'), Ctx())
    assert da.setEllipsoid('EPSG:7030')
    assert da.measurePolygon([VlmPointXY(x, y) for x, y in ring]) == pytest.approx(expected, rel=1e-9)


def test_hole_larger_than_shell_is_no_negative_area():
    invalid = VlmGeometry.fromWkt('POLYGON((0 0, 1 0, 1 1, 0 1, 0 0), (-1 -1, 2 -1, 2 2, -1 2, -1 -1))')
    planar = VlmDistanceArea()
    planar.setSourceCrs(Crs('EPSG:32633'), Ctx())
    assert planar.measureArea(invalid) == 0.0
    assert wgs84().measureArea(invalid) >= 0.0
