"""Circular strings and compound curves: arcs, segmentisation, forms and ownership."""

import gc
import math

import pytest

from velm._core import (VlmAbstractGeometry, VlmCircularString, VlmCompoundCurve, VlmConstWkbPtr,
                        VlmCurve, VlmCurvePolygon, VlmLineString, VlmPoint, VlmVertexId,
                        VlmWkbTypes)


@pytest.fixture
def arc():
    return VlmCircularString(VlmPoint(0, 0), VlmPoint(1, 1), VlmPoint(2, 0))


@pytest.fixture
def compound():
    c = VlmCompoundCurve()
    assert c.fromWkt("CompoundCurve ((-2 0, 0 0), CircularString (0 0, 1 1, 2 0))")
    return c


def test_arc_measures(arc):
    assert arc.length() == pytest.approx(math.pi)
    assert arc.sumUpArea() == pytest.approx(-math.pi / 2)
    assert arc.hasCurvedSegments()
    assert arc.wkbType() == VlmWkbTypes.CircularString
    assert repr(arc) == "<VlmCircularString: CircularString (0 0, 1 1, 2 0)>"
    ok, vtype = arc.pointAt(1, VlmPoint())
    assert ok and vtype == VlmVertexId.CurveVertex


def test_segmentisation(arc):
    line = arc.curveToLine()
    assert type(line) is VlmLineString and len(line) == 181
    assert line.length() == pytest.approx(math.pi, rel=1e-4)
    coarse = arc.curveToLine(math.pi / 4)
    assert len(coarse) == 5
    assert all(p.distance(1, 0) == pytest.approx(1.0) for p in coarse)
    fine = arc.curveToLine(0.001, VlmAbstractGeometry.MaximumDifference)
    assert len(fine) > 20
    assert type(arc.segmentize()) is VlmLineString


def test_arc_forms(arc):
    again = VlmCircularString()
    assert again.fromWkt(arc.asWkt()) and again == arc
    assert again.fromWkb(VlmConstWkbPtr(bytes(arc.asWkb()))) and again == arc
    assert type(arc.clone()) is VlmCircularString
    assert type(arc.reversed()) is VlmCircularString
    assert arc.reversed().startPoint() == VlmPoint(2, 0)
    assert arc.boundingBox().yMaximum() == pytest.approx(1.0)
    assert not VlmCircularString().fromWkt("CircularString (0 0, 1")
    half = VlmCircularString.fromTwoPointsAndCenter(VlmPoint(1, 0), VlmPoint(0, 1), VlmPoint(0, 0))
    assert half.length() == pytest.approx(math.pi / 2)
    longer = VlmCircularString.fromTwoPointsAndCenter(VlmPoint(1, 0), VlmPoint(0, 1), VlmPoint(0, 0), False)
    assert longer.length() == pytest.approx(3 * math.pi / 2)


def test_compound_curve(compound):
    assert compound.asWkt() == "CompoundCurve ((-2 0, 0 0), CircularString (0 0, 1 1, 2 0))"
    assert compound.nCurves() == 2 and compound.numPoints() == 4 and len(compound) == 4
    assert compound.length() == pytest.approx(2 + math.pi)
    assert type(compound.curveAt(0)) is VlmLineString
    assert type(compound.curveAt(1)) is VlmCircularString
    assert compound.curveAt(5) is None
    assert compound.xAt(3) == 2
    again = VlmCompoundCurve()
    assert again.fromWkb(VlmConstWkbPtr(bytes(compound.asWkb()))) and again == compound
    assert type(compound.clone()) is VlmCompoundCurve
    assert compound.curveToLine().length() == pytest.approx(2 + math.pi, rel=1e-4)
    assert repr(compound).startswith("<VlmCompoundCurve: CompoundCurve (")


def test_compound_ownership():
    c = VlmCompoundCurve()
    line = VlmLineString([0, 1], [0, 0])
    c.addCurve(line)
    del line
    gc.collect()
    assert c.curveAt(0).length() == 1
    c.addVertex(VlmPoint(1, 1))
    assert c.nCurves() == 1 and c.numPoints() == 3
    c.addCurve(VlmCircularString(VlmPoint(1, 1), VlmPoint(2, 2), VlmPoint(3, 1)))
    kept = c.curveAt(1)
    c.removeCurve(1)
    assert c.nCurves() == 1
    # the removed curve was handed back to Python
    assert kept.numPoints() == 3
    c.removeCurve(7)
    borrowed = c.curveAt(0)
    del c
    gc.collect()
    assert borrowed.numPoints() == 3


def test_line_string_curve_type():
    assert type(VlmLineString([0, 1], [0, 1]).toCurveType()) is VlmCompoundCurve


def test_curved_polygon():
    cp = VlmCurvePolygon()
    assert cp.fromWkt("CurvePolygon (CircularString (0 0, 2 0, 0 0))")
    assert cp.area() == pytest.approx(math.pi)
    assert cp.perimeter() == pytest.approx(2 * math.pi)
    assert type(cp.exteriorRing()) is VlmCircularString
    assert cp.hasCurvedSegments()
    poly = cp.surfaceToPolygon()
    assert poly.area() == pytest.approx(math.pi, rel=1e-3)


def test_python_circular_subclass():
    class C(VlmCircularString):
        def asWkt(self, precision=17):
            return "arc"

    assert repr(C()) == "<VlmCircularString: arc>"
    assert isinstance(C(), VlmCurve)


def test_borrowed_curve_survives_clear(compound):
    arc = compound.curveAt(1)
    compound.clear()
    assert arc.length() == pytest.approx(math.pi)
