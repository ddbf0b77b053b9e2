"""Feature-based algorithms: the library's feature loop over a Python processFeature, its
defaults, errors crossing into the library, and the context's invalid-geometry handling
through the source flags."""

import pytest

from velm import _core
from velm._core import (VlmFeature, VlmGeometry, VlmProcessingContext, VlmProcessingFeatureBasedAlgorithm,
                        VlmProcessingFeatureSource, VlmProcessingFeedback, VlmFeatureRequest, VlmWkbTypes)

from procutil import FeatureBuffer, point_layer


class Capture(VlmProcessingFeedback):
    def __init__(self):
        super().__init__()
        self.errors = []

    def reportError(self, error, fatalError=False):
        self.errors.append(error)


class Minimal(VlmProcessingFeatureBasedAlgorithm):
    """Only the five required members: copies each feature twice."""

    def name(self):
        return "twice"

    def displayName(self):
        return "Twice"

    def createInstance(self):
        return Minimal()

    def outputName(self):
        return "Doubled"

    def processFeature(self, feature, context, feedback):
        return [VlmFeature(feature), VlmFeature(feature)]


class Failing(Minimal):
    def createInstance(self):
        return Failing()

    def processFeature(self, feature, context, feedback):
        raise ValueError("x")


class WrongResult(Minimal):
    def createInstance(self):
        return WrongResult()

    def processFeature(self, feature, context, feedback):
        return 42


class CountingGeometries(Minimal):
    """Keeps the ids of the features it sees; its sourceFlags may fail."""
    seen = []
    flags_raise = False

    def createInstance(self):
        return type(self)()

    def sourceFlags(self):
        if type(self).flags_raise:
            raise RuntimeError("no flags")
        return VlmProcessingFeatureSource.FlagSkipGeometryValidityChecks

    def processFeature(self, feature, context, feedback):
        type(self).seen.append(feature.id())
        return [VlmFeature(feature)]


def bowtie_layer():
    """Two polygons: a valid square and an invalid self-crossing bow tie."""
    from velm._core import VlmMemoryProviderUtils, VlmFields, VlmCoordinateReferenceSystem
    fields = VlmFields()
    layer = VlmMemoryProviderUtils.createMemoryLayer("polys", fields, VlmWkbTypes.Polygon,
                                                     VlmCoordinateReferenceSystem("EPSG:3857"))
    good = VlmFeature(fields)
    good.setGeometry(VlmGeometry.fromWkt("POLYGON((0 0, 1 0, 1 1, 0 1, 0 0))"))
    bad = VlmFeature(fields)
    bad.setGeometry(VlmGeometry.fromWkt("POLYGON((0 0, 1 1, 1 0, 0 1, 0 0))"))
    assert layer.dataProvider().addFeatures([good, bad])[0]
    return layer


def run(alg, context, layer, **params):
    params.setdefault("INPUT", layer.id())
    params.setdefault("OUTPUT", "memory:")
    feedback = Capture()
    results, ok = alg.run(params, context, feedback)
    return results, ok, feedback


@pytest.fixture
def context():
    return VlmProcessingContext()


def test_abstract_type_refuses_instances():
    with pytest.raises(TypeError):
        VlmProcessingFeatureBasedAlgorithm()


def test_minimal_subclass_runs_with_library_defaults(context):
    layer = point_layer([(1, 2), (3, 4)])
    context.temporaryLayerStore().addMapLayer(layer)
    alg = Minimal().create()
    assert [d.name() for d in alg.parameterDefinitions()] == ["INPUT", "OUTPUT"]
    assert alg.parameterDefinition("OUTPUT").description() == "Doubled"
    results, ok, feedback = run(Minimal(), context, layer)
    assert ok, feedback.errors
    out = context.getMapLayer(results["OUTPUT"])
    assert out.featureCount() == 4
    assert out.wkbType() == VlmWkbTypes.Point and out.crs().authid() == "EPSG:3857"
    assert [f["n"] for f in out.getFeatures()] == [0, 0, 1, 1]


def test_buffer_through_the_feature_loop(context):
    layer = point_layer([(0, 0), (4, 0)])
    context.temporaryLayerStore().addMapLayer(layer)
    results, ok, feedback = run(FeatureBuffer(), context, layer, DISTANCE=1.0)
    assert ok, feedback.errors
    out = context.getMapLayer(results["OUTPUT"])
    assert out.wkbType() == VlmWkbTypes.Polygon
    assert [round(f.geometry().centroid().asPoint().x(), 6) for f in out.getFeatures()] == [0.0, 4.0]


@pytest.mark.parametrize("cls", [Failing, WrongResult])
def test_process_feature_errors_reach_the_caller(context, cls, capfd):
    layer = point_layer([(0, 0)])
    context.temporaryLayerStore().addMapLayer(layer)
    alg = cls().create()
    params = {"INPUT": layer.id(), "OUTPUT": "memory:"}
    with pytest.raises(_core.VlmProcessingException) as info:
        alg.processAlgorithm(params, context, None)
    text = str(info.value)
    if cls is Failing:
        assert text.startswith("Traceback (most recent call last):\n") and text.endswith("ValueError: x\n")
    else:
        assert text.startswith("TypeError") and "processFeature" in text
    assert "Critical: " + text in capfd.readouterr().err
    results, ok, feedback = run(cls(), context, layer)
    assert not ok and feedback.errors
    capfd.readouterr()


def test_unbound_process_feature_is_abstract(context):
    with pytest.raises(TypeError):
        VlmProcessingFeatureBasedAlgorithm.processFeature(Minimal(), VlmFeature(), context, None)


@pytest.mark.parametrize("check, expected_ok, expected_seen", [
    (VlmFeatureRequest.GeometryNoCheck, True, 2),
    (VlmFeatureRequest.GeometrySkipInvalid, True, 1),
    (VlmFeatureRequest.GeometryAbortOnInvalid, False, 1),
])
def test_invalid_geometry_handling_of_the_context(context, check, expected_ok, expected_seen):
    layer = bowtie_layer()
    context.temporaryLayerStore().addMapLayer(layer)
    context.setInvalidGeometryCheck(check)

    # A plain subclass that asks for no flags: the context's handling applies.
    class NoFlags(Minimal):
        seen = []

        def createInstance(self):
            return NoFlags()

        def processFeature(self, feature, context, feedback):
            NoFlags.seen.append(feature.id())
            return [VlmFeature(feature)]

    results, ok, feedback = run(NoFlags(), context, layer)
    assert ok is expected_ok
    assert len(NoFlags.seen) == expected_seen
    if check == VlmFeatureRequest.GeometryAbortOnInvalid:
        assert any("invalid geometry" in e for e in feedback.errors)


def test_skip_flag_turns_checks_off_and_a_failing_flag_keeps_them_on(context, excepthook):
    layer = bowtie_layer()
    context.temporaryLayerStore().addMapLayer(layer)
    context.setInvalidGeometryCheck(VlmFeatureRequest.GeometrySkipInvalid)

    CountingGeometries.seen = []
    CountingGeometries.flags_raise = False
    results, ok, feedback = run(CountingGeometries(), context, layer)
    assert ok and len(CountingGeometries.seen) == 2

    # fails closed: the reimplementation's error is reported and the checks stay on
    CountingGeometries.seen = []
    CountingGeometries.flags_raise = True
    results, ok, feedback = run(CountingGeometries(), context, layer)
    assert ok and len(CountingGeometries.seen) == 1
    assert any(t is RuntimeError for t, _ in excepthook)
    CountingGeometries.flags_raise = False


def test_defaults_of_the_mapping_members():
    alg = Minimal()
    fields = point_layer([]).fields()
    assert VlmProcessingFeatureBasedAlgorithm.outputFields(alg, fields).names() == ["n"]
    assert VlmProcessingFeatureBasedAlgorithm.outputWkbType(alg, VlmWkbTypes.LineString) == VlmWkbTypes.LineString
    assert VlmProcessingFeatureBasedAlgorithm.inputLayerTypes(alg) == [-1]
    assert alg.supportInPlaceEdit(None) is False
    assert alg.supportInPlaceEdit(point_layer([]))
    assert alg.flags() & _core.VlmProcessingAlgorithm.FlagSupportsInPlaceEdits
