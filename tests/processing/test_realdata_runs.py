"""Algorithms run on real data (the US counties): a buffer in an equal-area system compared
with shapely and pyproj, a dissolve by state compared with osgeo.ogr's reading, and runs that
are canceled half-way or fail, whose GeoPackage outputs must be left as they were."""

import collections
import hashlib
import os

import pytest
import pyproj
from osgeo import ogr
from PyQt5.QtCore import Qt
from shapely import wkb as shapely_wkb
from shapely.ops import transform as shapely_transform
from velm._core import (VlmApplication, VlmCoordinateReferenceSystem, VlmCoordinateTransform, VlmExpression,
                        VlmFeature, VlmField, VlmFields, VlmGeometry, VlmPointXY, VlmProcessingAlgorithm,
                        VlmProcessingAlgRunnerTask, VlmProcessingContext, VlmProcessingFeedback,
                        VlmProcessingParameterCrs, VlmProcessingParameterDistance,
                        VlmProcessingParameterFeatureSink, VlmProcessingParameterFeatureSource,
                        VlmProcessingParameterString, VlmProcessingParameters, VlmVectorLayer, VlmWkbTypes)
from PyQt5.QtCore import QVariant

from conftest import process_until

ogr.UseExceptions()

DATA = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, 'realdata', 'data')
COUNTIES = os.path.join(DATA, 'counties-10m.json')
COUNT = 3231


class ProjectedBuffer(VlmProcessingAlgorithm):
    """Each feature of INPUT in TARGET_CRS, buffered by DISTANCE of that system's units (0: not buffered)."""

    def name(self):
        return 'projectedbuffer'

    def displayName(self):
        return 'Projected buffer'

    def createInstance(self):
        return type(self)()

    def initAlgorithm(self, configuration={}):
        self.addParameter(VlmProcessingParameterFeatureSource('INPUT', 'Input'))
        self.addParameter(VlmProcessingParameterCrs('TARGET_CRS', 'Target CRS', defaultValue='EPSG:5070'))
        self.addParameter(VlmProcessingParameterDistance('DISTANCE', 'Distance', defaultValue=1000.0))
        self.addParameter(VlmProcessingParameterFeatureSink('OUTPUT', 'Buffered'))

    def processAlgorithm(self, parameters, context, feedback):
        source = self.parameterAsSource(parameters, 'INPUT', context)
        crs = self.parameterAsCrs(parameters, 'TARGET_CRS', context)
        distance = self.parameterAsDouble(parameters, 'DISTANCE', context)
        ct = VlmCoordinateTransform(source.sourceCrs(), crs, context.transformContext())
        sink, dest = self.parameterAsSink(parameters, 'OUTPUT', context, source.fields(), VlmWkbTypes.MultiPolygon, crs)
        total = source.featureCount()
        for i, f in enumerate(source.getFeatures()):
            if feedback.isCanceled():
                break
            self.before_feature(i, total)
            g = VlmGeometry(f.geometry())
            g.transform(ct)
            if distance:
                g = g.buffer(distance, 8)
            g.convertToMultiType()
            out = VlmFeature(f)
            out.setGeometry(g)
            sink.addFeature(out)
            feedback.setProgress(100.0 * (i + 1) / total)
        return {'OUTPUT': dest}

    def before_feature(self, i, total):
        pass


class FailingHalfway(ProjectedBuffer):
    def before_feature(self, i, total):
        if i == total // 2:
            raise RuntimeError('disk full')


class Dissolve(VlmProcessingAlgorithm):
    """The features of INPUT merged by the value of the expression GROUP, with their count."""

    def name(self):
        return 'dissolve'

    def displayName(self):
        return 'Dissolve'

    def createInstance(self):
        return Dissolve()

    def initAlgorithm(self, configuration={}):
        self.addParameter(VlmProcessingParameterFeatureSource('INPUT', 'Input'))
        self.addParameter(VlmProcessingParameterString('GROUP', 'Group by'))
        self.addParameter(VlmProcessingParameterFeatureSink('OUTPUT', 'Dissolved'))

    def processAlgorithm(self, parameters, context, feedback):
        source = self.parameterAsSource(parameters, 'INPUT', context)
        expression = VlmExpression(self.parameterAsString(parameters, 'GROUP', context))
        # the context's own expression context, which starts without scopes
        expression_context = context.expressionContext()
        expression_context.setFields(source.fields())
        groups = collections.defaultdict(list)
        for f in source.getFeatures():
            expression_context.setFeature(f)
            groups[expression.evaluate(expression_context)].append(f.geometry())
        fields = VlmFields()
        fields.append(VlmField('group', QVariant.String))
        fields.append(VlmField('count', QVariant.Int))
        sink, dest = self.parameterAsSink(parameters, 'OUTPUT', context, fields, VlmWkbTypes.MultiPolygon, source.sourceCrs())
        for key, geometries in groups.items():
            out = VlmFeature(fields)
            out.setAttributes([None if key is None else str(key), len(geometries)])
            g = VlmGeometry.unaryUnion(geometries)
            g.convertToMultiType()
            out.setGeometry(g)
            sink.addFeature(out)
        return {'OUTPUT': dest}


def counties_layer():
    """The counties as a user opens them: the TopoJSON declares no system, the user says WGS 84."""
    layer = VlmVectorLayer(COUNTIES + '|layername=counties', 'counties', 'ogr')
    assert layer.isValid()
    assert not layer.dataProvider().crs().isValid()
    layer.setCrs(VlmCoordinateReferenceSystem('EPSG:4326'))
    return layer


@pytest.fixture(scope='module')
def peer_buffers():
    """id -> (shapely buffer in EPSG:5070 of the pyproj-transformed county, its area), from osgeo.ogr's reading."""
    to_albers = pyproj.Transformer.from_crs('EPSG:4326', 'EPSG:5070', always_xy=True)
    ds = ogr.Open(COUNTIES)
    result = {}
    for f in ds.GetLayerByName('counties'):
        g = shapely_transform(to_albers.transform, shapely_wkb.loads(bytes(f.GetGeometryRef().ExportToWkb())))
        b = g.buffer(1000, 8)
        result[f.GetField('id')] = b
    return result


def geodesic_area(geometry, to_lonlat, geod):
    """The area on the ellipsoid (pyproj.Geod) of a polygon given in EPSG:5070."""
    return abs(geod.geometry_area_perimeter(shapely_transform(to_lonlat.transform, geometry))[0])


def context_with(layer):
    context = VlmProcessingContext()
    context.temporaryLayerStore().addMapLayer(layer)
    return context


@pytest.mark.parametrize('make', ['topojson', 'memory'])
def test_a_layers_chosen_system_reaches_the_source(make):
    if make == 'topojson':
        layer, authid = counties_layer(), 'EPSG:4326'
    else:
        layer, authid = VlmVectorLayer('Point?field=n:integer', 'pts', 'memory'), 'EPSG:3857'
        assert not layer.crs().isValid()
        layer.setCrs(VlmCoordinateReferenceSystem(authid))
    context = context_with(layer)
    source = VlmProcessingParameters.parameterAsSource(VlmProcessingParameterFeatureSource('INPUT'), {'INPUT': layer.id()}, context)
    assert source.sourceCrs() == VlmCoordinateReferenceSystem(authid)
    assert source.createExpressionContextScope().variable('layer_crs') == authid


def test_points_of_a_memory_layer_given_its_system_are_buffered_in_metres():
    layer = VlmVectorLayer('Point?field=n:integer', 'pts', 'memory')
    layer.setCrs(VlmCoordinateReferenceSystem('EPSG:3857'))
    points = [(-8238310.0, 4970072.0), (-13627361.0, 4547675.0), (-9757153.0, 5138507.0)]
    features = []
    for i, (x, y) in enumerate(points):
        f = VlmFeature(layer.fields())
        f.setAttributes([i])
        f.setGeometry(VlmGeometry.fromPointXY(VlmPointXY(x, y)))
        features.append(f)
    assert layer.dataProvider().addFeatures(features)[0]
    context = context_with(layer)
    results, ok = ProjectedBuffer().run({'INPUT': layer.id(), 'OUTPUT': 'memory:'}, context, VlmProcessingFeedback())
    assert ok
    out = context.getMapLayer(results['OUTPUT'])
    to_albers = pyproj.Transformer.from_crs('EPSG:3857', 'EPSG:5070', always_xy=True)
    from shapely.geometry import Point
    for f in out.getFeatures():
        x, y = to_albers.transform(*points[f['n']])
        peer = Point(x, y).buffer(1000, 8)
        assert abs(f.geometry().area() - peer.area) / peer.area < 1e-9
        c = f.geometry().centroid().asPoint()
        assert abs(c.x() - x) < 1e-3 and abs(c.y() - y) < 1e-3


def test_buffer_of_the_counties_in_albers_matches_shapely_and_pyproj(tmp_path, peer_buffers):
    """The buffers written to a GeoPackage (which replaces an older file) and read back by osgeo.ogr."""
    path = str(tmp_path / 'buffers.gpkg')
    write_placeholder(path)
    layer = counties_layer()
    context = context_with(layer)
    feedback = VlmProcessingFeedback()
    results, ok = ProjectedBuffer().run({'INPUT': layer.id(), 'OUTPUT': path}, context, feedback)
    assert ok and results == {'OUTPUT': path}
    assert os.listdir(str(tmp_path)) == ['buffers.gpkg']  # nothing left beside it

    ds = ogr.Open(path)
    out = ds.GetLayer(0)
    assert out.GetFeatureCount() == COUNT
    assert out.GetSpatialRef().GetAuthorityCode(None) == '5070'
    to_lonlat = pyproj.Transformer.from_crs('EPSG:5070', 'EPSG:4326', always_xy=True)
    geod = pyproj.Geod(ellps='GRS80')
    worst_planar = 0.0
    ours_geodesic = peers_geodesic = 0.0
    seen = set()
    for f in out:
        fid = f.GetField('id')
        seen.add(fid)
        ours = shapely_wkb.loads(bytes(f.GetGeometryRef().ExportToWkb()))
        peer = peer_buffers[fid]
        if peer.is_empty:
            # a county too small for the 1:10m edition (Falls Church) has an empty geometry
            assert ours.is_empty
            continue
        worst_planar = max(worst_planar, abs(ours.area - peer.area) / peer.area)
        if int(fid) % 7 == 0:  # the ellipsoidal areas of a seventh of the counties
            ours_geodesic += geodesic_area(ours, to_lonlat, geod)
            peers_geodesic += geodesic_area(peer, to_lonlat, geod)
    assert seen == set(peer_buffers)
    total_relative = abs(ours_geodesic - peers_geodesic) / peers_geodesic
    print('buffer areas: worst planar relative difference %.2g, sum of geodesic areas %.2g (%.1f km2)'
          % (worst_planar, total_relative, ours_geodesic / 1e6))
    assert worst_planar < 1e-9
    assert total_relative < 1e-9


def test_dissolve_by_state_reads_each_feature_through_the_context():
    layer = counties_layer()
    context = context_with(layer)
    results, ok = Dissolve().run({'INPUT': layer.id(), 'GROUP': 'left("id", 2)', 'OUTPUT': 'memory:'},
                                 context, VlmProcessingFeedback())
    assert ok
    out = context.getMapLayer(results['OUTPUT'])
    ours = {f['group']: f['count'] for f in out.getFeatures()}
    ds = ogr.Open(COUNTIES)
    peer = collections.Counter(f.GetField('id')[:2] for f in ds.GetLayerByName('counties'))
    assert len(peer) == 56
    assert ours == dict(peer)


def write_placeholder(path):
    """An older output at the destination: one point, written by osgeo.ogr."""
    ds = ogr.GetDriverByName('GPKG').CreateDataSource(path)
    lyr = ds.CreateLayer('old', geom_type=ogr.wkbPoint)
    f = ogr.Feature(lyr.GetLayerDefn())
    f.SetGeometry(ogr.CreateGeometryFromWkt('POINT (1 2)'))
    lyr.CreateFeature(f)
    ds = None


def digest(path):
    with open(path, 'rb') as f:
        return hashlib.sha256(f.read()).hexdigest()


class Recorder(VlmProcessingFeedback):
    def __init__(self):
        super().__init__()
        self.errors = []

    def reportError(self, error, fatalError=False):
        self.errors.append(error)


def canceling_at_half(feedback):
    # a direct connection: the cancel happens at once, on the thread that runs the algorithm
    feedback.progressChanged.connect(lambda p: feedback.cancel() if p >= 50 else None, Qt.DirectConnection)


@pytest.mark.parametrize('existing', [False, True], ids=['new', 'existing'])
@pytest.mark.parametrize('runner', ['run', 'task'])
@pytest.mark.parametrize('how', ['canceled', 'failing'])
def test_a_canceled_or_failed_run_commits_nothing(tmp_path, how, runner, existing, capfd):
    path = str(tmp_path / 'out.gpkg')
    if existing:
        write_placeholder(path)
        before = digest(path)
    layer = counties_layer()
    context = context_with(layer)
    feedback = Recorder()
    alg = ProjectedBuffer() if how == 'canceled' else FailingHalfway()
    if how == 'canceled':
        canceling_at_half(feedback)
    parameters = {'INPUT': layer.id(), 'OUTPUT': path, 'DISTANCE': 0}
    if runner == 'run':
        results, ok = alg.run(parameters, context, feedback)
    else:
        task = VlmProcessingAlgRunnerTask(alg, parameters, context, feedback)
        done = []
        task.executed.connect(lambda success, res: done.append((success, res)))
        VlmApplication.taskManager().addTask(task)
        assert process_until(lambda: done)
        ok, results = done[0]
    capfd.readouterr()
    assert ok is False and results == {}
    assert feedback.errors
    if how == 'canceled':
        assert feedback.isCanceled() and 50 <= feedback.progress() < 100
    # the destination is as it was: absent, or the older file byte for byte
    if existing:
        assert os.listdir(str(tmp_path)) == ['out.gpkg'] and digest(path) == before
        ds = ogr.Open(path)
        assert [ds.GetLayer(i).GetName() for i in range(ds.GetLayerCount())] == ['old']
    else:
        assert os.listdir(str(tmp_path)) == []
