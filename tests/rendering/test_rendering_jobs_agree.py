"""The three rendering jobs draw the same picture over the same settings: layer blend modes,
feature blend modes, layer opacity, antialiasing on and off, with and without a cache (which
makes the custom-painter job draw its layers into separate images)."""

import itertools

import pytest
from PyQt5.QtGui import QColor, QImage, QPainter

from maphelpers import fill, make_layer, run, settings
from velm._core import (VlmMapRendererCache, VlmMapRendererCustomPainterJob, VlmMapRendererParallelJob,
                        VlmMapRendererSequentialJob, VlmMapSettings)

SIZE = 64
BOTTOM = (200, 150, 100)
A = (250, 50, 50)
B = (60, 120, 240)
MODES = {'over': QPainter.CompositionMode_SourceOver, 'multiply': QPainter.CompositionMode_Multiply,
         'screen': QPainter.CompositionMode_Screen, 'difference': QPainter.CompositionMode_Difference}


def blend(mode, src, dst):
    """One opaque colour channel of `src` blended over `dst` as QPainter does."""
    if mode == 'over':
        return src
    if mode == 'multiply':
        return src * dst / 255
    if mode == 'screen':
        return src + dst - src * dst / 255
    return abs(src - dst)


def colour(mode, src, dst):
    return tuple(blend(mode, s, d) for s, d in zip(src, dst))


def layers():
    bottom = fill(make_layer('Polygon', [('POLYGON ((0 0, 100 0, 100 100, 0 100, 0 0))', [1])]), '%d,%d,%d' % BOTTOM)
    # two overlapping squares, B drawn after A
    middle = make_layer('Polygon', [('POLYGON ((10 10, 60 10, 60 60, 10 60, 10 10))', [1]),
                                    ('POLYGON ((40 40, 90 40, 90 90, 40 90, 40 40))', [2])])
    from velm._core import VlmCategorizedSymbolRenderer, VlmFillSymbol, VlmRendererCategory
    cats = [VlmRendererCategory(v, VlmFillSymbol.createSimple({'color': '%d,%d,%d' % c, 'outline_style': 'no'}), str(v))
            for v, c in ((1, A), (2, B))]
    middle.setRenderer(VlmCategorizedSymbolRenderer('v', cats))
    return bottom, middle


def render(kind, ms, cache):
    if kind == 'custom':
        image = QImage(ms.deviceOutputSize(), ms.outputImageFormat())
        image.fill(ms.backgroundColor())
        painter = QPainter(image)
        job = VlmMapRendererCustomPainterJob(ms, painter)
    else:
        job = (VlmMapRendererSequentialJob if kind == 'sequential' else VlmMapRendererParallelJob)(ms)
    if cache is not None:
        job.setCache(cache)
    run(job)
    assert list(job.errors()) == []
    if kind == 'custom':
        painter.end()
        return image.convertToFormat(QImage.Format_ARGB32)
    return job.renderedImage().convertToFormat(QImage.Format_ARGB32)


def pixel(image, x, y):
    c = QColor(image.pixel(x, y))
    return (c.red(), c.green(), c.blue())


def max_difference(a, b):
    return max(abs(p - q) for y in range(SIZE) for x in range(SIZE) for p, q in zip(pixel(a, x, y), pixel(b, x, y)))


def close(got, expected, tolerance=2):
    return all(abs(g - e) <= tolerance for g, e in zip(got, expected))


CASES = list(itertools.product(MODES, MODES, [1.0, 0.5], [True, False]))


@pytest.mark.parametrize('layer_mode, feature_mode, opacity, cached', CASES)
def test_three_jobs_draw_the_same_picture(layer_mode, feature_mode, opacity, cached):
    bottom, middle = layers()
    middle.setBlendMode(MODES[layer_mode])
    middle.setFeatureBlendMode(MODES[feature_mode])
    middle.setOpacity(opacity)
    ms = settings([middle, bottom], size=(SIZE, SIZE))
    images = {}
    for kind in ('sequential', 'custom', 'parallel'):
        cache = VlmMapRendererCache() if cached else None
        images[kind] = render(kind, ms, cache)
        if cached:
            # a second job over the same cache draws the same again
            again = render(kind, ms, cache)
            assert max_difference(again, images[kind]) <= 1, kind
    for kind in ('custom', 'parallel'):
        assert max_difference(images[kind], images['sequential']) <= 2, (kind, layer_mode, feature_mode)
    if opacity < 1:
        return
    # the colours inside the squares: features blend with what lies below them in the layer's
    # image when the layer has a blend mode of its own, else with the map below them
    if layer_mode == 'over':
        a = colour(feature_mode, A, BOTTOM)
        b_alone = colour(feature_mode, B, BOTTOM)
        both = colour(feature_mode, B, a)
    else:
        a = colour(layer_mode, A, BOTTOM)
        b_alone = colour(layer_mode, B, BOTTOM)
        both = colour(layer_mode, colour(feature_mode, B, A), BOTTOM)
    # pixel centres in the image (y down): A alone at (16, 40), B alone at (48, 16), both at (32, 32)
    for kind, image in images.items():
        assert close(pixel(image, 16, 40), a), (kind, pixel(image, 16, 40), a)
        assert close(pixel(image, 48, 16), b_alone), (kind, pixel(image, 48, 16), b_alone)
        assert close(pixel(image, 32, 32), both), (kind, pixel(image, 32, 32), both)
        assert close(pixel(image, 4, 4), BOTTOM)


@pytest.mark.parametrize('kind', ['sequential', 'custom', 'parallel'])
@pytest.mark.parametrize('symbol', [
    {'color': '20,90,200', 'outline_style': 'no'},
    {'color': '20,90,200', 'outline_color': '20,90,200', 'outline_width': '0.8'},
])
def test_antialiasing_flag(kind, symbol):
    # a one-colour triangle: without antialiasing only its colour and the background's
    from velm._core import VlmFillSymbol, VlmSingleSymbolRenderer
    triangle = make_layer('Polygon', [('POLYGON ((5 5, 95 20, 30 95, 5 5))', [1])])
    triangle.setRenderer(VlmSingleSymbolRenderer(VlmFillSymbol.createSimple(symbol)))
    ms = settings([triangle], size=(SIZE, SIZE))
    colours = {}
    for antialiasing in (True, False):
        ms.setFlag(VlmMapSettings.Antialiasing, antialiasing)
        image = render(kind, ms, None)
        colours[antialiasing] = {image.pixel(x, y) for y in range(SIZE) for x in range(SIZE)}
    assert colours[False] == {QColor(255, 255, 255).rgb(), QColor(20, 90, 200).rgb()}
    assert len(colours[True]) > 5


def effect(kind):
    from velm._core import VlmDropShadowEffect, VlmInnerGlowEffect, VlmInnerShadowEffect, VlmOuterGlowEffect
    e = {'drop shadow': VlmDropShadowEffect, 'inner shadow': VlmInnerShadowEffect,
         'outer glow': VlmOuterGlowEffect, 'inner glow': VlmInnerGlowEffect}[kind]()
    # a coloured shadow or glow over a coloured layer: a multiplying shadow differs from one
    # drawn over the layer below
    e.setColor(QColor(40, 80, 200))
    return e


EFFECTS = ['drop shadow', 'inner shadow', 'outer glow', 'inner glow']


@pytest.mark.parametrize('kind', EFFECTS)
@pytest.mark.parametrize('where', ['symbol layer', 'renderer'])
@pytest.mark.parametrize('opacity', [1.0, 0.5])
def test_three_jobs_draw_paint_effects_alike(kind, where, opacity):
    from velm._core import VlmDrawSourceEffect, VlmEffectStack
    bottom, middle = layers()
    middle.setOpacity(opacity)
    ms = settings([middle, bottom], size=(SIZE, SIZE))
    without = render('sequential', ms, None)
    stack = VlmEffectStack()
    stack.appendEffect(VlmDrawSourceEffect())
    stack.appendEffect(effect(kind))
    if where == 'renderer':
        middle.renderer().setPaintEffect(stack)
    else:
        for i, category in enumerate(middle.renderer().categories()):
            symbol = category.symbol().clone()
            symbol.symbolLayer(0).setPaintEffect(stack.clone())
            middle.renderer().updateCategorySymbol(i, symbol)
    images = {kind: render(kind, ms, None) for kind in ('sequential', 'custom', 'parallel')}
    images['custom, cached'] = render('custom', ms, VlmMapRendererCache())
    # the effect shows
    assert max_difference(images['sequential'], without) > 20
    for name in ('custom', 'parallel', 'custom, cached'):
        assert max_difference(images[name], images['sequential']) <= 2, name
