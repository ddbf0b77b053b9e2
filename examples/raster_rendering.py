"""Raster rendering: a DEM written with osgeo.gdal drawn as a gray image with a contrast
stretch, as pseudo-colour from a colour ramp, and as a hillshade; a shader function written in
Python; brightness and bilinear resampling in the layer's pipe; the style saved and read back
into a second layer. The images are written as PNG files."""

import os
import tempfile

import numpy as np
from osgeo import gdal, osr
from PyQt5.QtCore import QSize
from PyQt5.QtGui import QColor, QImage, QPainter
from PyQt5.QtXml import QDomDocument

from velm._core import (VlmBilinearRasterResampler, VlmColorRampShader, VlmContrastEnhancement, VlmGradientColorRamp,
                        VlmHillshadeRenderer, VlmMapToPixel, VlmRasterLayer, VlmRasterMinMaxOrigin, VlmRasterShader,
                        VlmRasterShaderFunction, VlmReadWriteContext, VlmRenderContext, VlmSingleBandPseudoColorRenderer,
                        VlmPngWriter)

folder = tempfile.mkdtemp()
path = os.path.join(folder, 'dem.tif')

# A 160 x 120 DEM of two hills, 25 m cells in UTM zone 33N.
y, x = np.mgrid[0:120, 0:160].astype(np.float64)
z = 300 + 250 * np.exp(-((x - 50) ** 2 + (y - 60) ** 2) / 600) + 180 * np.exp(-((x - 115) ** 2 + (y - 40) ** 2) / 300)
ds = gdal.GetDriverByName('GTiff').Create(path, 160, 120, 1, gdal.GDT_Float32)
ds.SetGeoTransform((400000, 25, 0, 5000000, 0, -25))
srs = osr.SpatialReference()
srs.ImportFromEPSG(32633)
ds.SetProjection(srs.ExportToWkt())
ds.GetRasterBand(1).WriteArray(z.astype(np.float32))
ds = None


def render(layer, name, width=320, height=240):
    """Draws the layer through its map renderer into a PNG file and returns the image."""
    image = QImage(width, height, QImage.Format_ARGB32_Premultiplied)
    image.fill(QColor(255, 255, 255))
    painter = QPainter(image)
    context = VlmRenderContext.fromQPainter(painter)
    extent = layer.extent()
    context.setExtent(extent)
    context.setMapToPixel(VlmMapToPixel(extent.width() / width, extent.center().x(), extent.center().y(), width, height, 0))
    layer.createMapRenderer(context).render()
    painter.end()
    out = os.path.join(folder, name)
    VlmPngWriter.write(image, out)
    print('drawn:', out)
    return image


layer = VlmRasterLayer(path, 'dem')
print('renderer:', type(layer.renderer()).__name__, '- pipe:',
      [type(layer.pipe().at(i)).__name__ for i in range(layer.pipe().size())])

# Gray, stretched between the 2 % and 98 % cumulative cut.
layer.setContrastEnhancement(VlmContrastEnhancement.StretchToMinimumMaximum, VlmRasterMinMaxOrigin.CumulativeCut)
ce = layer.renderer().contrastEnhancement()
print('gray stretch: %.1f - %.1f' % (ce.minimumValue(), ce.maximumValue()))
render(layer, 'gray.png')

# Pseudo-colour: a colour ramp classified into five equal intervals.
pseudo = VlmSingleBandPseudoColorRenderer(layer.dataProvider(), 1)
stats = layer.dataProvider().bandStatistics(1)
pseudo.setClassificationMin(stats.minimumValue)
pseudo.setClassificationMax(stats.maximumValue)
pseudo.createShader(VlmGradientColorRamp(QColor(20, 120, 40), QColor(250, 240, 230)), VlmColorRampShader.Interpolated,
                    VlmColorRampShader.EqualInterval, 5)
layer.setRenderer(pseudo)
print('legend:', [(label, item.name()) for label, item in layer.legendSymbologyItems()])
image = render(layer, 'pseudocolour.png')
print('colour at a summit:', QColor(image.pixel(100, 120)).name(), '- in a valley:', QColor(image.pixel(2, 2)).name())


# A shader function written in Python: contour bands every 50 m.
class Contours(VlmRasterShaderFunction):
    def shade(self, value):
        if value > 310 and int(value) % 50 < 4:
            return True, 90, 50, 20, 255
        return True, 255, 250, 235, 255


shader = VlmRasterShader()
shader.setRasterShaderFunction(Contours())
layer.setRenderer(VlmSingleBandPseudoColorRenderer(layer.dataProvider(), 1, shader))
render(layer, 'contours.png')

# Hillshade lit from the north-west, brightened, and resampled bilinearly when zoomed in.
layer.setRenderer(VlmHillshadeRenderer(layer.dataProvider(), 1, 315, 40))
layer.brightnessFilter().setBrightness(20)
layer.resampleFilter().setZoomedInResampler(VlmBilinearRasterResampler())
render(layer, 'hillshade.png', 640, 480)

# The style goes into XML and from there into a second layer of the same file.
doc = QDomDocument()
node = doc.createElement('maplayer')
doc.appendChild(node)
layer.writeStyle(node, doc, '', VlmReadWriteContext())
other = VlmRasterLayer(path, 'copy')
other.readStyle(node, '', VlmReadWriteContext())
r = other.renderer()
print('read back:', type(r).__name__, 'azimuth', r.azimuth(), 'altitude', r.altitude(),
      '- brightness', other.brightnessFilter().brightness(), '- zoomed-in resampler', other.resampleFilter().zoomedInResampler().type())
print('preview:', other.previewAsImage(QSize(80, 60)).size())
