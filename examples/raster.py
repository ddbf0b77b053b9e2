"""Raster data: a small GeoTIFF written with osgeo.gdal, opened as a layer; a block read at
half resolution, band statistics, a histogram, a sampled value; a copy with no-data ranges
written by the raster file writer, reprojected to WGS 84, from the layer's system, also where the
user set it on the layer."""

import os
import tempfile

import numpy as np
from osgeo import gdal, osr

from velm._core import (VlmCoordinateReferenceSystem, VlmCoordinateTransform, VlmCoordinateTransformContext,
                        VlmPointXY, VlmRasterFileWriter, VlmRasterLayer, VlmRasterNuller, VlmRasterPipe,
                        VlmRasterProjector, VlmRasterRange)

folder = tempfile.mkdtemp()
path = os.path.join(folder, 'elevation.tif')

# A 200 x 100 Float32 grid of 30 m cells in UTM zone 33N, with a no-data value.
heights = (np.add.outer(np.arange(100), np.arange(200)) * 2.5).astype(np.float32)
heights[:10, :10] = -9999
ds = gdal.GetDriverByName('GTiff').Create(path, 200, 100, 1, gdal.GDT_Float32)
ds.SetGeoTransform((500000, 30, 0, 4650000, 0, -30))
srs = osr.SpatialReference()
srs.ImportFromEPSG(32633)
ds.SetProjection(srs.ExportToWkt())
ds.GetRasterBand(1).WriteArray(heights)
ds.GetRasterBand(1).SetNoDataValue(-9999)
ds = None

layer = VlmRasterLayer(path, 'elevation')
provider = layer.dataProvider()
print('valid:', layer.isValid(), '- size:', layer.width(), 'x', layer.height(), '- bands:', layer.bandCount(),
      '- crs:', layer.crs().authid())
print('extent:', layer.extent().toString(0))

# A block of the whole raster at half resolution.
block = provider.block(1, provider.extent(), 100, 50)
print('block:', block.width(), 'x', block.height(), '- corner is no data:', block.isNoData(0, 0),
      '- value at (10, 20):', block.value(10, 20))

# Statistics and a histogram skip the no-data cells.
stats = provider.bandStatistics(1)
print('min %.1f max %.1f mean %.2f std %.2f over %d cells' % (
    stats.minimumValue, stats.maximumValue, stats.mean, stats.stdDev, stats.elementCount))
histogram = provider.histogram(1, 5)
print('histogram:', histogram.histogramVector)
print('2 %% - 98 %% cut: %.1f - %.1f' % provider.cumulativeCut(1, 0.02, 0.98))

value, ok = provider.sample(VlmPointXY(500000 + 30 * 50.5, 4650000 - 30 * 20.5), 1)
print('sampled at column 50, row 20:', value, ok)

# Heights below 100 become no data on the way to the file, which is reprojected to WGS 84. The
# layer's own pipe draws colours; the band values are written through a pipe of a copy of the
# provider, the nuller, and a projector from the layer's system to WGS 84. The projector starts
# from layer.crs(), the system the map draws the layer in (the file's own, or the one set with
# setCrs()): a pipe of the provider alone would be written from the file's own system.
wgs84 = VlmCoordinateReferenceSystem('EPSG:4326')


def write_in_wgs84(layer, out, *stages):
    pipe = VlmRasterPipe()
    pipe.set(layer.dataProvider().clone())
    for stage in stages:
        pipe.set(stage)
    projector = VlmRasterProjector()
    projector.setCrs(layer.crs(), wgs84)
    pipe.set(projector)
    writer = VlmRasterFileWriter(out)
    writer.setCreateOptions(['COMPRESS=DEFLATE'])
    ok, extent, cols, rows = VlmRasterProjector.extentSize(
        VlmCoordinateTransform(layer.crs(), wgs84, VlmCoordinateTransformContext()), layer.extent(), 200, 100)
    result = writer.writeRaster(pipe, cols, rows, extent, wgs84)
    print('written:', result == VlmRasterFileWriter.NoError, '-', cols, 'x', rows, 'cells')


nuller = VlmRasterNuller()
nuller.setNoData(1, [VlmRasterRange(float('nan'), 100)])
out = os.path.join(folder, 'high_ground.tif')
write_in_wgs84(layer, out, nuller)

check = gdal.Open(out)
band = check.GetRasterBand(1)
data = np.ma.masked_equal(band.ReadAsArray(), band.GetNoDataValue())
print('read back with GDAL: %d data cells, minimum %.1f' % (data.count(), data.min()))

# A grid whose file names no system (as many exports do): the user sets it on the layer, and the
# copy written from layer.crs() lands where the map draws the layer, near 15 degrees east.
bare = os.path.join(folder, 'no_system.tif')
ds = gdal.GetDriverByName('GTiff').Create(bare, 200, 100, 1, gdal.GDT_Float32)
ds.SetGeoTransform((500000, 30, 0, 4650000, 0, -30))
ds.GetRasterBand(1).WriteArray(heights)
ds = None
bare_layer = VlmRasterLayer(bare, 'no system')
bare_layer.setCrs(VlmCoordinateReferenceSystem('EPSG:32633'))
placed = os.path.join(folder, 'no_system_wgs84.tif')
write_in_wgs84(bare_layer, placed)
placed_ds = gdal.Open(placed)
west, _, _, north, _, _ = placed_ds.GetGeoTransform()
placed_band = placed_ds.GetRasterBand(1)
cells = np.ma.masked_equal(placed_band.ReadAsArray(), placed_band.GetNoDataValue()).count()
print('set system written at: %.4f E, %.4f N' % (west, north))
print('set system data cells:', cells)
placed_ds = None
