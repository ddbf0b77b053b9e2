"""Rasters in the forms that GDAL's tools and array libraries write, against osgeo.gdal and
gdalwarp (-r near -et 0): south-up and west-running geotransforms, mask bands (internal, an
external .msk, gdal_translate -mask), an RGBA file's alpha band, and a rotated geotransform.

Every form holds the same 15 x 12 cells of 100 m (values 1 to 180, one a cell) over the same
ground in UTM 33N, some masked. For each form: a block of the provider, samples at every cell
centre, statistics and histogram, drawings by both map jobs in the raster's own system and
reprojected, and the file writer's copy read back with osgeo.gdal.
"""

import os
import subprocess

import numpy as np
import pytest
from osgeo import gdal
from PyQt5.QtCore import QSize
from PyQt5.QtGui import QColor, QGuiApplication

import velm._core as core
from rasterutil import data_layer, image_pixels, srs_wkt, write_tif
from warpcheck import assert_within_approximation
from velm._core import (VlmCoordinateReferenceSystem, VlmMapSettings, VlmPointXY, VlmRaster, VlmRasterBandStats,
                        VlmRasterFileWriter as W, VlmRasterLayer, VlmRectangle)

gdal.UseExceptions()

ROWS, COLS = 12, 15
X0, Y0, RES = 500000.0, 4500000.0, 100.0
CELLS = (1 + np.arange(ROWS * COLS)).reshape(ROWS, COLS).astype(np.uint8)
# masked cells: a diagonal pattern and a block in the middle
MASK = np.where(((np.arange(ROWS)[:, None] * 3 + np.arange(COLS)[None, :]) % 4 == 0)
                | ((np.arange(ROWS)[:, None] // 4 == 1) & (np.arange(COLS)[None, :] // 5 == 1)), 0, 255).astype(np.uint8)
BACKGROUND = (255, 0, 255)
NORTH_UP = (X0, RES, 0.0, Y0, 0.0, -RES)
ANGLE = np.radians(20)
ROTATED = (X0, RES * np.cos(ANGLE), RES * np.sin(ANGLE), Y0, RES * np.sin(ANGLE), -RES * np.cos(ANGLE))


@pytest.fixture(scope='module', autouse=True)
def app():
    return QGuiApplication.instance() or QGuiApplication([b'forms'])


def write(path, cells, gt, mask=None, internal=True, bands=None):
    """A Byte GeoTIFF of cells (and more bands) with geotransform gt and, given, a per-data-set mask."""
    arrays = [cells] + list(bands or [])
    ds = gdal.GetDriverByName('GTiff').Create(str(path), COLS, ROWS, len(arrays), gdal.GDT_Byte)
    ds.SetGeoTransform(gt)
    ds.SetProjection(srs_wkt(32633))
    for i, a in enumerate(arrays):
        ds.GetRasterBand(i + 1).WriteArray(a)
    if mask is not None:
        gdal.SetConfigOption('GDAL_TIFF_INTERNAL_MASK', 'YES' if internal else 'NO')
        try:
            ds.CreateMaskBand(gdal.GMF_PER_DATASET)
        finally:
            gdal.SetConfigOption('GDAL_TIFF_INTERNAL_MASK', None)
        ds.GetRasterBand(1).GetMaskBand().WriteArray(mask)
    ds = None
    return str(path)


def make(form, d):
    """The file of a form, made as the tools make it."""
    path = d / (form + '.tif')
    if form == 'north-up':
        return write(path, CELLS, NORTH_UP)
    if form == 'south-up':
        # rows from south to north, the positive y pixel size of netCDF conversions
        return write(path, CELLS[::-1], (X0, RES, 0, Y0 - ROWS * RES, 0, RES))
    if form == 'west-x':
        return write(path, CELLS[:, ::-1], (X0 + COLS * RES, -RES, 0, Y0, 0, -RES))
    if form == 'both-flipped':
        return write(path, CELLS[::-1, ::-1], (X0 + COLS * RES, -RES, 0, Y0 - ROWS * RES, 0, RES))
    if form == 'mask-internal':
        return write(path, CELLS, NORTH_UP, MASK)
    if form == 'mask-external':
        out = write(path, CELLS, NORTH_UP, MASK, internal=False)
        assert os.path.exists(out + '.msk')
        return out
    if form == 'translate-mask':
        two = write(d / 'two-bands.tif', CELLS, NORTH_UP, bands=[MASK])
        subprocess.run(['gdal_translate', '-q', '-b', '1', '-mask', '2', two, str(path)], check=True)
        return str(path)
    if form == 'south-up-mask':
        return write(path, CELLS[::-1], (X0, RES, 0, Y0 - ROWS * RES, 0, RES), MASK[::-1])
    if form == 'rotated':
        return write(path, CELLS, ROTATED)
    if form == 'rotated-mask':
        return write(path, CELLS, ROTATED, MASK)
    raise AssertionError(form)


FORMS = ['north-up', 'south-up', 'west-x', 'both-flipped', 'mask-internal', 'mask-external', 'translate-mask',
         'south-up-mask', 'rotated', 'rotated-mask']
MASKED = {'mask-internal', 'mask-external', 'translate-mask', 'south-up-mask', 'rotated-mask'}


@pytest.fixture(scope='module')
def files(tmp_path_factory):
    d = tmp_path_factory.mktemp('forms')
    return {form: make(form, d) for form in FORMS}


def warped(path, extent, width, height, crs='EPSG:32633'):
    """gdalwarp's cells (-r near -et 0) on the grid: (values, valid)."""
    ds = gdal.Warp('', path, format='MEM', dstSRS=crs, outputBounds=extent, width=width, height=height,
                   resampleAlg='near', errorThreshold=0, dstAlpha=True)
    return ds.GetRasterBand(1).ReadAsArray(), ds.GetRasterBand(2).ReadAsArray() > 0


def gdal_cells(path):
    """The form's own cells and their validity as osgeo.gdal reads them (GetMaskBand)."""
    ds = gdal.Open(path)
    band = ds.GetRasterBand(1)
    return band.ReadAsArray(), band.GetMaskBand().ReadAsArray() > 0, ds.GetGeoTransform(), band.GetMaskFlags()


def block_values(block):
    w, h = block.width(), block.height()
    values = np.frombuffer(bytes(block.data()), dtype=np.uint8).reshape(h, w)
    nodata = np.array([[block.isNoData(r, c) for c in range(w)] for r in range(h)], bool)
    return values, ~nodata


def gray_layer(path):
    layer = VlmRasterLayer(path, 'form')
    assert layer.isValid()
    layer.renderer().setContrastEnhancement(None)        # grey = cell value
    return layer


def draw(layer, crs, extent, size, job='VlmMapRendererSequentialJob', name=None):
    ms = VlmMapSettings()
    ms.setOutputSize(QSize(*size))
    ms.setExtent(VlmRectangle(*extent))
    ms.setDestinationCrs(VlmCoordinateReferenceSystem(crs))
    ms.setBackgroundColor(QColor(*BACKGROUND))
    ms.setLayers([layer])
    j = getattr(core, job)(ms)
    j.start()
    j.waitForFinished()
    assert j.errors() == []
    if name and os.environ.get('VELM_TEST_PICTURES'):
        j.renderedImage().save(os.path.join(os.environ['VELM_TEST_PICTURES'], name + '.png'))
    v = ms.visibleExtent()                               # the extent widened to square pixels
    return image_pixels(j.renderedImage()), (v.xMinimum(), v.yMinimum(), v.xMaximum(), v.yMaximum())


def drawn_mismatches(px, values, valid):
    """Pixels whose colour is not gdalwarp's: its cell's grey where it has one, the background elsewhere."""
    return int((drawn_cells(px) != np.where(valid, values, -1)).sum())


def drawn_cells(px):
    """The cell value that each pixel's grey shows, -1 for the background, -2 for any other colour."""
    grey = (px[..., 0] == px[..., 1]) & (px[..., 1] == px[..., 2]) & (px[..., 3] == 255)
    background = np.all(px[..., :3] == BACKGROUND, axis=2)
    return np.where(grey, px[..., 0].astype(np.int64), np.where(background, -1, -2))


@pytest.mark.parametrize('form', FORMS)
def test_block_sample_and_statistics_are_gdals(files, form):
    path = files[form]
    cells, valid, gt, flags = gdal_cells(path)
    assert (form in MASKED) == (flags == gdal.GMF_PER_DATASET)
    layer = gray_layer(path)
    p = layer.dataProvider()

    # a block of the provider's grid is gdalwarp's view of the cells on it
    e = p.extent()
    extent = (e.xMinimum(), e.yMinimum(), e.xMaximum(), e.yMaximum())
    values, ok = block_values(p.block(1, e, p.xSize(), p.ySize()))
    wv, wok = warped(path, extent, p.xSize(), p.ySize())
    assert np.array_equal(ok, wok)
    assert np.array_equal(values[ok], wv[wok])
    if 'rotated' not in form:
        assert extent == (X0, Y0 - ROWS * RES, X0 + COLS * RES, Y0)
        expected_valid = MASK > 0 if form in MASKED else np.ones_like(MASK, bool)
        assert np.array_equal(ok, expected_valid) and np.array_equal(values[ok], CELLS[ok])

    # samples and identify at every cell centre: gdallocationinfo's cell, none where masked
    for r in range(ROWS):
        for c in range(COLS):
            x = gt[0] + (c + 0.5) * gt[1] + (r + 0.5) * gt[2]
            y = gt[3] + (c + 0.5) * gt[4] + (r + 0.5) * gt[5]
            v, found = p.sample(VlmPointXY(x, y), 1)
            assert found == bool(valid[r, c]), (r, c)
            if found:
                assert v == cells[r, c], (r, c)
            res = p.identify(VlmPointXY(x, y), VlmRaster.IdentifyFormatValue).results()
            assert res[1] == (float(cells[r, c]) if valid[r, c] else None)

    # statistics and histogram of the valid cells
    s = p.bandStatistics(1, VlmRasterBandStats.All, p.extent())
    ref = cells[valid].astype(float)
    assert s.elementCount == ref.size
    assert (s.minimumValue, s.maximumValue) == (ref.min(), ref.max())
    assert s.mean == pytest.approx(ref.mean())
    h = p.histogram(1, 180, 0.5, 180.5)
    assert h.histogramVector == np.histogram(ref, bins=180, range=(0.5, 180.5))[0].tolist()


# destination systems with extents around the ground of the cells (a margin, not aligned to them)
DRAWS = [
    ('EPSG:32633', (X0 - 137.0, Y0 - 1311.0, X0 + 1911.0, Y0 + 611.0), (211, 167)),
    ('EPSG:3857', (1669600.0, 4958500.0, 1672100.0, 4961700.0), (163, 211)),
    ('EPSG:4326', (14.9973, 40.6331, 15.0241, 40.6563), (197, 173)),
]


@pytest.mark.parametrize('job', ['VlmMapRendererSequentialJob', 'VlmMapRendererParallelJob'])
@pytest.mark.parametrize('crs, extent, size', DRAWS, ids=[d[0] for d in DRAWS])
@pytest.mark.parametrize('form', FORMS)
def test_drawing_is_gdalwarps(files, form, crs, extent, size, job):
    path = files[form]
    layer = gray_layer(path)
    px, shown = draw(layer, crs, extent, size, job, name='%s-%s' % (form, crs.replace(':', '_')))
    values, valid = warped(path, shown, *size, crs=crs)
    assert valid.sum() > 0.2 * valid.size and (~valid).sum() > 0.1 * valid.size
    if crs == 'EPSG:32633':
        assert drawn_mismatches(px, values, valid) == 0
    else:
        # reprojected through approximate positions: another cell only next to a cell edge
        assert_within_approximation(path, crs, shown, size[0], size[1], drawn_cells(px), np.where(valid, values, -1), -1)


@pytest.mark.parametrize('form', FORMS)
def test_copy_is_gdals(files, form, tmp_path):
    path = files[form]
    layer = data_layer(path)
    p = layer.dataProvider()
    out = str(tmp_path / 'copy.tif')
    assert W(out).writeRaster(layer.pipe(), p.xSize(), p.ySize(), layer.extent(), layer.crs()) == W.NoError
    e = layer.extent()
    values, valid = warped(path, (e.xMinimum(), e.yMinimum(), e.xMaximum(), e.yMaximum()), p.xSize(), p.ySize())
    ds = gdal.Open(out)
    band = ds.GetRasterBand(1)
    got, got_valid = band.ReadAsArray(), band.GetMaskBand().ReadAsArray() > 0
    assert np.array_equal(got_valid, valid) and np.array_equal(got[valid], values[valid])
    if form in MASKED and 'rotated' not in form:
        # the mask goes over as a mask, inside the GeoTIFF
        assert band.GetMaskFlags() == gdal.GMF_PER_DATASET and not os.path.exists(out + '.msk')
        assert band.GetNoDataValue() is None


@pytest.mark.parametrize('form', ['north-up', 'mask-internal', 'south-up'])
@pytest.mark.parametrize('fmt, options', [('COG', ['COMPRESS=DEFLATE']), ('PNG', []), ('GTiff', [])])
def test_copy_into_formats_that_only_copy(files, form, fmt, options, tmp_path):
    assert fmt in [f.driverName for f in W.supportedFiltersAndFormats()]
    path = files[form]
    layer = data_layer(path)
    out = str(tmp_path / ('copy.' + ('png' if fmt == 'PNG' else 'tif')))
    w = W(out)
    w.setOutputFormat(fmt)
    w.setCreateOptions(options)
    assert w.writeRaster(layer.pipe(), COLS, ROWS, layer.extent(), layer.crs()) == W.NoError
    assert sorted(os.listdir(tmp_path)) == sorted(f for f in os.listdir(tmp_path) if f.startswith('copy.'))
    assert not [f for f in os.listdir(tmp_path) if '.copy.tif' in f]
    ds = gdal.Open(out)
    assert ds.GetDriver().ShortName == ('PNG' if fmt == 'PNG' else 'GTiff')
    if fmt == 'COG':
        assert ds.GetMetadataItem('LAYOUT', 'IMAGE_STRUCTURE') == 'COG'
        assert ds.GetMetadataItem('COMPRESSION', 'IMAGE_STRUCTURE') == 'DEFLATE'
    assert ds.GetGeoTransform() == pytest.approx(NORTH_UP)
    band = ds.GetRasterBand(1)
    got = band.ReadAsArray()
    valid = band.GetMaskBand().ReadAsArray() > 0
    expected_valid = MASK > 0 if form in MASKED else np.ones_like(MASK, bool)
    assert np.array_equal(valid, expected_valid) and np.array_equal(got[valid], CELLS[valid])
    if form in MASKED:
        # a mask where the format holds one, a no-data value elsewhere
        assert band.GetMaskFlags() == (gdal.GMF_NODATA if fmt == 'PNG' else gdal.GMF_PER_DATASET)


def test_rgba_alpha_band_is_the_default_renderers(tmp_path):
    alpha = np.where(MASK > 0, 255, 0).astype(np.uint8)
    path = write(tmp_path / 'rgba.tif', CELLS, NORTH_UP, bands=[CELLS, CELLS, alpha])
    ds = gdal.Open(path, gdal.GA_Update)
    for i, ci in enumerate([gdal.GCI_RedBand, gdal.GCI_GreenBand, gdal.GCI_BlueBand, gdal.GCI_AlphaBand]):
        ds.GetRasterBand(i + 1).SetColorInterpretation(ci)
    ds = None
    layer = VlmRasterLayer(path, 'rgba')
    assert layer.renderer().alphaBand() == 4
    for crs, extent, size in DRAWS[:2]:
        px, shown = draw(layer, crs, extent, size, name='rgba-' + crs.replace(':', '_'))
        _, valid = warped(path, shown, *size, crs=crs)
        # gdalwarp takes the alpha band as the cells' alpha: transparent cells show the background
        background = np.all(px[..., :3] == BACKGROUND, axis=2)
        assert int((background == valid).sum()) == 0
        assert valid.sum() > 0.2 * valid.size


@pytest.mark.parametrize('form', ['north-up', 'south-up', 'west-x', 'both-flipped'])
def test_flipped_raster_seen_whole_at_a_fraction_of_its_cells(tmp_path, form):
    """Far more cells than pixels (GDAL's own decimating read, turned round for a flipped file):
    each pixel holds the cell that contains its centre through the file's own geotransform."""
    rows, cols = 2400, 3000
    a = np.random.default_rng(126).integers(1, 255, (rows, cols), dtype=np.uint8)
    x0, y0, res = 500000.0, 4500000.0, 10.0
    flip_rows, flip_cols = form in ('south-up', 'both-flipped'), form in ('west-x', 'both-flipped')
    cells = a[::-1] if flip_rows else a
    cells = np.ascontiguousarray(cells[:, ::-1] if flip_cols else cells)
    gt = (x0 + cols * res if flip_cols else x0, -res if flip_cols else res, 0,
          y0 - rows * res if flip_rows else y0, 0, res if flip_rows else -res)
    p = VlmRasterLayer(write_tif(tmp_path / 'f.tif', [cells], gdal.GDT_Byte, geotransform=gt), 'f').dataProvider()
    assert (p.extent().xMinimum(), p.extent().yMaximum(), p.xSize(), p.ySize()) == (x0, y0, cols, rows)
    for extent, size in [(p.extent(), (100, 80)), (VlmRectangle(x0 + 1234.5, y0 - 20011.0, x0 + 27777.0, y0 - 777.7), (90, 70))]:
        values, ok = block_values(p.block(1, extent, *size))
        xs = extent.xMinimum() + (np.arange(size[0]) + 0.5) * extent.width() / size[0]
        ys = extent.yMaximum() - (np.arange(size[1]) + 0.5) * extent.height() / size[1]
        c = np.floor((xs - gt[0]) / gt[1] + 1e-10).astype(int)
        r = np.floor((ys - gt[3]) / gt[5] + 1e-10).astype(int)
        assert ok.all() and np.array_equal(values, cells[r][:, c])


@pytest.mark.parametrize('form', ['north-up', 'south-up', 'west-x', 'both-flipped'])
def test_write_into_a_flipped_file_at_north_up_offsets(files, form, tmp_path):
    """VlmRasterDataProvider.write takes offsets and rows of the provider's north-up grid,
    whichever way the file's rows and columns run."""
    path = str(tmp_path / 'edit.tif')
    gdal.Translate(path, files[form])
    layer = VlmRasterLayer(path, 'edit')
    p = layer.dataProvider()
    assert p.setEditable(True)
    patch = np.array([[201, 202, 203], [204, 205, 206]], np.uint8)
    assert p.write(patch.tobytes(), 1, 3, 2, 4, 7)
    values, ok = block_values(p.block(1, p.extent(), COLS, ROWS))
    assert p.setEditable(False)
    expected = CELLS.copy()
    expected[7:9, 4:7] = patch
    assert np.array_equal(values, expected)
    # the file itself, read through its own geotransform
    ds = gdal.Open(path)
    cells, gt = ds.GetRasterBand(1).ReadAsArray(), ds.GetGeoTransform()
    ds = None
    cells = cells[::-1] if gt[5] > 0 else cells
    cells = cells[:, ::-1] if gt[1] < 0 else cells
    assert np.array_equal(cells, expected)


def test_rgba_drawn_copy_keeps_the_transparent_cells(tmp_path):
    alpha = np.where(MASK > 0, 255, 0).astype(np.uint8)
    path = write(tmp_path / 'rgba.tif', CELLS, NORTH_UP, bands=[CELLS, CELLS, alpha])
    ds = gdal.Open(path, gdal.GA_Update)
    ds.GetRasterBand(4).SetColorInterpretation(gdal.GCI_AlphaBand)
    ds = None
    layer = VlmRasterLayer(path, 'rgba')
    out = str(tmp_path / 'drawn.tif')
    assert W(out).writeRaster(layer.pipe(), COLS, ROWS, layer.extent(), layer.crs()) == W.NoError
    ds = gdal.Open(out)
    assert ds.RasterCount == 4
    assert np.array_equal(ds.GetRasterBand(4).ReadAsArray() > 0, MASK > 0)
