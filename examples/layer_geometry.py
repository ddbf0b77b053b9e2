"""Memory layers feeding geometry work: a new polygon kept clear of the existing ones, a trace
along the features of a line layer, and a histogram of a field and an expression.

Run with the build tree on the path: scripts/run examples/layer_geometry.py
"""

from velm._core import (VlmFeature, VlmGeometry, VlmHistogram, VlmPointXY, VlmTracer,
                        VlmVectorLayer)


def memory_layer(uri, wkts):
    layer = VlmVectorLayer(uri, "example", "memory")
    for i, wkt in enumerate(wkts):
        f = VlmFeature(layer.fields())
        f.setGeometry(VlmGeometry.fromWkt(wkt))
        if layer.fields().count():
            f.setAttributes([float(i * i)])
        layer.dataProvider().addFeature(f)
    return layer


def main():
    # A new parcel drawn over an existing one is cut back to the free land.
    parcels = memory_layer("polygon?crs=epsg:3857&field=size:double",
                           ["Polygon ((0 0, 6 0, 6 10, 0 10, 0 0))", "Polygon ((6 0, 9 0, 9 4, 6 4, 6 0))"])
    new = VlmGeometry.fromWkt("Polygon ((4 0, 12 0, 12 10, 4 10, 4 0))")
    code = new.avoidIntersections([parcels])
    print("avoid intersections:", code, new.asWkt(0), "area", new.area())

    # A trace from one end of a road network to the other, and the tracer's graph going stale
    # when a road is added.
    roads = memory_layer("linestring?crs=epsg:3857",
                         ["LineString (0 0, 10 0)", "LineString (10 0, 10 10)", "LineString (0 0, 0 20, 10 10)"])
    tracer = VlmTracer()
    tracer.setLayers([roads])
    path, error = tracer.findShortestPath(VlmPointXY(0, 0), VlmPointXY(10, 10))
    print("trace:", [(p.x(), p.y()) for p in path], error == VlmTracer.ErrNone)
    shortcut = VlmFeature()
    shortcut.setGeometry(VlmGeometry.fromWkt("LineString (0 0, 10 10)"))
    roads.startEditing()
    roads.addFeature(shortcut)
    print("graph kept after an edit:", tracer.isInitialized())
    path, error = tracer.findShortestPath(VlmPointXY(0, 0), VlmPointXY(10, 10))
    print("trace after the edit:", [(p.x(), p.y()) for p in path])
    roads.commitChanges()

    # Histograms of the parcels' size field and of an expression over it.
    h = VlmHistogram()
    h.setValues(parcels, "size")
    print("size edges:", h.binEdges(2), "counts:", h.counts(2))
    h.setValues(parcels, '"size" * 10 + 1')
    print("expression edges:", h.binEdges(2), "counts:", h.counts(2))


if __name__ == "__main__":
    main()
