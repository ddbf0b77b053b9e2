"""Field configuration of vector layers: aliases, expression fields, constraints, default values,
editor widget setups and the server's excluded attributes, on real features and through XML."""

import pytest
from PyQt5.QtCore import QVariant
from PyQt5.QtXml import QDomDocument

from velm._core import (VlmDefaultValue, VlmEditorWidgetSetup, VlmExpressionContext, VlmFeature, VlmField,
                        VlmFieldConstraints, VlmFields, VlmGeometry, VlmPointXY, VlmReadWriteContext,
                        VlmVectorLayer)


@pytest.fixture
def layer():
    layer = VlmVectorLayer('Point?crs=EPSG:4326&field=id:integer&field=name:string&field=size:double', 'cfg', 'memory')
    for i, name in enumerate(['a', 'b']):
        f = VlmFeature(layer.fields())
        f.setAttributes([i, name, i * 1.5])
        f.setGeometry(VlmGeometry.fromPointXY(VlmPointXY(i, 2 * i)))
        layer.dataProvider().addFeature(f)
    return layer


def test_attribute_list_and_aliases(layer):
    assert layer.attributeList() == [0, 1, 2]
    assert layer.attributeAlias(1) == '' and layer.attributeDisplayName(1) == 'name'
    layer.setFieldAlias(1, 'Name')
    assert layer.attributeAlias(1) == 'Name' and layer.attributeDisplayName(1) == 'Name'
    assert layer.fields().at(1).alias() == 'Name'
    assert layer.attributeAliases() == {'id': '', 'name': 'Name', 'size': ''}
    layer.removeFieldAlias(1)
    assert layer.attributeAlias(1) == ''
    # indexes outside the fields are the library's matter: empty answers
    assert layer.attributeAlias(9) == '' and layer.attributeDisplayName(-1) == ''


def test_expression_fields_are_computed_per_feature(layer):
    events = []
    layer.beforeAddingExpressionField.connect(lambda name: events.append(('before', name)))
    layer.attributeAdded.connect(lambda i: events.append(('added', i)))
    index = layer.addExpressionField('"size" * 2 + $x', VlmField('calc', QVariant.Double))
    assert index == 3 and events == [('before', 'calc'), ('added', 3)]
    assert layer.fields().fieldOrigin(3) == VlmFields.OriginExpression
    assert [f['calc'] for f in layer.getFeatures()] == [0.0, 4.0]
    assert layer.expressionField(3) == '"size" * 2 + $x' and layer.expressionField(0) == ''
    layer.updateExpressionField(3, 'upper("name")')
    assert [f['calc'] for f in layer.getFeatures()] == ['A', 'B']
    # a filter on the computed field
    assert [f['id'] for f in layer.getFeatures('"calc" = \'B\'')] == [1]
    layer.removeExpressionField(3)
    assert layer.fields().names() == ['id', 'name', 'size']
    layer.removeExpressionField(0)  # not an expression field: nothing happens
    assert layer.fields().count() == 3


def test_expression_field_while_editing(layer):
    layer.addExpressionField('"id" + 100', VlmField('plus', QVariant.Int))
    assert layer.startEditing()
    f = VlmFeature(layer.fields())
    f.setAttributes([7, 'new', 0.0, None])
    assert layer.addFeature(f)
    assert sorted(f['plus'] for f in layer.getFeatures()) == [100, 101, 107]
    assert layer.commitChanges(), layer.commitErrors()
    assert layer.dataProvider().fields().names() == ['id', 'name', 'size']


def test_constraints_on_top_of_the_provider(layer):
    assert layer.fieldConstraints(0) == VlmFieldConstraints.Constraints()
    layer.setFieldConstraint(0, VlmFieldConstraints.ConstraintNotNull)
    layer.setFieldConstraint(0, VlmFieldConstraints.ConstraintUnique, VlmFieldConstraints.ConstraintStrengthSoft)
    assert layer.fieldConstraints(0) == VlmFieldConstraints.ConstraintNotNull | VlmFieldConstraints.ConstraintUnique
    assert layer.fieldConstraintsAndStrength(0) == {
        VlmFieldConstraints.ConstraintNotNull: VlmFieldConstraints.ConstraintStrengthHard,
        VlmFieldConstraints.ConstraintUnique: VlmFieldConstraints.ConstraintStrengthSoft}
    constraints = layer.fields().at(0).constraints()
    assert constraints.constraintOrigin(VlmFieldConstraints.ConstraintNotNull) == VlmFieldConstraints.ConstraintOriginLayer
    layer.removeFieldConstraint(0, VlmFieldConstraints.ConstraintUnique)
    assert layer.fieldConstraints(0) == VlmFieldConstraints.Constraints(VlmFieldConstraints.ConstraintNotNull)
    layer.setConstraintExpression(2, '"size" >= 0', 'not negative')
    assert (layer.constraintExpression(2), layer.constraintDescription(2)) == ('"size" >= 0', 'not negative')
    assert layer.fieldConstraints(2) & VlmFieldConstraints.ConstraintExpression
    layer.setConstraintExpression(2, '')
    assert layer.constraintExpression(2) == '' and not layer.fieldConstraints(2)


def test_provider_constraints_stay(tmp_path):
    from osgeo import ogr
    ds = ogr.GetDriverByName('GPKG').CreateDataSource(str(tmp_path / 'c.gpkg'))
    lyr = ds.CreateLayer('t', None, ogr.wkbPoint)
    fd = ogr.FieldDefn('req', ogr.OFTString)
    fd.SetNullable(False)
    lyr.CreateField(fd)
    ds = None
    layer = VlmVectorLayer(str(tmp_path / 'c.gpkg') + '|layername=t', 't', 'ogr')
    index = layer.fields().lookupField('req')
    assert layer.fieldConstraints(index) & VlmFieldConstraints.ConstraintNotNull
    layer.removeFieldConstraint(index, VlmFieldConstraints.ConstraintNotNull)
    assert layer.fieldConstraints(index) & VlmFieldConstraints.ConstraintNotNull


def test_default_values(layer):
    assert layer.defaultValue(0) is None
    layer.setDefaultValueDefinition(1, VlmDefaultValue("'n_' || to_string(@layer_name)"))
    assert layer.defaultValueDefinition(1).expression() == "'n_' || to_string(@layer_name)"
    # without feature and context: an empty feature and a context the library builds
    assert layer.defaultValue(1) == 'n_cfg'
    layer.setDefaultValueDefinition(2, VlmDefaultValue('"id" * 10'))
    f = VlmFeature(layer.fields())
    f.setAttributes([4, None, None])
    assert layer.defaultValue(2, f) == 40
    context = VlmExpressionContext()
    assert layer.defaultValue(2, f, context) == 40
    layer.setDefaultValueDefinition(2, VlmDefaultValue())
    assert not layer.defaultValueDefinition(2).isValid()


def test_editor_widgets_and_copies(layer):
    setup = VlmEditorWidgetSetup('ValueMap', {'map': {'one': '1'}})
    layer.setEditorWidgetSetup(1, setup)
    got = layer.editorWidgetSetup(1)
    assert (got.type(), got.config()) == ('ValueMap', {'map': {'one': '1'}})
    assert layer.editorWidgetSetup(0).isNull()


def test_excluded_attributes(layer):
    layer.setExcludeAttributesWms(['id', 'name'])
    assert layer.excludeAttributesWms() == {'id', 'name'}
    assert layer.excludeAttributesWfs() == set()
    layer.setExcludeAttributesWfs({'size'})
    assert layer.excludeAttributesWfs() == {'size'}


def test_configuration_is_kept_in_the_layer_xml(layer):
    layer.setFieldAlias(0, 'Identifier')
    layer.setFieldConstraint(1, VlmFieldConstraints.ConstraintUnique, VlmFieldConstraints.ConstraintStrengthSoft)
    layer.setConstraintExpression(2, '"size" < 100', 'small')
    layer.setDefaultValueDefinition(2, VlmDefaultValue('1.5', True))
    layer.setEditorWidgetSetup(0, VlmEditorWidgetSetup('Range', {'Min': 1, 'Max': 9}))
    layer.addExpressionField('"id" + 1', VlmField('next', QVariant.Int))
    layer.setExcludeAttributesWms({'name'})

    doc = QDomDocument('velm')
    element = doc.createElement('maplayer')
    doc.appendChild(element)
    assert layer.writeLayerXml(element, doc, VlmReadWriteContext())
    text = doc.toString()
    check = QDomDocument()
    assert check.setContent(text)[0]
    assert check.elementsByTagName('alias').at(0).toElement().attribute('name') == 'Identifier'
    assert check.elementsByTagName('expressionfields').at(0).firstChildElement('field').attribute('expression') == '"id" + 1'

    copy = VlmVectorLayer()
    assert copy.readLayerXml(check.documentElement(), VlmReadWriteContext())
    assert copy.fields().names() == ['id', 'name', 'size', 'next']
    assert copy.attributeAlias(0) == 'Identifier'
    assert copy.fieldConstraintsAndStrength(1) == {VlmFieldConstraints.ConstraintUnique: VlmFieldConstraints.ConstraintStrengthSoft}
    assert copy.constraintDescription(2) == 'small'
    default = copy.defaultValueDefinition(2)
    assert (default.expression(), default.applyOnUpdate()) == ('1.5', True)
    widget = copy.editorWidgetSetup(0)
    assert widget.type() == 'Range' and widget.config() == {'Min': 1, 'Max': 9}
    assert copy.excludeAttributesWms() == {'name'}


def test_new_features_take_default_expressions_and_layer_constraints(layer):
    from velm._core import VlmVectorLayerUtils
    layer.setDefaultValueDefinition(1, VlmDefaultValue("'x' || to_string(\"id\")"))
    layer.setDefaultValueDefinition(2, VlmDefaultValue('$x + 0.5'))
    layer.setFieldConstraint(0, VlmFieldConstraints.ConstraintUnique)
    f = VlmVectorLayerUtils.createFeature(layer, VlmGeometry.fromPointXY(VlmPointXY(3, 0)), {0: 1})
    # the given id exists already: the layer's unique constraint gives a new one; the default
    # expressions see the feature as it is so far
    assert f['id'] not in (0, 1)
    assert f['name'] == 'x%d' % f['id']
    assert f['size'] == 3.5
    # a given value wins over the default expression
    g = VlmVectorLayerUtils.createFeature(layer, VlmGeometry(), {0: 5, 1: 'given'})
    assert (g['id'], g['name']) == (5, 'given')


def test_clone_keeps_configuration_and_joins(layer):
    from test_joins import join_info, joined_layer
    joined = joined_layer()
    info = join_info(joined)
    info.setTargetFieldName('name')
    layer.addJoin(info)
    layer.setFieldAlias(0, 'Identifier')
    layer.addExpressionField('"id" + 1', VlmField('next', QVariant.Int))
    copy = layer.clone()
    assert copy.fields().names() == layer.fields().names()
    assert copy.attributeAlias(0) == 'Identifier'
    assert sorted((f['id'], f['info_label'], f['next']) for f in copy.getFeatures()) == [(0, 'alpha', 1), (1, 'beta', 2)]
