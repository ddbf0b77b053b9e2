import gc
import weakref

import pytest

from velm._core import (VlmFeature, VlmFeatureFilterProvider, VlmFeatureFilterProviderProbe,
                        VlmFeatureRequest, VlmRectangle, VlmVectorLayer)


@pytest.fixture
def layer():
    lyr = VlmVectorLayer('none?field=n:integer', 'numbers', 'memory')
    for i in range(5):
        f = VlmFeature(lyr.fields())
        f.setAttributes([i])
        lyr.dataProvider().addFeature(f)
    return lyr


class OddIds(VlmFeatureFilterProvider):
    """Keeps the features with odd ids and records each call."""

    clones = []

    def __init__(self, calls=None):
        super().__init__()
        self.calls = [] if calls is None else calls

    def filterFeatures(self, layer, featureRequest):
        self.calls.append((layer, featureRequest.limit()))
        featureRequest.setFilterFids([1, 3, 5])

    def clone(self):
        c = OddIds(self.calls)
        OddIds.clones.append(weakref.ref(c))
        return c


def test_abstract_and_subclassable():
    with pytest.raises(TypeError):
        VlmFeatureFilterProvider()
    p = OddIds()
    with pytest.raises(TypeError, match='abstract'):
        VlmFeatureFilterProvider.clone(p)
    with pytest.raises(TypeError, match='abstract'):
        VlmFeatureFilterProvider.filterFeatures(p, None, VlmFeatureRequest())

    class Copied(OddIds):
        def __init__(self, other):
            VlmFeatureFilterProvider.__init__(self, other)
            self.calls = []

    assert isinstance(Copied(p), VlmFeatureFilterProvider)


def test_library_call_changes_its_own_request(layer):
    calls = []
    probe = VlmFeatureFilterProviderProbe()
    assert probe.setProvider(OddIds(calls)) and probe.hasProvider()
    request = VlmFeatureRequest().setLimit(7)
    assert [f.id() for f in probe.getFeatures(layer, request)] == [1, 3, 5]
    assert len(calls) == 1 and calls[0][0] is layer and calls[0][1] == 7
    # the caller's request is untouched: the library filtered its own copy
    assert request.filterType() == VlmFeatureRequest.FilterNone
    filtered = probe.filteredRequest(None, VlmFeatureRequest())
    assert sorted(filtered.filterFids()) == [1, 3, 5] and calls[-1][0] is None
    assert probe.getFeatures(None, VlmFeatureRequest()).isValid() is False


def test_provider_called_on_worker_thread():
    calls = []
    probe = VlmFeatureFilterProviderProbe()
    probe.setProvider(OddIds(calls))
    r = probe.filteredRequestOnThread(None, VlmFeatureRequest(VlmRectangle(0, 0, 1, 1)))
    assert sorted(r.filterFids()) == [1, 3, 5] and r.filterRect() == VlmRectangle(0, 0, 1, 1)
    assert len(calls) == 1


def test_clone_passes_to_the_library_and_is_released_with_it():
    OddIds.clones.clear()
    probe = VlmFeatureFilterProviderProbe()
    original = OddIds()
    probe.setProvider(original)
    gc.collect()
    # nothing in Python refers to the clone, the library keeps it alive
    clone = OddIds.clones[-1]()
    assert clone is not None and clone is not original
    del clone
    probe.setProvider(None)
    gc.collect()
    assert OddIds.clones[-1]() is None and not probe.hasProvider()
    probe.setProvider(original)
    del probe
    gc.collect()
    assert OddIds.clones[-1]() is None


def test_clone_returning_none_gives_no_provider():
    class NoClone(OddIds):
        def clone(self):
            return None

    probe = VlmFeatureFilterProviderProbe()
    assert probe.setProvider(NoClone()) is False


@pytest.mark.parametrize('body', ['missing', 'raises', 'wrong type'])
def test_failing_clone_gives_no_provider(excepthook, body):
    class Bad(VlmFeatureFilterProvider):
        def filterFeatures(self, layer, featureRequest):
            pass

        if body == 'raises':
            def clone(self):
                raise RuntimeError('no copy')
        elif body == 'wrong type':
            def clone(self):
                return VlmFeatureRequest()

    probe = VlmFeatureFilterProviderProbe()
    assert probe.setProvider(Bad()) is False
    assert not probe.hasProvider()
    if body != 'missing':
        assert excepthook


@pytest.mark.parametrize('body', ['missing', 'raises', 'returns a value'])
def test_failing_filter_leaves_the_request_as_it_is(excepthook, layer, body):
    class Bad(VlmFeatureFilterProvider):
        if body == 'raises':
            def filterFeatures(self, layer, featureRequest):
                featureRequest.setLimit(2)
                raise ValueError('bad filter')
        elif body == 'returns a value':
            def filterFeatures(self, layer, featureRequest):
                featureRequest.setLimit(2)
                return 5

        def clone(self):
            return Bad()

    probe = VlmFeatureFilterProviderProbe()
    assert probe.setProvider(Bad())
    got = [f.id() for f in probe.getFeatures(layer, VlmFeatureRequest())]
    # the changes made before the failure stay; nothing crashes
    assert got == ([1, 2, 3, 4, 5] if body == 'missing' else [1, 2])
    if body != 'missing':
        assert excepthook
