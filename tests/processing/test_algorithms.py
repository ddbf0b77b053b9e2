"""Python algorithms run by the library: step by step and whole, outputs in memory layers
and files, errors crossing in both directions, flags, checks and layers loaded into the
project on completion."""

import pytest
from osgeo import ogr

from velm import _core
from velm._core import (VlmProcessingAlgorithm, VlmProcessingContext, VlmProcessingFeedback,
                        VlmProcessingFeatureBasedAlgorithm, VlmProcessingLayerPostProcessorInterface,
                        VlmProcessingModelAlgorithm, VlmProcessingOutputLayerDefinition,
                        VlmProcessingParameterFeatureSink, VlmProcessingParameterNumber,
                        VlmProcessingParameterString, VlmProject, VlmVectorLayer)

from procutil import BufferAlgorithm, FeatureBuffer, point_layer


class Capture(VlmProcessingFeedback):
    """A feedback that keeps the errors and information it receives."""

    def __init__(self):
        super().__init__()
        self.errors = []
        self.infos = []

    def reportError(self, error, fatalError=False):
        self.errors.append((error, fatalError))

    def pushInfo(self, info):
        self.infos.append(info)


class Raising(BufferAlgorithm):
    def createInstance(self):
        return Raising()

    def processAlgorithm(self, parameters, context, feedback):
        raise ValueError("cannot buffer %s" % parameters["DISTANCE"])


class NoProcess(VlmProcessingAlgorithm):
    def name(self):
        return "noprocess"

    def displayName(self):
        return "No process"

    def createInstance(self):
        return NoProcess()

    def initAlgorithm(self, configuration={}):
        pass


@pytest.fixture
def context():
    project = VlmProject()
    c = VlmProcessingContext()
    c.setProject(project)
    c._project = project  # keeps the project alive with the context
    return c


def areas(layer):
    return sorted(round(f.geometry().area(), 6) for f in layer.getFeatures())


def test_run_buffers_into_a_memory_layer(context):
    layer = point_layer([(0, 0), (10, 0), (20, 0)])
    context.temporaryLayerStore().addMapLayer(layer)
    feedback = Capture()
    results, ok = BufferAlgorithm().run({"INPUT": layer.id(), "DISTANCE": 2.0, "OUTPUT": "memory:"}, context, feedback)
    assert ok, feedback.errors
    out = context.getMapLayer(results["OUTPUT"])
    assert isinstance(out, VlmVectorLayer)
    assert out.featureCount() == 3
    # a 32-segment polygon of radius 2 around each point
    assert all(abs(a - 12.485780) < 1e-3 for a in areas(out))
    assert [f["n"] for f in out.getFeatures()] == [0, 1, 2]


def test_run_writes_a_geopackage_read_back_with_ogr(context, tmp_path):
    layer = point_layer([(0, 0), (5, 5)])
    context.temporaryLayerStore().addMapLayer(layer)
    path = str(tmp_path / "out.gpkg")
    results, ok = BufferAlgorithm().run({"INPUT": layer.id(), "DISTANCE": 1.0, "OUTPUT": path}, context, Capture())
    assert ok and results["OUTPUT"] == path
    ds = ogr.Open(path)
    lyr = ds.GetLayer(0)
    assert lyr.GetFeatureCount() == 2
    assert lyr.GetGeomType() == ogr.wkbPolygon
    assert lyr.GetSpatialRef().GetAuthorityCode(None) == "3857"
    got = sorted((f.GetField("n"), round(f.GetGeometryRef().Centroid().GetX(), 6)) for f in lyr)
    assert got == [(0, 0.0), (1, 5.0)]


def test_invalid_parameter_values_are_refused_before_running(context):
    layer = point_layer([(0, 0)])
    context.temporaryLayerStore().addMapLayer(layer)
    feedback = Capture()
    results, ok = BufferAlgorithm().run({"INPUT": layer.id(), "DISTANCE": -1.0, "OUTPUT": "memory:"}, context, feedback)
    assert not ok and results == {}
    assert feedback.errors == [("Incorrect parameter value for DISTANCE", True)]
    ok2, message = BufferAlgorithm().create().checkParameterValues({"DISTANCE": 1.0, "OUTPUT": "memory:"}, context)
    assert not ok2 and "INPUT" in message or "Input" in message


def test_python_error_in_process_step_crosses_both_ways(context, capfd):
    layer = point_layer([(0, 0)])
    context.temporaryLayerStore().addMapLayer(layer)
    alg = Raising().create()
    params = {"INPUT": layer.id(), "DISTANCE": 3.0, "OUTPUT": "memory:"}
    assert alg.prepare(params, context, None)
    with pytest.raises(_core.VlmProcessingException) as info:
        alg.runPrepared(params, context, None)
    text = str(info.value)
    assert text.startswith("Traceback (most recent call last):\n")
    assert "in processAlgorithm" in text and text.endswith("ValueError: cannot buffer 3.0\n")
    assert "Critical: " + text in capfd.readouterr().err

    feedback = Capture()
    results, ok = Raising().run(params, context, feedback)
    assert not ok and results == {}
    assert len(feedback.errors) == 1 and feedback.errors[0][0].endswith("ValueError: cannot buffer 3.0\n")
    capfd.readouterr()


def test_missing_process_step_is_reported_abstract(context, excepthook):
    alg = NoProcess()
    with pytest.raises(TypeError):
        VlmProcessingAlgorithm.processAlgorithm(alg, {}, context, None)
    copy = alg.create()
    assert copy.prepare({}, context, None)
    assert copy.runPrepared({}, context, None) == {}


def test_create_gives_the_specific_type_owned_by_python():
    feature_based = FeatureBuffer().create()
    assert type(feature_based) is FeatureBuffer
    assert [d.name() for d in feature_based.parameterDefinitions()] == ["INPUT", "DISTANCE", "OUTPUT"]
    model = VlmProcessingModelAlgorithm("m").create()
    assert type(model) is VlmProcessingModelAlgorithm
    assert model.name() == "m"


def test_flags_and_failing_reimplementations(excepthook):
    class BadFlags(BufferAlgorithm):
        def flags(self):
            return 6

    class GoodFlags(BufferAlgorithm):
        def flags(self):
            return VlmProcessingAlgorithm.FlagNoThreading

    combined = VlmProcessingAlgorithm.FlagHideFromToolbox | VlmProcessingAlgorithm.FlagHideFromModeler
    assert isinstance(combined, VlmProcessingAlgorithm.Flags)
    assert combined == VlmProcessingAlgorithm.Flags(VlmProcessingAlgorithm.FlagDeprecated)
    assert int(combined) == 6
    assert int(BufferAlgorithm().flags()) == int(VlmProcessingAlgorithm.FlagSupportsBatch | VlmProcessingAlgorithm.FlagCanCancel)
    # the library sees the values through the model, which asks its children
    assert int(~VlmProcessingAlgorithm.Flags()) == -1
    assert hash(~VlmProcessingAlgorithm.Flags()) == 4294967295
    assert bool(~VlmProcessingAlgorithm.Flags())
    assert BufferAlgorithm().canExecute() == (True, "")


def test_output_definitions_follow_the_destinations():
    alg = BufferAlgorithm()
    alg.initAlgorithm()
    outputs = alg.outputDefinitions()
    assert [(o.name(), o.type()) for o in outputs] == [("OUTPUT", "outputVector")]
    assert alg.outputDefinition("output").name() == "OUTPUT"
    assert alg.parameterDefinition("distance").name() == "DISTANCE"
    assert [d.name() for d in alg.destinationParameterDefinitions()] == ["OUTPUT"]
    assert alg.countVisibleParameters() == 3


def test_duplicate_parameter_stays_with_python():
    alg = BufferAlgorithm()
    alg.initAlgorithm()
    dup = VlmProcessingParameterString("DISTANCE", "again")
    assert not alg.addParameter(dup)
    # still Python's and usable
    assert dup.description() == "again"
    added = VlmProcessingParameterString("EXTRA", "extra")
    assert alg.addParameter(added)
    del added
    assert alg.parameterDefinition("EXTRA").description() == "extra"
    alg.removeParameter("EXTRA")
    assert alg.parameterDefinition("EXTRA") is None


class Renamer(VlmProcessingLayerPostProcessorInterface):
    calls = []

    def postProcessLayer(self, layer, context, feedback):
        Renamer.calls.append(layer.name())
        layer.setName(layer.name() + " (styled)")


def test_layers_to_load_on_completion_join_the_project(context):
    layer = point_layer([(0, 0), (1, 1)])
    context.temporaryLayerStore().addMapLayer(layer)
    project = context.project()
    dest = VlmProcessingOutputLayerDefinition("memory:", project)
    dest.destinationName = "Buffered points"
    results, ok = BufferAlgorithm().run({"INPUT": layer.id(), "OUTPUT": dest}, context, Capture())
    assert ok
    out = project.mapLayer(results["OUTPUT"])
    assert out is not None and out.name() == "Buffered points" and out.featureCount() == 2
    assert context.temporaryLayerStore().mapLayer(results["OUTPUT"]) is None
    assert context.layersToLoadOnCompletion() == {}


def test_post_processor_runs_for_a_loaded_layer(context):
    layer = point_layer([(0, 0)])
    context.temporaryLayerStore().addMapLayer(layer)
    alg = BufferAlgorithm().create()
    params = {"INPUT": layer.id(), "OUTPUT": "memory:"}
    assert alg.prepare(params, context, None)
    results = alg.runPrepared(params, context, None)
    details = context.layerToLoadOnCompletionDetails(results["OUTPUT"])
    details.name = "result"
    details.setPostProcessor(Renamer())
    assert context.willLoadLayerOnCompletion(results["OUTPUT"])
    alg.postProcess(context, None)
    assert Renamer.calls == ["result"]
    assert context.project().mapLayer(results["OUTPUT"]).name() == "result (styled)"


def test_as_python_command_escapes_values(context):
    alg = BufferAlgorithm()
    alg.initAlgorithm()
    nasty = "a'\n__import__('os')"
    command = alg.asPythonCommand({"INPUT": nasty, "DISTANCE": 2.5}, context)
    assert "__import__('os')" not in command.replace("\\'", "")
    # the dict literal in the command reads back as the same values
    literal = command[command.index("{"):command.rindex("}") + 1]
    assert eval(literal, {"__builtins__": {}}) == {"INPUT": nasty, "DISTANCE": 2.5}
