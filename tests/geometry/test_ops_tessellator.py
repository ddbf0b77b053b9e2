"""The tessellator: real triangles of polygons with holes, accumulated vertex data, extrusion
walls and copies."""

import pytest

from velm._core import VlmPolygon, VlmTessellator


def polygon(wkt):
    p = VlmPolygon()
    assert p.fromWkt(wkt)
    return p


SQUARE = polygon('Polygon ((0 0, 10 0, 10 10, 0 10, 0 0))')
HOLED = polygon('Polygon ((0 0, 10 0, 10 10, 0 10, 0 0), (4 4, 6 4, 6 6, 4 6, 4 4))')


def triangle_area_sum(data, stride_floats):
    verts = [data[i:i + 3] for i in range(0, len(data), stride_floats)]
    total = 0.0
    for a, b, c in zip(verts[0::3], verts[1::3], verts[2::3]):
        # positions are (x, z, -y)
        ax, ay = a[0], -a[2]
        bx, by = b[0], -b[2]
        cx, cy = c[0], -c[2]
        total += abs((bx - ax) * (cy - ay) - (by - ay) * (cx - ax)) / 2
    return total


def test_triangles_cover_the_polygon():
    t = VlmTessellator(0, 0, False)
    assert t.data() == []
    t.addPolygon(SQUARE, 0)
    assert t.stride() == 12 and t.dataVerticesCount() == 6
    assert triangle_area_sum(t.data(), 3) == pytest.approx(100)
    h = VlmTessellator(originX=0, originY=0, addNormals=False, addBackFaces=False)
    h.addPolygon(HOLED, 0)
    assert triangle_area_sum(h.data(), 3) == pytest.approx(96)
    assert h.dataVerticesCount() % 3 == 0 and h.dataVerticesCount() >= 24


def test_origin_normals_and_counts():
    t = VlmTessellator(100, 200, True)
    t.addPolygon(polygon('Polygon ((100 200, 101 200, 100 201, 100 200))'), 0)
    data = t.data()
    assert t.stride() == 24 and t.dataVerticesCount() * t.stride() // 4 == len(data)
    xs = sorted(data[0::6])
    assert xs == pytest.approx([0, 0, 1])
    assert data[3:6] == [0.0, 1.0, 0.0]
    inv = VlmTessellator(100, 200, True, invertNormals=True)
    inv.addPolygon(polygon('Polygon ((100 200, 101 200, 100 201, 100 200))'), 0)
    assert inv.data()[3:6] == [0.0, -1.0, 0.0]
    back = VlmTessellator(0, 0, False, addBackFaces=True)
    back.addPolygon(SQUARE, 0)
    assert back.dataVerticesCount() == 12


def test_extrusion_and_snapshots():
    t = VlmTessellator(0, 0, False)
    t.addPolygon(SQUARE, 3)
    assert t.dataVerticesCount() == 6 + 4 * 6
    snapshot = t.data()
    copy = VlmTessellator(t)
    t.addPolygon(SQUARE, 0)
    assert len(snapshot) == (6 + 24) * 3
    assert copy.dataVerticesCount() == 30 and t.dataVerticesCount() == 36
    with pytest.raises(TypeError):
        VlmTessellator(0, 0)
    with pytest.raises(TypeError):
        t.addPolygon(None, 0)
    t.addPolygon(VlmPolygon(), 0)
    assert t.dataVerticesCount() == 36
