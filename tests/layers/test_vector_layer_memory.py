import decimal
import gc
import weakref

import pytest

from velm._core import (VlmCoordinateReferenceSystem, VlmCoordinateTransformContext, VlmFeature,
                        VlmFeatureRequest, VlmFeatureSink, VlmFeatureSource, VlmFeedback,
                        VlmGeometry, VlmMapLayer, VlmPointXY, VlmRectangle, VlmVectorLayer, VlmWkbTypes)

URI = 'Point?crs=epsg:4326&field=id:integer&field=name:string(20)&field=v:double'


@pytest.fixture
def layer():
    lyr = VlmVectorLayer(URI, 'pts', 'memory')
    feats = []
    for i in range(6):
        f = VlmFeature(lyr.fields())
        f.setAttributes([i, 'n%d' % i, i / 2])
        if i != 5:
            f.setGeometry(VlmGeometry.fromPointXY(VlmPointXY(i, i)))
        feats.append(f)
    assert lyr.dataProvider().addFeatures(feats)[0]
    return lyr


def ids(it):
    return [f.id() for f in it]


def test_construction_and_types():
    lyr = VlmVectorLayer(URI, 'pts', 'memory')
    assert isinstance(lyr, VlmMapLayer) and isinstance(lyr, VlmFeatureSink) and isinstance(lyr, VlmFeatureSource)
    assert lyr.isValid() and lyr.name() == 'pts' and lyr.providerType() == 'memory'
    assert lyr.source() == URI and lyr.sourceName() == 'pts'
    assert lyr.fields().names() == ['id', 'name', 'v']
    assert lyr.fields().field('name').length() == 20
    assert lyr.wkbType() == VlmWkbTypes.Point
    assert lyr.sourceCrs().authid() == 'EPSG:4326'
    assert lyr.featureCount() == 0 and len(lyr) == 0

    default = VlmVectorLayer()
    assert default.providerType() == 'ogr' and default.name() == '' and default.source() == ''
    assert not default.isValid() and default.featureCount() == -1
    assert VlmVectorLayer('x', 'n').providerType() == 'ogr'
    opts = VlmVectorLayer.LayerOptions()
    assert (opts.loadDefaultStyle, opts.readExtentFromXml) == (True, False)
    copy = VlmVectorLayer.LayerOptions(opts)
    copy.loadDefaultStyle = False
    assert opts.loadDefaultStyle is True
    assert VlmVectorLayer(path='none?field=a', baseName='t', providerLib='memory', options=copy).isValid()


@pytest.mark.parametrize('uri', ['circle', 'Point?crs=nonsense:1', 'Point?field=a:blob',
                                 'Point?field=a&field=a', 'Point?field=:integer'])
def test_bad_memory_sources_give_invalid_layers(uri):
    lyr = VlmVectorLayer(uri, 'bad', 'memory')
    assert not lyr.isValid()
    f = VlmFeature()
    assert lyr.addFeature(f) is False
    assert ids(lyr.getFeatures()) == []


def test_adding_features_gives_ids(layer):
    assert ids(layer.getFeatures()) == [1, 2, 3, 4, 5, 6]
    f = VlmFeature(layer.fields())
    f.setAttributes([7, 'seven'])
    assert layer.addFeature(f) is False     # outside editing nothing changes
    assert layer.dataProvider().addFeature(f) and f.id() == 7
    got = next(layer.getFeatures([7]))
    # missing attributes are null, the layer's fields are set on the stored feature
    assert got['name'] == 'seven' and got['v'] is None or got['v'].isNull()
    too_many = VlmFeature()
    too_many.setAttributes([1, 2, 3, 4])
    assert layer.dataProvider().addFeature(too_many) is False
    assert layer.featureCount() == 7


def test_get_features_forms(layer):
    assert ids(layer.getFeatures([2, 4, 99])) == [2, 4]
    assert ids(layer.getFeatures(VlmFeatureRequest(3))) == [3]
    assert ids(layer.getFeatures(VlmRectangle(0.5, 0.5, 2.5, 2.5))) == [2, 3]
    req = VlmFeatureRequest().setFilterRect(VlmRectangle(-1, -1, 10, 10)).setLimit(2)
    assert ids(layer.getFeatures(req)) == [1, 2]
    nogeom = list(layer.getFeatures(VlmFeatureRequest().setFlags(VlmFeatureRequest.NoGeometry)))
    assert len(nogeom) == 6 and not any(f.hasGeometry() for f in nogeom)
    with pytest.raises(TypeError):
        layer.getFeatures({1, 2})


def test_exact_intersect_uses_the_geometry():
    lyr = VlmVectorLayer('linestring', 'l', 'memory')
    f = VlmFeature()
    f.setGeometry(VlmGeometry.fromWkt('LineString(0 0, 10 10)'))
    lyr.dataProvider().addFeature(f)
    rect = VlmRectangle(8, 0, 10, 2)  # inside the bounding box, away from the line
    assert ids(lyr.getFeatures(rect)) == [1]
    exact = VlmFeatureRequest(rect).setFlags(VlmFeatureRequest.ExactIntersect)
    assert ids(lyr.getFeatures(exact)) == []


def test_iterator_is_a_snapshot(layer):
    it = layer.getFeatures()
    first = next(it)
    layer.dataProvider().addFeature(VlmFeature())
    assert len([first] + list(it)) == 6
    assert layer.featureCount() == 7


def test_iterator_outlives_its_layer():
    lyr = VlmVectorLayer('none', 'short', 'memory')
    lyr.dataProvider().addFeatures([VlmFeature(), VlmFeature()])
    it = lyr.getFeatures()
    ref = weakref.ref(lyr)
    del lyr
    gc.collect()
    assert ref() is None
    assert len(list(it)) == 2


def test_iterator_form_of_add_features(layer):
    other = VlmVectorLayer(URI, 'copy', 'memory')
    it = layer.getFeatures()
    assert other.startEditing()
    assert other.addFeatures(iterator=it) and other.featureCount() == 6
    assert list(it) == []
    assert other.addFeatures(layer.getFeatures([1, 2])) and other.featureCount() == 8


def test_materialize_subset_and_filters(layer):
    req = VlmFeatureRequest().setSubsetOfAttributes([2, 1, 2, 9]).setFilterRect(VlmRectangle(0.5, 0.5, 3.5, 3.5))
    m = layer.materialize(req)
    assert isinstance(m, VlmVectorLayer) and m.isValid() and m.providerType() == 'memory'
    assert m.name() == 'pts' and m.wkbType() == VlmWkbTypes.Point
    assert m.fields().names() == ['v', 'name']
    assert [f.attributes() for f in m.getFeatures()] == [[0.5, 'n1'], [1.0, 'n2'], [1.5, 'n3']]
    assert all(f.hasGeometry() for f in m.getFeatures())
    # the new layer is independent of the source
    m.dataProvider().addFeature(VlmFeature())
    assert (m.featureCount(), layer.featureCount()) == (4, 6)

    flat = layer.materialize(request=VlmFeatureRequest().setFlags(VlmFeatureRequest.NoGeometry))
    assert flat.wkbType() == VlmWkbTypes.NoGeometry and flat.featureCount() == 6
    assert flat.fields().names() == ['id', 'name', 'v']
    assert not any(f.hasGeometry() for f in flat.getFeatures())

    with pytest.raises(TypeError):
        layer.materialize(None)


def test_materialize_destination_crs(layer):
    dest = VlmCoordinateReferenceSystem('EPSG:3857')
    m = layer.materialize(VlmFeatureRequest().setDestinationCrs(dest, VlmCoordinateTransformContext()))
    assert m.sourceCrs().authid() == 'EPSG:3857'
    assert m.featureCount() == 6
    p = next(m.getFeatures([2])).geometry().asPoint()
    assert (p.x(), p.y()) == pytest.approx((111319.49, 111325.14), abs=0.1)


def test_materialize_is_owned_by_python(layer):
    m = layer.materialize(VlmFeatureRequest())
    ref = weakref.ref(m)
    del m
    gc.collect()
    assert ref() is None


def test_materialize_feedback_cancels(layer):
    fb = VlmFeedback()
    m = layer.materialize(VlmFeatureRequest(), fb)
    assert m.featureCount() == 6 and fb.progress() == pytest.approx(100)
    fb = VlmFeedback()
    fb.cancel()
    assert layer.materialize(VlmFeatureRequest(), feedback=fb).featureCount() == 0


class Source(VlmFeatureSource):
    def __init__(self, n):
        super().__init__()
        self.n = n
        self.layer = VlmVectorLayer('point?field=k:integer', 'inner', 'memory')
        for i in range(n):
            f = VlmFeature(self.layer.fields())
            f.setAttributes([i * 10])
            self.layer.dataProvider().addFeature(f)

    def getFeatures(self, request=VlmFeatureRequest()):
        return self.layer.getFeatures(request)

    def sourceName(self):
        return 'python source'

    def sourceCrs(self):
        return VlmCoordinateReferenceSystem()

    def fields(self):
        return self.layer.fields()

    def wkbType(self):
        return VlmWkbTypes.Point

    def featureCount(self):
        return -1


def test_materialize_from_python_source():
    m = Source(3).materialize(VlmFeatureRequest().setFilterFids([2, 3]))
    assert m.name() == 'python source'
    assert [f['k'] for f in m.getFeatures()] == [10, 20]


def test_destination_crs_reprojects_and_reports_failures():
    import threading
    lyr = VlmVectorLayer('Point?crs=epsg:4326', 'p', 'memory')
    for x, y in [(10, 50), (0, 95), (20, 40)]:
        f = VlmFeature()
        f.setGeometry(VlmGeometry.fromPointXY(VlmPointXY(x, y)))
        lyr.dataProvider().addFeature(f)
    bad = []
    r = VlmFeatureRequest().setDestinationCrs(VlmCoordinateReferenceSystem('EPSG:3857'), VlmCoordinateTransformContext())
    r.setTransformErrorCallback(lambda f: bad.append(f.id()))
    got = []
    # the fetch may run on any thread: the callback takes the interpreter lock itself
    t = threading.Thread(target=lambda: got.extend(lyr.getFeatures(r)))
    t.start()
    t.join()
    assert [f.id() for f in got] == [1, 2, 3] and bad == [2]
    assert not got[1].hasGeometry()
    assert got[0].geometry().asPoint().x() == pytest.approx(1113194.9, abs=0.5)
    # the filter rectangle is in the destination system
    r2 = VlmFeatureRequest(VlmRectangle(0, 4e6, 1.5e6, 7e6)).setDestinationCrs(
        VlmCoordinateReferenceSystem('EPSG:3857'), VlmCoordinateTransformContext())
    assert ids(lyr.getFeatures(r2)) == [1]


def test_simplify_method_values():
    from velm._core import VlmSimplifyMethod
    m = VlmSimplifyMethod()
    assert (m.methodType(), m.tolerance(), m.threshold(), m.forceLocalOptimization()) == \
        (VlmSimplifyMethod.NoSimplification, 1.0, 1.0, True)
    m.setMethodType(methodType=VlmSimplifyMethod.PreserveTopology)
    m.setTolerance(tolerance=0.5)
    m.setThreshold(threshold=0.1)
    m.setForceLocalOptimization(localOptimization=False)
    copy = VlmSimplifyMethod(m)
    m.setTolerance(2)
    assert (copy.methodType(), copy.tolerance(), copy.forceLocalOptimization()) == \
        (VlmSimplifyMethod.PreserveTopology, 0.5, False)
    assert copy.threshold() == pytest.approx(0.1)  # stored as a float
    r = VlmFeatureRequest()
    assert r.setSimplifyMethod(copy) is r
    assert r.simplifyMethod().tolerance() == 0.5 and r.simplifyMethod() is not copy
    assert VlmFeatureRequest(r).simplifyMethod().methodType() == VlmSimplifyMethod.PreserveTopology


def test_fetched_geometries_are_simplified():
    from velm._core import VlmSimplifyMethod
    lyr = VlmVectorLayer('linestring', 'l', 'memory')
    f = VlmFeature()
    f.setGeometry(VlmGeometry.fromWkt('LineString (0 0, 1 0.01, 2 0, 3 0.01, 4 0)'))
    lyr.dataProvider().addFeature(f)
    method = VlmSimplifyMethod()
    method.setMethodType(VlmSimplifyMethod.OptimizeForRendering)
    method.setTolerance(0.1)
    got = next(lyr.getFeatures(VlmFeatureRequest().setSimplifyMethod(method))).geometry()
    assert got.asWkt() == 'LineString (0 0, 4 0)'
    # without a method, or with NoSimplification, the geometry comes back whole
    assert next(lyr.getFeatures()).geometry().constGet().numPoints() == 5
    method.setMethodType(VlmSimplifyMethod.NoSimplification)
    assert next(lyr.getFeatures(VlmFeatureRequest().setSimplifyMethod(method))).geometry().constGet().numPoints() == 5


@pytest.mark.parametrize('value, named', [
    ('abc', "the value 'abc' (QString) cannot be held by the integer field n"),
    (decimal.Decimal('1.5'), 'a Python object of a type that no field holds cannot be held by the integer field n'),
])
def test_a_refused_value_is_named_in_the_reason(value, named):
    layer = VlmVectorLayer('Point?field=s:string&field=n:integer', 'l', 'memory')
    f = VlmFeature(layer.fields())
    f.setAttributes(['kept', value])
    ok, _ = layer.dataProvider().addFeatures([f])
    assert not ok and layer.featureCount() == 0
    assert layer.dataProvider().errors()[-1] == 'Could not store attribute values of a feature: ' + named
    # the edit buffer's commit reports it the same way, for a new feature and a changed value
    layer.startEditing()
    assert layer.addFeature(f)
    assert not layer.commitChanges()
    assert any(named in e for e in layer.commitErrors()), layer.commitErrors()
    layer.rollBack()
    f.setAttributes(['kept', 1])
    assert layer.dataProvider().addFeatures([f])[0]
    fid = next(layer.getFeatures()).id()
    layer.startEditing()
    assert layer.changeAttributeValue(fid, 1, value)
    assert not layer.commitChanges()
    assert any('feature %d: %s' % (fid, named) in e for e in layer.commitErrors()), layer.commitErrors()
