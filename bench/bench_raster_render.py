"""Raster rendering against python3-gdal + numpy colour mapping, measured in the same run.

- pseudo-colour: a 4096 x 4096 Float32 DEM drawn to 1024 x 1024 pixels through a single-band
  pseudo-colour renderer with an interpolated five-item colour ramp (the layer's map renderer
  on a QImage painter), against ReadAsArray with a 1024 x 1024 buffer (nearest neighbour on
  both sides) and np.interp of the three colour components into an RGBA array.
"""

import os
import tempfile

import numpy as np
from osgeo import gdal, osr
from PyQt5.QtGui import QColor, QImage, QPainter

from velm._core import (VlmColorRampShader, VlmMapToPixel, VlmRasterLayer, VlmRasterShader, VlmRenderContext,
                        VlmSingleBandPseudoColorRenderer)
from benchlib import compare

gdal.UseExceptions()
N = 4096
OUT = 1024
STOPS = [(0, (0, 0, 255)), (250, (0, 255, 255)), (500, (0, 255, 0)), (750, (255, 255, 0)), (1000, (255, 0, 0))]


def make_dem(path):
    ds = gdal.GetDriverByName('GTiff').Create(path, N, N, 1, gdal.GDT_Float32, ['TILED=YES'])
    ds.SetGeoTransform((0, 1, 0, N, 0, -1))
    s = osr.SpatialReference()
    s.ImportFromEPSG(3857)
    ds.SetProjection(s.ExportToWkt())
    y, x = np.mgrid[0:N, 0:N].astype(np.float32) / N
    z = 500 + 400 * np.sin(6 * x) * np.cos(5 * y) + 50 * np.sin(40 * x * y)
    ds.GetRasterBand(1).WriteArray(z.astype(np.float32))
    ds = None


def pseudo_layer(path):
    layer = VlmRasterLayer(path, 'dem')
    fn = VlmColorRampShader(0, 1000)
    fn.setColorRampItemList([VlmColorRampShader.ColorRampItem(v, QColor(*c)) for v, c in STOPS])
    shader = VlmRasterShader(0, 1000)
    shader.setRasterShaderFunction(fn)
    layer.setRenderer(VlmSingleBandPseudoColorRenderer(layer.dataProvider(), 1, shader))
    return layer


def ours_render(layer, image):
    painter = QPainter(image)
    ctx = VlmRenderContext.fromQPainter(painter)
    ext = layer.extent()
    ctx.setExtent(ext)
    ctx.setMapToPixel(VlmMapToPixel(ext.width() / OUT, N / 2, N / 2, OUT, OUT, 0))
    layer.createMapRenderer(ctx).render()
    painter.end()


XP = np.array([v for v, _ in STOPS], dtype=np.float64)
FP = [np.array([c[i] for _, c in STOPS], dtype=np.float64) for i in range(3)]


def peer_render(band):
    a = band.ReadAsArray(0, 0, N, N, OUT, OUT)
    rgba = np.empty((OUT, OUT, 4), dtype=np.uint8)
    for i in range(3):
        rgba[..., i] = np.interp(a, XP, FP[i]) + 0.5
    rgba[..., 3] = 255
    return rgba


def main():
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, 'dem.tif')
        make_dem(path)
        layer = pseudo_layer(path)
        image = QImage(OUT, OUT, QImage.Format_ARGB32_Premultiplied)
        ds = gdal.Open(path)
        band = ds.GetRasterBand(1)
        # Both sides draw the same colours.
        ours_render(layer, image)
        peer = peer_render(band)
        rgba = image.convertToFormat(QImage.Format_RGBA8888)
        ptr = rgba.constBits()
        ptr.setsize(rgba.sizeInBytes())
        got = np.frombuffer(bytes(ptr), dtype=np.uint8).reshape(OUT, OUT, 4)
        assert np.mean(np.abs(got.astype(int) - peer.astype(int)) <= 2) > 0.99
        ns = dict(globals(), layer=layer, image=image, band=band)
        compare('pseudo-colour 4096x4096 DEM to 1024x1024', 'ours_render(layer, image)', 'peer_render(band)', ns,
                number=3, repeat=5, peer_name='gdal+numpy')


if __name__ == '__main__':
    main()
