"""Runs that fail say so and leave nothing behind that they do not report: a model with a child
whose algorithm is not available fails before any child runs; a model whose later child fails
names the outputs its earlier children wrote; a canceled or failed run into a memory layer
removes the layer from the context; a missing parameter is named by its description and key."""

import os

import pytest
from osgeo import ogr
from PyQt5.QtCore import Qt

from velm._core import (VlmApplication, VlmProcessingAlgorithm, VlmProcessingAlgRunnerTask, VlmProcessingContext,
                        VlmProcessingFeedback, VlmProcessingModelAlgorithm, VlmProcessingModelChildAlgorithm,
                        VlmProcessingModelChildParameterSource as Source, VlmProcessingModelOutput,
                        VlmProcessingModelParameter, VlmProcessingParameterFeatureSink,
                        VlmProcessingParameterFeatureSource, VlmFeature, VlmWkbTypes)

from conftest import process_until
from procutil import BufferAlgorithm, FeatureBuffer, Provider, point_layer

POINTS = [(i * 10.0, 0.0) for i in range(100)]


class Feedback(VlmProcessingFeedback):
    def __init__(self):
        super().__init__()
        self.errors = []
        self.fatal = []

    def reportError(self, error, fatalError=False):
        self.errors.append(error)
        if fatalError:
            self.fatal.append(error)


class Raising(VlmProcessingAlgorithm):
    """Reads INPUT, then raises."""

    def name(self):
        return 'raising'

    def displayName(self):
        return 'Raising'

    def createInstance(self):
        return Raising()

    def initAlgorithm(self, configuration={}):
        self.addParameter(VlmProcessingParameterFeatureSource('INPUT', 'Input'))
        self.addParameter(VlmProcessingParameterFeatureSink('OUTPUT', 'Never'))

    def processAlgorithm(self, parameters, context, feedback):
        self.parameterAsSource(parameters, 'INPUT', context)
        raise RuntimeError('the second step broke')


@pytest.fixture
def runs_provider(registry):
    p = Provider('runfailures', (BufferAlgorithm, FeatureBuffer, Raising))
    assert registry.addProvider(p)
    yield p
    registry.removeProvider(p.id())


@pytest.fixture
def layer_context():
    context = VlmProcessingContext()
    layer = point_layer(POINTS)
    context.temporaryLayerStore().addMapLayer(layer)
    return layer, context


def two_step_model(first_id, second_id):
    """INPUT buffered by child 'first' (model output 'buffered'), whose output child 'second' reads
    (model output 'result')."""
    model = VlmProcessingModelAlgorithm('two steps', 'tests', 'tests')
    model.addModelParameter(VlmProcessingParameterFeatureSource('INPUT', 'Input'), VlmProcessingModelParameter('INPUT'))
    first = VlmProcessingModelChildAlgorithm(first_id)
    first.setChildId('first')
    first.addParameterSources('INPUT', [Source.fromModelParameter('INPUT')])
    first.addParameterSources('DISTANCE', [Source.fromStaticValue(2.0)])
    out = VlmProcessingModelOutput('buffered', 'Buffered')
    out.setChildOutputName('OUTPUT')
    first.setModelOutputs({'buffered': out})
    model.addChildAlgorithm(first)
    second = VlmProcessingModelChildAlgorithm(second_id)
    second.setChildId('second')
    second.addParameterSources('INPUT', [Source.fromChildOutput('first', 'OUTPUT')])
    second.addParameterSources('DISTANCE', [Source.fromStaticValue(1.0)])
    out = VlmProcessingModelOutput('result', 'Result')
    out.setChildOutputName('OUTPUT')
    second.setModelOutputs({'result': out})
    model.addChildAlgorithm(second)
    return model


def outputs(tmp_path):
    return {'first:buffered': str(tmp_path / 'first.gpkg'), 'second:result': str(tmp_path / 'second.gpkg')}


@pytest.mark.parametrize('how', ['mistyped', 'provider not registered'])
def test_a_model_with_an_unavailable_child_fails_before_it_runs(runs_provider, registry, layer_context, tmp_path, how):
    layer, context = layer_context
    pid = runs_provider.id()
    if how == 'mistyped':
        model = two_step_model(pid + ':buffer', pid + ':bufer')
        missing = pid + ':bufer'
    else:
        # saved while its provider was there, loaded without it
        path = str(tmp_path / 'two.model')
        assert two_step_model(pid + ':buffer', pid + ':fbuffer').toFile(path)
        registry.removeProvider(pid)
        model = VlmProcessingModelAlgorithm()
        assert model.fromFile(path)
        missing = pid + ':buffer'
    reason = 'The model you are trying to run contains an algorithm that is not available: %s' % missing
    assert model.canExecute() == (False, reason)
    feedback = Feedback()
    results, ok = model.run(dict(outputs(tmp_path), INPUT=layer.id()), context, feedback)
    assert not ok and results == {}
    assert feedback.fatal == [reason]
    # no child ran: nothing is written
    assert sorted(os.listdir(str(tmp_path))) == ([] if how == 'mistyped' else ['two.model'])


def test_a_model_whose_second_child_fails_names_what_the_first_wrote(runs_provider, layer_context, tmp_path):
    layer, context = layer_context
    pid = runs_provider.id()
    model = two_step_model(pid + ':buffer', pid + ':raising')
    assert model.canExecute() == (True, '')
    feedback = Feedback()
    paths = outputs(tmp_path)
    results, ok = model.run(dict(paths, INPUT=layer.id()), context, feedback)
    assert not ok and results == {}
    # the first child's output is written whole, and the feedback says so
    ds = ogr.Open(paths['first:buffered'])
    assert ds.GetLayer(0).GetFeatureCount() == 100
    ds = None
    assert not os.path.exists(paths['second:result'])
    written = 'The children that ran before the model stopped wrote these outputs, which stay: first:OUTPUT = %s' \
        % paths['first:buffered']
    assert written in feedback.errors
    assert feedback.errors.index(written) < feedback.errors.index(feedback.fatal[-1])
    assert feedback.fatal[-1] == 'Error encountered while running second'


class FailingAtHalf(BufferAlgorithm):
    """The buffer, raising once half the features are in its sink."""

    def createInstance(self):
        return FailingAtHalf()

    def processAlgorithm(self, parameters, context, feedback):
        source = self.parameterAsSource(parameters, 'INPUT', context)
        sink, dest = self.parameterAsSink(parameters, 'OUTPUT', context, source.fields(),
                                          VlmWkbTypes.Polygon, source.sourceCrs())
        for i, f in enumerate(source.getFeatures()):
            if i == source.featureCount() // 2:
                raise RuntimeError('no room left')
            out = VlmFeature(f)
            out.setGeometry(f.geometry().buffer(1.0, 8))
            sink.addFeature(out)
        return {'OUTPUT': dest}


@pytest.mark.parametrize('runner', ['run', 'task'])
@pytest.mark.parametrize('how', ['canceled', 'failing'])
def test_a_canceled_or_failed_run_removes_its_memory_layer(layer_context, runner, how, capfd):
    layer, context = layer_context
    feedback = Feedback()
    written = []
    if how == 'canceled':
        alg = BufferAlgorithm()
        # at once, on the thread that runs the algorithm
        feedback.progressChanged.connect(lambda p: feedback.cancel() if p >= 50 else None, Qt.DirectConnection)
    else:
        alg = FailingAtHalf()
    # the layer the sink fills, seen while the run goes on
    context.temporaryLayerStore().layerWasAdded.connect(lambda l: written.append(l.id()), Qt.DirectConnection)
    parameters = {'INPUT': layer.id(), 'DISTANCE': 1.0, 'OUTPUT': 'memory:half'}
    if runner == 'run':
        results, ok = alg.create().run(parameters, context, feedback)
    else:
        task = VlmProcessingAlgRunnerTask(alg.create(), parameters, context, feedback)
        done = []
        task.executed.connect(lambda success, res: done.append((success, res)))
        VlmApplication.taskManager().addTask(task)
        assert process_until(lambda: done)
        ok, results = done[0]
    capfd.readouterr()
    assert ok is False and results == {}
    if how == 'canceled':
        assert 'The run was canceled: no output was written' in feedback.errors
    if runner == 'run':
        assert len(written) == 1  # the sink made its layer in the context's store
    assert context.getMapLayer('half') is None
    assert all(context.getMapLayer(i) is None for i in written)
    assert list(context.temporaryLayerStore().mapLayers()) == [layer.id()]

    # a run that succeeds keeps its layer, with every feature
    results, ok = BufferAlgorithm().create().run(parameters, context, Feedback())
    assert ok and context.getMapLayer('half').featureCount() == 100


@pytest.mark.parametrize('description, message', [
    ('Buffered', 'The parameter Buffered (OUTPUT) is required'),
    ('', 'The parameter OUTPUT is required'),
    ('OUTPUT', 'The parameter OUTPUT is required'),
])
def test_a_missing_parameter_is_named_by_its_key(layer_context, description, message):
    layer, context = layer_context

    class Named(BufferAlgorithm):
        def createInstance(self):
            return Named()

        def initAlgorithm(self, configuration={}):
            self.addParameter(VlmProcessingParameterFeatureSource('INPUT', 'Input'))
            self.addParameter(VlmProcessingParameterFeatureSink('OUTPUT', description))

    alg = Named()
    alg.initAlgorithm()
    assert alg.checkParameterValues({'INPUT': layer.id()}, context) == (False, message)
    feedback = Feedback()
    results, ok = alg.run({'INPUT': layer.id()}, context, feedback)
    assert not ok and results == {} and feedback.fatal == [message]
