"""Default contrast limits of a large raster come from a sample of its file, as GDAL's
approximate statistics take it; exact statistics are computed only when asked for."""

import os
import shutil

import numpy as np
import pytest
from osgeo import gdal

from rasterutil import write_tif
from velm._core import VlmRasterLayer

N = 2048  # 64 tiles of 256 x 256: far more cells than the sample of 250 000


def read_chars():
    """The bytes this process has read through system calls so far."""
    with open('/proc/self/io') as f:
        return int(next(line for line in f if line.startswith('rchar')).split()[1])


def open_layer(path):
    before = read_chars()
    layer = VlmRasterLayer(path, 'r')
    assert layer.isValid()
    return layer, read_chars() - before


def approximate_minmax(path):
    gdal.SetConfigOption('GDAL_PAM_ENABLED', 'NO')  # no .aux.xml beside the file
    try:
        ds = gdal.Open(path)
        return tuple(ds.GetRasterBand(1).ComputeStatistics(True)[:2])
    finally:
        gdal.SetConfigOption('GDAL_PAM_ENABLED', None)


@pytest.fixture
def big_tif(tmp_path):
    rng = np.random.default_rng(7)
    a = rng.normal(500.0, 50.0, (N, N)).astype(np.float32)
    a[0:40, 0:40] = -9999          # no data in the first tile, which the sample reads
    a[1500, 300] = 5000.0          # extremes in tiles that the sample does not read
    a[1600, 100] = -5000.0
    path = write_tif(tmp_path / 'big.tif', [a], nodata=-9999, options=['TILED=YES'])
    return path, a


def gray_limits(layer):
    ce = layer.renderer().contrastEnhancement()
    return ce.minimumValue(), ce.maximumValue()


def test_default_limits_are_gdals_approximate_statistics(big_tif):
    path, a = big_tif
    layer, read = open_layer(path)
    size = os.path.getsize(path)
    # 8 of the 64 tiles, as GDAL reads them: an eighth of the file, not all of it
    assert read < size / 4, (read, size)
    limits = gray_limits(layer)
    assert limits == pytest.approx(approximate_minmax(path), rel=1e-7)
    valid = a[a != -9999]
    assert limits[0] > valid.min() and limits[1] < valid.max()
    assert -9999 not in limits
    # exact statistics when asked for: every cell
    stats = layer.dataProvider().bandStatistics(1)
    assert (stats.minimumValue, stats.maximumValue) == (-5000.0, 5000.0)
    assert stats.elementCount == valid.size


def test_default_limits_from_an_overview(big_tif, tmp_path):
    path, _ = big_tif
    copy = str(tmp_path / 'overviews.tif')
    shutil.copy(path, copy)
    ds = gdal.Open(copy, gdal.GA_Update)
    ds.BuildOverviews('AVERAGE', [2, 4, 8])
    ds = None
    layer, read = open_layer(copy)
    # the smallest overview that holds the sample (512 x 512), read whole
    ds = gdal.Open(copy)
    overview = ds.GetRasterBand(1).GetOverview(1)
    assert (overview.XSize, overview.YSize) == (512, 512)
    values = overview.ReadAsArray()
    values = values[values != -9999]
    assert gray_limits(layer) == pytest.approx((values.min(), values.max()), rel=1e-7)
    assert read < os.path.getsize(copy) / 4


def test_cumulative_cut_of_a_large_multiband_raster_from_the_sample(tmp_path):
    rng = np.random.default_rng(3)
    bands = [rng.integers(0, 10000, (N, N), dtype=np.uint16) for _ in range(3)]
    path = write_tif(tmp_path / 'rgb16.tif', bands, gdal_type=gdal.GDT_UInt16, options=['TILED=YES'])
    layer, read = open_layer(path)
    assert read < os.path.getsize(path) / 4
    r = layer.renderer()
    for ce, a in zip([r.redContrastEnhancement(), r.greenContrastEnhancement(), r.blueContrastEnhancement()], bands):
        # uniform values: the 2 % and 98 % points of the sample are near those of the band
        lo, hi = np.quantile(a, [0.02, 0.98])
        assert abs(ce.minimumValue() - lo) < 60 and abs(ce.maximumValue() - hi) < 60


def test_small_raster_limits_stay_exact(tmp_path):
    a = np.arange(400 * 300, dtype=np.float32).reshape(300, 400)
    layer, _ = open_layer(write_tif(tmp_path / 'small.tif', [a], options=['TILED=YES']))
    assert gray_limits(layer) == (0.0, a.max())
