"""Geometry validation errors and the two validators of the geometry value class."""

import pytest

from velm._core import VlmGeometry, VlmPointXY

BOWTIE = 'Polygon ((0 0, 10 10, 10 0, 0 10, 0 0))'


def test_error_values():
    e = VlmGeometry.Error()
    assert e.what() == 'none' and e.hasWhere() is False and e.where() == VlmPointXY(0, 0)
    assert VlmGeometry.Error('x').hasWhere() is False
    located = VlmGeometry.Error('x', VlmPointXY(1, 2))
    assert located.hasWhere() is True and located.where() == VlmPointXY(1, 2)
    assert located.where() is not located.where()
    assert repr(located) == '<VlmGeometry.Error: x>'
    copy = VlmGeometry.Error(located)
    assert copy.what() == 'x' and copy.where() == VlmPointXY(1, 2)
    assert VlmGeometry.Error(m='y', p=VlmPointXY(3, 4)).where() == VlmPointXY(3, 4)
    with pytest.raises(TypeError):
        VlmGeometry.Error('x', None)
    with pytest.raises(TypeError):
        VlmGeometry.Error(5)


@pytest.mark.parametrize('method', [VlmGeometry.ValidatorVelmInternal, VlmGeometry.ValidatorGeos])
def test_validators(method):
    assert VlmGeometry.fromWkt('Polygon ((0 0, 10 0, 10 10, 0 10, 0 0))').validateGeometry(method) == []
    errors = VlmGeometry.fromWkt(BOWTIE).validateGeometry(method)
    assert errors and all(isinstance(e, VlmGeometry.Error) for e in errors)
    assert errors[0].hasWhere()
    where = errors[0].where()
    assert (where.x(), where.y()) == pytest.approx((5, 5))
    assert VlmGeometry().validateGeometry(method) == []
    assert VlmGeometry.fromWkt('LineString EMPTY').validateGeometry(method) == []


def test_internal_validator_finds_ring_problems():
    errors = VlmGeometry.fromWkt('LineString (0 0, 0 0, 1 1)').validateGeometry()
    assert any('duplicate' in e.what() for e in errors)
    crossing = VlmGeometry.fromWkt('MultiLineString ((0 0, 10 10, 10 0, 0 10))').validateGeometry()
    assert len(crossing) == 1 and crossing[0].hasWhere()
