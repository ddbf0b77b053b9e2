"""Expressions with an enabled flag, their comparison and their XML form."""

import pytest
from PyQt5.QtXml import QDomDocument

from velm._core import VlmExpression, VlmOptionalExpression, VlmOptionalVlmExpressionBase

TYPES = [VlmOptionalExpression, VlmOptionalVlmExpressionBase]


@pytest.fixture
def e():
    return VlmExpression('"population" * 2')


def test_base_type():
    assert VlmOptionalVlmExpressionBase in VlmOptionalExpression.__mro__


@pytest.mark.parametrize('cls', TYPES)
def test_defaults_and_flag(cls, e):
    o = cls()
    assert not o.enabled() and o.data().expression() == ''
    assert int(o) == 0
    assert o  # no truth value of its own: true even when disabled
    assert cls(e).enabled() and int(cls(e)) == 1
    assert not cls(e, False).enabled()
    assert cls(e).data() == e and cls(e, False).data() == e


def test_keywords_and_copies(e):
    assert not VlmOptionalVlmExpressionBase(data=e, enabled=False).enabled()
    assert VlmOptionalVlmExpressionBase(data=e).enabled()
    assert not VlmOptionalExpression(expression=e, enabled=False).enabled()
    assert VlmOptionalExpression(expression=e).data() == e
    copy = VlmOptionalVlmExpressionBase(VlmOptionalExpression(e, False))
    assert not copy.enabled() and copy.data() == e
    assert VlmOptionalExpression(VlmOptionalExpression(e)).enabled()
    with pytest.raises(TypeError):
        VlmOptionalExpression(None)
    with pytest.raises(TypeError):
        VlmOptionalVlmExpressionBase(None, True)


def test_data_is_a_copy(e):
    o = VlmOptionalExpression(e)
    d = o.data()
    d.setExpression('1')
    assert o.data() == e


def test_setters_leave_the_other_part(e):
    o = VlmOptionalExpression(e, False)
    o.setData(data=VlmExpression('2'))
    assert o.data().expression() == '2' and not o.enabled()
    o.setEnabled(enabled=True)
    assert o.enabled() and o.data().expression() == '2'
    with pytest.raises(TypeError):
        o.setData(None)


@pytest.mark.parametrize('a_cls', TYPES)
@pytest.mark.parametrize('b_cls', TYPES)
def test_equality_across_types(a_cls, b_cls, e):
    assert a_cls(e) == b_cls(VlmExpression('"population" * 2'))
    assert not (a_cls(e) != b_cls(e))
    assert a_cls(e, True) != b_cls(e, False)
    assert a_cls(e) != b_cls(VlmExpression('1'))
    assert a_cls() == b_cls()


@pytest.mark.parametrize('other', [None, 5, 'text', VlmExpression('1')])
def test_comparison_with_other_types(other, e):
    assert not (VlmOptionalExpression(e) == other)
    assert VlmOptionalExpression(e) != other


@pytest.mark.parametrize('enabled', [True, False])
def test_xml_round_trip(enabled):
    doc = QDomDocument()
    root = doc.createElement('form')
    doc.appendChild(root)
    elem = doc.createElement('visibility')
    original = VlmOptionalExpression(VlmExpression("\"kind\" = 'a & <b>'"), enabled)
    original.writeXml(element=elem)
    root.appendChild(elem)
    text = doc.toString()
    parsed = QDomDocument()
    assert parsed.setContent(text)[0]
    back = VlmOptionalExpression()
    back.readXml(parsed.documentElement().firstChildElement('visibility'))
    assert back == original
    assert back.enabled() is enabled


def test_element_not_yet_in_the_tree():
    doc = QDomDocument()
    elem = doc.createElement('x')
    VlmOptionalExpression(VlmExpression('1 + 1')).writeXml(elem)
    back = VlmOptionalExpression()
    back.readXml(elem)
    assert back.enabled() and back.data().expression() == '1 + 1'
    with pytest.raises(TypeError):
        back.readXml(None)
