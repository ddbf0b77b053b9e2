"""Listing a folder of data files: a directory item's population against the straight Python
scan that finds the same layers (os.scandir and gdal.OpenEx on each file, then its layers,
sub-datasets and bands).

The folder holds 60 files: GeoPackages with vector layers and raster tables, netCDF files with
several variables, GeoTIFFs, GeoJSON and shapefiles. The browser also skips side files and
tells raster items from vector ones, which the peer does not.

A second case walks 300 nested folders down to the deepest one, filling each folder item on
the way, against `find -L` over the same tree.
"""

import os
import shutil
import subprocess
import tempfile

import numpy as np
from osgeo import gdal, ogr
from PyQt5.QtCore import QEventLoop, QTimer
from PyQt5.QtWidgets import QApplication

from velm._core import VlmDataItem, VlmDirectoryItem
from benchlib import compare

gdal.UseExceptions()
APP = QApplication.instance() or QApplication([])


def make_folder():
    d = tempfile.mkdtemp(prefix='velm-bench-browse-')
    mem = gdal.GetDriverByName('MEM').Create('', 64, 64, 1, gdal.GDT_Byte)
    mem.SetGeoTransform((0, 1, 0, 64, 0, -1))
    mem.GetRasterBand(1).WriteArray(np.zeros((64, 64), dtype='u1'))
    for i in range(12):
        gpkg = ogr.GetDriverByName('GPKG').CreateDataSource(os.path.join(d, 'v%d.gpkg' % i))
        for name in ('a', 'b', 'c'):
            layer = gpkg.CreateLayer(name, geom_type=ogr.wkbPoint)
            f = ogr.Feature(layer.GetLayerDefn())
            f.SetGeometry(ogr.CreateGeometryFromWkt('POINT (1 1)'))
            layer.CreateFeature(f)
        gpkg = None
        gdal.Translate(os.path.join(d, 'r%d.gpkg' % i), mem, format='GPKG', creationOptions=['RASTER_TABLE=t'])
        gdal.Translate(os.path.join(d, 'i%d.tif' % i), mem, format='GTiff')
        nc = gdal.GetDriverByName('netCDF').CreateMultiDimensional(os.path.join(d, 'n%d.nc' % i))
        root = nc.GetRootGroup()
        dims = [root.CreateDimension('y', None, None, 8), root.CreateDimension('x', None, None, 8)]
        for var in ('u', 'v'):
            root.CreateMDArray(var, dims, gdal.ExtendedDataType.Create(gdal.GDT_Float32)).Write(
                np.zeros((8, 8), dtype='f4'))
        nc = None
        with open(os.path.join(d, 'p%d.geojson' % i), 'w') as f:
            f.write('{"type": "FeatureCollection", "features": [{"type": "Feature", "properties": {},'
                    ' "geometry": {"type": "Point", "coordinates": [1, 2]}}]}')
    return d


def browse(path):
    item = VlmDirectoryItem(None, 'd', path)
    item.populate()
    if item.state() != VlmDataItem.Populated:
        loop = QEventLoop()
        item.stateChanged.connect(lambda *a: loop.quit() if item.state() == VlmDataItem.Populated else None)
        QTimer.singleShot(60000, loop.quit)
        loop.exec_()
    n = sum(max(1, c.rowCount()) for c in item.children())
    return n


def scan(path):
    n = 0
    gdal.PushErrorHandler('CPLQuietErrorHandler')
    for entry in os.scandir(path):
        try:
            ds = gdal.OpenEx(entry.path, gdal.OF_VECTOR | gdal.OF_RASTER)
        except RuntimeError:
            continue
        subs = [v for k, v in ds.GetMetadata('SUBDATASETS').items() if k.endswith('_NAME')]
        n += ds.GetLayerCount() + len(subs) + (1 if ds.RasterCount and not subs else 0)
    gdal.PopErrorHandler()
    return n


def make_deep(depth=300):
    d = tempfile.mkdtemp(prefix='velm-bench-deep-')
    os.makedirs(os.path.join(d, *['d%03d' % i for i in range(depth)]))
    return d


def walk_down(path):
    """Fills each folder item from the top to the deepest folder; the number of folders seen."""
    item = VlmDirectoryItem(None, 'top', path)
    top, n = item, 0
    while True:
        item.populate(foreground=True)
        folders = [c for c in item.children() if isinstance(c, VlmDirectoryItem)]
        if not folders:
            break
        item = folders[0]
        n += 1
    del top
    return n


def find_down(path):
    return len(subprocess.run(['find', '-L', path, '-mindepth', '1', '-type', 'd'],
                              capture_output=True, text=True).stdout.splitlines())


if __name__ == '__main__':
    folder = make_folder()
    deep = make_deep()
    try:
        assert browse(folder) == scan(folder), (browse(folder), scan(folder))
        compare('list a folder of 60 data files', 'browse(folder)', 'scan(folder)', globals(),
                number=3, repeat=5, peer_name='os.scandir+gdal.OpenEx')
        assert walk_down(deep) == find_down(deep) == 300
        compare('fill 300 nested folder items', 'walk_down(deep)', 'find_down(deep)', globals(),
                number=3, repeat=5, peer_name='find -L')
    finally:
        shutil.rmtree(folder, ignore_errors=True)
        shutil.rmtree(deep, ignore_errors=True)
