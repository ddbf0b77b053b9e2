"""Python algorithms and providers shared by the processing tests."""

from velm._core import (VlmFeature, VlmField, VlmFields, VlmGeometry, VlmMemoryProviderUtils,
                        VlmPointXY, VlmProcessingAlgorithm, VlmProcessingFeatureBasedAlgorithm,
                        VlmProcessingParameterFeatureSink, VlmProcessingParameterFeatureSource,
                        VlmProcessingFeedback, VlmProcessingParameterNumber, VlmProcessingProvider,
                        VlmCoordinateReferenceSystem, VlmWkbTypes)
from PyQt5.QtCore import QVariant


class Feedback(VlmProcessingFeedback):
    """Feedback that keeps the errors reported to it, and apart the fatal ones."""

    def __init__(self):
        super().__init__()
        self.errors = []
        self.fatal = []

    def reportError(self, error, fatalError=False):
        self.errors.append(error)
        if fatalError:
            self.fatal.append(error)


def point_layer(points, name="points", crs="EPSG:3857"):
    """A memory point layer (EPSG:3857 by default) with an integer field 'n' (the point's index)."""
    fields = VlmFields()
    fields.append(VlmField("n", QVariant.Int))
    layer = VlmMemoryProviderUtils.createMemoryLayer(name, fields, VlmWkbTypes.Point,
                                                     VlmCoordinateReferenceSystem(crs))
    features = []
    for i, (x, y) in enumerate(points):
        f = VlmFeature(fields)
        f.setAttribute("n", i)
        f.setGeometry(VlmGeometry.fromPointXY(VlmPointXY(x, y)))
        features.append(f)
    assert layer.dataProvider().addFeatures(features)[0]
    return layer


class BufferAlgorithm(VlmProcessingAlgorithm):
    """Buffers every feature of INPUT by DISTANCE into OUTPUT."""

    def name(self):
        return "buffer"

    def displayName(self):
        return "Buffer"

    def createInstance(self):
        return BufferAlgorithm()

    def initAlgorithm(self, configuration={}):
        self.addParameter(VlmProcessingParameterFeatureSource("INPUT", "Input"))
        self.addParameter(VlmProcessingParameterNumber(
            "DISTANCE", "Distance", VlmProcessingParameterNumber.Double, 1.0, minValue=0.0))
        self.addParameter(VlmProcessingParameterFeatureSink("OUTPUT", "Buffered"))

    def processAlgorithm(self, parameters, context, feedback):
        source = self.parameterAsSource(parameters, "INPUT", context)
        distance = self.parameterAsDouble(parameters, "DISTANCE", context)
        sink, dest = self.parameterAsSink(parameters, "OUTPUT", context, source.fields(),
                                          VlmWkbTypes.Polygon, source.sourceCrs())
        total = max(source.featureCount(), 1)
        for i, f in enumerate(source.getFeatures()):
            if feedback is not None and feedback.isCanceled():
                break
            out = VlmFeature(f)
            out.setGeometry(f.geometry().buffer(distance, 8))
            sink.addFeature(out)
            if feedback is not None:
                feedback.setProgress(100.0 * (i + 1) / total)
        del sink
        return {"OUTPUT": dest}


class Copy(VlmProcessingFeatureBasedAlgorithm):
    """Copies each feature of INPUT into OUTPUT."""

    def name(self):
        return 'copy'

    def displayName(self):
        return 'Copy'

    def createInstance(self):
        return Copy()

    def outputName(self):
        return 'Copied'

    def processFeature(self, feature, context, feedback):
        return [VlmFeature(feature)]


class FeatureBuffer(VlmProcessingFeatureBasedAlgorithm):
    """The feature-based form: buffers each feature by DISTANCE."""

    def name(self):
        return "fbuffer"

    def displayName(self):
        return "Feature buffer"

    def createInstance(self):
        return FeatureBuffer()

    def outputName(self):
        return "Buffered"

    def initParameters(self, configuration={}):
        self.addParameter(VlmProcessingParameterNumber(
            "DISTANCE", "Distance", VlmProcessingParameterNumber.Double, 1.0))

    def outputWkbType(self, inputWkbType):
        return VlmWkbTypes.Polygon

    def prepareAlgorithm(self, parameters, context, feedback):
        self.distance = self.parameterAsDouble(parameters, "DISTANCE", context)
        return True

    def processFeature(self, feature, context, feedback):
        out = VlmFeature(feature)
        out.setGeometry(feature.geometry().buffer(self.distance, 8))
        return [out]


class Provider(VlmProcessingProvider):
    """A provider of the given algorithm classes under the id given."""

    def __init__(self, provider_id="testprov", classes=(BufferAlgorithm, FeatureBuffer)):
        super().__init__()
        self._id = provider_id
        self._classes = classes

    def id(self):
        return self._id

    def name(self):
        return "Test provider " + self._id

    def loadAlgorithms(self):
        for cls in self._classes:
            self.addAlgorithm(cls())
