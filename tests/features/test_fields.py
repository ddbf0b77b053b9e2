import pytest
from PyQt5.QtCore import QVariant

from velm._core import (VlmDefaultValue, VlmEditorWidgetSetup, VlmField, VlmFieldConstraints,
                        VlmFields)


@pytest.fixture
def fields():
    f = VlmFields()
    for name in ('id', 'name', 'size'):
        assert f.append(VlmField(name, QVariant.Int))
    return f


def test_field_defaults_and_accessors():
    f = VlmField()
    assert (f.name(), f.type(), f.typeName(), f.length(), f.precision(), f.comment(), f.subType()) == \
        ('', QVariant.Invalid, '', 0, 0, '', QVariant.Invalid)
    f = VlmField(name='pop', type=QVariant.Double, typeName='real', len=10, prec=2, comment='c')
    assert (f.name(), f.type(), f.length(), f.precision(), f.comment()) == ('pop', QVariant.Double, 10, 2, 'c')
    assert f.isNumeric() and not VlmField('s', QVariant.String).isNumeric()
    assert f.displayName() == 'pop'
    f.setAlias('Population')
    assert f.displayName() == 'Population'
    assert f.displayString(3.14159) == '3.14'
    assert f.displayString(None) == 'NULL'


def test_repr():
    assert repr(VlmField('id', QVariant.Int, 'integer')) == '<VlmField: id (integer)>'
    assert repr(VlmField('id')) == '<VlmField: id ()>'


def test_equality():
    assert VlmField('a') == VlmField('a')
    assert VlmField('a') != VlmField('b')
    assert not (VlmField('a') == 'a')
    assert VlmField('a') != 'a'


@pytest.mark.parametrize('ftype, value, expected', [
    (QVariant.Int, '3', 3), (QVariant.Int, 4.0, 4), (QVariant.Double, '2.5', 2.5),
    (QVariant.String, 12, '12'), (QVariant.LongLong, 2 ** 40, 2 ** 40),
])
def test_convert_compatible(ftype, value, expected):
    assert VlmField('f', ftype).convertCompatible(value) == expected


@pytest.mark.parametrize('value', ['x', 2.5, 2 ** 40])
def test_convert_compatible_failure(value):
    with pytest.raises(ValueError) as e:
        VlmField('f', QVariant.Int).convertCompatible(value)
    assert str(e.value).endswith('could not be converted to field type 2.')
    assert str(e.value).startswith('Value ')


def test_convert_compatible_positional_only():
    with pytest.raises(TypeError):
        VlmField('f', QVariant.Int).convertCompatible(v=5)


def test_sub_values_are_copies():
    f = VlmField('a')
    c = f.constraints()
    c.setConstraint(VlmFieldConstraints.ConstraintUnique)
    assert not f.constraints().constraints()
    f.setConstraints(c)
    assert f.constraints().constraintOrigin(VlmFieldConstraints.ConstraintUnique) == \
        VlmFieldConstraints.ConstraintOriginLayer
    f.setDefaultValueDefinition(VlmDefaultValue('1 + 1', True))
    assert f.defaultValueDefinition().expression() == '1 + 1'
    assert f.defaultValueDefinition().applyOnUpdate()
    f.setEditorWidgetSetup(VlmEditorWidgetSetup('TextEdit', {'a': 1}))
    assert f.editorWidgetSetup().type() == 'TextEdit'
    assert f.editorWidgetSetup().config() == {'a': 1}
    with pytest.raises(TypeError):
        f.setConstraints(None)


def test_field_variant():
    assert QVariant(VlmField('a')).typeName() == 'VlmField'
    assert QVariant(VlmFields()).typeName() == 'VlmFields'


def test_collection_basics(fields):
    assert len(fields) == 3 and fields.count() == 3 and fields.size() == 3
    assert bool(VlmFields()) and len(VlmFields()) == 0
    assert fields.names() == ['id', 'name', 'size']
    assert fields.allAttributesList() == [0, 1, 2]
    assert [f.name() for f in fields.toList()] == ['id', 'name', 'size']
    assert [f.name() for f in fields] == ['id', 'name', 'size']
    assert fields.exists(2) and not fields.exists(3) and not fields.exists(-1)
    assert not fields.isEmpty()


def test_append_rejects_duplicate():
    f = VlmFields()
    assert f.append(VlmField('a')) is True
    assert f.append(VlmField('a')) is False
    assert f.fieldOrigin(0) == VlmFields.OriginProvider
    assert f.fieldOriginIndex(0) == -1
    assert f.appendExpressionField(VlmField('e'), 4)
    assert (f.fieldOrigin(1), f.fieldOriginIndex(1)) == (VlmFields.OriginExpression, 4)


def test_item_access(fields):
    assert fields[-1].name() == 'size'
    assert fields[0].name() == 'id'
    with pytest.raises(IndexError):
        fields[3]
    with pytest.raises(IndexError):
        fields[-4]
    with pytest.raises(TypeError):
        fields['name']
    fields[1] = VlmField('renamed')
    assert fields.names() == ['id', 'renamed', 'size']
    assert fields.indexFromName('renamed') == 1
    assert fields.indexFromName('name') == -1
    got = fields[0]
    got.setName('zzz')
    assert fields[0].name() == 'id'


@pytest.mark.parametrize('method', ['at', 'field', 'fieldOrigin', 'fieldOriginIndex', 'remove'])
@pytest.mark.parametrize('idx', [-1, 3, 5])
def test_index_checked_methods(fields, method, idx):
    with pytest.raises(KeyError) as e:
        getattr(fields, method)(idx)
    assert e.value.args == (str(idx),)
    assert len(fields) == 3


def test_lookup_by_name(fields):
    assert fields.field('name').name() == 'name'
    with pytest.raises(KeyError) as e:
        fields.field('NAME')
    assert e.value.args == ('NAME',)
    assert fields.lookupField('NAME') == 1
    assert fields.indexOf('size') == 2
    fields[2] = VlmField('s2')
    f = fields.field(2)
    f.setAlias('Grösse')
    fields[2] = f
    assert fields.lookupField('grösse') == 2
    assert 'name' not in fields


def test_remove_extend_clear_equality(fields):
    other = VlmFields(other=fields)
    assert other == fields and not (other != fields)
    fields.remove(0)
    assert fields.names() == ['name', 'size']
    assert other != fields
    assert fields.indexFromName('size') == 1
    fields.extend(other)
    assert fields.names() == ['name', 'size', 'id']
    fields.clear()
    assert fields.isEmpty()
    assert not (fields == []) and fields != []


def _icon_image(fields, i):
    from PyQt5.QtGui import QGuiApplication
    app = QGuiApplication.instance() or QGuiApplication([])  # noqa: F841  (pixmaps need one)
    return fields.iconForField(i).pixmap(16, 16).toImage()


def test_icon_for_field_by_type_and_origin():
    from PyQt5.QtCore import QVariant
    from PyQt5.QtGui import QIcon
    fields = VlmFields()
    fields.append(VlmField('i', QVariant.Int))
    fields.append(VlmField('s', QVariant.String))
    fields.append(VlmField('j', QVariant.Int), VlmFields.OriginJoin)
    fields.append(VlmField('k', QVariant.LongLong))
    fields.appendExpressionField(VlmField('e', QVariant.Int), 0)
    icon = fields.iconForField(fieldIdx=0)
    assert isinstance(icon, QIcon) and not icon.isNull()
    images = [_icon_image(fields, i) for i in range(len(fields))]
    assert not images[0].isNull()
    # the type and the origin each change the icon; integers of any size look alike
    assert images[0] != images[1] and images[0] != images[2] and images[0] != images[4]
    assert images[0] == images[3]
    for bad in (-1, len(fields)):
        with pytest.raises(KeyError) as e:
            fields.iconForField(bad)
        assert e.value.args == (str(bad),)
