"""Wrong results of symbol layers, SVG parameters, the ColorBrewer table, the effect painter and
the paint engine flags."""

import pytest
from PyQt5.QtCore import QRectF
from PyQt5.QtGui import QColor, QImage, QPainter, QPaintEngine
from PyQt5.QtWidgets import QApplication
from PyQt5.QtXml import QDomDocument

from velm._core import (VlmColorBrewerPalette, VlmColorEffect, VlmEffectPainter, VlmImageOperation,
                        VlmLineSymbolLayer, VlmPaintEngineHack, VlmRenderContext, VlmSimpleMarkerSymbolLayer,
                        VlmSvgCache)

_APP = QApplication.instance() or QApplication([])


class PyLine(VlmLineSymbolLayer):
    def layerType(self):
        return 'PyLine'


class PyMarker(VlmSimpleMarkerSymbolLayer):
    pass


def test_default_sld_comment_names_the_layer_type():
    doc = QDomDocument()
    rule = doc.createElement('se:Rule')
    PyLine().toSld(doc, rule, {})
    assert rule.childNodes().count() == 1
    assert rule.firstChild().toComment().data() == 'SymbolLayerV2 PyLine not implemented yet'


@pytest.mark.parametrize('make', [VlmSimpleMarkerSymbolLayer, PyMarker,
                                  lambda size: VlmSimpleMarkerSymbolLayer.create({'size': str(size)})],
                         ids=['library', 'python subclass', 'factory'])
def test_simple_marker_bleed_is_half_its_size_and_stroke(make):
    layer = make(size=4)
    layer.setStrokeWidth(1)
    context = VlmRenderContext()
    # the marker reaches half its size and half its stroke beyond the point it is drawn at
    assert layer.estimateMaxBleed(context) == pytest.approx(2.5)
    layer.setStrokeWidth(0)
    assert layer.estimateMaxBleed(context) == pytest.approx(2.0)


SVG = ('<svg xmlns="http://www.w3.org/2000/svg" width="20" height="20" viewBox="0 0 20 20">'
       '<circle cx="10" cy="10" r="8" %s/></svg>')


@pytest.mark.parametrize('attributes', [
    'fill="param(fill-color red)" stroke="param(pen-color black)" stroke-width="param(outline-width 1)"',
    'fill="param(fill) #ff0000" stroke="param(outline) #000000" stroke-width="param(outline-width) 1"',
    'style="fill:param(fill-color #ff0000);stroke:param(pen-color black);stroke-width:param(outline-width 1)"',
], ids=['default inside', 'default after', 'style'])
def test_svg_parameters_in_both_forms(tmp_path, attributes):
    path = tmp_path / 'param.svg'
    path.write_text(SVG % attributes)
    cache = VlmSvgCache()
    fill, stroke = QColor(), QColor()
    assert cache.containsParams(str(path), fill, stroke) == (True, True, True, 1.0)
    assert fill == QColor(255, 0, 0) and stroke == QColor(0, 0, 0)
    content = bytes(cache.svgContent(str(path), 20, QColor(0, 0, 255), QColor(0, 255, 0), 3, 1)).decode()
    assert 'param(' not in content
    assert '#0000ff' in content and '#00ff00' in content
    image, _ = cache.svgAsImage(str(path), 20, QColor(0, 0, 255), QColor(0, 255, 0), 0.1, 1)
    assert image.pixelColor(10, 10) == QColor(0, 0, 255)


@pytest.fixture
def brewer_text():
    old = VlmColorBrewerPalette.BREWER_STRING
    yield
    VlmColorBrewerPalette.BREWER_STRING = old


def test_brewer_string_assigned_through_the_class(brewer_text):
    VlmColorBrewerPalette.BREWER_STRING = 'Mine-2-#000000 #ffffff\n'
    assert VlmColorBrewerPalette.listSchemes() == ['Mine']
    assert VlmColorBrewerPalette.listSchemeColors('Mine', 2) == [QColor(0, 0, 0), QColor(255, 255, 255)]
    VlmColorBrewerPalette.BREWER_STRING = b'Other-2-#ff0000 #00ff00\n'
    assert VlmColorBrewerPalette.BREWER_STRING == 'Other-2-#ff0000 #00ff00\n'
    assert VlmColorBrewerPalette.listSchemes() == ['Other']
    for bad, error in (('caf\u00e9-2-#000000 #ffffff', UnicodeEncodeError), (None, TypeError), (3, TypeError)):
        with pytest.raises(error):
            VlmColorBrewerPalette.BREWER_STRING = bad
    with pytest.raises(AttributeError):
        del VlmColorBrewerPalette.BREWER_STRING
    assert VlmColorBrewerPalette.BREWER_STRING == 'Other-2-#ff0000 #00ff00\n'
    assert 'BREWER_STRING' in dir(VlmColorBrewerPalette) and VlmColorBrewerPalette.listSchemes() == ['Other']
    # other class attributes are still set as usual
    VlmColorBrewerPalette.scratch = 1
    assert VlmColorBrewerPalette.scratch == 1
    del VlmColorBrewerPalette.scratch


def drawn_through(make_painter):
    """Draws a red square while an effect painter made by make_painter(context, effect) exists;
    the effect turns colours grey. Returns the B, G, R values at the square's centre."""
    effect = VlmColorEffect()
    effect.setGrayscaleMode(VlmImageOperation.GrayscaleAverage)
    image = QImage(40, 40, QImage.Format_ARGB32_Premultiplied)
    image.fill(QColor(0, 0, 0, 0))
    p = QPainter(image)
    context = VlmRenderContext.fromQPainter(p)
    painter = make_painter(context, effect)
    context.painter().fillRect(QRectF(10, 10, 20, 20), QColor(255, 0, 0))
    del painter
    p.end()
    return tuple(image.pixelColor(20, 20).getRgb()[:3])


@pytest.mark.parametrize('make_painter', [
    lambda c, e: VlmEffectPainter(renderContext=c, effect=e),
    lambda c, e: VlmEffectPainter(c, effect=e),
    lambda c, e: VlmEffectPainter(c, e),
], ids=['keywords', 'effect by keyword', 'positional'])
def test_effect_painter_uses_its_effect(make_painter):
    r, g, b = drawn_through(make_painter)
    assert r == g == b == 85


def test_effect_painter_without_effect_and_unknown_keywords():
    assert drawn_through(lambda c, e: VlmEffectPainter(renderContext=c)) == (255, 0, 0)
    context = VlmRenderContext()
    for kwargs in ({'renderContext': context, 'foo': 1}, {'renderContext': context, 'effect': None, 'foo': 1}):
        with pytest.raises(TypeError, match='foo'):
            VlmEffectPainter(**kwargs)
    with pytest.raises(TypeError, match='foo'):
        VlmEffectPainter(context, foo=1)


def test_fixed_engine_flags_leave_pattern_transform_off():
    image = QImage(10, 10, QImage.Format_ARGB32)
    p = QPainter(image)
    engine = p.paintEngine()
    VlmPaintEngineHack.fixEngineFlags(engine)
    assert not engine.hasFeature(QPaintEngine.PatternTransform)
    for feature in (QPaintEngine.AlphaBlend, QPaintEngine.PrimitiveTransform, QPaintEngine.Antialiasing,
                    QPaintEngine.PorterDuff, QPaintEngine.BlendModes):
        assert engine.hasFeature(feature)
    p.end()
