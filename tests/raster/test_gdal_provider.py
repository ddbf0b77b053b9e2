"""The raster provider "gdal": formats, bands, data types, no-data, colour tables, extents and
reference systems; blocks with resampling, identify and sample, statistics, histograms and
cumulative cuts against numpy on the same file read with osgeo.gdal; pyramids; creating and
writing files; bad files."""

import math
import os

import numpy as np
import pytest
from osgeo import gdal

from rasterutil import write_tif
from velm._core import (Velm, VlmRaster, VlmRasterBandStats, VlmRasterDataProvider, VlmRasterLayer,
                        VlmRasterPyramid, VlmRectangle, VlmPointXY, VlmCoordinateReferenceSystem,
                        VlmRasterBlockFeedback)

DT = Velm.DataType


def provider_of(path):
    layer = VlmRasterLayer(path, 'r')
    assert layer.isValid(), layer.error().summary()
    # A fresh provider of the same source: the layer's has the statistics of its default
    # contrast enhancement already.
    provider = layer.dataProvider().clone()
    return layer, provider


def read_band(path, band, *args):
    # The data set is kept while its band is read: osgeo frees a band with its data set.
    ds = gdal.Open(path)
    return ds.GetRasterBand(band).ReadAsArray(*args)


def block_array(block):
    dtype = {DT.Byte: np.uint8, DT.UInt16: np.uint16, DT.Int16: np.int16, DT.UInt32: np.uint32,
             DT.Int32: np.int32, DT.Float32: np.float32, DT.Float64: np.float64}[block.dataType()]
    return np.frombuffer(bytes(block.data()), dtype=dtype).reshape(block.height(), block.width())


def test_geotiff_bands_types_extent_crs(float_tif):
    path, a = float_tif
    layer, p = provider_of(path)
    assert isinstance(p, VlmRasterDataProvider) and p.name() == 'gdal'
    assert layer.bandCount() == 2 and layer.width() == 100 and layer.height() == 50
    assert (p.xSize(), p.ySize()) == (100, 50)
    assert p.dataType(1) == DT.Float32 and p.sourceDataType(2) == DT.Float32
    e = p.extent()
    assert (e.xMinimum(), e.yMinimum(), e.xMaximum(), e.yMaximum()) == (1000, 1500, 2000, 2000)
    assert layer.extent() == e
    assert p.crs().authid() == 'EPSG:32633' and layer.crs().authid() == 'EPSG:32633'
    assert layer.rasterUnitsPerPixelX() == 10 and layer.rasterUnitsPerPixelY() == 10
    assert p.sourceHasNoDataValue(1) and p.sourceNoDataValue(1) == 0
    assert not p.sourceHasNoDataValue(0) and not p.sourceHasNoDataValue(3)
    assert p.useSourceNoDataValue(1)
    assert layer.bandName(1) == 'Band 1'
    assert p.colorInterpretationName(1) == 'Gray'
    assert p.capabilities() & p.IdentifyValue and p.capabilities() & p.Size
    assert 'GTiff' in p.htmlMetadata()


def test_block_at_full_resolution_matches_numpy(float_tif):
    path, a = float_tif
    layer, p = provider_of(path)
    b = p.block(1, p.extent(), 100, 50)
    assert b.width() == 100 and b.height() == 50 and b.hasNoDataValue()
    assert np.array_equal(block_array(b), read_band(path, 1))
    assert b.isNoData(0, 0) and not b.isNoData(0, 1)


def test_block_resampled_and_partly_outside(float_tif):
    path, a = float_tif
    layer, p = provider_of(path)
    # Half resolution: every second cell (nearest neighbour at the cell centres).
    b = p.block(2, p.extent(), 50, 25)
    ref = read_band(path, 2, 0, 0, 100, 50, 50, 25)
    assert np.array_equal(block_array(b), ref)
    # An extent reaching 100 m beyond the left edge: the first 10 columns hold no data.
    b = p.block(2, VlmRectangle(900, 1500, 1900, 2000), 100, 50)
    assert all(b.isNoData(r, c) for r in (0, 25, 49) for c in range(10))
    assert not b.isNoData(1, 10) and b.value(1, 10) == a[1, 0] * 2
    assert b.value(3, 15) == a[3, 5] * 2
    # Entirely outside: all no data.
    b = p.block(1, VlmRectangle(0, 0, 10, 10), 4, 4)
    assert all(b.isNoData(i) for i in range(16))


def test_user_no_data_and_source_switch(float_tif):
    path, a = float_tif
    layer, p = provider_of(path)
    from velm._core import VlmRasterRange
    p.setUserNoDataValue(2, [VlmRasterRange(0, 100)])
    assert p.userNoDataValues(2) == [VlmRasterRange(0, 100)]
    b = p.block(2, p.extent(), 100, 50)
    assert b.isNoData(0, 50) and not b.isNoData(0, 51)       # 2 x 50 = 100 in range, 102 not
    p.setUseSourceNoDataValue(1, False)
    assert not p.useSourceNoDataValue(1)
    # a band the raster does not have keeps no flag, however large its number
    for band in (p.bandCount() + 1, 2147483647):
        p.setUseSourceNoDataValue(band, True)
        assert not p.useSourceNoDataValue(band)
    b = p.block(1, p.extent(), 100, 50)
    assert not b.isNoData(0, 0) and b.value(0, 0) == 0


def test_statistics_match_numpy(random_tif):
    path, a = random_tif
    layer, p = provider_of(path)
    ref = np.ma.masked_equal(read_band(path, 1).astype(np.float64), -9999)
    assert not p.hasStatistics(1)
    s = p.bandStatistics(1)
    assert p.hasStatistics(1)
    assert s.elementCount == ref.count()
    assert s.minimumValue == ref.min() and s.maximumValue == ref.max()
    assert s.mean == pytest.approx(ref.mean(), rel=1e-12)
    assert s.stdDev == pytest.approx(ref.std(), rel=1e-10)
    assert s.sum == pytest.approx(ref.sum(), rel=1e-12)
    assert s.range == pytest.approx(ref.max() - ref.min())
    assert s.statsGathered == VlmRasterBandStats.All
    assert (s.width, s.height) == (300, 200)
    # A sub-extent: the left half.
    e = p.extent()
    half = VlmRectangle(e.xMinimum(), e.yMinimum(), e.center().x(), e.yMaximum())
    s2 = p.bandStatistics(1, VlmRasterBandStats.All, half)
    assert s2.mean == pytest.approx(ref[:, :150].mean(), rel=1e-12)


def test_histogram_matches_numpy(random_tif):
    path, a = random_tif
    layer, p = provider_of(path)
    ref = np.ma.masked_equal(read_band(path, 1), -9999).compressed().astype(np.float64)
    h = p.histogram(1, 20, 50.0, 150.0)
    assert h.valid and h.binCount == 20 and (h.minimum, h.maximum) == (50, 150)
    counts, _ = np.histogram(ref, bins=20, range=(50, 150))
    assert h.histogramVector == counts.tolist()
    assert h.nonNullCount == counts.sum()
    assert p.hasHistogram(1, 20, 50, 150)
    assert not p.hasHistogram(1, 21, 50, 150)
    # Defaults: the band's own minimum and maximum.
    h = p.histogram(1, 10)
    assert h.minimum == ref.min() and h.maximum == ref.max()
    counts, _ = np.histogram(ref, bins=10, range=(ref.min(), ref.max()))
    assert h.histogramVector == counts.tolist()
    h = p.histogram(1, 10, None, 100)
    assert h.minimum == ref.min() and h.maximum == 100
    # Out of range values counted in the end bins.
    h = p.histogram(1, 4, 90, 110, includeOutOfRange=True)
    assert h.nonNullCount == ref.size


def test_cumulative_cut_matches_numpy(random_tif):
    path, a = random_tif
    layer, p = provider_of(path)
    ref = np.ma.masked_equal(read_band(path, 1), -9999).compressed().astype(np.float64)
    lo, hi = p.cumulativeCut(1, 0.02, 0.98)
    bin_size = (ref.max() - ref.min()) / 1000
    assert lo == pytest.approx(np.quantile(ref, 0.02), abs=2 * bin_size)
    assert hi == pytest.approx(np.quantile(ref, 0.98), abs=2 * bin_size)


def test_byte_cumulative_cut_gives_band_values(tmp_path):
    a = np.tile(np.arange(100, dtype=np.uint8), (10, 1))
    layer, p = provider_of(write_tif(tmp_path / 'b.tif', [a], gdal.GDT_Byte))
    lo, hi = p.cumulativeCut(1, 0.1, 0.9)
    assert (lo, hi) == (10, 89)


def test_identify_and_sample(float_tif):
    path, a = float_tif
    layer, p = provider_of(path)
    assert p.sample(VlmPointXY(1015, 1995), 1) == (1.0, True)
    assert p.sample(VlmPointXY(1995, 1505), 2) == (a[49, 99] * 2, True)
    v, ok = p.sample(VlmPointXY(1005, 1995), 1)           # the no-data cell
    assert math.isnan(v) and not ok
    v, ok = p.sample(VlmPointXY(0, 0), 1)
    assert math.isnan(v) and not ok
    v, ok = p.sample(VlmPointXY(1015, 1995), 3)
    assert math.isnan(v) and not ok
    r = p.identify(VlmPointXY(1025, 1985), VlmRaster.IdentifyFormatValue)
    assert r.isValid() and r.results() == {1: float(a[1, 2]), 2: float(a[1, 2] * 2)}
    r = p.identify(VlmPointXY(1025, 1985), VlmRaster.IdentifyFormatHtml)
    assert not r.isValid()
    r = p.identify(VlmPointXY(-5, -5), VlmRaster.IdentifyFormatValue)
    assert r.isValid() and r.results() == {1: None, 2: None}


def test_byte_png_with_world_file_and_palette(tmp_path):
    mem = gdal.GetDriverByName('MEM').Create('', 8, 4, 1, gdal.GDT_Byte)
    band = mem.GetRasterBand(1)
    band.WriteArray(np.arange(32, dtype=np.uint8).reshape(4, 8) % 3)
    ct = gdal.ColorTable()
    ct.SetColorEntry(0, (255, 0, 0, 255))
    ct.SetColorEntry(1, (0, 255, 0, 255))
    ct.SetColorEntry(2, (0, 0, 255, 128))
    band.SetColorTable(ct)
    png = str(tmp_path / 'pal.png')
    gdal.GetDriverByName('PNG').CreateCopy(png, mem)
    with open(tmp_path / 'pal.pgw', 'w') as f:
        f.write('2\n0\n0\n-2\n101\n199\n')
    layer, p = provider_of(png)
    e = p.extent()
    assert (e.xMinimum(), e.yMaximum(), e.xMaximum(), e.yMinimum()) == (100, 200, 116, 192)
    assert p.dataType(1) == DT.Byte
    assert p.colorInterpretation(1) == VlmRaster.PaletteIndex
    assert p.colorInterpretationName(1) == 'Palette'
    assert p.block(1, e, 8, 4).value(1, 1) == 9 % 3


def test_jpeg_with_world_file(tmp_path):
    mem = gdal.GetDriverByName('MEM').Create('', 16, 16, 3, gdal.GDT_Byte)
    for i in range(3):
        mem.GetRasterBand(i + 1).Fill(50 * (i + 1))
    jpg = str(tmp_path / 'rgb.jpg')
    gdal.GetDriverByName('JPEG').CreateCopy(jpg, mem)
    with open(tmp_path / 'rgb.jgw', 'w') as f:
        f.write('1\n0\n0\n-1\n0.5\n15.5\n')
    layer, p = provider_of(jpg)
    assert layer.bandCount() == 3 and p.extent() == VlmRectangle(0, 0, 16, 16)
    assert [p.colorInterpretationName(b) for b in (1, 2, 3)] == ['Red', 'Green', 'Blue']
    assert abs(p.sample(VlmPointXY(8, 8), 3)[0] - 150) <= 2


def test_vrt_and_geopackage(tmp_path, float_tif):
    path, a = float_tif
    vrt = str(tmp_path / 'v.vrt')
    gdal.BuildVRT(vrt, [path], bandList=[2]).FlushCache()
    layer, p = provider_of(vrt)
    assert layer.bandCount() == 1 and p.sample(VlmPointXY(1015, 1995), 1) == (2.0, True)

    gpkg = str(tmp_path / 'r.gpkg')
    byte = write_tif(tmp_path / 'byte.tif', [(np.arange(5000) % 251).astype(np.uint8).reshape(50, 100)], gdal.GDT_Byte)
    gdal.Translate(gpkg, byte, format='GPKG', creationOptions=['RASTER_TABLE=elev'])
    layer, p = provider_of(f'GPKG:{gpkg}:elev')
    assert p.extent() == VlmRectangle(1000, 1500, 2000, 2000)
    assert p.sample(VlmPointXY(1025, 1995), 1)[0] == 2


@pytest.mark.skipif(gdal.GetDriverByName('netCDF') is None, reason='GDAL without netCDF')
def test_netcdf(tmp_path, float_tif):
    path, a = float_tif
    nc = str(tmp_path / 'r.nc')
    gdal.Translate(nc, path, format='netCDF', bandList=[2])
    layer, p = provider_of(nc)
    assert layer.bandCount() == 1 and p.dataType(1) == DT.Float32
    assert p.sample(VlmPointXY(1035, 1995), 1) == (6.0, True)


@pytest.mark.parametrize('gdal_type,velm_type', [
    (gdal.GDT_Byte, DT.Byte), (gdal.GDT_UInt16, DT.UInt16), (gdal.GDT_Int16, DT.Int16),
    (gdal.GDT_UInt32, DT.UInt32), (gdal.GDT_Int32, DT.Int32), (gdal.GDT_Float64, DT.Float64),
    (gdal.GDT_CFloat32, DT.CFloat32),
])
def test_data_types(tmp_path, gdal_type, velm_type):
    a = np.full((3, 4), 7)
    layer, p = provider_of(write_tif(tmp_path / 't.tif', [a], gdal_type))
    assert p.dataType(1) == velm_type
    assert p.dataTypeSize(1) == gdal.GetDataTypeSize(gdal_type) // 8


def test_rotated_raster_is_read_north_up(tmp_path):
    a = np.ones((20, 20), dtype=np.float32)
    path = write_tif(tmp_path / 'rot.tif', [a], geotransform=(0, 1, 0.5, 0, 0.5, -1))
    layer, p = provider_of(path)
    assert p.xSize() > 20 and p.extent().width() > 20


def test_pyramids(random_tif):
    path, a = random_tif
    layer, p = provider_of(path)
    levels = p.buildPyramidList([2, 4])
    assert [(l.level, l.xDim, l.yDim, l.exists) for l in levels] == [(2, 150, 100, False), (4, 75, 50, False)]
    assert not p.hasPyramids()
    for l in levels:
        l.build = True
    feedback = VlmRasterBlockFeedback()
    assert p.buildPyramids(levels, 'AVERAGE', VlmRaster.PyramidsGTiff, [], feedback) == ''
    assert os.path.exists(path + '.ovr')
    assert feedback.progress() == 100
    assert p.hasPyramids() and all(l.exists for l in p.buildPyramidList([2, 4]))
    ds = gdal.Open(path)
    assert ds.GetRasterBand(1).GetOverviewCount() == 2
    assert p.buildPyramids(levels, 'NO_SUCH_METHOD') == 'ERROR_VALIDATE'


def test_internal_pyramids(tmp_path):
    path = write_tif(tmp_path / 'i.tif', [np.zeros((64, 64), dtype=np.float32)])
    layer, p = provider_of(path)
    levels = p.buildPyramidList([2])
    levels[0].build = True
    assert p.buildPyramids(levels, 'NEAREST', VlmRaster.PyramidsInternal) == ''
    assert not os.path.exists(path + '.ovr')
    ds = gdal.Open(path)
    assert ds.GetRasterBand(1).GetOverviewCount() == 1


def test_create_write_and_read_back(tmp_path):
    crs = VlmCoordinateReferenceSystem.fromEpsgId(4326) if hasattr(VlmCoordinateReferenceSystem, 'fromEpsgId') \
        else VlmCoordinateReferenceSystem('EPSG:4326')
    out = str(tmp_path / 'new.tif')
    p, gt0 = VlmRasterDataProvider.create('gdal', out, 'GTiff', 2, DT.Int16, 6, 4, crs, ['COMPRESS=DEFLATE'])
    assert p is not None and p.isEditable() and p.bandCount() == 2 and gt0 == 0
    data = np.arange(24, dtype=np.int16).reshape(4, 6)
    assert p.write(data.tobytes(), 1, 6, 4, 0, 0)
    assert p.write(bytearray(np.full((2, 3), -7, np.int16).tobytes()), 2, 3, 2, 3, 2)
    assert not p.write(data.tobytes(), 3, 6, 4, 0, 0)          # no band 3
    assert not p.write(data.tobytes(), 1, 6, 4, 1, 0)          # beyond the right edge
    with pytest.raises(ValueError):
        p.write(b'\x00' * 10, 1, 6, 4, 0, 0)                   # too small a buffer
    with pytest.raises(TypeError):
        p.write(12345, 1, 1, 1, 0, 0)
    assert p.setNoDataValue(2, -7)
    from velm._core import VlmRasterPipe
    pipe = VlmRasterPipe()
    assert pipe.set(p)                                         # the pipe closes the file with itself
    del pipe
    ds = gdal.Open(out)
    assert np.array_equal(ds.GetRasterBand(1).ReadAsArray(), data)
    assert ds.GetRasterBand(2).ReadAsArray()[3, 5] == -7 and ds.GetRasterBand(2).GetNoDataValue() == -7
    assert ds.GetMetadata('IMAGE_STRUCTURE').get('COMPRESSION') == 'DEFLATE'
    assert 'WGS 84' in ds.GetProjection()


def test_create_refused_gives_none(tmp_path):
    p, _ = VlmRasterDataProvider.create('gdal', str(tmp_path / 'x.tif'), 'NoSuchFormat', 1, DT.Byte, 2, 2, VlmCoordinateReferenceSystem())
    assert p is None
    p, _ = VlmRasterDataProvider.create('nosuch', str(tmp_path / 'x.tif'), 'GTiff', 1, DT.Byte, 2, 2, VlmCoordinateReferenceSystem())
    assert p is None


def test_read_only_provider_refuses_writes(float_tif):
    path, a = float_tif
    layer, p = provider_of(path)
    assert not p.isEditable()
    assert not p.write(np.zeros(4, np.float32).tobytes(), 1, 2, 2, 0, 0)
    assert not p.setNoDataValue(1, 5)


@pytest.mark.parametrize('content', [b'', b'II*\x00garbage', b'\x89PNG\r\n\x1a\n' + b'\x00' * 20, b'<VRTDataset rasterXSize="-5"></VRTDataset>'])
def test_bad_files_give_invalid_layers_with_gdal_error(tmp_path, content):
    path = tmp_path / 'bad.tif'
    path.write_bytes(content)
    layer = VlmRasterLayer(str(path), 'bad')
    assert not layer.isValid()
    assert layer.error().summary() != ''
    ok = VlmRasterLayer.isValidRasterFileName(str(path))
    assert ok is False


def test_truncated_geotiff(tmp_path, random_tif):
    path, a = random_tif
    data = open(path, 'rb').read()
    bad = tmp_path / 'trunc.tif'
    bad.write_bytes(data[: len(data) // 3])
    layer = VlmRasterLayer(str(bad), 'trunc')
    if layer.isValid():
        # The header survived: reading the missing part fails without a crash.
        b = layer.dataProvider().block(1, layer.extent(), 300, 200)
        assert b is not None and not b.isValid()
        s = layer.dataProvider().bandStatistics(1)
        assert s.statsGathered == 0
    else:
        assert layer.error().summary()


def test_huge_request_is_bounded(float_tif):
    path, a = float_tif
    layer, p = provider_of(path)
    b = p.block(1, p.extent(), 1000000, 1000000)
    assert b is not None and not b.isValid()


def test_missing_file_and_unknown_provider(tmp_path):
    layer = VlmRasterLayer(str(tmp_path / 'none.tif'), 'x')
    assert not layer.isValid() and 'none.tif' in layer.error().summary()
    layer = VlmRasterLayer(str(tmp_path / 'none.tif'), 'x', 'nosuch')
    assert not layer.isValid() and layer.dataProvider() is None
    assert VlmRasterLayer().dataProvider() is None


def test_const_data_provider_is_the_reimplementable_form(float_tif):
    path, _ = float_tif
    layer = VlmRasterLayer(path, 'r')
    assert layer.constDataProvider() is layer.dataProvider()
    assert layer.bandName(1) == 'Band 1'

    class NoProvider(VlmRasterLayer):
        def constDataProvider(self):
            return None

    hidden = NoProvider(path, 'h')
    # the library's const reads go through constDataProvider: no provider, no band name
    assert hidden.bandName(1) == ''
    assert VlmRasterLayer.constDataProvider(hidden) is not None
