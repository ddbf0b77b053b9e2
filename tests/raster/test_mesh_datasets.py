"""The value classes of mesh datasets: indexes, values, dataset and group metadata."""

import math

import pytest

from velm._core import VlmMeshDatasetGroupMetadata, VlmMeshDatasetIndex, VlmMeshDatasetMetadata, VlmMeshDatasetValue

G = VlmMeshDatasetGroupMetadata


@pytest.mark.parametrize('args,kwargs,expected', [
    ((), {}, (-1, -1, False)),
    ((3,), {}, (3, -1, True)),
    ((), {'dataset': 2}, (-1, 2, False)),
    ((1, 4), {}, (1, 4, True)),
])
def test_dataset_index(args, kwargs, expected):
    i = VlmMeshDatasetIndex(*args, **kwargs)
    assert (i.group(), i.dataset(), i.isValid()) == expected
    c = VlmMeshDatasetIndex(i)
    assert c == i and not (c != i)


def test_dataset_index_comparisons():
    assert VlmMeshDatasetIndex(1, 2) != VlmMeshDatasetIndex(1, 3)
    assert (VlmMeshDatasetIndex(1, 2) == (1, 2)) is False and (VlmMeshDatasetIndex(1, 2) != (1, 2)) is True
    with pytest.raises(TypeError):
        VlmMeshDatasetIndex(None)


def test_dataset_values():
    v = VlmMeshDatasetValue()
    assert math.isnan(v.x()) and math.isnan(v.y()) and math.isnan(v.scalar())
    s = VlmMeshDatasetValue(5)
    assert s.x() == 5 and math.isnan(s.y()) and s.scalar() == 5
    vec = VlmMeshDatasetValue(x=3.0, y=4.0)
    assert vec.scalar() == 5.0
    with pytest.raises(TypeError):
        VlmMeshDatasetValue(x=1.0)
    assert VlmMeshDatasetValue(vec) == vec and VlmMeshDatasetValue(scalar=5) == s
    for a, b in [(v, VlmMeshDatasetValue()), (s, vec), (v, s), (vec, VlmMeshDatasetValue(3, 4))]:
        assert (a != b) == (not (a == b))
    assert VlmMeshDatasetValue() == VlmMeshDatasetValue()          # no data equals no data
    s.set(7)
    s.setY(1)
    assert (s.x(), s.y()) == (7, 1)
    assert (vec == 5) is False


def test_dataset_metadata():
    m = VlmMeshDatasetMetadata()
    assert not m.isValid() and math.isnan(m.time())
    t = VlmMeshDatasetMetadata(time=3.5, isValid=True)
    assert VlmMeshDatasetMetadata(t).time() == 3.5 and t.isValid()


def test_group_metadata():
    g = G()
    assert (g.name(), g.isScalar(), g.isVector(), g.extraOptions(), g.dataType()) == ('', False, True, {}, G.DataOnFaces)
    with pytest.raises(TypeError):
        G('depth', True, True)
    d = G(name='depth', isScalar=True, isOnVertices=True, extraOptions={'units': 'm', 'a': 'b'})
    assert (d.name(), d.isScalar(), d.dataType()) == ('depth', True, G.DataOnVertices)
    opts = d.extraOptions()
    opts['units'] = 'ft'
    assert d.extraOptions() == {'a': 'b', 'units': 'm'} and list(d.extraOptions()) == ['a', 'units']
    assert G(d).name() == 'depth'
