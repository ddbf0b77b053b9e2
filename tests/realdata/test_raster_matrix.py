"""A conformance matrix of raster data: every GDAL data type from Byte to Float64, with a no-data
value the type holds, one it cannot hold and none, plain, scaled, paletted and rotated, written
as GeoTIFF and netCDF by GDAL's own drivers (seeded random cells). Each file is read by the
module and compared with GDAL's own reading of it: blocks, statistics, samples, reprojection
(gdalwarp -r near -et 0) and the file writer's output read back.

What a format cannot hold is stated once, in FORMAT_LIMITS, which must match both what GDAL
keeps of each generated file and the table of docs/raster.md.
"""

import math
import os
import re

import numpy as np
import pytest
from osgeo import gdal, osr

from velm._core import (VlmCoordinateReferenceSystem, VlmCoordinateTransform, VlmCoordinateTransformContext,
                        VlmPointXY, VlmRasterBandStats, VlmRasterFileWriter, VlmRasterLayer, VlmRasterProjector,
                        VlmRectangle)

gdal.UseExceptions()

DOCS = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'docs', 'raster.md')

# name: (GDAL type, numpy type, low, high, a no-data value the type holds, one it cannot hold)
TYPES = {
    'Byte': (gdal.GDT_Byte, np.uint8, 1, 250, 0, -1),
    'UInt16': (gdal.GDT_UInt16, np.uint16, 0, 65000, 65535, -1),
    'Int16': (gdal.GDT_Int16, np.int16, -30000, 30000, -32768, 40000),
    'UInt32': (gdal.GDT_UInt32, np.uint32, 1, 4000000000, 0, -1),
    'Int32': (gdal.GDT_Int32, np.int32, -2000000000, 2000000000, -2147483648, 3e9),
    'Float32': (gdal.GDT_Float32, np.float32, -500.0, 500.0, -9999.0, 1e40),
    'Float64': (gdal.GDT_Float64, np.float64, -1e6, 1e6, float('nan'), None),
}
NODATA = ['representable', 'unrepresentable', 'absent']
FEATURES = ['plain', 'scaled', 'palette', 'rotated']
FORMATS = {'GTiff': ('tif', []), 'netCDF': ('nc', ['FORMAT=NC4'])}

# What each format cannot hold, as GDAL's drivers write and read it back. The same table is in
# docs/raster.md.
FORMAT_LIMITS = {
    'GTiff': {'palette': {'UInt32', 'Int16', 'Int32', 'Float32', 'Float64'}},
    'netCDF': {'palette': set(TYPES), 'rotated': set(TYPES), 'unrepresentable': set(TYPES) - {'Float64'}},
}

ROWS, COLS = 11, 13
EPSG = 32633


def cases():
    for fmt in FORMATS:
        for type_name in TYPES:
            for nodata in NODATA:
                if nodata == 'unrepresentable' and TYPES[type_name][5] is None:
                    continue  # every value is a Float64
                for feature in FEATURES:
                    yield fmt, type_name, nodata, feature


CASES = list(cases())


def make(tmp_path, fmt, type_name, nodata, feature):
    """The file written by GDAL's driver, and what the case asked it to hold."""
    gtype, dtype, lo, hi, good, bad = TYPES[type_name]
    seed = CASES.index((fmt, type_name, nodata, feature))
    rng = np.random.default_rng(seed)
    if np.issubdtype(dtype, np.integer):
        a = rng.integers(lo, hi, (ROWS, COLS), endpoint=True).astype(dtype)
    else:
        a = rng.uniform(lo, hi, (ROWS, COLS)).astype(dtype)
    if nodata == 'representable':
        a[rng.random(a.shape) < 0.15] = good
    mem = gdal.GetDriverByName('MEM').Create('', COLS, ROWS, 1, gtype)
    r = 4.0 if feature == 'rotated' else 0.0
    mem.SetGeoTransform((500000.0, 10.0, r, 4000000.0, r, -10.0))
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(EPSG)
    mem.SetProjection(srs.ExportToWkt())
    band = mem.GetRasterBand(1)
    band.WriteArray(a)
    if nodata == 'representable':
        band.SetNoDataValue(good)
    elif nodata == 'unrepresentable':
        band.SetNoDataValue(bad)
    if feature == 'scaled':
        band.SetScale(0.25)
        band.SetOffset(-3.0)
    asked = {nodata, feature} - {'representable', 'absent', 'plain', 'scaled'}
    if feature == 'palette':
        table = gdal.ColorTable()
        for i in range(256):
            table.SetColorEntry(i, (i, (i * 7) % 256, 255 - i, 255))
        try:
            band.SetColorTable(table)
        except RuntimeError:
            pass
    ext, options = FORMATS[fmt]
    path = str(tmp_path / ('%s_%s_%s_%s.%s' % (fmt, type_name, nodata, feature, ext)))
    gdal.PushErrorHandler('CPLQuietErrorHandler')
    try:
        try:
            gdal.GetDriverByName(fmt).CreateCopy(path, mem, options=options)
        except RuntimeError:
            # a colour table the format refuses for the type: the file without it
            band.SetColorTable(None)
            gdal.GetDriverByName(fmt).CreateCopy(path, mem, options=options)
    finally:
        gdal.PopErrorHandler()
    return path, asked


class Peer:
    """GDAL's own reading of a file: cells as meant (raw x scale + offset), where they hold data."""

    def __init__(self, path):
        self.ds = gdal.Open(path)
        band = self.ds.GetRasterBand(1)
        self.gt = self.ds.GetGeoTransform()
        self.type = band.DataType
        self.raw = band.ReadAsArray().astype(np.float64)
        self.nodata = band.GetNoDataValue()
        self.scale = band.GetScale() if band.GetScale() is not None else 1.0
        self.offset = band.GetOffset() if band.GetOffset() is not None else 0.0
        self.palette = band.GetColorTable() is not None
        self.valid = np.ones(self.raw.shape, bool)
        if self.nodata is not None:
            if math.isnan(self.nodata):
                self.valid = ~np.isnan(self.raw)
            else:
                stored = np.array([self.nodata]).astype(gdal_array_type(self.type))[0] if representable(self.type, self.nodata) else None
                if stored is not None:
                    self.valid = self.raw != float(stored)
        if self.type in (gdal.GDT_Float32, gdal.GDT_Float64):
            self.valid &= ~np.isnan(self.raw)
        self.values = self.raw * self.scale + self.offset

    def held(self, asked, bad):
        """What of the asked features the file holds as GDAL reads it (bad: the no-data value
        the type cannot hold)."""
        got = set()
        if 'palette' in asked and self.palette:
            got.add('palette')
        if 'rotated' in asked and (self.gt[2] != 0 or self.gt[4] != 0):
            got.add('rotated')
        if 'unrepresentable' in asked and self.nodata == bad:
            got.add('unrepresentable')
        return got


def gdal_array_type(gtype):
    return {gdal.GDT_Byte: np.uint8, gdal.GDT_UInt16: np.uint16, gdal.GDT_Int16: np.int16, gdal.GDT_UInt32: np.uint32,
            gdal.GDT_Int32: np.int32, gdal.GDT_Float32: np.float32, gdal.GDT_Float64: np.float64}[gtype]


def representable(gtype, value):
    t = gdal_array_type(gtype)
    if np.issubdtype(t, np.integer):
        info = np.iinfo(t)
        return float(value).is_integer() and info.min <= value <= info.max
    return t == np.float64 or math.isnan(value) or abs(value) <= np.finfo(np.float32).max


def block_of(iface, extent, width, height):
    b = iface.block(1, extent, width, height)
    assert b.isValid()
    values = np.array([[b.value(r, c) for c in range(width)] for r in range(height)])
    mask = np.array([[not b.isNoData(r, c) for c in range(width)] for r in range(height)])
    return values, mask


def warp(path, extent, width, height, crs):
    ds = gdal.Warp('', path, format='MEM', outputBounds=(extent.xMinimum(), extent.yMinimum(), extent.xMaximum(), extent.yMaximum()),
                   width=width, height=height, dstSRS=crs, resampleAlg='near', errorThreshold=0, dstAlpha=True,
                   outputType=gdal.GDT_Float64, workingType=gdal.GDT_Float64)
    return ds.GetRasterBand(1).ReadAsArray(), ds.GetRasterBand(2).ReadAsArray() > 0


def agree(ours, ours_valid, peer, peer_valid):
    """Share of the pixels that either side fills on which both agree (data and value)."""
    either = ours_valid | peer_valid
    same = either & (ours_valid == peer_valid) & np.where(ours_valid & peer_valid, np.isclose(ours, peer, rtol=1e-12, atol=0), True)
    return same.sum() / max(1, either.sum())


RESULTS = {}


@pytest.fixture(scope='module', autouse=True)
def summary():
    yield
    if RESULTS:
        shares = np.array([v for r in RESULTS.values() for v in r.values()])
        print('\nraster matrix: %d files, %d comparisons, mean agreement %.5f, lowest %.5f'
              % (len(RESULTS), shares.size, shares.mean(), shares.min()))


@pytest.mark.parametrize('fmt,type_name,nodata,feature', CASES, ids=['-'.join(c) for c in CASES])
def test_matrix(tmp_path, fmt, type_name, nodata, feature):
    path, asked = make(tmp_path, fmt, type_name, nodata, feature)
    peer = Peer(path)
    # what the format keeps is what the table says
    cannot = {f for f, types in FORMAT_LIMITS[fmt].items() if type_name in types}
    assert peer.held(asked, TYPES[type_name][5]) == asked - cannot

    layer = VlmRasterLayer(path, 'm')
    assert layer.isValid(), layer.error().summary() if hasattr(layer, 'error') else path
    pipe = layer.pipe()
    while pipe.size() > 1:
        assert pipe.remove(pipe.size() - 1)
    p = layer.dataProvider()
    results = RESULTS.setdefault((fmt, type_name, nodata, feature), {})
    rotated = peer.gt[2] != 0 or peer.gt[4] != 0
    e = p.extent()

    # blocks: the cells as GDAL reads them; rotated, as gdalwarp lays them north up
    values, valid = block_of(p, e, p.xSize(), p.ySize())
    if rotated:
        ref, has = warp(path, e, p.xSize(), p.ySize(), peer.ds.GetProjection())
        share = agree(values, valid, ref * peer.scale + peer.offset, has)
        assert share >= 0.999
    else:
        assert (p.xSize(), p.ySize()) == (COLS, ROWS)
        assert np.array_equal(valid, peer.valid)
        assert np.array_equal(values[valid], peer.values[valid])
        share = 1.0
    results['block'] = share
    # beyond the raster: no data whatever the type
    beyond = VlmRectangle(e.xMaximum(), e.yMinimum(), e.xMaximum() + e.width(), e.yMaximum())
    assert not block_of(p, beyond, 5, 5)[1].any()

    # statistics over the raster's own cells
    s = p.bandStatistics(1, VlmRasterBandStats.All)
    cells = peer.values[peer.valid]
    assert s.elementCount == cells.size
    assert (s.minimumValue, s.maximumValue) == (cells.min(), cells.max())
    assert s.mean == pytest.approx(cells.mean(), rel=1e-9, abs=1e-9)
    assert s.stdDev == pytest.approx(cells.std(), rel=1e-9, abs=1e-9)
    results['statistics'] = 1.0

    # samples: GDAL's inverse geotransform and its cells
    inv = gdal.InvGeoTransform(peer.gt)
    rng = np.random.default_rng(7)
    hits = 0
    points = [(rng.uniform(e.xMinimum(), e.xMaximum()), rng.uniform(e.yMinimum(), e.yMaximum())) for _ in range(40)]
    for x, y in points:
        col = math.floor(inv[0] + inv[1] * x + inv[2] * y)
        row = math.floor(inv[3] + inv[4] * x + inv[5] * y)
        inside = 0 <= col < COLS and 0 <= row < ROWS and peer.valid[row, col]
        value, ok = p.sample(VlmPointXY(x, y), 1)
        hits += ok == inside and (not ok or value == peer.values[row, col])
    results['sample'] = hits / len(points)
    assert hits == len(points)

    # reprojection into geographic coordinates
    dst = VlmCoordinateReferenceSystem('EPSG:4326')
    ext = VlmCoordinateTransform(layer.crs(), dst, VlmCoordinateTransformContext()).transformBoundingBox(e)
    projector = VlmRasterProjector()
    projector.setCrs(layer.crs(), dst)
    projector.setPrecision(VlmRasterProjector.Exact)
    projector.setInput(p)
    values, valid = block_of(projector, ext, 30, 26)
    ref, has = warp(path, ext, 30, 26, 'EPSG:4326')
    share = agree(values, valid, ref * peer.scale + peer.offset, has)
    results['reprojection'] = share
    assert share >= 0.999

    # the file writer's output, read back by GDAL, means what the source means
    out = str(tmp_path / 'written.tif')
    assert VlmRasterFileWriter(out).writeRaster(pipe, p.xSize(), p.ySize(), e, layer.crs()) == VlmRasterFileWriter.NoError
    back = Peer(out)
    ours, ours_valid = block_of(p, e, p.xSize(), p.ySize())
    assert back.type == peer.type
    assert (back.scale, back.offset) == (peer.scale, peer.offset)
    assert back.palette == peer.palette
    assert back.gt[2] == 0 and back.gt[4] == 0
    assert np.array_equal(back.valid, ours_valid)
    assert np.array_equal(back.values[ours_valid], ours[ours_valid])
    results['writing'] = 1.0


def test_format_limits_are_the_documented_ones():
    """The table of docs/raster.md lists, per format, what it cannot hold: the same as above."""
    text = open(DOCS, encoding='utf-8').read()
    section = text.split('## What the formats hold', 1)[1].split('\n## ', 1)[0]
    documented = {}
    for line in section.splitlines():
        m = re.match(r'\|\s*(GTiff|netCDF)\s*\|\s*([^|]+)\|\s*([^|]+)\|', line)
        if m:
            types = {t.strip() for t in m.group(3).split(',')}
            documented.setdefault(m.group(1), {})[m.group(2).strip()] = set(TYPES) if types == {'all'} else types
    expected = {fmt: {what: types for what, types in limits.items()} for fmt, limits in FORMAT_LIMITS.items()}
    names = {'palette': 'colour table', 'rotated': 'rotated geotransform', 'unrepresentable': 'no-data value the type cannot hold'}
    assert documented == {fmt: {names[w]: t for w, t in limits.items()} for fmt, limits in expected.items()}
