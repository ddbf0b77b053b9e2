import pytest

from velm._core import (VlmCoordinateReferenceSystem, VlmFeature, VlmFeatureSink, VlmFeatureStore,
                        VlmField, VlmFields)


def feats(n):
    return [VlmFeature(i) for i in range(n)]


def test_store_basics():
    s = VlmFeatureStore()
    assert len(s) == 0 and bool(s) and s.count() == 0
    assert s.addFeature(VlmFeature(4))
    assert s.addFeatures(feats(2))
    assert s.addFeatures(tuple(feats(1)))
    assert len(s) == s.count() == 4
    assert [f.id() for f in s.features()] == [4, 0, 1, 0]
    with pytest.raises(TypeError):
        s.addFeatures('ab')
    with pytest.raises(TypeError) as e:
        s.addFeatures([VlmFeature(), 5])
    assert "index 1 has type 'int' but 'VlmFeature' is expected" in str(e.value)
    assert len(s) == 4
    with pytest.raises(TypeError):
        s.addFeature(None)


def test_store_copies_and_params():
    fields = VlmFields()
    fields.append(VlmField('a'))
    s = VlmFeatureStore(fields=fields, crs=VlmCoordinateReferenceSystem())
    assert s.fields() == fields
    s.addFeature(VlmFeature(1))
    got = s.features()
    got[0].setId(9)
    assert s.features()[0].id() == 1
    s.setParams({'a': 1})
    assert s.params() == {'a': 1}
    s.setFields(VlmFields())
    assert s.features()[0].fields().count() == 0
    c = VlmFeatureStore(s)
    c.addFeature(VlmFeature())
    assert (len(c), len(s)) == (2, 1)


def test_store_subclass_inherited_call_runs_once():
    calls = []

    class Store(VlmFeatureStore):
        def addFeature(self, feature, flags=VlmFeatureSink.Flags()):
            calls.append(feature.id())
            return VlmFeatureStore.addFeature(self, feature, flags)

    s = Store()
    assert s.addFeature(VlmFeature(3))
    assert calls == [3] and len(s) == 1
    # the library's list form reaches the Python addFeature for each feature
    assert s.addFeatures(feats(2))
    assert calls == [3, 0, 1] and len(s) == 3


def test_store_flush_failure(excepthook):
    class Bad(VlmFeatureStore):
        def addFeature(self, feature, flags=VlmFeatureSink.Flags()):
            raise ValueError('no')

    assert Bad().addFeatures(feats(1)) is False
    assert excepthook and excepthook[0][0] is ValueError


def test_sink_abstract_and_subclass(excepthook):
    with pytest.raises(TypeError):
        VlmFeatureSink()
    got = []

    class Sink(VlmFeatureSink):
        def addFeatures(self, features, flags=VlmFeatureSink.Flags()):
            got.append([f.id() for f in features])
            for f in features:
                f.setId(100)
            return True

    s = Sink()
    f = VlmFeature(1)
    assert s.addFeature(f, VlmFeatureSink.FastInsert)
    assert got == [[1]]
    # changes made to the copies of the Python list do not reach the caller's feature
    assert f.id() == 1
    assert VlmFeatureSink.flushBuffer(s) is True and s.flushBuffer() is True

    class Wrong(VlmFeatureSink):
        def addFeatures(self, features, flags=VlmFeatureSink.Flags()):
            return 'yes'

    assert Wrong().addFeature(VlmFeature()) is False

    class Missing(VlmFeatureSink):
        pass

    assert Missing().addFeature(VlmFeature()) is False


def test_proxy_forwards_to_python_destination():
    from velm._core import VlmProxyFeatureSink
    got = []

    class Dest(VlmFeatureSink):
        def addFeatures(self, features, flags=VlmFeatureSink.Flags()):
            got.extend(f.id() for f in features)
            return True

        def flushBuffer(self):
            got.append('flush')
            return True

    dest = Dest()
    proxy = VlmProxyFeatureSink(sink=dest)
    assert proxy.destinationSink() is dest
    assert proxy.addFeature(VlmFeature(1)) is True
    assert proxy.addFeatures([VlmFeature(2), VlmFeature(3)]) is True
    assert proxy.flushBuffer() is True
    assert got == [1, 2, 3]
    store = VlmFeatureStore()
    assert VlmProxyFeatureSink(store).addFeature(VlmFeature(4)) and len(store) == 1
    empty = VlmProxyFeatureSink(None)
    assert empty.destinationSink() is None
    assert empty.addFeature(VlmFeature()) is False
    copy = VlmProxyFeatureSink(proxy)
    assert copy.destinationSink() is proxy


def feature_iterator(n):
    from velm._core import VlmVectorLayer
    lyr = VlmVectorLayer('none', 'src', 'memory')
    lyr.dataProvider().addFeatures(feats(n))
    return lyr.getFeatures()


class RecordingSink(VlmFeatureSink):
    """A sink that records what each addFeatures call receives."""

    def __init__(self):
        super().__init__()
        self.got = []

    def addFeatures(self, features, flags=VlmFeatureSink.Flags()):
        from velm._core import VlmFeatureIterator
        if isinstance(features, VlmFeatureIterator):
            self.got.append(('iterator', [f.id() for f in features]))
        else:
            self.got.append(('list', [f.id() for f in features]))
        return True


def test_iterator_argument_is_read_into_the_list_form():
    from velm._core import VlmProxyFeatureSink
    s = RecordingSink()
    it = feature_iterator(3)
    assert VlmProxyFeatureSink(s).addFeatures(it) is True
    assert s.got == [('list', [1, 2, 3])]
    assert list(it) == []
    store = VlmFeatureStore()
    assert store.addFeatures(feature_iterator(2)) and len(store) == 2


def test_iterator_form_by_keyword_runs_the_library_loop():
    s = RecordingSink()
    it = feature_iterator(3)
    # through the class: the library's own implementation, not the Python method
    assert VlmFeatureSink.addFeatures(s, iterator=it, flags=VlmFeatureSink.FastInsert) is True
    # the library adds each feature through addFeature, which reaches the list form
    assert s.got == [('list', [1]), ('list', [2]), ('list', [3])]
    assert list(it) == []
    with pytest.raises(TypeError):
        VlmFeatureSink.addFeatures(s, iterator=None)
    with pytest.raises(TypeError):
        VlmFeatureSink.addFeatures(s, iterator=it, flags=2)


def test_iterator_form_reaches_python_with_the_library_iterator():
    from velm._core import VlmProxyFeatureSink
    dest = RecordingSink()
    proxy = VlmProxyFeatureSink(dest)
    assert proxy.addFeatures(iterator=feature_iterator(2)) is True
    assert dest.got == [('iterator', [1, 2])]
    assert VlmProxyFeatureSink(None).addFeatures(iterator=feature_iterator(1)) is False


def test_iterator_form_counts_every_failure():
    class Picky(VlmFeatureSink):
        def __init__(self):
            super().__init__()
            self.kept = []

        def addFeatures(self, features, flags=VlmFeatureSink.Flags()):
            ok = [f for f in features if f.id() % 2]
            self.kept.extend(f.id() for f in ok)
            return len(ok) == len(features)

    s = Picky()
    assert VlmFeatureSink.addFeatures(s, iterator=feature_iterator(5)) is False
    # a refused feature does not stop the rest
    assert s.kept == [1, 3, 5]


@pytest.mark.parametrize('result', ['raise', 'text'])
def test_failing_python_iterator_form_gives_false(excepthook, result):
    from velm._core import VlmProxyFeatureSink

    class Bad(VlmFeatureSink):
        def addFeatures(self, features, flags=VlmFeatureSink.Flags()):
            if result == 'raise':
                raise ValueError('no')
            return 'yes'

    dest = Bad()
    assert VlmProxyFeatureSink(dest).addFeatures(iterator=feature_iterator(1)) is False
    assert excepthook
