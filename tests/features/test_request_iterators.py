import gc
import threading
import weakref

import pytest

from velm._core import (VlmAbstractFeatureIterator, VlmAbstractFeatureSource, VlmCoordinateReferenceSystem,
                        VlmCoordinateTransform, VlmCoordinateTransformContext, VlmFeature,
                        VlmFeatureIterator, VlmFeatureRequest, VlmFeatureSource, VlmField, VlmFields,
                        VlmRectangle)


class ListIterator(VlmAbstractFeatureIterator):
    """A source iterator over a list of (id, value) pairs."""

    def __init__(self, request, rows):
        super().__init__(request)
        self.rows = rows
        self.pos = 0

    def fetchFeature(self, f):
        if self.pos >= len(self.rows):
            return False
        fid, value = self.rows[self.pos]
        self.pos += 1
        f.setId(fid)
        f.setAttributes([value])
        f.setValid(True)
        return True

    def rewind(self):
        self.pos = 0
        return True

    def close(self):
        return True


ROWS = [(10, 'a'), (11, 'b'), (12, None), (13, 'c')]


class ListSource(VlmFeatureSource):
    def __init__(self, rows=ROWS, count=None):
        super().__init__()
        self.rows = rows
        self.count = len(rows) if count is None else count

    def getFeatures(self, request=VlmFeatureRequest()):
        return VlmFeatureIterator(ListIterator(request, self.rows))

    def sourceName(self):
        return 'list'

    def sourceCrs(self):
        return VlmCoordinateReferenceSystem()

    def fields(self):
        f = VlmFields()
        f.append(VlmField('v'))
        return f

    def featureCount(self):
        return self.count


def test_request_defaults_and_chaining():
    r = VlmFeatureRequest()
    assert r.filterType() == VlmFeatureRequest.FilterNone
    assert r.limit() == -1
    assert r.filterRect().isNull()
    assert r.setFilterFid(3).setLimit(1) is r
    assert (r.filterFid(), r.limit(), r.filterType()) == (3, 1, VlmFeatureRequest.FilterFid)
    assert VlmFeatureRequest(fid=4).filterFid() == 4
    assert sorted(VlmFeatureRequest([1, 2]).filterFids()) == [1, 2]
    assert VlmFeatureRequest([1, 2]).filterType() == VlmFeatureRequest.FilterFids
    with pytest.raises(TypeError):
        VlmFeatureRequest({1, 2})
    rect = VlmRectangle(0, 0, 2, 2)
    r = VlmFeatureRequest(rectangle=rect).setFilterFids([5])
    assert r.disableFilter() is r
    assert r.filterType() == VlmFeatureRequest.FilterNone and r.filterRect() == rect
    c = VlmFeatureRequest(rh=r)
    c.setLimit(7)
    assert r.limit() == -1


def test_request_flags_and_attributes():
    r = VlmFeatureRequest()
    with pytest.raises(TypeError):
        r.setFlags(5)
    assert int(r.setFlags(VlmFeatureRequest.Flags(5)).flags()) == 5
    assert r.setFlags(VlmFeatureRequest.NoGeometry).flags() == VlmFeatureRequest.NoGeometry
    got = r.flags()
    got |= 4
    assert int(r.flags()) == 1
    f = VlmFeatureRequest.NoGeometry | VlmFeatureRequest.ExactIntersect
    assert isinstance(f, VlmFeatureRequest.Flags) and int(f) == 5
    assert VlmFeatureRequest.Flags() == VlmFeatureRequest.NoFlags
    assert int(VlmFeatureRequest.Flags(VlmFeatureRequest.NoGeometry) | 2) == 3
    assert int(VlmFeatureRequest.SubsetOfAttributes | VlmFeatureRequest.Flags(1)) == 3
    fields = VlmFields()
    for n in ('a', 'b', 'c'):
        fields.append(VlmField(n))
    r = VlmFeatureRequest().setSubsetOfAttributes(['c', 'A'], fields)
    assert r.subsetOfAttributes() == [2, 0]
    assert r.flags() & VlmFeatureRequest.SubsetOfAttributes
    assert r.setSubsetOfAttributes([1]).subsetOfAttributes() == [1]
    assert r.setNoAttributes().subsetOfAttributes() == []
    a = VlmFeatureRequest.ALL_ATTRIBUTES
    assert isinstance(a, str) and a == VlmFeatureRequest.ALL_ATTRIBUTES


def test_request_other_members():
    r = VlmFeatureRequest()
    assert r.setInvalidGeometryCheck(VlmFeatureRequest.GeometrySkipInvalid) is r
    assert r.invalidGeometryCheck() == VlmFeatureRequest.GeometrySkipInvalid
    crs = VlmCoordinateReferenceSystem('EPSG:4326')
    assert r.setDestinationCrs(crs, VlmCoordinateTransformContext()) is r
    assert r.destinationCrs() == crs
    assert r.setTimeout(50).timeout() == 50
    assert r.setRequestMayBeNested(True).requestMayBeNested()
    with pytest.warns(DeprecationWarning):
        r.setConnectionTimeout(3)
    assert r.acceptFeature(VlmFeature(1))
    assert VlmFeatureRequest(2).acceptFeature(VlmFeature(2))
    assert not VlmFeatureRequest([1, 3]).acceptFeature(VlmFeature(2))


def test_callbacks_are_positional_and_keep_the_callable():
    r = VlmFeatureRequest()
    called = []
    assert r.setInvalidGeometryCallback(lambda f: called.append(f)) is r
    assert r.setTransformErrorCallback(None) is r
    with pytest.raises(TypeError):
        r.setInvalidGeometryCallback(callback=print)
    with pytest.raises(TypeError):
        r.setTransformErrorCallback(5)

    def cb(f):
        pass
    w = weakref.ref(cb)
    r.setTransformErrorCallback(cb)
    copy = VlmFeatureRequest(r)
    del cb
    gc.collect()
    assert w() is not None
    del r
    gc.collect()
    assert w() is not None
    # copies made and dropped on another thread take the interpreter lock themselves
    t = threading.Thread(target=lambda: [VlmFeatureRequest(copy) for _ in range(100)])
    t.start()
    t.join()
    del copy
    gc.collect()
    assert w() is None


def test_handle_without_source():
    for it in (VlmFeatureIterator(), VlmFeatureIterator(None)):
        assert list(it) == []
        assert iter(it) is it
        assert it.isClosed() and not it.isValid()
        assert not it.close() and not it.rewind() and not it.nextFeature(VlmFeature())


def test_python_iterator_walked_by_the_library():
    it = ListIterator(VlmFeatureRequest(), ROWS)
    w = weakref.ref(it)
    handle = VlmFeatureIterator(iter=it)
    del it
    gc.collect()
    assert w() is not None  # the library holds the source iterator
    feats = list(handle)
    assert [f.id() for f in feats] == [10, 11, 12, 13]
    assert feats[1][0] == 'b'
    with pytest.raises(StopIteration) as e:
        next(handle)
    assert str(e.value) == ''
    with pytest.raises(StopIteration):
        next(handle)
    assert handle.rewind()
    assert next(handle).id() == 10
    assert handle.close() and handle.isClosed()
    del handle
    gc.collect()
    assert w() is None  # deleted with its last reference


def test_copies_share_position():
    a = VlmFeatureIterator(ListIterator(VlmFeatureRequest(), ROWS))
    b = VlmFeatureIterator(a)
    assert next(a).id() == 10
    assert next(b).id() == 11
    f = VlmFeature()
    assert a.nextFeature(f=f) and f.id() == 12


def test_requests_reach_the_library_iterator():
    src = ListSource()
    assert [f.id() for f in src.getFeatures(VlmFeatureRequest(12))] == [12]
    assert [f.id() for f in src.getFeatures(VlmFeatureRequest([13, 10]))] == [10, 13]
    assert [f.id() for f in src.getFeatures(VlmFeatureRequest().setLimit(2))] == [10, 11]
    assert [f.id() for f in src.getFeatures(request=VlmFeatureRequest().setLimit(0))] == []


def test_abstract_iterator_rules(excepthook):
    with pytest.raises(TypeError):
        VlmAbstractFeatureIterator(VlmFeatureRequest())
    it = ListIterator(VlmFeatureRequest(), ROWS)
    with pytest.raises(TypeError):
        VlmAbstractFeatureIterator.close(it)
    with pytest.raises(TypeError):
        VlmAbstractFeatureIterator.fetchFeature(it, VlmFeature())
    f = VlmFeature()
    # the inherited nextFeature runs the library's, which calls the Python fetchFeature
    assert VlmAbstractFeatureIterator.nextFeature(it, f) and f.id() == 10
    assert it.isValid()
    assert it.filterRectToSourceCrs(VlmCoordinateTransform()).isNull()

    class Failing(ListIterator):
        def fetchFeature(self, f):
            raise ValueError('broken')

    assert list(VlmFeatureIterator(Failing(VlmFeatureRequest(), ROWS))) == []
    assert excepthook and excepthook[0][0] is ValueError

    class WrongType(ListIterator):
        def fetchFeature(self, f):
            return 'yes'

    assert list(VlmFeatureIterator(WrongType(VlmFeatureRequest(), ROWS))) == []


def test_source_special_methods_and_defaults():
    src = ListSource()
    assert len(src) == 4 and bool(src)
    empty = ListSource([], 0)
    assert len(empty) == 0 and bool(empty)
    assert empty.hasFeatures() == VlmFeatureSource.NoFeaturesAvailable
    unknown = ListSource(count=-1)
    assert unknown.featureCount() == -1
    with pytest.raises(ValueError) as e:
        len(unknown)
    assert 'unknown' in str(e.value)
    assert unknown.hasFeatures() == VlmFeatureSource.FeaturesAvailable
    assert sorted(src.allFeatureIds()) == [10, 11, 12, 13]
    assert ListSource([(1, 'a'), (2, 'b'), (3, 'a')]).uniqueValues(0) == {'a', 'b'}
    assert len(src.uniqueValues(fieldIndex=0, limit=2)) == 2
    assert src.minimumValue(0) == 'a' and src.maximumValue(fieldIndex=0) == 'c'
    assert src.uniqueValues(5) == set()
    with pytest.raises(TypeError):
        VlmFeatureSource.featureCount(src)


def test_source_abstract_and_failures(excepthook):
    with pytest.raises(TypeError):
        VlmFeatureSource()
    with pytest.raises(TypeError):
        VlmAbstractFeatureSource()

    class Nothing(VlmFeatureSource):
        pass

    n = Nothing()
    assert bool(n)
    # the library's allFeatureIds asks the missing getFeatures: an empty iterator
    assert n.allFeatureIds() == []

    class Raising(ListSource):
        def getFeatures(self, request=VlmFeatureRequest()):
            raise RuntimeError('no')

    assert Raising().allFeatureIds() == []
    assert any(t is RuntimeError for t, _ in excepthook)

    class Inherit(ListSource):
        def hasFeatures(self):
            return VlmFeatureSource.hasFeatures(self)

    assert Inherit().hasFeatures() == VlmFeatureSource.FeaturesAvailable


def test_abstract_source_subclass():
    class Src(VlmAbstractFeatureSource):
        def getFeatures(self, request=VlmFeatureRequest()):
            return VlmFeatureIterator(ListIterator(request, ROWS))

    s = Src()
    assert [f.id() for f in s.getFeatures()] == [10, 11, 12, 13]
    it = ListIterator(VlmFeatureRequest(), ROWS)
    s.iteratorOpened(it=it)
    s.iteratorClosed(it)
    s.iteratorOpened(None)


def test_sink_reads_an_iterator_to_its_end():
    from velm._core import VlmFeatureStore
    store = VlmFeatureStore()
    handle = VlmFeatureIterator(ListIterator(VlmFeatureRequest(), ROWS))
    assert store.addFeatures(handle)
    assert [f.id() for f in store.features()] == [10, 11, 12, 13]
    assert list(handle) == []


WGS84 = VlmCoordinateReferenceSystem('EPSG:4326')
MERCATOR = VlmCoordinateReferenceSystem('EPSG:3857')


def test_transform_error_calls_the_callback_and_drops_the_geometry():
    from velm._core import VlmGeometry, VlmPointXY
    seen = []
    r = VlmFeatureRequest().setDestinationCrs(MERCATOR, VlmCoordinateTransformContext())
    r.setTransformErrorCallback(lambda f: seen.append((f.id(), f.hasGeometry(), threading.get_ident())))
    it = ListIterator(r, ROWS)
    f = VlmFeature(7)
    f.setGeometry(VlmGeometry.fromPointXY(VlmPointXY(0, 95)))  # beyond the pole
    it.geometryToDestinationCrs(f, VlmCoordinateTransform(WGS84, MERCATOR, VlmCoordinateTransformContext()))
    assert not f.hasGeometry()
    # the callback saw the feature before its geometry was dropped
    assert seen == [(7, True, threading.get_ident())]


def test_prepare_simplification_library_default():
    from velm._core import VlmSimplifyMethod
    it = ListIterator(VlmFeatureRequest(), ROWS)
    # the library's own implementation does not simplify
    assert it.prepareSimplification(VlmSimplifyMethod()) is False
    assert VlmAbstractFeatureIterator.prepareSimplification(it, simplifyMethod=VlmSimplifyMethod()) is False
