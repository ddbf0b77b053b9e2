"""The processing framework's overhead: a feature-based Python algorithm that buffers
100 000 points into a GeoPackage, against the same loop written directly with the API in a
plain script (read the points, buffer each in Python, add each to a GeoPackage sink).

Both write the same file format through the same sink; the ratio is what the framework adds
(parameter evaluation, the library's feature loop calling back into Python for every
feature, progress and cancellation checks).
"""

import os
import shutil
import tempfile
import time

from PyQt5.QtCore import QVariant
from PyQt5.QtWidgets import QApplication

from velm._core import (VlmCoordinateReferenceSystem, VlmFeature, VlmFeatureSink, VlmField, VlmFields, VlmGeometry,
                        VlmMemoryProviderUtils, VlmPointXY, VlmProcessingContext, VlmProcessingFeatureBasedAlgorithm,
                        VlmProcessingParameterNumber, VlmProcessingUtils, VlmWkbTypes)

N = 100000
ROUNDS = 3


class Buffer(VlmProcessingFeatureBasedAlgorithm):
    def name(self):
        return "buffer"

    def displayName(self):
        return "Buffer"

    def createInstance(self):
        return Buffer()

    def outputName(self):
        return "Buffered"

    def initParameters(self, configuration={}):
        self.addParameter(VlmProcessingParameterNumber("DISTANCE", "Distance", VlmProcessingParameterNumber.Double, 1.0))

    def outputWkbType(self, inputWkbType):
        return VlmWkbTypes.Polygon

    def prepareAlgorithm(self, parameters, context, feedback):
        self.distance = self.parameterAsDouble(parameters, "DISTANCE", context)
        return True

    def processFeature(self, feature, context, feedback):
        feature.setGeometry(feature.geometry().buffer(self.distance, 4))
        return [feature]


def make_points():
    fields = VlmFields()
    fields.append(VlmField("n", QVariant.Int))
    layer = VlmMemoryProviderUtils.createMemoryLayer("points", fields, VlmWkbTypes.Point, VlmCoordinateReferenceSystem("EPSG:3857"))
    features = []
    for i in range(N):
        f = VlmFeature(fields)
        f.setAttribute(0, i)
        f.setGeometry(VlmGeometry.fromPointXY(VlmPointXY(i % 1000, i // 1000)))
        features.append(f)
    layer.dataProvider().addFeatures(features)
    return layer


def with_framework(layer, context, path):
    results, ok = Buffer().run({"INPUT": layer.id(), "DISTANCE": 0.4, "OUTPUT": path}, context, None)
    assert ok


def plain_script(layer, context, path):
    sink, dest = VlmProcessingUtils.createFeatureSink(path, context, layer.fields(), VlmWkbTypes.Polygon, layer.crs())
    for feature in layer.getFeatures():
        feature.setGeometry(feature.geometry().buffer(0.4, 4))
        sink.addFeature(feature, VlmFeatureSink.FastInsert)
    del sink


def main():
    app = QApplication.instance() or QApplication([])
    layer = make_points()
    context = VlmProcessingContext()
    context.temporaryLayerStore().addMapLayer(layer)
    folder = tempfile.mkdtemp()
    best = {"framework": float("inf"), "plain": float("inf")}
    try:
        for r in range(ROUNDS):
            for name, fn in (("framework", with_framework), ("plain", plain_script)):
                path = os.path.join(folder, "%s_%d.gpkg" % (name, r))
                start = time.perf_counter()
                fn(layer, context, path)
                best[name] = min(best[name], time.perf_counter() - start)
    finally:
        shutil.rmtree(folder)
    ratio = best["framework"] / best["plain"]
    print("%-48s ours %9.3f s   plain %9.3f s   ratio %.2f" % (
        "buffer %d points into a GeoPackage:" % N, best["framework"], best["plain"], ratio), flush=True)
    return ratio


if __name__ == "__main__":
    main()
