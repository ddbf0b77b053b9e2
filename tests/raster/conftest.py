"""Shared fixtures of the raster tests."""

import numpy as np
import pytest

from rasterutil import write_tif


@pytest.fixture
def float_tif(tmp_path):
    """A 100 x 50 Float32 GeoTIFF of two bands, no-data 0 on band 1, 10 m pixels in UTM 33N."""
    a = np.arange(5000, dtype=np.float32).reshape(50, 100)
    path = write_tif(tmp_path / 'float.tif', [a, a * 2], nodata=0)
    return path, a


@pytest.fixture
def random_tif(tmp_path):
    """A 300 x 200 Float32 GeoTIFF of random values with a no-data value and some no-data cells."""
    rng = np.random.default_rng(42)
    a = rng.normal(100.0, 15.0, (200, 300)).astype(np.float32)
    a[10:20, 30:60] = -9999
    path = write_tif(tmp_path / 'random.tif', [a], nodata=-9999)
    return path, a
