import math
import random
import warnings

import pytest

from velm._core import VlmFeature, VlmFeatureSink, VlmPointXY, VlmRectangle, VlmSpatialIndex


def random_boxes(n, seed, size=0.02):
    rnd = random.Random(seed)
    boxes = {}
    for i in range(n):
        x, y = rnd.uniform(-100, 100), rnd.uniform(-50, 50)
        w, h = rnd.uniform(0, size), rnd.uniform(0, size)
        boxes[i] = (x, y, x + w * 100, y + h * 100)
    return boxes


def box_distance(b, x, y):
    dx = max(b[0] - x, 0, x - b[2])
    dy = max(b[1] - y, 0, y - b[3])
    return math.hypot(dx, dy)


@pytest.fixture(scope='module')
def filled():
    boxes = random_boxes(5000, 1)
    index = VlmSpatialIndex()
    for i, b in boxes.items():
        assert index.addFeature(i, VlmRectangle(*b))
    return index, boxes


def test_intersects_matches_brute_force(filled):
    index, boxes = filled
    rnd = random.Random(2)
    for _ in range(50):
        x, y = rnd.uniform(-110, 110), rnd.uniform(-60, 60)
        q = (x, y, x + rnd.uniform(0, 30), y + rnd.uniform(0, 30))
        expected = {i for i, b in boxes.items()
                    if b[0] <= q[2] and q[0] <= b[2] and b[1] <= q[3] and q[1] <= b[3]}
        got = index.intersects(rectangle=VlmRectangle(*q))
        assert isinstance(got, list) and all(type(i) is int for i in got)
        assert len(got) == len(set(got))
        assert set(got) == expected


def test_nearest_matches_brute_force(filled):
    index, boxes = filled
    rnd = random.Random(3)
    for k in (1, 3, 10):
        for _ in range(20):
            x, y = rnd.uniform(-120, 120), rnd.uniform(-70, 70)
            got = index.nearestNeighbor(point=VlmPointXY(x, y), neighbors=k)
            assert len(got) == k
            best = sorted(box_distance(b, x, y) for b in boxes.values())[:k]
            assert [box_distance(boxes[i], x, y) for i in got] == pytest.approx(best)


def test_changes_after_search_are_seen():
    index = VlmSpatialIndex()
    assert index.intersects(VlmRectangle(0, 0, 1, 1)) == []
    assert index.nearestNeighbor(VlmPointXY(0, 0), 2) == []
    index.addFeature(1, VlmRectangle(0, 0, 1, 1))
    assert index.intersects(VlmRectangle(0.5, 0.5, 2, 2)) == [1]
    index.addFeature(2, VlmRectangle(1, 1, 3, 3))
    assert sorted(index.intersects(VlmRectangle(0.5, 0.5, 2, 2))) == [1, 2]
    # touching boxes intersect
    assert index.intersects(VlmRectangle(3, 3, 4, 4)) == [2]
    assert index.deleteFeature(VlmFeature(1))
    assert not index.deleteFeature(VlmFeature(1))
    assert index.intersects(VlmRectangle(0.5, 0.5, 2, 2)) == [2]
    assert index.nearestNeighbor(VlmPointXY(0, 0), 5) == [2]


def test_copies_share_data():
    index = VlmSpatialIndex()
    assert index.refs() == 1
    copy = VlmSpatialIndex(other=index)
    assert index.refs() == 2
    copy.addFeature(7, VlmRectangle(0, 0, 1, 1))
    assert index.intersects(VlmRectangle(0, 0, 1, 1)) == [7]
    del copy
    assert index.refs() == 1


def test_argument_forms():
    index = VlmSpatialIndex()
    # a feature without geometry has no bounding box to index
    assert index.addFeature(VlmFeature(1)) is False
    assert index.addFeature(VlmFeature(1), VlmFeatureSink.FastInsert) is False
    assert index.addFeature(id=2 ** 40, bounds=VlmRectangle(0, 0, 1, 1))
    assert index.intersects(VlmRectangle(0, 0, 1, 1)) == [2 ** 40]
    assert index.addFeature(3, VlmRectangle(float('nan'), 0, 1, 1)) is False
    for bad in (lambda: VlmSpatialIndex(None), lambda: index.intersects(None),
                lambda: index.nearestNeighbor(None, 1), lambda: index.addFeature(1, None),
                lambda: index.addFeatures('ab')):
        with pytest.raises(TypeError):
            bad()
    assert index.flushBuffer() is True


def test_insert_feature_is_deprecated():
    index = VlmSpatialIndex()
    with warnings.catch_warnings():
        warnings.simplefilter('error')
        with pytest.raises(DeprecationWarning):
            index.insertFeature(1, VlmRectangle(0, 0, 1, 1))
    assert index.intersects(VlmRectangle(0, 0, 1, 1)) == []
    with pytest.warns(DeprecationWarning):
        assert index.insertFeature(1, VlmRectangle(0, 0, 1, 1))
    assert index.intersects(VlmRectangle(0, 0, 1, 1)) == [1]


def test_subclass_routing(excepthook):
    seen = []

    class Index(VlmSpatialIndex):
        def addFeature(self, *args):
            # the feature is the library's own object, valid during the call only
            seen.append((args[0].id(), int(args[1])))
            return VlmSpatialIndex.addFeature(self, *args)

    index = Index()
    assert index.addFeatures([VlmFeature(4)]) is False
    assert seen == [(4, 0)]
    assert VlmSpatialIndex.flushBuffer(index) is True
