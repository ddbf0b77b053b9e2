"""Brightness/contrast and hue/saturation filters and resampling in a layer's pipe, checked by
the pixels they give; Python resamplers and filters called by the library."""

import gc

import numpy as np
import pytest
from osgeo import gdal
from PyQt5.QtGui import QColor, QImage
from PyQt5.QtXml import QDomDocument

from rasterutil import block_pixels, image_pixels, render_layer, write_tif
from velm._core import (Velm, VlmBilinearRasterResampler, VlmBrightnessContrastFilter, VlmCubicRasterResampler,
                        VlmHueSaturationFilter, VlmRasterLayer, VlmRasterResampleFilter, VlmRasterResampler)


@pytest.fixture
def rgb_layer(tmp_path):
    r = np.array([[200, 100, 0, 50]], dtype=np.uint8).repeat(2, 0)
    g = np.array([[50, 100, 0, 150]], dtype=np.uint8).repeat(2, 0)
    b = np.array([[50, 100, 0, 250]], dtype=np.uint8).repeat(2, 0)
    path = write_tif(tmp_path / 'rgb.tif', [r, g, b], gdal.GDT_Byte, geotransform=(0, 1, 0, 2, 0, -1))
    layer = VlmRasterLayer(path, 'rgb')
    assert layer.isValid()
    return layer, np.stack([r, g, b], -1).astype(int)


@pytest.fixture
def checker_layer(tmp_path):
    """A 4 x 4 gray checkerboard of 0 and 255 in 10 unit cells."""
    a = (np.indices((4, 4)).sum(0) % 2 * 255).astype(np.uint8)
    path = write_tif(tmp_path / 'check.tif', [a], gdal.GDT_Byte, geotransform=(0, 10, 0, 40, 0, -10))
    layer = VlmRasterLayer(path, 'c')
    layer.renderer().setContrastEnhancement(None)
    return layer, a


@pytest.mark.parametrize('value,stored', [(300, 255), (-1000, -255), (-255, -255), (255, 255), (12, 12)])
def test_brightness_is_bounded(value, stored):
    f = VlmBrightnessContrastFilter()
    f.setBrightness(value)
    assert f.brightness() == stored


@pytest.mark.parametrize('value,stored', [(150, 100), (-101, -100), (40, 40)])
def test_contrast_is_bounded(value, stored):
    f = VlmBrightnessContrastFilter()
    f.setContrast(value)
    assert f.contrast() == stored


def test_brightness_and_contrast_change_the_drawn_pixels(rgb_layer):
    layer, rgb = rgb_layer
    f = layer.brightnessFilter()
    assert isinstance(f, VlmBrightnessContrastFilter) and f.input() is layer.renderer()
    f.setBrightness(40)
    px, _, _ = render_layer(layer, 4, 2)
    assert np.array_equal(px[..., :3].astype(int), np.clip(rgb + 40, 0, 255))
    f.setBrightness(0)
    f.setContrast(100)                                  # (v - 127.5) * 4 + 127.5
    px, _, _ = render_layer(layer, 4, 2)
    expected = np.clip(np.round((rgb - 127.5) * 4 + 127.5), 0, 255)
    assert np.max(np.abs(px[..., :3].astype(int) - expected)) <= 1
    doc = QDomDocument()
    parent = doc.createElement('pipe')
    f.writeXml(doc, parent)
    g = VlmBrightnessContrastFilter()
    g.readXml(parent.firstChildElement())
    assert (g.brightness(), g.contrast()) == (0, 100)
    assert isinstance(f.clone(), VlmBrightnessContrastFilter) and f.clone().contrast() == 100


def test_hue_saturation_grayscale_saturation_and_colorize(rgb_layer):
    layer, rgb = rgb_layer
    f = layer.hueSaturationFilter()
    assert isinstance(f, VlmHueSaturationFilter)
    f.setGrayscaleMode(VlmHueSaturationFilter.GrayscaleAverage)
    px, _, _ = render_layer(layer, 4, 2)
    gray = rgb.sum(-1) // 3
    assert np.max(np.abs(px[..., 0].astype(int) - gray)) <= 1 and np.all(px[..., 0] == px[..., 2])
    f.setGrayscaleMode(VlmHueSaturationFilter.GrayscaleOff)
    f.setSaturation(-100)                               # no saturation left: gray of the lightness
    px, _, _ = render_layer(layer, 4, 2)
    assert np.all(np.abs(px[..., 0].astype(int) - px[..., 2]) <= 1)
    f.setSaturation(0)
    f.setColorizeOn(True)
    f.setColorizeColor(QColor(255, 0, 0))
    f.setColorizeStrength(100)
    px, _, _ = render_layer(layer, 4, 2)
    assert px[0, 1, 0] > px[0, 1, 1] and px[0, 1, 1] == px[0, 1, 2]   # the mid gray turns reddish
    c = f.colorizeColor()
    c.setGreen(200)
    assert f.colorizeColor().green() == 0
    f.setColorizeStrength(250)
    assert f.colorizeStrength() == 250
    f.setColorizeStrength(-3)
    assert f.colorizeStrength() == -3
    f.setSaturation(500)
    assert f.saturation() == 100
    assert VlmHueSaturationFilter().input() is None and VlmHueSaturationFilter().setInput(None)


def test_python_filter_block_calls_the_library_filter(rgb_layer, excepthook):
    layer, rgb = rgb_layer

    class Brighter(VlmBrightnessContrastFilter):
        def block(self, bandNo, extent, width, height, feedback=None):
            return VlmBrightnessContrastFilter.block(self, bandNo, extent, width, height, feedback)

    f = Brighter(layer.renderer())
    f.setBrightness(10)
    b = f.block(1, layer.extent(), 4, 2)
    assert np.array_equal(block_pixels(b)[..., :3].astype(int), np.clip(rgb + 10, 0, 255))

    class Broken(VlmBrightnessContrastFilter):
        def clone(self):
            return Broken()                             # the rendering draws with a clone

        def block(self, bandNo, extent, width, height, feedback=None):
            raise RuntimeError('broken')

    assert layer.pipe().set(Broken())
    px, _, _ = render_layer(layer, 4, 2)
    assert np.all(px == 255) and [t for t, _ in excepthook] == [RuntimeError]


def test_resampling_nearest_bilinear_cubic(checker_layer):
    layer, a = checker_layer
    # Nearest neighbour (no resampler): 8 x 8 blocks of pure black and white.
    px, _, _ = render_layer(layer, 32, 32)
    assert set(np.unique(px[..., 0])) == {0, 255}
    assert np.array_equal(px[::8, ::8, 0], a)
    f = layer.resampleFilter()
    assert f.zoomedInResampler() is None
    f.setZoomedInResampler(VlmBilinearRasterResampler())
    assert type(f.zoomedInResampler()) is VlmBilinearRasterResampler
    px_bl, _, _ = render_layer(layer, 32, 32)
    # Along the top row, from the centre of the first (black) cell at x = 3.5 to that of the
    # second (white) one at x = 11.5, the value rises linearly.
    row = px_bl[3, :, 0].astype(int)
    t = np.clip((np.arange(32) + 0.5) / 8 - 0.5, 0, None)[3:12]
    assert np.max(np.abs(row[3:12] - np.round(255 * t))) <= 1
    f.setZoomedInResampler(VlmCubicRasterResampler())
    assert type(f.zoomedInResampler()) is VlmCubicRasterResampler
    px_cu, _, _ = render_layer(layer, 32, 32)
    cu = px_cu[..., 0].astype(int)
    bl = px_bl[..., 0].astype(int)
    # As GDAL's warper: near the raster's edges, where the sixteen cells are not all there,
    # cubic falls back to bilinear; inside, its transition is steeper than the linear one.
    assert np.array_equal(cu[3], row)
    assert not np.array_equal(cu[12:20, 12:20], bl[12:20, 12:20])
    assert np.ptp(cu[15, 12:20]) > np.ptp(bl[15, 12:20])
    # Zoomed out with a bilinear resampler: neighbouring cells blend.
    f.setZoomedOutResampler(VlmBilinearRasterResampler())
    f.setMaxOversampling(2.0)
    px, _, _ = render_layer(layer, 2, 2)
    assert 60 < px[0, 0, 0] < 200


def test_resample_filter_state_xml_and_ownership():
    f = VlmRasterResampleFilter()
    for v in (0, -2, 1e30):
        f.setMaxOversampling(v)
        assert f.maxOversampling() == v
    cubic = VlmCubicRasterResampler()
    f.setZoomedOutResampler(cubic)
    with pytest.raises(ValueError):
        VlmRasterResampleFilter().setZoomedOutResampler(cubic)
    f.setZoomedInResampler(VlmBilinearRasterResampler())
    doc = QDomDocument()
    parent = doc.createElement('pipe')
    f.writeXml(doc, parent)
    g = VlmRasterResampleFilter()
    g.readXml(parent.firstChildElement())
    assert g.zoomedInResampler().type() == 'bilinear' and type(g.zoomedOutResampler()) is VlmCubicRasterResampler
    c = g.clone()
    assert type(c.zoomedOutResampler()) is VlmCubicRasterResampler and c.maxOversampling() == 1e30
    f.setZoomedOutResampler(None)
    with pytest.raises(RuntimeError):
        cubic.type()


def test_python_resampler_is_called_by_the_library(checker_layer, excepthook):
    layer, a = checker_layer
    calls = []

    class Red(VlmRasterResampler):
        def resample(self, srcImage, dstImage):
            calls.append((srcImage.width(), dstImage.width()))
            dstImage.fill(QColor(255, 0, 0))

        def type(self):
            return 'red'

        def clone(self):
            return Red()

    with pytest.raises(TypeError):
        VlmRasterResampler()
    layer.resampleFilter().setZoomedInResampler(Red())
    gc.collect()
    px, _, _ = render_layer(layer, 32, 32)
    assert calls and calls[0][1] == 32 and calls[0][0] < 32
    assert np.all(px[..., 0] == 255) and np.all(px[..., 1] == 0)

    class OnlyResample(VlmRasterResampler):
        def resample(self, srcImage, dstImage):
            pass

    r = OnlyResample()
    f = VlmRasterResampleFilter()
    f.setZoomedInResampler(r)
    assert f.clone().zoomedInResampler() is None      # clone() missing: the library receives null
    with pytest.raises(TypeError):
        VlmRasterResampler.clone(r)


def test_resampler_images_in_place():
    src = QImage(2, 1, QImage.Format_ARGB32_Premultiplied)
    src.setPixel(0, 0, QColor(0, 0, 0).rgba())
    src.setPixel(1, 0, QColor(255, 255, 255).rgba())
    dst = QImage(4, 1, QImage.Format_ARGB32_Premultiplied)
    dst.fill(0)
    VlmBilinearRasterResampler().resample(src, dst)
    values = image_pixels(dst)[0, :, 0].tolist()
    assert values[0] == 0 and values[-1] == 255 and values == sorted(values)
    assert VlmBilinearRasterResampler().type() == 'bilinear' and VlmCubicRasterResampler(VlmCubicRasterResampler()).type() == 'cubic'
