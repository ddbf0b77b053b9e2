"""The geometry value at work: parts and rings added and removed, an affine transform, a
reshape, and the constructive operations (one-sided buffer, clip, densify, smooth, subdivide).

Run with the build tree on the path: scripts/run examples/geometry_editing.py
"""

from PyQt5.QtGui import QTransform

from velm._core import VlmGeometry, VlmLineString, VlmPoint, VlmPointXY, VlmRectangle, VlmWkbTypes


def main():
    # A multipolygon built part by part, with a hole in its first part.
    g = VlmGeometry()
    g.addPointsXY([VlmPointXY(0, 0), VlmPointXY(10, 0), VlmPointXY(10, 10), VlmPointXY(0, 10)],
                  VlmWkbTypes.PolygonGeometry)
    g.addPartGeometry(VlmGeometry.fromWkt("Polygon ((20 0, 30 0, 30 10, 20 0))"))
    result = g.addRing([VlmPointXY(2, 2), VlmPointXY(4, 2), VlmPointXY(4, 4), VlmPointXY(2, 2)])
    print(g.asWkt(), "- ring added:", result == VlmGeometry.Success)
    outside = g.addRing([VlmPointXY(50, 50), VlmPointXY(51, 50), VlmPointXY(51, 51), VlmPointXY(50, 50)])
    print("a ring outside every part is refused:", outside == VlmGeometry.AddRingNotInExistingFeature)
    g.deletePart(1)
    g.transform(QTransform().translate(100, 0))
    print("after deleting part 1 and moving by 100:", g.asWkt())

    # A line reshaped by a detour drawn across it, then buffered on its left side only.
    line = VlmGeometry.fromWkt("LineString (0 0, 10 0)")
    line.reshapeGeometry(VlmLineString([VlmPoint(2, -1), VlmPoint(3, 3), VlmPoint(7, 3), VlmPoint(8, -1)]))
    print("reshaped:", line.asWkt())
    left = line.singleSidedBuffer(1, 8, VlmGeometry.SideLeft)
    print("left-side buffer area %.3f" % left.area())

    # Vertex queries.
    dist, nearest, after, side = line.closestSegmentWithContext(VlmPointXY(5, 4))
    print("closest segment: squared distance %.1f at %s, before vertex %d, side %d" % (dist, nearest.toString(), after, side))

    square = VlmGeometry.fromRect(VlmRectangle(0, 0, 10, 10))
    print("clipped:", square.clipped(VlmRectangle(5, 5, 20, 20)).asWkt())
    print("densified:", VlmGeometry.fromWkt("LineString (0 0, 10 0)").densifyByDistance(3).asWkt())
    print("smoothed:", VlmGeometry.fromWkt("LineString (0 0, 10 0, 10 10)").smooth().asWkt())
    circle = VlmGeometry.fromWkt("Point (0 0)").buffer(10, 16)
    print("a circle of %d nodes in %d parts of at most 16" % (
        circle.get().nCoordinates(), len(circle.subdivide(16).asGeometryCollection())))
    pole, distance = square.poleOfInaccessibility(0.1)
    print("pole of inaccessibility", pole.asWkt(), "at %.1f from the boundary" % distance)


if __name__ == "__main__":
    main()
