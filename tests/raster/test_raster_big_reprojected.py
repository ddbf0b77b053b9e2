"""Big rasters without overviews drawn reprojected, against `gdalwarp -r near -et 0`.

Where a block reaches far more cells than it has pixels (more than 16 a pixel and 4 million in
all), the projector reads every few cells: each pixel of the read block spans about `step` cells
and shows the one under its centre. The read block must never leave cells of the raster out: a
block whose pixels reached beyond the raster's last column and row (a step that does not divide
the window) left the pixels over those cells empty where gdalwarp fills them.

Index grids (row * 100000 + column) in UTM 32N (west of the zone's central meridian, so that
the grid turns against the map's pixels) are drawn whole, with a margin, into several systems at
sizes whose windows do and do not divide by the step; the pixels that gdalwarp fills
are the ones the projector fills (but next to the raster's edges within the approximation's
tolerance), and each shows a cell within the step of gdalwarp's (the very cell where every cell
is read).
"""

import math

import numpy as np
import pytest
from osgeo import gdal, osr
from PyQt5.QtGui import QGuiApplication

from warpcheck import assert_within_approximation
from velm._core import VlmCoordinateReferenceSystem, VlmRasterLayer, VlmRasterProjector, VlmRectangle

gdal.UseExceptions()
NO_DATA = -1
RES = 10.0


@pytest.fixture(scope='module', autouse=True)
def app():
    return QGuiApplication.instance() or QGuiApplication([b'big'])


@pytest.fixture(scope='module')
def grids(tmp_path_factory):
    """Index grids of n x n cells of 10 m in UTM 32N, made on first use."""
    folder = tmp_path_factory.mktemp('big')
    made = {}

    def grid(n):
        if n not in made:
            path = str(folder / ('index-%d.tif' % n))
            ds = gdal.GetDriverByName('GTiff').Create(path, n, n, 1, gdal.GDT_Int32,
                                                      ['TILED=YES', 'COMPRESS=DEFLATE', 'PREDICTOR=2'])
            ds.SetGeoTransform((250000.0, RES, 0.0, 5050000.0, 0.0, -RES))
            srs = osr.SpatialReference()
            srs.ImportFromEPSG(32632)
            ds.SetProjection(srs.ExportToWkt())
            band = ds.GetRasterBand(1)
            for row in range(0, n, 1024):
                rows = min(1024, n - row)
                band.WriteArray((np.arange(row, row + rows)[:, None] * 100000 + np.arange(n)[None, :]).astype(np.int32), 0, row)
            ds = None
            made[n] = path
        return made[n]
    return grid


def footprint(path, crs, margin=0.03):
    """The extent that gdalwarp gives the whole raster in crs, widened by margin of its size on
    each side."""
    ds = gdal.Warp('', path, format='VRT', dstSRS=crs)
    gt = ds.GetGeoTransform()
    x0, y1 = gt[0], gt[3]
    x1, y0 = x0 + ds.RasterXSize * gt[1], y1 + ds.RasterYSize * gt[5]
    dx, dy = margin * (x1 - x0), margin * (y1 - y0)
    return (x0 - dx, y0 - dy, x1 + dx, y1 + dy)


def projected(path, crs, extent, w, h):
    layer = VlmRasterLayer(path, 'big')
    projector = VlmRasterProjector()
    projector.setInput(layer.dataProvider())
    projector.setCrs(layer.crs(), VlmCoordinateReferenceSystem(crs))
    block = projector.block(1, VlmRectangle(*extent), w, h)
    values = np.frombuffer(bytes(block.data()), np.int32).reshape(h, w).astype(np.int64)
    empty = np.array([[block.isNoData(r, c) for c in range(w)] for r in range(h)], bool)
    values[empty] = NO_DATA
    return values


def warped(path, crs, extent, w, h):
    ds = gdal.Warp('', path, format='MEM', dstSRS=crs, outputBounds=extent, width=w, height=h, resampleAlg='near',
                   errorThreshold=0, dstNodata=NO_DATA, overviewLevel='NONE')
    return ds.GetRasterBand(1).ReadAsArray().astype(np.int64)


# (cells across, pixels across, destination): the raster is drawn whole, so that the window
# reaches its last cells; 4 to 10 cells a pixel, read every cell, every second and every third
CASES = [
    (1900, 480, 'EPSG:3857'),       # 3.6 million cells: every cell
    (3001, 600, 'EPSG:4326'),       # 9 million cells over 360 000 pixels: every second
    (4300, 450, 'EPSG:3857'),       # every third: 4300 cells read as 1434 pixels
    (4300, 450, 'EPSG:4326'),
    (4300, 450, 'EPSG:3035'),
]


@pytest.mark.parametrize('n, size, crs', CASES)
def test_big_raster_reprojected_keeps_its_last_cells(grids, n, size, crs):
    path = grids(n)
    extent = footprint(path, crs)
    ours = projected(path, crs, extent, size, size)
    peer = warped(path, crs, extent, size, size)
    filled = peer != NO_DATA
    assert filled.mean() > 0.5 and not filled.all()
    # gdalwarp shows the raster's last column and row of cells in many pixels
    step = max(1, math.ceil(math.sqrt(n * n / max(16.0 * size * size, 4e6))))
    cols, rows = peer % 100000, peer // 100000
    assert ((cols == n - 1) & filled).sum() > size // 20 and ((rows == n - 1) & filled).sum() > size // 20
    # the same pixels are filled, but next to the raster's edges within the approximation's tolerance
    assert_within_approximation(path, crs, extent, size, size, (ours != NO_DATA).astype(int), filled.astype(int), -1)
    # each pixel shows a cell within the step read of gdalwarp's
    both = (ours != NO_DATA) & (peer != NO_DATA)
    drow = np.abs(ours[both] // 100000 - peer[both] // 100000)
    dcol = np.abs(ours[both] % 100000 - peer[both] % 100000)
    assert drow.max() <= step and dcol.max() <= step
    if step == 1:
        assert_within_approximation(path, crs, extent, size, size, ours, peer, NO_DATA)
