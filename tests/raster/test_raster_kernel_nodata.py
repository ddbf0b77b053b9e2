"""Bilinear and cubic reprojection next to cells without data, against gdal.Warp (-et 0) computed
in the test: a small seeded Float32 grid in WGS 84 with holes of no data (NaN or a number), every
third cell of its bottom row among them, warped into web Mercator zoomed in, near its own
resolution, zoomed out, beyond its edges, and with pixel centres on the grid's cell centres
(where the sixteen cells of the cubic kernel depend on the last digit of the position)."""

import numpy as np
import pytest
from osgeo import gdal, osr
from PyQt5.QtGui import QGuiApplication

from rasterutil import write_tif
from velm._core import (VlmBilinearRasterResampler, VlmCoordinateReferenceSystem, VlmCubicRasterResampler,
                        VlmRasterLayer, VlmRasterProjector, VlmRasterResampleFilter, VlmRectangle)

gdal.UseExceptions()
NO_DATA = -99999.0
GEOTRANSFORM = (-10.0, 0.5, 0.0, 50.0, 0.0, -0.5)   # 16 x 12 cells: -10..-2 E, 44..50 N
RESAMPLERS = {'bilinear': VlmBilinearRasterResampler, 'cubic': VlmCubicRasterResampler}



def mercator(box):
    """A (west, south, east, north) box in degrees in web Mercator."""
    wgs84, web = osr.SpatialReference(), osr.SpatialReference()
    wgs84.ImportFromEPSG(4326)
    web.ImportFromEPSG(3857)
    wgs84.SetAxisMappingStrategy(osr.OAMS_TRADITIONAL_GIS_ORDER)
    ct = osr.CoordinateTransformation(wgs84, web)
    (x0, y0, _), (x1, y1, _) = ct.TransformPoint(box[0], box[1]), ct.TransformPoint(box[2], box[3])
    return x0, y0, x1, y1


def row_on_cell_centre(west, east, latitude, half_height):
    """Web Mercator extent whose middle pixel row is centred on latitude."""
    x0, y, x1, _ = mercator((west, latitude, east, latitude + 1.0))
    return x0, y - half_height, x1, y + half_height


# a box in degrees (west, south, east, north), output width and height
BOXES = {
    'zoomed in': ((-10.3, 43.6, -1.7, 50.4), 40, 36),
    'near own resolution': ((-9.87, 44.13, -2.21, 49.71), 15, 13),
    'zoomed out beyond edges': ((-11.2, 43.1, -0.4, 51.0), 8, 7),
    'zoomed out whole grid': ((-10.0, 44.0, -2.0, 50.0), 5, 4),
    'slightly zoomed out': ((-10.0, 44.4, -2.0, 49.6), 15, 10),
    'bottom edge': ((-9.6, 42.5, -3.3, 46.2), 21, 17),
    'centres on cell centres': ((-10.0, 44.0, -2.0, 50.0), 16, 24),
    'centres on cell centres, half': ((-10.0, 44.0, -2.0, 50.0), 8, 12),
}
# web Mercator extents of the boxes, output width and height
CASES = {name: (mercator(box), w, h) for name, (box, w, h) in BOXES.items()}
# the middle row on the centres of the grid's second row: the cubic kernel's rows begin at the
# first row, or one beyond the top edge (bilinear instead) where the position is a little less
CASES['row on the second row of cell centres'] = (row_on_cell_centre(-9.83, -2.11, 49.25, 105000.0), 16, 3)
# drawn in the grid's own system, the boxes themselves (but for the one at the grid's own
# column width, where the resample filter hands on the cells as they are)
OWN_CASES = {name: case for name, case in BOXES.items() if name != 'centres on cell centres'}
OWN_CASES['beyond the top edge'] = ((-9.83, 47.3, -2.11, 50.9), 9, 5)


@pytest.fixture(scope='module', autouse=True)
def app():
    return QGuiApplication.instance() or QGuiApplication([b'raster'])


@pytest.fixture(params=['nan', 'number'])
def grid(request, tmp_path):
    nodata = np.nan if request.param == 'nan' else -9999.0
    rng = np.random.default_rng(11)
    a = rng.uniform(0, 100, (12, 16)).astype(np.float32)
    a[rng.random(a.shape) < 0.12] = nodata
    a[-1, ::3] = nodata
    return write_tif(tmp_path / 'holes.tif', [a], geotransform=GEOTRANSFORM, epsg=4326, nodata=nodata)


def warped(path, extent, w, h, alg, crs='EPSG:3857'):
    ds = gdal.Warp('', path, format='MEM', dstSRS=crs, outputBounds=extent, width=w, height=h, resampleAlg=alg,
                   errorThreshold=0, dstNodata=NO_DATA, outputType=gdal.GDT_Float64, workingType=gdal.GDT_Float64)
    return ds.GetRasterBand(1).ReadAsArray()


def projected_values(path, extent, w, h, alg):
    """The projector's block after a resample filter with the kernel on the provider's values."""
    layer = VlmRasterLayer(path, 'holes')
    kernel = VlmRasterResampleFilter(layer.dataProvider())
    kernel.setZoomedInResampler(RESAMPLERS[alg]())
    kernel.setZoomedOutResampler(RESAMPLERS[alg]())
    projector = VlmRasterProjector()
    projector.setInput(kernel)
    projector.setPrecision(VlmRasterProjector.Exact)
    projector.setCrs(layer.crs(), VlmCoordinateReferenceSystem('EPSG:3857'))
    block = projector.block(1, VlmRectangle(*extent), w, h)
    values = np.array([[block.value(r, c) for c in range(w)] for r in range(h)])
    values[np.array([[block.isNoData(r, c) for c in range(w)] for r in range(h)], bool)] = NO_DATA
    return values


@pytest.mark.parametrize('alg', RESAMPLERS)
@pytest.mark.parametrize('case', CASES)
def test_kernel_values_next_to_no_data_as_gdalwarp(grid, case, alg):
    extent, w, h = CASES[case]
    peer = warped(grid, extent, w, h, alg)
    ours = projected_values(grid, extent, w, h, alg)
    filled = peer != NO_DATA
    assert filled.sum() >= 0.3 * w * h
    assert np.array_equal(ours != NO_DATA, filled)
    # the block holds single precision values
    assert np.abs(ours - peer)[filled].max() <= 1e-4


def drawn_greys(path, crs, extent, w, h, alg):
    """The layer's own pipe (grey stretch, the kernel, the projector at its default precision) in
    crs: the grey and alpha of every pixel, and gdalwarp's values under the layer's stretch."""
    layer = VlmRasterLayer(path, 'nan')
    layer.resampleFilter().setZoomedInResampler(RESAMPLERS[alg]())
    layer.resampleFilter().setZoomedOutResampler(RESAMPLERS[alg]())
    pipe = layer.pipe()
    pipe.projector().setCrs(layer.crs(), VlmCoordinateReferenceSystem(crs))
    bgra = np.frombuffer(bytes(pipe.last().block(1, VlmRectangle(*extent), w, h).data()), np.uint8).reshape(h, w, 4)
    ce = layer.renderer().contrastEnhancement()
    lo, hi = ce.minimumValue(), ce.maximumValue()
    peer = warped(path, extent, w, h, alg, crs)
    return bgra[..., 2].astype(float), bgra[..., 3], np.clip((peer - lo) / (hi - lo) * 255, 0, 255), peer != NO_DATA


@pytest.fixture(scope='module')
def nan_grid(tmp_path_factory):
    rng = np.random.default_rng(5)
    a = rng.uniform(0, 100, (12, 16)).astype(np.float32)
    a[rng.random(a.shape) < 0.12] = np.nan
    a[-1, ::3] = np.nan
    return write_tif(tmp_path_factory.mktemp('kernel') / 'nan.tif', [a], geotransform=GEOTRANSFORM, epsg=4326, nodata=np.nan)


@pytest.mark.parametrize('alg', RESAMPLERS)
@pytest.mark.parametrize('crs, case', [('EPSG:3857', case) for case in CASES] + [('EPSG:4326', case) for case in OWN_CASES])
def test_drawn_grey_next_to_nan_as_gdalwarp(nan_grid, crs, case, alg):
    """Every drawn pixel within two grey levels of gdalwarp's value under the same stretch, and
    transparent where gdalwarp has no data: reprojected into web Mercator, and in the grid's own
    system (where the layer's resample filter applies the kernel)."""
    extent, w, h = CASES[case] if crs == 'EPSG:3857' else OWN_CASES[case]
    grey, alpha, peer, filled = drawn_greys(nan_grid, crs, extent, w, h, alg)
    assert filled.sum() >= 0.3 * w * h
    assert np.array_equal(alpha > 0, filled)
    # the cells' greys are whole levels before the kernel blends them: 1.5 levels from rounding
    assert np.abs(grey - peer)[filled].max() <= 2.0
