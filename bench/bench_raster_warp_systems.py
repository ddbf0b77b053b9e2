"""Rasters with overviews in projected and geographic systems drawn reprojected, against gdalwarp.

The rasters: 12 000 x 12 000 Byte cells (a relief with noise, tiled DEFLATE GeoTIFFs with
overviews 2 to 64 built by `gdaladdo -r average`, written once into the cache folder,
$VELM_BENCH_CACHE, else ~/.cache/velm-bench), over about the same ground in northern Italy and
the Alps:

- UTM zone 32N (EPSG:32632), 10 m cells;
- Europe's Lambert azimuthal equal-area system (EPSG:3035), 10 m cells;
- geographic ETRS89 (EPSG:4258) and geographic WGS 84 (EPSG:4326), cells of 0.0001 degrees.

Each is drawn at 1000 x 1000 pixels into EPSG:3857 and EPSG:4326 (WGS 84 into web Mercator only:
in EPSG:4326 it is not reprojected), over the central square of its footprint: ours the layer
drawn by a sequential map job (its default grey renderer) with the projector's approximate
positions (the default) and with exact ones, the peers gdal.Warp (nearest neighbour, GDAL's
approximate transformer, in memory; cold: the first warp after opening the file, warm: the next
one) and the `gdalwarp -r near` command as a whole.

Every measurement runs in a child process of its own; each child reports the processor time of
the drawing or the warp alone, and the processor time of the `gdalwarp` child is taken whole
(os.wait4). Each figure is the median of 3 runs. Before the runs, the approximate drawing is
checked (in a child) against `gdalwarp -r near -et 0` of the same overview: the share of the
pixels that show the same cell.
"""

import json
import os
import statistics
import sys
import tempfile

from bench_raster_overviews import OUT, check_cells, child_usage, map_drawing, relief_raster

N = 12000
FACTORS = [2, 4, 8, 16, 32, 64]
SOURCES = {
    'UTM 32N': ('EPSG:32632', 'byte-12000-utm32n.tif', (440000.0, 10.0, 0.0, 5060000.0, 0.0, -10.0)),
    'LAEA Europe': ('EPSG:3035', 'byte-12000-laea.tif', (4200000.0, 10.0, 0.0, 2560000.0, 0.0, -10.0)),
    'ETRS89': ('EPSG:4258', 'byte-12000-etrs89.tif', (8.4, 0.0001, 0.0, 45.8, 0.0, -0.0001)),
    'WGS 84': ('EPSG:4326', 'byte-12000-wgs84.tif', (8.4, 0.0001, 0.0, 45.8, 0.0, -0.0001)),
}
TARGETS = ['EPSG:3857', 'EPSG:4326']


def raster(source):
    epsg, name, geotransform = SOURCES[source]
    return relief_raster(name, N, geotransform, int(epsg.split(':')[1]), FACTORS)


def view(path, crs):
    """The central square (in crs) of 60 % of the raster's footprint there."""
    from osgeo import gdal, osr
    gdal.UseExceptions()
    ds = gdal.Open(path)
    gt = ds.GetGeoTransform()
    src = osr.SpatialReference()
    src.ImportFromWkt(ds.GetProjection())
    dst = osr.SpatialReference()
    dst.SetFromUserInput(crs)
    for s in (src, dst):
        s.SetAxisMappingStrategy(osr.OAMS_TRADITIONAL_GIS_ORDER)
    x0, y0, x1, y1 = osr.CoordinateTransformation(src, dst).TransformBounds(
        gt[0], gt[3] + ds.RasterYSize * gt[5], gt[0] + ds.RasterXSize * gt[1], gt[3], 21)
    cx, cy, half = (x0 + x1) / 2, (y0 + y1) / 2, 0.3 * min(x1 - x0, y1 - y0)
    return (cx - half, cy - half, cx + half, cy + half)


def child(mode, source, crs):
    import time
    path = raster(source)
    extent = view(path, crs)
    if mode in ('Approximate', 'Exact', 'check'):
        from PyQt5.QtGui import QGuiApplication
        app = QGuiApplication([b'bench'])
        if mode == 'check':
            print(json.dumps({'same': check_cells(path, crs, extent)}))
            return
        elapsed = map_drawing(path, crs, extent, mode)[1]
        print(json.dumps({'time': elapsed}))
        del app
    elif mode == 'gdal.Warp':
        from osgeo import gdal
        gdal.UseExceptions()
        src = gdal.Open(path)
        times = []
        for _ in range(2):
            start = time.process_time()
            out = gdal.Warp('', src, format='MEM', dstSRS=crs, outputBounds=extent, width=OUT, height=OUT,
                            resampleAlg='near')
            out.GetRasterBand(1).Checksum()
            times.append(time.process_time() - start)
        print(json.dumps({'time': times[0], 'warm': times[1]}))
    else:
        raise SystemExit('unknown mode ' + mode)


def run(mode, source, crs, tmp):
    if mode == 'gdalwarp':
        path = raster(source)
        args = ['gdalwarp', '-q', '-overwrite', '-r', 'near', '-t_srs', crs, '-te', *map(repr, view(path, crs)),
                '-ts', str(OUT), str(OUT), path, os.path.join(tmp, 'warped.tif')]
        return child_usage(args, report=False)
    return child_usage([sys.executable, os.path.abspath(__file__), '--child', mode, source, crs])


def main():
    # the rasters, made in children so that the parent stays small
    for source in SOURCES:
        child_usage([sys.executable, os.path.abspath(__file__), '--make', source], report=False)
    modes = ['Approximate', 'Exact', 'gdal.Warp', 'gdalwarp']
    with tempfile.TemporaryDirectory() as tmp:
        for source in SOURCES:
            for crs in TARGETS:
                if SOURCES[source][0] == crs:
                    continue
                same = run('check', source, crs, tmp)['same']
                runs = {m: [run(m, source, crs, tmp) for _ in range(3)] for m in modes}
                med = {m: {k: statistics.median(r[k] for r in runs[m]) for k in runs[m][0]} for m in modes}
                name = '%s into %s, %dx%d' % (source, crs, OUT, OUT)
                a, e, w, c = med['Approximate']['time'], med['Exact']['time'], med['gdal.Warp'], med['gdalwarp']['cpu']
                print('%-34s ours %6.3f s (exact %6.3f s)  gdal.Warp cold %6.3f s warm %6.3f s  gdalwarp %6.3f s  '
                      'ratio ours/gdal.Warp cold %.2f  ours/gdalwarp %.2f  cells of -et 0: %.2f %%'
                      % (name + ':', a, e, w['time'], w['warm'], c, a / w['time'], a / c, 100 * same), flush=True)
                assert same > 0.98, (name, same)


if __name__ == '__main__':
    if len(sys.argv) == 5 and sys.argv[1] == '--child':
        child(sys.argv[2], sys.argv[3], sys.argv[4])
    elif len(sys.argv) == 3 and sys.argv[1] == '--make':
        print(raster(sys.argv[2]))
    else:
        main()
