"""A raster reprojected while it is drawn, against GDAL's warper, measured in the same run.

- The EGM96 geoid grid of the whole world (1440 x 721 Float32 in EPSG:4326, from Debian's
  proj-data) drawn into a 1024 x 512 map in Equal Earth (EPSG:8857) by the map rendering job
  (a grey stretch, nearest neighbour), against gdal.Warp of the same grid to the same extent and
  size (nearest neighbour, in memory) and a numpy grey stretch of the result.
"""

import os

import numpy as np
from osgeo import gdal, osr
from PyQt5.QtCore import QSize
from PyQt5.QtGui import QColor, QGuiApplication

from velm._core import (VlmCoordinateReferenceSystem, VlmMapRendererSequentialJob, VlmMapSettings, VlmRasterLayer,
                        VlmRectangle)
from benchlib import compare

gdal.UseExceptions()
# the grid's cell edges reach half a cell beyond the poles: the warper reports every such row
gdal.SetErrorHandler('CPLQuietErrorHandler')
W, H = 1024, 512
EXTENT = (-17.3e6, -8.65e6, 17.3e6, 8.65e6)


def grid_path():
    for folder in osr.GetPROJSearchPaths():
        path = os.path.join(folder, 'egm96_15.gtx')
        if os.path.isfile(path):
            return path
    raise SystemExit('egm96_15.gtx (proj-data) is not installed')


def settings(layer):
    ms = VlmMapSettings()
    ms.setOutputSize(QSize(W, H))
    ms.setExtent(VlmRectangle(*EXTENT))
    ms.setDestinationCrs(VlmCoordinateReferenceSystem('EPSG:8857'))
    ms.setBackgroundColor(QColor(255, 255, 255))
    ms.setLayers([layer])
    return ms


def ours_render(ms):
    job = VlmMapRendererSequentialJob(ms)
    job.start()
    job.waitForFinished()
    return job.renderedImage()


def peer_render(path, lo, hi):
    ds = gdal.Warp('', path, format='MEM', dstSRS='EPSG:8857', outputBounds=EXTENT, width=W, height=H,
                   resampleAlg='near', dstNodata=-88.8888)
    a = ds.GetRasterBand(1).ReadAsArray()
    grey = np.clip((a - lo) / (hi - lo) * 255, 0, 255).astype(np.uint8)
    return np.where(a == np.float32(-88.8888), 255, grey)


def main():
    app = QGuiApplication.instance() or QGuiApplication([b'bench'])
    path = grid_path()
    layer = VlmRasterLayer(path, 'egm96')
    ce = layer.renderer().contrastEnhancement()
    ms = settings(layer)
    ns = dict(globals(), ms=ms, path=path, lo=ce.minimumValue(), hi=ce.maximumValue())
    compare('EGM96 grid into Equal Earth, 1024x512', 'ours_render(ms)', 'peer_render(path, lo, hi)', ns,
            number=3, repeat=5, peer_name='gdal.Warp')
    del app


if __name__ == '__main__':
    main()
