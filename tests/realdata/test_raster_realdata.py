"""A real public raster on the main road: the EGM96 geoid heights of the whole world as a
15-minute grid (PROJ's proj-data), opened through the "gdal" provider, its statistics and
values against osgeo.gdal and numpy, and drawn by the map rendering job in its own system and
reprojected into world projections, every checked pixel against the grid cells that its
footprint reaches through an independent reverse transform."""

import os

import numpy as np
import pytest
from osgeo import gdal, osr
from PyQt5.QtCore import QSize
from PyQt5.QtGui import QColor, QGuiApplication, QImage

from velm._core import (Velm, VlmCoordinateReferenceSystem, VlmMapRendererSequentialJob, VlmMapSettings, VlmPointXY,
                        VlmRasterBandStats, VlmRasterLayer, VlmRectangle)

gdal.UseExceptions()

GRID = 'egm96_15.gtx'
BACKGROUND = (255, 0, 255)


def grid_path():
    for folder in [os.environ.get('PROJ_DATA', ''), os.environ.get('PROJ_LIB', '')] + list(osr.GetPROJSearchPaths()):
        if folder and os.path.isfile(os.path.join(folder, GRID)):
            return os.path.join(folder, GRID)
    pytest.skip('%s (Debian package proj-data) is not installed' % GRID)


@pytest.fixture(scope='module')
def geoid():
    """(layer, the band as a masked array, the geotransform), read independently with osgeo.gdal."""
    app = QGuiApplication.instance() or QGuiApplication([b'realdata'])
    path = grid_path()
    ds = gdal.Open(path)
    band = ds.GetRasterBand(1)
    heights = np.ma.masked_equal(band.ReadAsArray().astype(np.float64), band.GetNoDataValue())
    layer = VlmRasterLayer(path, 'egm96')
    assert layer.isValid()
    yield layer, heights, ds.GetGeoTransform()
    del app


def test_open(geoid):
    layer, heights, gt = geoid
    p = layer.dataProvider()
    assert (layer.width(), layer.height()) == (1440, 721) == heights.shape[::-1]
    assert layer.bandCount() == 1 and p.dataType(1) == Velm.DataType.Float32
    assert layer.crs().authid() == 'EPSG:4326' and layer.crs().isGeographic()
    e = layer.extent()
    assert (e.xMinimum(), e.yMaximum()) == (gt[0], gt[3])
    assert (e.width(), e.height()) == (1440 * gt[1], -721 * gt[5]) == (360.0, 180.25)
    assert p.sourceHasNoDataValue(1) and p.sourceNoDataValue(1) == pytest.approx(-88.8888)


def test_statistics_against_numpy(geoid):
    layer, heights, _ = geoid
    s = layer.dataProvider().bandStatistics(1, VlmRasterBandStats.All)
    assert s.elementCount == heights.count()
    assert s.minimumValue == pytest.approx(heights.min()) and s.maximumValue == pytest.approx(heights.max())
    assert s.mean == pytest.approx(heights.mean(), rel=1e-9)
    assert s.stdDev == pytest.approx(heights.std(), rel=1e-9)
    # The known extremes of the geoid: about -107 m south of India, +85 m over New Guinea.
    assert -108 < s.minimumValue < -105 and 84 < s.maximumValue < 87


def cell_centre(gt, row, col):
    return gt[0] + (col + 0.5) * gt[1], gt[3] + (row + 0.5) * gt[5]


def test_sampled_values(geoid):
    layer, heights, gt = geoid
    p = layer.dataProvider()
    low = np.unravel_index(np.argmin(heights), heights.shape)
    high = np.unravel_index(np.argmax(heights), heights.shape)
    lon, lat = cell_centre(gt, *low)
    assert 60 < lon < 90 and -10 < lat < 20          # the Indian Ocean low
    lon, lat = cell_centre(gt, *high)
    assert 130 < lon < 160 and -15 < lat < 5         # the New Guinea high
    for row, col in [low, high, (360, 720), (100, 1439), (0, 0), (720, 5)]:
        value, ok = p.sample(VlmPointXY(*cell_centre(gt, row, col)), 1)
        assert ok and value == pytest.approx(heights[row, col], abs=1e-4)
    assert not p.sample(VlmPointXY(0, 95), 1)[1]     # beyond the pole


def render(layer, crs, extent, size):
    ms = VlmMapSettings()
    ms.setOutputSize(QSize(*size))
    ms.setExtent(VlmRectangle(*extent))
    ms.setDestinationCrs(VlmCoordinateReferenceSystem(crs))
    ms.setBackgroundColor(QColor(*BACKGROUND))
    ms.setLayers([layer])
    job = VlmMapRendererSequentialJob(ms)
    job.start()
    job.waitForFinished()
    assert not job.errors()
    image = job.renderedImage().convertToFormat(QImage.Format_RGB888)
    if os.environ.get('VELM_REALDATA_PICTURES'):
        image.save(os.path.join(os.environ['VELM_REALDATA_PICTURES'], 'egm96-%s.png' % crs.replace(':', '_')))
    ptr = image.constBits()
    ptr.setsize(image.sizeInBytes())
    rows = np.frombuffer(bytes(ptr), np.uint8).reshape(image.height(), image.bytesPerLine())
    return rows[:, :3 * image.width()].reshape(image.height(), image.width(), 3), ms


def stretched(layer, values):
    """Greys of the layer's renderer: its contrast enhancement stretches min..max to 0..255."""
    ce = layer.renderer().contrastEnhancement()
    lo, hi = ce.minimumValue(), ce.maximumValue()
    return np.clip((np.asarray(values) - lo) / (hi - lo) * 255, 0, 255)


@pytest.mark.parametrize('crs, extent, size', [
    # its own system: the whole world, and New Guinea at the grid's own resolution
    ('EPSG:4326', (-180, -90, 180, 90), (360, 180)),
    ('EPSG:4326', (130, -15, 160, 5), (120, 80)),
    # the square web map with a margin beyond the antimeridian
    ('EPSG:3857', (-22e6, -20037508.34, 22e6, 20037508.34), (220, 200)),
    # Equal Earth, its outline and the corners outside it
    ('EPSG:8857', (-18e6, -9e6, 18e6, 9e6), (360, 180)),
    # the Lambert azimuthal projection of Europe: its whole disc
    ('EPSG:3035', (4321000 - 13.5e6, 3210000 - 13.5e6, 4321000 + 13.5e6, 3210000 + 13.5e6), (240, 240)),
])
def test_drawn_pixels_against_the_grid(geoid, crs, extent, size):
    pyproj = pytest.importorskip('pyproj')
    layer, heights, gt = geoid
    px, ms = render(layer, crs, extent, size)
    view, mupp = ms.visibleExtent(), ms.mapUnitsPerPixel()
    inverse = pyproj.Transformer.from_crs(crs, 'EPSG:4326', always_xy=True)
    forward = pyproj.Transformer.from_crs('EPSG:4326', crs, always_xy=True)
    w, h = size
    offsets = np.array([(0.5, 0.5)] + [(dx, dy) for dx in (-1, 0.5, 2) for dy in (-1, 0.5, 2)])
    drawn = background = 0
    for row in range(1, h, 3):
        for col in range(1, w, 3):
            xs = view.xMinimum() + (col + offsets[:, 0]) * mupp
            ys = view.yMaximum() - (row + offsets[:, 1]) * mupp
            lon, lat = inverse.transform(xs, ys)
            bx, by = forward.transform(lon, lat)
            ok = np.isfinite(bx) & (np.abs(bx - xs) < 1) & (np.abs(by - ys) < 1)
            colour = tuple(px[row, col])
            if not ok[0]:
                if not ok.any():
                    assert colour == BACKGROUND, (row, col)
                    background += 1
                continue
            if not ok.all() or np.ptp(lon) > 30:
                continue                    # on the world's edge or at a pole
            c0 = int(np.floor((lon.min() - gt[0]) / gt[1]))
            c1 = int(np.floor((lon.max() - gt[0]) / gt[1]))
            r0 = max(0, int(np.floor((lat.max() - gt[3]) / gt[5])))
            r1 = min(720, int(np.floor((lat.min() - gt[3]) / gt[5])))
            window = heights.take(range(c0, c1 + 1), axis=1, mode='wrap')[r0:r1 + 1]
            grey = stretched(layer, [window.min(), window.max()])
            assert colour[0] == colour[1] == colour[2], (row, col, colour)
            assert grey[0] - 1 <= colour[0] <= grey[1] + 1, (row, col, colour, grey)
            drawn += 1
    assert drawn > 300
    if crs != 'EPSG:4326':
        assert background > 20
