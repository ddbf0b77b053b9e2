"""Paint effects: pixels of every effect checked against independently computed values, the
stack's composition, the registry, properties and XML, ownership, image operations and the
drawing of effects through symbols."""

import gc
import math

import numpy as np
import pytest
from PyQt5.QtCore import QPointF, QRectF, QSize, Qt
from PyQt5.QtGui import QColor, QImage, QPainter, QPicture, QPolygonF
from PyQt5.QtXml import QDomDocument

from velm._core import (VlmApplication, VlmBlurEffect, VlmColorEffect, VlmDrawSourceEffect,
                        VlmDropShadowEffect, VlmEffectPainter, VlmEffectStack, VlmFillSymbol,
                        VlmGlowEffect, VlmGradientColorRamp, VlmImageOperation, VlmInnerGlowEffect,
                        VlmInnerShadowEffect, VlmMapUnitScale, VlmOuterGlowEffect, VlmPaintEffect,
                        VlmPaintEffectAbstractMetadata, VlmPaintEffectRegistry, VlmPainting,
                        VlmRenderContext, VlmShadowEffect, VlmTransformEffect, VlmUnitTypes)

SQUARE = QRectF(30, 30, 40, 40)
RED = QColor(255, 0, 0)


def arr(image):
    """The image as an (h, w, 4) uint8 array of B, G, R, A (premultiplied 32-bit)."""
    image = image.convertToFormat(QImage.Format_ARGB32_Premultiplied)
    ptr = image.constBits()
    ptr.setsize(image.sizeInBytes())
    return np.frombuffer(ptr, np.uint8).reshape(image.height(), image.bytesPerLine() // 4, 4)[:, :image.width()].copy()


def through(effect, size=100, draw=None, background=None):
    """Draws a red square through the effect with begin() and end(); returns the image."""
    image = QImage(size, size, QImage.Format_ARGB32_Premultiplied)
    image.fill(background if background is not None else QColor(0, 0, 0, 0))
    p = QPainter(image)
    ctx = VlmRenderContext.fromQPainter(p)
    ctx.setScaleFactor(10)  # 10 pixels per millimetre
    effect.begin(ctx)
    if draw:
        draw(ctx.painter())
    else:
        ctx.painter().fillRect(SQUARE, RED)
    effect.end(ctx)
    p.end()
    return image


def alpha(image):
    return arr(image)[:, :, 3].astype(int)


def test_draw_source_is_identity_and_applies_opacity():
    plain = alpha(through(VlmDrawSourceEffect()))
    assert plain[50, 50] == 255 and plain[50, 20] == 0
    assert plain.sum() == 40 * 40 * 255
    half = VlmDrawSourceEffect()
    half.setOpacity(0.5)
    a = alpha(through(half))
    assert abs(a[50, 50] - 128) <= 1 and a[50, 20] == 0


def test_disabled_effect_lets_the_drawing_pass():
    blur = VlmBlurEffect()
    blur.setEnabled(False)
    assert (alpha(through(blur)) == alpha(through(VlmDrawSourceEffect()))).all()


@pytest.mark.parametrize('method', [VlmBlurEffect.StackBlur, VlmBlurEffect.GaussianBlur])
def test_blur_spreads_the_square_and_keeps_its_mass(method):
    blur = VlmBlurEffect()
    blur.setBlurMethod(method)
    blur.setBlurLevel(6)
    a = alpha(through(blur))
    # the square's edge is soft, its centre still solid, and no alpha appears far away
    assert a[50, 50] == 255
    assert 0 < a[50, 28] < 255 and 0 < a[50, 71] < 255
    assert a[50, 10].max() == 0 and a[10, 10] == 0
    assert abs(a.sum() - 40 * 40 * 255) < 0.02 * 40 * 40 * 255


def test_stack_blur_matches_an_independent_computation():
    # a single opaque pixel blurred with radius r: the stack blur's weights are a triangle
    image = QImage(31, 31, QImage.Format_ARGB32_Premultiplied)
    image.fill(QColor(0, 0, 0, 0))
    image.setPixelColor(15, 15, QColor(255, 255, 255, 255))
    VlmImageOperation.stackBlur(image, 3)
    a = arr(image)[:, :, 3].astype(float)
    w = np.array([1, 2, 3, 4, 3, 2, 1], float) / 16.0
    expected = np.outer(w, w) * 255
    got = a[12:19, 12:19]
    # integer division per pass: within 1 of the exact separable value
    assert np.abs(got - np.floor(np.outer(np.floor(w * 255) , w))).max() <= 2
    assert np.abs(got - expected).max() <= 2
    assert a.sum() - got.sum() == 0


def test_gaussian_blur_is_symmetric_and_normalised():
    image = QImage(41, 41, QImage.Format_ARGB32_Premultiplied)
    image.fill(QColor(0, 0, 0, 0))
    image.setPixelColor(20, 20, QColor(0, 0, 255, 255))
    blurred = VlmImageOperation.gaussianBlur(image, 6)
    assert isinstance(blurred, QImage) and blurred.size() == image.size()
    a = arr(blurred)[:, :, 3].astype(float)
    sigma = 2.0
    k = np.exp(-np.arange(-6, 7) ** 2 / (2 * sigma ** 2))
    k /= k.sum()
    expected = np.outer(k, k) * 255
    assert np.abs(a[14:27, 14:27] - expected).max() <= 1.5
    assert np.allclose(a, a.T, atol=1) and np.allclose(a, a[::-1, ::-1], atol=1)
    # the source is left alone
    assert arr(image)[:, :, 3].sum() == 255


@pytest.mark.parametrize('angle, dx, dy', [(90, 1, 0), (180, 0, 1), (270, -1, 0), (0, 0, -1)])
def test_drop_shadow_offset_direction_and_units(angle, dx, dy):
    shadow = VlmDropShadowEffect()
    shadow.setBlurLevel(0)
    shadow.setOffsetAngle(angle)
    shadow.setOffsetDistance(1.0)  # 1 mm = 10 px
    shadow.setOffsetUnit(VlmUnitTypes.RenderMillimeters)
    shadow.setColor(QColor(0, 0, 255))
    shadow.setBlendMode(QPainter.CompositionMode_SourceOver)
    a = arr(through(shadow))
    # only the shadow is drawn: the square moved by 10 px in the angle's direction, in blue
    cx, cy = 50 + 10 * dx, 50 + 10 * dy
    assert tuple(a[cy, cx]) == (255, 0, 0, 255)
    assert a[:, :, 3].sum() == 40 * 40 * 255
    assert a[30 + 10 * dy:70 + 10 * dy, 30 + 10 * dx:70 + 10 * dx, 3].min() == 255


def test_inner_shadow_stays_inside_the_picture():
    shadow = VlmInnerShadowEffect()
    shadow.setBlurLevel(0)
    shadow.setOffsetAngle(90)  # to the east: the shadow falls along the west edge inside
    shadow.setOffsetDistance(0.5)
    shadow.setColor(QColor(0, 0, 0))
    shadow.setBlendMode(QPainter.CompositionMode_SourceOver)
    a = alpha(through(shadow))
    assert a[:, :30].max() == 0 and a[:, 70:].max() == 0
    assert a[50, 31] == 255 and a[50, 34] == 255 and a[50, 36] == 0
    assert a[50, 60] == 0


def test_outer_glow_follows_the_distance_transform():
    glow = VlmOuterGlowEffect()
    glow.setSpread(1.0)  # 10 px
    glow.setBlurLevel(0)
    glow.setOpacity(1.0)
    glow.setColor(QColor(0, 255, 0))
    a = alpha(through(glow))
    # nothing on the source, a ring of alpha falling linearly with the distance to the edge
    assert a[40:60, 40:60].max() == 0
    for d in (1, 4, 8):
        expected = 255 * (1 - d / 10.0)
        assert abs(a[50, 30 - d] - expected) <= 4, d
        assert abs(a[70 + d - 1, 50] - expected) <= 4, d
    assert a[50, 30 - 11] == 0
    # corners: euclidean distance
    d = math.hypot(5, 5)
    assert abs(a[25, 25] - 255 * (1 - d / 10)) <= 6


def test_inner_glow_with_a_ramp():
    glow = VlmInnerGlowEffect()
    glow.setSpread(1.0)
    glow.setBlurLevel(0)
    glow.setOpacity(1.0)
    glow.setColorType(VlmGlowEffect.ColorRamp)
    glow.setRamp(VlmGradientColorRamp(QColor(0, 0, 255), QColor(0, 255, 0)))
    a = arr(through(glow))
    assert a[:, :29, 3].max() == 0
    # near the edge the ramp's start, towards the spread its end
    b, g, r, al = a[50, 30]
    assert b > 200 and g < 60 and al == 255
    b, g, r, al = a[50, 39]
    assert g > 180 and b < 80
    assert a[50, 50, 3] == 0  # deeper than the spread


def test_transform_effect_moves_and_reflects():
    t = VlmTransformEffect()
    t.setTranslateX(1.0)
    t.setTranslateUnit(VlmUnitTypes.RenderMillimeters)
    a = alpha(through(t))
    assert a[50, 45] == 255 and a[50, 75] == 255 and a[50, 35] == 0
    r = VlmTransformEffect()
    r.setRotation(45)
    a = alpha(through(r))
    # a square turned by 45 degrees about its centre reaches the diagonal's half length
    half = 20 * math.sqrt(2)
    assert a[50, int(50 - half + 2)] == 255 and a[50, int(50 - half - 2)] == 0
    assert a[32, 32] == 0


def test_color_effect_grayscale_brightness_and_colorize():
    c = VlmColorEffect()
    c.setGrayscaleMode(VlmImageOperation.GrayscaleAverage)
    b, g, r, a = arr(through(c))[50, 50]
    assert a == 255 and b == g == r == 85
    c = VlmColorEffect()
    c.setBrightness(400)
    assert c.brightness() == 255
    c.setBrightness(-100)
    assert arr(through(c))[50, 50][2] == 155
    c = VlmColorEffect()
    c.setContrast(-500)
    assert c.contrast() == -100
    c = VlmColorEffect()
    c.setSaturation(0.0)
    b, g, r, a = arr(through(c))[50, 50]
    assert b == g == r
    c = VlmColorEffect()
    c.setColorizeOn(True)
    c.setColorizeColor(QColor(0, 0, 255))
    c.setColorizeStrength(100)
    b, g, r, a = arr(through(c))[50, 50]
    assert b > r


def test_stack_composes_in_order_with_draw_modes():
    stack = VlmPaintEffectRegistry.defaultStack()
    assert isinstance(stack, VlmEffectStack) and VlmPaintEffectRegistry.isDefaultStack(stack)
    assert [e.type() for e in stack.effectList()] == ['dropShadow', 'outerGlow', 'drawSource', 'innerShadow', 'innerGlow']
    shadow = stack.effect(0)
    assert isinstance(shadow, VlmDropShadowEffect)
    shadow.setEnabled(True)
    shadow.setBlurLevel(0)
    shadow.setOffsetAngle(90)
    shadow.setOffsetDistance(1.0)
    shadow.setBlendMode(QPainter.CompositionMode_SourceOver)
    assert not VlmPaintEffectRegistry.isDefaultStack(stack)
    a = arr(through(stack))
    # the source stays on top of its shadow, which shows east of it
    assert tuple(a[50, 50]) == (0, 0, 255, 255)
    assert tuple(a[50, 75]) == (0, 0, 0, 255)
    # a modifier changes what the following effects receive, and is not drawn itself
    modifier = VlmTransformEffect()
    modifier.setTranslateX(2.0)
    modifier.setDrawMode(VlmPaintEffect.Modifier)
    s2 = VlmEffectStack()
    s2.appendEffect(modifier)
    s2.appendEffect(VlmDrawSourceEffect())
    a = alpha(through(s2))
    assert a[50, 35] == 0 and a[50, 85] == 255


def test_stack_ownership():
    stack = VlmEffectStack()
    blur = VlmBlurEffect()
    stack.appendEffect(blur)
    with pytest.raises(ValueError):
        VlmEffectStack().appendEffect(blur)  # held by the first stack
    assert stack.insertEffect(0, VlmColorEffect())
    assert stack.count() == 2
    replacement = VlmDrawSourceEffect()
    assert not stack.changeEffect(9, replacement)
    VlmEffectStack().appendEffect(replacement)  # refused above, so still Python's to give
    taken = stack.takeEffect(1)
    assert taken is blur and stack.count() == 1
    del stack
    gc.collect()
    # the taken effect is Python's now and survives its old stack
    assert taken.blurLevel() == 10
    assert VlmEffectStack().takeEffect(0) is None
    one = VlmEffectStack(blur)
    assert one.count() == 1 and one.effect(0) is not blur


def test_registry_creates_every_type_and_round_trips():
    registry = VlmApplication.paintEffectRegistry()
    names = registry.effects()
    for name in ['drawSource', 'effectStack', 'blur', 'dropShadow', 'innerShadow', 'outerGlow',
                 'innerGlow', 'transform', 'color']:
        assert name in names
        effect = registry.createEffect(name)
        assert effect.type() == name
        copy = registry.createEffect(name, effect.properties())
        assert copy.properties() == effect.properties()
        assert type(copy) is type(effect)
    assert isinstance(registry.createEffect('innerShadow'), VlmInnerShadowEffect)
    assert registry.createEffect('nope') is None and registry.effectMetadata('nope') is None

    glow = VlmOuterGlowEffect()
    glow.setSpread(3.5)
    glow.setColor(QColor(10, 20, 30))
    glow.setSpreadMapUnitScale(VlmMapUnitScale(1, 100))
    doc = QDomDocument()
    root = doc.createElement('root')
    assert glow.saveProperties(doc, root)
    back = registry.createEffect(root.firstChildElement('effect'))
    assert isinstance(back, VlmOuterGlowEffect)
    assert back.spread() == 3.5 and back.color() == QColor(10, 20, 30)
    assert back.properties() == glow.properties()

    stack = VlmPaintEffectRegistry.defaultStack()
    stack.effect(1).setEnabled(True)
    root = doc.createElement('root')
    assert stack.saveProperties(doc, root)
    text = doc.toString()
    parsed = QDomDocument()
    assert parsed.setContent(text)
    again = registry.createEffect(root.firstChildElement('effect'))
    assert [e.type() for e in again.effectList()] == [e.type() for e in stack.effectList()]
    assert again.effect(1).enabled() and not again.effect(0).enabled()


class Stripes(VlmPaintEffect):
    """Draws the source and a blue line across it: a Python effect drawn by the library."""

    def type(self):
        return 'stripes'

    def clone(self):
        return Stripes()

    def properties(self):
        return {'k': 'v'}

    def readProperties(self, props):
        pass

    def draw(self, context):
        self.drawSource(context.painter())
        context.painter().fillRect(QRectF(0, 48, 100, 4), QColor(0, 0, 255))


class StripesMetadata(VlmPaintEffectAbstractMetadata):
    def __init__(self):
        super().__init__('stripes', 'Stripes')

    def createPaintEffect(self, map):
        return Stripes()


def test_python_effect_type_registered_and_drawn_through_a_symbol():
    registry = VlmApplication.paintEffectRegistry()
    meta = StripesMetadata()
    assert registry.addEffectType(meta)
    assert registry.effectMetadata('stripes') is meta
    assert not registry.addEffectType(StripesMetadata())  # the name is taken: stays Python's
    effect = registry.createEffect('stripes')
    assert isinstance(effect, Stripes)

    symbol = VlmFillSymbol.createSimple({'color': '255,0,0,255', 'outline_style': 'no'})
    symbol.symbolLayer(0).setPaintEffect(effect)
    del effect
    gc.collect()
    image = QImage(100, 100, QImage.Format_ARGB32_Premultiplied)
    image.fill(QColor(0, 0, 0, 0))
    p = QPainter(image)
    ctx = VlmRenderContext.fromQPainter(p)
    symbol.startRender(ctx)
    symbol.renderPolygon(QPolygonF([QPointF(20, 20), QPointF(80, 20), QPointF(80, 80), QPointF(20, 80)]), None, None, ctx)
    symbol.stopRender(ctx)
    p.end()
    a = arr(image)
    assert tuple(a[30, 30]) == (0, 0, 255, 255)
    assert tuple(a[50, 10]) == (255, 0, 0, 255)  # the stripe, across the whole width
    # the symbol's effect survives a clone and an XML round trip of the symbol
    clone = symbol.clone()
    assert isinstance(clone.symbolLayer(0).paintEffect(), Stripes)


def test_shadow_drawn_by_a_symbol_in_a_symbol_xml_round_trip():
    from velm._core import VlmSymbolLayerUtils, VlmReadWriteContext
    symbol = VlmFillSymbol.createSimple({'color': '0,0,255,255', 'outline_style': 'no'})
    shadow = VlmDropShadowEffect()
    shadow.setOffsetDistance(0.25)
    symbol.symbolLayer(0).setPaintEffect(shadow)
    doc = QDomDocument()
    el = VlmSymbolLayerUtils.saveSymbol('s', symbol, doc, VlmReadWriteContext())
    back = VlmSymbolLayerUtils.loadSymbol(el, VlmReadWriteContext())
    effect = back.symbolLayer(0).paintEffect()
    assert isinstance(effect, VlmDropShadowEffect) and effect.offsetDistance() == 0.25


def test_effect_on_a_bare_picture():
    picture = QPicture()
    pp = QPainter(picture)
    pp.fillRect(SQUARE, RED)
    pp.end()
    image = QImage(100, 100, QImage.Format_ARGB32_Premultiplied)
    image.fill(QColor(0, 0, 0, 0))
    p = QPainter(image)
    ctx = VlmRenderContext.fromQPainter(p)
    c = VlmColorEffect()
    c.setGrayscaleMode(VlmImageOperation.GrayscaleLightness)
    c.render(picture, ctx)
    p.end()
    b, g, r, a = arr(image)[50, 50]
    assert a == 255 and b == g == r == 127


def test_python_subclass_defaults_and_abstract_members(excepthook):
    class OnlyDraw(VlmPaintEffect):
        def type(self):
            return 'only'

        def draw(self, context):
            self.drawSource(context.painter())

    e = OnlyDraw()
    assert e.enabled() and e.drawMode() == VlmPaintEffect.ModifyAndRender and e.source() is None
    with pytest.raises(TypeError):
        VlmPaintEffect()
    with pytest.raises((TypeError, NotImplementedError)):
        VlmPaintEffect.type(e)
    assert alpha(through(e)).sum() == 40 * 40 * 255
    with pytest.raises(TypeError):
        VlmShadowEffect()
    with pytest.raises(TypeError):
        VlmGlowEffect()
    e.fixQPictureDpi(None)
    with pytest.raises(TypeError):
        e.drawSource(None)


def test_effect_painter_copies_do_not_end_twice():
    effect = VlmBlurEffect()
    image = QImage(50, 50, QImage.Format_ARGB32_Premultiplied)
    image.fill(QColor(0, 0, 0, 0))
    p = QPainter(image)
    ctx = VlmRenderContext.fromQPainter(p)
    painter = VlmEffectPainter(ctx, effect)
    copy = VlmEffectPainter(painter)
    ctx.painter().fillRect(QRectF(10, 10, 30, 30), RED)
    del copy
    gc.collect()
    del painter
    gc.collect()
    assert ctx.painter() is not None
    p.end()
    assert alpha(image)[25, 25] == 255
    assert VlmEffectPainter(VlmRenderContext(), None) is not None
    with pytest.raises(TypeError):
        VlmEffectPainter(None)


@pytest.mark.parametrize('fmt', [QImage.Format_ARGB32, QImage.Format_RGB32, QImage.Format_RGBA8888,
                                 QImage.Format_ARGB32_Premultiplied])
def test_image_operations_keep_the_format(fmt):
    image = QImage(20, 10, fmt)
    image.fill(QColor(200, 100, 50))
    VlmImageOperation.convertToGrayscale(image)
    assert image.format() == fmt
    c = image.pixelColor(5, 5)
    assert c.red() == c.green() == c.blue()
    VlmImageOperation.overlayColor(image, Qt.blue)
    assert image.pixelColor(5, 5).blue() == 255
    VlmImageOperation.stackBlur(image, 2)
    VlmImageOperation.multiplyOpacity(image, 0.5)
    VlmImageOperation.flipImage(image, VlmImageOperation.FlipHorizontal)
    assert image.format() == fmt and image.size() == QSize(20, 10)


def test_crop_and_distance_transform_properties():
    image = QImage(50, 40, QImage.Format_ARGB32_Premultiplied)
    image.fill(QColor(0, 0, 0, 0))
    image.setPixelColor(10, 5, QColor(255, 0, 0))
    image.setPixelColor(20, 15, QColor(255, 0, 0))
    assert VlmImageOperation.nonTransparentImageRect(image) == image.rect().adjusted(10, 5, -29, -24)
    cropped = VlmImageOperation.cropTransparent(image)
    assert cropped.size() == QSize(11, 11) and image.size() == QSize(50, 40)
    big = VlmImageOperation.cropTransparent(image, QSize(21, 15))
    assert big.width() >= 21 and big.height() >= 15
    p = VlmImageOperation.DistanceTransformProperties()
    assert p.shadeExterior and p.useMaxDistance and p.spread == 10.0 and p.ramp is None
    p.spread = 3
    assert p.spread == 3.0
    with pytest.raises(TypeError):
        p.spread = 'x'
    assert p.spread == 3.0
    ramp = VlmGradientColorRamp(QColor(0, 0, 0), QColor(255, 255, 255))
    p.ramp = ramp
    q = VlmImageOperation.DistanceTransformProperties(p)
    assert q.ramp is ramp
    p.ramp = None
    assert VlmImageOperation.GrayscaleOff == 3


@pytest.mark.parametrize('radius', [0, -5, 10 ** 6])
def test_blur_radii_are_bounded(radius):
    image = QImage(64, 64, QImage.Format_ARGB32_Premultiplied)
    image.fill(QColor(255, 0, 0))
    VlmImageOperation.stackBlur(image, radius)
    out = VlmImageOperation.gaussianBlur(image, radius)
    assert out.size() == image.size()
    blur = VlmBlurEffect()
    blur.setBlurLevel(radius)
    through(blur)


def test_huge_offsets_and_drawings_far_away_are_bounded():
    shadow = VlmDropShadowEffect()
    shadow.setOffsetDistance(1e12)
    through(shadow)
    far = VlmBlurEffect()
    img = through(far, draw=lambda p: p.fillRect(QRectF(-1e7, -1e7, 2e7, 2e7), RED))
    assert alpha(img)[50, 50] == 255


def test_blend_modes():
    assert VlmPainting.BlendXor == 23 and VlmPainting.BlendSubtract == 12
    mode = VlmPainting.getCompositionMode(VlmPainting.BlendMultiply)
    assert mode == QPainter.CompositionMode_Multiply and isinstance(mode, QPainter.CompositionMode)
    back = VlmPainting.getBlendModeEnum(QPainter.CompositionMode_Screen)
    assert back == VlmPainting.BlendScreen and isinstance(back, VlmPainting.BlendMode)
    from velm._core import VlmPaintEngineHack
    VlmPaintEngineHack.fixEngineFlags(None)
