"""Point-locator match values: fields, kinds, copies and equality."""

import math

import pytest

from velm._core import VlmPointLocator, VlmPointXY, VlmVectorLayer

L = VlmPointLocator
Match = L.Match


def xy(p):
    return (p.x(), p.y())


@pytest.fixture
def layer():
    return VlmVectorLayer('Point?field=n:integer', 'pts', 'memory')


def test_default_match_is_all_zero():
    m = Match()
    assert not m.isValid() and not m.hasVertex() and not m.hasEdge() and not m.hasArea()
    assert m.type() == L.Invalid and isinstance(m.type(), L.Type)
    assert m.distance() == 0.0
    assert xy(m.point()) == (0, 0)
    assert m.layer() is None
    assert m.featureId() == 0 and m.vertexIndex() == 0
    e1, e2 = m.edgePoints()
    assert xy(e1) == (0, 0) and xy(e2) == (0, 0)


def test_type_values_and_flag_set():
    assert [int(t) for t in (L.Invalid, L.Vertex, L.Edge, L.Area, L.All)] == [0, 1, 2, 4, 7]
    # The enumeration has no | of its own: members combine into a plain int.
    combined = L.Vertex | L.Edge
    assert combined == 3 and not isinstance(combined, L.Types)
    assert int(L.Types(combined)) == 3
    assert L.Types(L.Area) & L.Area


@pytest.mark.parametrize('t, kinds', [
    (L.Vertex, (True, False, False)),
    (L.Edge, (False, True, False)),
    (L.Area, (False, False, True)),
    (L.All, (False, False, False)),   # the whole type value is compared
])
def test_kind_queries(t, kinds):
    m = Match(t, None, 1, 0.5, VlmPointXY(1, 2))
    assert m.isValid()
    assert (m.hasVertex(), m.hasEdge(), m.hasArea()) == kinds
    assert m.type() == t


def test_full_constructor_fields(layer):
    m = Match(t=L.Edge, vl=layer, fid=2 ** 40, dist=1.5, pt=VlmPointXY(3, 4), vertexIndex=7,
              edgePoints=VlmPointXY(5, 6))
    assert m.layer() is layer
    assert m.featureId() == 2 ** 40
    assert m.distance() == 1.5 and xy(m.point()) == (3, 4) and m.vertexIndex() == 7
    e1, e2 = m.edgePoints()
    # Only the given point is read: it is the first edge point, the second stays (0, 0).
    assert xy(e1) == (5, 6) and xy(e2) == (0, 0)
    # Each read is an independent copy.
    p = m.point()
    p.setX(9)
    assert xy(m.point()) == (3, 4)
    assert xy(m.point()) == (3, 4)


def test_constructor_errors():
    with pytest.raises(TypeError):
        Match(L.Vertex, None, 'x', 1.0, VlmPointXY())
    with pytest.raises(TypeError):
        Match(L.Vertex, object(), 1, 1.0, VlmPointXY())
    with pytest.raises(TypeError):
        Match(None)


def test_copy_keeps_all_fields(layer):
    m = Match(L.Edge, layer, 3, 2.0, VlmPointXY(1, 1), 4, VlmPointXY(8, 9))
    c = Match(m)
    assert c == m and not (c != m) and c is not m
    assert c.layer() is layer and c.featureId() == 3 and c.vertexIndex() == 4
    assert xy(c.edgePoints()[0]) == (8, 9)
    del m
    assert c.distance() == 2.0


def base(**kw):
    args = dict(t=L.Vertex, vl=None, fid=1, dist=1.0, pt=VlmPointXY(0, 0), vertexIndex=0)
    args.update(kw)
    return Match(**args)


@pytest.mark.parametrize('kw, equal', [
    ({}, True),
    ({'pt': VlmPointXY(1e-16, 0)}, True),
    ({'pt': VlmPointXY(1e-15, 0)}, False),
    ({'pt': VlmPointXY(0, -1e-15)}, False),
    ({'dist': 1.0000000000000002}, False),
    ({'t': L.Edge}, False),
    ({'fid': 2}, False),
    ({'vertexIndex': 1}, False),
    ({'edgePoints': VlmPointXY(0, 0)}, True),
    ({'edgePoints': VlmPointXY(0, 1)}, False),
])
def test_equality(kw, equal):
    a, b = base(), base(**kw)
    assert (a == b) is equal
    assert (a != b) is (not equal)


def test_equality_of_layers_and_edge_points(layer):
    other = VlmVectorLayer('Point', 'other', 'memory')
    assert base(vl=layer) == base(vl=layer)
    assert base(vl=layer) != base(vl=other)
    assert base(vl=layer) != base()
    assert base(edgePoints=VlmPointXY(2, 3)) == base(edgePoints=VlmPointXY(2, 3))


def test_nan_distance_is_unequal_to_itself():
    m = base(dist=math.nan)
    assert not (m == m)
    assert m != m


@pytest.mark.parametrize('other', [None, 1, 'match', VlmPointXY()])
def test_compare_with_other_types(other):
    m = Match()
    assert (m == other) is False
    assert (m != other) is True
