"""CAD alignment records and the alignment of map points to constraints."""

import pytest

from velm._core import VlmCadUtils as C, VlmPointXY

Constraint = C.AlignMapPointConstraint


def context(points=(), **constraints):
    ctx = C.AlignMapPointContext()
    ctx.cadPointList = [VlmPointXY(*p) for p in points]
    for name, value in constraints.items():
        setattr(ctx, name, value)
    return ctx


def align(point, ctx):
    out = C.alignMapPoint(VlmPointXY(*point), ctx)
    return out.valid, (round(out.finalMapPoint.x(), 9), round(out.finalMapPoint.y(), 9)), out


def test_constraint_record():
    c = Constraint()
    assert (c.locked, c.relative, c.value) == (False, False, 0.0)
    c = Constraint(True, value=5)
    assert (c.locked, c.relative, c.value) == (True, False, 5.0)
    c.value = 2
    c.relative = 1
    assert (c.relative, c.value) == (True, 2.0)
    copy = Constraint(c)
    copy.value = 9
    assert c.value == 2
    with pytest.raises(TypeError):
        c.value = "x"
    assert c.value == 2


def test_context_record_fields_are_the_contexts_own():
    ctx = C.AlignMapPointContext()
    assert ctx.mapUnitsPerPixel == 0.0 and ctx.cadPointList == []
    for name in ("xConstraint", "yConstraint", "distanceConstraint", "angleConstraint", "commonAngleConstraint"):
        c = getattr(ctx, name)
        assert (c.locked, c.relative, c.value) == (False, False, 0.0)
    ctx.xConstraint.value = 3
    assert ctx.xConstraint.value == 3
    held = ctx.xConstraint
    ctx.xConstraint = Constraint(True)
    assert held.locked is True
    ctx.cadPointList.append(VlmPointXY(1, 1))
    assert ctx.cadPointList == []
    ctx.cadPointList = [VlmPointXY(1, 1)]
    assert ctx.cadPointList == [VlmPointXY(1, 1)]
    for name in ("cadPointList", "xConstraint"):
        with pytest.raises(TypeError):
            setattr(ctx, name, None)
    with pytest.raises(TypeError):
        ctx.cadPointList = [VlmPointXY(2, 2), 3]
    assert ctx.cadPointList == [VlmPointXY(1, 1)]
    copy = C.AlignMapPointContext(ctx)
    copy.cadPointList = []
    assert len(ctx.cadPointList) == 1 and copy.xConstraint.locked


def test_output_record():
    out = C.AlignMapPointOutput()
    assert out.valid is False and out.finalMapPoint == VlmPointXY(0, 0) and out.softLockCommonAngle == 0.0
    out.finalMapPoint.setX(4)
    assert out.finalMapPoint.x() == 4
    assert C.AlignMapPointOutput(out).finalMapPoint.x() == 4


def test_no_constraints_keeps_the_point():
    out = C.alignMapPoint(VlmPointXY(1, 2), C.AlignMapPointContext())
    assert isinstance(out, C.AlignMapPointOutput) and out.valid and out.finalMapPoint == VlmPointXY(1, 2)
    assert C().alignMapPoint(originalMapPoint=VlmPointXY(1, 2), ctx=C.AlignMapPointContext()).valid
    with pytest.raises(TypeError):
        C.alignMapPoint(None, C.AlignMapPointContext())


@pytest.mark.parametrize("constraints, point, expected", [
    ({"xConstraint": Constraint(True, False, 5)}, (1, 2), (5, 2)),
    ({"xConstraint": Constraint(True, True, 5)}, (1, 2), (15, 2)),                       # relative to the previous point
    ({"yConstraint": Constraint(True, True, -1)}, (1, 2), (1, 9)),
    ({"angleConstraint": Constraint(True, False, 0)}, (14, 13), (14, 10)),              # projected onto the ray
    ({"angleConstraint": Constraint(True, False, 90), "distanceConstraint": Constraint(True, False, 2)}, (11, 50), (10, 12)),
    ({"distanceConstraint": Constraint(True, False, 5)}, (13, 14), (13, 14)),
    ({"distanceConstraint": Constraint(True, False, 10)}, (13, 14), (16, 18)),
    ({"xConstraint": Constraint(True, True, 3), "distanceConstraint": Constraint(True, False, 5)}, (0, 3), (13, 6)),
    ({"xConstraint": Constraint(True, False, 13), "angleConstraint": Constraint(True, False, 45)}, (0, 0), (13, 13)),
    ({"commonAngleConstraint": Constraint(True, False, 90)}, (15, 11), (15, 10)),
])
def test_constraints(constraints, point, expected):
    valid, got, _ = align(point, context([(0, 0), (10, 10)], **constraints))
    assert valid and got == expected


def test_relative_angle_and_soft_lock():
    # previous segment heads east; 90 degrees relative turns north
    valid, got, _ = align((12, 15), context([(0, 0), (10, 0), (0, 0)], angleConstraint=Constraint(True, True, 90)))
    assert valid and got == (10, 15)
    valid, _, _ = align((12, 15), context([(0, 0), (10, 0)], angleConstraint=Constraint(True, True, 90)))
    assert not valid                       # a relative angle needs the previous segment
    _, got, out = align((10.5, 20), context([(0, 0), (10, 10)], commonAngleConstraint=Constraint(True, False, 45)))
    assert got == (10, 20) and out.softLockCommonAngle == 90


@pytest.mark.parametrize("constraints", [
    {"xConstraint": Constraint(True, False, 30), "distanceConstraint": Constraint(True, False, 5)},
    {"xConstraint": Constraint(True, False, 3), "yConstraint": Constraint(True, False, 4), "angleConstraint": Constraint(True, False, 0)},
    {"xConstraint": Constraint(True, False, 10), "angleConstraint": Constraint(True, False, 90)},
])
def test_constraints_that_cannot_be_met(constraints):
    valid, _, _ = align((1, 1), context([(0, 0), (10, 10)], **constraints))
    assert not valid
