"""Symbol utilities: colour ramps in XML and variants, ramp previews, colours and symbols in
mime data, GIMP palette files, and the clipping of far-away geometries to the output."""

import pytest
from PyQt5.QtCore import QFile, QMimeData, QPointF, QSize, Qt
from PyQt5.QtGui import QColor, QImage, QPainter, QPixmap, QIcon
from PyQt5.QtXml import QDomDocument

from velm._core import (VlmColorBrewerColorRamp, VlmFeature, VlmFillSymbol, VlmGeometry,
                        VlmGradientColorRamp, VlmGradientStop, VlmLimitedRandomColorRamp, VlmLineSymbol,
                        VlmMapToPixel, VlmRandomColorRamp, VlmRenderContext, VlmSymbolLayerUtils)


@pytest.mark.parametrize('ramp', [
    VlmGradientColorRamp(QColor(10, 20, 30), QColor(200, 100, 50), False, [VlmGradientStop(0.3, QColor(0, 255, 0))]),
    VlmColorBrewerColorRamp('Spectral', 7),
    VlmLimitedRandomColorRamp(5, 10, 200),
])
def test_color_ramp_xml_and_variant_round_trip(ramp):
    doc = QDomDocument()
    element = VlmSymbolLayerUtils.saveColorRamp('r', ramp, doc)
    assert element.tagName() == 'colorramp' and element.attribute('name') == 'r'
    assert element.attribute('type') == ramp.type()
    back = VlmSymbolLayerUtils.loadColorRamp(element)
    assert type(back) is type(ramp) and back.properties() == ramp.properties()
    variant = VlmSymbolLayerUtils.colorRampToVariant('r', ramp)
    assert variant['name'] == 'r' and variant['type'] == ramp.type()
    again = VlmSymbolLayerUtils.loadColorRamp(variant)
    assert type(again) is type(ramp) and again.properties() == ramp.properties()


def test_unknown_ramps_give_none():
    doc = QDomDocument()
    element = doc.createElement('colorramp')
    element.setAttribute('type', 'nope')
    assert VlmSymbolLayerUtils.loadColorRamp(element) is None
    assert VlmSymbolLayerUtils.loadColorRamp({'type': 'nope'}) is None
    assert isinstance(VlmSymbolLayerUtils.loadColorRamp({'type': 'randomcolors'}), VlmRandomColorRamp)


def test_ramp_preview_pixels():
    ramp = VlmGradientColorRamp(QColor(255, 0, 0), QColor(0, 0, 255))
    pixmap = VlmSymbolLayerUtils.colorRampPreviewPixmap(ramp, QSize(50, 10), 2)
    image = pixmap.toImage()
    assert image.size() == QSize(50, 10)
    assert image.pixelColor(2, 5) == QColor(255, 0, 0)
    assert image.pixelColor(47, 5) == QColor(0, 0, 255)
    assert image.pixelColor(0, 0).alpha() == 0  # the padding
    mid = image.pixelColor(25, 5)
    assert 100 < mid.red() < 155 and 100 < mid.blue() < 155
    icon = VlmSymbolLayerUtils.colorRampPreviewIcon(ramp, QSize(16, 16))
    assert isinstance(icon, QIcon) and not icon.isNull()


def test_color_lists_in_mime_data():
    colors = [(QColor(255, 0, 0), 'red'), (QColor(0, 128, 0, 100), 'half green')]
    data = VlmSymbolLayerUtils.colorListToMimeData(colors)
    assert data.hasColor() and data.hasText()
    assert VlmSymbolLayerUtils.colorListFromMimeData(data) == colors
    only_list = VlmSymbolLayerUtils.colorListToMimeData(colors, False)
    assert not only_list.hasColor() and not only_list.hasText()
    assert VlmSymbolLayerUtils.colorListFromMimeData(only_list) == colors
    text = QMimeData()
    text.setText('#ff0000\n#00ff00')
    assert [c.name() for c, _ in VlmSymbolLayerUtils.colorListFromMimeData(text)] == ['#ff0000', '#00ff00']
    with pytest.raises(TypeError):
        VlmSymbolLayerUtils.colorListToMimeData(['red'])


def test_gpl_palette_files(tmp_path):
    path = str(tmp_path / 'p.gpl')
    colors = [(QColor(1, 2, 3), 'one'), (QColor(250, 251, 252), 'two')]
    assert VlmSymbolLayerUtils.saveColorsToGpl(QFile(path), 'My palette', colors)
    text = open(path, encoding='utf-8').read()
    assert text.startswith('GIMP Palette\nName: My palette\n')
    read, ok = VlmSymbolLayerUtils.importColorsFromGpl(QFile(path), '')
    assert ok and read == colors
    bad = tmp_path / 'bad.gpl'
    bad.write_text('not a palette\n1 2 3 x\n')
    assert VlmSymbolLayerUtils.importColorsFromGpl(QFile(str(bad)), '') == ([], False)
    assert VlmSymbolLayerUtils.importColorsFromGpl(QFile(str(tmp_path / 'missing.gpl')), '') == ([], False)


def test_symbols_in_mime_data():
    symbol = VlmFillSymbol.createSimple({'color': '12,34,56,255'})
    data = VlmSymbolLayerUtils.symbolToMimeData(symbol)
    assert data.colorData() == QColor(12, 34, 56)
    back = VlmSymbolLayerUtils.symbolFromMimeData(data)
    assert isinstance(back, VlmFillSymbol) and back.color() == QColor(12, 34, 56)
    junk = QMimeData()
    junk.setText('<not xml')
    assert VlmSymbolLayerUtils.symbolFromMimeData(junk) is None
    assert VlmSymbolLayerUtils.symbolToMimeData(None) is None


def render(symbol, wkt, clip, size=100):
    image = QImage(size, size, QImage.Format_ARGB32_Premultiplied)
    image.fill(QColor(0, 0, 0, 0))
    p = QPainter(image)
    ctx = VlmRenderContext.fromQPainter(p)
    ctx.setMapToPixel(VlmMapToPixel(1, 0, 0, size, size, 0))  # map (0, 0) at the centre
    symbol.setClipFeaturesToExtent(clip)
    symbol.startRender(ctx)
    f = VlmFeature()
    f.setGeometry(VlmGeometry.fromWkt(wkt))
    symbol.renderFeature(f, ctx)
    symbol.stopRender(ctx)
    p.end()
    return image


@pytest.mark.parametrize('kind, wkt', [
    ('fill', 'Polygon ((-1e9 -1e9, 1e9 -1e9, 1e9 10, -1e9 10, -1e9 -1e9))'),
    ('line', 'LineString (-1e12 0, 1e12 0)'),
])
def test_clipping_far_away_geometries_draws_the_same(kind, wkt):
    symbol = (VlmFillSymbol.createSimple({'color': '255,0,0,255', 'outline_style': 'no'}) if kind == 'fill'
              else VlmLineSymbol.createSimple({'line_color': '0,0,255,255', 'line_width': '2', 'line_width_unit': 'Pixel'}))
    clipped = render(symbol.clone(), wkt, True)
    assert clipped.pixelColor(50, 50).alpha() == 255
    if kind == 'fill':
        # the polygon reaches up to y = 10 in map units, screen row 40
        assert clipped.pixelColor(50, 55).alpha() == 255 and clipped.pixelColor(50, 30).alpha() == 0
        assert clipped.pixelColor(2, 55).alpha() == 255 and clipped.pixelColor(97, 55).alpha() == 255
    else:
        assert clipped.pixelColor(2, 50).alpha() == 255 and clipped.pixelColor(97, 50).alpha() == 255
        assert clipped.pixelColor(50, 45).alpha() == 0
