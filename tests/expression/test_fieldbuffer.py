"""The expression field buffer of a layer: records, field collections and the XML form."""

import pytest
from PyQt5.QtCore import QVariant
from PyQt5.QtXml import QDomDocument

from velm._core import VlmExpression, VlmExpressionFieldBuffer, VlmField, VlmFields

ExpressionField = VlmExpressionFieldBuffer.ExpressionField


@pytest.fixture
def buffer():
    b = VlmExpressionFieldBuffer()
    b.addExpression('1 + 1', VlmField('two', QVariant.Int))
    b.addExpression(exp="upper(\"name\")", fld=VlmField('shout', QVariant.String, 'text', 20, 0, 'loud'))
    return b


def test_records(buffer):
    records = buffer.expressions()
    assert len(records) == 2
    assert records[0].cachedExpression.expression() == '1 + 1'
    assert records[0].field.name() == 'two'
    assert records[1].field.comment() == 'loud'
    # records are copies
    records[0].field.setName('changed')
    records[0].cachedExpression = VlmExpression('3')
    assert buffer.expressions()[0].field.name() == 'two'
    assert buffer.expressions()[0].cachedExpression.expression() == '1 + 1'


def test_record_attributes_are_views():
    rec = ExpressionField(exp='1', fld=VlmField('f'))
    rec.field.setName('g')
    assert rec.field.name() == 'g'
    rec.field = VlmField('h')
    assert rec.field.name() == 'h'
    with pytest.raises(TypeError):
        rec.field = None
    with pytest.raises(TypeError):
        rec.cachedExpression = 'text'
    assert rec.cachedExpression.expression() == '1'
    copy = ExpressionField(rec)
    assert copy.field.name() == 'h'
    with pytest.raises(TypeError):
        ExpressionField('1', None)


def test_edit_by_index(buffer):
    buffer.renameExpression(0, name='deux')
    buffer.updateExpression(index=1, exp='lower("name")')
    names = [(r.field.name(), r.cachedExpression.expression()) for r in buffer.expressions()]
    assert names == [('deux', '1 + 1'), ('shout', 'lower("name")')]
    buffer.removeExpression(0)
    assert [r.field.name() for r in buffer.expressions()] == ['shout']


@pytest.mark.parametrize('index', [-1, 2, 1000])
def test_index_outside_the_buffer_changes_nothing(buffer, index):
    buffer.removeExpression(index)
    buffer.renameExpression(index, 'x')
    buffer.updateExpression(index, '0')
    assert [r.field.name() for r in buffer.expressions()] == ['two', 'shout']


def test_update_fields(buffer):
    fields = VlmFields()
    fields.append(VlmField('name', QVariant.String))
    buffer.updateFields(fields)
    assert fields.names() == ['name', 'two', 'shout']
    assert fields.fieldOrigin(1) == VlmFields.OriginExpression
    assert fields.fieldOriginIndex(2) == 1
    with pytest.raises(TypeError):
        buffer.updateFields(None)


def test_copy_is_independent(buffer):
    copy = VlmExpressionFieldBuffer(buffer)
    copy.removeExpression(0)
    assert len(buffer.expressions()) == 2 and len(copy.expressions()) == 1


def test_xml_round_trip(buffer):
    doc = QDomDocument()
    layer = doc.createElement('maplayer')
    doc.appendChild(layer)
    buffer.writeXml(layer_node=layer, document=doc)
    parsed = QDomDocument()
    assert parsed.setContent(doc.toString())[0]
    back = VlmExpressionFieldBuffer()
    back.addExpression('stale', VlmField('stale'))
    back.readXml(parsed.documentElement())
    got = [(r.field.name(), r.field.type(), r.field.typeName(), r.field.length(),
            r.field.comment(), r.cachedExpression.expression()) for r in back.expressions()]
    assert got == [('two', QVariant.Int, '', 0, '', '1 + 1'),
                   ('shout', QVariant.String, 'text', 20, 'loud', 'upper("name")')]
    # a layer node without expression fields gives an empty buffer
    back.readXml(QDomDocument().createElement('maplayer'))
    assert back.expressions() == []
