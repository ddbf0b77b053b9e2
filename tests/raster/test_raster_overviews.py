"""A raster with overviews drawn reprojected reads the overview that GDAL's warper reads.

gdalwarp (-ovr AUTO) takes the columns of the source that 10 x 10 points over the output span
per output pixel, and reads the last overview whose factor is at most that; the cells a pixel
shows are then the overview's. The fixtures make the overviews' cells differ from the full
resolution's, so that the cells drawn tell which level was read:

- an index grid whose cells hold level * 10^8 + row * 10^4 + column, at full resolution and in
  each overview (written into the overviews directly);
- a Byte raster of random cells with overviews built by averaging.

Each is compared with `gdalwarp -r near -et 0` (gdal.Warp in the test) of the same file, extent
and size: cell for cell with exact positions, and with approximate ones (the map job's) another
cell of the same level only next to a cell edge; GDAL's block cache shows how much the drawing
read.
"""

import gc

import numpy as np
import pytest
from osgeo import gdal, osr
from PyQt5.QtCore import QSize
from PyQt5.QtGui import QColor, QGuiApplication, QImage

from warpcheck import assert_within_approximation
from velm._core import (VlmCoordinateReferenceSystem, VlmMapRendererParallelJob, VlmMapRendererSequentialJob,
                        VlmMapSettings, VlmRasterLayer, VlmRasterProjector, VlmRectangle)

gdal.UseExceptions()

N = 1024
# 8 x 8 degrees from 2 E, 42 N
GEOTRANSFORM = (2.0, 8.0 / N, 0.0, 50.0, 0.0, -8.0 / N)
FACTORS = [2, 4, 8, 16]
NO_DATA = -1


@pytest.fixture(scope='module', autouse=True)
def app():
    return QGuiApplication.instance() or QGuiApplication([b'overviews'])


def wgs84():
    s = osr.SpatialReference()
    s.ImportFromEPSG(4326)
    return s


def create(path, gdal_type, geotransform=GEOTRANSFORM, srs=None):
    ds = gdal.GetDriverByName('GTiff').Create(path, N, N, 1, gdal_type, ['TILED=YES'])
    ds.SetGeoTransform(geotransform)
    ds.SetProjection((srs or wgs84()).ExportToWkt())
    return ds


def write_index_grid(path, geotransform=GEOTRANSFORM, srs=None):
    ds = create(path, gdal.GDT_Int32, geotransform, srs)
    band = ds.GetRasterBand(1)
    band.WriteArray(np.arange(N)[:, None] * 10000 + np.arange(N)[None, :])
    ds.BuildOverviews('NEAREST', FACTORS)
    for i in range(band.GetOverviewCount()):
        ov = band.GetOverview(i)
        ov.WriteArray((i + 1) * 10 ** 8 + np.arange(ov.YSize)[:, None] * 10000 + np.arange(ov.XSize)[None, :])
    ds = None
    return path


@pytest.fixture(scope='module')
def index_grid(tmp_path_factory):
    return write_index_grid(str(tmp_path_factory.mktemp('overviews') / 'index.tif'))


@pytest.fixture(scope='module')
def index_grids(tmp_path_factory):
    """Index grids with overviews in other systems, over the same ground as the geographic one
    (2 to 10 E, 42 to 50 N): the square of N x N cells around its bounding box there."""
    folder = tmp_path_factory.mktemp('systems')
    made = {}

    def grid(crs):
        if crs not in made:
            srs = osr.SpatialReference()
            srs.SetFromUserInput(crs)
            x0, y0, x1, y1 = map_extent(crs, 2.0, 42.0, 10.0, 50.0)
            size = max(x1 - x0, y1 - y0)
            geotransform = ((x0 + x1 - size) / 2, size / N, 0.0, (y0 + y1 + size) / 2, 0.0, -size / N)
            made[crs] = write_index_grid(str(folder / (crs.replace(':', '_') + '.tif')), geotransform, srs)
        return made[crs]
    return grid


@pytest.fixture(scope='module')
def averaged(tmp_path_factory):
    path = str(tmp_path_factory.mktemp('overviews') / 'averaged.tif')
    ds = create(path, gdal.GDT_Byte)
    ds.GetRasterBand(1).WriteArray(np.random.default_rng(126).integers(0, 256, (N, N)).astype(np.uint8))
    ds.BuildOverviews('AVERAGE', FACTORS)
    ds = None
    return path


def map_extent(crs, west=3.0, south=43.0, east=9.0, north=49.0):
    """The bounding box in crs of the corners of a box in degrees."""
    src, dst = wgs84(), osr.SpatialReference()
    dst.SetFromUserInput(crs)
    for s in (src, dst):
        s.SetAxisMappingStrategy(osr.OAMS_TRADITIONAL_GIS_ORDER)
    ct = osr.CoordinateTransformation(src, dst)
    pts = [ct.TransformPoint(x, y)[:2] for x in (west, east) for y in (south, north)]
    return (min(p[0] for p in pts), min(p[1] for p in pts), max(p[0] for p in pts), max(p[1] for p in pts))


def warped(path, crs, extent, w, h, **options):
    ds = gdal.Warp('', path, format='MEM', dstSRS=crs, outputBounds=extent, width=w, height=h, resampleAlg='near',
                   errorThreshold=0, dstNodata=NO_DATA, **options)
    return ds.GetRasterBand(1).ReadAsArray().astype(np.int64)


def block_values(block, w, h):
    values = np.frombuffer(bytes(block.data()), np.int32).reshape(h, w).astype(np.int64)
    for r in range(h):
        for c in range(w):
            if block.isNoData(r, c):
                values[r, c] = NO_DATA
    return values


def level_of(values):
    """The overview level (0: full resolution) that most cells of an index grid come from."""
    return int(np.bincount((values[values >= 0] // 10 ** 8).ravel()).argmax())


# (destination, width, height, overview level gdalwarp reads): 768 source columns across the
# extent, so the columns a pixel spans are 768 / width
CASES = [
    ('EPSG:3857', 1000, 1200, 0),
    ('EPSG:3857', 300, 360, 1),
    ('EPSG:3857', 100, 120, 2),
    ('EPSG:3857', 60, 72, 3),
    ('EPSG:3857', 95, 114, 3),       # 8.08 columns a pixel: the overview of factor 8
    ('EPSG:3857', 97, 116, 2),       # 7.92: below 8 and within 0.1 of it, still the factor 4
    ('EPSG:3857', 10, 12, 4),        # beyond the last overview: the last one
    ('EPSG:3857', 60, 300, 3),       # the warper goes by the columns alone (by the rows: level 1)
    ('EPSG:3035', 160, 180, 2),      # Europe's equal-area system, turned against the grid
    ('EPSG:32631', 45, 70, 4),
]


@pytest.mark.parametrize('crs, w, h, level', CASES)
@pytest.mark.parametrize('precision', [VlmRasterProjector.Exact, VlmRasterProjector.Approximate])
def test_projector_reads_the_overview_that_gdalwarp_reads(index_grid, crs, w, h, level, precision):
    extent = map_extent(crs)
    ref = warped(index_grid, crs, extent, w, h)
    assert level_of(ref) == level
    layer = VlmRasterLayer(index_grid, 'index')
    projector = VlmRasterProjector()
    projector.setInput(layer.dataProvider())
    projector.setCrs(layer.crs(), VlmCoordinateReferenceSystem(crs))
    projector.setPrecision(precision)
    ours = block_values(projector.block(1, VlmRectangle(*extent), w, h), w, h)
    if precision == VlmRasterProjector.Exact:
        assert np.array_equal(ours, ref), (np.sum(ours != ref), level_of(ours))
    else:
        # interpolated positions: another cell of the same level only next to its cell edges
        assert level_of(ours) == level
        assert_within_approximation(index_grid, crs, extent, w, h, ours, ref, NO_DATA, overview=level - 1 if level else None)


# (source, destination): projected sources, whose positions the approximate projector now
# interpolates too, and geographic ones (WGS 84 into web Mercator by GDAL's closed form)
SYSTEMS = [('EPSG:32632', 'EPSG:3857'), ('EPSG:32632', 'EPSG:4326'), ('EPSG:3035', 'EPSG:3857'),
           ('EPSG:3035', 'EPSG:4326'), ('EPSG:4258', 'EPSG:3857'), ('EPSG:4258', 'EPSG:4326'),
           ('EPSG:4326', 'EPSG:3857')]


@pytest.mark.parametrize('w', [900, 150])        # under a column a pixel, and 3 to 5: full resolution, an overview
@pytest.mark.parametrize('source, crs', SYSTEMS)
def test_approximate_positions_of_any_source_are_gdalwarps_but_next_to_cell_edges(index_grid, index_grids, source, crs, w):
    """The approximate projector shows gdalwarp -r near -et 0's cell of the level gdalwarp reads,
    but where a pixel's exact position lies within the approximation's tolerance of an edge of
    that level's cells; the exact projector shows gdalwarp's cell everywhere."""
    path = index_grid if source == 'EPSG:4326' else index_grids(source)
    extent = map_extent(crs)
    h = int(w * 1.2)
    ref = warped(path, crs, extent, w, h)
    level = level_of(ref)
    assert (level > 0) == (w == 150)
    layer = VlmRasterLayer(path, 'index')
    projector = VlmRasterProjector()
    projector.setInput(layer.dataProvider())
    projector.setCrs(layer.crs(), VlmCoordinateReferenceSystem(crs))
    projector.setPrecision(VlmRasterProjector.Exact)
    assert np.array_equal(block_values(projector.block(1, VlmRectangle(*extent), w, h), w, h), ref)
    projector.setPrecision(VlmRasterProjector.Approximate)
    ours = block_values(projector.block(1, VlmRectangle(*extent), w, h), w, h)
    assert level_of(ours) == level
    share = assert_within_approximation(path, crs, extent, w, h, ours, ref, NO_DATA, overview=level - 1 if level else None)
    assert share > 0.98


def draw(layer, crs, extent, w, h, job_class=VlmMapRendererSequentialJob):
    ms = VlmMapSettings()
    ms.setOutputSize(QSize(w, h))
    ms.setExtent(VlmRectangle(*extent))
    ms.setDestinationCrs(VlmCoordinateReferenceSystem(crs))
    ms.setBackgroundColor(QColor(255, 0, 255))
    ms.setLayers([layer])
    job = job_class(ms)
    job.start()
    job.waitForFinished()
    assert not job.errors()
    image = job.renderedImage().convertToFormat(QImage.Format_RGBA8888)
    ptr = image.constBits()
    ptr.setsize(image.sizeInBytes())
    v = ms.visibleExtent()
    shown = (v.xMinimum(), v.yMinimum(), v.xMaximum(), v.yMaximum())
    return np.frombuffer(bytes(ptr), np.uint8).reshape(h, w, 4).astype(np.int64), shown


@pytest.mark.parametrize('job_class', [VlmMapRendererSequentialJob, VlmMapRendererParallelJob])
# the overview read: 768 columns over 150 pixels take the factor 4 (the second), over 90 the factor 8
@pytest.mark.parametrize('crs, w, h, overview', [('EPSG:3857', 150, 180, 1), ('EPSG:3035', 90, 100, 2)])
def test_map_job_draws_the_averaged_overview_that_gdalwarp_reads(averaged, crs, w, h, overview, job_class):
    layer = VlmRasterLayer(averaged, 'averaged')
    layer.renderer().setContrastEnhancement(None)     # grey = value
    px, shown = draw(layer, crs, map_extent(crs), w, h, job_class)
    ref = warped(averaged, crs, shown, w, h, outputType=gdal.GDT_Int16)
    full = warped(averaged, crs, shown, w, h, outputType=gdal.GDT_Int16, overviewLevel='NONE')
    inside = ref != NO_DATA
    assert inside.mean() > 0.9 and np.all(px[..., 0] == px[..., 2])
    # the map job's positions are approximate: another cell only next to the overview's cell edges
    ours = np.where(px[..., 1] == px[..., 0], px[..., 0], NO_DATA)      # the background is magenta
    assert_within_approximation(averaged, crs, shown, w, h, ours, ref, NO_DATA, overview=overview)
    # averaged cells are not the full resolution's: the drawing tells the level read
    assert np.mean(full[inside] == ref[inside]) < 0.2


def test_reprojected_drawing_reads_only_the_overviews_blocks(averaged):
    """The drawing reads the overview's blocks into GDAL's cache, not the raster's."""
    gc.collect()        # the layers of other tests close their data sets (and free their blocks) now
    layer = VlmRasterLayer(averaged, 'averaged')
    crs = 'EPSG:3857'
    before = gdal.GetCacheUsed()
    # 768 columns over 30 pixels: the 64 x 64 cells of the overview of factor 16, one block
    draw(layer, crs, map_extent(crs), 30, 36)
    used = gdal.GetCacheUsed() - before
    assert 0 < used <= 2 * 256 * 256, used
