"""Which cell a pixel, a statistic or a sample takes, against GDAL and numpy on grids whose cells
hold their own index (row * 10000 + column): provider blocks that start outside the raster,
statistics over extents that cut through cells, grids in 0..360 degrees, the hillshade zoomed in,
points on cell edges, no valid cells at all, and the projector's exact and approximate modes."""

import math

import numpy as np
import pytest
from osgeo import gdal
from PyQt5.QtGui import QGuiApplication

from rasterutil import block_pixels, render_layer, write_tif
from warpcheck import assert_within_approximation
from velm._core import (Velm, VlmBilinearRasterResampler, VlmCoordinateReferenceSystem, VlmCubicRasterResampler,
                        VlmHillshadeRenderer, VlmPointXY, VlmRaster, VlmRasterBandStats, VlmRasterLayer,
                        VlmRasterProjector, VlmRectangle)

gdal.UseExceptions()
NO_DATA = -99999.0


@pytest.fixture(scope='module', autouse=True)
def app():
    return QGuiApplication.instance() or QGuiApplication([b'raster'])


def index_array(rows, cols):
    return (np.arange(rows)[:, None] * 10000 + np.arange(cols)[None, :]).astype(np.int32)


@pytest.fixture
def index_tif(tmp_path):
    """10 x 10 cells of 10 m in UTM 33N, from (1000, 2000) down to (1100, 1900)."""
    a = index_array(10, 10)
    return write_tif(tmp_path / 'index.tif', [a], gdal.GDT_Int32), a


def values(block):
    w, h = block.width(), block.height()
    out = np.array([[block.value(r, c) for c in range(w)] for r in range(h)])
    out[np.array([[block.isNoData(r, c) for c in range(w)] for r in range(h)], bool).reshape(h, w)] = NO_DATA
    return out


def gdal_read(path, extent, w, h, crs='EPSG:32633', alg='near'):
    ds = gdal.Warp('', path, format='MEM', dstSRS=crs, outputBounds=extent, width=w, height=h, resampleAlg=alg,
                   errorThreshold=0, dstNodata=NO_DATA, outputType=gdal.GDT_Float64)
    return ds.GetRasterBand(1).ReadAsArray()


@pytest.mark.parametrize('extent, size', [
    ((993.0, 1935.0, 1073.0, 2004.0), (8, 7)),         # a row of 8 from 0.7 cells left of the raster
    ((996.0, 1951.0, 1036.0, 2003.0), (16, 20)),       # zoomed in, part-way outside left and top
    ((985.0, 1893.0, 1105.0, 2008.0), (5, 4)),         # zoomed out around the whole raster
    ((1003.3, 1907.7, 1097.1, 1996.2), (13, 11)),      # inside, not aligned to cells
])
def test_provider_block_outside_left_and_top_edges_as_gdal(index_tif, extent, size):
    path, _ = index_tif
    layer = VlmRasterLayer(path, 'i')
    ours = values(layer.dataProvider().block(1, VlmRectangle(*extent), *size))
    assert np.array_equal(ours, gdal_read(path, extent, *size))


def centre_mask(gt, shape, extent):
    """numpy: the cells whose centres fall inside the extent (left and top edges inside)."""
    rows, cols = shape
    cx = gt[0] + (np.arange(cols) + 0.5) * gt[1]
    cy = gt[3] + (np.arange(rows) + 0.5) * gt[5]
    x0, y0, x1, y1 = extent
    return ((cy > y0) & (cy <= y1))[:, None] & ((cx >= x0) & (cx < x1))[None, :]


@pytest.mark.parametrize('extent', [
    (1023.0, 1936.0, 1062.0, 1977.0),     # the 2.3,3.6 - 6.2,7.7 of a 10 x 10 grid in cells
    (1000.4, 1900.6, 1099.6, 1999.4),
    (1055.0, 1901.0, 1105.0, 1930.0),     # beyond the right edge
])
def test_statistics_and_histogram_count_cells_whose_centres_are_inside(index_tif, extent):
    path, a = index_tif
    layer = VlmRasterLayer(path, 'i')
    provider = layer.dataProvider()
    inside = a[centre_mask((1000.0, 10.0, 0, 2000.0, 0, -10.0), a.shape, extent)].astype(np.float64)
    s = provider.bandStatistics(1, VlmRasterBandStats.All, VlmRectangle(*extent))
    assert s.elementCount == inside.size
    assert s.sum == inside.sum() and s.minimumValue == inside.min() and s.maximumValue == inside.max()
    assert s.mean == pytest.approx(inside.mean()) and s.stdDev == pytest.approx(inside.std())
    h = provider.histogram(1, 10, 0, 100000, VlmRectangle(*extent))
    assert h.nonNullCount == inside.size
    assert h.histogramVector == np.histogram(inside, bins=10, range=(0, 100000))[0].tolist()


def test_no_valid_cells_report_nan(tmp_path, index_tif):
    path, _ = index_tif
    empty = write_tif(tmp_path / 'empty.tif', [np.full((4, 4), -5, np.float32)], nodata=-5)
    layers = [VlmRasterLayer(empty, 'e'), VlmRasterLayer(path, 'i')]
    for layer, extent in zip(layers, [VlmRectangle(), VlmRectangle(5000, 5000, 5100, 5100)]):
        provider = layer.dataProvider()
        s = provider.bandStatistics(1, VlmRasterBandStats.All, extent)
        assert s.elementCount == 0
        for v in (s.minimumValue, s.maximumValue, s.mean, s.stdDev, s.range):
            assert math.isnan(v)
        assert all(math.isnan(v) for v in provider.cumulativeCut(1, 0.02, 0.98, extent))
    provider = layers[1].dataProvider()
    for w, h in [(0, 0), (0, 5), (5, 0)]:
        assert not provider.block(1, provider.extent(), w, h).isValid()


def gdal_cell(gt, x, y, shape):
    """The cell of a point by GDAL's inverse geotransform (None outside)."""
    inv = gdal.InvGeoTransform(gt)
    px, py = gdal.ApplyGeoTransform(inv, x, y)
    c, r = int(math.floor(px)), int(math.floor(py))
    return (r, c) if 0 <= r < shape[0] and 0 <= c < shape[1] else None


@pytest.mark.parametrize('x, y', [
    (1030.0, 1955.0), (1035.0, 1960.0), (1030.0, 1960.0),   # interior edges and a corner
    (1000.0, 2000.0), (1100.0, 1950.0), (1050.0, 1900.0),   # left/top edges inside, right/bottom outside
    (1100.0, 1900.0), (999.999, 1950.0), (1099.999, 1900.001),
])
def test_sample_and_identify_on_cell_edges_as_gdal(index_tif, x, y):
    path, a = index_tif
    layer = VlmRasterLayer(path, 'i')
    provider = layer.dataProvider()
    cell = gdal_cell((1000.0, 10.0, 0, 2000.0, 0, -10.0), x, y, a.shape)
    value, ok = provider.sample(VlmPointXY(x, y), 1)
    identified = provider.identify(VlmPointXY(x, y), VlmRaster.IdentifyFormatValue).results()[1]
    if cell is None:
        assert not ok and identified is None
    else:
        assert ok and value == a[cell] and identified == a[cell]


def world_tif(tmp_path, west):
    """A world grid of 5-degree cells from longitude west (0: 0..360), cell value = column."""
    a = np.tile(np.arange(72, dtype=np.uint8), (36, 1))
    return write_tif(tmp_path / ('world%d.tif' % west), [a], gdal.GDT_Byte, geotransform=(west, 5.0, 0, 90.0, 0, -5.0), epsg=4326)


@pytest.mark.parametrize('west', [0, -180, -182.5])
@pytest.mark.parametrize('extent, size', [((-20, -10, 20, 10), (40, 20)), ((-180, -90, 180, 90), (144, 72)),
                                          ((-190.5, -30, -150.5, 30), (40, 60)), ((160.3, -30, 200.3, 30), (40, 60))])
def test_grid_around_the_earth_wraps_like_gdalwarp(tmp_path, west, extent, size):
    """A grid in 0..360, one in -180..180 and one whose cells are centred on -180, drawn in
    their own system on maps that reach beyond the antimeridian."""
    path = world_tif(tmp_path, west)
    layer = VlmRasterLayer(path, 'w')
    layer.renderer().setContrastEnhancement(None)          # grey = cell value
    px, _, ok = render_layer(layer, *size, extent=VlmRectangle(*extent), background=(255, 0, 255, 255))
    assert ok
    peer = gdal_read(path, extent, *size, crs='EPSG:4326')
    filled = peer != NO_DATA
    assert filled.all() or extent[0] < -180 or extent[2] > 180
    assert np.array_equal(px[..., 0][filled], peer[filled].astype(np.uint8))
    assert (px[..., 1][~filled] == 0).all()                  # the background where GDAL has nothing


def test_hillshade_zoomed_in_shades_the_cells_as_gdaldem(tmp_path):
    rng = np.random.default_rng(7)
    yy, xx = np.mgrid[0:40, 0:40]
    dem = (200 * np.sin(xx / 6.0) * np.cos(yy / 9.0) + rng.normal(0, 8, (40, 40))).astype(np.float32)
    path = write_tif(tmp_path / 'dem.tif', [dem], geotransform=(5000.0, 30.0, 0, 9000.0, 0, -30.0))
    shaded = gdal.DEMProcessing(str(tmp_path / 'shade.tif'), path, 'hillshade', azimuth=315, altitude=45, zFactor=1)
    peer = shaded.GetRasterBand(1).ReadAsArray().astype(float)
    shaded = None
    layer = VlmRasterLayer(path, 'dem')
    renderer = VlmHillshadeRenderer(layer.dataProvider(), 1, 315, 45)
    # 4 x zoom on cells 10..29: each cell is 4 x 4 pixels
    extent = VlmRectangle(5000.0 + 300, 9000.0 - 900, 5000.0 + 900, 9000.0 - 300)
    grey = block_pixels(renderer.block(1, extent, 80, 80))[..., 0].astype(float)
    expected = np.repeat(np.repeat(peer[10:30, 10:30], 4, 0), 4, 1)
    # gdaldem writes 1 + 254 * shade, rounded; the renderer 255 * shade, truncated
    assert np.abs(grey - expected).max() <= 2
    # zoomed out the renderer still draws (slopes over the pixels it reads)
    out = block_pixels(renderer.block(1, layer.extent(), 10, 10))
    assert out[..., 3].min() == 255


@pytest.mark.parametrize('alg, resampler', [('bilinear', VlmBilinearRasterResampler), ('cubic', VlmCubicRasterResampler)])
@pytest.mark.parametrize('extent, size', [((1003.3, 1907.7, 1097.1, 1996.2), (37, 31)),
                                          ((1001.0, 1901.0, 1099.0, 1999.0), (7, 6))])
def test_resampling_in_own_system_as_gdalwarp(tmp_path, alg, resampler, extent, size):
    rng = np.random.default_rng(3)
    a = rng.integers(0, 256, (10, 10)).astype(np.uint8)
    path = write_tif(tmp_path / 'bytes.tif', [a], gdal.GDT_Byte)
    layer = VlmRasterLayer(path, 'b')
    layer.renderer().setContrastEnhancement(None)
    layer.resampleFilter().setZoomedInResampler(resampler())
    layer.resampleFilter().setZoomedOutResampler(resampler())
    grey = block_pixels(layer.pipe().last().block(1, VlmRectangle(*extent), *size))[..., 0].astype(float)
    peer = np.clip(gdal_read(path, extent, *size, alg=alg), 0, 255)
    # the kernel works on whole grey levels; rounding alone is half a level
    assert np.abs(grey - peer).max() <= 0.5 + 1e-6


@pytest.mark.parametrize('precision', [VlmRasterProjector.Approximate, VlmRasterProjector.Exact])
def test_projector_takes_the_cell_under_the_pixel_centre(tmp_path, precision):
    a = index_array(60, 80)
    path = write_tif(tmp_path / 'utm.tif', [a], gdal.GDT_Int32, geotransform=(500000.0, 1000.0, 0, 5000000.0, 0, -1000.0))
    layer = VlmRasterLayer(path, 'u')
    projector = VlmRasterProjector()
    projector.setInput(layer.dataProvider())
    projector.setPrecision(precision)
    projector.setCrs(layer.crs(), VlmCoordinateReferenceSystem('EPSG:4326'))
    extent = (15.05, 44.6, 16.1, 45.17)
    ours = values(projector.block(1, VlmRectangle(*extent), 90, 70))
    peer = gdal_read(path, extent, 90, 70, crs='EPSG:4326')
    if precision == VlmRasterProjector.Exact:
        assert np.array_equal(ours, peer)
    else:
        # interpolated positions: another cell only next to a cell edge
        assert_within_approximation(path, 'EPSG:4326', extent, 90, 70, ours, peer, NO_DATA)
    assert (peer != NO_DATA).sum() > 3000 and (peer == NO_DATA).any()
    # a block of no pixels is none
    assert not projector.block(1, VlmRectangle(*extent), 0, 0).isValid()
