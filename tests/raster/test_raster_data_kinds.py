"""Kinds of raster data read, reprojected and written as GDAL reads and warps the same file:
rotated geotransforms, scaled bands, no-data values the band's type cannot hold, pipes with a
projector stage, colour tables, local reference systems and the type of a reprojected band."""

import math
import shutil
import subprocess

import numpy as np
import pytest
from osgeo import gdal, osr

from rasterutil import data_layer, srs_wkt, write_tif
from velm._core import (Velm, VlmCoordinateReferenceSystem, VlmCoordinateTransform,
                        VlmCoordinateTransformContext, VlmPointXY, VlmRaster, VlmRasterBandStats,
                        VlmRasterFileWriter, VlmRasterProjector, VlmRectangle)

W = VlmRasterFileWriter


def block_array(iface, band, extent, width, height):
    """(values, no-data mask) of a block, row by row."""
    b = iface.block(band, extent, width, height)
    assert b.isValid()
    values = np.array([[b.value(r, c) for c in range(width)] for r in range(height)])
    mask = np.array([[b.isNoData(r, c) for c in range(width)] for r in range(height)])
    return values, mask


def warp(path, extent, width, height, dst_srs, resample='near', nodata=None):
    """gdalwarp's cells (-et 0) on the grid, with an alpha band telling where it has data."""
    options = dict(format='MEM', outputBounds=(extent.xMinimum(), extent.yMinimum(), extent.xMaximum(), extent.yMaximum()),
                   width=width, height=height, dstSRS=dst_srs, resampleAlg=resample, errorThreshold=0, dstAlpha=True)
    if nodata is not None:
        options['srcNodata'] = nodata
    ds = gdal.Warp('', path, **options)
    return ds.GetRasterBand(1).ReadAsArray().astype(float), ds.GetRasterBand(ds.RasterCount).ReadAsArray() > 0


def first_band(path):
    """Band 1 of a file; the band keeps its data set open."""
    ds = gdal.Open(path)
    band = ds.GetRasterBand(1)
    band._dataset = ds
    return band


# ---------------------------------------------------------------------------------------------
# Rotated geotransforms

ROTATED_GT = (500000.0, 8.660254, 5.0, 4000000.0, 5.0, -8.660254)


@pytest.fixture
def rotated_tif(tmp_path):
    """A 20 x 20 Byte GeoTIFF of random values 1..254, rotated by 30 degrees, without no data."""
    a = np.random.default_rng(5).integers(1, 255, (20, 20)).astype(np.uint8)
    path = write_tif(tmp_path / 'rotated.tif', [a], gdal_type=gdal.GDT_Byte, geotransform=ROTATED_GT)
    return path, a


def test_rotated_statistics_and_histogram_are_the_raster_cells(rotated_tif):
    path, a = rotated_tif
    layer = data_layer(path)
    p = layer.dataProvider()
    s = p.bandStatistics(1, VlmRasterBandStats.All)
    assert s.elementCount == a.size
    assert s.mean == pytest.approx(a.mean(), abs=1e-9) and s.stdDev == pytest.approx(a.std(), abs=1e-9)
    assert (s.minimumValue, s.maximumValue) == (a.min(), a.max())
    h = p.histogram(1, 256, -0.5, 255.5)
    assert list(h.histogramVector) == list(np.bincount(a.ravel(), minlength=256))


def test_rotated_sample_and_identify_follow_the_full_geotransform(rotated_tif):
    path, a = rotated_tif
    layer = data_layer(path)
    p = layer.dataProvider()
    gt = ROTATED_GT
    inv = gdal.InvGeoTransform(gt)
    rng = np.random.default_rng(9)
    points = [(gt[0] + (c + 0.5) * gt[1] + (r + 0.5) * gt[2], gt[3] + (c + 0.5) * gt[4] + (r + 0.5) * gt[5])
              for r in range(20) for c in range(20)]
    e = p.extent()
    points += [(rng.uniform(e.xMinimum(), e.xMaximum()), rng.uniform(e.yMinimum(), e.yMaximum())) for _ in range(300)]
    for x, y in points:
        col = math.floor(inv[0] + inv[1] * x + inv[2] * y)
        row = math.floor(inv[3] + inv[4] * x + inv[5] * y)
        inside = 0 <= col < 20 and 0 <= row < 20
        value, ok = p.sample(VlmPointXY(x, y), 1)
        assert ok == inside
        result = p.identify(VlmPointXY(x, y), VlmRaster.IdentifyFormatValue).results()[1]
        if inside:
            assert value == a[row, col] and result == a[row, col]
        else:
            assert math.isnan(value) and result is None


def test_rotated_sample_agrees_with_gdallocationinfo(rotated_tif):
    tool = shutil.which('gdallocationinfo')
    if not tool:
        pytest.fail('gdallocationinfo (Debian gdal-bin) is needed')
    path, a = rotated_tif
    layer = data_layer(path)
    p = layer.dataProvider()
    e = p.extent()
    rng = np.random.default_rng(3)
    for _ in range(25):
        x, y = rng.uniform(e.xMinimum(), e.xMaximum()), rng.uniform(e.yMinimum(), e.yMaximum())
        out = subprocess.run([tool, '-valonly', '-geoloc', path, repr(x), repr(y)], capture_output=True, text=True)
        value, ok = p.sample(VlmPointXY(x, y), 1)
        text = out.stdout.strip()
        if text:
            assert ok and value == float(text)
        else:
            assert not ok


def test_rotated_block_outside_the_footprint_is_no_data_and_reprojection_is_gdalwarps(rotated_tif):
    path, a = rotated_tif
    layer = data_layer(path)
    p = layer.dataProvider()
    e = p.extent()
    # the layer's own system: gdalwarp's cells, no data outside the rotated footprint
    values, mask = block_array(p, 1, e, 60, 60)
    ref, has = warp(path, e, 60, 60, srs_wkt(32633))
    assert (mask == ~has).mean() >= 0.999
    both = ~mask & has
    assert (values[both] == ref[both]).mean() >= 0.999
    assert mask.sum() > 0.3 * mask.size

    # reprojected into geographic coordinates
    dst = VlmCoordinateReferenceSystem('EPSG:4326')
    ext = VlmCoordinateTransform(layer.crs(), dst, VlmCoordinateTransformContext()).transformBoundingBox(e)
    projector = VlmRasterProjector()
    projector.setCrs(layer.crs(), dst)
    projector.setPrecision(VlmRasterProjector.Exact)
    projector.setInput(p)
    values, mask = block_array(projector, 1, ext, 70, 50)
    ref, has = warp(path, ext, 70, 50, 'EPSG:4326')
    both = ~mask & has
    assert both.sum() > 1000
    assert (values[both] == ref[both]).mean() >= 0.999
    assert (mask == ~has).mean() >= 0.999


def test_rotated_raster_is_written_warped_north_up(tmp_path, rotated_tif):
    path, a = rotated_tif
    layer = data_layer(path)
    e = layer.extent()
    out = str(tmp_path / 'out.tif')
    assert W(out).writeRaster(layer.pipe(), 50, 50, e, layer.crs()) == W.NoError
    ds = gdal.Open(out)
    gt = ds.GetGeoTransform()
    assert gt[2] == 0 and gt[4] == 0
    band = ds.GetRasterBand(1)
    values = band.ReadAsArray()
    assert band.GetNoDataValue() is not None and band.DataType == gdal.GDT_Byte
    ref, has = warp(path, e, 50, 50, srs_wkt(32633))
    written = values != band.GetNoDataValue()
    assert (written == has).mean() >= 0.999
    both = written & has
    assert (values[both] == ref[both]).mean() >= 0.999


# ---------------------------------------------------------------------------------------------
# Scaled bands: one meaning on every path

@pytest.fixture
def scaled_tif(tmp_path):
    """An Int16 band with scale 0.01 and offset 5, no-data -32768 in a corner."""
    raw = np.random.default_rng(1).integers(-3000, 3000, (30, 40)).astype(np.int16)
    raw[:3, :3] = -32768
    path = write_tif(tmp_path / 'scaled.tif', [raw], gdal_type=gdal.GDT_Int16, nodata=-32768)
    ds = gdal.Open(path, gdal.GA_Update)
    ds.GetRasterBand(1).SetScale(0.01)
    ds.GetRasterBand(1).SetOffset(5.0)
    ds = None
    return path, raw


def test_scaled_band_gives_scaled_values_everywhere(scaled_tif):
    path, raw = scaled_tif
    layer = data_layer(path)
    p = layer.dataProvider()
    valid = raw != -32768
    physical = raw.astype(float) * 0.01 + 5.0
    assert p.dataType(1) == Velm.Float64 and p.sourceDataType(1) == Velm.Int16
    values, mask = block_array(p, 1, p.extent(), 40, 30)
    assert (mask == ~valid).all()
    assert np.array_equal(values[valid], physical[valid])
    s = p.bandStatistics(1, VlmRasterBandStats.All)
    assert s.elementCount == valid.sum()
    assert s.mean == pytest.approx(physical[valid].mean(), rel=1e-12)
    assert s.minimumValue == physical[valid].min() and s.maximumValue == physical[valid].max()
    h = p.histogram(1, 10, -25.0, 35.0)
    assert list(h.histogramVector) == list(np.histogram(physical[valid], bins=10, range=(-25.0, 35.0))[0])
    gt = (1000.0, 10.0, 0.0, 2000.0, 0.0, -10.0)
    for r, c in [(5, 7), (29, 39), (0, 0)]:
        pt = VlmPointXY(gt[0] + (c + 0.5) * gt[1], gt[3] + (r + 0.5) * gt[5])
        value, ok = p.sample(pt, 1)
        result = p.identify(pt, VlmRaster.IdentifyFormatValue).results()[1]
        if valid[r, c]:
            assert ok and value == physical[r, c] and result == physical[r, c]
        else:
            assert not ok and result is None


@pytest.mark.parametrize('reproject', [False, True])
def test_writer_keeps_scale_and_offset(tmp_path, scaled_tif, reproject):
    path, raw = scaled_tif
    layer = data_layer(path)
    out = str(tmp_path / 'out.tif')
    if reproject:
        dst = VlmCoordinateReferenceSystem('EPSG:4326')
        ext = VlmCoordinateTransform(layer.crs(), dst, VlmCoordinateTransformContext()).transformBoundingBox(layer.extent())
    else:
        dst, ext = layer.crs(), layer.extent()
    assert W(out).writeRaster(layer.pipe(), 40, 30, ext, dst) == W.NoError
    band = first_band(out)
    assert band.DataType == gdal.GDT_Int16
    assert (band.GetScale(), band.GetOffset(), band.GetNoDataValue()) == (0.01, 5.0, -32768)
    written = band.ReadAsArray()
    if reproject:
        ref, has = warp(path, ext, 40, 30, 'EPSG:4326')
        both = has & (written != -32768) & (ref != -32768)
        assert both.sum() > 500 and (written[both] == ref[both]).mean() >= 0.999
    else:
        assert np.array_equal(written, raw)


# ---------------------------------------------------------------------------------------------
# No-data values that the band's type cannot hold

@pytest.mark.parametrize('gdal_type,nodata', [(gdal.GDT_Byte, -1), (gdal.GDT_UInt16, 70000), (gdal.GDT_Int16, 0.5),
                                              (gdal.GDT_Byte, None)])
def test_pixels_beyond_the_raster_are_no_data_whatever_the_type(tmp_path, gdal_type, nodata):
    a = np.random.default_rng(2).integers(0, 256, (10, 12))
    path = write_tif(tmp_path / 'rgb.tif', [a, a, a], gdal_type=gdal_type, nodata=nodata)
    layer = data_layer(path)
    p = layer.dataProvider()
    e = p.extent()
    # the raster and as much again to the right and below: cells at 1:1
    big = VlmRectangle(e.xMinimum(), e.yMinimum() - e.height(), e.xMaximum() + e.width(), e.yMaximum())
    for band in (1, 2, 3):
        values, mask = block_array(p, band, big, 24, 20)
        assert mask[:10, :12].sum() == 0 and np.array_equal(values[:10, :12], a)
        outside = np.ones_like(mask)
        outside[:10, :12] = False
        assert mask[outside].all()


def test_writer_does_not_write_a_no_data_value_the_type_cannot_hold(tmp_path):
    a = np.random.default_rng(2).integers(0, 200, (10, 12))
    path = write_tif(tmp_path / 'byte.tif', [a], gdal_type=gdal.GDT_Byte, nodata=-1)
    layer = data_layer(path)
    e = layer.extent()
    big = VlmRectangle(e.xMinimum(), e.yMinimum() - e.height(), e.xMaximum() + e.width(), e.yMaximum())
    out = str(tmp_path / 'out.tif')
    assert W(out).writeRaster(layer.pipe(), 24, 20, big, layer.crs()) == W.NoError
    band = first_band(out)
    nd = band.GetNoDataValue()
    values = band.ReadAsArray()
    assert band.DataType == gdal.GDT_Byte and nd is not None and nd not in a
    assert np.array_equal(values[:10, :12], a) and (values[10:, :] == nd).all() and (values[:, 12:] == nd).all()


# ---------------------------------------------------------------------------------------------
# A pipe with a projector stage, written

def test_pipe_with_projector_stage_is_written_projected(tmp_path):
    a = np.arange(1, 1201, dtype=np.float32).reshape(30, 40)
    path = write_tif(tmp_path / 'src.tif', [a], nodata=-9999)
    layer = data_layer(path)
    pipe = layer.pipe()
    dst = VlmCoordinateReferenceSystem('EPSG:4326')
    projector = VlmRasterProjector()
    projector.setCrs(layer.crs(), dst)
    projector.setPrecision(VlmRasterProjector.Exact)
    assert pipe.set(projector)
    ext = VlmCoordinateTransform(layer.crs(), dst, VlmCoordinateTransformContext()).transformBoundingBox(layer.extent())
    out = str(tmp_path / 'out.tif')
    assert W(out).writeRaster(pipe, 50, 40, ext, dst) == W.NoError
    band = first_band(out)
    written = band.ReadAsArray()
    valid = written != band.GetNoDataValue()
    values, mask = block_array(pipe.last(), 1, ext, 50, 40)
    assert np.array_equal(valid, ~mask) and np.array_equal(written[valid], values[valid])
    ref, has = warp(path, ext, 50, 40, 'EPSG:4326')
    assert valid.sum() > 1000 and (valid == has).mean() >= 0.999
    assert (written[valid & has] == ref[valid & has]).all()


# ---------------------------------------------------------------------------------------------
# What the cells mean: colour tables, local systems, the band type

@pytest.fixture
def land_cover(tmp_path):
    """A Byte land-cover grid of classes 1..7 with a colour table."""
    a = (np.random.default_rng(4).integers(1, 8, (30, 40))).astype(np.uint8)
    path = write_tif(tmp_path / 'classes.tif', [a], gdal_type=gdal.GDT_Byte)
    ds = gdal.Open(path, gdal.GA_Update)
    table = gdal.ColorTable()
    for i in range(8):
        table.SetColorEntry(i, (i * 30, 255 - i * 30, (i * 70) % 256, 255))
    ds.GetRasterBand(1).SetColorTable(table)
    ds = None
    return path, a


@pytest.mark.parametrize('reproject', [False, True])
def test_writer_keeps_colour_table_and_byte_type(tmp_path, land_cover, reproject):
    path, a = land_cover
    layer = data_layer(path)
    if reproject:
        dst = VlmCoordinateReferenceSystem('EPSG:4326')
        ext = VlmCoordinateTransform(layer.crs(), dst, VlmCoordinateTransformContext()).transformBoundingBox(layer.extent())
    else:
        dst, ext = layer.crs(), layer.extent()
    out = str(tmp_path / 'out.tif')
    assert W(out).writeRaster(layer.pipe(), 40, 30, ext, dst) == W.NoError
    band = first_band(out)
    assert band.DataType == gdal.GDT_Byte
    assert band.GetColorInterpretation() == gdal.GCI_PaletteIndex
    source_band = first_band(path)
    source = source_band.GetColorTable()
    table = band.GetColorTable()
    # GDAL reads the no-data entry transparent
    nd = band.GetNoDataValue()
    assert [table.GetColorEntry(i)[:3 if i == nd else 4] for i in range(8)] == [source.GetColorEntry(i)[:3 if i == nd else 4] for i in range(8)]
    values = band.ReadAsArray()
    if reproject:
        assert nd is not None and nd not in a
        ref, has = warp(path, ext, 40, 30, 'EPSG:4326')
        valid = values != nd
        assert (valid == has).mean() >= 0.999 and (values[valid & has] == ref[valid & has]).all()
    else:
        assert np.array_equal(values, a)


def test_writer_keeps_a_local_reference_system(tmp_path):
    a = np.arange(200, dtype=np.float32).reshape(10, 20)
    path = str(tmp_path / 'local.tif')
    ds = gdal.GetDriverByName('GTiff').Create(path, 20, 10, 1, gdal.GDT_Float32)
    ds.SetGeoTransform((100.0, 1.0, 0.0, 200.0, 0.0, -1.0))
    ds.SetProjection('LOCAL_CS["site grid",UNIT["metre",1],AXIS["Easting",EAST],AXIS["Northing",NORTH]]')
    ds.GetRasterBand(1).WriteArray(a)
    ds = None
    layer = data_layer(path)
    out = str(tmp_path / 'out.tif')
    assert W(out).writeRaster(layer.pipe(), 20, 10, layer.extent(), layer.crs()) == W.NoError
    written = gdal.Open(out)
    srs = osr.SpatialReference(written.GetProjection())
    source = osr.SpatialReference(gdal.Open(path).GetProjection())
    assert written.GetProjection() and srs.IsLocal() and srs.IsSame(source)
    assert np.array_equal(written.GetRasterBand(1).ReadAsArray(), a)


# ---------------------------------------------------------------------------------------------
# Points on the right and bottom edges

@pytest.mark.parametrize('gt', [(399585.0, 30.0, 0.0, 4000815.0, 0.0, -30.0),
                                (600000.0, 0.00025, 0.0, 4000000.0, 0.0, -0.00025),
                                (382185.0, 1 / 3600, 0.0, 40.0, 0.0, -1 / 3600)])
def test_points_on_the_edges_are_where_gdallocationinfo_puts_them(tmp_path, gt):
    tool = shutil.which('gdallocationinfo')
    if not tool:
        pytest.fail('gdallocationinfo (Debian gdal-bin) is needed')
    cols, rows = 3758, 3
    a = np.arange(cols * rows, dtype=np.int32).reshape(rows, cols)
    path = write_tif(tmp_path / 'edge.tif', [a], gdal_type=gdal.GDT_Int32, geotransform=gt, epsg=0)
    layer = data_layer(path)
    p = layer.dataProvider()
    right = gt[0] + cols * gt[1]
    bottom = gt[3] + rows * gt[5]
    middle_x = gt[0] + (cols // 2 + 0.5) * gt[1]
    for x, y in [(right, gt[3] + 1.5 * gt[5]), (middle_x, bottom), (right, bottom), (gt[0], gt[3]),
                 (gt[0] + 3757 * gt[1], gt[3] + 2 * gt[5])]:
        out = subprocess.run([tool, '-valonly', '-geoloc', path, repr(x), repr(y)], capture_output=True, text=True)
        value, ok = p.sample(VlmPointXY(x, y), 1)
        result = p.identify(VlmPointXY(x, y), VlmRaster.IdentifyFormatValue).results()[1]
        text = out.stdout.strip()
        assert ok == bool(text), (x, y, text)
        if text:
            assert value == float(text) and result == float(text)
        else:
            assert result is None
