"""Each signal of a vector layer is emitted where the layer does what it announces."""

import pytest
from PyQt5.QtCore import QVariant
from PyQt5.QtGui import QFont
from PyQt5.QtWidgets import QApplication
from PyQt5.QtXml import QDomDocument

from velm._core import (VlmFeature, VlmField, VlmGeometry, VlmPalLayerSettings, VlmReadWriteContext,
                        VlmTextFormat, VlmVectorLayer, VlmVectorLayerSimpleLabeling)

_APP = []


@pytest.fixture(scope='module', autouse=True)
def app():
    # the font checks of the labeling need the font database of a GUI application
    if not _APP:
        _APP.append(QApplication.instance() or QApplication([b'velm-layer-signals']))
    return _APP[0]


@pytest.fixture
def layer():
    layer = VlmVectorLayer('Point?field=id:integer&field=name:string', 'points', 'memory')
    features = []
    for i in range(3):
        f = VlmFeature(layer.fields())
        f.setAttributes([i, 'p%d' % i])
        f.setGeometry(VlmGeometry.fromWkt('Point (%d 0)' % i))
        features.append(f)
    assert layer.dataProvider().addFeatures(features)[0]
    return layer


def editing(layer):
    assert layer.startEditing()


def edited(layer):
    editing(layer)
    assert layer.changeAttributeValue(1, 1, 'changed')


def committed(layer):
    edited(layer)
    assert layer.commitChanges()


def rolled_back(layer):
    edited(layer)
    assert layer.rollBack()


def rename_rolled_back(layer):
    editing(layer)
    assert layer.renameAttribute(1, 'title')
    assert layer.rollBack()
    assert layer.fields().names() == ['id', 'name']


def command_ended(layer):
    editing(layer)
    layer.beginEditCommand('move')
    layer.endEditCommand()


def command_destroyed(layer):
    editing(layer)
    layer.beginEditCommand('move')
    layer.destroyEditCommand()


def field_added_and_committed(layer):
    editing(layer)
    assert layer.addAttribute(VlmField('extra', QVariant.Int))
    assert layer.commitChanges()


def field_deleted_and_committed(layer):
    editing(layer)
    assert layer.deleteAttribute(1)
    assert layer.commitChanges()


def feature_deleted_and_committed(layer):
    editing(layer)
    assert layer.deleteFeature(2)
    assert layer.commitChanges()


def expression_field_removed(layer):
    index = layer.addExpressionField('"id" * 2', VlmField('double', QVariant.Int))
    layer.removeExpressionField(index)


def style_written(layer):
    doc = QDomDocument()
    layer.exportNamedStyle(doc)


def style_read(layer):
    doc = QDomDocument()
    layer.exportNamedStyle(doc)
    layer.importNamedStyle(doc)


def labels_with_a_missing_font(layer):
    # a style whose labels ask for a font family that no system has
    source = VlmVectorLayer('Point?field=id:integer', 'source', 'memory')
    settings = VlmPalLayerSettings()
    settings.fieldName = 'id'
    text = VlmTextFormat()
    text.setFont(QFont('Velm Nonexistent Sans'))
    settings.setFormat(text)
    source.setLabeling(VlmVectorLayerSimpleLabeling(settings))
    source.setLabelsEnabled(True)
    doc = QDomDocument()
    source.exportNamedStyle(doc)
    layer.importNamedStyle(doc)


def modified_checked(layer):
    edited(layer)
    assert layer.isModified()


CASES = [
    # (action, signal, the arguments of its emissions)
    (editing, 'beforeEditingStarted', [()]),
    (edited, 'editingStarted', [()]),
    (committed, 'beforeCommitChanges', [()]),
    (committed, 'editingStopped', [()]),
    (committed, 'committedAttributeValuesChanges', [('layer', {1: {1: 'changed'}})]),
    (rolled_back, 'beforeRollBack', [()]),
    (rolled_back, 'afterRollBack', [()]),
    # the rename, then the rollBack that gives the field its name back
    (rename_rolled_back, 'updatedFields', [(), ()]),
    (command_ended, 'editCommandStarted', [('move',)]),
    (command_ended, 'editCommandEnded', [()]),
    (command_destroyed, 'editCommandDestroyed', [()]),
    (field_added_and_committed, 'committedAttributesAdded', [('layer', ['extra'])]),
    (field_deleted_and_committed, 'attributeDeleted', [(1,)]),
    (field_deleted_and_committed, 'committedAttributesDeleted', [('layer', [1])]),
    (feature_deleted_and_committed, 'committedFeaturesRemoved', [('layer', [2])]),
    (expression_field_removed, 'beforeRemovingExpressionField', [(2,)]),
    (modified_checked, 'beforeModifiedCheck', [()]),
    (style_written, 'writeCustomSymbology', [('element', 'doc', '')]),
    (style_read, 'readCustomSymbology', [('element', '')]),
    (labels_with_a_missing_font, 'labelingFontNotFound', [('self', 'Velm Nonexistent Sans')]),
]


def plain(value, layer):
    """The emitted value in a comparable form."""
    if value is layer:
        return 'self'
    if isinstance(value, str) and value == layer.id():
        return 'layer'
    if type(value).__name__ == 'QDomElement':
        return 'element'
    if type(value).__name__ == 'QDomDocument':
        return 'doc'
    if isinstance(value, list) and value and isinstance(value[0], VlmField):
        return [f.name() for f in value]
    return value


@pytest.mark.parametrize('action, signal, expected', CASES, ids=[c[1] for c in CASES])
def test_action_emits_signal(layer, action, signal, expected):
    seen = []
    getattr(layer, signal).connect(lambda *args: seen.append(tuple(plain(a, layer) for a in args)))
    action(layer)
    assert seen == expected


def test_labels_with_installed_fonts_emit_no_font_signal(layer):
    seen = []
    layer.labelingFontNotFound.connect(lambda *args: seen.append(args))
    settings = VlmPalLayerSettings()
    text = VlmTextFormat()
    from PyQt5.QtGui import QFontDatabase
    text.setFont(QFont(QFontDatabase().families()[0]))
    settings.setFormat(text)
    layer.setLabeling(VlmVectorLayerSimpleLabeling(settings))
    doc = QDomDocument()
    layer.exportNamedStyle(doc)
    layer.importNamedStyle(doc)
    assert seen == []


def test_custom_style_elements_round_trip(layer):
    # code connected to the style signals adds its own element and reads it back
    def write(element, doc, message):
        mine = doc.createElement('myPluginStyle')
        mine.setAttribute('width', '7')
        element.appendChild(mine)

    found = []
    layer.writeCustomSymbology.connect(write)
    doc = QDomDocument()
    layer.exportNamedStyle(doc)
    other = VlmVectorLayer('Point?field=id:integer', 'other', 'memory')
    other.readCustomSymbology.connect(
        lambda element, message: found.append(element.firstChildElement('myPluginStyle').attribute('width')))
    ok, message = other.importNamedStyle(doc)
    assert ok, message
    assert found == ['7']
