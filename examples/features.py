"""Features and fields: a field collection, features with attributes and geometries, a spatial
index over them, and geometry operations through GEOS.

Run with the build tree on the path: scripts/run examples/features.py
"""

from PyQt5.QtCore import QVariant

from velm._core import (VlmFeature, VlmField, VlmFields, VlmGeometry, VlmPointXY, VlmRectangle,
                        VlmSpatialIndex)

CITIES = [("Paris", 2148000, 2.35, 48.85), ("London", 8982000, -0.13, 51.51),
          ("Berlin", 3645000, 13.40, 52.52), ("Madrid", 3223000, -3.70, 40.42),
          ("Rome", None, 12.50, 41.90)]


def main():
    fields = VlmFields()
    fields.append(VlmField("name", QVariant.String))
    fields.append(VlmField("population", QVariant.Int))

    features = []
    for fid, (name, population, x, y) in enumerate(CITIES, start=1):
        f = VlmFeature(fields, fid)
        f["name"] = name
        f["population"] = population  # None is stored as a null value
        f.setGeometry(VlmGeometry.fromPointXY(VlmPointXY(x, y)))
        features.append(f)

    for f in features:
        pop = f["population"]
        print("%-7s %-28s population %s" % (f["name"], f.geometry().asWkt(2),
                                           "unknown" if isinstance(pop, QVariant) else pop))
    try:
        features[0]["area"]
    except KeyError as e:
        print("no such field:", e)

    index = VlmSpatialIndex()
    for f in features:
        index.addFeature(f)
    box = VlmRectangle(-5, 45, 5, 55)
    print("in", box.toString(0), ":", sorted(features[i - 1]["name"] for i in index.intersects(box)))
    nearest = index.nearestNeighbor(VlmPointXY(10, 45), 2)
    print("two nearest to (10, 45):", [features[i - 1]["name"] for i in nearest])

    # Geometry operations go through GEOS.
    europe = VlmGeometry.fromWkt("Polygon ((-10 35, 20 35, 20 60, -10 60, -10 35))")
    buffered = features[0].geometry().buffer(5, 16)
    print("buffer of Paris: area %.1f, intersects Europe: %s" % (
        buffered.area(), buffered.intersects(europe)))
    print("clipped to Europe:", buffered.intersection(europe).boundingBox().toString(1))


if __name__ == "__main__":
    main()
