"""Processing from Python: a feature-based algorithm in a provider of the application's
registry, run into a memory layer and into a GeoPackage, a model that chains two children,
saved to a file, read back and turned into a Python script.

Run with: scripts/run examples/processing.py
"""

import os
import tempfile

from PyQt5.QtCore import QVariant
from PyQt5.QtWidgets import QApplication

from velm._core import (VlmApplication, VlmCoordinateReferenceSystem, VlmFeature, VlmField, VlmFields,
                        VlmGeometry, VlmMemoryProviderUtils, VlmPointXY, VlmProcessingContext,
                        VlmProcessingFeatureBasedAlgorithm, VlmProcessingFeedback,
                        VlmProcessingModelAlgorithm, VlmProcessingModelChildAlgorithm,
                        VlmProcessingModelChildParameterSource, VlmProcessingModelOutput,
                        VlmProcessingModelParameter, VlmProcessingOutputLayerDefinition,
                        VlmProcessingParameterFeatureSource, VlmProcessingParameterNumber,
                        VlmProcessingProvider, VlmProject, VlmWkbTypes)


class Buffer(VlmProcessingFeatureBasedAlgorithm):
    """Buffers each feature by DISTANCE."""

    def name(self):
        return "buffer"

    def displayName(self):
        return "Buffer"

    def createInstance(self):
        return Buffer()

    def outputName(self):
        return "Buffered"

    def initParameters(self, configuration={}):
        self.addParameter(VlmProcessingParameterNumber("DISTANCE", "Distance", VlmProcessingParameterNumber.Double, 1.0, minValue=0))

    def outputWkbType(self, inputWkbType):
        # A buffer is a polygon, of several parts where the input has several: a multi-part
        # input gets a MultiPolygon output, which takes single polygons too. An output that
        # cannot take a feature makes the run fail.
        return VlmWkbTypes.MultiPolygon if VlmWkbTypes.isMultiType(inputWkbType) else VlmWkbTypes.Polygon

    def prepareAlgorithm(self, parameters, context, feedback):
        self.distance = self.parameterAsDouble(parameters, "DISTANCE", context)
        return True

    def processFeature(self, feature, context, feedback):
        out = VlmFeature(feature)
        out.setGeometry(feature.geometry().buffer(self.distance, 8))
        return [out]


class ExampleProvider(VlmProcessingProvider):
    def id(self):
        return "example"

    def name(self):
        return "Example algorithms"

    def loadAlgorithms(self):
        self.addAlgorithm(Buffer())


class Printer(VlmProcessingFeedback):
    def pushInfo(self, info):
        print("  info:", info)

    def reportError(self, error, fatalError=False):
        print("  error:", error.strip().splitlines()[-1])


app = QApplication([])
registry = VlmApplication.processingRegistry()
registry.addProvider(ExampleProvider())
print("algorithms:", [a.id() for a in registry.algorithms()])

fields = VlmFields()
fields.append(VlmField("name", QVariant.String))
points = VlmMemoryProviderUtils.createMemoryLayer("towns", fields, VlmWkbTypes.Point, VlmCoordinateReferenceSystem("EPSG:3857"))
features = []
for name, x, y in [("north", 0, 100), ("south", 0, -100), ("east", 100, 0)]:
    f = VlmFeature(fields)
    f.setAttribute("name", name)
    f.setGeometry(VlmGeometry.fromPointXY(VlmPointXY(x, y)))
    features.append(f)
points.dataProvider().addFeatures(features)

project = VlmProject()
project.addMapLayer(points)
context = VlmProcessingContext()
context.setProject(project)
feedback = Printer()

# into a memory layer that is added to the project when the run completes
alg = registry.algorithmById("example:buffer")
output = VlmProcessingOutputLayerDefinition("memory:", project)
output.destinationName = "towns buffered"
results, ok = alg.run({"INPUT": points.id(), "DISTANCE": 10, "OUTPUT": output}, context, feedback)
layer = project.mapLayer(results["OUTPUT"])
print("memory run:", ok, layer.name(), layer.featureCount(), "features, area",
      round(sum(f.geometry().area() for f in layer.getFeatures()), 1))

# into a GeoPackage
folder = tempfile.mkdtemp()
path = os.path.join(folder, "buffered.gpkg")
results, ok = alg.run({"INPUT": points.id(), "DISTANCE": 5, "OUTPUT": path}, context, feedback)
print("file run:", ok, os.path.basename(results["OUTPUT"]), os.path.getsize(path) > 0)

# a value out of range is refused before anything runs
results, ok = alg.run({"INPUT": points.id(), "DISTANCE": -1, "OUTPUT": "memory:"}, context, feedback)
print("negative distance accepted:", ok)

# a model: buffer by DIST, then buffer the result by 1 + @DIST
model = VlmProcessingModelAlgorithm("double buffer", "examples", "examples")
model.addModelParameter(VlmProcessingParameterFeatureSource("INPUT", "Input"), VlmProcessingModelParameter("INPUT"))
model.addModelParameter(VlmProcessingParameterNumber("DIST", "Distance", VlmProcessingParameterNumber.Double, 1.0),
                        VlmProcessingModelParameter("DIST"))
first = VlmProcessingModelChildAlgorithm("example:buffer")
first.setChildId("first")
first.addParameterSources("INPUT", [VlmProcessingModelChildParameterSource.fromModelParameter("INPUT")])
first.addParameterSources("DISTANCE", [VlmProcessingModelChildParameterSource.fromModelParameter("DIST")])
model.addChildAlgorithm(first)
second = VlmProcessingModelChildAlgorithm("example:buffer")
second.setChildId("second")
second.addParameterSources("INPUT", [VlmProcessingModelChildParameterSource.fromChildOutput("first", "OUTPUT")])
second.addParameterSources("DISTANCE", [VlmProcessingModelChildParameterSource.fromExpression("1 + @DIST")])
result = VlmProcessingModelOutput("result", "Result")
result.setChildOutputName("OUTPUT")
second.setModelOutputs({"result": result})
model.addChildAlgorithm(second)

model_path = os.path.join(folder, "double.model")
model.toFile(model_path)
loaded = VlmProcessingModelAlgorithm()
print("model read back:", loaded.fromFile(model_path), sorted(loaded.childAlgorithms()))
results, ok = loaded.run({"INPUT": points.id(), "DIST": 2, "second:result": "memory:"}, context, feedback)
print("model run:", ok, context.getMapLayer(results["second:result"]).featureCount(), "features")

code = model.asPythonCode()
namespace = {}
exec(code, namespace)
print("generated script defines:", [k for k in namespace if k.startswith("Double")])
