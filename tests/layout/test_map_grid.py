"""Map grids: frame side flags, lines and frames drawn on the page, annotation formats, the grid's
reference system, stored settings and XML."""

import pytest
from PyQt5.QtCore import QRectF, Qt
from PyQt5.QtGui import QColor, QFont, QImage, QPainter
from PyQt5.QtXml import QDomDocument

from velm._core import (VlmCoordinateReferenceSystem, VlmLayout, VlmLayoutItemMap,
                        VlmLayoutItemMapGrid, VlmLayoutPoint, VlmLayoutSize, VlmLineSymbol,
                        VlmProject, VlmReadWriteContext, VlmRectangle)

G = VlmLayoutItemMapGrid
Flags = VlmLayoutItemMapGrid.FrameSideFlags


@pytest.fixture
def grid_map(app):
    project = VlmProject()
    project.setCrs(VlmCoordinateReferenceSystem('EPSG:3857'))
    layout = VlmLayout(project)
    layout.initializeDefaults()
    layout.renderContext().setDpi(25.4)
    layout.renderContext().setFlag(layout.renderContext().FlagAntialiasing, False)
    item = VlmLayoutItemMap(layout)
    item.attemptMove(VlmLayoutPoint(20, 20))
    item.attemptResize(VlmLayoutSize(100, 100))
    item.setBackgroundEnabled(False)
    layout.addLayoutItem(item)
    item.setExtent(VlmRectangle(0, 0, 1000, 1000))
    grid = VlmLayoutItemMapGrid('grid', item)
    grid.setIntervalX(250)
    grid.setIntervalY(250)
    grid.setGridLineColor(QColor('red'))
    grid.setGridLineWidth(2.0)
    item.grids().addGrid(grid)
    layout.keep_project = project  # the layout refers to its project without owning it
    return layout, item, grid


def render(layout):
    image = QImage(140, 140, QImage.Format_ARGB32)
    image.fill(Qt.white)
    painter = QPainter(image)
    layout.render(painter, QRectF(0, 0, 140, 140), QRectF(0, 0, 140, 140))
    painter.end()
    return image


def is_red(image, x, y):
    c = image.pixelColor(x, y)
    return c.red() > 200 and c.green() < 150 and c.blue() < 150


@pytest.mark.parametrize('expr, value, kind', [
    (lambda: G.FrameLeft | G.FrameTop, 5, Flags),
    (lambda: G.FrameLeft | 2, 3, int),
    (lambda: Flags(), 0, Flags),
    (lambda: Flags(16), 16, Flags),
    (lambda: ~Flags(), -1, Flags),
    (lambda: Flags(G.FrameLeft | G.FrameRight) & G.FrameRight, 2, Flags),
    (lambda: Flags(3) ^ G.FrameLeft, 2, Flags),
])
def test_frame_side_flags_combine(expr, value, kind):
    result = expr()
    assert type(result) is kind and int(result) == value


def test_frame_side_flags_compare_hash_and_update_in_place():
    assert Flags(1) == G.FrameLeft and G.FrameLeft == Flags(1)
    assert not (Flags(1) == 1) and Flags(1) != Flags(2)
    assert not Flags() and bool(~Flags()) and hash(~Flags()) == 4294967295
    assert len({Flags(5): 'a', Flags(5): 'b'}) == 1
    f = Flags(G.FrameLeft)
    same = f
    f |= G.FrameBottom
    assert same is f and int(same) == 9
    g = f | G.FrameTop
    assert g is not f and int(f) == 9
    assert (G.Top, G.FrameTop, G.Bottom, G.FrameBottom) == (3, 4, 2, 8)


def test_frame_sides_of_a_grid(grid_map):
    layout, item, grid = grid_map
    assert int(grid.frameSideFlags()) == 15
    grid.setFrameSideFlags(G.FrameLeft)
    assert grid.testFrameSideFlag(G.FrameLeft) and not grid.testFrameSideFlag(G.FrameTop)
    grid.setFrameSideFlag(G.FrameTop)
    assert int(grid.frameSideFlags()) == 5
    grid.setFrameSideFlag(G.FrameTop, False)
    assert int(grid.frameSideFlags()) == 1
    with pytest.raises(TypeError):
        grid.setFrameSideFlags(3)
    grid.setFrameSideFlags(Flags(3))
    assert int(grid.frameSideFlags()) == 3


def test_solid_grid_lines_and_zebra_frame_on_the_page(grid_map, tmp_path):
    layout, item, grid = grid_map
    grid.setFrameStyle(G.Zebra)
    grid.setFrameWidth(3)
    grid.setFrameFillColor1(QColor('black'))
    grid.setFrameFillColor2(QColor('yellow'))
    image = render(layout)
    image.save(str(tmp_path / 'grid.png'))
    # lines at map 250, 500, 750: page x 45, 70, 95; nothing between them
    for x in (45, 70, 95):
        assert is_red(image, x, 57)
    assert not is_red(image, 57, 57)
    # the zebra frame lies outside the map: black from the corner to the first line, then yellow
    assert image.pixelColor(18, 30) == QColor('black')
    assert image.pixelColor(18, 55) == QColor('yellow')
    assert image.pixelColor(10, 55) == QColor('white')


@pytest.mark.parametrize('style, x, y, drawn', [
    (G.Cross, 45, 46, True),   # on a cross arm near an intersection
    (G.Cross, 45, 57, False),  # between two intersections along a line
    (G.FrameAnnotationsOnly, 45, 57, False),
])
def test_cross_and_annotation_only_styles(grid_map, style, x, y, drawn):
    layout, item, grid = grid_map
    grid.setStyle(style)
    grid.setCrossLength(2)
    assert is_red(render(layout), x, y) == drawn


def test_millimetre_grids_are_spaced_on_the_paper(grid_map):
    layout, item, grid = grid_map
    grid.setUnits(G.MM)
    grid.setIntervalX(40)
    grid.setIntervalY(40)
    image = render(layout)
    assert is_red(image, 60, 30) and is_red(image, 100, 30) and not is_red(image, 80, 30)


def test_annotations_reach_outside_the_map(grid_map):
    layout, item, grid = grid_map
    assert grid.calculateMaxExtension() == (0.0, 0.0, 0.0, 0.0)
    with pytest.raises(TypeError):
        grid.calculateMaxExtension(top=1)
    grid.setAnnotationEnabled(True)
    grid.setAnnotationPrecision(0)
    top, right, bottom, left = grid.calculateMaxExtension()
    assert top > 1 and bottom > 1 and left > 1 and right > 1
    narrow = grid.maxExtension()
    grid.setAnnotationPrecision(4)
    assert grid.maxExtension() > narrow
    grid.setAnnotationPosition(G.InsideMapFrame, G.Left)
    assert grid.calculateMaxExtension()[3] == 0.0
    grid.setAnnotationDisplay(G.HideAll, G.Top)
    assert grid.calculateMaxExtension()[0] == 0.0
    assert item.boundingRect().width() > 100
    image = render(layout)
    # annotation text below the map, none above it
    below = [image.pixelColor(x, y) for x in range(20, 121) for y in range(121, 128)]
    above = [image.pixelColor(x, y) for x in range(20, 121) for y in range(12, 19)]
    assert any(c.lightness() < 200 for c in below)
    assert not any(c.lightness() < 200 for c in above)


@pytest.mark.parametrize('fmt', [G.Decimal, G.DecimalWithSuffix, G.DegreeMinute, G.DegreeMinuteSecond,
                                 G.DegreeMinuteNoSuffix, G.DegreeMinutePadded, G.DegreeMinuteSecondNoSuffix,
                                 G.DegreeMinuteSecondPadded, G.CustomFormat])
def test_degree_grid_through_proj_with_every_format(grid_map, fmt):
    layout, item, grid = grid_map
    # a geographic grid over a projected map: lines every 0.002 degrees
    grid.setCrs(VlmCoordinateReferenceSystem('EPSG:4326'))
    grid.setIntervalX(0.002)
    grid.setIntervalY(0.002)
    grid.setAnnotationEnabled(True)
    grid.setAnnotationFormat(fmt)
    grid.setAnnotationExpression("'x' || @grid_number")
    image = render(layout)
    assert any(is_red(image, x, 57) for x in range(20, 120))
    assert grid.maxExtension() > 0


def test_stored_settings_and_xml_round_trip(grid_map):
    layout, item, grid = grid_map
    grid.setAnnotationPrecision(-1)
    grid.setFrameWidth(-5.0)
    assert grid.annotationPrecision() == -1 and grid.frameWidth() == -5.0
    font = grid.annotationFont()
    font.setPointSizeF(20)
    assert grid.annotationFont().pointSizeF() != 20
    grid.setAnnotationFont(font)
    grid.setAnnotationDirection(G.Vertical)
    grid.setAnnotationDirection(G.Horizontal, G.Top)
    assert grid.annotationDirection(G.Left) == G.Vertical and grid.annotationDirection(G.Top) == G.Horizontal
    grid.setAnnotationExpression('@grid_number * 2')
    grid.setFramePenColor(Qt.blue)
    grid.setFrameDivisions(G.LatitudeOnly, G.Bottom)
    grid.setCrs(VlmCoordinateReferenceSystem('EPSG:4326'))
    symbol = VlmLineSymbol()
    grid.setLineSymbol(symbol)
    assert grid.lineSymbol() is symbol

    doc = QDomDocument()
    root = doc.createElement('map')
    doc.appendChild(root)
    assert grid.writeXml(root, doc, VlmReadWriteContext())
    element = root.firstChildElement('ComposerMapGrid')
    assert element.attribute('intervalX') == '250'
    other = VlmLayoutItemMapGrid('copy', item)
    assert other.readXml(element, doc, VlmReadWriteContext())
    assert other.id() == grid.id() and other.intervalX() == 250
    assert other.annotationFont().pointSizeF() == 20
    assert other.annotationDirection(G.Left) == G.Vertical and other.annotationDirection(G.Top) == G.Horizontal
    assert other.annotationExpression() == '@grid_number * 2'
    assert other.framePenColor() == QColor(Qt.blue)
    assert other.frameDivisions(G.Bottom) == G.LatitudeOnly
    assert other.crs().authid() == 'EPSG:4326'
    with pytest.raises(TypeError):
        other.readXml(None, doc, VlmReadWriteContext())


def dark(image, x, y):
    return image.pixelColor(x, y).lightness() < 100


@pytest.mark.parametrize('style, inside, outside', [
    # probes at the line x = 250 (page x 45): 2 mm inside the top border and 2 mm outside it
    (G.InteriorTicks, True, False),
    (G.ExteriorTicks, False, True),
    (G.InteriorExteriorTicks, True, True),
    (G.NoFrame, False, False),
])
def test_tick_frames(grid_map, style, inside, outside):
    layout, item, grid = grid_map
    grid.setStyle(G.FrameAnnotationsOnly)
    grid.setFrameStyle(style)
    grid.setFrameWidth(4)
    grid.setFramePenSize(1)
    image = render(layout)
    assert dark(image, 45, 22) == inside
    assert dark(image, 45, 17) == outside
    # never between two lines
    assert not dark(image, 57, 22) and not dark(image, 57, 17)


def test_line_border_frame_only_on_chosen_sides(grid_map):
    layout, item, grid = grid_map
    grid.setStyle(G.FrameAnnotationsOnly)
    grid.setFrameStyle(G.LineBorder)
    grid.setFramePenSize(1)
    grid.setFrameSideFlags(G.FrameLeft | G.FrameBottom)
    image = render(layout)
    assert dark(image, 20, 70) and dark(image, 70, 120)
    assert not dark(image, 120, 70) and not dark(image, 70, 20)
