"""Raster data against python3-gdal + numpy on the same files, measured in the same run.

- statistics: minimum, maximum, mean and standard deviation of a 4096 x 4096 Float32 band
  (a new provider each time, so that nothing is cached), against ReadAsArray and numpy;
- blocks: 16 blocks of 512 x 512 pixels, each resampled from 1024 x 1024 source pixels, against
  ReadAsArray with a buffer size (nearest neighbour on both sides);
- write: a 4096 x 4096 Float32 GeoTIFF written from a source file by the raster file writer,
  against ReadAsArray of the source and WriteArray into a new GTiff file;
- open a big file: a 20 000 x 20 000 Float32 tiled GeoTIFF (1.6 GB, no overviews, made in a
  temporary folder) opened as a layer, which takes its default contrast limits, against
  gdal.Open and GDAL's approximate statistics; each in a fresh child process, the time of the
  open and the memory it adds at its peak (VmHWM after the open less VmRSS before it, the
  peak reset once the modules are imported and a small file of the same kind was opened, so
  that what both libraries set up on first use — drivers, the PROJ database — is not counted).
"""

import os
import subprocess
import sys
import tempfile

import numpy as np
from osgeo import gdal, osr

from velm._core import VlmRasterFileWriter, VlmRasterLayer, VlmRasterPipe, VlmRectangle
from benchlib import compare

gdal.UseExceptions()
N = 4096


def make_tif(path, n=N):
    ds = gdal.GetDriverByName('GTiff').Create(path, n, n, 1, gdal.GDT_Float32, ['TILED=YES'])
    ds.SetGeoTransform((0, 1, 0, n, 0, -1))
    s = osr.SpatialReference()
    s.ImportFromEPSG(3857)
    ds.SetProjection(s.ExportToWkt())
    rng = np.random.default_rng(1)
    ds.GetRasterBand(1).WriteArray(rng.normal(500, 50, (n, n)).astype(np.float32))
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


BIG = 20000

OPEN_CHILD = r'''
import sys, time
which, path, warm = sys.argv[1], sys.argv[2], sys.argv[3]
if which == 'ours':
    from velm._core import VlmRasterLayer
    warm_layer = VlmRasterLayer(warm, 'r')
else:
    from osgeo import gdal
    gdal.UseExceptions()
    gdal.SetConfigOption('GDAL_PAM_ENABLED', 'NO')   # no .aux.xml beside the file
    warm_ds = gdal.Open(warm)
    warm_ds.GetRasterBand(1).ComputeStatistics(True)


def status(key):
    with open('/proc/self/status') as f:
        return int(next(line for line in f if line.startswith(key)).split()[1]) * 1024


with open('/proc/self/clear_refs', 'w') as f:
    f.write('5')                                   # the peak starts again from here
before = status('VmRSS:')
t = time.perf_counter()
if which == 'ours':
    layer = VlmRasterLayer(path, 'r')
    ce = layer.renderer().contrastEnhancement()
    limits = (ce.minimumValue(), ce.maximumValue())
else:
    ds = gdal.Open(path)
    limits = tuple(ds.GetRasterBand(1).ComputeStatistics(True)[:2])
elapsed = time.perf_counter() - t
print(elapsed, status('VmHWM:') - before, limits[0], limits[1])
'''


def make_big_tif(path):
    ds = gdal.GetDriverByName('GTiff').Create(path, BIG, BIG, 1, gdal.GDT_Float32, ['TILED=YES'])
    ds.SetGeoTransform((0, 1, 0, BIG, 0, -1))
    s = osr.SpatialReference()
    s.ImportFromEPSG(3857)
    ds.SetProjection(s.ExportToWkt())
    band = ds.GetRasterBand(1)
    rng = np.random.default_rng(2)
    rows = 1024
    for y in range(0, BIG, rows):
        n = min(rows, BIG - y)
        band.WriteArray(rng.normal(500, 50, (n, BIG)).astype(np.float32), 0, y)
    ds = None


def open_in_child(which, path, warm):
    out = subprocess.run([sys.executable, '-c', OPEN_CHILD, which, path, warm], capture_output=True, text=True,
                         check=True, env=dict(os.environ))
    elapsed, peak, lo, hi = out.stdout.split()
    return float(elapsed), int(peak), (float(lo), float(hi))


def bench_big_open(tmp):
    path = os.path.join(tmp, 'big.tif')
    make_big_tif(path)
    warm = os.path.join(tmp, 'warm.tif')
    make_tif(warm, 512)
    runs = {'ours': [], 'gdal': []}
    limits = {}
    for _ in range(5):                             # turns taken, so that the load affects both alike
        for which in runs:
            elapsed, peak, limits[which] = open_in_child(which, path, warm)
            runs[which].append((elapsed, peak))
    assert limits['ours'] == limits['gdal'], limits
    t_ours = min(r[0] for r in runs['ours'])
    t_peer = min(r[0] for r in runs['gdal'])
    m_ours = min(r[1] for r in runs['ours'])
    m_peer = min(r[1] for r in runs['gdal'])
    print('%-48s ours %9.1f ms  gdal %9.1f ms  ratio %.2f' % (
        'open a 20000x20000 Float32 GeoTIFF (time):', t_ours * 1e3, t_peer * 1e3, t_ours / t_peer), flush=True)
    print('%-48s ours %9.1f MB  gdal %9.1f MB  ratio %.2f' % (
        'open a 20000x20000 Float32 GeoTIFF (peak memory):', m_ours / 1e6, m_peer / 1e6, m_ours / m_peer), flush=True)
    os.remove(path)
    os.remove(warm)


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
    with tempfile.TemporaryDirectory() as tmp:
        bench_big_open(tmp)


if __name__ == '__main__':
    main()
