"""Layout objects, contexts, undo command types, serializable objects and ownership rules."""

import gc

import pytest
from PyQt5 import sip
from PyQt5.QtCore import QVariant, Qt
from PyQt5.QtGui import QColor, QPainter
from PyQt5.QtWidgets import QUndoCommand
from PyQt5.QtXml import QDomDocument

from velm._core import (VlmAbstractLayoutUndoCommand, VlmFeature, VlmGeometry, VlmLayout,
                        VlmLayoutEffect, VlmLayoutItem, VlmLayoutItemPage, VlmLayoutObject,
                        VlmLayoutRenderContext, VlmLayoutReportContext, VlmRenderContext,
                        VlmLayoutSerializableObject, VlmLayoutSize, VlmLayoutUndoObjectInterface,
                        VlmLayoutUndoStack, VlmLayoutUtils, VlmPropertyCollection,
                        VlmReadWriteContext)

from conftest import add_box


def test_layout_object_properties(layout):
    obj = VlmLayoutObject(layout)
    assert obj.layout() is layout and VlmLayoutObject(None).layout() is None
    assert obj.customProperty('nope') is None
    assert obj.customProperty('nope', 5) == 5
    obj.setCustomProperty('k', 'v')
    obj.removeCustomProperty('k')
    assert obj.customProperties() == []
    definitions = VlmLayoutObject.propertyDefinitions()
    assert VlmLayoutObject.PositionX in definitions and VlmLayoutObject.NoProperty not in definitions
    assert [s.name() for s in obj.createExpressionContext().scopes()] == ['Global', 'Project', 'Layout']


def test_data_defined_properties_are_borrowed_safely(layout, box_type):
    item = add_box(layout, 10, 10, 10, 10)
    collection = item.dataDefinedProperties()
    collection.setProperty(VlmLayoutObject.ItemWidth, 25)
    assert item.dataDefinedProperties().isActive(VlmLayoutObject.ItemWidth)
    item.refresh()
    assert item.rect().width() == 25
    separate = VlmPropertyCollection()
    item.setDataDefinedProperties(separate)
    separate.setProperty(VlmLayoutObject.ItemHeight, 5)
    assert not item.dataDefinedProperties().isActive(VlmLayoutObject.ItemHeight)
    # The item goes: the borrowed collection's wrapper is detached instead of dangling.
    layout.removeLayoutItem(item)
    layout.undoStack().stack().clear()
    gc.collect()
    assert sip.isdeleted(collection)


def test_removed_library_items_leave_no_dangling_wrapper(layout, box_type):
    a = add_box(layout, 0, 0, 5, 5)
    b = add_box(layout, 10, 0, 5, 5)
    group = layout.groupItems([a, b])
    assert not sip.ispyowned(group)
    layout.ungroupItems(group)
    assert sip.isdeleted(group)
    # A Python item handed to the layout belongs to it: dropping Python's name keeps it.
    uuid = a.uuid()
    del a
    gc.collect()
    assert layout.itemByUuid(uuid) is not None
    page = layout.pageCollection().extendByNewPage()
    layout.pageCollection().deletePage(page)
    assert sip.isdeleted(page)


def test_adding_an_item_of_another_layout_is_refused(layout, project, box_type):
    item = add_box(layout, 0, 0, 1, 1)
    other = VlmLayout(project)
    with pytest.raises(ValueError):
        other.addLayoutItem(item)
    layout.addLayoutItem(item)  # its own layout: nothing happens
    assert layout.itemsModel().rowCount() == 1


def test_layout_deleted_first(project, box_type):
    from conftest import BoxItem
    layout = VlmLayout(project)
    item = add_box(layout, 0, 0, 1, 1)
    grid = layout.gridSettings()
    page = layout.pageCollection().extendByNewPage() if layout.pageCollection().pageCount() else None
    del layout
    gc.collect()
    assert sip.isdeleted(item)
    assert sip.isdeleted(grid)


def test_render_context(layout):
    context = layout.renderContext()
    context.setFlags(VlmLayoutRenderContext.FlagDebug)
    assert context.testFlag(VlmLayoutRenderContext.FlagDebug) and int(context.flags()) == 2
    context.setFlag(VlmLayoutRenderContext.FlagAntialiasing)
    assert int(context.flags()) == 2 | 8
    context.setCurrentExportLayer(3)
    context.setCurrentExportLayer()
    assert context.currentExportLayer() == -1
    context.setSelectionColor(QColor(Qt.red))
    # A colour is taken as a QColor only: an out-of-range colour enumeration member cannot reach Qt.
    with pytest.raises(TypeError):
        context.setSelectionColor(2147483647)
    color = context.selectionColor()
    color.setBlue(200)
    assert context.selectionColor() == QColor(Qt.red)
    context.setDpi(150)
    assert context.measurementConverter().dpi() == 150
    assert context.measurementConverter() is context.measurementConverter()
    own = VlmLayoutRenderContext(None)
    assert sip.ispyowned(own)


@pytest.mark.parametrize('layout_flag, map_flag', [
    (VlmLayoutRenderContext.FlagAntialiasing, VlmRenderContext.Antialiasing),
    (VlmLayoutRenderContext.FlagUseAdvancedEffects, VlmRenderContext.UseAdvancedEffects),
    (VlmLayoutRenderContext.FlagForceVectorOutput, VlmRenderContext.ForceVectorOutput),
    (VlmLayoutRenderContext.FlagDrawSelection, VlmRenderContext.DrawSelection),
])
def test_render_context_flags_follow_layout_flags(layout, layout_flag, map_flag):
    context = layout.renderContext()
    context.setFlags(VlmLayoutRenderContext.Flags())
    assert int(context.renderContextFlags()) == 0
    context.setFlag(layout_flag)
    flags = context.renderContextFlags()
    assert isinstance(flags, VlmRenderContext.Flags) and int(flags) == int(map_flag)
    # flags without a map counterpart add nothing
    context.setFlag(VlmLayoutRenderContext.FlagDebug)
    assert int(context.renderContextFlags()) == int(map_flag)


def test_render_context_text_render_format(layout):
    context = layout.renderContext()
    assert context.textRenderFormat() == VlmRenderContext.TextFormatAlwaysOutlines
    context.setTextRenderFormat(VlmRenderContext.TextFormatAlwaysText)
    assert layout.renderContext().textRenderFormat() == VlmRenderContext.TextFormatAlwaysText
    with pytest.raises(TypeError):
        context.setTextRenderFormat(VlmLayoutRenderContext.FlagDebug)


def test_report_context(layout):
    context = layout.reportContext()
    changes = []
    context.changed.connect(lambda: changes.append(1))
    feature = VlmFeature(7)
    feature.setGeometry(VlmGeometry.fromWkt('POINT (1 2)'))
    context.setFeature(feature)
    copy = context.feature()
    copy.setId(9)
    assert context.feature().id() == 7 and changes
    assert context.currentGeometry().asWkt() == 'Point (1 2)'
    context.setPredefinedScales([5000, 1000])
    scales = context.predefinedScales()
    scales.append(1)
    assert context.predefinedScales() == [1000, 5000]
    assert context.layer() is None


def test_undo_stack_takes_pushed_commands(layout):
    done = []

    class Command(QUndoCommand):
        def redo(self):
            done.append('redo')

        def undo(self):
            done.append('undo')

    stack = layout.undoStack()
    command = Command('x')
    stack.push(command)
    del command
    gc.collect()
    stack.stack().undo()
    assert done == ['redo', 'undo']


def test_python_undo_commands(layout):
    store = {'value': 1}

    class ValueCommand(VlmAbstractLayoutUndoCommand):
        def saveState(self, doc):
            element = doc.createElement('v')
            element.setAttribute('value', store['value'])
            doc.appendChild(element)

        def restoreState(self, doc):
            store['value'] = int(doc.documentElement().attribute('value'))

    class Owner(VlmLayoutUndoObjectInterface):
        def createCommand(self, text, id=0, parent=None):
            return ValueCommand(text, id, parent)

    owner = Owner()
    stack = layout.undoStack()
    stack.beginCommand(owner, 'Change value', 5)
    store['value'] = 2
    stack.endCommand()
    stack.stack().undo()
    assert store['value'] == 1
    stack.stack().redo()
    assert store['value'] == 2
    command = ValueCommand('c', id=5)
    assert command.id() == 5
    command.saveBeforeState()
    state = command.beforeState()
    state.documentElement().setAttribute('value', 99)
    assert command.beforeState().documentElement().attribute('value') == '2'
    with pytest.raises(TypeError):
        VlmAbstractLayoutUndoCommand.saveState(command, QDomDocument())
    with pytest.raises(TypeError):
        VlmLayoutUndoObjectInterface.createCommand(owner, 'x')


def test_python_serializable_object(layout):
    class Settings(VlmLayoutSerializableObject):
        def __init__(self):
            super().__init__()
            self.value = 'a'

        def stringType(self):
            return 'Settings'

        def layout(self):
            return None

        def writeXml(self, parent, doc, context):
            e = doc.createElement('Settings')
            e.setAttribute('value', self.value)
            parent.appendChild(e)
            return True

        def readXml(self, element, doc, context):
            self.value = element.attribute('value')
            return True

    settings = Settings()
    stack = layout.undoStack()
    stack.beginCommand(settings, 'Change', 1)
    settings.value = 'b'
    stack.endCommand()
    stack.stack().undo()
    assert settings.value == 'a'
    with pytest.raises(TypeError):
        settings.createCommand('text')
    with pytest.raises(TypeError):
        VlmLayoutSerializableObject.layout(settings)


def test_layout_effect():
    effect = VlmLayoutEffect()
    assert effect.compositionMode() == QPainter.CompositionMode_SourceOver
    effect.setCompositionMode(QPainter.CompositionMode_Multiply)
    assert effect.compositionMode() == QPainter.CompositionMode_Multiply


@pytest.mark.parametrize('call, expected', [
    (lambda: VlmLayoutUtils.snappedAngle(50), 45),
    (lambda: VlmLayoutUtils.snappedAngle(350), 0),
    (lambda: VlmLayoutUtils.normalizedAngle(-90), 270),
    (lambda: VlmLayoutUtils.normalizedAngle(-90, True), -90),
    (lambda: VlmLayoutUtils.relativePosition(5, 0, 10, 0, 100), 50),
    (lambda: VlmLayoutUtils.rotate(0, 3, 4), (3, 4)),
    (lambda: tuple(round(v, 9) for v in VlmLayoutUtils.rotate(90, 1, 0)), (0, 1)),
    (lambda: VlmLayoutUtils.decodePaperOrientation('landscape'), (VlmLayoutItemPage.Landscape, True)),
])
def test_layout_utils(app, call, expected):
    assert call() == expected


def test_layout_utils_rectangles_and_text(app):
    from PyQt5.QtCore import QRectF
    from PyQt5.QtGui import QFont
    r = QRectF(10, 10, 10, 10)
    assert VlmLayoutUtils.relativeResizeRect(r, QRectF(0, 0, 100, 100), QRectF(0, 0, 200, 50)) is None
    assert r == QRectF(20, 5, 20, 5)
    fitted = VlmLayoutUtils.largestRotatedRectWithinBounds(QRectF(0, 0, 20, 10), QRectF(0, 0, 40, 40), 0)
    assert (fitted.width(), fitted.height()) == pytest.approx((40, 20))
    font = QFont('Sans')
    font.setPointSizeF(12)
    assert VlmLayoutUtils.fontHeightMM(font) > VlmLayoutUtils.fontAscentMM(font) > 0
    assert VlmLayoutUtils.textWidthMM(font, 'WWWW') > VlmLayoutUtils.textWidthMM(font, 'W')
    with pytest.raises(TypeError):
        VlmLayoutUtils.drawText(None, r, 'x', font)
