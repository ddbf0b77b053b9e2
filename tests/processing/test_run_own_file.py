"""A run whose file output is a file that it reads: the run fails with the writer's reason
before anything is written, whichever way the output names the file (its full name, without
its extension, another of its tables, a link) and whichever parameter reads it (a source named
by its path or by a layer, a list of layers, the run it is part of), in the foreground and in
the runner task; the file stays byte for byte. A run to another file works as before. Files are
read back with osgeo.ogr."""

import hashlib
import os

import pytest
from osgeo import ogr

from conftest import process_until
from gdaltools import ogr_tables, write_point_tables
from procutil import Copy, Feedback
from velm._core import (VlmApplication, VlmFeature, VlmProcessingAlgorithm, VlmProcessingAlgRunnerTask,
                        VlmProcessingContext, VlmProcessingOutputLayerDefinition, VlmProcessingParameterFeatureSink,
                        VlmProcessingParameterFeatureSource, VlmProcessingParameterMultipleLayers, VlmProcessingUtils,
                        VlmProject, VlmVectorLayer)

ogr.UseExceptions()

NAMES = {'t': ['a', 'b'], 'u': ['c']}
REASON = "' is the file that the layer {} reads: it is not written over itself. Write to another file"


def digests(folder):
    return {name: hashlib.sha256(open(os.path.join(folder, name), 'rb').read()).hexdigest()
            for name in sorted(os.listdir(folder)) if os.path.isfile(os.path.join(folder, name))}


class Merge(VlmProcessingAlgorithm):
    """Copies the features of every layer of LAYERS into OUTPUT."""

    def name(self):
        return 'merge'

    def displayName(self):
        return 'Merge'

    def createInstance(self):
        return Merge()

    def initAlgorithm(self, configuration={}):
        self.addParameter(VlmProcessingParameterMultipleLayers('LAYERS', 'Layers'))
        self.addParameter(VlmProcessingParameterFeatureSink('OUTPUT', 'Merged'))

    def processAlgorithm(self, parameters, context, feedback):
        layers = self.parameterAsLayerList(parameters, 'LAYERS', context)
        sink, dest = self.parameterAsSink(parameters, 'OUTPUT', context, layers[0].fields(), layers[0].wkbType(),
                                          layers[0].crs())
        for layer in layers:
            for f in layer.getFeatures():
                sink.addFeature(VlmFeature(f))
        del sink
        return {'OUTPUT': dest}


class CopyInside(VlmProcessingAlgorithm):
    """Reads INPUT, and runs Copy of the layer OTHER (a layer object in the context) into OUTPUT."""

    def name(self):
        return 'copyinside'

    def displayName(self):
        return 'Copy inside'

    def createInstance(self):
        return CopyInside()

    def initAlgorithm(self, configuration={}):
        self.addParameter(VlmProcessingParameterFeatureSource('INPUT', 'Input'))
        self.addParameter(VlmProcessingParameterFeatureSink('OUTPUT', 'Copied'))

    def processAlgorithm(self, parameters, context, feedback):
        other = VlmProcessingUtils.mapLayerFromString('other', context)
        results, ok = Copy().create().run({'INPUT': other.id(), 'OUTPUT': parameters['OUTPUT']}, context, feedback)
        if not ok:
            raise RuntimeError('the inner run failed')
        return results


@pytest.fixture
def gpkg(tmp_path, monkeypatch):
    """x.gpkg with the tables t and u, in the test's working folder."""
    monkeypatch.chdir(tmp_path)
    write_point_tables('x.gpkg', NAMES)
    return str(tmp_path / 'x.gpkg')


def output(how, path):
    """The OUTPUT value that names the file `path` the way `how` says."""
    if how == 'full name':
        return path
    if how == 'without extension':
        return os.path.splitext(path)[0]
    if how == 'ogr: prefix':
        return 'ogr:' + path
    if how == 'symbolic link':
        link = os.path.join(os.path.dirname(path), 'link' + os.path.splitext(path)[1])
        os.symlink(path, link)
        return link
    if how == 'another table':
        definition = VlmProcessingOutputLayerDefinition(path)
        definition.createOptions = {'layerName': 'other'}
        return definition
    raise AssertionError(how)


def run(algorithm, parameters, context, in_task):
    """Runs `algorithm`; (ok, results, fatal errors)."""
    feedback = Feedback()
    if not in_task:
        results, ok = algorithm.create().run(parameters, context, feedback)
        return ok, results, feedback.fatal
    task = VlmProcessingAlgRunnerTask(algorithm, parameters, context, feedback)
    done = []
    task.executed.connect(lambda ok, results: done.append((ok, results)))
    VlmApplication.taskManager().addTask(task)
    assert process_until(lambda: done)
    return done[0][0], done[0][1], feedback.fatal


@pytest.mark.parametrize('how', ['full name', 'without extension', 'ogr: prefix', 'symbolic link', 'another table'])
@pytest.mark.parametrize('source,in_task', [('path', False), ('layer', False), ('layer', True), ('list', False)])
def test_a_run_onto_the_file_it_reads_is_refused(gpkg, tmp_path, how, source, in_task):
    context = VlmProcessingContext()
    project = VlmProject()
    context.setProject(project)
    if source == 'path':
        algorithm, parameters, read_as = Copy(), {'INPUT': gpkg + '|layername=t'}, 'x'
    else:
        layer = VlmVectorLayer(gpkg + '|layername=u', 'roads', 'ogr')
        assert layer.isValid()
        project.addMapLayer(layer)
        algorithm, read_as = Copy(), 'roads'
        parameters = {'INPUT': layer.id()} if source == 'layer' else {}
        if source == 'list':
            algorithm, parameters = Merge(), {'LAYERS': [layer]}
    parameters['OUTPUT'] = output(how, gpkg)
    before = digests(str(tmp_path))
    ok, results, fatal = run(algorithm, parameters, context, in_task)
    assert (ok, results) == (False, {})
    assert len(fatal) == 1 and REASON.format(read_as) in fatal[0], fatal
    # nothing written: no staging file left, the file as it was, every table read back
    assert digests(str(tmp_path)) == before
    assert ogr_tables(gpkg) == NAMES


def test_a_shapefile_run_onto_itself_is_refused(tmp_path):
    shp = str(tmp_path / 's.shp')
    write_point_tables(shp, {'s': ['a', 'b']}, 'ESRI Shapefile')
    before = digests(str(tmp_path))
    ok, results, fatal = run(Copy(), {'INPUT': shp, 'OUTPUT': str(tmp_path / 's.SHP')}, VlmProcessingContext(), False)
    assert not ok and REASON.format('s') in fatal[0], fatal
    assert digests(str(tmp_path)) == before and ogr_tables(shp) == {'s': ['a', 'b']}


def test_a_run_inside_a_run_does_not_write_over_what_the_outer_run_reads(gpkg, tmp_path):
    """The inner run reads a memory layer; the file is the outer run's input."""
    context = VlmProcessingContext()
    other = VlmVectorLayer('Point?crs=EPSG:4326&field=name:string', 'other', 'memory')
    context.temporaryLayerStore().addMapLayer(other)
    before = digests(str(tmp_path))
    ok, results, fatal = run(CopyInside(), {'INPUT': gpkg + '|layername=t', 'OUTPUT': gpkg}, context, False)
    assert not ok
    assert any(REASON.format('x') in e for e in fatal), fatal
    assert digests(str(tmp_path)) == before and ogr_tables(gpkg) == NAMES


@pytest.mark.parametrize('in_task', [False, True])
def test_a_run_to_a_table_of_another_file_is_written(gpkg, tmp_path, in_task):
    write_point_tables('y.gpkg', {'v': ['z']})
    definition = VlmProcessingOutputLayerDefinition(str(tmp_path / 'y.gpkg'))
    definition.createOptions = {'layerName': 'copied'}
    before = digests(str(tmp_path))['x.gpkg']
    ok, results, fatal = run(Copy(), {'INPUT': gpkg + '|layername=u', 'OUTPUT': definition}, VlmProcessingContext(), in_task)
    assert ok and not fatal, fatal
    # a run replaces its output file whole, as it always did
    assert ogr_tables(str(tmp_path / 'y.gpkg')) == {'copied': ['c']}
    assert digests(str(tmp_path))['x.gpkg'] == before and ogr_tables(gpkg) == NAMES
