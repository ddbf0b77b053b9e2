"""Python item types: registered with metadata, created by the library from their type id and
XML, drawn through their overrides, given their specific Python types by the convertors."""

import pytest
from PyQt5.QtCore import QRectF, Qt
from PyQt5.QtGui import QColor, QImage, QPainter
from PyQt5.QtXml import QDomDocument

from velm._core import (VlmApplication, VlmLayout, VlmLayoutItem, VlmLayoutItemAbstractMetadata,
                        VlmLayoutItemGroup, VlmLayoutItemPage, VlmLayoutItemRegistry,
                        VlmLayoutItemRenderContext, VlmLayoutMultiFrame,
                        VlmLayoutMultiFrameAbstractMetadata, VlmLayoutObject, VlmLayoutPoint,
                        VlmLayoutSize, VlmPathResolver, VlmReadWriteContext, VlmRenderContext)

from conftest import BOX_TYPE, BoxItem, BoxMetadata, add_box


def render(layout, rect, dpi=25.4):
    """Renders a layout region to an image: at 25.4 dpi one pixel is one millimetre."""
    image = QImage(int(rect.width()), int(rect.height()), QImage.Format_ARGB32)
    image.fill(QColor(0, 255, 0))
    layout.renderContext().setDpi(dpi)
    painter = QPainter(image)
    layout.render(painter, QRectF(0, 0, image.width(), image.height()), rect)
    painter.end()
    return image


def test_the_item_base_is_abstract(layout):
    with pytest.raises(TypeError):
        VlmLayoutItem(layout)
    with pytest.raises(TypeError):
        VlmLayoutItemAbstractMetadata(BOX_TYPE, 'Box')


def test_registry_creates_python_items(app, box_type, layout):
    registry = VlmApplication.layoutItemRegistry()
    assert registry.populate() is False
    types = registry.itemTypes()
    assert types[BOX_TYPE] == 'Box' and types[VlmLayoutItemRegistry.LayoutPage] == 'Page'
    meta = registry.itemMetadata(BOX_TYPE)
    assert isinstance(meta, BoxMetadata) and meta.type() == BOX_TYPE
    item = registry.createItem(BOX_TYPE, layout)
    assert isinstance(item, BoxItem) and item.layout() is layout
    assert registry.createItem(12345, layout) is None and registry.itemMetadata(12345) is None
    # A second registration of the id is refused, and the metadata stays Python's.
    again = BoxMetadata()
    assert registry.addLayoutItemType(again) is False
    with pytest.raises(TypeError):
        VlmLayoutItemAbstractMetadata.createItem(meta, layout)


def test_registry_takes_registered_metadata(app):
    registry = VlmLayoutItemRegistry()
    added = []
    registry.typeAdded.connect(lambda t, n: added.append((t, n)))
    assert registry.populate() and not registry.populate()
    assert registry.addLayoutItemType(BoxMetadata())
    import gc
    gc.collect()
    assert isinstance(registry.itemMetadata(BOX_TYPE), BoxMetadata)
    assert added[-1] == (BOX_TYPE, 'Box')


def test_python_item_is_drawn_through_its_override(layout, box_type):
    layout.renderContext().setFlag(layout.renderContext().FlagAntialiasing, False)
    item = add_box(layout, 10, 20, 30, 40)
    item.setBackgroundEnabled(False)
    image = render(layout, QRectF(0, 0, 100, 100))
    assert item.drawn >= 1
    assert QColor(image.pixel(25, 40)) == QColor(255, 0, 0)
    assert QColor(image.pixel(10, 20)) == QColor(255, 0, 0)
    assert QColor(image.pixel(39, 59)) == QColor(255, 0, 0)
    # Outside the item: the white paper.
    assert QColor(image.pixel(5, 40)) == QColor(255, 255, 255)
    assert QColor(image.pixel(45, 40)) == QColor(255, 255, 255)


def test_frame_and_background_are_drawn(layout):
    class Empty(VlmLayoutItem):
        def draw(self, context):
            pass

    layout.renderContext().setFlag(layout.renderContext().FlagAntialiasing, False)
    item = Empty(layout)
    item.attemptResize(VlmLayoutSize(40, 40))
    item.attemptMove(VlmLayoutPoint(20, 20))
    item.setBackgroundColor(QColor(0, 0, 255))
    item.setFrameEnabled(True)
    item.setFrameStrokeColor(QColor(0, 0, 0))
    from velm._core import VlmLayoutMeasurement
    item.setFrameStrokeWidth(VlmLayoutMeasurement(4))
    layout.addLayoutItem(item)
    image = render(layout, QRectF(0, 0, 100, 100))
    assert QColor(image.pixel(40, 40)) == QColor(0, 0, 255)
    assert QColor(image.pixel(20, 40)) == QColor(0, 0, 0)
    assert QColor(image.pixel(15, 40)) == QColor(255, 255, 255)


def test_failing_draw_is_reported_not_fatal(layout, excepthook):
    class Broken(VlmLayoutItem):
        def draw(self, context):
            raise ValueError('cannot draw')

    item = Broken(layout)
    item.attemptResize(VlmLayoutSize(10, 10))
    layout.addLayoutItem(item)
    render(layout, QRectF(0, 0, 20, 20))
    assert excepthook and excepthook[0][0] is ValueError


def test_draw_through_the_class_is_abstract(layout, box_type):
    item = add_box(layout, 0, 0, 10, 10)
    image = QImage(10, 10, QImage.Format_ARGB32)
    painter = QPainter(image)
    rc = VlmRenderContext.fromQPainter(painter)
    context = VlmLayoutItemRenderContext(rc)
    assert context.viewScaleFactor() == 1.0 and context.renderContext() is rc
    with pytest.raises(TypeError):
        VlmLayoutItem.draw(item, context)
    item.draw(context)
    painter.end()
    assert item.drawn == 1
    with pytest.raises(TypeError):
        item.paint(None, None, None)


def test_convertors_give_specific_types(layout, box_type):
    box = add_box(layout, 0, 0, 10, 10)
    other = add_box(layout, 20, 0, 10, 10)
    group = layout.groupItems([box, other])
    kinds = {type(i) for i in layout.items()}
    # Through QGraphicsScene.items(): QGraphicsItem pointers.
    assert {BoxItem, VlmLayoutItemGroup, VlmLayoutItemPage} <= kinds
    assert any(i is box for i in layout.items())
    # Through a QObject pointer (the model's item of an index).
    model = layout.itemsModel()
    found = [model.itemFromIndex(model.index(r, 0)) for r in range(model.rowCount())]
    assert group in found and box in found
    assert isinstance(layout.pageCollection().page(0), VlmLayoutItemPage)
    # A library-made group comes back as the same wrapper each time.
    assert box.parentGroup() is group is layout.itemByUuid(group.uuid())


def test_python_item_flags_and_layout_virtuals(layout):
    class Flagged(VlmLayoutItem):
        def draw(self, context):
            pass

        def itemFlags(self):
            return VlmLayoutItem.Flags(VlmLayoutItem.FlagOverridesPaint)

        def fixedSize(self):
            return VlmLayoutSize(12, 13)

    item = Flagged(layout)
    assert item.itemFlags() == VlmLayoutItem.FlagOverridesPaint
    item.attemptResize(VlmLayoutSize(100, 100))
    assert (item.rect().width(), item.rect().height()) == (12, 13)
    assert VlmLayoutItem.fixedSize(item).isEmpty()
    assert VlmLayoutItem.numberExportLayers(item) == 0


def test_flags_type():
    F = VlmLayoutItem.Flags
    assert not F() and int(F() | 2) == 2
    assert F() | VlmLayoutItem.FlagOverridesPaint == F(2)
    assert F(2) == VlmLayoutItem.FlagOverridesPaint
    f = F()
    g = f
    f |= 2
    assert g is f and int(f) == 2


def test_multiframe_ownership(layout):
    class Frame(VlmLayoutMultiFrame):
        def type(self):
            return VlmLayoutItemRegistry.PluginItem + 30

    frame = Frame(layout)
    layout.addMultiFrame(frame)
    assert layout.multiFrames() == [frame]
    assert layout.multiFrameByUuid(frame.uuid()) is frame
    layout.removeMultiFrame(frame)
    assert layout.multiFrames() == []
    from PyQt5 import sip
    # Removed without deletion: Python owns it again, so dropping it frees it.
    assert sip.ispyowned(frame)


def test_resolve_paths_results_reach_the_properties(app, layout):
    class PathMetadata(VlmLayoutItemAbstractMetadata):
        def createItem(self, layout):
            return None

        def resolvePaths(self, properties, resolver, saving):
            properties['file'] = resolver.writePath(properties['file']) if saving else resolver.readPath(properties['file'])

    registry = VlmLayoutItemRegistry()
    kind = VlmLayoutItemRegistry.PluginItem + 40
    assert registry.addLayoutItemType(PathMetadata(kind, 'Paths'))
    resolver = VlmPathResolver('/data/project/p.vlm')
    props = {'file': '/data/project/images/a.png', 'other': 1}
    registry.resolvePaths(kind, props, resolver, True)
    assert props == {'file': './images/a.png', 'other': 1}
    registry.resolvePaths(kind, props, resolver, False)
    assert props['file'] == '/data/project/images/a.png'
    # A type whose metadata does nothing leaves the dict as it was.
    plain = {'file': 'x'}
    registry.resolvePaths(VlmLayoutItemRegistry.LayoutPage, plain, resolver, True)
    assert plain == {'file': 'x'}
