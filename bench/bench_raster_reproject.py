"""A raster reprojected while it is drawn, against GDAL's warper, measured in the same run.

- The EGM96 geoid grid of the whole world (1440 x 721 Float32 in EPSG:4326, from Debian's
  proj-data) drawn into a 1024 x 512 map in Equal Earth (EPSG:8857) by the map rendering job
  (a grey stretch, nearest neighbour), against gdal.Warp of the same grid to the same extent and
  size (nearest neighbour, in memory) and a numpy grey stretch of the result.
- The same grid's values reprojected into the same extent and size by the raster projector
  (nearest neighbour: the cell that contains each back-projected pixel centre; approximate
  positions, as the map draws), against gdal.Warp with an exact transform (-et 0), whose cells
  it matches pixel for pixel.
"""

import os

import numpy as np
from osgeo import gdal, osr
from PyQt5.QtCore import QSize
from PyQt5.QtGui import QColor, QGuiApplication

from velm._core import (VlmCoordinateReferenceSystem, VlmMapRendererSequentialJob, VlmMapSettings, VlmRasterLayer,
                        VlmRasterProjector, VlmRectangle)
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


def ours_block(projector):
    return projector.block(1, VlmRectangle(*EXTENT), W, H)


def peer_block(path):
    ds = gdal.Warp('', path, format='MEM', dstSRS='EPSG:8857', outputBounds=EXTENT, width=W, height=H,
                   resampleAlg='near', errorThreshold=0, dstNodata=-88.8888)
    return ds.GetRasterBand(1).ReadAsArray()


def main():
    app = QGuiApplication.instance() or QGuiApplication([b'bench'])
    path = grid_path()
    layer = VlmRasterLayer(path, 'egm96')
    ce = layer.renderer().contrastEnhancement()
    ms = settings(layer)
    ns = dict(globals(), ms=ms, path=path, lo=ce.minimumValue(), hi=ce.maximumValue())
    compare('EGM96 grid into Equal Earth, 1024x512', 'ours_render(ms)', 'peer_render(path, lo, hi)', ns,
            number=3, repeat=5, peer_name='gdal.Warp')
    projector = VlmRasterProjector()
    projector.setInput(layer.dataProvider())
    projector.setCrs(layer.crs(), VlmCoordinateReferenceSystem('EPSG:8857'))
    ns.update(projector=projector)
    compare('EGM96 values into Equal Earth, nearest, 1024x512', 'ours_block(projector)', 'peer_block(path)', ns,
            number=3, repeat=5, peer_name='gdalwarp -et 0')
    del app


if __name__ == '__main__':
    main()
