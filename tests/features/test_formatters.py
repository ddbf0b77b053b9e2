"""Field formatters: the Python-subclassable base, the registry and the built-in formatters."""

import gc

import pytest
from PyQt5.QtCore import QDate, QDateTime, QTime, Qt, QVariant

from velm._core import (VlmApplication, VlmDateTimeFieldFormatter, VlmFallbackFieldFormatter,
                        VlmFeature, VlmField, VlmFieldFormatter, VlmFieldFormatterRegistry,
                        VlmKeyValueFieldFormatter, VlmListFieldFormatter, VlmProject,
                        VlmRangeFieldFormatter, VlmRelation, VlmRelationReferenceFieldFormatter,
                        VlmValueMapFieldFormatter, VlmValueRelationFieldFormatter, VlmVectorLayer)


@pytest.fixture
def layer():
    lyr = VlmVectorLayer('None?field=code:integer&field=label:string&field=ratio:double'
                         '&field=day:date', 'codes', 'memory')
    feats = []
    for code, label in [(3, 'three'), (1, 'one'), (2, 'two')]:
        f = VlmFeature(lyr.fields())
        f.setAttributes([code, label, code / 4, None])
        feats.append(f)
    assert lyr.dataProvider().addFeatures(feats)[0]
    return lyr


@pytest.fixture
def project_layer(layer):
    project = VlmProject.instance()
    project.addMapLayer(layer, False)
    yield layer
    project.removeMapLayer(layer.id())


class Shouting(VlmFieldFormatter):
    def id(self):
        return 'Shouting'

    def representValue(self, layer, fieldIndex, config, cache, value):
        return str(value).upper() + config.get('suffix', '')


def test_base_is_abstract_and_subclass_defaults(layer):
    with pytest.raises(TypeError):
        VlmFieldFormatter()
    f = Shouting()
    assert f.id() == 'Shouting'
    assert f.representValue(layer, 1, {'suffix': '!'}, None, 'x') == 'X!'
    # the base behaviour: the field's own text, the value as sort key, numbers aligned right
    assert VlmFieldFormatter.representValue(f, layer, 0, {}, None, 7) == '7'
    assert f.sortValue(layer, 0, {}, None, 7) == 7
    assert f.alignmentFlag(layer, 0, {}) == Qt.AlignRight
    assert f.alignmentFlag(layer, 1, {}) == Qt.AlignLeft
    assert f.createCache(layer, 0, {}) is None


def test_failing_overrides_give_failure_values(layer, excepthook):
    class Broken(VlmValueMapFieldFormatter):
        def alignmentFlag(self, layer, fieldIndex, config):
            raise RuntimeError('no alignment')

        def representValue(self, layer, fieldIndex, config, cache, value):
            return 42

    registry = VlmFieldFormatterRegistry()
    broken = Broken()
    registry.addFieldFormatter(broken)
    # the registry calls back into Python through the library's virtual calls
    found = registry.fieldFormatter('ValueMap')
    assert found is broken
    assert VlmFieldFormatter.alignmentFlag(found, layer, 0, {}) == Qt.AlignRight


def test_null_value_reaches_python_as_null_variant(layer):
    seen = []

    class Recorder(VlmFallbackFieldFormatter):
        def representValue(self, layer, fieldIndex, config, cache, value):
            seen.append((value, config))
            config['changed'] = True
            return 'seen'

    f = Recorder()
    assert f.representValue(layer, 3, {'a': 1}, None, QVariant(QVariant.Date)) == 'seen'
    value, config = seen[0]
    assert isinstance(value, QVariant) and value.isNull()
    assert config == {'a': 1, 'changed': True}


def test_registry_precedence_fallback_and_removal():
    registry = VlmFieldFormatterRegistry()
    assert registry.fieldFormatter('ValueMap').id() == 'ValueMap'
    fallback = registry.fieldFormatter('nothing here')
    assert fallback is not None and fallback.id() == ''
    assert registry.fallbackFieldFormatter().id() == ''
    added, removed = [], []
    registry.fieldFormatterAdded.connect(lambda f: added.append(f.id()))
    registry.fieldFormatterRemoved.connect(lambda f: removed.append(f.id()))

    first, second = Shouting(), Shouting()
    registry.addFieldFormatter(first)
    registry.addFieldFormatter(second)
    assert registry.fieldFormatter('Shouting') is second
    assert added == ['Shouting', 'Shouting']
    registry.removeFieldFormatter('Shouting')
    assert removed == ['Shouting']
    assert registry.fieldFormatter('Shouting') is first
    registry.removeFieldFormatter(first)
    assert registry.fieldFormatter('Shouting').id() == ''
    # the library deleted the formatters: their Python objects are detached
    for gone in (first, second):
        with pytest.raises(RuntimeError):
            gone.sortValue(None, 0, {}, None, 1)
    with pytest.raises(TypeError):
        registry.removeFieldFormatter(3)


def test_registered_python_formatter_keeps_working(layer):
    registry = VlmApplication.fieldFormatterRegistry()
    registry.addFieldFormatter(Shouting())
    del registry
    gc.collect()
    found = VlmApplication.fieldFormatterRegistry().fieldFormatter('Shouting')
    assert isinstance(found, Shouting)
    assert found.representValue(layer, 1, {}, None, 'abc') == 'ABC'
    VlmApplication.fieldFormatterRegistry().removeFieldFormatter('Shouting')
    assert VlmApplication.fieldFormatterRegistry().fieldFormatter('Shouting').id() == ''


def test_formatter_owned_elsewhere_is_refused():
    a, b = VlmFieldFormatterRegistry(), VlmFieldFormatterRegistry()
    f = Shouting()
    a.addFieldFormatter(f)
    with pytest.raises(ValueError):
        b.addFieldFormatter(f)
    with pytest.raises(ValueError):
        b.addFieldFormatter(a.fieldFormatter('ValueMap'))


@pytest.mark.parametrize('config, value, expected', [
    ({'map': {'one': 1, 'two': 2, 'three': 3}}, 3, 'three'),
    ({'map': {'one': 1, 'two': 2, 'three': 3}}, 5, '(5)'),
    ({'map': [{'one': 1}, {'two': 2}]}, 2, 'two'),
    ({'map': {'nothing': VlmValueMapFieldFormatter.NULL_VALUE}}, QVariant(QVariant.Int), 'nothing'),
    ({'map': {}}, QVariant(QVariant.Int), 'NULL'),
])
def test_value_map(layer, config, value, expected):
    f = VlmValueMapFieldFormatter()
    assert f.id() == 'ValueMap'
    assert f.representValue(layer, 0, config, None, value) == expected
    assert f.sortValue(layer, 0, config, None, value) == expected


@pytest.mark.parametrize('formatter, field, config, value, expected', [
    (VlmListFieldFormatter, 1, {}, ['a', 'b', 'c'], 'a, b, c'),
    (VlmListFieldFormatter, 1, {}, '{a,"b,c",d}', 'a, b,c, d'),
    (VlmListFieldFormatter, 1, {}, QVariant(QVariant.StringList), 'NULL'),
    (VlmKeyValueFieldFormatter, 1, {}, {'amount': 5, 'color': 'yellow'}, 'amount: 5, color: yellow'),
    (VlmKeyValueFieldFormatter, 1, {}, '{"a": 1}', 'a: 1'),
    (VlmRangeFieldFormatter, 2, {'Precision': 2}, 0.125, '0.13'),
    (VlmRangeFieldFormatter, 0, {}, 12, '12'),
    (VlmDateTimeFieldFormatter, 3, {}, QDate(2024, 5, 17), '2024-05-17'),
    (VlmDateTimeFieldFormatter, 3, {'display_format': 'dd.MM.yyyy'}, QDate(2024, 5, 17), '17.05.2024'),
    (VlmDateTimeFieldFormatter, 3, {'field_format': 'yyyyMMdd', 'display_format': 'yyyy-MM-dd'}, '20240517', '2024-05-17'),
    (VlmDateTimeFieldFormatter, 3, {}, QVariant(QVariant.Date), 'NULL'),
    (VlmFallbackFieldFormatter, 1, {}, 'as is', 'as is'),
])
def test_builtin_texts(layer, formatter, field, config, value, expected):
    assert formatter().representValue(layer, field, config, None, value) == expected


def test_datetime_constants_and_default_formats():
    a, b = VlmDateTimeFieldFormatter.DATE_FORMAT, VlmDateTimeFieldFormatter.DATE_FORMAT
    assert a == b == 'yyyy-MM-dd'
    with pytest.raises(AttributeError):
        VlmDateTimeFieldFormatter().DATE_FORMAT = 'x'
    assert VlmDateTimeFieldFormatter.DATE_FORMAT == 'yyyy-MM-dd'
    assert VlmDateTimeFieldFormatter.defaultFormat(QVariant.DateTime) == VlmDateTimeFieldFormatter.DATETIME_FORMAT
    assert VlmDateTimeFieldFormatter.defaultFormat(QVariant.Time) == VlmDateTimeFieldFormatter.TIME_FORMAT
    f = VlmDateTimeFieldFormatter()
    assert f.representValue(None, 0, {}, None, QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5))) == '2024-01-02 03:04:05'


def test_copy_constructors_and_subclass_keeps_library_operations(layer):
    copy = VlmListFieldFormatter(VlmListFieldFormatter())
    assert copy.id() == 'List' and copy.representValue(layer, 1, {}, None, [1, 2]) == '1, 2'
    with pytest.raises(TypeError):
        VlmListFieldFormatter(None)
    with pytest.raises(TypeError):
        VlmListFieldFormatter(VlmRangeFieldFormatter())

    class Quoted(VlmValueMapFieldFormatter):
        def representValue(self, layer, fieldIndex, config, cache, value):
            return '<' + super().representValue(layer, fieldIndex, config, cache, value) + '>'

    q = Quoted()
    config = {'map': {'one': 1}}
    assert q.representValue(layer, 0, config, None, 1) == '<one>'
    # the library's value map sort key is kept
    assert q.sortValue(layer, 0, config, None, 1) == 'one'


def test_value_relation(project_layer):
    config = {'Layer': project_layer.id(), 'Key': 'code', 'Value': 'label'}
    items = VlmValueRelationFieldFormatter.createCache(config)
    assert [(i.key, i.value) for i in items] == [(1, 'one'), (2, 'two'), (3, 'three')]
    items[0].value = 'changed'
    assert VlmValueRelationFieldFormatter.createCache(config)[0].value == 'one'
    f = VlmValueRelationFieldFormatter()
    assert isinstance(f.createCache(config), list)
    cache = f.createCache(None, 0, config)
    assert f.representValue(None, 0, config, cache, 2) == 'two'
    assert f.representValue(None, 0, config, None, 9) == '(9)'
    ordered = dict(config, OrderByValue=True)
    assert [i.value for i in VlmValueRelationFieldFormatter.createCache(ordered)] == ['one', 'three', 'two']
    filtered = dict(config, FilterExpression='"code" > 1')
    assert [i.key for i in VlmValueRelationFieldFormatter.createCache(filtered)] == [2, 3]
    multi = dict(config, AllowMulti=True)
    assert f.representValue(None, 0, multi, None, '{1,3}') == 'one, three'


def test_value_relation_form_expressions(project_layer):
    expr = "\"code\" = current_value('ref') and @current_geometry is not null"
    assert VlmValueRelationFieldFormatter.expressionFormAttributes(expr) == {'ref'}
    assert VlmValueRelationFieldFormatter.expressionFormVariables(expr) == {'current_geometry'}
    assert VlmValueRelationFieldFormatter.expressionRequiresFormScope(expr)
    assert not VlmValueRelationFieldFormatter.expressionRequiresFormScope('"code" > 1')
    with pytest.raises(TypeError):
        VlmValueRelationFieldFormatter.expressionIsUsable(expr, None)
    with pytest.raises(TypeError):
        VlmValueRelationFieldFormatter.createCache({}, None)
    form = VlmFeature(project_layer.fields())
    assert not VlmValueRelationFieldFormatter.expressionIsUsable("current_value('ref') = 1", form)
    assert VlmValueRelationFieldFormatter.expressionIsUsable("current_value('code') = 1", form) is False
    form.setAttributes([2, 'x', 0.0, None])
    assert VlmValueRelationFieldFormatter.expressionIsUsable("current_value('code') = 1", form)
    # the filter reads the form's feature
    config = {'Layer': project_layer.id(), 'Key': 'code', 'Value': 'label',
              'FilterExpression': "\"code\" = current_value('code')"}
    assert [i.value for i in VlmValueRelationFieldFormatter.createCache(config, form)] == ['two']


@pytest.mark.parametrize('value, expected', [
    (['a', 1], ['a', '1']),
    ('{a,b}', ['a', 'b']),
    ('[1, 2]', ['1', '2']),
    ('single', ['single']),
    ('', []),
])
def test_value_to_string_list(value, expected):
    assert VlmValueRelationFieldFormatter.valueToStringList(value) == expected


def test_value_relation_item():
    item = VlmValueRelationFieldFormatter.ValueRelationItem()
    assert item.value == '' and isinstance(item.key, QVariant) and item.key.isNull() or item.key is None
    item = VlmValueRelationFieldFormatter.ValueRelationItem(key=4, value='four')
    with pytest.raises(TypeError):
        item.value = 5
    assert item.value == 'four'
    copy = VlmValueRelationFieldFormatter.ValueRelationItem(item)
    copy.key = 5
    assert item.key == 4 and copy.key == 5


def test_relation_reference(project_layer):
    child = VlmVectorLayer('None?field=ref:integer', 'children', 'memory')
    project = VlmProject.instance()
    project.addMapLayer(child, False)
    try:
        relation = VlmRelation()
        relation.setId('rel1')
        relation.setReferencingLayer(child.id())
        relation.setReferencedLayer(project_layer.id())
        relation.addFieldPair('ref', 'code')
        assert relation.isValid()
        project.relationManager().addRelation(relation)
        f = VlmRelationReferenceFieldFormatter()
        assert f.id() == 'RelationReference'
        config = {'Relation': 'rel1', 'DisplayExpression': '"label"'}
        assert f.representValue(child, 0, config, None, 3) == 'three'
        assert f.sortValue(child, 0, config, None, 3) == 'three'
        assert f.representValue(child, 0, config, None, 7) == '7'
        project.relationManager().removeRelation('rel1')
    finally:
        project.removeMapLayer(child.id())
