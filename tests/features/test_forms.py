"""Editor widget setups, default values, attribute editor elements, edit form and attribute
table configuration, and their round trip through a layer's XML."""

import gc

import pytest
from PyQt5.QtCore import Qt, QVariant
from PyQt5.QtXml import QDomDocument

from velm._core import (VlmAttributeEditorContainer, VlmAttributeEditorElement,
                        VlmAttributeEditorField, VlmAttributeEditorQmlElement,
                        VlmAttributeEditorRelation, VlmAttributeTableConfig, VlmDefaultValue,
                        VlmEditFormConfig, VlmEditorWidgetSetup, VlmExpression, VlmFields, VlmField,
                        VlmOptionalExpression, VlmReadWriteContext, VlmRelation, VlmVectorLayer)


@pytest.fixture
def layer():
    return VlmVectorLayer('Point?crs=EPSG:4326&field=name:string&field=pop:integer', 'l', 'memory')


# editor widget setup and default value

def test_editor_widget_setup():
    s = VlmEditorWidgetSetup()
    assert s.isNull() and s.type() == '' and s.config() == {}
    assert VlmEditorWidgetSetup('', {'a': 1}).isNull()
    s = VlmEditorWidgetSetup(type='ValueMap', config={'map': {'one': 1}})
    assert not s.isNull() and s.type() == 'ValueMap'
    c = s.config()
    c['extra'] = 2
    assert s.config() == {'map': {'one': 1}}
    assert VlmEditorWidgetSetup(s).config() == {'map': {'one': 1}}
    for args in [(None, {}), ('x',)]:
        with pytest.raises(TypeError):
            VlmEditorWidgetSetup(*args)


def test_default_value():
    d = VlmDefaultValue()
    assert d.expression() == '' and not d.isValid() and not d.applyOnUpdate()
    d = VlmDefaultValue(applyOnUpdate=True)
    assert not d.isValid() and d.applyOnUpdate()
    a, b = VlmDefaultValue('now()', True), VlmDefaultValue('now()', True)
    assert a == b and not a != b
    b.setApplyOnUpdate(False)
    assert a != b and not a == b
    b.setExpression('1')
    assert b.expression() == '1' and b.isValid()
    assert VlmDefaultValue(a) == a
    assert not a == 1 and a != 1


# attribute editor elements

def test_container_defaults_and_children():
    c = VlmAttributeEditorContainer('tab', None)
    assert c.type() == VlmAttributeEditorElement.AeTypeContainer
    assert c.isGroupBox() and c.columnCount() == 1 and c.showLabel() and c.children() == []
    assert not c.visibilityExpression().enabled()
    f = VlmAttributeEditorField('pop', 1, c)
    assert f.parent() is c and c.children() == []
    c.addChildElement(f)
    del f
    gc.collect()
    (child,) = c.children()
    assert isinstance(child, VlmAttributeEditorField) and child.idx() == 1
    assert c.children()[0] is child
    c.setVisibilityExpression(VlmOptionalExpression(VlmExpression('"pop" > 1'), True))
    assert c.visibilityExpression().enabled()
    with pytest.raises(TypeError):
        VlmAttributeEditorElement(VlmAttributeEditorElement.AeTypeField, 'x')
    with pytest.raises(ValueError):
        c.addChildElement(c)


def test_relation_and_qml_elements_and_clone():
    r = VlmAttributeEditorRelation('rel1', None)
    assert r.name() == 'rel1' and r.showLinkButton() and r.showUnlinkButton()
    assert VlmAttributeEditorRelation('shown', 'rel1', None).name() == 'shown'
    rel = VlmRelation()
    rel.setId('r2')
    assert VlmAttributeEditorRelation(rel, None).name() == 'r2'
    assert not r.init(None)
    q = VlmAttributeEditorQmlElement('qml', None)
    q.setQmlCode('Item {}')
    c = q.clone(None)
    assert isinstance(c, VlmAttributeEditorQmlElement) and c.type() == VlmAttributeEditorElement.AeTypeQmlElement
    assert c.qmlCode() == 'Item {}'
    assert isinstance(VlmAttributeEditorField('f', 0, None).clone(None), VlmAttributeEditorField)
    tab = VlmAttributeEditorContainer('tab', None)
    tab.addChildElement(VlmAttributeEditorField('f', 0, tab))
    deep = tab.clone(None)
    assert isinstance(deep, VlmAttributeEditorContainer)
    assert deep.children()[0] is not tab.children()[0] and deep.children()[0].name() == 'f'


def test_container_copy_owns_its_children():
    tab = VlmAttributeEditorContainer('tab', None)
    tab.addChildElement(VlmAttributeEditorField('f', 0, tab))
    copy = VlmAttributeEditorContainer(tab)
    del tab
    gc.collect()
    assert copy.children()[0].name() == 'f'


def test_find_elements_and_clear():
    root = VlmAttributeEditorContainer('root', None)
    group = VlmAttributeEditorContainer('group', root)
    group.addChildElement(VlmAttributeEditorField('a', 0, group))
    root.addChildElement(group)
    kept = VlmAttributeEditorField('b', 1, root)
    root.addChildElement(kept)
    assert sorted(e.name() for e in root.findElements(VlmAttributeEditorElement.AeTypeField)) == ['a', 'b']
    root.clear()
    assert root.children() == []
    # the children Python holds survive the clear, owned by Python again
    assert kept.name() == 'b' and group.children()[0].name() == 'a'


def test_python_container_overrides(excepthook):
    class Flaky(VlmAttributeEditorContainer):
        def isGroupBox(self):
            raise RuntimeError('broken')

        def findElements(self, type):
            return None

    class Plain(VlmAttributeEditorContainer):
        def isGroupBox(self):
            return not super().isGroupBox()

    p = Plain('p', None)
    assert p.isGroupBox() is False
    assert p.toDomElement(QDomDocument()).attribute('groupBox') == '0'
    config = VlmEditFormConfig()
    flaky = Flaky('f', None)
    flaky.addChildElement(VlmAttributeEditorField('a', 0, flaky))
    config.addTab(flaky)
    assert config.tabs()[0] is flaky
    # the library reaches both overrides through its virtual calls and gets the failure values
    assert flaky.toDomElement(QDomDocument()).attribute('groupBox') == '0'
    assert config.invisibleRootContainer().findElements(VlmAttributeEditorElement.AeTypeField) == []
    assert VlmAttributeEditorContainer.isGroupBox(flaky) is True
    assert excepthook


def test_element_xml_round_trip():
    config = VlmEditFormConfig()
    tab = VlmAttributeEditorContainer('tab', None)
    tab.setIsGroupBox(False)
    tab.setColumnCount(2)
    tab.addChildElement(VlmAttributeEditorField('pop', 1, tab))
    qml = VlmAttributeEditorQmlElement('qml', tab)
    qml.setQmlCode('Text { text: "a < b" }')
    tab.addChildElement(qml)
    doc = QDomDocument()
    elem = tab.toDomElement(doc)
    back = config.attributeEditorElementFromDomElement(elem, None)
    assert isinstance(back, VlmAttributeEditorContainer)
    assert not back.isGroupBox() and back.columnCount() == 2
    field, q = back.children()
    assert isinstance(field, VlmAttributeEditorField) and field.idx() == 1
    assert q.qmlCode() == 'Text { text: "a < b" }'


# edit form configuration

def test_edit_form_config_values():
    c = VlmEditFormConfig()
    assert c.layout() == VlmEditFormConfig.GeneratedLayout and c.tabs() == []
    c.setReadOnly(2)
    assert c.readOnly(2) and not c.readOnly(1)
    c.setReadOnly(idx=2, readOnly=False)
    assert not c.readOnly(2)
    c.setLabelOnTop(0, True)
    assert c.labelOnTop(0)
    c.setUiForm('/forms/a.ui')
    assert c.layout() == VlmEditFormConfig.UiFileLayout and c.uiForm() == '/forms/a.ui'
    c.setUiForm('')
    assert c.layout() == VlmEditFormConfig.GeneratedLayout
    assert c.setWidgetConfig('rel1', {'a': 1}) and c.widgetConfig('rel1') == {'a': 1}
    assert c.widgetConfig('none') == {}
    assert c.removeWidgetConfig('rel1') and not c.removeWidgetConfig('rel1')
    copy = VlmEditFormConfig(o=c)
    assert copy == c and not copy != c
    copy.setSuppress(VlmEditFormConfig.SuppressOn)
    assert copy != c
    assert not c == 1 and c != 1
    with pytest.raises(TypeError):
        VlmEditFormConfig(None)


def test_group_and_tab_data():
    g = VlmEditFormConfig.GroupData('g', ('a', 'b'))
    first = g.mFields
    assert first == ['a', 'b'] and first is not g.mFields
    with pytest.raises(TypeError):
        g.mFields = 'ab'
    with pytest.raises(TypeError):
        g.mName = None
    t = VlmEditFormConfig.TabData()
    assert t.mGroups == [] and t.mName == ''
    t.mGroups.append(g)
    assert t.mGroups == []
    t = VlmEditFormConfig.TabData('t', ['x'], [g])
    assert t.mGroups[0].mName == 'g'


def test_tabs_ownership():
    config = VlmEditFormConfig()
    tab = VlmAttributeEditorContainer('tab', None)
    config.addTab(tab)
    assert config.tabs()[0] is tab
    del tab
    gc.collect()
    assert config.tabs()[0].name() == 'tab'
    root = config.invisibleRootContainer()
    assert root.children()[0].name() == 'tab'
    # an element held by the script stays usable after its configuration is gone
    held = config.tabs()[0]
    del config, root
    gc.collect()
    assert held.name() == 'tab'
    other = VlmEditFormConfig()
    with pytest.raises(ValueError):
        other.addTab(held)


def test_element_from_xml_is_owned_by_python():
    doc = QDomDocument()
    doc.setContent('<attributeEditorField name="pop" index="1" showLabel="0"/>')
    config = VlmEditFormConfig()
    elem = config.attributeEditorElementFromDomElement(doc.documentElement(), None)
    assert isinstance(elem, VlmAttributeEditorField) and not elem.showLabel()
    config.addTab(elem)
    assert config.tabs()[0] is elem
    doc.setContent('<unknown/>')
    assert config.attributeEditorElementFromDomElement(doc.documentElement(), None) is None


def test_edit_form_config_xml_round_trip_keeps_init_code_as_text(layer, tmp_path):
    marker = tmp_path / 'ran'
    config = layer.editFormConfig()
    config.setLayout(VlmEditFormConfig.TabLayout)
    tab = VlmAttributeEditorContainer('Main', None)
    tab.addChildElement(VlmAttributeEditorField('pop', 1, tab))
    config.addTab(tab)
    config.setInitCodeSource(VlmEditFormConfig.CodeSourceDialog)
    config.setInitFunction('my_form_open')
    code = 'open(%r, "w").write("x")\ndef my_form_open(dialog, layer, feature):\n    pass\n' % str(marker)
    config.setInitCode(code)
    config.setReadOnly(0)
    config.setWidgetConfig('rel', {'k': [1, 2]})
    changed = []
    layer.editFormConfigChanged.connect(lambda: changed.append(1))
    layer.setEditFormConfig(config)
    assert changed

    path = str(tmp_path / 'style.vst')
    message, ok = layer.saveNamedStyle(path)
    assert ok, message
    doc = QDomDocument()
    with open(path, encoding='utf-8') as f:
        assert doc.setContent(f.read())
    assert doc.elementsByTagName('editform').count() == 1

    other = VlmVectorLayer('Point?crs=EPSG:4326&field=name:string&field=pop:integer', 'o', 'memory')
    message, ok = other.loadNamedStyle(path)
    assert ok, message
    back = other.editFormConfig()
    assert not marker.exists()
    assert back.initCode() == code and back.initFunction() == 'my_form_open'
    assert back.initCodeSource() == VlmEditFormConfig.CodeSourceDialog
    assert back.layout() == VlmEditFormConfig.TabLayout
    assert back.readOnly(0) and back.widgetConfig('rel') == {'k': [1, 2]}
    (tab,) = back.tabs()
    assert tab.name() == 'Main' and tab.children()[0].idx() == 1


# attribute table configuration

def test_attribute_table_config_defaults_and_columns(layer):
    c = VlmAttributeTableConfig()
    assert c.isEmpty() and c.actionWidgetStyle() == VlmAttributeTableConfig.DropDown
    assert c.sortExpression() == '' and c.sortOrder() == Qt.AscendingOrder
    col = VlmAttributeTableConfig.ColumnConfig()
    assert col.type == VlmAttributeTableConfig.Field and col.name == '' and not col.hidden and col.width == -1
    with pytest.raises(TypeError):
        col.width = 'wide'
    assert col.width == -1
    c.update(layer.fields())
    names = [(x.type, x.name) for x in c.columns()]
    assert names[:2] == [(VlmAttributeTableConfig.Field, 'name'), (VlmAttributeTableConfig.Field, 'pop')]
    columns = c.columns()
    columns[0].hidden = True
    assert not c.columnHidden(0)
    c.setColumns(columns)
    assert c.columnHidden(0) and c.mapVisibleColumnToIndex(0) == 1
    c.setColumnWidth(1, 120)
    assert c.columnWidth(1) == 120
    with pytest.raises(TypeError, match='index 1'):
        c.setColumns([col, 'x'])
    with pytest.raises(TypeError):
        c.setColumns('abc')
    other = VlmAttributeTableConfig(c)
    assert other == c and not other != c and other.hasSameColumns(c)
    other.setColumnWidth(1, 10)
    assert other != c and not other == c and other.hasSameColumns(c)
    assert not c == 1 and c != 1


def test_attribute_table_config_update_and_xml(layer, tmp_path):
    c = layer.attributeTableConfig()
    c.setSortExpression('"pop"')
    c.setSortOrder(Qt.DescendingOrder)
    c.setActionWidgetStyle(VlmAttributeTableConfig.ButtonList)
    c.setActionWidgetVisible(True)
    c.setColumnWidth(0, 77)
    layer.setAttributeTableConfig(c)
    doc = QDomDocument('velm')
    root = doc.createElement('layer')
    doc.appendChild(root)
    c.writeXml(root)
    back = VlmAttributeTableConfig()
    back.readXml(root)
    assert back == c and back.columnWidth(0) == 77 and back.actionWidgetVisible()

    path = str(tmp_path / 'table.vst')
    assert layer.saveNamedStyle(path)[1]
    other = VlmVectorLayer('Point?crs=EPSG:4326&field=name:string&field=pop:integer', 'o', 'memory')
    assert other.loadNamedStyle(path)[1]
    got = other.attributeTableConfig()
    assert got.sortExpression() == '"pop"' and got.sortOrder() == Qt.DescendingOrder
    assert got.actionWidgetStyle() == VlmAttributeTableConfig.ButtonList and got.columnWidth(0) == 77
    # a field that is gone is dropped, a new one appended
    fields = VlmFields()
    fields.append(VlmField('pop', QVariant.Int))
    fields.append(VlmField('new', QVariant.String))
    got.update(fields)
    assert [x.name for x in got.columns() if x.type == VlmAttributeTableConfig.Field] == ['pop', 'new']
