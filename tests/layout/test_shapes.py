"""Shape, polygon and polyline items: construction, drawing on a page, nodes, XML and undo."""

import sip
import pytest
from PyQt5.QtCore import QPoint, QPointF, QRectF, Qt
from PyQt5.QtGui import QColor, QImage, QPainter, QPolygonF
from PyQt5.QtXml import QDomDocument

from velm._core import (VlmFillSymbol, VlmLayout, VlmLayoutItem, VlmLayoutItemPolygon,
                        VlmLayoutItemPolyline, VlmLayoutItemRegistry, VlmLayoutItemShape,
                        VlmLayoutMeasurement, VlmLayoutNodesItem, VlmLayoutPoint, VlmLayoutSize,
                        VlmLineSymbol, VlmReadWriteContext, VlmUnitTypes, VlmApplication)

GREEN = QColor(0, 255, 0)


def render(layout, rect, dpi=25.4):
    """Renders a layout region; at 25.4 dpi one pixel is one millimetre."""
    image = QImage(int(rect.width() * dpi / 25.4), int(rect.height() * dpi / 25.4), QImage.Format_ARGB32)
    image.fill(GREEN)
    layout.renderContext().setDpi(dpi)
    layout.renderContext().setFlag(layout.renderContext().FlagAntialiasing, False)
    painter = QPainter(image)
    layout.render(painter, QRectF(0, 0, image.width(), image.height()), rect)
    painter.end()
    return image


def pixel(image, x, y):
    return QColor(image.pixel(x, y)).getRgb()[:3]


def xml_of(layout):
    doc = QDomDocument()
    doc.appendChild(layout.writeXml(doc, VlmReadWriteContext()))
    return doc


def reread(layout):
    doc = xml_of(layout)
    copy = VlmLayout(layout.project())
    assert copy.readXml(doc.documentElement(), doc, VlmReadWriteContext())
    return copy, doc


def fill(color, outline='0,0,0,255', width='0'):
    return VlmFillSymbol.createSimple({'color': color, 'outline_color': outline, 'outline_width': width,
                                       'outline_style': 'no' if width == '0' else 'solid'})


def placed(layout, item, x, y, w, h):
    item.attemptResize(VlmLayoutSize(w, h))
    item.attemptMove(VlmLayoutPoint(x, y))
    layout.addLayoutItem(item)
    return item


TRIANGLE = QPolygonF([QPointF(10, 10), QPointF(50, 10), QPointF(30, 40)])


# --- shapes -----------------------------------------------------------------------------------

def test_shape_construction_and_ownership(layout):
    for shape in (VlmLayoutItemShape(layout), VlmLayoutItemShape(layout=layout), VlmLayoutItemShape(None)):
        assert type(shape) is VlmLayoutItemShape and shape.type() == VlmLayoutItemRegistry.LayoutShape == 65643
        assert sip.ispyowned(shape)
    with pytest.raises(TypeError):
        VlmLayoutItemShape()
    with pytest.raises(TypeError):
        VlmLayoutItemShape('layout')
    made = VlmLayoutItemShape.create(layout)
    assert isinstance(made, VlmLayoutItemShape) and sip.ispyowned(made)
    layout.addLayoutItem(made)
    assert not sip.ispyowned(made)


def test_shape_members(layout):
    shape = VlmLayoutItemShape(layout)
    assert shape.shapeType() == VlmLayoutItemShape.Rectangle
    shape.setShapeType(VlmLayoutItemShape.Triangle)
    assert shape.shapeType() == VlmLayoutItemShape.Triangle == 2
    assert isinstance(shape.shapeType(), VlmLayoutItemShape.Shape)

    # The item's symbol is one object owned by the item; setSymbol keeps a clone.
    assert shape.symbol() is shape.symbol()
    red = fill('255,0,0,255')
    shape.setSymbol(red)
    red.setColor(QColor(0, 0, 255))
    assert shape.symbol().color() == QColor(255, 0, 0) and sip.ispyowned(red)
    shape.setSymbol(None)
    assert shape.symbol() is None

    radius = VlmLayoutMeasurement(3, VlmUnitTypes.LayoutCentimeters)
    shape.setCornerRadius(radius)
    first = shape.cornerRadius()
    first.setLength(9)
    again = shape.cornerRadius()
    assert (again.length(), again.units()) == (3, VlmUnitTypes.LayoutCentimeters)
    with pytest.raises(TypeError):
        shape.setCornerRadius(None)


@pytest.mark.parametrize('kind, filled, empty', [
    # Points in millimetres inside a 40 x 30 mm item at (10, 10).
    (VlmLayoutItemShape.Rectangle, [(11, 11), (48, 38), (30, 25)], []),
    (VlmLayoutItemShape.Ellipse, [(30, 25), (12, 25), (48, 25)], [(11, 11), (48, 38)]),
    (VlmLayoutItemShape.Triangle, [(30, 14), (16, 37), (44, 37)], [(11, 11), (48, 11)]),
])
def test_shapes_draw_their_outline(layout, kind, filled, empty):
    shape = placed(layout, VlmLayoutItemShape(layout), 10, 10, 40, 30)
    shape.setShapeType(kind)
    shape.setSymbol(fill('255,0,0,255'))
    image = render(layout, QRectF(0, 0, 60, 50))
    for x, y in filled:
        assert pixel(image, x, y) == (255, 0, 0), (x, y)
    for x, y in empty:
        assert pixel(image, x, y) == (255, 255, 255), (x, y)


def test_rounded_corners_follow_the_radius_units(layout):
    shape = placed(layout, VlmLayoutItemShape(layout), 10, 10, 40, 30)
    shape.setSymbol(fill('255,0,0,255'))
    shape.setCornerRadius(VlmLayoutMeasurement(0.8, VlmUnitTypes.LayoutCentimeters))
    image = render(layout, QRectF(0, 0, 60, 50), dpi=254)
    # 10 px a millimetre: the corner is cut for 8 mm, the straight edge begins after it.
    assert pixel(image, 102, 102) == (255, 255, 255)
    assert pixel(image, 185, 102) == (255, 0, 0)
    assert pixel(image, 102, 185) == (255, 0, 0)


def test_shape_xml_round_trip_and_undo(layout):
    shape = placed(layout, VlmLayoutItemShape(layout), 10, 10, 40, 30)
    shape.setId('s')
    shape.setShapeType(VlmLayoutItemShape.Ellipse)
    shape.setSymbol(fill('10,20,30,255'))
    shape.setCornerRadius(VlmLayoutMeasurement(2, VlmUnitTypes.LayoutInches))
    copy, doc = reread(layout)
    items = doc.elementsByTagName('LayoutItem')
    written = [items.at(i).toElement() for i in range(items.count())
               if items.at(i).toElement().attribute('type') == str(VlmLayoutItemRegistry.LayoutShape)]
    assert written[0].attribute('shapeType') == '0'
    restored = copy.itemById('s')
    assert type(restored) is VlmLayoutItemShape
    assert restored.shapeType() == VlmLayoutItemShape.Ellipse
    assert restored.symbol().color() == QColor(10, 20, 30)
    assert (restored.cornerRadius().length(), restored.cornerRadius().units()) == (2, VlmUnitTypes.LayoutInches)

    shape.beginCommand('triangle', VlmLayoutItem.UndoShapeStyle)
    shape.setShapeType(VlmLayoutItemShape.Triangle)
    shape.endCommand()
    layout.undoStack().stack().undo()
    assert layout.itemById('s').shapeType() == VlmLayoutItemShape.Ellipse
    layout.undoStack().stack().redo()
    assert layout.itemById('s').shapeType() == VlmLayoutItemShape.Triangle


def test_library_items_get_their_types(app, layout):
    registry = VlmApplication.layoutItemRegistry()
    expected = {VlmLayoutItemRegistry.LayoutShape: VlmLayoutItemShape,
                VlmLayoutItemRegistry.LayoutPolygon: VlmLayoutItemPolygon,
                VlmLayoutItemRegistry.LayoutPolyline: VlmLayoutItemPolyline}
    for type_id, cls in expected.items():
        item = registry.createItem(type_id, layout)
        assert type(item) is cls
        layout.addLayoutItem(item)
    assert {type(i) for i in layout.items() if isinstance(i, VlmLayoutItem)} >= set(expected.values())


def test_python_shape_subclass(layout, excepthook):
    class Shape(VlmLayoutItemShape):
        def type(self):
            return VlmLayoutItemRegistry.PluginItem + 99

        def applyItemSizeConstraint(self, size):
            raise ValueError('no size')

    shape = Shape(layout)
    assert shape.type() == VlmLayoutItemRegistry.PluginItem + 99
    assert VlmLayoutItemShape.type(shape) == 65643
    # The library's resize asks the constraint; the failure value (-1, -1) makes an empty size.
    shape.attemptResize(VlmLayoutSize(10, 10))
    assert excepthook and excepthook[-1][0] is ValueError


# --- nodes items ------------------------------------------------------------------------------

@pytest.mark.parametrize('cls, keyword', [(VlmLayoutItemPolygon, 'polygon'), (VlmLayoutItemPolyline, 'polyline')])
def test_node_item_constructor_forms(layout, cls, keyword):
    assert cls(TRIANGLE, layout).nodesSize() == 3
    assert cls(TRIANGLE, layout=layout).nodesSize() == 3
    # The keyword form builds the item with its nodes.
    assert cls(**{keyword: TRIANGLE, 'layout': layout}).nodesSize() == 3
    assert cls(layout).nodesSize() == 0
    assert cls(layout=layout).nodesSize() == 0
    assert cls(None).nodesSize() == 0
    with pytest.raises(TypeError):
        cls(None, layout)
    with pytest.raises(TypeError):
        cls([QPointF(0, 0), QPointF(1, 1)], layout)
    with pytest.raises(TypeError):
        VlmLayoutNodesItem(layout)


def test_nodes_are_copied_and_positioned(layout):
    nodes = QPolygonF(TRIANGLE)
    item = VlmLayoutItemPolygon(nodes, layout)
    nodes[0] = QPointF(0, 0)
    # The item's rectangle is the nodes' bounds; the nodes are kept relative to it.
    assert (item.pos().x(), item.pos().y()) == (10, 10)
    assert (item.rect().width(), item.rect().height()) == (40, 30)
    assert list(item.nodes()) == [QPointF(0, 0), QPointF(40, 0), QPointF(20, 30)]
    copy = item.nodes()
    copy[1] = QPointF(99, 99)
    assert item.nodes()[1] == QPointF(40, 0)
    assert len(item.nodes()) == item.nodesSize()


def test_node_operations(layout):
    item = VlmLayoutItemPolygon(TRIANGLE, layout)
    layout.addLayoutItem(item)
    # Far from every edge: refused unless the area is not checked.
    assert not item.addNode(QPointF(30, 100))
    assert item.addNode(QPointF(30, 11))
    assert item.nodesSize() == 4
    assert item.addNode(QPointF(30, 100), checkArea=False)
    assert item.nodesSize() == 5

    index = item.nodeAtPosition(QPointF(50.5, 10.5))
    assert index >= 0
    where = QPointF()
    assert item.nodePosition(index, where) and where == QPointF(50, 10)
    point = QPoint(7, 7)
    assert item.nodePosition(index, point) and point == QPoint(7, 7)
    assert not item.nodePosition(99, QPointF())
    assert item.nodeAtPosition(QPointF(500, 500)) == -1
    assert item.nodeAtPosition(QPointF(500, 500), searchInRadius=False) >= 0

    assert item.moveNode(index, QPointF(60, 10))
    assert item.nodePosition(index, where) and where == QPointF(60, 10)
    assert item.setSelectedNode(index) and item.selectedNode() == index
    item.deselectNode()
    assert item.selectedNode() == -1
    assert not item.setSelectedNode(42)
    assert item.removeNode(0) and item.nodesSize() == 4
    assert not item.removeNode(42)
    assert item.computeDistance(QPoint(0, 0), QPoint(3, 4)) == 5.0
    with pytest.raises(TypeError):
        item.setNodes(None)
    with pytest.raises(TypeError):
        item.updateSceneRect(x=1)


def test_resizing_scales_the_nodes(layout):
    item = VlmLayoutItemPolygon(TRIANGLE, layout)
    item.attemptResize(VlmLayoutSize(80, 15))
    assert list(item.nodes()) == [QPointF(0, 0), QPointF(80, 0), QPointF(40, 15)]


def test_polygon_and_polyline_draw(layout):
    polygon = VlmLayoutItemPolygon(TRIANGLE, layout)
    polygon.setSymbol(fill('255,0,0,255'))
    layout.addLayoutItem(polygon)
    line = VlmLayoutItemPolyline(QPolygonF([QPointF(10, 60), QPointF(50, 60)]), layout)
    line.setSymbol(VlmLineSymbol.createSimple({'color': '0,0,255,255', 'width': '1'}))
    line.setEndMarker(VlmLayoutItemPolyline.ArrowHead)
    line.setArrowHeadWidth(6)
    line.setArrowHeadFillColor(Qt.red)
    line.setArrowHeadStrokeWidth(0)
    layout.addLayoutItem(line)
    image = render(layout, QRectF(0, 0, 70, 70), dpi=254)
    assert pixel(image, 300, 150) == (255, 0, 0)   # inside the triangle
    assert pixel(image, 150, 350) == (255, 255, 255)   # below it
    assert pixel(image, 250, 600) == (0, 0, 255)   # the line
    assert pixel(image, 480, 600) == (255, 0, 0)   # the arrow head at its end
    assert pixel(image, 480, 640) == (255, 255, 255)   # beside the head


def test_node_items_xml_round_trip(layout, tmp_path):
    line = VlmLayoutItemPolyline(QPolygonF([QPointF(10, 60), QPointF(50, 60), QPointF(50, 90)]), layout)
    line.setId('line')
    line.setStartMarker(VlmLayoutItemPolyline.SvgMarker)
    line.setStartSvgMarkerPath(str(tmp_path / 'marker.svg'))
    line.setEndMarker(VlmLayoutItemPolyline.ArrowHead)
    line.setArrowHeadFillColor(QColor(1, 2, 3))
    line.setArrowHeadWidth(7.5)
    layout.addLayoutItem(line)
    polygon = VlmLayoutItemPolygon(TRIANGLE, layout)
    polygon.setId('polygon')
    polygon.setSymbol(fill('9,8,7,255'))
    layout.addLayoutItem(polygon)

    copy, _ = reread(layout)
    restored = copy.itemById('line')
    assert type(restored) is VlmLayoutItemPolyline
    assert list(restored.nodes()) == list(line.nodes())
    assert (restored.pos(), restored.rect()) == (line.pos(), line.rect())
    assert (restored.startMarker(), restored.endMarker()) == (VlmLayoutItemPolyline.SvgMarker, VlmLayoutItemPolyline.ArrowHead)
    assert restored.startSvgMarkerPath() == str(tmp_path / 'marker.svg')
    assert restored.arrowHeadFillColor() == QColor(1, 2, 3) and restored.arrowHeadWidth() == 7.5
    other = copy.itemById('polygon')
    assert list(other.nodes()) == list(polygon.nodes())
    assert other.symbol().color() == QColor(9, 8, 7)


def test_node_move_undo(layout):
    item = VlmLayoutItemPolygon(TRIANGLE, layout)
    item.setId('p')
    layout.addLayoutItem(item)
    item.beginCommand('move node', VlmLayoutItem.UndoNodeMove)
    item.moveNode(2, QPointF(30, 80))
    item.endCommand()
    assert item.rect().height() == 70
    layout.undoStack().stack().undo()
    restored = layout.itemById('p')
    assert list(restored.nodes()) == [QPointF(0, 0), QPointF(40, 0), QPointF(20, 30)]
    layout.undoStack().stack().redo()
    assert layout.itemById('p').rect().height() == 70


def test_polyline_members(layout):
    line = VlmLayoutItemPolyline.create(None)
    assert type(line) is VlmLayoutItemPolyline and sip.ispyowned(line)
    assert isinstance(line.startMarker(), VlmLayoutItemPolyline.MarkerMode)
    assert VlmLayoutItemPolyline.SvgMarker == 2
    line.setArrowHeadStrokeColor(Qt.black)
    line.setArrowHeadFillColor(Qt.red)
    color = line.arrowHeadFillColor()
    color.setBlue(200)
    assert line.arrowHeadFillColor() == QColor(Qt.red)
    line.setSymbol(None)
    assert line.symbol() is None
    with pytest.raises(TypeError):
        line.arrowHeadWidth(x=1)
    assert line._addNode(indexPoint=0, newPoint=QPoint(1, 2), radius=10.0)
    with pytest.raises(TypeError):
        VlmLayoutItemPolygon(layout).setSymbol(VlmLineSymbol())
    assert not hasattr(VlmLayoutItemPolygon, 'arrowHeadWidth')


def test_python_node_items(layout, excepthook):
    class Bare(VlmLayoutNodesItem):
        pass

    bare = Bare(layout)
    # No implementation of the node step: reported as abstract, nothing added.
    assert not bare.addNode(QPointF(1, 1), checkArea=False)
    assert not bare._removeNode(0)
    with pytest.raises(TypeError, match='abstract'):
        VlmLayoutNodesItem._removeNode(VlmLayoutItemPolygon(TRIANGLE, layout), 0)
    with pytest.raises(TypeError):
        VlmLayoutNodesItem._removeNode(bare, None)

    class Recursive(VlmLayoutNodesItem):
        def _addNode(self, index, point, radius):
            return super()._addNode(index, point, radius)

    recursive = Recursive(TRIANGLE, layout)
    excepthook.clear()
    # Calling up to the abstract step is an error, not an endless recursion.
    assert not recursive.addNode(QPointF(1, 1), checkArea=False)
    assert excepthook[-1][0] is NotImplementedError

    class Counting(VlmLayoutItemPolygon):
        added = []

        def _addNode(self, index, point, radius):
            self.added.append((index, point))
            return super()._addNode(index, point, radius)

        def updateBoundingRect(self):
            self.added.append('bounds')
            super().updateBoundingRect()

    counting = Counting(TRIANGLE, layout)
    assert counting.addNode(QPointF(30, 10.5))
    assert counting.nodesSize() == 4 and counting.added[0] == (1, QPointF(20, 0.5))
    assert 'bounds' in counting.added
