"""Features and fields: a field collection, features with attributes and geometries, a spatial
index over them, geometry operations through GEOS, and a memory layer filtered by a filter
provider, filtered by expression, ordered and materialized into a new layer.

Run with the build tree on the path: scripts/run examples/features.py
"""

from PyQt5.QtCore import QVariant

from velm._core import (VlmFeature, VlmFeatureFilterProvider, VlmFeatureRequest, VlmField, VlmFields,
                        VlmGeometry, VlmPointXY, VlmRectangle, VlmSpatialIndex, VlmVectorLayer)


class LargeCities(VlmFeatureFilterProvider):
    """Restricts every request to the cities whose ids it is given."""

    def __init__(self, fids):
        super().__init__()
        self.fids = fids

    def filterFeatures(self, layer, featureRequest):
        featureRequest.setFilterFids(self.fids)

    def clone(self):
        return LargeCities(self.fids)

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

    # A memory layer is a feature source and a feature sink.
    layer = VlmVectorLayer("Point?crs=epsg:4326&field=name:string&field=population:integer",
                           "cities", "memory")
    layer.dataProvider().addFeatures(features)
    print("layer", layer.name(), "holds", layer.featureCount(), "features")

    # A filter provider adds its filters to a request in place, before the features are fetched.
    provider = LargeCities([f.id() for f in features if f["population"] and f["population"] > 3000000])
    request = VlmFeatureRequest()
    provider.filterFeatures(layer, request)
    print("large cities:", [f["name"] for f in layer.getFeatures(request)])

    # Requests filter by expression and order the features they return.
    request = VlmFeatureRequest().setFilterExpression("population IS NOT NULL").addOrderBy("population", False)
    print("by population:", [f["name"] for f in layer.getFeatures(request)])

    # materialize() runs a request into a new memory layer.
    north = layer.materialize(VlmFeatureRequest(VlmRectangle(-10, 50, 20, 60)).setSubsetOfAttributes([0]))
    print("north of 50:", north.fields().names(), [f["name"] for f in north.getFeatures()])


if __name__ == "__main__":
    main()
