"""The processing context (settings, callbacks, layers to load), processing feedback, feature
sources under a context, and the processing flag sets."""

import gc

import pytest
from velm._core import (Velm, VlmApplication, VlmCoordinateReferenceSystem, VlmCoordinateTransformContext,
                        VlmFeatureRequest, VlmProcessingAlgorithm, VlmProcessingContext, VlmProcessingFeatureSource,
                        VlmProcessingFeedback, VlmProcessingMultiStepFeedback, VlmProcessingUtils, VlmProject)

from procutil import point_layer


def test_new_context_defaults():
    c = VlmProcessingContext()
    assert not c.flags() and int(c.flags()) == 0
    assert c.project() is None and c.feedback() is None
    assert c.defaultEncoding() == ""
    assert c.invalidGeometryCheck() == VlmFeatureRequest.GeometryNoCheck
    assert c.layersToLoadOnCompletion() == {}
    with pytest.raises(TypeError):
        c.setFlags(0)


def test_project_and_feedback_are_guarded():
    c = VlmProcessingContext()
    project = VlmProject()
    feedback = VlmProcessingFeedback()
    c.setProject(project)
    c.setFeedback(feedback)
    assert c.project() is project and c.feedback() is feedback
    c.setProject(None)
    assert c.project() is None
    c.setProject(project)
    del project, feedback
    gc.collect()
    assert c.project() is None and c.feedback() is None


def test_copy_thread_safe_settings_leaves_results_behind():
    a = VlmProcessingContext()
    a.setDefaultEncoding("latin1")
    feedback = VlmProcessingFeedback()
    a.setFeedback(feedback)
    a.addLayerToLoadOnCompletion("x", VlmProcessingContext.LayerDetails("X", None))
    layer = point_layer([(0, 0)])
    a.temporaryLayerStore().addMapLayer(layer)
    b = VlmProcessingContext()
    b.copyThreadSafeSettings(a)
    assert b.defaultEncoding() == "latin1" and b.feedback() is feedback
    assert b.layersToLoadOnCompletion() == {} and b.temporaryLayerStore().count() == 0
    b.takeResultsFrom(a)
    assert list(b.layersToLoadOnCompletion()) == ["x"] and b.getMapLayer(layer.id()) is layer
    assert a.temporaryLayerStore().count() == 0


def test_layer_details_entry_is_shared_with_the_context():
    c = VlmProcessingContext()
    assert not c.willLoadLayerOnCompletion("x")
    c.layerToLoadOnCompletionDetails("x").name = "y"
    assert c.willLoadLayerOnCompletion("x")
    details = c.layersToLoadOnCompletion()["x"]
    assert (details.name, details.outputName, details.layerTypeHint, details.project) == ("y", "", VlmProcessingUtils.UnknownType, None)


class Errors(VlmProcessingFeedback):
    def __init__(self):
        super().__init__()
        self.errors = []

    def reportError(self, error, fatalError=False):
        self.errors.append((error, fatalError))


def reprojected(context, layer):
    source = VlmProcessingFeatureSource(layer, context)
    request = VlmFeatureRequest()
    request.setDestinationCrs(VlmCoordinateReferenceSystem("EPSG:3857"), VlmCoordinateTransformContext())
    return [f.id() for f in source.getFeatures(request)]


def test_transform_errors_reach_the_feedback_or_a_python_callback():
    # a latitude beyond the pole cannot be projected
    layer = point_layer([(0, 0), (0, 95)], crs="EPSG:4326")
    context = VlmProcessingContext()
    reprojected(context, layer)  # no feedback: nothing reported
    feedback = Errors()
    context.setFeedback(feedback)
    ids = reprojected(context, layer)
    bad = ids[1]
    assert feedback.errors == [("Encountered a transform error when reprojecting feature with id %d." % bad, False)]

    seen = []
    context.setTransformErrorCallback(lambda f: seen.append(f.id()))
    gc.collect()
    reprojected(context, layer)
    assert seen == [bad] and len(feedback.errors) == 1


def test_a_raising_callback_is_printed_and_cleared(excepthook):
    layer = point_layer([(0, 0), (0, 95)], crs="EPSG:4326")
    context = VlmProcessingContext()

    def fail(feature):
        raise ValueError("callback failed")

    context.setTransformErrorCallback(fail)
    assert len(reprojected(context, layer)) == 2
    assert [t for t, _ in excepthook] == [ValueError]
    with pytest.raises(TypeError):
        context.setTransformErrorCallback(callback=fail)


def test_feedback_logs_to_the_message_log(qapp):
    log = VlmApplication.messageLog()
    seen = []
    log.messageReceived[str, str, Velm.MessageLevel].connect(lambda m, t, level: seen.append((m, t, int(level))))
    f = VlmProcessingFeedback()
    f.pushInfo("hello")
    f.reportError("bad", True)
    f.reportError("worse")
    f.setProgressText("ignored")
    assert seen == [("hello", "Processing", 0), ("bad", "Processing", 2), ("worse", "Processing", 2)]


def test_multi_step_feedback_scales_progress():
    parent = VlmProcessingFeedback()
    child = VlmProcessingMultiStepFeedback(4, parent)
    child.setCurrentStep(2)
    child.setProgress(50)
    assert parent.progress() == 62.5
    with pytest.raises(TypeError):
        child.reportError("only the error")
    VlmProcessingMultiStepFeedback(2, None).reportError("nowhere", False)


def test_feature_source_ownership_and_flags():
    layer = point_layer([(0, 0), (1, 1)])
    context = VlmProcessingContext()
    source = VlmProcessingFeatureSource(layer, context)
    assert source.featureCount() == 2
    assert sorted(source.allFeatureIds()) == sorted(layer.allFeatureIds())
    assert isinstance(source.uniqueValues(0), set)
    request = VlmFeatureRequest()
    assert len(list(source.getFeatures(request, VlmProcessingFeatureSource.FlagSkipGeometryValidityChecks))) == 2
    assert len(list(source.getFeatures(request, VlmProcessingFeatureSource.Flags(2)))) == 2
    with pytest.raises(TypeError):
        source.getFeatures(request, 2)
    # a layer that a store owns cannot be taken over
    context.temporaryLayerStore().addMapLayer(layer)
    with pytest.raises(ValueError):
        VlmProcessingFeatureSource(layer, context, True)
    own = point_layer([(5, 5)])
    taken = VlmProcessingFeatureSource(own, context, True)
    del own
    gc.collect()
    assert taken.featureCount() == 1 and taken.sourceName() == "points"


@pytest.mark.parametrize("flags_type", [VlmProcessingAlgorithm.Flags, VlmProcessingContext.Flags, VlmProcessingFeatureSource.Flags])
def test_flag_sets(flags_type):
    assert not flags_type() and int(flags_type()) == 0
    assert int(flags_type(2) | 1) == 3
    f = flags_type(2)
    same = f
    f |= 1
    assert f is same and int(f) == 3
    assert int(~flags_type(0)) == -1 and hash(~flags_type(0)) == 4294967295


def test_or_of_members():
    assert isinstance(VlmProcessingAlgorithm.FlagHideFromToolbox | VlmProcessingAlgorithm.FlagCanCancel, VlmProcessingAlgorithm.Flags)
    assert type(VlmProcessingFeatureSource.FlagSkipGeometryValidityChecks | VlmProcessingFeatureSource.FlagSkipGeometryValidityChecks) is int
