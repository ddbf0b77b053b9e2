"""Drawing raster layers: view ports, tile iterators and drawers, the layer's draw, preview and
palette images, and its map renderer with reprojection on the fly."""

import gc

import numpy as np
import pytest
from osgeo import gdal
from PyQt5.QtCore import QCoreApplication, QSize, Qt
from PyQt5.QtGui import QColor, QGuiApplication, QImage, QPainter

from rasterutil import image_pixels, render_layer, write_tif
from velm._core import (VlmCoordinateReferenceSystem, VlmCoordinateTransform, VlmCoordinateTransformContext,
                        VlmMapToPixel, VlmPointXY, VlmRasterDrawer, VlmRasterIterator, VlmRasterLayer,
                        VlmRasterViewPort, VlmRectangle, VlmRenderContext, VlmSingleBandGrayRenderer)


@pytest.fixture
def gray_layer(tmp_path):
    """A 20 x 10 Byte raster of 1 m cells at (0, 0)-(20, 10): cell (r, c) holds c * 10 + r."""
    a = (np.arange(20)[None, :] * 10 + np.arange(10)[:, None]).astype(np.uint8)
    path = write_tif(tmp_path / 'g.tif', [a], gdal.GDT_Byte, geotransform=(0, 1, 0, 10, 0, -1), epsg=32633)
    layer = VlmRasterLayer(path, 'g')
    assert layer.isValid()
    layer.renderer().setContrastEnhancement(None)     # gray = value
    return layer, a


def test_view_port_fields():
    vp = VlmRasterViewPort()
    assert (vp.mWidth, vp.mHeight, vp.mSrcDatumTransform) == (0, 0, 0)
    assert (vp.mTopLeftPoint.x(), vp.mBottomRightPoint.y()) == (0, 0)
    assert vp.mDrawnExtent.xMaximum() == 0 and not vp.mSrcCRS.isValid() and not vp.mDestCRS.isValid()
    vp.mTopLeftPoint.setX(7)                          # refers to the view port's own point
    assert vp.mTopLeftPoint.x() == 7
    vp.mWidth = 12
    vp.mDrawnExtent = VlmRectangle(1, 2, 3, 4)
    c = VlmRasterViewPort(vp)
    assert (c.mWidth, c.mTopLeftPoint.x(), c.mDrawnExtent.yMaximum()) == (12, 7, 4)
    with pytest.raises(TypeError):
        vp.mWidth = 'wide'
    assert vp.mWidth == 12


def test_iterator_reads_tiles_no_larger_than_the_maxima(gray_layer):
    layer, a = gray_layer
    assert VlmRasterIterator.DEFAULT_MAXIMUM_TILE_WIDTH == 2000 == VlmRasterIterator.DEFAULT_MAXIMUM_TILE_HEIGHT
    with pytest.raises(AttributeError):
        VlmRasterIterator(None).DEFAULT_MAXIMUM_TILE_WIDTH = 3
    provider = layer.dataProvider()
    it = VlmRasterIterator(input=provider)
    assert it.input() is provider
    it.setMaximumTileWidth(0)
    assert it.maximumTileWidth() == 0
    it.setMaximumTileWidth(8)
    it.setMaximumTileHeight(4)
    it.startRasterRead(1, 20, 10, layer.extent())
    got = np.zeros((10, 20))
    parts = 0
    while True:
        ok, cols, rows, block, left, top = it.readNextRasterPart(1)
        if not ok:
            break
        parts += 1
        assert cols <= 8 and rows <= 4 and block.width() == cols
        for r in range(rows):
            for c in range(cols):
                got[top + r, left + c] = block.value(r, c)
    assert parts == 9 and np.array_equal(got, a)
    assert it.readNextRasterPart(1)[0] is False
    it.startRasterRead(1, 20, 10, layer.extent())
    it.stopRasterRead(1)
    assert it.readNextRasterPart(1)[0] is False
    copy = VlmRasterIterator(it)
    assert copy.maximumTileHeight() == 4 and copy.input() is provider


def test_drawer_and_layer_draw_at_the_view_port(gray_layer):
    layer, a = gray_layer
    image = QImage(30, 20, QImage.Format_ARGB32)
    image.fill(QColor(255, 0, 0))
    vp = VlmRasterViewPort()
    vp.mTopLeftPoint = VlmPointXY(5, 3)
    vp.mBottomRightPoint = VlmPointXY(25, 13)
    vp.mWidth, vp.mHeight = 20, 10
    vp.mDrawnExtent = layer.extent()
    painter = QPainter(image)
    layer.draw(painter, vp)
    painter.end()
    px = image_pixels(image)
    assert np.array_equal(px[3:13, 5:25, 0], a)
    assert np.all(px[:3, :, 1] == 0) and np.all(px[:, :5, 1] == 0)        # red outside
    # A drawer over the last stage draws the same; with None arguments nothing happens.
    it = VlmRasterIterator(layer.pipe().last())
    it.setMaximumTileWidth(7)
    image2 = QImage(30, 20, QImage.Format_ARGB32)
    image2.fill(QColor(255, 0, 0))
    painter = QPainter(image2)
    VlmRasterDrawer(it).draw(painter, vp, None)
    VlmRasterDrawer(None).draw(painter, vp, None)
    VlmRasterDrawer(VlmRasterDrawer(it)).draw(None, None, None)
    painter.end()
    assert np.array_equal(image_pixels(image2), px)
    layer.draw(None, None, None)


def test_preview_image(gray_layer):
    layer, a = gray_layer
    image = layer.previewAsImage(QSize(10, 10))
    assert image.size() == QSize(10, 10) and image.format() == QImage.Format_ARGB32_Premultiplied
    px = image_pixels(image)
    # 20 x 10 map units into 10 x 10 pixels: 2 units a pixel, centred in rows 3 to 7.
    assert np.all(px[:2, :, :3] == 255) and np.all(px[8:, :, :3] == 255)
    assert np.all(np.abs(px[2:7, :, 0].astype(int) - a[::2, ::2]) <= 11)   # a cell of each 2 x 2
    blue = layer.previewAsImage(QSize(4, 4), Qt.blue, QImage.Format_RGB32)
    assert blue.format() == QImage.Format_RGB32 and QColor(blue.pixel(0, 0)).getRgb() == (0, 0, 255, 255)
    assert layer.previewAsImage(QSize(0, 5)).isNull()


def test_palette_pixmap(tmp_path, gray_layer):
    app = QCoreApplication.instance()
    if app is not None and not isinstance(app, QGuiApplication):
        pytest.skip('a non-GUI application runs in this process')
    app = app or QGuiApplication([])
    layer, a = gray_layer
    white = layer.paletteAsPixmap()
    assert white.width() == 100 and QColor(white.toImage().pixel(50, 50)).getRgb() == (255, 255, 255, 255)
    p = write_tif(tmp_path / 'p.tif', [np.zeros((2, 2), np.uint8)], gdal.GDT_Byte)
    ds = gdal.Open(p, gdal.GA_Update)
    ct = gdal.ColorTable()
    ct.SetColorEntry(0, (0, 128, 0, 255))
    ct.SetColorEntry(1, (0, 0, 200, 255))
    ds.GetRasterBand(1).SetRasterColorTable(ct)
    ds = None
    pix = VlmRasterLayer(p, 'p').paletteAsPixmap(bandNumber=1).toImage()
    # GeoTIFF keeps 256 entries: 16 x 16 cells of 6.25 pixels, the first two in the top-left corner.
    assert QColor(pix.pixel(3, 3)).getRgb() == (0, 128, 0, 255) and QColor(pix.pixel(9, 3)).getRgb() == (0, 0, 200, 255)


def test_map_renderer_draws_part_of_the_layer(gray_layer):
    layer, a = gray_layer
    # Map extent 10..30 x 0..10 on 40 x 20 pixels: the layer's right half fills the left half.
    px, renderer, ok = render_layer(layer, 40, 20, VlmRectangle(10, 0, 30, 10))
    assert ok and renderer.layerId() == layer.id()
    assert np.array_equal(px[::2, 0:20:2, 0], a[:, 10:])
    assert np.all(px[:, 20:, :3] == 255)


def test_map_renderer_reprojects_on_the_fly(gray_layer):
    layer, a = gray_layer
    src = layer.crs()
    dst = VlmCoordinateReferenceSystem('EPSG:4326')
    ct = VlmCoordinateTransform(src, dst, VlmCoordinateTransformContext())
    ext = ct.transformBoundingBox(layer.extent())
    image = QImage(40, 20, QImage.Format_ARGB32)
    image.fill(QColor(255, 0, 0))
    painter = QPainter(image)
    ctx = VlmRenderContext.fromQPainter(painter)
    ctx.setCoordinateTransform(ct)
    ctx.setExtent(ext)
    ctx.setMapToPixel(VlmMapToPixel(ext.width() / 40, (ext.xMinimum() + ext.xMaximum()) / 2,
                                    (ext.yMinimum() + ext.yMaximum()) / 2, 40, 20, 0))
    r = layer.createMapRenderer(ctx)
    assert r.render()
    painter.end()
    px = image_pixels(image)
    checked = 0
    for row in range(1, 20, 3):
        for col in range(1, 40, 4):
            lon = ext.xMinimum() + (col + 0.5) * ext.width() / 40
            lat = ext.yMaximum() - (row + 0.5) * ext.width() / 40
            p = ct.transform(VlmPointXY(lon, lat), VlmCoordinateTransform.ReverseTransform)
            c, r_ = int(p.x()), int(10 - p.y())
            if 0 <= c < 20 and 0 <= r_ < 10 and px[row, col, 1] == px[row, col, 0]:
                assert abs(int(px[row, col, 0]) - int(a[r_, c])) <= 11   # the same or a neighbouring cell
                checked += 1
    assert checked > 10


def test_raster_checker_compares_cells(tmp_path):
    from velm._core import VlmRasterChecker
    a = np.arange(12, dtype=np.float32).reshape(3, 4)
    same = write_tif(tmp_path / 'a.tif', [a])
    copy = write_tif(tmp_path / 'b.tif', [a.copy()])
    b = a.copy()
    b[1, 2] = -5
    other = write_tif(tmp_path / 'c.tif', [b])
    checker = VlmRasterChecker()
    assert checker.runTest('gdal', same, 'gdal', copy)
    assert 'Test passed' in checker.report() and VlmRasterChecker(checker).report() == checker.report()
    assert not checker.runTest(verifiedKey='gdal', verifiedUri=other, expectedKey='gdal', expectedUri=same)
    assert 'differing cells' in checker.report() and '>1<' in checker.report()
    assert not checker.runTest('gdal', str(tmp_path / 'missing.tif'), 'gdal', same)
    assert 'Verified raster' in checker.report()


@pytest.fixture(scope='module')
def world_cells(tmp_path_factory):
    """A Byte raster of the whole world in EPSG:4326, 18 x 9 cells of 20 degrees: cell (r, c)
    holds 1 + r * 18 + c, every cell its own grey."""
    a = (1 + np.arange(9)[:, None] * 18 + np.arange(18)[None, :]).astype(np.uint8)
    path = write_tif(tmp_path_factory.mktemp('world') / 'w.tif', [a], gdal.GDT_Byte,
                     geotransform=(-180, 20, 0, 90, 0, -20), epsg=4326)
    app = QGuiApplication.instance() or QGuiApplication([])
    layer = VlmRasterLayer(path, 'w')
    assert layer.isValid()
    layer.renderer().setContrastEnhancement(None)     # gray = value
    return layer, a, app


def render_in(layer, crs, extent, size):
    from velm._core import VlmMapRendererSequentialJob, VlmMapSettings
    ms = VlmMapSettings()
    ms.setOutputSize(QSize(*size))
    ms.setExtent(VlmRectangle(*extent))
    ms.setDestinationCrs(VlmCoordinateReferenceSystem(crs))
    ms.setBackgroundColor(QColor(255, 0, 255))
    ms.setLayers([layer])
    job = VlmMapRendererSequentialJob(ms)
    job.start()
    job.waitForFinished()
    assert not job.errors()
    return image_pixels(job.renderedImage()), ms


@pytest.mark.parametrize('crs, extent', [
    # the square web map and a margin beyond the antimeridian on both sides
    ('EPSG:3857', (-23e6, -20037508.34, 23e6, 20037508.34)),
    # the whole disc of the Lambert azimuthal projection of Europe, corners outside it
    ('EPSG:3035', (4321000 - 13.5e6, 3210000 - 13.5e6, 4321000 + 13.5e6, 3210000 + 13.5e6)),
    # Equal Earth: the world's outline and the corners outside it
    ('EPSG:8857', (-18e6, -9e6, 18e6, 9e6)),
])
def test_map_job_draws_a_layer_reprojected_into_a_world_projection(world_cells, crs, extent):
    pyproj = pytest.importorskip('pyproj')
    layer, a, _ = world_cells
    w, h = 180, 120
    px, ms = render_in(layer, crs, extent, (w, h))
    view, mupp = ms.visibleExtent(), ms.mapUnitsPerPixel()
    inverse = pyproj.Transformer.from_crs(crs, 'EPSG:4326', always_xy=True)
    forward = pyproj.Transformer.from_crs('EPSG:4326', crs, always_xy=True)
    drawn = background = 0
    for row in range(2, h, 5):
        for col in range(2, w, 5):
            # the pixel's centre and corners, back in degrees through an independent transform
            cells = set()
            inside = True
            for dx, dy in ((0.5, 0.5), (0, 0), (1, 0), (0, 1), (1, 1)):
                x, y = view.xMinimum() + (col + dx) * mupp, view.yMaximum() - (row + dy) * mupp
                lon, lat = inverse.transform(x, y)
                back = forward.transform(lon, lat)
                ok = np.all(np.isfinite(back)) and abs(back[0] - x) < 1 and abs(back[1] - y) < 1
                if (dx, dy) == (0.5, 0.5):
                    centre_inside = ok
                if not ok:
                    inside = False
                    continue
                cells.add((min(8, int((90 - lat) // 20)), min(17, int((lon + 180) // 20))))
            r, g, b, _ = px[row, col]
            if not centre_inside:
                if not cells:
                    assert (r, g, b) == (255, 0, 255), (row, col)
                    background += 1
                continue
            if not inside:
                continue        # a pixel on the world's edge
            assert r == g == b and r in {a[c] for c in cells}, (row, col, r, cells)
            drawn += 1
    assert drawn > 100 and background > 10
