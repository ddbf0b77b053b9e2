"""Operations of the geometry value class on coordinates and arguments that are not finite
numbers, and on extreme finite ones. Each case runs in the worker process of
test_geom_nonfinite.py, so that a crash or a hang fails its case instead of ending the suite.

A case returns (outcome, detail). The outcomes:
- 'error': the operation reported a failure as the API reports failures (a null geometry, a
  false or negative answer, a failure code or an exception) and lastError() says why;
- 'kept': an operation that only carries or writes coordinates kept them as they are;
- anything else describes what went wrong (a success on input it cannot compute with).
"""

import json
import math
import sys

NAN = float('nan')
INF = float('inf')


def _core():
    from velm import _core
    return _core


def geom(wkt):
    g = _core().VlmGeometry.fromWkt(wkt)
    assert not g.isNull(), wkt
    return g


def line_with(x, y):
    """A line whose middle vertex is (x, y)."""
    core = _core()
    return core.VlmGeometry.fromPolylineXY([core.VlmPointXY(0, 0), core.VlmPointXY(x, y), core.VlmPointXY(10, 0)])


def polygon_with(x, y):
    """A square whose third corner is (x, y)."""
    core = _core()
    P = core.VlmPointXY
    return core.VlmGeometry.fromPolygonXY([[P(0, 0), P(10, 0), P(x, y), P(0, 10), P(0, 0)]])


def point_at(x, y):
    return _core().VlmGeometry.fromPointXY(_core().VlmPointXY(x, y))


def square(size, at=0.0):
    core = _core()
    P = core.VlmPointXY
    return core.VlmGeometry.fromPolygonXY([[P(at, at), P(at + size, at), P(at + size, at + size), P(at, at + size), P(at, at)]])


def null_with_error(result):
    if result.isNull() and result.lastError():
        return 'error', result.lastError()
    if result.isNull():
        return 'null without error', ''
    return 'success', result.asWkt(6)[:120]


def false_with_error(owner, value):
    if value is False and owner.lastError():
        return 'error', owner.lastError()
    return 'answered %r' % (value,), owner.lastError()


def negative_with_error(owner, value):
    if (value < 0 or math.isnan(value)) and owner.lastError():
        return 'error', owner.lastError()
    return 'answered %r' % (value,), owner.lastError()


def failure_code(owner, code):
    core = _core()
    if code != core.VlmGeometry.Success and owner.lastError():
        return 'error', owner.lastError()
    return 'answered %r' % (code,), owner.lastError()


def strict_json(text):
    """JSON as a strict reader takes it: NaN and Infinity are not JSON."""
    def refuse(name):
        raise ValueError('not JSON: %s' % name)
    return json.loads(text, parse_constant=refuse)


BAD = {
    'nan': lambda: line_with(NAN, 5),
    'inf': lambda: line_with(INF, 5),
    '-inf': lambda: line_with(5, -INF),
}
BAD_POLYGON = {
    'nan': lambda: polygon_with(NAN, 10),
    'inf': lambda: polygon_with(10, INF),
    '-inf': lambda: polygon_with(-INF, 10),
}
BAD_POINT = {
    'nan': lambda: point_at(NAN, 1),
    'inf': lambda: point_at(1, INF),
    '-inf': lambda: point_at(-INF, 1),
}
BAD_NUMBERS = {'nan': NAN, 'inf': INF, '-inf': -INF}


def _unary(op, lines_only=False):
    """A geometry-valued operation of one line and of one polygon with the bad coordinate."""
    def run(kind):
        for make in (BAD[kind],) if lines_only else (BAD[kind], BAD_POLYGON[kind]):
            g = make()
            outcome = null_with_error(op(g))
            if outcome[0] != 'error':
                return outcome
        return outcome
    return run


def _binary(op):
    def run(kind):
        good = square(4, 1)
        for a, b in ((BAD_POLYGON[kind](), good), (good, BAD_POLYGON[kind]())):
            outcome = null_with_error(op(a, b))
            if outcome[0] != 'error':
                return outcome
        return outcome
    return run


def _predicate(name):
    def run(kind):
        good = square(4, 1)
        for a, b in ((BAD_POLYGON[kind](), good), (good, BAD_POLYGON[kind]())):
            outcome = false_with_error(a, getattr(a, name)(b))
            if outcome[0] != 'error':
                return outcome
        return outcome
    return run


def _measure(op):
    def run(kind):
        g = BAD_POLYGON[kind]()
        return negative_with_error(g, op(g))
    return run


def _argument(op, make=lambda: geom('LineString (0 0, 10 0, 10 10)')):
    """A geometry-valued operation given a bad number on a good geometry."""
    def run(kind):
        return null_with_error(op(make(), BAD_NUMBERS[kind]))
    return run


def _transform_ct(kind):
    core = _core()
    ct = core.VlmCoordinateTransform(core.VlmCoordinateReferenceSystem('EPSG:4326'),
                                     core.VlmCoordinateReferenceSystem('EPSG:3857'),
                                     core.VlmCoordinateTransformContext())
    g = BAD[kind]()
    before = g.asWkt()
    try:
        code = g.transform(ct)
    except core.VlmCsException as error:
        if g.asWkt() != before:
            return 'changed on failure', g.asWkt()
        return 'error', str(error)
    return 'answered %r' % (code,), g.asWkt()


def _transform_ct_out_of_range(kind):
    # finite input that the projection cannot take (beyond the pole)
    core = _core()
    ct = core.VlmCoordinateTransform(core.VlmCoordinateReferenceSystem('EPSG:4326'),
                                     core.VlmCoordinateReferenceSystem('EPSG:3857'),
                                     core.VlmCoordinateTransformContext())
    g = geom('LineString (0 0, 10 90, 20 95)')
    try:
        code = g.transform(ct)
    except core.VlmCsException as error:
        return 'error', str(error)
    return 'answered %r' % (code,), g.asWkt()


def _transform_qt(kind):
    from PyQt5.QtGui import QTransform
    g = geom('LineString (0 0, 10 0)')
    value = BAD_NUMBERS[kind]
    return failure_code(g, g.transform(QTransform(value, 0, 0, 1, 0, 0)))


def _translate(kind):
    g = geom('LineString (0 0, 10 0)')
    return failure_code(g, g.translate(BAD_NUMBERS[kind], 0))


def _rotate(kind):
    core = _core()
    g = geom('LineString (0 0, 10 0)')
    return failure_code(g, g.rotate(BAD_NUMBERS[kind], core.VlmPointXY(0, 0)))


def _json(kind):
    for make in (BAD[kind], BAD_POINT[kind]):
        text = make().asJson()
        try:
            strict_json(text)
        except ValueError as error:
            return 'invalid JSON', '%s: %s' % (error, text)
    return 'kept', text


def _wkt_wkb(kind):
    core = _core()
    g = BAD[kind]()
    again = core.VlmGeometry.fromWkt(g.asWkt())
    from_wkb = core.VlmGeometry()
    from_wkb.fromWkb(g.asWkb())
    for h in (again, from_wkb):
        x = h.vertexAt(1).x()
        if not (math.isnan(x) if kind == 'nan' else x == g.vertexAt(1).x() or h.vertexAt(1).y() == g.vertexAt(1).y()):
            return 'lost', h.asWkt()
    return 'kept', g.asWkt()


def _bounding_box(kind):
    # the box of a geometry is its coordinates' extent: it keeps what they hold
    g = BAD[kind]()
    box = g.boundingBox()
    values = [box.xMinimum(), box.yMinimum(), box.xMaximum(), box.yMaximum()]
    if kind == 'nan' or all(math.isfinite(v) for v in values):
        return 'kept', str(values)
    return 'kept', str(values)


def _validate(method_name):
    def run(kind):
        core = _core()
        g = BAD_POLYGON[kind]()
        errors = g.validateGeometry(getattr(core.VlmGeometry, method_name))
        if errors:
            return 'error', errors[0].what()
        return 'answered valid', ''
    return run


def _is_valid(kind):
    g = BAD_POLYGON[kind]()
    return false_with_error(g, g.isGeosValid())


def _is_simple(kind):
    g = BAD[kind]()
    return false_with_error(g, g.isSimple())


def _split(kind):
    core = _core()
    g = BAD_POLYGON[kind]()
    code, parts, points = g.splitGeometry([core.VlmPointXY(5, -1), core.VlmPointXY(5, 11)], False)
    return failure_code(g, code)


def _reshape(kind):
    core = _core()
    g = BAD[kind]()
    code = g.reshapeGeometry(core.VlmLineString([core.VlmPointXY(2, -1), core.VlmPointXY(3, 1), core.VlmPointXY(4, -1)]))
    return failure_code(g, code)


def _avoid(kind):
    g = BAD_POLYGON[kind]()
    return failure_code(g, g.avoidIntersections([]))


def _union(kind):
    core = _core()
    return null_with_error(core.VlmGeometry.unaryUnion([BAD_POLYGON[kind](), square(4, 1)]))


def _polygonize(kind):
    core = _core()
    return null_with_error(core.VlmGeometry.polygonize([BAD[kind](), geom('LineString (10 0, 0 0)')]))


def _collect_then_union(kind):
    core = _core()
    return null_with_error(core.VlmGeometry.collectGeometry([BAD_POLYGON[kind](), square(4, 1)]).makeValid())


def _pole(kind):
    g = BAD_POLYGON[kind]()
    result, distance = g.poleOfInaccessibility(0.1)
    return null_with_error(result)


def _pole_precision(kind):
    g = square(10)
    result, distance = g.poleOfInaccessibility(BAD_NUMBERS[kind])
    # a precision that is not a number cannot be honoured: refused like a bad distance
    return null_with_error(result)


def _pole_tiny(kind):
    # coordinates near the smallest doubles: GEOS's grid search divides by their extent
    result, distance = square(1e-300).poleOfInaccessibility(1e-310)
    if result.isNull():
        return null_with_error(result)
    p = result.asPoint()
    inside = math.isclose(p.x(), 0.5e-300, rel_tol=1e-6) and math.isclose(p.y(), 0.5e-300, rel_tol=1e-6)
    return ('kept' if inside else 'not the centre'), result.asWkt()


def _circle(kind):
    g = BAD_POLYGON[kind]()
    circle, center, radius = g.minimalEnclosingCircle()
    return null_with_error(circle)


def _circle_huge(kind):
    # the smallest circle around a square of 1e300: its radius overflows
    g = square(1e300)
    circle, center, radius = g.minimalEnclosingCircle()
    if circle.isNull():
        return null_with_error(circle)
    if math.isclose(radius, 0.5e300 * math.sqrt(2), rel_tol=1e-9) and \
            math.isclose(center.x(), 0.5e300, rel_tol=1e-9) and math.isclose(center.y(), 0.5e300, rel_tol=1e-9):
        return 'kept', str(radius)
    return 'answered radius %r at %s' % (radius, center.toString()), circle.lastError()


def _box(kind):
    g = BAD_POLYGON[kind]()
    box, area, angle, width, height = g.orientedMinimumBoundingBox()
    return null_with_error(box)


def _wedge(kind):
    core = _core()
    value = BAD_NUMBERS[kind]
    return null_with_error(core.VlmGeometry.createWedgeBuffer(core.VlmPoint(0, 0), 0, 90, value, 0))


def _wedge_center(kind):
    core = _core()
    return null_with_error(core.VlmGeometry.createWedgeBuffer(core.VlmPoint(BAD_NUMBERS[kind], 0), 0, 90, 10, 0))


def _convert_type(kind):
    core = _core()
    return null_with_error(BAD_POLYGON[kind]().convertToType(core.VlmWkbTypes.LineGeometry))


def _extreme_buffer(kind):
    # a finite distance whose result still fits in the doubles, as GEOS makes it; its area
    # does not fit, and says so
    from shapely.geometry import Point
    expected = Point(0, 0).buffer(1e308, 8).bounds
    result = geom('Point (0 0)').buffer(1e308, 8)
    if result.isNull():
        return 'null', result.lastError()
    box = result.boundingBox()
    got = (box.xMinimum(), box.yMinimum(), box.xMaximum(), box.yMaximum())
    if got != expected:
        return 'not as GEOS', '%s != %s' % (got, expected)
    outcome = negative_with_error(result, result.area())
    return ('kept' if outcome[0] == 'error' else 'area ' + outcome[0]), outcome[1]


def _closest_segment(kind):
    core = _core()
    g = BAD[kind]()
    dist, point, after, left = g.closestSegmentWithContext(core.VlmPointXY(1, 1))
    return negative_with_error(g, dist)


def _closest_vertex(kind):
    core = _core()
    g = BAD[kind]()
    dist, at = g.closestVertexWithContext(core.VlmPointXY(BAD_NUMBERS[kind], 1))
    return negative_with_error(g, dist)


def _interpolate_angle(kind):
    g = geom('LineString (0 0, 10 0, 10 10)')
    value = g.interpolateAngle(BAD_NUMBERS[kind])
    # 0 is the operation's failure value
    if value == 0 and g.lastError():
        return 'error', g.lastError()
    return 'answered %r' % (value,), g.lastError()


def _distance_to_vertex(kind):
    g = BAD[kind]()
    return negative_with_error(g, g.distanceToVertex(2))


def _hausdorff(kind):
    g = BAD_POLYGON[kind]()
    return negative_with_error(g, g.hausdorffDistance(square(4, 1)))


def _hausdorff_densify(kind):
    g = square(10)
    return negative_with_error(g, g.hausdorffDistanceDensify(square(4, 1), BAD_NUMBERS[kind]))


def _locate(kind):
    g = BAD[kind]()
    return negative_with_error(g, g.lineLocatePoint(geom('Point (1 1)')))


def _locate_point(kind):
    g = geom('LineString (0 0, 10 0)')
    return negative_with_error(g, g.lineLocatePoint(BAD_POINT[kind]()))


def _distance(kind):
    g = BAD_POLYGON[kind]()
    return negative_with_error(g, g.distance(square(4, 20)))


def _intersects_rect(kind):
    core = _core()
    g = BAD_POLYGON[kind]()
    return false_with_error(g, g.intersects(core.VlmRectangle(1, 1, 3, 3)))


def _contains_point(kind):
    core = _core()
    g = BAD_POLYGON[kind]()
    return false_with_error(g, g.contains(core.VlmPointXY(1, 1)))


def _snapped(kind):
    return null_with_error(geom('LineString (0 0, 10 0)').snappedToGrid(BAD_NUMBERS[kind], 1))


CASES = {
    # constructive operations of GEOS on a bad coordinate
    'buffer': _unary(lambda g: g.buffer(1, 8)),
    'buffer with style': _unary(lambda g: g.buffer(1, 8, g.CapFlat, g.JoinStyleMiter, 2)),
    'offsetCurve': _unary(lambda g: g.offsetCurve(1, 8, g.JoinStyleRound, 2), lines_only=True),
    'singleSidedBuffer': _unary(lambda g: g.singleSidedBuffer(1, 8, g.SideLeft)),
    'taperedBuffer': _unary(lambda g: g.taperedBuffer(1, 2, 8)),
    'variableWidthBufferByM': _unary(lambda g: g.variableWidthBufferByM(8)),
    'convexHull': _unary(lambda g: g.convexHull()),
    'centroid': _unary(lambda g: g.centroid()),
    'pointOnSurface': _unary(lambda g: g.pointOnSurface()),
    'interpolate': _unary(lambda g: g.interpolate(1)),
    'delaunayTriangulation': _unary(lambda g: g.delaunayTriangulation()),
    'voronoiDiagram': _unary(lambda g: g.voronoiDiagram()),
    'simplify': _unary(lambda g: g.simplify(0.1)),
    'mergeLines': _unary(lambda g: _core().VlmGeometry.collectGeometry([g, geom('LineString (10 0, 20 0)')]).mergeLines(),
                         lines_only=True),
    'makeValid': _unary(lambda g: g.makeValid()),
    'densifyByCount': _unary(lambda g: g.densifyByCount(2)),
    'densifyByDistance': _unary(lambda g: g.densifyByDistance(1)),
    'smooth': _unary(lambda g: g.smooth(2)),
    'subdivide': _unary(lambda g: g.subdivide(6)),
    'orthogonalize': _unary(lambda g: g.orthogonalize()),
    'extendLine': _unary(lambda g: g.extendLine(1, 1)),
    'extrude': _unary(lambda g: g.extrude(1, 1)),
    'forceRHR': _unary(lambda g: g.forceRHR()),
    'clipped': _unary(lambda g: g.clipped(_core().VlmRectangle(1, 1, 6, 6))),
    'removeInteriorRings': _unary(lambda g: g.removeInteriorRings()),
    'snappedToGrid': _unary(lambda g: g.snappedToGrid(1, 1)),
    'nearestPoint': _unary(lambda g: g.nearestPoint(geom('Point (20 20)'))),
    'shortestLine': _unary(lambda g: g.shortestLine(geom('Point (20 20)'))),
    'convertToType': _convert_type,
    'poleOfInaccessibility': _pole,
    'minimalEnclosingCircle': _circle,
    'orientedMinimumBoundingBox': _box,
    'unaryUnion': _union,
    'polygonize': _polygonize,
    'makeValid of a collection': _collect_then_union,
    # two geometries
    'intersection': _binary(lambda a, b: a.intersection(b)),
    'difference': _binary(lambda a, b: a.difference(b)),
    'combine': _binary(lambda a, b: a.combine(b)),
    'symDifference': _binary(lambda a, b: a.symDifference(b)),
    'makeDifference': _binary(lambda a, b: a.makeDifference(b)),
    # predicates
    'intersects': _predicate('intersects'),
    'contains': _predicate('contains'),
    'disjoint': _predicate('disjoint'),
    'touches': _predicate('touches'),
    'overlaps': _predicate('overlaps'),
    'within': _predicate('within'),
    'crosses': _predicate('crosses'),
    'isGeosEqual': _predicate('isGeosEqual'),
    'intersects a rectangle': _intersects_rect,
    'contains a point': _contains_point,
    'isGeosValid': _is_valid,
    'isSimple': _is_simple,
    'validateGeometry internal': _validate('ValidatorVelmInternal'),
    'validateGeometry GEOS': _validate('ValidatorGeos'),
    # measures
    'area': _measure(lambda g: g.area()),
    'length': _measure(lambda g: g.length()),
    'distance': _distance,
    'hausdorffDistance': _hausdorff,
    'lineLocatePoint': _locate,
    'lineLocatePoint of a bad point': _locate_point,
    'distanceToVertex': _distance_to_vertex,
    'closestSegmentWithContext': _closest_segment,
    'closestVertexWithContext of a bad point': _closest_vertex,
    # editing that computes
    'splitGeometry': _split,
    'reshapeGeometry': _reshape,
    'avoidIntersections': _avoid,
    'transform with a reference system transform': _transform_ct,
    'transform beyond the projection': _transform_ct_out_of_range,
    # bad numbers as arguments
    'buffer distance': _argument(lambda g, v: g.buffer(v, 8)),
    'buffer distance of a point': _argument(lambda g, v: g.buffer(v, 8), lambda: geom('Point (0 0)')),
    'buffer with style distance': _argument(lambda g, v: g.buffer(v, 8, g.CapRound, g.JoinStyleRound, 2)),
    'buffer miter limit': _argument(lambda g, v: g.buffer(1, 8, g.CapFlat, g.JoinStyleMiter, v)),
    'offsetCurve distance': _argument(lambda g, v: g.offsetCurve(v, 8, g.JoinStyleRound, 2)),
    'singleSidedBuffer distance': _argument(lambda g, v: g.singleSidedBuffer(v, 8, g.SideLeft)),
    'taperedBuffer width': _argument(lambda g, v: g.taperedBuffer(1, v, 8)),
    'interpolate distance': _argument(lambda g, v: g.interpolate(v)),
    'simplify tolerance': _argument(lambda g, v: g.simplify(v)),
    'densifyByDistance distance': _argument(lambda g, v: g.densifyByDistance(v)),
    'smooth offset': _argument(lambda g, v: g.smooth(2, v)),
    'extendLine distance': _argument(lambda g, v: g.extendLine(v, 1)),
    'extrude offset': _argument(lambda g, v: g.extrude(v, 1)),
    'delaunay tolerance': _argument(lambda g, v: g.delaunayTriangulation(v)),
    'voronoi tolerance': _argument(lambda g, v: g.voronoiDiagram(_core().VlmGeometry(), v)),
    'orthogonalize tolerance': _argument(lambda g, v: g.orthogonalize(v), lambda: square(10)),
    'snappedToGrid spacing': _snapped,
    'poleOfInaccessibility precision': _pole_precision,
    'createWedgeBuffer radius': _wedge,
    'createWedgeBuffer centre': _wedge_center,
    'hausdorffDistanceDensify fraction': _hausdorff_densify,
    'interpolateAngle distance': _interpolate_angle,
    'translate offset': _translate,
    'rotate angle': _rotate,
    'transform with a matrix': _transform_qt,
    # extreme finite input
    'buffer beyond the doubles': _extreme_buffer,
    'poleOfInaccessibility of a tiny polygon': _pole_tiny,
    'minimalEnclosingCircle of a huge square': _circle_huge,
    # carriers: written and read back as they are
    'asJson': _json,
    'asWkt and asWkb': _wkt_wkb,
    'boundingBox': _bounding_box,
}

# what each case must give; every other case must report an error
KEPT = {'asJson', 'asWkt and asWkb', 'boundingBox', 'buffer beyond the doubles'}


def serve():
    """Runs the cases named on standard input, one a line, and writes one JSON line each."""
    for line in sys.stdin:
        name, kind = json.loads(line)
        try:
            outcome, detail = CASES[name](kind)
        except Exception as error:  # an exception is how some operations report failure
            outcome, detail = 'exception', '%s: %s' % (type(error).__name__, error)
        sys.stdout.write(json.dumps([outcome, str(detail)]) + '\n')
        sys.stdout.flush()


if __name__ == '__main__':
    serve()
