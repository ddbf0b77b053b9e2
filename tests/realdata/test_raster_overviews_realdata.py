"""The EGM96 geoid with averaged overviews, reprojected as gdalwarp reprojects it.

The geoid heights of proj-data (1440 x 721 Float32 cells of a quarter degree) are copied into a
GeoTIFF with external overviews (.ovr) 2, 4, 8 and 16 built by averaging. Drawn small into a world projection
and into web Mercator, the projector reads the overview that gdalwarp reads: nearest-neighbour
values equal gdal.Warp's with an exact transform (-et 0) on the same file, which are those of a
particular overview and not the full resolution's; bilinear drawing is within gdalwarp's
tolerance of the warp test.
"""

import numpy as np
import pytest
from osgeo import gdal
from PyQt5.QtGui import QGuiApplication

from test_raster_realdata import grid_path as geoid_path
from test_raster_warp_realdata import NO_DATA, TOLERANCE, drawn_greys, projected_block, warped

gdal.UseExceptions()

# (destination, extent, width, height, the level gdalwarp reads: 0 the full resolution, i + 1 overview i)
VIEWS = [
    # Equal Earth: the world, corners beyond its outline (and short of the poles: pixels of a
    # few hundred kilometres beyond them map back onto them within half a pixel)
    ('EPSG:8857', (-1.75e7, -8.3e6, 1.75e7, 8.3e6), 200, 100, 2),
    ('EPSG:8857', (-1.75e7, -8.3e6, 1.75e7, 8.3e6), 60, 30, 4),
    # web Mercator, Europe
    ('EPSG:3857', (-1.2e6, 4.0e6, 3.8e6, 8.0e6), 50, 40, 1),
]


@pytest.fixture(scope='module', autouse=True)
def app():
    a = QGuiApplication.instance() or QGuiApplication([b'realdata'])
    saved = gdal.GetConfigOption('CHECK_WITH_INVERT_PROJ')
    gdal.SetConfigOption('CHECK_WITH_INVERT_PROJ', 'YES')
    gdal.SetErrorHandler('CPLQuietErrorHandler')
    yield a
    gdal.SetErrorHandler('CPLDefaultErrorHandler')
    gdal.SetConfigOption('CHECK_WITH_INVERT_PROJ', saved)


@pytest.fixture(scope='module')
def geoid_overviews(tmp_path_factory):
    path = str(tmp_path_factory.mktemp('geoid') / 'geoid.tif')
    gdal.Translate(path, geoid_path(), format='GTiff', creationOptions=['TILED=YES'])
    # opened read-only: the overviews go into an external .ovr file
    ds = gdal.Open(path)
    ds.BuildOverviews('AVERAGE', [2, 4, 8, 16])
    ds = None
    assert gdal.Open(path).GetRasterBand(1).GetOverviewCount() == 4
    return path


def level_read(path, crs, extent, w, h, values):
    """The overview whose warp (gdalwarp -ovr) gives exactly these values: 0 for the full
    resolution, i + 1 for overview i."""
    for level, option in enumerate(['NONE', 0, 1, 2, 3]):
        peer = warped_at(path, crs, extent, w, h, option)
        if np.array_equal(peer, values):
            return level
    return None


def warped_at(path, crs, extent, w, h, level):
    ds = gdal.Warp('', path, format='MEM', dstSRS=crs, outputBounds=extent, width=w, height=h, resampleAlg='near',
                   errorThreshold=0, dstNodata=NO_DATA, outputType=gdal.GDT_Float64, workingType=gdal.GDT_Float64,
                   overviewLevel=level)
    values = ds.GetRasterBand(1).ReadAsArray().astype(np.float64)
    values[values == np.float32(-88.8888)] = NO_DATA
    return values


@pytest.mark.parametrize('crs, extent, w, h, level', VIEWS)
def test_nearest_reads_the_overview_that_gdalwarp_reads(geoid_overviews, crs, extent, w, h, level):
    ours = projected_block(geoid_overviews, crs, extent, w, h)
    peer = warped(geoid_overviews, crs, extent, w, h, 'near')
    assert (peer != NO_DATA).sum() > 0.3 * w * h
    assert np.array_equal(ours, peer), np.sum(ours != peer)
    assert level_read(geoid_overviews, crs, extent, w, h, peer) == level


@pytest.mark.parametrize('crs, extent, w, h, level', VIEWS[:1])
def test_bilinear_reads_the_overview_that_gdalwarp_reads(geoid_overviews, crs, extent, w, h, level):
    grey, alpha, peer, filled = drawn_greys(geoid_overviews, crs, extent, w, h, 'bilinear')
    both = filled & (alpha > 0)
    assert both.sum() > 0.5 * filled.sum()
    assert np.abs(grey[both] - peer[both]).max() <= TOLERANCE
