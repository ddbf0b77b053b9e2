"""A layer's own field configuration (aliases, editor widgets, default values, constraints) and its
attribute form configuration, saved in a project file and read back by a new interpreter."""

import json
import os
import sys

import pytest
from PyQt5.QtCore import QVariant
from PyQt5.QtXml import QDomDocument

import hangwatch

from velm._core import (VlmAttributeEditorContainer, VlmAttributeEditorField, VlmDefaultValue,
                        VlmEditFormConfig, VlmEditorWidgetSetup, VlmField, VlmFieldConstraints, VlmFields,
                        VlmProject, VlmReadWriteContext, VlmVectorLayer, VlmVectorLayerJoinInfo)

# A value map widget keeps its entries as a list of one-entry maps; a range widget plain numbers.
VALUE_MAP = {'map': [{'Alpha': 'a'}, {'Beta': 'b'}], 'AllowNull': True}
RANGE = {'Min': 1, 'Max': 9, 'Step': 0.5}
RELATION_WIDGET = {'nm-rel': 'none', 'buttons': ['link', 'unlink'], 'nested': {'depth': 2}}

READ_BACK = r'''
import json, sys
from velm._core import VlmProject
project = VlmProject.instance()
assert project.read(sys.argv[1])
layer = project.mapLayersByName('places')[0]
fields = layer.fields()
config = layer.editFormConfig()
def setup(i):
    s = layer.editorWidgetSetup(i)
    return [s.type(), s.config()]
print(json.dumps({
    'names': fields.names(),
    'origins': [int(fields.fieldOrigin(i)) for i in range(fields.count())],
    'aliases': layer.attributeAliases(),
    'field_alias': fields.at(1).alias(),
    'setups': [setup(i) for i in range(fields.count())],
    'field_setup': fields.at(1).editorWidgetSetup().config(),
    'default': [layer.defaultValueDefinition(2).expression(), layer.defaultValueDefinition(2).applyOnUpdate()],
    'default_value': layer.defaultValue(2),
    'constraints': {str(int(k)): int(v) for k, v in layer.fieldConstraintsAndStrength(1).items()},
    'read_only': [config.readOnly(i) for i in range(fields.count())],
    'label_on_top': [config.labelOnTop(i) for i in range(fields.count())],
    'layout': int(config.layout()),
    'tabs': [t.name() for t in config.tabs()],
    'tab_fields': [c.name() for c in config.tabs()[0].children()],
    'widget_config': config.widgetConfig('rel1'),
    'refuses_field_name': config.setWidgetConfig('name', {'x': 1}),
    'takes_other_name': config.setWidgetConfig('rel2', {'x': 1}),
}))
'''


@pytest.fixture
def saved_project(tmp_path):
    """A project with a point layer joined to a table, an expression field and a full field and
    form configuration, written to a file."""
    project = VlmProject()
    places = VlmVectorLayer('Point?crs=EPSG:4326&field=id:integer&field=name:string&field=size:double', 'places', 'memory')
    info = VlmVectorLayer('None?field=id:integer&field=label:string', 'info', 'memory')
    project.addMapLayers([places, info])
    join = VlmVectorLayerJoinInfo()
    join.setJoinLayer(info)
    join.setJoinFieldName('id')
    join.setTargetFieldName('id')
    assert places.addJoin(join)
    places.addExpressionField('"size" * 2', VlmField('twice', QVariant.Double))
    assert places.fields().names() == ['id', 'name', 'size', 'info_label', 'twice']

    places.setFieldAlias(1, 'Place name')
    places.setEditorWidgetSetup(1, VlmEditorWidgetSetup('ValueMap', VALUE_MAP))
    places.setEditorWidgetSetup(2, VlmEditorWidgetSetup('Range', RANGE))
    places.setDefaultValueDefinition(2, VlmDefaultValue('1.5 * 2', True))
    places.setFieldConstraint(1, VlmFieldConstraints.ConstraintNotNull, VlmFieldConstraints.ConstraintStrengthSoft)

    config = places.editFormConfig()
    assert not config.setWidgetConfig('size', {'x': 1})
    assert config.setWidgetConfig('rel1', RELATION_WIDGET)
    config.setReadOnly(2)
    config.setLabelOnTop(1, True)
    tab = VlmAttributeEditorContainer('Main', None)
    tab.addChildElement(VlmAttributeEditorField('name', 1, tab))
    tab.addChildElement(VlmAttributeEditorField('info_label', 3, tab))
    config.addTab(tab)
    config.setLayout(VlmEditFormConfig.TabLayout)
    places.setEditFormConfig(config)

    path = str(tmp_path / 'fields.vgs')
    assert project.write(path)
    return path


def read_in_child(path):
    env = dict(os.environ)
    done = hangwatch.run([sys.executable, '-c', READ_BACK, path], env=env, capture_output=True, text=True, cpu=120)
    assert done.returncode == 0, done.stderr
    return json.loads(done.stdout.strip().splitlines()[-1])


def test_field_configuration_read_back_in_a_new_process(saved_project):
    got = read_in_child(saved_project)
    assert got['names'] == ['id', 'name', 'size', 'info_label', 'twice']
    assert got['origins'] == [int(VlmFields.OriginProvider)] * 3 + [int(VlmFields.OriginJoin), int(VlmFields.OriginExpression)]
    assert got['aliases']['name'] == 'Place name' and got['field_alias'] == 'Place name'
    assert got['aliases']['id'] == ''
    # nested widget configurations come back whole, on the layer and on its fields
    assert got['setups'][1] == ['ValueMap', VALUE_MAP]
    assert got['setups'][2] == ['Range', RANGE]
    assert got['setups'][0] == ['', {}]
    assert got['field_setup'] == VALUE_MAP
    assert got['default'] == ['1.5 * 2', True] and got['default_value'] == 3.0
    assert got['constraints'] == {str(int(VlmFieldConstraints.ConstraintNotNull)): int(VlmFieldConstraints.ConstraintStrengthSoft)}


def test_form_configuration_read_back_in_a_new_process(saved_project):
    got = read_in_child(saved_project)
    # set by hand (size), joined (info_label) and computed (twice) fields are read-only
    assert got['read_only'] == [False, False, True, True, True]
    assert got['label_on_top'] == [False, True, False, False, False]
    assert got['layout'] == int(VlmEditFormConfig.TabLayout)
    assert got['tabs'] == ['Main'] and got['tab_fields'] == ['name', 'info_label']
    assert got['widget_config'] == RELATION_WIDGET
    # the configuration that the read layer hands out knows the layer's field names
    assert got['refuses_field_name'] is False and got['takes_other_name'] is True


def test_widget_configuration_in_the_layer_xml_keeps_nested_values():
    layer = VlmVectorLayer('Point?crs=EPSG:4326&field=name:string', 'l', 'memory')
    layer.setEditorWidgetSetup(0, VlmEditorWidgetSetup('ValueMap', VALUE_MAP))
    doc = QDomDocument('velm')
    element = doc.createElement('maplayer')
    doc.appendChild(element)
    assert layer.writeLayerXml(element, doc, VlmReadWriteContext())
    # the file holds the entries as elements that an XML reader sees
    check = QDomDocument()
    assert check.setContent(doc.toString())[0]
    options = check.elementsByTagName('editWidget').at(0).firstChildElement('config').childNodes()
    names = sorted(options.at(i).toElement().attribute('name') for i in range(options.count()))
    assert names == ['AllowNull', 'map']
    copy = VlmVectorLayer()
    assert copy.readLayerXml(check.documentElement(), VlmReadWriteContext())
    assert copy.editorWidgetSetup(0).config() == VALUE_MAP


def test_widget_configuration_written_by_earlier_versions_still_reads():
    # earlier files wrote each entry as a type name and its value as text
    text = ('<maplayer type="vector"><datasource>Point?crs=EPSG:4326&amp;field=n:integer</datasource>'
            '<provider>memory</provider><layername>old</layername><fieldConfiguration><field name="n">'
            '<editWidget type="Range"><config><Option name="Min" type="int" value="3"/>'
            '<Option name="Label" type="QString" value="three"/><Option name="On" type="bool" value="true"/>'
            '</config></editWidget></field></fieldConfiguration></maplayer>')
    doc = QDomDocument()
    assert doc.setContent(text)[0]
    layer = VlmVectorLayer()
    assert layer.readLayerXml(doc.documentElement(), VlmReadWriteContext())
    assert layer.editorWidgetSetup(0).config() == {'Min': 3, 'Label': 'three', 'On': True}
