"""A big raster with overviews drawn by a map job, reprojected and in its own system, against gdalwarp.

The raster: 20 000 x 20 000 Byte cells of 0.001 degrees in EPSG:4326 (0..20 E, 30..50 N), a
tiled DEFLATE GeoTIFF with overviews 2 to 128 built by `gdaladdo -r average`, written once into
a cache folder ($VELM_BENCH_CACHE, else ~/.cache/velm-bench). Each side draws it at 1000 x 1000
pixels:

- reprojected: a square map in EPSG:3857 inside the raster's footprint; ours the layer drawn by
  a sequential map job (its default grey renderer), the peer `gdalwarp -r near` of the same
  extent and size;
- own system: a map in EPSG:4326 of 18 x 18 degrees inside the raster; the peer gdalwarp into
  the same system, extent and size.

Every measurement runs in a child process of its own. The processor time and peak memory
(ru_maxrss) of the whole child come from os.wait4; besides, each child reports the processor
time of the drawing or warping alone and how much the drawing raised its peak memory (ours
after opening the layer, gdal.Warp in Python after opening the file), so that the imports of
each side stay out of the ratios of the operation. Each figure is the median of 3 runs. Before
the runs, the reprojected drawing is checked (in a child) to show the cells of `gdalwarp -r near -et 0`,
read from the same overview.
"""

import json
import os
import resource
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
N = 20000
OUT = 1000
# EPSG:3857: centred on 10 E, 40 N, 1.9e6 m square (33.1 to 46.2 N)
MERCATOR_EXTENT = (1113194.9 - 0.95e6, 4865942.3 - 0.95e6, 1113194.9 + 0.95e6, 4865942.3 + 0.95e6)
OWN_EXTENT = (1.0, 31.0, 19.0, 49.0)
VIEWS = {'reprojected': ('EPSG:3857', MERCATOR_EXTENT), 'own system': ('EPSG:4326', OWN_EXTENT)}


def cache_dir():
    path = os.environ.get("VELM_BENCH_CACHE") or os.path.join(os.path.expanduser("~"), ".cache", "velm-bench")
    os.makedirs(path, exist_ok=True)
    return path


def raster_file():
    """The 20 000 x 20 000 raster with its overviews, made once."""
    return relief_raster('byte-20000-overviews.tif', N, (0.0, 20.0 / N, 0.0, 50.0, 0.0, -20.0 / N), 4326,
                         [2, 4, 8, 16, 32, 64, 128])


def relief_raster(name, n, geotransform, epsg, factors):
    """An n x n Byte raster of a relief of long waves with noise on the cells, in the cache
    folder under name (made once): tiled DEFLATE, with overviews of the factors built by
    `gdaladdo -r average`."""
    path = os.path.join(cache_dir(), name)
    if os.path.exists(path):
        return path
    import numpy as np
    from osgeo import gdal, osr
    gdal.UseExceptions()
    tmp = path + '.part.tif'
    ds = gdal.GetDriverByName('GTiff').Create(tmp, n, n, 1, gdal.GDT_Byte,
                                              ['TILED=YES', 'COMPRESS=DEFLATE', 'BIGTIFF=IF_SAFER'])
    ds.SetGeoTransform(geotransform)
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(epsg)
    ds.SetProjection(srs.ExportToWkt())
    band = ds.GetRasterBand(1)
    rng = np.random.default_rng(126)
    x = np.arange(n, dtype=np.float32)[None, :]
    for row in range(0, n, 512):
        rows = min(512, n - row)
        y = np.arange(row, row + rows, dtype=np.float32)[:, None]
        # a relief of long waves with noise on the cells
        v = 110 + 60 * np.sin(x / 1300.0) * np.cos(y / 900.0) + 30 * np.sin((x + y) / 170.0)
        v = v + rng.integers(-12, 13, size=(rows, n))
        band.WriteArray(np.clip(v, 0, 255).astype(np.uint8), 0, row)
    ds = None
    subprocess.run(['gdaladdo', '-q', '-r', 'average', '--config', 'COMPRESS_OVERVIEW', 'DEFLATE', tmp,
                    *map(str, factors)], check=True)
    os.replace(tmp, path)
    return path


def peak_mb():
    return resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024.0


def child(mode, view, path):
    crs, extent = VIEWS[view]
    if mode == 'ours':
        from PyQt5.QtGui import QGuiApplication
        app = QGuiApplication([b'bench'])
        _, elapsed, rise = map_drawing(path, crs, extent)
        print(json.dumps({'time': elapsed, 'rise': rise}))
        del app
        return
    elif mode == 'gdal.Warp':
        from osgeo import gdal
        gdal.UseExceptions()
        src = gdal.Open(path)
        before = peak_mb()
        start = time.process_time()
        out = gdal.Warp('', src, format='MEM', dstSRS=crs, outputBounds=extent, width=OUT, height=OUT,
                        resampleAlg='near')
        out.GetRasterBand(1).Checksum()
        elapsed = time.process_time() - start
    elif mode == 'check':
        from PyQt5.QtGui import QGuiApplication
        app = QGuiApplication([b'bench'])
        same = check_cells(path, *VIEWS['reprojected'])
        assert same > 0.999, same
        del app
        return
    else:
        raise SystemExit('unknown mode ' + mode)
    print(json.dumps({'time': elapsed, 'rise': peak_mb() - before}))


def map_drawing(path, crs, extent, precision=None, values=False):
    """The layer drawn at OUT x OUT pixels by a sequential map job (its default grey renderer,
    grey = cell value with values, the projector's precision by name): its image, the processor
    time of the drawing and how much the drawing raised the peak memory (MB)."""
    from PyQt5.QtCore import QSize
    from PyQt5.QtGui import QColor
    from velm._core import (VlmCoordinateReferenceSystem, VlmMapRendererSequentialJob, VlmMapSettings,
                            VlmRasterLayer, VlmRasterProjector, VlmRectangle)
    layer = VlmRasterLayer(path, 'big')
    if precision:
        layer.pipe().projector().setPrecision(getattr(VlmRasterProjector, precision))
    if values:
        layer.renderer().setContrastEnhancement(None)
    ms = VlmMapSettings()
    ms.setOutputSize(QSize(OUT, OUT))
    ms.setExtent(VlmRectangle(*extent))
    ms.setDestinationCrs(VlmCoordinateReferenceSystem(crs))
    ms.setBackgroundColor(QColor(255, 255, 255))
    ms.setLayers([layer])
    before = peak_mb()
    start = time.process_time()
    job = VlmMapRendererSequentialJob(ms)
    job.start()
    job.waitForFinished()
    image = job.renderedImage()
    elapsed = time.process_time() - start
    assert not image.isNull() and not job.errors()
    return image, elapsed, peak_mb() - before


def run(mode, view, path, tmp):
    """Runs one measurement in a child; its report with the child's processor time and peak memory."""
    crs, extent = VIEWS[view]
    if mode == 'gdalwarp':
        target = os.path.join(tmp, 'warped.tif')
        args = ['gdalwarp', '-q', '-overwrite', '-r', 'near', '-t_srs', crs, '-te', *map(repr, extent),
                '-ts', str(OUT), str(OUT), path, target]
    else:
        args = [sys.executable, os.path.abspath(__file__), '--child', mode, view, path]
    return child_usage(args, report=mode not in ('gdalwarp', 'check'))


def child_usage(args, report=True):
    """Runs the command args in a child: the JSON report of its last line of output (with
    report), with the processor time ('cpu', user and system) and peak memory ('peak', MB) of
    that child alone."""
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        p = subprocess.Popen(args, stdout=out, stderr=err)
        # the resource use of this child alone
        _, status, usage = os.wait4(p.pid, 0)
        p.returncode = os.waitstatus_to_exitcode(status)
        out.seek(0)
        err.seek(0)
        if p.returncode:
            raise SystemExit('child failed: %s\n%s' % (' '.join(args), err.read().decode()))
        lines = out.read().decode().strip().splitlines()
    result = json.loads(lines[-1]) if report else {}
    result['cpu'] = usage.ru_utime + usage.ru_stime
    result['peak'] = usage.ru_maxrss / 1024.0
    return result


def check_cells(path, crs, extent):
    """The share of the pixels of the layer drawn at OUT x OUT pixels (grey = value) that show
    gdalwarp -r near -et 0's cell (of the same overview)."""
    import numpy as np
    from osgeo import gdal
    from PyQt5.QtGui import QImage
    gdal.UseExceptions()
    image = map_drawing(path, crs, extent, values=True)[0].convertToFormat(QImage.Format_RGBA8888)
    ptr = image.constBits()
    ptr.setsize(image.sizeInBytes())
    grey = np.frombuffer(bytes(ptr), np.uint8).reshape(OUT, OUT, 4)[..., 0]
    warped = gdal.Warp('', path, format='MEM', dstSRS=crs, outputBounds=extent, width=OUT, height=OUT,
                       resampleAlg='near', errorThreshold=0)
    return float(np.mean(grey == warped.GetRasterBand(1).ReadAsArray()))


def main():
    # the parent stays small (a child's peak memory starts from the parent's at the fork)
    path = subprocess.run([sys.executable, os.path.abspath(__file__), '--make'], check=True, capture_output=True,
                          text=True).stdout.strip().splitlines()[-1]
    with tempfile.TemporaryDirectory() as tmp:
        run('check', 'reprojected', path, tmp)
        for view in VIEWS:
            modes = ['ours', 'gdal.Warp', 'gdalwarp']
            runs = {m: [] for m in modes}
            for _ in range(3):
                for m in modes:
                    runs[m].append(run(m, view, path, tmp))
            med = {m: {k: statistics.median(r[k] for r in runs[m]) for k in runs[m][0]} for m in modes}
            name = '20000x20000 Byte with overviews, %s, %dx%d' % (view, OUT, OUT)
            for m in modes:
                r = med[m]
                inside = (' drawing %6.3f s cpu, peak +%6.1f MB;' % (r['time'], r['rise'])) if 'time' in r else ' ' * 37
                print('%s %-10s%s child %6.3f s cpu, peak %6.1f MB' % (name + ':', m, inside, r['cpu'], r['peak']), flush=True)
            o, w, c = med['ours'], med['gdal.Warp'], med['gdalwarp']
            print('%s: ours / gdal.Warp: time ratio %.2f  memory rise ratio %.2f;  child ours / gdalwarp: '
                  'time ratio %.2f  peak ratio %.2f' % (name, o['time'] / w['time'], o['rise'] / max(w['rise'], 0.1),
                                                        o['cpu'] / c['cpu'], o['peak'] / c['peak']), flush=True)


if __name__ == '__main__':
    if len(sys.argv) == 5 and sys.argv[1] == '--child':
        child(sys.argv[2], sys.argv[3], sys.argv[4])
    elif sys.argv[1:] == ['--make']:
        print(raster_file())
    else:
        main()
