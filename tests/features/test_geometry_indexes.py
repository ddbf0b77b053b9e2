"""Indexes and features holding real geometries."""
import gc
import math
import random

import pytest

from velm._core import (VlmAbstractFeatureIterator, VlmCoordinateReferenceSystem, VlmFeature,
                        VlmFeatureIterator, VlmFeatureRequest, VlmFeatureSource, VlmFields, VlmGeometry,
                        VlmPoint, VlmPointXY, VlmRectangle, VlmSpatialIndex, VlmSpatialIndexKDBush,
                        VlmSpatialIndexKDBushData)


class GeomIterator(VlmAbstractFeatureIterator):
    def __init__(self, request, geoms):
        super().__init__(request)
        self.geoms = geoms
        self.pos = 0

    def fetchFeature(self, f):
        if self.pos >= len(self.geoms):
            return False
        f.setId(self.pos)
        g = self.geoms[self.pos]
        if g is not None:
            f.setGeometry(g)
        else:
            f.clearGeometry()
        self.pos += 1
        return True

    def rewind(self):
        self.pos = 0
        return True

    def close(self):
        return True


class GeomSource(VlmFeatureSource):
    def __init__(self, geoms):
        super().__init__()
        self.geoms = geoms

    def getFeatures(self, request=VlmFeatureRequest()):
        return VlmFeatureIterator(GeomIterator(request, self.geoms))

    def sourceName(self):
        return 'geoms'

    def sourceCrs(self):
        return VlmCoordinateReferenceSystem()

    def fields(self):
        return VlmFields()

    def featureCount(self):
        return len(self.geoms)


@pytest.fixture(scope='module')
def points():
    rnd = random.Random(5)
    return [(rnd.uniform(-10, 10), rnd.uniform(-10, 10)) for _ in range(3000)]


@pytest.fixture(scope='module')
def kdbush(points):
    geoms = [VlmGeometry.fromPointXY(VlmPointXY(x, y)) for x, y in points]
    # a line and a feature without geometry are left out
    geoms += [VlmGeometry.fromWkt('LineString (0 0, 1 1)'), None]
    return VlmSpatialIndexKDBush(VlmFeatureIterator(GeomIterator(VlmFeatureRequest(), geoms)))


def test_kdbush_within_matches_brute_force(kdbush, points):
    assert kdbush.size() == len(points)
    rnd = random.Random(6)
    for _ in range(30):
        x, y, r = rnd.uniform(-11, 11), rnd.uniform(-11, 11), rnd.uniform(0, 4)
        got = kdbush.within(VlmPointXY(x, y), r)
        expected = {i for i, (px, py) in enumerate(points) if math.hypot(px - x, py - y) <= r}
        assert {d.id for d in got} == expected
        for d in got:
            assert (d.point().x(), d.point().y()) == points[d.id]


def test_kdbush_intersects_matches_brute_force(kdbush, points):
    rnd = random.Random(7)
    for _ in range(30):
        x, y = rnd.uniform(-11, 11), rnd.uniform(-11, 11)
        q = (x, y, x + rnd.uniform(0, 8), y + rnd.uniform(0, 8))
        got = kdbush.intersects(rectangle=VlmRectangle(*q))
        expected = {i for i, (px, py) in enumerate(points) if q[0] <= px <= q[2] and q[1] <= py <= q[3]}
        assert sorted(d.id for d in got) == sorted(expected)


def test_kdbush_results_outlive_index(points):
    geoms = [VlmGeometry.fromPointXY(VlmPointXY(1, 2))]
    index = VlmSpatialIndexKDBush(source=GeomSource(geoms))
    copy = VlmSpatialIndexKDBush(index)
    found = index.within(point=VlmPointXY(1, 2), radius=0.0)
    del index
    gc.collect()
    assert [d.id for d in found] == [0] and copy.size() == 1
    with pytest.raises(TypeError):
        VlmSpatialIndexKDBush()
    with pytest.raises(TypeError):
        VlmSpatialIndexKDBush(None)


def test_kdbush_data_record():
    d = VlmSpatialIndexKDBushData(7, 1.5, 2.5)
    assert d.id == 7 and (d.point().x(), d.point().y()) == (1.5, 2.5)
    d.id = 9
    assert d.id == 9 and d.point().x() == 1.5
    with pytest.raises(TypeError):
        d.id = 'x'
    assert d.id == 9
    assert VlmSpatialIndexKDBushData(d).id == 9


def test_spatial_index_from_features():
    geoms = [VlmGeometry.fromWkt('Polygon ((0 0, 2 0, 2 2, 0 2, 0 0))'),
             VlmGeometry.fromWkt('LineString (5 5, 6 7)'),
             VlmGeometry.fromPointXY(VlmPointXY(10, 10)), None]
    for index in (VlmSpatialIndex(VlmFeatureIterator(GeomIterator(VlmFeatureRequest(), geoms))),
                  VlmSpatialIndex(source=GeomSource(geoms))):
        assert sorted(index.intersects(VlmRectangle(1, 1, 5.5, 5.5))) == [0, 1]
        assert index.nearestNeighbor(VlmPointXY(9, 9), 1) == [2]
    index = VlmSpatialIndex()
    f = VlmFeature(4)
    f.setGeometry(VlmGeometry.fromPointXY(VlmPointXY(3, 3)))
    assert index.addFeature(f)
    assert index.addFeatures([f]) is True
    assert index.intersects(VlmRectangle(3, 3, 3, 3)) == [4, 4]
    assert index.deleteFeature(f) and index.intersects(VlmRectangle(3, 3, 3, 3)) == []
    assert index.addFeature(VlmFeature(5)) is False


def test_source_extent():
    src = GeomSource([VlmGeometry.fromPointXY(VlmPointXY(1, 2)), None,
                      VlmGeometry.fromWkt('LineString (-1 0, 3 5)')])
    assert src.sourceExtent() == VlmRectangle(-1, 0, 3, 5)
    assert GeomSource([None]).sourceExtent().isNull()


def test_set_abstract_geometry():
    f = VlmFeature()
    p = VlmPoint(1, 2)
    f.setGeometry(p)
    assert f.hasGeometry() and f.isValid()
    assert f.geometry().asPoint().x() == 1
    del p
    gc.collect()
    assert f.geometry().asPoint().y() == 2
    f.setGeometry(None)
    assert not f.hasGeometry()
    # a geometry that another geometry owns is taken as a copy
    g = VlmGeometry.fromWkt('Point (5 6)')
    f.setGeometry(g.constGet())
    assert f.geometry().asPoint().x() == 5 and g.asPoint().x() == 5


BOWTIE = 'Polygon ((0 0, 2 2, 2 0, 0 2, 0 0))'


@pytest.mark.parametrize('check, expected_ids', [
    (VlmFeatureRequest.GeometryNoCheck, [0, 1, 2]),
    (VlmFeatureRequest.GeometrySkipInvalid, [0, 2]),
    (VlmFeatureRequest.GeometryAbortOnInvalid, [0]),
])
def test_invalid_geometry_check_and_callback(check, expected_ids):
    import threading
    geoms = [VlmGeometry.fromPointXY(VlmPointXY(0, 0)), VlmGeometry.fromWkt(BOWTIE),
             VlmGeometry.fromPointXY(VlmPointXY(1, 1))]
    seen = []
    request = VlmFeatureRequest().setInvalidGeometryCheck(check)
    # a lambda made in the call stays alive with the request; the library calls it while it
    # fetches, here on a worker thread whose fetch runs without the interpreter lock
    request.setInvalidGeometryCallback(lambda f: seen.append((f.id(), threading.current_thread().name)))
    src = GeomSource(geoms)
    result = []

    def run():
        result.extend(f.id() for f in src.getFeatures(request))

    t = threading.Thread(target=run, name='fetcher')
    t.start()
    t.join()
    assert result == expected_ids
    assert seen == ([] if check == VlmFeatureRequest.GeometryNoCheck else [(1, 'fetcher')])


def test_failing_callback_is_reported(excepthook):
    def bad(f):
        raise ValueError('callback failed')

    request = VlmFeatureRequest().setInvalidGeometryCheck(VlmFeatureRequest.GeometrySkipInvalid)
    request.setInvalidGeometryCallback(bad)
    src = GeomSource([VlmGeometry.fromWkt(BOWTIE), VlmGeometry.fromPointXY(VlmPointXY(1, 1))])
    assert [f.id() for f in src.getFeatures(request)] == [1]
    assert [t for t, _ in excepthook] == [ValueError]


@pytest.mark.parametrize('make', [VlmSpatialIndex, VlmSpatialIndexKDBush])
def test_loading_stops_when_the_feedback_is_canceled(make):
    from velm._core import VlmFeedback
    geoms = [VlmGeometry.fromPointXY(VlmPointXY(i, i)) for i in range(50)]
    everything = make(source=GeomSource(geoms), feedback=VlmFeedback())
    canceled = VlmFeedback()
    canceled.cancel()
    nothing = make(GeomSource(geoms), canceled)
    from_iterator = make(fi=VlmFeatureIterator(GeomIterator(VlmFeatureRequest(), geoms)), feedback=None)
    box = VlmRectangle(-1, -1, 100, 100)
    if make is VlmSpatialIndex:
        assert len(everything.intersects(box)) == len(from_iterator.intersects(box)) == 50
        assert nothing.intersects(box) == []
    else:
        assert everything.size() == from_iterator.size() == 50
        assert nothing.size() == 0
