"""The EGM96 geoid heights of proj-data in the forms that other programs write them, against
osgeo.gdal and gdalwarp (-r near -et 0): rows from south to north (as netCDF conversions and
array libraries write a grid), heights below 30 m masked by gdal_translate -mask, and a rotated
geotransform over a part of the grid. Values exact: blocks, samples, statistics and the file
writer's copy; drawings reprojected into the web map by their greys and transparency."""

import os
import subprocess

import numpy as np
import pytest
from osgeo import gdal
from PyQt5.QtCore import QSize
from PyQt5.QtGui import QColor, QGuiApplication, QImage

import velm._core as core
from test_raster_realdata import BACKGROUND, grid_path
from velm._core import (VlmCoordinateReferenceSystem, VlmMapSettings, VlmPointXY, VlmRasterBandStats,
                        VlmRasterFileWriter as W, VlmRasterLayer, VlmRectangle)

gdal.UseExceptions()


@pytest.fixture(scope='module')
def forms(tmp_path_factory):
    app = QGuiApplication.instance() or QGuiApplication([b'realdata'])
    d = tmp_path_factory.mktemp('geoid-forms')
    src = gdal.Open(grid_path())
    heights = src.GetRasterBand(1).ReadAsArray()
    nodata = src.GetRasterBand(1).GetNoDataValue()
    gt = src.GetGeoTransform()
    rows, cols = heights.shape
    driver = gdal.GetDriverByName('GTiff')

    def create(name, arrays, geotransform, dtype=gdal.GDT_Float32, nd=nodata):
        ds = driver.Create(str(d / name), arrays[0].shape[1], arrays[0].shape[0], len(arrays), dtype)
        ds.SetGeoTransform(geotransform)
        ds.SetProjection(src.GetProjection())
        for i, a in enumerate(arrays):
            ds.GetRasterBand(i + 1).WriteArray(a)
            if nd is not None and i == 0:
                ds.GetRasterBand(1).SetNoDataValue(nd)
        ds = None
        return str(d / name)

    out = {}
    out['south-up'] = create('south-up.tif', [heights[::-1]], (gt[0], gt[1], 0, gt[3] + rows * gt[5], 0, -gt[5]))
    # the heights below 30 m masked, through gdal_translate -mask of a second band
    two = create('two.tif', [heights, np.where(heights < 30, 0, 255).astype(np.float32)], gt, nd=None)
    out['masked'] = str(d / 'masked.tif')
    subprocess.run(['gdal_translate', '-q', '-b', '1', '-mask', '2', two, out['masked']], check=True)
    # Europe and Africa, 160 x 200 cells of a quarter degree turned by 25 degrees
    part = heights[100:260, 680:880]
    a = np.radians(25)
    out['rotated'] = create('rotated.tif', [part], (-10.0, 0.25 * np.cos(a), 0.25 * np.sin(a), 65.0, 0.25 * np.sin(a), -0.25 * np.cos(a)))
    yield out
    del app


def rgb(image):
    image = image.convertToFormat(QImage.Format_RGB888)
    ptr = image.constBits()
    ptr.setsize(image.sizeInBytes())
    rows = np.frombuffer(bytes(ptr), np.uint8).reshape(image.height(), image.bytesPerLine())
    return rows[:, :3 * image.width()].reshape(image.height(), image.width(), 3)


def own_cells(path):
    ds = gdal.Open(path)
    band = ds.GetRasterBand(1)
    return band.ReadAsArray(), band.GetMaskBand().ReadAsArray() > 0, ds.GetGeoTransform()


def warped(path, extent, width, height, crs):
    ds = gdal.Warp('', path, format='MEM', dstSRS=crs, outputBounds=extent, width=width, height=height,
                   resampleAlg='near', errorThreshold=0, dstAlpha=True, outputType=gdal.GDT_Float64)
    return ds.GetRasterBand(1).ReadAsArray(), ds.GetRasterBand(2).ReadAsArray() > 0


@pytest.mark.parametrize('form', ['south-up', 'masked', 'rotated'])
def test_values_and_copy(forms, form, tmp_path):
    path = forms[form]
    cells, valid, gt = own_cells(path)
    layer = VlmRasterLayer(path, form)
    p = layer.dataProvider()
    e = p.extent()
    extent = (e.xMinimum(), e.yMinimum(), e.xMaximum(), e.yMaximum())
    block = p.block(1, e, p.xSize(), p.ySize())
    values = np.frombuffer(bytes(block.data()), np.float32).reshape(p.ySize(), p.xSize())
    ok = ~np.array([[block.isNoData(r, c) for c in range(p.xSize())] for r in range(p.ySize())])
    wv, wok = warped(path, extent, p.xSize(), p.ySize(), 'EPSG:4326')
    assert np.array_equal(ok, wok) and np.array_equal(values[ok], wv[wok])

    rng = np.random.default_rng(7)
    for r, c in zip(rng.integers(0, cells.shape[0], 300), rng.integers(0, cells.shape[1], 300)):
        x = gt[0] + (c + 0.5) * gt[1] + (r + 0.5) * gt[2]
        y = gt[3] + (c + 0.5) * gt[4] + (r + 0.5) * gt[5]
        v, found = p.sample(VlmPointXY(x, y), 1)
        assert found == bool(valid[r, c]) and (not found or v == pytest.approx(float(cells[r, c]), abs=0)), (r, c)

    s = p.bandStatistics(1, VlmRasterBandStats.All, p.extent())
    ref = cells[valid].astype(np.float64)
    assert s.elementCount == ref.size and (s.minimumValue, s.maximumValue) == (ref.min(), ref.max())
    assert s.mean == pytest.approx(ref.mean(), rel=1e-9)

    pipe_layer = VlmRasterLayer(path, 'copy')
    pipe = pipe_layer.pipe()
    while pipe.size() > 1:
        assert pipe.remove(pipe.size() - 1)
    out = str(tmp_path / 'copy.tif')
    assert W(out).writeRaster(pipe, p.xSize(), p.ySize(), e, layer.crs()) == W.NoError
    copy = gdal.Open(out)
    band = copy.GetRasterBand(1)
    got, got_ok = band.ReadAsArray(), band.GetMaskBand().ReadAsArray() > 0
    assert np.array_equal(got_ok, wok) and np.array_equal(got[wok], wv[wok])
    if form == 'masked':
        assert band.GetMaskFlags() == gdal.GMF_PER_DATASET


@pytest.mark.parametrize('job', ['VlmMapRendererSequentialJob', 'VlmMapRendererParallelJob'])
@pytest.mark.parametrize('form', ['south-up', 'masked', 'rotated'])
def test_drawn_into_the_web_map(forms, form, job):
    path = forms[form]
    layer = VlmRasterLayer(path, form)
    ce = layer.renderer().contrastEnhancement()
    lo, hi = ce.minimumValue(), ce.maximumValue()
    ms = VlmMapSettings()
    size = (260, 230)
    ms.setOutputSize(QSize(*size))
    ms.setExtent(VlmRectangle(-2.2e6, 2.5e6, 5.0e6, 1.0e7))
    ms.setDestinationCrs(VlmCoordinateReferenceSystem('EPSG:3857'))
    ms.setBackgroundColor(QColor(*BACKGROUND))
    ms.setLayers([layer])
    j = getattr(core, job)(ms)
    j.start()
    j.waitForFinished()
    assert j.errors() == []
    if os.environ.get('VELM_REALDATA_PICTURES'):
        j.renderedImage().save(os.path.join(os.environ['VELM_REALDATA_PICTURES'], 'geoid-%s-3857.png' % form))
    px = rgb(j.renderedImage())
    v = ms.visibleExtent()
    values, valid = warped(path, (v.xMinimum(), v.yMinimum(), v.xMaximum(), v.yMaximum()), *size, 'EPSG:3857')
    assert valid.sum() > 0.2 * valid.size and (form == 'south-up' or (~valid).sum() > 0.05 * valid.size)
    background = np.all(px == BACKGROUND, axis=2)
    assert int((background == valid).sum()) <= 0.002 * valid.size
    grey = np.clip((values - lo) / (hi - lo) * 255, 0, 255)
    both = valid & ~background
    off = np.abs(px[..., 0].astype(float) - grey) > 1.01
    assert int((off & both).sum()) <= 0.002 * both.sum()
