"""Picture items: raster and SVG sources with SVG parameters, resize modes, rotation, the
placeholder of missing or remote sources, XML and undo."""

import sip
import pytest
from PyQt5.QtCore import QRectF, QSizeF, Qt
from PyQt5.QtGui import QColor, QImage, QPainter
from PyQt5.QtXml import QDomDocument

from velm._core import (VlmExpressionContext, VlmLayout, VlmLayoutItem, VlmLayoutItemPicture,
                        VlmLayoutObject, VlmLayoutPoint, VlmLayoutSize, VlmProperty,
                        VlmReadWriteContext)

GREEN = QColor(0, 255, 0)
PARAM_SVG = ('<svg xmlns="http://www.w3.org/2000/svg" width="100" height="100" viewBox="0 0 100 100">'
             '<rect x="0" y="0" width="100" height="100" fill="param(fill) #00ffff" stroke="none"/></svg>')


def render(layout, rect, dpi=25.4):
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


@pytest.fixture
def png(tmp_path):
    """A 200 x 100 pixel image at 100 dots per inch (50.8 x 25.4 mm): red left half, blue right."""
    image = QImage(200, 100, QImage.Format_RGB32)
    image.fill(QColor(255, 0, 0))
    painter = QPainter(image)
    painter.fillRect(100, 0, 100, 100, QColor(0, 0, 255))
    painter.end()
    image.setDotsPerMeterX(3937)
    image.setDotsPerMeterY(3937)
    path = tmp_path / 'picture.png'
    assert image.save(str(path))
    return str(path)


@pytest.fixture
def svg(tmp_path):
    path = tmp_path / 'param.svg'
    path.write_text(PARAM_SVG)
    return str(path)


def picture(layout, path, x=10, y=10, w=40, h=40):
    item = VlmLayoutItemPicture(layout)
    item.attemptResize(VlmLayoutSize(w, h))
    item.attemptMove(VlmLayoutPoint(x, y))
    item.setPicturePath(path)
    layout.addLayoutItem(item)
    return item


def test_raster_picture_zoom_and_stretch(layout, png):
    item = picture(layout, png)
    assert item.mode() == VlmLayoutItemPicture.FormatRaster and item.picturePath() == png
    image = render(layout, QRectF(0, 0, 60, 60))
    # Zoom keeps the 2:1 shape: 40 x 20 mm in the top of the square frame.
    assert pixel(image, 15, 15) == (255, 0, 0)
    assert pixel(image, 45, 15) == (0, 0, 255)
    assert pixel(image, 30, 40) == (255, 255, 255)
    item.setResizeMode(VlmLayoutItemPicture.Stretch)
    image = render(layout, QRectF(0, 0, 60, 60))
    assert pixel(image, 15, 45) == (255, 0, 0) and pixel(image, 45, 45) == (0, 0, 255)


def test_picture_anchor_and_rotation(layout, png):
    item = picture(layout, png)
    item.setPictureAnchor(VlmLayoutItem.LowerMiddle)
    image = render(layout, QRectF(0, 0, 60, 60))
    assert pixel(image, 15, 15) == (255, 255, 255) and pixel(image, 15, 45) == (255, 0, 0)

    seen = []
    item.pictureRotationChanged.connect(seen.append)
    item.setPictureRotation(90)
    assert seen == [90.0] and item.pictureRotation() == 90
    image = render(layout, QRectF(0, 0, 60, 60))
    # Turned clockwise: the red half is now on top, the blue half below.
    assert pixel(image, 30, 20) == (255, 0, 0) and pixel(image, 30, 40) == (0, 0, 255)


def test_frame_to_image_size(layout, png):
    item = picture(layout, png)
    item.setResizeMode(VlmLayoutItemPicture.FrameToImageSize)
    size = item.sizeWithUnits()
    assert size.width() == pytest.approx(50.8, abs=0.01) and size.height() == pytest.approx(25.4, abs=0.01)
    constrained = item.applyItemSizeConstraint(QSizeF(5, 5))
    assert (constrained.width(), constrained.height()) == (pytest.approx(50.8, abs=0.01), pytest.approx(25.4, abs=0.01))
    assert VlmLayoutItem.applyItemSizeConstraint(item, QSizeF(5, 5)) == QSizeF(5, 5)


def test_svg_parameters(layout, svg):
    item = picture(layout, svg)
    assert item.mode() == VlmLayoutItemPicture.FormatSVG
    item.setSvgFillColor(Qt.red)
    assert item.svgFillColor() == QColor(Qt.red)
    copy = item.svgFillColor()
    copy.setGreen(200)
    assert item.svgFillColor() == QColor(Qt.red)
    image = render(layout, QRectF(0, 0, 60, 60))
    assert pixel(image, 30, 30) == (255, 0, 0)
    item.setSvgFillColor(QColor(0, 0, 255))
    assert pixel(render(layout, QRectF(0, 0, 60, 60)), 30, 30) == (0, 0, 255)


@pytest.mark.parametrize('source', ['{tmp}/missing.png', 'http://127.0.0.1:9/remote.png', '{tmp}/not_an_image.png'])
def test_missing_and_remote_sources_draw_the_placeholder(layout, tmp_path, source):
    (tmp_path / 'not_an_image.png').write_text('plain text')
    item = picture(layout, source.format(tmp=tmp_path))
    assert item.mode() == VlmLayoutItemPicture.FormatUnknown
    image = render(layout, QRectF(0, 0, 60, 60))
    # The placeholder: a light grey square with a darker question mark, in the middle.
    assert pixel(image, 14, 30) == (216, 216, 216)


def test_empty_source_draws_nothing(layout):
    picture(layout, '')
    image = render(layout, QRectF(0, 0, 60, 60))
    assert pixel(image, 30, 30) == (255, 255, 255)


def test_data_defined_source(layout, png, svg):
    item = picture(layout, png)
    item.dataDefinedProperties().setProperty(VlmLayoutObject.PictureSource, VlmProperty.fromValue(svg))
    item.refreshPicture()
    assert item.mode() == VlmLayoutItemPicture.FormatSVG
    assert item.picturePath() == png


def test_picture_members(layout):
    item = VlmLayoutItemPicture.create(layout)
    assert type(item) is VlmLayoutItemPicture and sip.ispyowned(item) and item.type() == 65640
    item.setNorthMode(VlmLayoutItemPicture.TrueNorth)
    item.setNorthOffset(12.5)
    item.setSvgStrokeWidth(0.7)
    item.setPicturePath(path='x.svg')
    assert (item.northMode(), item.northOffset(), item.svgStrokeWidth()) == (VlmLayoutItemPicture.TrueNorth, 12.5, 0.7)
    assert isinstance(item.resizeMode(), VlmLayoutItemPicture.ResizeMode)
    item.refreshPicture(None)
    item.refreshPicture(context=VlmExpressionContext())
    item.refreshDataDefinedProperty()
    with pytest.raises(TypeError):
        item.mode(x=1)


def test_picture_xml_round_trip_and_undo(layout, svg):
    item = picture(layout, svg)
    item.setId('pic')
    item.setResizeMode(VlmLayoutItemPicture.Clip)
    item.setPictureAnchor(VlmLayoutItem.Middle)
    item.setSvgFillColor(QColor(1, 2, 3))
    item.setPictureRotation(30)
    item.setNorthOffset(4)
    doc = QDomDocument()
    doc.appendChild(layout.writeXml(doc, VlmReadWriteContext()))
    copy = VlmLayout(layout.project())
    assert copy.readXml(doc.documentElement(), doc, VlmReadWriteContext())
    restored = copy.itemById('pic')
    assert type(restored) is VlmLayoutItemPicture
    assert restored.picturePath() == svg and restored.mode() == VlmLayoutItemPicture.FormatSVG
    assert restored.resizeMode() == VlmLayoutItemPicture.Clip and restored.pictureAnchor() == VlmLayoutItem.Middle
    assert restored.svgFillColor() == QColor(1, 2, 3)
    assert (restored.pictureRotation(), restored.northOffset()) == (30, 4)

    item.beginCommand('rotate', VlmLayoutItem.UndoPictureRotation)
    item.setPictureRotation(75)
    item.endCommand()
    layout.undoStack().stack().undo()
    assert layout.itemById('pic').pictureRotation() == 30
    layout.undoStack().stack().redo()
    assert layout.itemById('pic').pictureRotation() == 75
