import pytest
from PyQt5.QtXml import QDomDocument

from velm._core import VlmCurveTransform, VlmPointXY

POINTS = [(0.0, 0.0), (0.2, 0.6), (0.5, 0.7), (1.0, 1.0)]


def natural_spline(points, x):
    """Independent evaluation of the natural cubic spline through points (dense solve)."""
    n = len(points)
    xs = [p[0] for p in points]
    ys = [p[1] for p in points]
    if x <= xs[0]:
        return ys[0]
    if x >= xs[-1]:
        return ys[-1]
    # Solve for the second derivatives M with M[0] = M[n-1] = 0 by Gaussian elimination.
    a = [[0.0] * n for _ in range(n)]
    r = [0.0] * n
    a[0][0] = a[n - 1][n - 1] = 1.0
    for i in range(1, n - 1):
        h0, h1 = xs[i] - xs[i - 1], xs[i + 1] - xs[i]
        a[i][i - 1], a[i][i], a[i][i + 1] = h0 / 6, (h0 + h1) / 3, h1 / 6
        r[i] = (ys[i + 1] - ys[i]) / h1 - (ys[i] - ys[i - 1]) / h0
    for c in range(n):
        p = max(range(c, n), key=lambda k: abs(a[k][c]))
        a[c], a[p], r[c], r[p] = a[p], a[c], r[p], r[c]
        for k in range(c + 1, n):
            f = a[k][c] / a[c][c]
            a[k] = [u - f * v for u, v in zip(a[k], a[c])]
            r[k] -= f * r[c]
    m = [0.0] * n
    for c in reversed(range(n)):
        m[c] = (r[c] - sum(a[c][k] * m[k] for k in range(c + 1, n))) / a[c][c]
    i = max(k for k in range(n - 1) if xs[k] <= x)
    h = xs[i + 1] - xs[i]
    t0, t1 = (xs[i + 1] - x) / h, (x - xs[i]) / h
    return t0 * ys[i] + t1 * ys[i + 1] + ((t0 ** 3 - t0) * m[i] + (t1 ** 3 - t1) * m[i + 1]) * h * h / 6


def make():
    return VlmCurveTransform([VlmPointXY(x, y) for x, y in POINTS])


@pytest.mark.parametrize('x', [-1.0, 0.0, 0.1, 0.2, 0.35, 0.5, 0.77, 1.0, 3.0])
def test_spline_values(x):
    assert make().y(x) == pytest.approx(natural_spline(POINTS, x))


def test_default_linear_and_list_form():
    c = VlmCurveTransform()
    assert [(p.x(), p.y()) for p in c.controlPoints()] == [(0, 0), (1, 1)]
    assert c.y(0.25) == pytest.approx(0.25)
    t = make()
    assert t.y([0.5]) == [t.y(0.5)]
    xs = [0.05 * i for i in range(21)]
    assert t.y(xs) == pytest.approx([t.y(x) for x in xs])
    assert t.y(1) == 1.0


def test_control_points_are_copies_and_edits():
    c = VlmCurveTransform([VlmPointXY(1, 1), VlmPointXY(0, 0)])
    pts = c.controlPoints()
    assert pts == [VlmPointXY(0, 0), VlmPointXY(1, 1)]
    pts[0].setX(5)
    assert c.controlPoints()[0] == VlmPointXY(0, 0)
    c.addControlPoint(0.5, 0.9)
    c.addControlPoint(0.5, 0.8)
    assert [(p.x(), p.y()) for p in c.controlPoints()] == [(0, 0), (0.5, 0.8), (1, 1)]
    assert c.y(0.5) == pytest.approx(0.8)
    c.removeControlPoint(0.5, 0.8)
    c.removeControlPoint(7, 7)
    assert len(c.controlPoints()) == 2
    c.setControlPoints([])
    assert c.y(0.3) == 0.3
    c.setControlPoints([VlmPointXY(0, 0.4)])
    assert c.y(9) == 0.4


def test_copy_is_independent():
    c = make()
    d = VlmCurveTransform(c)
    d.addControlPoint(0.3, 0.0)
    assert len(c.controlPoints()) == 4 and len(d.controlPoints()) == 5


def test_variant_and_xml_round_trip():
    c = make()
    d = VlmCurveTransform()
    assert d.loadVariant(c.toVariant())
    assert d.controlPoints() == c.controlPoints()
    assert not d.loadVariant('nonsense') and not d.loadVariant({'x': '1,2', 'y': '1'})
    assert d.controlPoints() == c.controlPoints()

    doc = QDomDocument()
    elem = doc.createElement('transform')
    assert c.writeXml(elem, doc)
    assert elem.firstChildElement('curve').attribute('x').count(',') == 3
    e = VlmCurveTransform()
    assert e.readXml(elem, doc) and e.controlPoints() == c.controlPoints()
    assert not e.readXml(doc.createElement('empty'), doc)


@pytest.mark.parametrize('call', [
    lambda: VlmCurveTransform('ab'),
    lambda: VlmCurveTransform([VlmPointXY(0, 0), (1, 1)]),
    lambda: VlmCurveTransform().setControlPoints([1]),
    lambda: VlmCurveTransform().y('x'),
    lambda: VlmCurveTransform().y(['x']),
    lambda: VlmCurveTransform().readXml('a', 'b'),
])
def test_wrong_types(call):
    with pytest.raises(TypeError):
        call()


def test_point_list_message():
    with pytest.raises(TypeError, match="index 1 has type 'int' but 'VlmPointXY' is expected"):
        VlmCurveTransform().setControlPoints([VlmPointXY(0, 0), 3])
