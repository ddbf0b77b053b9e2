"""Raster data against python3-gdal + numpy on the same files, measured in the same run.

- statistics: minimum, maximum, mean and standard deviation of a 4096 x 4096 Float32 band
  (a new provider each time, so that nothing is cached), against ReadAsArray and numpy;
- blocks: 16 blocks of 512 x 512 pixels, each resampled from 1024 x 1024 source pixels, against
  ReadAsArray with a buffer size (nearest neighbour on both sides);
- write: a 4096 x 4096 Float32 GeoTIFF written from a source file by the raster file writer,
  against ReadAsArray of the source and WriteArray into a new GTiff file.
"""

import os
import tempfile

import numpy as np
from osgeo import gdal, osr

from velm._core import VlmRasterFileWriter, VlmRasterLayer, VlmRasterPipe, VlmRectangle
from benchlib import compare

gdal.UseExceptions()
N = 4096


def make_tif(path):
    ds = gdal.GetDriverByName('GTiff').Create(path, N, N, 1, gdal.GDT_Float32, ['TILED=YES'])
    ds.SetGeoTransform((0, 1, 0, N, 0, -1))
    s = osr.SpatialReference()
    s.ImportFromEPSG(3857)
    ds.SetProjection(s.ExportToWkt())
    rng = np.random.default_rng(1)
    ds.GetRasterBand(1).WriteArray(rng.normal(500, 50, (N, N)).astype(np.float32))
    ds = None


def ours_stats(path):
    layer = VlmRasterLayer(path, 'r')      # the layer owns its provider: it is kept for the call
    s = layer.dataProvider().bandStatistics(1)
    return s.minimumValue, s.maximumValue, s.mean, s.stdDev


def peer_stats(path):
    ds = gdal.Open(path)
    a = ds.GetRasterBand(1).ReadAsArray()
    return a.min(), a.max(), a.mean(dtype=np.float64), a.std(dtype=np.float64)


WINDOWS = [(x * 1024, y * 1024) for y in range(4) for x in range(4)]


def ours_blocks(provider):
    for x, y in WINDOWS:
        provider.block(1, VlmRectangle(x, N - y - 1024, x + 1024, N - y), 512, 512)


def peer_blocks(band):
    for x, y in WINDOWS:
        band.ReadAsArray(x, y, 1024, 1024, 512, 512)


def ours_write(pipe, layer, out):
    VlmRasterFileWriter(out).writeRaster(pipe, N, N, layer.extent(), layer.crs())


def peer_write(path, out):
    src = gdal.Open(path)
    a = src.GetRasterBand(1).ReadAsArray()
    ds = gdal.GetDriverByName('GTiff').Create(out, N, N, 1, gdal.GDT_Float32)
    ds.SetGeoTransform(src.GetGeoTransform())
    ds.SetProjection(src.GetProjection())
    ds.GetRasterBand(1).WriteArray(a)
    ds = None


def main():
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, 'src.tif')
        make_tif(path)
        ours = ours_stats(path)
        peer = peer_stats(path)
        assert all(abs(a - b) <= 1e-6 * abs(b) for a, b in zip(ours, peer)), (ours, peer)
        layer = VlmRasterLayer(path, 'r')
        provider = layer.dataProvider()
        # The raw band values: a pipe of the provider alone (the layer's own pipe draws).
        data_pipe = VlmRasterPipe()
        assert data_pipe.set(provider.clone())
        ds = gdal.Open(path)
        band = ds.GetRasterBand(1)
        ns = dict(globals(), path=path, provider=provider, band=band, layer=layer, data_pipe=data_pipe,
                  out_ours=os.path.join(tmp, 'ours.tif'), out_peer=os.path.join(tmp, 'peer.tif'))
        compare('statistics of a 4096x4096 Float32 band', 'ours_stats(path)', 'peer_stats(path)', ns,
                number=1, repeat=5, peer_name='gdal+numpy')
        compare('16 blocks of 512x512 resampled', 'ours_blocks(provider)', 'peer_blocks(band)', ns,
                number=5, repeat=5, peer_name='gdal')
        compare('write a 4096x4096 Float32 GeoTIFF', 'ours_write(data_pipe, layer, out_ours)', 'peer_write(path, out_peer)', ns,
                number=1, repeat=5, peer_name='gdal+numpy')
        written = gdal.Open(ns['out_ours'])
        assert np.array_equal(written.GetRasterBand(1).ReadAsArray(), band.ReadAsArray())


if __name__ == '__main__':
    main()
