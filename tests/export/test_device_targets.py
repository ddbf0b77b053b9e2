"""A target that exists and is not a regular file (a character device, a FIFO, a socket) is never
replaced by the file a writer makes: every writer refuses it with the reason and leaves the node
as it was, as gdal_translate does."""

import os
import socket
import stat

import numpy as np
import pytest
from osgeo import gdal

from velm._core import (VlmLayoutExporter, VlmPrintLayout, VlmProject, VlmRasterFileWriter,
                        VlmRasterLayer, VlmVectorFileWriter)

from conftest import make_layer

NOT_REPLACED = 'not a regular file: it is not replaced by the file written'


@pytest.fixture(scope='module')
def gui_app():
    # layouts need a QApplication (the export fixture's core application would not do)
    from PyQt5.QtWidgets import QApplication
    existing = QApplication.instance()
    if existing is not None and not isinstance(existing, QApplication):
        pytest.skip('a core application runs already')
    return existing or QApplication([b'velm-device-target-tests'])


def make_node(path, kind):
    if kind == 'fifo':
        os.mkfifo(path)
    elif kind == 'socket':
        s = socket.socket(socket.AF_UNIX)
        # bound by its name in its folder: a socket's whole path may hold 107 bytes only
        cwd = os.getcwd()
        os.chdir(os.path.dirname(path))
        try:
            s.bind(os.path.basename(path))
        finally:
            os.chdir(cwd)
        return s
    else:
        # a node of /dev/null's device: writing through it would be harmless, replacing it is not
        os.mknod(path, 0o666 | stat.S_IFCHR, os.makedev(1, 3))
    return None


KINDS = ['fifo', 'socket', pytest.param('character device', marks=pytest.mark.skipif(
    os.geteuid() != 0, reason='only root makes device nodes'))]


def project_write(path):
    project = VlmProject()
    ok = project.write(path)
    return ok, project.error()


def vector_writer(driver):
    def write(path):
        error, message = VlmVectorFileWriter.writeAsVectorFormat(make_layer(), path, 'UTF-8', driverName=driver)
        return error == VlmVectorFileWriter.NoError, message
    return write


def style(save):
    def write(path):
        message, ok = getattr(make_layer(), save)(path)
        return ok, message
    return write


def layout_export(kind):
    def write(path):
        project = VlmProject()
        layout = VlmPrintLayout(project)
        layout.initializeDefaults()
        exporter = VlmLayoutExporter(layout)
        if kind == 'pdf':
            result = exporter.exportToPdf(path, VlmLayoutExporter.PdfExportSettings())
        elif kind == 'svg':
            result = exporter.exportToSvg(path, VlmLayoutExporter.SvgExportSettings())
        else:
            result = exporter.exportToImage(path, VlmLayoutExporter.ImageExportSettings())
        return result == VlmLayoutExporter.Success, exporter.errorFile()
    return write


def raster_writer(driver):
    def write(path):
        src = os.path.join(os.path.dirname(os.path.dirname(path)), 'src.tif')
        ds = gdal.GetDriverByName('GTiff').Create(src, 4, 4, 1, gdal.GDT_Byte)
        ds.SetGeoTransform((0, 1, 0, 4, 0, -1))
        ds.GetRasterBand(1).WriteArray(np.ones((4, 4), dtype=np.uint8))
        ds = None
        layer = VlmRasterLayer(src, 'r')
        w = VlmRasterFileWriter(path)
        w.setOutputFormat(driver)
        return w.writeRaster(layer.pipe(), 4, 4, layer.extent(), layer.crs()) == VlmRasterFileWriter.NoError, ''
    return write


def processing_sink(path):
    from velm._core import (VlmCoordinateReferenceSystem, VlmFields, VlmProcessingContext, VlmProcessingException,
                            VlmProcessingUtils, VlmWkbTypes)
    try:
        VlmProcessingUtils.createFeatureSink(path, VlmProcessingContext(), VlmFields(), VlmWkbTypes.Point,
                                             VlmCoordinateReferenceSystem('EPSG:4326'))
    except VlmProcessingException as e:
        return False, str(e)
    return True, ''


WRITERS = {
    'run.gpkg': (processing_sink, True),
    'project.vlm': (project_write, True),
    'archive.vlk': (project_write, True),
    'points.geojson': (vector_writer('GeoJSON'), True),
    'points.gpkg': (vector_writer('GPKG'), True),
    'style.vst': (style('saveNamedStyle'), True),
    'style.sld': (style('saveSldStyle'), True),
    'meta.vmx': (style('saveNamedMetadata'), True),
    'layout.pdf': (layout_export('pdf'), False),
    'layout.svg': (layout_export('svg'), False),
    'layout.png': (layout_export('png'), False),
    'raster.tif': (raster_writer('GTiff'), False),
    'raster.png': (raster_writer('PNG'), False),
}


@pytest.mark.parametrize('kind', KINDS)
@pytest.mark.parametrize('name', sorted(WRITERS))
def test_a_node_that_is_not_a_regular_file_is_not_replaced(gui_app, tmp_path, kind, name):
    folder = tmp_path / 'out'
    folder.mkdir()
    path = str(folder / name)
    held = make_node(path, kind)
    try:
        before = os.lstat(path)
        write, says_why = WRITERS[name]
        ok, message = write(path)
        assert not ok
        if says_why:
            assert NOT_REPLACED in message and path in message
        elif name.startswith('layout'):
            assert message == path
        after = os.lstat(path)
        assert (after.st_ino, stat.S_IFMT(after.st_mode)) == (before.st_ino, stat.S_IFMT(before.st_mode))
        # nothing was left beside it
        assert os.listdir(folder) == [name]
    finally:
        if held:
            held.close()

