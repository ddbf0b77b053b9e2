"""Raster renderers drawing real rasters: gray, multi-band colour, paletted, pseudo-colour and
hillshade, checked by the pixels of the drawn images; their XML, legends and clones; renderers
and shader functions written in Python, called by the library, also from another thread."""

import threading

import numpy as np
import pytest
from osgeo import gdal
from PyQt5.QtGui import QColor
from PyQt5.QtXml import QDomDocument

from rasterutil import block_pixels, render_layer, write_tif
from velm._core import (Velm, VlmColorRampShader, VlmContrastEnhancement, VlmGradientColorRamp, VlmHillshadeRenderer,
                        VlmMultiBandColorRenderer, VlmPalettedRasterRenderer, VlmRasterBlock, VlmRasterLayer,
                        VlmRasterMinMaxOrigin, VlmRasterRenderer, VlmRasterShader, VlmRasterShaderFunction,
                        VlmRasterTransparency, VlmReadWriteContext, VlmRectangle, VlmSingleBandColorDataRenderer,
                        VlmSingleBandGrayRenderer, VlmSingleBandPseudoColorRenderer)

Item = VlmColorRampShader.ColorRampItem
CE = VlmContrastEnhancement


@pytest.fixture
def ramp_tif(tmp_path):
    """A 10 x 4 Float32 raster whose cell (r, c) holds r * 10 + c (no-data 0), 1 unit cells."""
    a = (np.arange(40, dtype=np.float32).reshape(4, 10))
    return write_tif(tmp_path / 'ramp.tif', [a], geotransform=(0, 1, 0, 4, 0, -1), nodata=0), a


@pytest.fixture
def rgb_tif(tmp_path):
    rng = np.random.default_rng(1)
    bands = [rng.integers(0, 256, (6, 8)).astype(np.uint8) for _ in range(3)]
    return write_tif(tmp_path / 'rgb.tif', bands, gdal.GDT_Byte, geotransform=(0, 1, 0, 6, 0, -1)), bands


@pytest.fixture
def palette_tif(tmp_path):
    a = np.array([[0, 1, 2, 3], [3, 2, 1, 0]], dtype=np.uint8)
    path = write_tif(tmp_path / 'pal.tif', [a], gdal.GDT_Byte, geotransform=(0, 1, 0, 2, 0, -1))
    ds = gdal.Open(path, gdal.GA_Update)
    ct = gdal.ColorTable()
    for i, c in enumerate([(255, 0, 0, 255), (0, 255, 0, 255), (0, 0, 255, 255)]):
        ct.SetColorEntry(i, c)
    band = ds.GetRasterBand(1)
    band.SetRasterColorTable(ct)
    band.SetRasterColorInterpretation(gdal.GCI_PaletteIndex)
    ds = None
    return path, a


@pytest.fixture
def dem_tif(tmp_path):
    """A 40 x 30 DEM of a hill with 10 m cells."""
    y, x = np.mgrid[0:30, 0:40].astype(np.float64)
    z = (200 * np.exp(-((x - 18) ** 2 + (y - 14) ** 2) / 120.0) + 3 * x).astype(np.float32)
    return write_tif(tmp_path / 'dem.tif', [z], geotransform=(1000, 10, 0, 2000, 0, -10)), z


def layer_of(path):
    layer = VlmRasterLayer(path, 'r')
    assert layer.isValid(), layer.error().summary()
    return layer


def style_round_trip(layer, path):
    """Writes the layer's style and reads it into a new layer of the same file."""
    doc = QDomDocument()
    node = doc.createElement('maplayer')
    doc.appendChild(node)
    assert layer.writeStyle(node, doc, '', VlmReadWriteContext())
    text = doc.toString()
    doc2 = QDomDocument()
    assert doc2.setContent(text)
    other = layer_of(path)
    assert other.readStyle(doc2.documentElement(), '', VlmReadWriteContext())
    return other, text


def test_gray_renderer_stretches_between_the_band_min_and_max(ramp_tif):
    path, a = ramp_tif
    layer = layer_of(path)
    r = layer.renderer()
    assert isinstance(r, VlmSingleBandGrayRenderer) and layer.rasterType() == VlmRasterLayer.GrayOrUndefined
    ce = r.contrastEnhancement()
    assert ce.contrastEnhancementAlgorithm() == CE.StretchToMinimumMaximum
    assert (ce.minimumValue(), ce.maximumValue()) == (1, 39)       # 0 is no-data
    px, _, ok = render_layer(layer, 10, 4)
    assert ok
    expected = np.clip(((a - 1) / 38 * 255).astype(int), 0, 255)
    assert np.all(px[..., 0][a != 0] == expected[a != 0])
    assert tuple(px[0, 0]) == (255, 255, 255, 255)                  # no-data: the background
    r.setGradient(VlmSingleBandGrayRenderer.WhiteToBlack)
    px2, _, _ = render_layer(layer, 10, 4)
    assert px2[3, 9, 0] == 255 - expected[3, 9]


def test_renderer_of_a_band_that_does_not_exist_draws_nothing_and_says_so(ramp_tif, capfd):
    path, a = ramp_tif
    layer = layer_of(path)
    layer.renderer().setGrayBand(5)
    block = layer.renderer().block(1, layer.extent(), 10, 4)
    assert block.isEmpty() and 'Band 5 does not exist' in block.error().summary()
    px, _, ok = render_layer(layer, 10, 4)
    assert not ok and np.all(px == 255)
    assert 'Band 5 does not exist' in capfd.readouterr().err


def test_multiband_renderer_bands_and_enhancements(rgb_tif):
    path, bands = rgb_tif
    layer = layer_of(path)
    r = layer.renderer()
    assert isinstance(r, VlmMultiBandColorRenderer) and layer.rasterType() == VlmRasterLayer.Multiband
    assert (r.redBand(), r.greenBand(), r.blueBand()) == (1, 2, 3) and r.usesBands() == [1, 2, 3]
    assert r.redContrastEnhancement().contrastEnhancementAlgorithm() == CE.NoEnhancement   # Byte bands
    px, _, _ = render_layer(layer, 8, 6)
    for i in range(3):
        assert np.array_equal(px[..., i], bands[i])
    # Swapped bands and a clipping enhancement on red.
    r.setRedBand(3)
    r.setBlueBand(1)
    ce = CE(Velm.DataType.Byte)
    ce.setMinimumValue(100)
    ce.setMaximumValue(200)
    ce.setContrastEnhancementAlgorithm(CE.StretchAndClipToMinimumMaximum)
    r.setRedContrastEnhancement(ce)
    px, _, _ = render_layer(layer, 8, 6)
    inside = (bands[2] >= 100) & (bands[2] <= 200)
    assert np.array_equal(px[..., 2], np.where(inside, bands[0], 255))
    assert np.all(px[..., 3] == 255)
    stretched = ((bands[2].astype(float) - 100) / 100 * 255).astype(int)
    assert np.array_equal(px[..., 0][inside], stretched[inside])
    other, text = style_round_trip(layer, path)
    o = other.renderer()
    assert (o.redBand(), o.blueBand()) == (3, 1) and o.redContrastEnhancement().minimumValue() == 100
    assert np.array_equal(render_layer(other, 8, 6)[0], px)


def test_multiband_constructor_takes_the_enhancements():
    ce = CE()
    r = VlmMultiBandColorRenderer(None, 1, 2, 3, redEnhancement=ce)
    assert r.redContrastEnhancement() is ce and r.greenContrastEnhancement() is None
    with pytest.raises(ValueError):
        VlmMultiBandColorRenderer(None, 1, 2, 3, ce)
    with pytest.raises(ValueError):
        other = CE()
        VlmMultiBandColorRenderer(None, 1, 2, 3, other, other)


def test_paletted_layer_from_a_colour_table(palette_tif):
    path, a = palette_tif
    layer = layer_of(path)
    r = layer.renderer()
    assert isinstance(r, VlmPalettedRasterRenderer) and layer.rasterType() == VlmRasterLayer.Palette
    assert [(c.value, c.color.getRgb()) for c in r.classes()][:3] == [
        (0, (255, 0, 0, 255)), (1, (0, 255, 0, 255)), (2, (0, 0, 255, 255))]
    table = layer.dataProvider().colorTable(1)
    assert isinstance(table[0], Item) and table[2].color.getRgb() == (0, 0, 255, 255)
    px, _, _ = render_layer(layer, 4, 2)
    assert tuple(px[0, 0]) == (255, 0, 0, 255) and tuple(px[1, 1]) == (0, 0, 255, 255)
    # A value without a class is not drawn.
    classes = [c for c in r.classes() if c.value != 3]
    layer.setRenderer(VlmPalettedRasterRenderer(layer.dataProvider(), 1, classes))
    px, _, _ = render_layer(layer, 4, 2)
    assert tuple(px[0, 3]) == (255, 255, 255, 255) and tuple(px[0, 1]) == (0, 255, 0, 255)
    assert [label for label, _ in layer.legendSymbologyItems()][:3] == ['0', '1', '2']


def test_paletted_class_data_text_and_raster(palette_tif):
    path, a = palette_tif
    C = VlmPalettedRasterRenderer.Class
    c = C(5, QColor(10, 20, 30), 'five')
    col = c.color
    col.setRed(99)                                   # refers to the class's own colour
    assert c.color.red() == 99
    text = VlmPalettedRasterRenderer.classDataToString([c, C(7, QColor(1, 2, 3, 4), 'seven')])
    back = VlmPalettedRasterRenderer.classDataFromString(text)
    assert [(b.value, b.color.getRgb(), b.label) for b in back] == [(5, (99, 20, 30, 255), 'five'), (7, (1, 2, 3, 4), 'seven')]
    parsed = VlmPalettedRasterRenderer.classDataFromString('# comment\nINTERPOLATION:EXACT\n1 255 0 0 255 one and a half\n2\t0\t0\t255\n')
    assert [(p.value, p.label) for p in parsed] == [(1, 'one and a half'), (2, '2')]
    layer = layer_of(path)
    ramp = VlmGradientColorRamp(QColor(0, 0, 0), QColor(255, 255, 255))
    data = VlmPalettedRasterRenderer.classDataFromRaster(layer.dataProvider(), 1, ramp)
    assert [d.value for d in data] == sorted(np.unique(a).tolist())
    assert data[0].color.getRgb()[:3] == (0, 0, 0) and data[-1].color.getRgb()[:3] == (255, 255, 255)
    assert VlmPalettedRasterRenderer.classDataFromRaster(None, 1) == []
    assert VlmPalettedRasterRenderer.classDataFromRaster(layer.dataProvider(), 9) == []


def pseudo_layer(path, items, kind, clip=False, lo=1, hi=39):
    layer = layer_of(path)
    crs = VlmColorRampShader(lo, hi)
    crs.setColorRampItemList(items)
    crs.setColorRampType(kind)
    crs.setClip(clip)
    shader = VlmRasterShader(lo, hi)
    shader.setRasterShaderFunction(crs)
    layer.setRenderer(VlmSingleBandPseudoColorRenderer(layer.dataProvider(), 1, shader))
    return layer


def test_pseudo_colour_interpolated_discrete_and_exact(ramp_tif):
    path, a = ramp_tif
    items = [Item(10, QColor(0, 0, 0), 'low'), Item(30, QColor(200, 100, 0), 'high')]
    layer = pseudo_layer(path, items, VlmColorRampShader.Interpolated)
    px, _, _ = render_layer(layer, 10, 4)
    t = np.clip((a - 10) / 20, 0, 1)
    assert np.all(np.abs(px[..., 0][a != 0].astype(int) - np.round(200 * t)[a != 0]) <= 1)
    assert np.all(np.abs(px[..., 1][a != 0].astype(int) - np.round(100 * t)[a != 0]) <= 1)
    assert [label for label, _ in layer.legendSymbologyItems()] == ['low', 'high']
    clipped = pseudo_layer(path, items, VlmColorRampShader.Interpolated, clip=True)
    px, _, _ = render_layer(clipped, 10, 4)
    assert tuple(px[0, 5]) == (255, 255, 255, 255) and tuple(px[3, 9]) == (255, 255, 255, 255)   # 5 and 39
    discrete = pseudo_layer(path, items, VlmColorRampShader.Discrete)
    px, _, _ = render_layer(discrete, 10, 4)
    assert tuple(px[1, 0][:3]) == (0, 0, 0) and tuple(px[1, 1][:3]) == (200, 100, 0)  # 10 <= 10, 11 > 10
    exact = pseudo_layer(path, [Item(12, QColor(0, 255, 0)), Item(25, QColor(0, 0, 255))], VlmColorRampShader.Exact)
    px, _, _ = render_layer(exact, 10, 4)
    drawn = px[..., 3] == 255
    assert set(map(tuple, np.argwhere(drawn & (px[..., 0] != 255)))) == {(1, 2), (2, 5)}


def test_pseudo_colour_classification_and_xml(ramp_tif):
    path, a = ramp_tif
    layer = layer_of(path)
    r = VlmSingleBandPseudoColorRenderer(layer.dataProvider(), 1)
    r.setClassificationMin(1)
    r.setClassificationMax(39)
    ramp = VlmGradientColorRamp(QColor(255, 0, 0), QColor(0, 0, 255))
    r.createShader(ramp, VlmColorRampShader.Interpolated, VlmColorRampShader.EqualInterval, 5)
    fn = r.shader().rasterShaderFunction()
    assert isinstance(fn, VlmColorRampShader)
    assert [i.value for i in fn.colorRampItemList()] == pytest.approx([1, 10.5, 20, 29.5, 39])
    assert fn.colorRampItemList()[0].color.getRgb()[:3] == (255, 0, 0)
    assert fn.sourceColorRamp().color1().getRgb()[:3] == (255, 0, 0)
    q = VlmColorRampShader(1, 39, VlmGradientColorRamp(), VlmColorRampShader.Discrete, VlmColorRampShader.Quantile)
    q.classifyColorRamp(4, 1, VlmRectangle(), layer.dataProvider())
    valid = a[a != 0]
    expected = np.quantile(valid, [0.25, 0.5, 0.75, 1.0])
    assert [i.value for i in q.colorRampItemList()] == pytest.approx(expected, abs=1.0)
    layer.setRenderer(r)
    before, _, _ = render_layer(layer, 10, 4)
    other, text = style_round_trip(layer, path)
    assert 'colorrampshader' in text
    o = other.renderer()
    assert isinstance(o, VlmSingleBandPseudoColorRenderer) and o.classificationMax() == 39
    assert [i.value for i in o.shader().rasterShaderFunction().colorRampItemList()] == pytest.approx([1, 10.5, 20, 29.5, 39])
    assert np.array_equal(render_layer(other, 10, 4)[0], before)


def test_colour_ramp_items_compare_by_value():
    a, b = Item(1, QColor('red')), Item(2, QColor('blue'), 'b')
    assert a < b and b >= a and not (a >= b) and b > a
    nan = Item(float('nan'), QColor('red'))
    assert nan >= a and a >= nan
    assert (a == a) and not (a == Item(a))
    assert b.label == 'b' and Item().value == 0 and not Item().color.isValid()


def hillshade_numpy(z, cell, azimuth, altitude, zfactor=1.0):
    a, b, c = z[:-2, :-2], z[:-2, 1:-1], z[:-2, 2:]
    d, f = z[1:-1, :-2], z[1:-1, 2:]
    g, h, i = z[2:, :-2], z[2:, 1:-1], z[2:, 2:]
    dzdx = ((c + 2 * f + i) - (a + 2 * d + g)) / (8 * cell)
    dzdy = ((g + 2 * h + i) - (a + 2 * b + c)) / (8 * cell)
    slope = np.arctan(zfactor * np.hypot(dzdx, dzdy))
    aspect = np.arctan2(dzdy, -dzdx)
    aspect = np.where(aspect < 0, aspect + 2 * np.pi, aspect)
    zenith = np.radians(90 - altitude)
    az = np.radians((360 - azimuth + 90) % 360)
    shade = np.cos(zenith) * np.cos(slope) + np.sin(zenith) * np.sin(slope) * np.cos(az - aspect)
    return np.clip(255 * shade, 0, 255)


@pytest.mark.parametrize('azimuth,altitude,zfactor', [(315, 45, 1.0), (90, 30, 2.5)])
def test_hillshade_matches_numpy(dem_tif, azimuth, altitude, zfactor):
    path, z = dem_tif
    layer = layer_of(path)
    r = VlmHillshadeRenderer(layer.dataProvider(), 1, azimuth, altitude)
    r.setZFactor(zfactor)
    layer.setRenderer(r)
    px, _, ok = render_layer(layer, 40, 30)
    assert ok
    expected = hillshade_numpy(z.astype(np.float64), 10.0, azimuth, altitude, zfactor)
    got = px[1:-1, 1:-1, 0].astype(int)
    assert np.all(px[..., 0] == px[..., 1])
    assert np.max(np.abs(got - expected.astype(int))) <= 1
    assert got.std() > 10                             # a real relief, not a flat image
    r.setMultiDirectional(True)
    other, _ = style_round_trip(layer, path)
    o = other.renderer()
    assert (o.azimuth(), o.altitude(), o.zFactor(), o.multiDirectional()) == (azimuth, altitude, zfactor, True)


def test_opacity_transparency_and_alpha(ramp_tif):
    path, a = ramp_tif
    layer = layer_of(path)
    r = layer.renderer()
    r.setOpacity(0.5)
    t = VlmRasterTransparency()
    p = VlmRasterTransparency.TransparentSingleValuePixel()
    p.min, p.max, p.percentTransparent = 20, 29, 100
    t.setTransparentSingleValuePixelList([p])
    r.setRasterTransparency(t)
    del t
    assert r.usesTransparency() and r.rasterTransparency().transparentSingleValuePixelList()[0].max == 29
    block = r.block(1, layer.extent(), 10, 4)
    px = block_pixels(block)
    assert np.all(px[2, :, 3] == 0)                   # row 2 holds 20 ... 29
    assert px[3, 5, 3] == 128 and px[1, 5, 3] == 128
    with pytest.raises(ValueError):
        VlmSingleBandGrayRenderer(None, 1).setRasterTransparency(r.rasterTransparency())
    r.setRasterTransparency(None)
    assert r.rasterTransparency() is None


def test_base_renderer_state_and_python_subclass_defaults():
    assert VlmRasterRenderer.NODATA_COLOR >= 0
    with pytest.raises(TypeError):
        VlmRasterRenderer()

    class R(VlmRasterRenderer):
        pass

    r = R(input=None, type='mine')
    assert (r.type(), r.usesBands(), r.legendSymbologyItems()) == ('mine', [], [])
    r.setOpacity(2.5)
    r.setAlphaBand(-7)
    assert (r.opacity(), r.alphaBand()) == (2.5, -7)
    o = r.minMaxOrigin()
    o.setLimits(VlmRasterMinMaxOrigin.StdDev)
    assert r.minMaxOrigin().limits() == VlmRasterMinMaxOrigin.MinMax
    r.setMinMaxOrigin(o)
    assert r.minMaxOrigin().limits() == VlmRasterMinMaxOrigin.StdDev
    with pytest.raises(TypeError):
        r.setMinMaxOrigin(None)
    g = VlmSingleBandGrayRenderer(None, 1)
    g.copyCommonProperties(r)
    assert g.opacity() == 2.5 and g.minMaxOrigin().limits() == VlmRasterMinMaxOrigin.StdDev


def test_clones_and_factories_keep_their_types(ramp_tif):
    path, a = ramp_tif
    layer = layer_of(path)
    renderers = [VlmSingleBandGrayRenderer(None, 1), VlmMultiBandColorRenderer(None, 1, 1, 1),
                 VlmPalettedRasterRenderer(None, 1, [VlmPalettedRasterRenderer.Class(1, QColor('red'))]),
                 VlmSingleBandPseudoColorRenderer(None, 1, VlmRasterShader()),
                 VlmHillshadeRenderer(None, 1, 315, 45), VlmSingleBandColorDataRenderer(None, 1)]
    for r in renderers:
        r.setOpacity(0.25)
        c = r.clone()
        assert type(c) is type(r) and c.opacity() == 0.25 and c.type() == r.type()
        doc = QDomDocument()
        parent = doc.createElement('pipe')
        r.writeXml(doc, parent)
        made = type(r).create(parent.firstChildElement(), layer.dataProvider())
        assert type(made) is type(r) and made.opacity() == 0.25
    assert not VlmSingleBandColorDataRenderer(None, 1).setInput(layer.dataProvider())   # numbers, not colours


class Striped(VlmRasterRenderer):
    """A renderer written in Python: red on even columns, transparent on odd ones."""

    threads = set()     # of every instance: the rendering draws with a clone

    def __init__(self, inp):
        super().__init__(inp, 'striped')

    def clone(self):
        return Striped(self.input())

    def block(self, bandNo, extent, width, height, feedback=None):
        self.threads.add(threading.get_ident())
        b = VlmRasterBlock(Velm.DataType.ARGB32_Premultiplied, width, height)
        for r in range(height):
            for c in range(width):
                b.setColor(r, c, 0xffff0000 if c % 2 == 0 else 0)
        return b

    def legendSymbologyItems(self):
        return [('stripe', QColor(255, 0, 0))]


def test_python_renderer_is_called_by_the_library_from_a_render_thread(ramp_tif):
    path, a = ramp_tif
    layer = layer_of(path)
    Striped.threads.clear()
    r = Striped(layer.dataProvider())
    layer.setRenderer(r)
    del r
    assert isinstance(layer.renderer(), Striped)
    assert [(l, c.getRgb()) for l, c in layer.legendSymbologyItems()] == [('stripe', (255, 0, 0, 255))]
    result = {}
    worker = threading.Thread(target=lambda: result.update(out=render_layer(layer, 10, 4)))
    worker.start()
    worker.join()
    px, renderer, ok = result['out']
    assert ok
    assert np.all(px[:, 0::2, 0] == 255) and np.all(px[:, 0::2, 1] == 0)
    assert np.all(px[:, 1::2] == 255)
    assert Striped.threads == {worker.ident}


def test_python_legend_of_the_wrong_shape_leaves_the_list_empty(ramp_tif, excepthook):
    class Bad(Striped):
        def legendSymbologyItems(self):
            return [('a',)]

    layer = layer_of(ramp_tif[0])
    layer.setRenderer(Bad(layer.dataProvider()))
    assert layer.legendSymbologyItems() == []
    assert [t for t, _ in excepthook] == [TypeError]


def test_python_shader_function_colours_every_pixel(ramp_tif):
    path, a = ramp_tif
    seen = []

    class Threshold(VlmRasterShaderFunction):
        def shade(self, value):
            seen.append(value)
            return (value >= 20, 0, 200, 0, 255)

    layer = layer_of(path)
    shader = VlmRasterShader()
    fn = Threshold()
    shader.setRasterShaderFunction(fn)
    assert shader.rasterShaderFunction() is fn
    assert shader.shade(25) == (True, 0, 200, 0, 255) and shader.shade(5)[0] is False
    with pytest.raises(ValueError):
        VlmRasterShader().setRasterShaderFunction(fn)
    layer.setRenderer(VlmSingleBandPseudoColorRenderer(layer.dataProvider(), 1, shader))
    del fn, shader
    seen.clear()
    worker = threading.Thread(target=lambda: seen.append(render_layer(layer, 10, 4)))
    worker.start()
    worker.join()
    px = seen.pop()[0]
    assert sorted(seen) == sorted(a[a != 0].tolist())
    assert np.array_equal(px[..., 1] == 200, a >= 20)


def test_failing_shader_function_colours_nothing(ramp_tif, excepthook):
    path, a = ramp_tif

    class Broken(VlmRasterShaderFunction):
        def shade(self, value):
            return 'red'

    shader = VlmRasterShader()
    shader.setRasterShaderFunction(Broken())
    assert shader.shade(3)[0] is False
    layer = layer_of(path)
    layer.setRenderer(VlmSingleBandPseudoColorRenderer(layer.dataProvider(), 1, shader))
    px, _, _ = render_layer(layer, 10, 4)
    assert np.all(px == 255) and excepthook
