"""Which cell a reprojected pixel shows, checked against GDAL's warper (`gdalwarp -r near -et 0`).

The projector's exact positions are the warper's with an exact transform. Its approximate
positions (interpolated along the rows of pixels) stray from the exact ones by at most
APPROXIMATION of an output pixel or of a cell read, whichever is larger; so a pixel shows another
cell than gdalwarp -et 0's only where its exact position lies that close to an edge of the cells
read (the raster's, or those of the overview read).
"""

import numpy as np
from osgeo import gdal, osr

gdal.UseExceptions()

# the projector's bound, in output pixels or cells read
APPROXIMATION = 0.01


def cell_transform(path, overview=None):
    """The inverse geotransform of the cells read: the raster's, or those of its overview number
    `overview` (the geotransform rescaled by the overview's size, as GDAL gives an overview its
    own)."""
    ds = gdal.Open(path)
    gt = list(ds.GetGeoTransform())
    if overview is not None:
        band = ds.GetRasterBand(1).GetOverview(overview)
        fx, fy = ds.RasterXSize / band.XSize, ds.RasterYSize / band.YSize
        gt = [gt[0], gt[1] * fx, gt[2] * fy, gt[3], gt[4] * fx, gt[5] * fy]
    return gdal.InvGeoTransform(gt), ds.GetProjection()


def exact_cells(path, crs, extent, w, h, rows, cols, overview=None):
    """The fractional columns and rows, in the cells read, of the centres of the listed pixels of
    a w x h block over extent in crs, transformed back exactly with osr, and the length of one
    output pixel along its row there, in cells."""
    inv, wkt = cell_transform(path, overview)
    src = osr.SpatialReference()
    src.ImportFromWkt(wkt)
    dst = osr.SpatialReference()
    dst.SetFromUserInput(crs)
    for s in (src, dst):
        s.SetAxisMappingStrategy(osr.OAMS_TRADITIONAL_GIS_ORDER)
    ct = osr.CoordinateTransformation(dst, src)
    xres, yres = (extent[2] - extent[0]) / w, (extent[3] - extent[1]) / h
    rows = np.asarray(rows, float)
    cols = np.asarray(cols, float)

    def cells(c, r):
        pts = ct.TransformPoints([(extent[0] + (ci + 0.5) * xres, extent[3] - (ri + 0.5) * yres)
                                  for ci, ri in zip(c, r)])
        xy = np.array([p[:2] for p in pts], float).reshape(-1, 2)
        return (inv[0] + inv[1] * xy[:, 0] + inv[2] * xy[:, 1], inv[3] + inv[4] * xy[:, 0] + inv[5] * xy[:, 1])

    col, row = cells(cols, rows)
    col1, row1 = cells(cols + 1, rows)
    return col, row, np.hypot(col1 - col, row1 - row)


def off_edges(col, row):
    """How far each fractional position lies from the nearest cell edge (either axis), in cells."""
    return np.minimum(np.abs(col - np.round(col)), np.abs(row - np.round(row)))


def assert_within_approximation(path, crs, extent, w, h, ours, peer, nodata, overview=None, tolerance=APPROXIMATION):
    """Asserts that every pixel where the arrays ours and peer (h x w, no data as nodata) differ
    has its exact position within tolerance (of an output pixel or of a cell read, the larger) of
    an edge of the cells read; returns the share of the pixels that either fills that hold the
    same value."""
    filled = (ours != nodata) | (peer != nodata)
    rows, cols = np.nonzero(ours != peer)
    if len(rows):
        col, row, pixel = exact_cells(path, crs, extent, w, h, rows, cols, overview)
        off = off_edges(col, row)
        allowed = tolerance * np.maximum(1.0, np.nan_to_num(pixel, nan=1.0)) + 1e-9
        bad = ~(off <= allowed)
        assert not bad.any(), list(zip(rows[bad], cols[bad], ours[rows[bad], cols[bad]], peer[rows[bad], cols[bad]],
                                       off[bad]))[:10]
    return 1.0 - len(rows) / max(1, int(filled.sum()))
