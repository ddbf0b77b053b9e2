"""Which cell a reprojected pixel shows, against GDAL's warper computed in the test.

Two rasters: a grid whose cells hold their own index (row * 10000 + column, made here with
osgeo.gdal) and the EGM96 geoid heights of proj-data. Each is reprojected by the library's
raster projector into four map systems at the source's own resolution, at half and at double
it, and drawn in its own system at extents that are not aligned to its cells; the same request
goes to gdal.Warp with an exact transform (-et 0).

- Nearest neighbour, exact positions: at least 99.9 % of the pixels hold the same cell as
  gdalwarp's, and every other pixel has its centre within a thousandth of a cell of a cell edge;
  approximate positions: every pixel that holds another cell has its centre within the
  approximation's tolerance of a cell edge.
- Bilinear and cubic (the layer's resample filter): the drawn grey of every pixel is within
  TOLERANCE grey levels of gdalwarp's value under the layer's own grey stretch. The greys of the
  cells are whole levels before the kernel blends them, so up to 1.5 levels come from rounding
  alone.

GDAL is told to check its inverse transforms (CHECK_WITH_INVERT_PROJ), as the projector does:
otherwise it fills the corners beyond a world projection's outline with wrapped positions.
"""

import os

import numpy as np
import pytest
from osgeo import gdal, osr
from PyQt5.QtGui import QGuiApplication

from test_raster_realdata import BACKGROUND, grid_path as geoid_path, render
from warpcheck import APPROXIMATION, assert_within_approximation
from velm._core import (VlmBilinearRasterResampler, VlmCoordinateReferenceSystem, VlmCubicRasterResampler,
                        VlmRasterLayer, VlmRasterProjector, VlmRectangle)

gdal.UseExceptions()

NO_DATA = -99999.0
TOLERANCE = 2.0

# destination system: (extent in its units, metres of one degree of the source there)
TARGETS = {
    'EPSG:3857': ((-1.2e6, 4.0e6, 3.8e6, 8.0e6), 0.6 * 111320),
    'EPSG:5070': ((-2.4e6, 0.3e6, 2.3e6, 3.2e6), 111320),
    # Equal Earth with the corners beyond its outline
    'EPSG:8857': ((-1.75e7, -7.6e6, -0.6e7, -0.8e6), 111320),
    'EPSG:3035': ((2.5e6, 1.4e6, 6.5e6, 5.4e6), 111320),
}
RESOLUTIONS = {'native': 1.0, 'half': 2.0, 'double': 0.5}
# extents in the source's own system that cut through cells (degrees), the last one part-way
# beyond the grid's left and top edges
OWN_EXTENTS = [(-10.37, 30.21, 20.13, 50.77), (-179.9, -60.3, -150.45, -40.05), (-181.3, 70.2, -160.7, 90.6)]


@pytest.fixture(scope='module', autouse=True)
def app():
    a = QGuiApplication.instance() or QGuiApplication([b'realdata'])
    saved = gdal.GetConfigOption('CHECK_WITH_INVERT_PROJ')
    gdal.SetConfigOption('CHECK_WITH_INVERT_PROJ', 'YES')
    # the warper reports every pixel beyond a world projection's outline, from its own threads
    gdal.SetErrorHandler('CPLQuietErrorHandler')
    yield a
    gdal.SetErrorHandler('CPLDefaultErrorHandler')
    gdal.SetConfigOption('CHECK_WITH_INVERT_PROJ', saved)


@pytest.fixture(scope='module')
def index_grid(tmp_path_factory):
    """A half-degree world grid in WGS 84 whose cells hold row * 10000 + column."""
    rows, cols = 360, 720
    path = str(tmp_path_factory.mktemp('warp') / 'index.tif')
    ds = gdal.GetDriverByName('GTiff').Create(path, cols, rows, 1, gdal.GDT_Int32)
    ds.SetGeoTransform((-180.0, 0.5, 0.0, 90.0, 0.0, -0.5))
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(4326)
    ds.SetProjection(srs.ExportToWkt())
    ds.GetRasterBand(1).WriteArray(np.arange(rows)[:, None] * 10000 + np.arange(cols)[None, :])
    ds = None
    return path


@pytest.fixture(scope='module', params=['index', 'geoid'])
def grid(request, index_grid):
    return index_grid if request.param == 'index' else geoid_path()


def cell_size(path):
    return gdal.Open(path).GetGeoTransform()[1]


def size_of(extent, res):
    return int(round((extent[2] - extent[0]) / res)), int(round((extent[3] - extent[1]) / res))


def block_values(block, w, h):
    """The block's values as floats, NO_DATA where it holds none."""
    dtype = {5: np.int32, 6: np.float32}[int(block.dataType())]
    values = np.frombuffer(bytes(block.data()), dtype).reshape(h, w).astype(np.float64)
    mask = np.array([[block.isNoData(r, c) for c in range(w)] for r in range(h)])
    values[mask] = NO_DATA
    return values


def warped(path, crs, extent, w, h, alg):
    ds = gdal.Warp('', path, format='MEM', dstSRS=crs, outputBounds=extent, width=w, height=h, resampleAlg=alg,
                   errorThreshold=0, dstNodata=NO_DATA, outputType=gdal.GDT_Float64, workingType=gdal.GDT_Float64)
    values = ds.GetRasterBand(1).ReadAsArray().astype(np.float64)
    source = gdal.Open(path)
    nodata = source.GetRasterBand(1).GetNoDataValue()
    if nodata is not None:
        values[values == np.float32(nodata)] = NO_DATA
    return values


def agreement(path, ours, peer, crs, extent, w, h, tolerance=1e-3):
    """Per cent of the pixels that either side fills which hold the same value; asserts that
    every other pixel has its centre within tolerance (of a cell, or of a pixel where that is
    larger) of a cell edge."""
    return 100.0 * assert_within_approximation(path, crs, extent, w, h, ours, peer, NO_DATA, tolerance=tolerance)


def projected_block(path, crs, extent, w, h, precision=VlmRasterProjector.Exact):
    layer = VlmRasterLayer(path, 'grid')
    assert layer.isValid()
    projector = VlmRasterProjector()
    projector.setInput(layer.dataProvider())
    projector.setCrs(layer.crs(), VlmCoordinateReferenceSystem(crs))
    projector.setPrecision(precision)
    return block_values(projector.block(1, VlmRectangle(*extent), w, h), w, h)


@pytest.mark.parametrize('precision', [VlmRasterProjector.Exact, VlmRasterProjector.Approximate])
@pytest.mark.parametrize('resolution', RESOLUTIONS)
@pytest.mark.parametrize('crs', TARGETS)
def test_nearest_cell_as_gdalwarp(grid, crs, resolution, precision):
    """Exact positions: gdalwarp's cell but for ties on cell edges; approximate ones: within the
    approximation's tolerance of a cell edge."""
    extent, metres = TARGETS[crs]
    w, h = size_of(extent, cell_size(grid) * metres * RESOLUTIONS[resolution])
    ours = projected_block(grid, crs, extent, w, h, precision)
    peer = warped(grid, crs, extent, w, h, 'near')
    assert (peer != NO_DATA).sum() > 0.3 * w * h
    exact = precision == VlmRasterProjector.Exact
    share = agreement(grid, ours, peer, crs, extent, w, h, 1e-3 if exact else APPROXIMATION)
    print('nearest %s %s %s %s: %.3f %% equal' % (os.path.basename(grid), crs, resolution, precision, share))
    assert share >= (99.9 if exact else 98.0)


@pytest.mark.parametrize('resolution', RESOLUTIONS)
@pytest.mark.parametrize('extent', OWN_EXTENTS)
def test_nearest_in_own_system_as_gdalwarp(grid, extent, resolution):
    w, h = size_of(extent, cell_size(grid) * RESOLUTIONS[resolution])
    layer = VlmRasterLayer(grid, 'grid')
    # as drawn in the layer's own system: the projector hands the provider's block on (or wraps
    # the longitudes of a grid that crosses the antimeridian)
    projector = VlmRasterProjector()
    projector.setInput(layer.dataProvider())
    projector.setCrs(layer.crs(), layer.crs())
    ours = block_values(projector.block(1, VlmRectangle(*extent), w, h), w, h)
    peer = warped(grid, 'EPSG:4326', extent, w, h, 'near')
    share = agreement(grid, ours, peer, 'EPSG:4326', extent, w, h)
    print('nearest %s own system %s %s: %.3f %% equal' % (os.path.basename(grid), extent, resolution, share))
    assert share >= 99.9


def drawn_greys(path, crs, extent, w, h, alg):
    """The layer's pipe (grey renderer, resample filter with the kernel, projector): the grey
    and alpha of each pixel, and the grey that the renderer's stretch gives gdalwarp's value."""
    layer = VlmRasterLayer(path, 'grid')
    resampler = VlmBilinearRasterResampler if alg == 'bilinear' else VlmCubicRasterResampler
    layer.resampleFilter().setZoomedInResampler(resampler())
    layer.resampleFilter().setZoomedOutResampler(resampler())
    pipe = layer.pipe()
    pipe.projector().setCrs(layer.crs(), VlmCoordinateReferenceSystem(crs))
    block = pipe.last().block(1, VlmRectangle(*extent), w, h)
    bgra = np.frombuffer(bytes(block.data()), np.uint8).reshape(h, w, 4)
    ce = layer.renderer().contrastEnhancement()
    lo, hi = ce.minimumValue(), ce.maximumValue()
    peer = warped(path, crs, extent, w, h, alg)
    return bgra[..., 2].astype(float), bgra[..., 3], np.clip((peer - lo) / (hi - lo) * 255, 0, 255), peer != NO_DATA


@pytest.mark.parametrize('alg', ['bilinear', 'cubic'])
@pytest.mark.parametrize('resolution', RESOLUTIONS)
@pytest.mark.parametrize('crs', list(TARGETS) + ['own'])
def test_bilinear_and_cubic_as_gdalwarp(grid, crs, resolution, alg):
    if crs == 'own':
        crs, extent, metres = 'EPSG:4326', OWN_EXTENTS[0], 1.0
    else:
        extent, metres = TARGETS[crs]
    w, h = size_of(extent, cell_size(grid) * metres * RESOLUTIONS[resolution])
    grey, alpha, peer, filled = drawn_greys(grid, crs, extent, w, h, alg)
    assert np.array_equal(alpha > 0, filled)
    difference = np.abs(grey - peer)[filled]
    print('%s %s %s %s: max %.2f grey levels' % (alg, os.path.basename(grid), crs, resolution, difference.max()))
    assert difference.max() <= TOLERANCE


@pytest.mark.parametrize('crs, extent, size', [
    ('EPSG:4326', (-250.0, -90.0, 110.0, 90.0), (360, 180)),      # beyond the antimeridian
    ('EPSG:4326', (150.3, -40.2, 210.3, 19.8), (240, 240)),
    ('EPSG:8857', (-1.75e7, -7.6e6, -0.6e7, -0.8e6), (230, 136)),
])
def test_geoid_drawn_by_the_map_job_as_gdalwarp(crs, extent, size):
    """The map rendering job draws the geoid (grey stretch, nearest neighbour) pixel for pixel
    as gdalwarp's cells under the same stretch, also where the map wraps around the earth."""
    path = geoid_path()
    layer = VlmRasterLayer(path, 'egm96')
    px, ms = render(layer, crs, extent, size)
    px = px.astype(float)
    view = ms.visibleExtent()
    peer = warped(path, crs, (view.xMinimum(), view.yMinimum(), view.xMaximum(), view.yMaximum()), *size, 'near')
    ce = layer.renderer().contrastEnhancement()
    grey = np.clip((peer - ce.minimumValue()) / (ce.maximumValue() - ce.minimumValue()) * 255, 0, 255)
    filled = peer != NO_DATA
    assert filled.sum() > 0.5 * size[0] * size[1]
    assert (px[~filled] == BACKGROUND).all()
    # the renderer's grey is the stretched value truncated to a whole level
    assert np.abs(px[..., 0][filled] - grey[filled]).max() <= 1.0
