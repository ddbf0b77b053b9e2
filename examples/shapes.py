"""Shapes and geometry helpers: circles, ellipses and regular polygons turned into geometries,
geometry utilities, trimming to a rectangle and simplification.

Run with the build tree on the path: scripts/run examples/shapes.py
"""

from PyQt5.QtCore import QPointF
from PyQt5.QtGui import QPolygonF

from velm._core import (VlmCircle, VlmClipper, VlmEllipse, VlmGeometry, VlmGeometryUtils,
                        VlmMapToPixelSimplifier, VlmPoint, VlmRectangle, VlmRegularPolygon,
                        VlmTopologyPreservingSimplifier)


def main():
    # The circle through three points, and its segmented polygon.
    circle = VlmCircle.from3Points(VlmPoint(0, 0), VlmPoint(4, 0), VlmPoint(0, 3))
    print(circle)
    print("area %.3f, as a 72-gon %.3f" % (circle.area(), circle.toPolygon(72).area()))

    ellipse = VlmEllipse(VlmPoint(0, 0), 5, 3, azimuth=45)
    print("ellipse perimeter %.3f, eccentricity %.2f, foci %s" % (
        ellipse.perimeter(), ellipse.eccentricity(), [f.asWkt(2) for f in ellipse.foci()]))

    hexagon = VlmRegularPolygon(VlmPoint(0, 0), 2, 0, 6, VlmRegularPolygon.InscribedCircle)
    print("hexagon side %.3f, apothem %.4f, %d triangles" % (
        hexagon.length(), hexagon.apothem(), len(hexagon.triangulate())))

    # Utilities: out-parameters come back as tuples.
    radius, cx, cy = VlmGeometryUtils.circleCenterRadius(VlmPoint(0, 0), VlmPoint(1, 1), VlmPoint(2, 0))
    print("circle through three points: centre (%g, %g), radius %g" % (cx, cy, radius))
    found, point, _ = VlmGeometryUtils.segmentIntersection(VlmPoint(0, 0), VlmPoint(2, 2),
                                                           VlmPoint(0, 2), VlmPoint(2, 0))
    print("segments cross:", found, point.asWkt())

    # Trimming a polygon to a rectangle, in place.
    ring = QPolygonF([QPointF(0, 0), QPointF(20, 0), QPointF(20, 10), QPointF(0, 10)])
    VlmClipper.trimPolygon(ring, VlmRectangle(5, -5, 15, 15))
    print("trimmed ring:", [(p.x(), p.y()) for p in ring])

    # Simplification: topology preserving, and for drawing at a given map-to-pixel tolerance.
    wiggly = VlmGeometry.fromWkt("LineString (0 0, 1 0.1, 2 -0.1, 3 0.1, 4 0, 5 5, 6 5.05, 7 5)")
    print("simplified:", VlmTopologyPreservingSimplifier(0.5).simplify(wiggly).asWkt())
    drawing = VlmMapToPixelSimplifier(VlmMapToPixelSimplifier.SimplifyGeometry, 1.5,
                                      VlmMapToPixelSimplifier.Visvalingam)
    print("for drawing:", drawing.simplify(wiggly).asWkt())


if __name__ == "__main__":
    main()
