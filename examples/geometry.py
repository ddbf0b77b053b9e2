"""The geometry model: geometries read from WKT, their rings, parts and vertices, their
measures and bounding boxes, the WKB and GeoJSON forms, and the child access that the
library's own geometries offer as well.

Run with the build tree on the path: scripts/run examples/geometry.py
"""

from velm._core import (VlmConstWkbPtr, VlmGeometry, VlmLineString, VlmMultiPoint, VlmPoint,
                        VlmPolygon, VlmWkbTypes)


def main():
    polygon = VlmPolygon()
    polygon.fromWkt("Polygon ((0 0, 10 0, 10 10, 0 10, 0 0), (2 2, 3 2, 3 3, 2 2))")
    print(polygon.asWkt())
    print("area %.1f, perimeter %.3f, %d interior ring(s), bounding box %s" % (
        polygon.area(), polygon.perimeter(), polygon.numInteriorRings(),
        polygon.boundingBox().toString(1)))
    # A ring handed out as a curve comes back with its own type.
    print("exterior ring is a", type(polygon.exteriorRing()).__name__)
    # Every interior ring replaced at once: the polygon takes the rings of the list.
    polygon.setInteriorRings([VlmLineString([1, 2, 2, 1], [1, 1, 2, 1]),
                              VlmLineString([5, 7, 7, 5], [5, 5, 7, 5])])
    print("after setInteriorRings: %d interior rings, area %.1f" % (
        polygon.numInteriorRings(), polygon.area()))

    line = VlmLineString()
    line.fromWkt("LineStringZ (0 0 1, 1 1 2, 2 0 3)")
    print(VlmWkbTypes.displayString(line.wkbType()), "with", len(line), "vertices; last:", line[-1])
    for vertex in line.vertices():
        print("  vertex", vertex.x(), vertex.y(), vertex.z())
    print("GeoJSON:", line.asJson())

    # WKB round trip through a byte buffer.
    copy = VlmLineString()
    copy.fromWkb(VlmConstWkbPtr(bytes(line.asWkb())))
    print("WKB round trip equal:", copy == line)

    points = VlmMultiPoint()
    for x, y in [(0, 0), (5, 5), (10, 0)]:
        points.addGeometry(VlmPoint(x, y))
    print(points.asWkt(), "centroid", points.centroid().asWkt())

    # A geometry that the library made answers the child access too.
    holder = VlmGeometry.fromWkt("MultiPoint ((1 2), (3 4))")
    multi = holder.constGet()
    print(type(multi).__name__, "with", multi.childCount(), "children; second:",
          multi.childGeometry(1).asWkt())


if __name__ == "__main__":
    main()
