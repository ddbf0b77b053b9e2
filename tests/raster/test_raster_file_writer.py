"""The raster file writer: raw data, tiles gathered by a VRT file, pyramids, creation options and
reprojection; the result read back with osgeo.gdal; the writer task in the background."""

import gc
import os

import numpy as np
import pytest
from osgeo import gdal
from PyQt5.QtCore import QCoreApplication

from rasterutil import data_layer, write_tif
from velm._core import (Velm, VlmRaster, VlmRasterBlockFeedback, VlmRasterDataProvider, VlmRasterFileWriter,
                        VlmRasterFileWriterTask, VlmRasterLayer, VlmRasterNuller, VlmRasterPipe,
                        VlmRasterProjector, VlmRasterRange, VlmRectangle, VlmCoordinateReferenceSystem,
                        VlmCoordinateTransform, VlmCoordinateTransformContext, VlmTaskManager)

import hangwatch

DT = Velm.DataType
W = VlmRasterFileWriter


def read_all(path):
    ds = gdal.Open(path)
    return ds, [ds.GetRasterBand(b + 1).ReadAsArray() for b in range(ds.RasterCount)]


@pytest.fixture
def qapp():
    return QCoreApplication.instance() or QCoreApplication([])


def process_until(condition, timeout=None):
    """Processes events until condition() holds, the wait hung (hangwatch) or `timeout` seconds
    (a time the caller means) went by; returns condition()."""
    hangwatch.process_events_until(condition, timeout=timeout)
    return condition()


def test_settings_round_trip_and_copy():
    w = W('/tmp/x.tif')
    assert w.outputUrl() == '/tmp/x.tif' and w.outputFormat() == 'GTiff' and w.outputProviderKey() == 'gdal'
    w.setMaxTileWidth(256)
    w.setMaxTileHeight(-3)
    w.setCreateOptions(['COMPRESS=LZW'])
    w.setPyramidsList([2, 4])
    w.setBuildPyramidsFlag(VlmRaster.PyramidsFlagYes)
    w.setPyramidsFormat(VlmRaster.PyramidsInternal)
    assert (w.maxTileWidth(), w.maxTileHeight()) == (256, -3)
    c = W(w)
    c.setCreateOptions([])
    c.setTiledMode(True)
    assert w.createOptions() == ['COMPRESS=LZW'] and not w.tiledMode()
    assert c.pyramidsList() == [2, 4] and c.pyramidsFormat() == VlmRaster.PyramidsInternal


def test_format_lists():
    assert W.driverForExtension('tif') == 'GTiff' and W.driverForExtension('.TIF') == 'GTiff'
    assert W.driverForExtension('nosuchext') == ''
    assert 'tif' in W.extensionsForFormat('GTiff') and W.extensionsForFormat('Nope') == []
    assert W.filterForDriver('GTiff').startswith('GeoTIFF')
    formats = W.supportedFiltersAndFormats()
    assert formats[0].driverName == 'GTiff'
    assert W.supportedFormatExtensions() == W.supportedFormatExtensions(W.SortRecommended)
    assert W.supportedFormatExtensions()[0] in ('tif', 'tiff')
    with pytest.raises(TypeError):
        W.supportedFormatExtensions(2)
    d = W.FilterFormatDetails()
    assert d.driverName == '' and d.filterString == ''


def test_write_raw_data_same_values(tmp_path, float_tif):
    path, a = float_tif
    layer = data_layer(path)
    out = str(tmp_path / 'out.tif')
    w = W(out)
    w.setCreateOptions(['COMPRESS=DEFLATE', 'TILED=YES'])
    assert w.writeRaster(layer.pipe(), 100, 50, layer.extent(), layer.crs()) == W.NoError
    ds, bands = read_all(out)
    src, src_bands = read_all(path)
    assert ds.GetGeoTransform() == src.GetGeoTransform()
    assert ds.RasterCount == 2 and ds.GetRasterBand(1).DataType == gdal.GDT_Float32
    assert np.array_equal(bands[0], src_bands[0]) and np.array_equal(bands[1], src_bands[1])
    assert ds.GetRasterBand(1).GetNoDataValue() == 0
    assert ds.GetMetadata('IMAGE_STRUCTURE')['COMPRESSION'] == 'DEFLATE'
    assert ds.GetRasterBand(1).GetBlockSize() == [256, 256]
    assert 'UTM zone 33N' in ds.GetProjection()


def test_square_pixels_and_no_data_beyond_the_source(tmp_path):
    a = np.arange(1, 101, dtype=np.uint8).reshape(10, 10)
    path = write_tif(tmp_path / 'b.tif', [a], gdal.GDT_Byte, geotransform=(0, 1, 0, 10, 0, -1))
    layer = data_layer(path, 'b')
    out = str(tmp_path / 'wide.tif')
    # Twice as wide as the source, at the same resolution: the right half lies beyond it.
    assert W(out).writeRaster(layer.pipe(), 20, -1, VlmRectangle(0, 5, 20, 10), VlmCoordinateReferenceSystem()) == W.NoError
    ds, (band,) = read_all(out)
    assert band.shape == (5, 20)
    nodata = ds.GetRasterBand(1).GetNoDataValue()
    # a value of the band's own type that no cell holds
    assert ds.GetRasterBand(1).DataType == gdal.GDT_Byte and nodata is not None and nodata not in a
    assert np.array_equal(band[:, :10], a[:5])
    assert (band[:, 10:] == nodata).all()


def test_nuller_output_is_written(tmp_path, float_tif):
    path, a = float_tif
    layer = data_layer(path)
    nuller = VlmRasterNuller()
    nuller.setNoData(2, [VlmRasterRange(0, 1000)])
    layer.pipe().set(nuller)
    out = str(tmp_path / 'n.tif')
    assert W(out).writeRaster(layer.pipe(), 100, 50, layer.extent(), layer.crs()) == W.NoError
    ds, bands = read_all(out)
    nd = ds.GetRasterBand(2).GetNoDataValue()
    assert (bands[1][a * 2 <= 1000] == nd).all() and (bands[1][a * 2 > 1000] == (a * 2)[a * 2 > 1000]).all()


def test_tiled_with_vrt_and_pyramids(tmp_path, random_tif):
    path, a = random_tif
    layer = data_layer(path)
    out = str(tmp_path / 'tiles')
    w = W(out)
    w.setTiledMode(True)
    w.setMaxTileWidth(128)
    w.setMaxTileHeight(128)
    w.setBuildPyramidsFlag(VlmRaster.PyramidsFlagYes)
    w.setPyramidsList([2])
    assert w.writeRaster(layer.pipe(), 300, 200, layer.extent(), layer.crs()) == W.NoError
    tiles = sorted(f for f in os.listdir(out) if f.endswith('.tif'))
    assert len(tiles) == 6
    vrt = os.path.join(out, 'tiles.vrt')
    ds, (band,) = read_all(vrt)
    _, (src,) = read_all(path)
    assert np.array_equal(band, src)
    tile, _ = read_all(os.path.join(out, '0.0.tif'))
    assert tile.GetRasterBand(1).GetOverviewCount() == 1


def test_reprojected_output(tmp_path, float_tif):
    path, a = float_tif
    layer = data_layer(path)
    dst = VlmCoordinateReferenceSystem('EPSG:4326')
    ct = VlmCoordinateTransform(layer.crs(), dst, VlmCoordinateTransformContext())
    ok, extent, w, h = VlmRasterProjector.extentSize(ct, layer.extent(), 100, 50)
    assert ok
    out = str(tmp_path / 'geo.tif')
    assert W(out).writeRaster(layer.pipe(), w, h, extent, dst) == W.NoError
    ds, bands = read_all(out)
    assert 'WGS 84' in ds.GetProjection() and ds.RasterXSize == w
    warped = gdal.Warp('', path, format='MEM', dstSRS='EPSG:4326', outputBounds=(extent.xMinimum(), extent.yMinimum(), extent.xMaximum(), extent.yMaximum()),
                       width=w, height=h, resampleAlg='near')
    ref = warped.GetRasterBand(2).ReadAsArray()
    nd = ds.GetRasterBand(2).GetNoDataValue()
    both = (bands[1] != nd) & (ref != 0)
    assert both.sum() > 0.8 * (ref != 0).sum()
    # Nearest neighbour on both sides: the same cells but for centres on a cell edge.
    assert (np.abs(bands[1][both] - ref[both]) <= 200).mean() > 0.99


def test_errors(tmp_path, float_tif):
    path, a = float_tif
    layer = data_layer(path)
    assert W(str(tmp_path / 'x.tif')).writeRaster(VlmRasterPipe(), 10, 10, layer.extent(), layer.crs()) == W.SourceProviderError
    assert W(str(tmp_path / 'x.tif')).writeRaster(None, 10, 10, layer.extent(), layer.crs()) == W.SourceProviderError
    w = W(str(tmp_path / 'x.tif'))
    w.setOutputProviderKey('nope')
    assert w.writeRaster(layer.pipe(), 10, 10, layer.extent(), layer.crs()) == W.DestProviderError
    w = W(str(tmp_path / 'no' / 'such' / 'dir' / 'x.tif'))
    assert w.writeRaster(layer.pipe(), 10, 10, layer.extent(), layer.crs()) == W.CreateDatasourceError
    assert W(str(tmp_path / 'huge.tif')).writeRaster(layer.pipe(), 10 ** 9, 10 ** 9, layer.extent(), layer.crs()) == W.CreateDatasourceError
    assert not os.path.exists(tmp_path / 'huge.tif')
    f = VlmRasterBlockFeedback()
    f.cancel()
    out = tmp_path / 'c.tif'
    assert W(str(out)).writeRaster(layer.pipe(), 100, 50, layer.extent(), layer.crs(), f) == W.WriteCanceled
    assert not out.exists()


def test_create_rasters(tmp_path):
    crs = VlmCoordinateReferenceSystem('EPSG:3857')
    w = W(str(tmp_path / 'one.tif'))
    p = w.createOneBandRaster(DT.UInt16, 4, 2, VlmRectangle(0, 0, 40, 20), crs)
    assert isinstance(p, VlmRasterDataProvider) and p.isEditable() and p.bandCount() == 1
    assert p.write(np.arange(8, dtype=np.uint16).tobytes(), 1, 4, 2, 0, 0)
    del p
    gc.collect()
    ds, (band,) = read_all(str(tmp_path / 'one.tif'))
    assert ds.GetGeoTransform() == (0, 10, 0, 20, 0, -10)
    assert band.tolist() == [[0, 1, 2, 3], [4, 5, 6, 7]]
    ds = None
    p = W(str(tmp_path / 'three.tif')).createMultiBandRaster(DT.Byte, 2, 2, VlmRectangle(0, 0, 2, 2), crs, 3)
    assert p.bandCount() == 3
    assert W(str(tmp_path / 'bad.tif')).createOneBandRaster(DT.Byte, 0, 2, VlmRectangle(0, 0, 2, 2), crs) is None


def test_task_writes_in_the_background(qapp, tmp_path, float_tif):
    path, a = float_tif
    layer = data_layer(path)
    pipe = VlmRasterPipe()
    p = layer.dataProvider().clone()
    assert pipe.set(p)
    out = str(tmp_path / 'task.tif')
    task = VlmRasterFileWriterTask(W(out), pipe, 100, 50, layer.extent(), layer.crs())
    done, errors = [], []
    task.writeComplete.connect(done.append)
    task.errorOccurred.connect(errors.append)
    manager = VlmTaskManager()
    manager.addTask(task)
    assert process_until(lambda: done or errors)
    assert done == [out] and errors == []
    _, bands = read_all(out)
    assert np.array_equal(bands[1], a * 2)


def test_pipe_taken_by_a_task_is_detached_when_the_task_goes(qapp, tmp_path, float_tif):
    from PyQt5 import sip
    path, _ = float_tif
    layer = data_layer(path)
    pipe = VlmRasterPipe()
    assert pipe.set(layer.dataProvider().clone())
    task = VlmRasterFileWriterTask(W(str(tmp_path / 'a.tif')), pipe, 4, 4, layer.extent(), layer.crs())
    assert pipe.size() == 1  # the task owns it now, and it is still usable
    del task
    gc.collect()
    # The task deleted the pipe with itself: its wrapper no longer reaches freed memory, and
    # giving it to a second task is refused instead of copying a deleted pipe.
    assert sip.isdeleted(pipe)
    with pytest.raises(RuntimeError, match='deleted'):
        pipe.size()
    with pytest.raises(RuntimeError, match='deleted'):
        VlmRasterFileWriterTask(W(str(tmp_path / 'b.tif')), pipe, 4, 4, layer.extent(), layer.crs())


def test_task_copies_a_layer_pipe(qapp, tmp_path, float_tif):
    path, a = float_tif
    layer = data_layer(path)
    out = str(tmp_path / 'copy.tif')
    task = VlmRasterFileWriterTask(W(out), layer.pipe(), 100, 50, layer.extent(), layer.crs())
    errors, done = [], []
    task.errorOccurred.connect(errors.append)
    task.writeComplete.connect(done.append)
    manager = VlmTaskManager()
    manager.addTask(task)
    assert process_until(lambda: done or errors)
    assert done == [out]
    gc.collect()
    process_until(lambda: False, 0.2)
    # The layer's own pipe and provider are still there after the task is gone.
    assert layer.pipe().size() == 1 and layer.dataProvider().bandCount() == 2


def test_task_reports_errors(qapp, tmp_path, float_tif):
    path, a = float_tif
    layer = data_layer(path)
    task = VlmRasterFileWriterTask(W(str(tmp_path / 'no' / 'dir' / 'x.tif')), layer.pipe(), 100, 50, layer.extent(), layer.crs())
    errors = []
    task.errorOccurred.connect(errors.append)
    manager = VlmTaskManager()
    manager.addTask(task)
    assert process_until(lambda: errors)
    assert errors == [int(W.CreateDatasourceError)]


def test_python_stage_in_the_pipe_is_called_by_the_writer_task(qapp, tmp_path, float_tif):
    from velm._core import VlmRasterInterface, VlmRasterBlock

    class Doubler(VlmRasterInterface):
        def clone(self):
            return Doubler()

        def dataType(self, bandNo):
            return self.input().dataType(bandNo)

        def bandCount(self):
            return self.input().bandCount()

        def block(self, bandNo, extent, width, height, feedback=None):
            src = self.input().block(bandNo, extent, width, height, feedback)
            out = VlmRasterBlock(src.dataType(), width, height)
            values = np.frombuffer(bytes(src.data()), dtype=np.float32) * 2
            out.setData(values.astype(np.float32).tobytes())
            return out

    path, a = float_tif
    layer = data_layer(path)
    pipe = VlmRasterPipe()
    assert pipe.set(layer.dataProvider().clone())
    assert pipe.insert(1, Doubler())
    out = str(tmp_path / 'doubled.tif')
    task = VlmRasterFileWriterTask(W(out), pipe, 100, 50, layer.extent(), layer.crs())
    done = []
    task.writeComplete.connect(done.append)
    task.errorOccurred.connect(done.append)
    manager = VlmTaskManager()
    manager.addTask(task)
    assert process_until(lambda: done)
    assert done == [out]
    _, bands = read_all(out)
    assert np.array_equal(bands[1], a * 4)


@pytest.mark.parametrize('gdal_type, values, nodata, expected', [
    (gdal.GDT_Int16, [-300, 0, 700, -32768], -32768, 'Int16'),
    (gdal.GDT_Float32, [-5.5, 0.25, 1000.0, -9999.0], -9999, 'Float32'),
    (gdal.GDT_Float32, [0.5, 1.5, 2.5, -3.4e38], -3.4e38, 'Float32'),
])
def test_a_format_that_cannot_hold_the_cells_is_refused_with_the_reason(qapp, tmp_path, gdal_type, values, nodata, expected):
    from velm._core import VlmApplication
    a = np.array([values * 4] * 4, dtype=gdal_array_type(gdal_type))
    path = write_tif(tmp_path / 's.tif', [a], gdal_type, nodata=nodata)
    layer = data_layer(path)
    out = tmp_path / 'out.png'
    out.write_bytes(b'the earlier file')
    messages = []
    VlmApplication.messageLog().messageReceived[str, str, Velm.MessageLevel].connect(lambda m, *rest: messages.append(m))
    w = W(str(out))
    w.setOutputFormat('PNG')
    result = w.writeRaster(layer.pipe(), a.shape[1], a.shape[0], layer.extent(), layer.crs())
    # PNG holds Byte and UInt16 only: gdal_translate would clamp the values into Byte
    assert result == W.CreateDatasourceError
    reason = [m for m in messages if 'PNG format' in m]
    assert reason and 'not the %s cells' % expected in reason[0] and 'no-data value' in reason[0]
    # nothing replaced the earlier file, nothing was left beside it
    assert out.read_bytes() == b'the earlier file'
    assert sorted(p.name for p in tmp_path.iterdir()) == ['out.png', 's.tif']
    # what the copy would have held: gdal_translate's Byte cells, the no-data cells among the data
    peer = str(tmp_path / 'peer' / 'peer.png')
    os.makedirs(os.path.dirname(peer))
    gdal.PushErrorHandler('CPLQuietErrorHandler')
    ds = gdal.Translate(peer, path, format='PNG')
    gdal.PopErrorHandler()
    assert ds.GetRasterBand(1).DataType == gdal.GDT_Byte
    assert not np.array_equal(ds.GetRasterBand(1).ReadAsArray(), a)
    ds = None


@pytest.mark.parametrize('gdal_type', [gdal.GDT_Byte, gdal.GDT_UInt16])
def test_types_the_format_holds_are_copied_exactly(tmp_path, gdal_type):
    a = (np.arange(64).reshape(8, 8) * (1 if gdal_type == gdal.GDT_Byte else 900)).astype(gdal_array_type(gdal_type))
    path = write_tif(tmp_path / 's.tif', [a], gdal_type, nodata=5)
    layer = data_layer(path)
    out = str(tmp_path / 'out.png')
    w = W(out)
    w.setOutputFormat('PNG')
    assert w.writeRaster(layer.pipe(), 8, 8, layer.extent(), layer.crs()) == W.NoError
    ds, (band,) = read_all(out)
    assert ds.GetDriver().ShortName == 'PNG' and ds.GetRasterBand(1).DataType == gdal_type and np.array_equal(band, a)
    assert ds.GetRasterBand(1).GetNoDataValue() == 5


def gdal_array_type(gdal_type):
    return {gdal.GDT_Byte: np.uint8, gdal.GDT_UInt16: np.uint16, gdal.GDT_Int16: np.int16,
            gdal.GDT_Float32: np.float32}[gdal_type]


def test_byte_cells_whose_data_take_every_value_are_refused_for_png_with_the_real_reason(qapp, tmp_path):
    from velm._core import VlmApplication
    # 256 cells of data with every Byte value, and a row of cells without data (a mask)
    a = np.zeros((17, 16), dtype=np.uint8)
    a[:16] = np.arange(256, dtype=np.uint8).reshape(16, 16)
    path = str(tmp_path / 's.tif')
    ds = gdal.GetDriverByName('GTiff').Create(path, 16, 17, 1, gdal.GDT_Byte)
    ds.SetGeoTransform((0, 1, 0, 17, 0, -1))
    ds.GetRasterBand(1).WriteArray(a)
    ds.CreateMaskBand(gdal.GMF_PER_DATASET)
    mask = np.full((17, 16), 255, dtype=np.uint8)
    mask[16] = 0
    ds.GetRasterBand(1).GetMaskBand().WriteArray(mask)
    ds = None
    layer = data_layer(path)
    messages = []
    VlmApplication.messageLog().messageReceived[str, str, Velm.MessageLevel].connect(lambda m, *rest: messages.append(m))
    out = tmp_path / 'out.png'
    w = W(str(out))
    w.setOutputFormat('PNG')
    result = w.writeRaster(layer.pipe(), 16, 17, layer.extent(), layer.crs())
    reason = [m for m in messages if 'PNG format' in m]
    # the cells are Byte, which PNG holds: the reason is the no-data value that no Byte value is
    # left for, not the Int16 the writer would widen them to
    assert result == W.CreateDatasourceError
    assert reason and 'no Byte value is left' in reason[0] and 'not the Int16 cells' not in reason[0], reason
    assert not out.exists()
