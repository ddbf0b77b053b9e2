"""The layer cache: features answered from memory, its size, its indexes (one written in
Python) and the cached feature iterators."""

import gc

import pytest
from PyQt5.QtCore import QVariant

from velm._core import (VlmAbstractCacheIndex, VlmCacheIndexFeatureId, VlmCachedFeatureIterator,
                        VlmCachedFeatureWriterIterator, VlmCoordinateReferenceSystem,
                        VlmCoordinateTransform, VlmCsException, VlmFeature, VlmFeatureIterator,
                        VlmFeatureRequest, VlmFields, VlmGeometry, VlmProject, VlmProviderMetadata,
                        VlmProviderRegistry, VlmRectangle, VlmVectorDataProvider, VlmVectorLayer,
                        VlmVectorLayerCache, VlmWkbTypes)


def make_layer(n=5):
    layer = VlmVectorLayer('Point?crs=epsg:4326&field=id:integer&field=name:string', 'pts', 'memory')
    features = []
    for i in range(n):
        f = VlmFeature(layer.fields())
        f.setAttributes([i, 'n%d' % i])
        f.setGeometry(VlmGeometry.fromWkt('POINT(%d %d)' % (i, i)))
        features.append(f)
    assert layer.dataProvider().addFeatures(features)[0]
    return layer


def change_behind_the_cache(layer, fid, name):
    """Changes a value in the provider only: the layer emits nothing, so a cache that answers
    from memory still has the old value."""
    assert layer.dataProvider().changeAttributeValues({fid: {1: name}})


@pytest.fixture
def layer():
    return make_layer()


def names(iterator):
    return sorted(f['name'] for f in iterator)


def test_empty_layer_cache_is_true_and_has_length_zero():
    empty = make_layer(0)
    cache = VlmVectorLayerCache(empty, 10)
    assert bool(cache) is True
    assert len(cache) == 0 == cache.featureCount()
    assert cache.cachedFeatureIds() == [] and isinstance(cache.cachedFeatureIds(), list)


class BigProvider(VlmVectorDataProvider):
    """A provider that reports more features than a 32-bit count holds."""

    def name(self):
        return 'bigcount'

    def description(self):
        return 'a huge count'

    def isValid(self):
        return True

    def crs(self):
        return VlmCoordinateReferenceSystem('EPSG:4326')

    def extent(self):
        return VlmRectangle()

    def fields(self):
        return VlmFields()

    def wkbType(self):
        return VlmWkbTypes.NoGeometry

    def featureCount(self):
        return 3000000000

    def featureSource(self):
        return None

    def getFeatures(self, request=VlmFeatureRequest()):
        return VlmFeatureIterator()


def test_length_is_the_full_64_bit_feature_count():
    made = []

    def factory(uri, options):
        made.append(BigProvider(uri))
        return made[-1]

    VlmProviderRegistry.instance().registerProvider(VlmProviderMetadata('bigcount', 'huge', factory))
    big = VlmVectorLayer('x', 'big', 'bigcount')
    cache = VlmVectorLayerCache(big, 10)
    assert cache.featureCount() == 3000000000 == len(cache)


def test_features_are_cached_up_to_the_cache_size(layer):
    cache = VlmVectorLayerCache(layer, 3)
    assert cache.cacheSize() == 3
    assert len(list(cache.getFeatures())) == 5
    cached = cache.cachedFeatureIds()
    assert len(cached) == 3 and set(cached) <= {1, 2, 3, 4, 5}
    assert all(cache.isFidCached(fid) for fid in cached)
    assert not cache.hasFullCache()
    cache.setCacheSize(1)
    assert len(cache.cachedFeatureIds()) == 1


def test_full_cache_answers_from_memory(layer):
    cache = VlmVectorLayerCache(layer, 2)
    finished = []
    cache.finished.connect(lambda: finished.append(True))
    cache.setFullCache(True)
    assert finished and cache.hasFullCache()
    assert cache.cacheSize() >= 5 and sorted(cache.cachedFeatureIds()) == [1, 2, 3, 4, 5]
    change_behind_the_cache(layer, 1, 'changed')
    assert names(layer.getFeatures()) == ['changed', 'n1', 'n2', 'n3', 'n4']
    assert names(cache.getFeatures()) == ['n0', 'n1', 'n2', 'n3', 'n4']
    # the request forms: expression, id list, rectangle
    assert names(cache.getFeatures('id >= 3')) == ['n3', 'n4']
    assert names(cache.getFeatures([1, 2])) == ['n0', 'n1']
    assert names(cache.getFeatures(VlmRectangle(0.5, 0.5, 2.5, 2.5))) == ['n1', 'n2']
    assert names(cache.getFeatures(featureRequest=VlmFeatureRequest().setFilterFid(1))) == ['n0']
    # an invalidation empties the cache and drops the full-cache setting
    invalidated = []
    cache.invalidated.connect(lambda: invalidated.append(True))
    layer.reload()
    assert invalidated and not cache.hasFullCache() and cache.cachedFeatureIds() == []
    assert names(cache.getFeatures([1])) == ['changed']


def test_reading_every_feature_through_the_cache_fills_it(layer):
    cache = VlmVectorLayerCache(layer, 10)
    list(cache.getFeatures())
    assert cache.hasFullCache()
    change_behind_the_cache(layer, 2, 'changed')
    assert names(cache.getFeatures()) == ['n0', 'n1', 'n2', 'n3', 'n4']


def test_get_features_refuses_a_set(layer):
    cache = VlmVectorLayerCache(layer, 10)
    with pytest.raises(TypeError):
        cache.getFeatures({1, 2})


def test_get_feature_and_feature_at_id(layer):
    cache = VlmVectorLayerCache(layer, 10)
    missing = cache.getFeature(99)
    assert not missing.isValid() and missing.id() == 0
    assert cache.getFeature(3)['name'] == 'n2'
    f = VlmFeature()
    assert cache.featureAtId(4, f) and f['name'] == 'n3' and cache.isFidCached(4)
    change_behind_the_cache(layer, 4, 'changed')
    assert cache.featureAtId(4, f) and f['name'] == 'n3'
    assert cache.featureAtId(featureId=4, feature=f, skipCache=True) and f['name'] == 'changed'
    assert not cache.featureAtId(99, f)
    with pytest.raises(TypeError):
        cache.featureAtId(1, None)
    assert cache.removeCachedFeature(4) and not cache.isFidCached(4)
    assert not cache.removeCachedFeature(4)


def test_cache_follows_the_layer_edits(layer):
    cache = VlmVectorLayerCache(layer, 10)
    cache.setFullCache(True)
    added, changed = [], []
    cache.featureAdded.connect(added.append)
    cache.attributeValueChanged.connect(lambda fid, idx, value: changed.append((fid, idx, value)))
    assert layer.startEditing()
    assert layer.changeAttributeValue(2, 1, 'edited')
    assert changed == [(2, 1, 'edited')]
    assert cache.getFeature(2)['name'] == 'edited'
    assert layer.changeGeometry(2, VlmGeometry.fromWkt('POINT(20 20)'))
    assert cache.getFeature(2).geometry().asWkt() == 'Point (20 20)'
    f = VlmFeature(layer.fields())
    f.setAttributes([9, 'new'])
    assert layer.addFeature(f)
    assert added == [f.id()] and cache.isFidCached(f.id())
    assert cache.getFeature(f.id())['name'] == 'new'
    assert layer.deleteFeature(3)
    assert not cache.isFidCached(3)
    assert 'n2' not in names(cache.getFeatures())


def test_geometry_and_attribute_subsets(layer):
    cache = VlmVectorLayerCache(layer, 10)
    assert cache.cacheGeometry()
    cache.setCacheGeometry(False)
    cache.setCacheSubsetOfAttributes([1])
    cache.setFullCache(True)
    request = VlmFeatureRequest().setFlags(VlmFeatureRequest.NoGeometry).setSubsetOfAttributes([1])
    assert cache.checkInformationCovered(request)
    assert not cache.checkInformationCovered(VlmFeatureRequest())
    assert not cache.checkInformationCovered(VlmFeatureRequest().setFlags(VlmFeatureRequest.NoGeometry))
    cached = VlmFeature()
    assert cache.featureAtId(1, cached) and not cached.hasGeometry() and cached['name'] == 'n0'
    change_behind_the_cache(layer, 1, 'changed')
    served = {f.id(): f for f in cache.getFeatures(request)}
    assert served[1]['name'] == 'n0'
    # a request that needs a geometry goes to the layer
    fresh = {f.id(): f for f in cache.getFeatures(VlmFeatureRequest())}
    assert fresh[1]['name'] == 'changed' and fresh[1].hasGeometry()


def test_cache_index_written_in_python_is_consulted(layer, excepthook):
    calls = []

    class Index(VlmAbstractCacheIndex):
        answer = False

        def flushFeature(self, fid):
            calls.append(('flushFeature', fid))

        def flush(self):
            calls.append(('flush',))

        def requestCompleted(self, featureRequest, fids):
            calls.append(('requestCompleted', sorted(fids)))

        def getCacheIterator(self, featureIterator, featureRequest):
            calls.append(('getCacheIterator', featureRequest.filterType()))
            return self.answer

    cache = VlmVectorLayerCache(layer, 10)
    index = Index()
    cache.addCacheIndex(index)
    del index
    gc.collect()
    list(cache.getFeatures())
    assert ('getCacheIterator', VlmFeatureRequest.FilterNone) in calls
    assert ('requestCompleted', [1, 2, 3, 4, 5]) in calls
    change_behind_the_cache(layer, 1, 'changed')
    cache.setFullCache(False)
    # the index says no: the layer answers (and the answer is cached)
    assert names(cache.getFeatures([1])) == ['changed']
    # the index vouches for the request: the cached features answer it
    change_behind_the_cache(layer, 2, 'changed2')
    Index.answer = True
    assert names(cache.getFeatures([1, 2])) == ['changed', 'n1']
    calls.clear()
    assert cache.removeCachedFeature(2)
    assert calls == [('flushFeature', 2)]
    layer.reload()
    assert ('flush',) in calls


def test_failing_python_index_falls_back_to_the_layer(layer, excepthook):
    class Failing(VlmAbstractCacheIndex):
        def flushFeature(self, fid):
            pass

        def flush(self):
            pass

        def getCacheIterator(self, featureIterator, featureRequest):
            raise RuntimeError('index broken')

    cache = VlmVectorLayerCache(layer, 10)
    cache.addCacheIndex(Failing())
    cache.getFeature(1)
    change_behind_the_cache(layer, 1, 'changed')
    assert names(cache.getFeatures([1])) == ['changed']
    assert any(t is RuntimeError for t, _ in excepthook)


def test_index_with_only_get_cache_iterator_reports_missing_methods(layer, capfd):
    class Partial(VlmAbstractCacheIndex):
        def getCacheIterator(self, featureIterator, featureRequest):
            return False

    index = Partial()
    cache = VlmVectorLayerCache(layer, 10)
    cache.addCacheIndex(index)
    list(cache.getFeatures())
    index.requestCompleted(VlmFeatureRequest(), [1])   # the library's default: nothing
    assert cache.removeCachedFeature(1)
    assert 'flushFeature() is abstract' in capfd.readouterr().err


def test_abstract_index_rules():
    with pytest.raises(TypeError):
        VlmAbstractCacheIndex()

    class Flushing(VlmAbstractCacheIndex):
        flushed = 0

        def flush(self):
            Flushing.flushed += 1

    index = Flushing()
    index.flush()
    assert Flushing.flushed == 1
    with pytest.raises(TypeError):
        VlmAbstractCacheIndex.flush(index)
    with pytest.raises(TypeError):
        index.requestCompleted(VlmFeatureRequest(), {1, 2})


def test_feature_id_index_answers_cached_ids(layer):
    cache = VlmVectorLayerCache(layer, 10)
    index = VlmCacheIndexFeatureId(cache)
    it = VlmFeatureIterator()
    assert not index.getCacheIterator(it, VlmFeatureRequest().setFilterFid(1))
    cache.addCacheIndex(index)
    cache.getFeature(1)
    cache.getFeature(2)
    change_behind_the_cache(layer, 1, 'changed')
    change_behind_the_cache(layer, 3, 'changed')
    assert names(cache.getFeatures([1, 2])) == ['n0', 'n1']
    # one uncached id: the layer answers the whole request
    assert names(cache.getFeatures([1, 3])) == ['changed', 'changed']
    with pytest.raises(TypeError):
        index.flushFeature()


def test_cached_layer_deleted_signal():
    doomed = make_layer(2)
    cache = VlmVectorLayerCache(doomed, 10)
    seen = []
    cache.cachedLayerDeleted.connect(lambda: seen.append(cache.layer() is not None))
    store_project = VlmProject()
    store_project.addMapLayer(doomed)
    store_project.removeMapLayer(doomed.id())
    assert seen == [True]
    assert cache.layer() is None
    assert list(cache.getFeatures()) == [] and cache.featureCount() == -1


def test_cache_owned_by_parent(layer):
    from PyQt5.QtCore import QObject
    parent = QObject()
    cache = VlmVectorLayerCache(layer, 10, parent)
    assert cache.parent() is parent
    del parent
    gc.collect()
    with pytest.raises(RuntimeError):
        cache.cacheSize()


class OnlyFetch(VlmCachedFeatureIterator):
    def __init__(self, cache, request):
        super().__init__(cache, request)
        self.fetched = 0

    def fetchFeature(self, f):
        self.fetched += 1
        return super().fetchFeature(f)


class OnlyFetchWriter(VlmCachedFeatureWriterIterator):
    def __init__(self, cache, request):
        super().__init__(cache, request)
        self.fetched = 0

    def fetchFeature(self, f):
        self.fetched += 1
        return super().fetchFeature(f)


def test_id_requests_reach_a_python_fetch_feature(layer):
    cache = VlmVectorLayerCache(layer, 10)
    cache.setFullCache(True)
    it = OnlyFetch(cache, VlmFeatureRequest().setFilterFids([2, 4]))
    f = VlmFeature()
    assert it.nextFeatureFilterFids(f) and f.id() == 2
    assert it.fetched == 1
    assert it.isValid()
    handle = VlmFeatureIterator(OnlyFetch(cache, VlmFeatureRequest().setFilterFids([2, 4])))
    assert [x.id() for x in handle] == [2, 4]
    # the writer's id filter is the base one, which also reads through fetchFeature
    writer = OnlyFetchWriter(cache, VlmFeatureRequest().setFilterFids([3]))
    assert writer.nextFeatureFilterFids(f) and f.id() == 3 and writer.fetched >= 1


def test_writer_iterator_caches_and_copies_share_the_backend(layer):
    cache = VlmVectorLayerCache(layer, 10)
    writer = VlmCachedFeatureWriterIterator(cache, VlmFeatureRequest())
    copy = VlmCachedFeatureWriterIterator(writer)
    f = VlmFeature()
    assert writer.fetchFeature(f) and f.id() == 1
    assert copy.fetchFeature(f) and f.id() == 2
    assert sorted(cache.cachedFeatureIds()) == [1, 2]
    assert writer.rewind()
    assert writer.fetchFeature(f) and f.id() == 1
    assert writer.close()
    assert not writer.fetchFeature(f)


def test_cached_iterator_over_cache_only(layer):
    cache = VlmVectorLayerCache(layer, 10)
    cache.getFeature(5)
    it = VlmCachedFeatureIterator(vlCache=cache, featureRequest=VlmFeatureRequest())
    f = VlmFeature()
    assert it.fetchFeature(f) and f.id() == 5
    assert not it.fetchFeature(f)
    assert it.close()
    copy = VlmCachedFeatureIterator(VlmCachedFeatureIterator(cache, VlmFeatureRequest()))
    assert copy.fetchFeature(f) and f.id() == 5
    with pytest.raises(TypeError):
        VlmCachedFeatureIterator(None)


def test_failing_rewind_is_false(layer, excepthook):
    class BadRewind(VlmCachedFeatureIterator):
        def rewind(self):
            raise ValueError('no rewind')

    cache = VlmVectorLayerCache(layer, 10)
    handle = VlmFeatureIterator(BadRewind(cache, VlmFeatureRequest()))
    assert handle.rewind() is False
    assert excepthook and excepthook[0][0] is ValueError


def test_filter_rect_transform_failure_raises_cs_exception(layer):
    cache = VlmVectorLayerCache(layer, 10)
    # latitudes beyond the pole have no place in the source's projected system
    request = VlmFeatureRequest().setFilterRect(VlmRectangle(0, 100, 10, 200))
    it = VlmCachedFeatureIterator(cache, request)
    transform = VlmCoordinateTransform(VlmCoordinateReferenceSystem('EPSG:3857'),
                                       VlmCoordinateReferenceSystem('EPSG:4326'), VlmProject.instance())
    with pytest.raises(VlmCsException) as info:
        it.filterRectToSourceCrs(transform)
    assert 'Could not transform' in str(info.value)


def test_index_of_another_cache_is_refused_and_a_deleted_index_leaves_its_cache(layer):
    import PyQt5.sip as sip
    first = VlmVectorLayerCache(layer, 10)
    second = VlmVectorLayerCache(layer, 10)
    index = VlmCacheIndexFeatureId(first)
    first.addCacheIndex(index)
    with pytest.raises(ValueError):
        second.addCacheIndex(index)
    sip.delete(index)
    # the cache no longer asks (or deletes) the index
    assert names(first.getFeatures([1])) == ['n0']
    del first
    gc.collect()


@pytest.mark.parametrize('finish', ['rollBack', 'commitChanges'])
def test_cache_after_rollback_and_commit(layer, finish):
    cache = VlmVectorLayerCache(layer, 10)
    cache.setFullCache(True)
    assert layer.startEditing()
    assert layer.changeAttributeValue(1, 1, 'edited')
    f = VlmFeature(layer.fields())
    f.setAttributes([7, 'added'])
    assert layer.addFeature(f)
    assert getattr(layer, finish)()
    served = names(cache.getFeatures())
    assert served == names(layer.getFeatures())
    assert ('edited' in served) == (finish == 'commitChanges')
    assert all(fid > 0 for fid in (x.id() for x in cache.getFeatures()))
