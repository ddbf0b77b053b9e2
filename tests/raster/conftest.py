"""Shared fixtures of the raster tests: small rasters written with osgeo.gdal."""

import numpy as np
import pytest
from osgeo import gdal, osr

gdal.UseExceptions()


def srs_wkt(epsg):
    s = osr.SpatialReference()
    s.ImportFromEPSG(epsg)
    return s.ExportToWkt()


def write_tif(path, arrays, gdal_type=gdal.GDT_Float32, geotransform=(1000.0, 10.0, 0.0, 2000.0, 0.0, -10.0),
              epsg=32633, nodata=None, driver='GTiff', options=()):
    """Writes the 2-D arrays as the bands of a new raster and returns its path."""
    rows, cols = arrays[0].shape
    ds = gdal.GetDriverByName(driver).Create(str(path), cols, rows, len(arrays), gdal_type, list(options))
    ds.SetGeoTransform(geotransform)
    if epsg:
        ds.SetProjection(srs_wkt(epsg))
    for i, a in enumerate(arrays):
        band = ds.GetRasterBand(i + 1)
        band.WriteArray(a)
        if nodata is not None:
            band.SetNoDataValue(nodata)
    ds.FlushCache()
    ds = None
    return str(path)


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
