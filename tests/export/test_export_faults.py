"""Every export path against failing writes: the vector file writer (GeoJSON, GeoPackage,
shapefile), the layout's PDF, SVG and PNG, the DXF export and the raster file writer.

Each export is run under the fault-injection library with the Nth write-side call on its
folder failing, for every N up to the number of such calls the export makes, with ENOSPC, EIO
and EACCES, once into an empty folder and once over a file of an earlier export; then on a
real 64 kB tmpfs and into a folder the user cannot write. After each run the folder is read
with an independent reader (OGR, GDAL, pdfinfo, QtXml, PIL, ezdxf): success means a complete
readable file, failure means the earlier file byte for byte or no file at all.
"""

import json
import os
import shutil
import subprocess
import sys
import tempfile

import pytest

import faultinject
import hangwatch

HERE = os.path.dirname(os.path.abspath(__file__))
TESTS = os.path.dirname(HERE)

# The exports, their targets and their readers; run in the child under the library and in the
# test process for the real small disk. `export(folder, old)` writes the export (the `old`
# variant is the earlier file that a later export replaces) and returns (ok, message);
# `check(folder)` reads the target back and returns what is wrong with it, None when whole.
EXPORTS = r'''
import hashlib
import os
import re
import subprocess

import ezdxf
from osgeo import gdal, ogr
from PIL import Image
from PyQt5.QtCore import QFile
from PyQt5.QtWidgets import QApplication
from PyQt5.QtXml import QDomDocument

from velm._core import (VlmCoordinateReferenceSystem, VlmDxfExport, VlmFeature, VlmGeometry,
                        VlmLayoutExporter, VlmLayoutItemMap, VlmLayoutPoint, VlmLayoutSize,
                        VlmPrintLayout, VlmProject, VlmRasterFileWriter, VlmRasterLayer,
                        VlmRectangle, VlmVectorFileWriter, VlmVectorLayer)

gdal.UseExceptions()
ogr.UseExceptions()
APP = QApplication.instance() or QApplication([b'export-faults'])


def polygons(count, size=1.0):
    layer = VlmVectorLayer('Polygon?crs=EPSG:4326&field=name:string&field=n:integer', 'cells', 'memory')
    features = []
    for i in range(count):
        x, y = i % 40, i // 40
        f = VlmFeature(layer.fields())
        f.setAttributes(['cell %d' % i, i])
        f.setGeometry(VlmGeometry.fromWkt('POLYGON ((%d %d, %g %d, %g %g, %d %g, %d %d))' % (
            x, y, x + size, y, x + size, y + size, x, y + size, x, y)))
        features.append(f)
    assert layer.dataProvider().addFeatures(features)
    return layer


LAYERS = {}


def layer_of(count):
    if count not in LAYERS:
        LAYERS[count] = polygons(count)
    return LAYERS[count]


def vector(driver, name):
    def export(folder, old=False, count=None):
        layer = layer_of(count or (7 if old else 30))
        err, msg = VlmVectorFileWriter.writeAsVectorFormat(layer, os.path.join(folder, name), 'UTF-8',
                                                           driverName=driver)
        return err == VlmVectorFileWriter.NoError, msg

    def check(folder, count=None):
        ds = ogr.Open(os.path.join(folder, name))
        names = sorted(f.GetField('name') for f in ds.GetLayer(0))
        want = sorted('cell %d' % i for i in range(count or 30))
        return None if names == want else 'holds %d of %d features' % (len(names), len(want))
    return name, export, check


PROJECT = VlmProject()


def layout_of(count):
    layer = layer_of(count)
    PROJECT.addMapLayers([layer])
    layout = VlmPrintLayout(PROJECT)
    layout.initializeDefaults()
    item = VlmLayoutItemMap(layout)
    item.attemptMove(VlmLayoutPoint(10, 10))
    item.attemptResize(VlmLayoutSize(277, 190))
    layout.addLayoutItem(item)
    item.setCrs(VlmCoordinateReferenceSystem('EPSG:4326'))
    item.setLayers([layer])
    item.zoomToExtent(layer.extent())
    layout.keep = (layer, item)
    return layout


LAYOUTS = {}


def layout_export(kind, name):
    def export(folder, old=False, count=None, dpi=None):
        key = count or (7 if old else 30)
        if key not in LAYOUTS:
            LAYOUTS[key] = layout_of(key)
        exporter = VlmLayoutExporter(LAYOUTS[key])
        path = os.path.join(folder, name)
        if kind == 'pdf':
            settings = VlmLayoutExporter.PdfExportSettings()
            settings.dpi = dpi or 30
            settings.rasterizeWholeImage = dpi is not None
            result = exporter.exportToPdf(path, settings)
        elif kind == 'svg':
            settings = VlmLayoutExporter.SvgExportSettings()
            settings.dpi = dpi or 30
            result = exporter.exportToSvg(path, settings)
        else:
            settings = VlmLayoutExporter.ImageExportSettings()
            settings.dpi = dpi or 30
            result = exporter.exportToImage(path, settings)
        ok = result == VlmLayoutExporter.Success
        return ok, '' if ok else 'result %d, error file %s' % (result, exporter.errorFile())

    def check(folder, count=None):
        path = os.path.join(folder, name)
        if kind == 'pdf':
            p = subprocess.run(['pdfinfo', path], capture_output=True, text=True)
            if p.returncode != 0 or p.stderr.strip() or not re.search(r'^Pages:\s+1$', p.stdout, re.M):
                return 'pdfinfo: %s %s' % (p.returncode, p.stderr.strip())
            return None
        if kind == 'svg':
            with open(path, 'rb') as f:
                data = f.read()
            doc = QDomDocument()
            ok = doc.setContent(data)
            ok = ok[0] if isinstance(ok, tuple) else ok
            if not ok or doc.documentElement().tagName() != 'svg':
                return 'not a whole SVG document (%d bytes)' % len(data)
            return None
        with Image.open(path) as image:
            image.load()
            return None if image.size[0] > 100 else 'image of %s' % (image.size,)
    return name, export, check


def dxf():
    name = 'drawing.dxf'

    def export(folder, old=False, count=None):
        e = VlmDxfExport()
        e.addLayers([VlmDxfExport.DxfLayer(layer_of(count or (7 if old else 30)))])
        status = e.writeToFile(QFile(os.path.join(folder, name)), 'UTF-8')
        return status == 0, 'status %d' % status

    def check(folder, count=None):
        doc = ezdxf.readfile(os.path.join(folder, name))
        auditor = doc.audit()
        if auditor.has_errors:
            return 'audit: %s' % [str(x.message) for x in auditor.errors]
        n = len(doc.modelspace().query('LWPOLYLINE POLYLINE HATCH'))
        return None if n >= (count or 30) else 'holds %d entities' % n
    return name, export, check


SOURCE = {}
REFERENCE = {}


def source_raster(width):
    """A Float32 raster of width x width cells outside the folder under test."""
    if width not in SOURCE:
        # one of each process: the sweep's workers make theirs at once
        path = os.path.join(os.environ['VELM_FAULT_SOURCE'], 'source-%d-%d.tif' % (width, os.getpid()))
        ds = gdal.GetDriverByName('GTiff').Create(path, width, width, 1, gdal.GDT_Float32)
        ds.SetGeoTransform((0, 1, 0, width, 0, -1))
        band = ds.GetRasterBand(1)
        band.WriteRaster(0, 0, width, width, b''.join(
            __import__('struct').pack('<f', (i * 7919) % 1000 / 7.0) for i in range(width * width)))
        ds = None
        SOURCE[width] = (VlmRasterLayer(path, 'source', 'gdal'), None)
    return SOURCE[width]


def raster():
    name = 'cells.tif'

    def export(folder, old=False, count=None):
        width = count or (16 if old else 64)
        layer, _ = source_raster(width)
        writer = VlmRasterFileWriter(os.path.join(folder, name))
        result = writer.writeRaster(layer.pipe(), width, width, VlmRectangle(0, 0, width, width), layer.crs())
        return result == VlmRasterFileWriter.NoError, 'result %d' % result

    def checksums(path):
        ds = gdal.Open(path)
        return (ds.RasterXSize, ds.RasterYSize), [ds.GetRasterBand(b + 1).Checksum() for b in range(ds.RasterCount)]

    def check(folder, count=None):
        width = count or 64
        if width not in REFERENCE:
            # the same export into a folder without faults
            reference = os.path.join(os.environ['VELM_FAULT_SOURCE'], 'reference-%d-%d' % (width, os.getpid()))
            os.makedirs(reference, exist_ok=True)
            assert export(reference, count=width)[0]
            REFERENCE[width] = checksums(os.path.join(reference, name))
        got = checksums(os.path.join(folder, name))
        return None if got == REFERENCE[width] else 'cells %s, not %s' % (got, REFERENCE[width])
    return name, export, check


EXPORTS = {
    'geojson': vector('GeoJSON', 'cells.geojson'),
    'gpkg': vector('GPKG', 'cells.gpkg'),
    'shp': vector('ESRI Shapefile', 'cells.shp'),
    'pdf': layout_export('pdf', 'page.pdf'),
    'svg': layout_export('svg', 'page.svg'),
    'png': layout_export('png', 'page.png'),
    'dxf': dxf(),
    'tif': raster(),
}


def visible(folder):
    """The files of the folder as a reader sees them (the staging folders are hidden), each
    with the digest of its bytes."""
    out = {}
    for name in sorted(os.listdir(folder)):
        if name.startswith('.'):
            continue
        with open(os.path.join(folder, name), 'rb') as f:
            out[name] = hashlib.sha256(f.read()).hexdigest()
    return out


def outcome(kind, folder, ok, before):
    """What is wrong with the folder after an export that answered `ok`; None when the answer
    and the files agree."""
    name, _, check = EXPORTS[kind]
    if ok:
        try:
            return check(folder)
        except Exception as e:  # an unreadable file is the fault looked for
            return 'unreadable: %s' % e
    after = visible(folder)
    if after != before:
        return 'failed, and the files changed: %s -> %s' % (sorted(before), sorted(after))
    return None
'''

# The sweep, in one child per export: it prepares a folder, then forks one run per N with the
# fault armed, and reads the folder back after each run. The runs are shared among a few
# workers, each with a folder of its own.
SWEEP = EXPORTS + r'''
import json
import shutil
import sys

import faultinject

kind, folder, workers = sys.argv[1], sys.argv[2], int(sys.argv[3])
share, shares = int(sys.argv[4]), int(sys.argv[5])
lib = faultinject.loaded()
# disarmed, and counting without the count file: the runs report their own counts
faultinject.arm(lib, 0)
name, export, check = EXPORTS[kind]


def prepare(where, state):
    for entry in os.listdir(where):
        path = os.path.join(where, entry)
        shutil.rmtree(path) if os.path.isdir(path) else os.unlink(path)
    if state == 'existing':
        ok, msg = export(where, old=True)
        assert ok, msg


def once(where, state, n, error):
    """One run in a child of its own, which also prepares the folder: a child forked from a
    process that has rendered would wait for the render threads that fork left behind."""
    read, write = os.pipe()
    pid = os.fork()
    if pid == 0:
        try:
            os.close(read)
            prepare(where, state)
            before = visible(where)
            faultinject.arm(lib, n, error)
            try:
                ok, msg = export(where)
            except Exception as e:
                ok, msg = False, 'raised %r' % e
            calls = faultinject.count(lib)
            faultinject.arm(lib, 0)
            os.write(write, json.dumps([ok, msg, calls, before]).encode())
        finally:
            os._exit(0)
    os.close(write)
    data = b''
    while True:
        chunk = os.read(read, 65536)
        if not chunk:
            break
        data += chunk
    os.close(read)
    _, status = os.waitpid(pid, 0)
    if not data:
        return dict(state=state, n=n, error=error, ok=None, message='crashed: %d' % status, calls=0,
                    problem='crashed')
    ok, msg, calls, before = json.loads(data)
    return dict(state=state, n=n, error=error, ok=ok, message=msg, calls=calls,
                problem=outcome(kind, where, ok, before))


def folder_of(w):
    where = os.path.join(folder, 'w%d' % w)
    os.makedirs(where, exist_ok=True)
    return where


results = []
jobs = []
for state in ('new', 'existing'):
    first = once(folder_of(0), state, 0, 'ENOSPC')
    results.append(first)
    for error in ('ENOSPC', 'EIO', 'EACCES'):
        jobs += [(state, n, error) for n in range(1, first['calls'] + 1)]
# this case's share of the runs
jobs = jobs[share::shares]

pids = []
for w in range(workers):
    pid = os.fork()
    if pid == 0:
        where = folder_of(w)
        mine = [once(where, *job) for job in jobs[w::workers]]
        with open(os.path.join(folder, 'results-%d.json' % w), 'w') as f:
            json.dump(mine, f)
        os._exit(0)
    pids.append(pid)
for pid in pids:
    os.waitpid(pid, 0)
for w in range(workers):
    with open(os.path.join(folder, 'results-%d.json' % w)) as f:
        results += json.load(f)
print(json.dumps(results))
'''


@pytest.fixture(scope='module')
def lib():
    return faultinject.shim_or_skip()


def child_env(tmp_path):
    source = tmp_path / 'source'
    source.mkdir(exist_ok=True)
    return {'VELM_FAULT_SOURCE': str(source), 'PYTHONPATH': os.pathsep.join(
        [TESTS, os.environ.get('PYTHONPATH', '')])}


@pytest.fixture
def fast_folder(tmp_path):
    """A folder for the sweeps in memory where there is one (/dev/shm): a sweep runs hundreds of
    exports, each syncing its files, which a disk shared with parallel builds makes slow."""
    base = '/dev/shm' if os.path.isdir('/dev/shm') and os.access('/dev/shm', os.W_OK) else str(tmp_path)
    folder = tempfile.mkdtemp(prefix='velm-export-faults-', dir=base)
    yield folder
    shutil.rmtree(folder, ignore_errors=True)


# The kinds whose exports make many calls sweep them in several shares, cases of their own that
# CTest can run side by side: share k of m runs every mth fault from the kth on.
SHARES = {'gpkg': 4, 'shp': 3, 'geojson': 2}
SWEEPS = [(kind, k, SHARES.get(kind, 1))
          for kind in ['geojson', 'gpkg', 'shp', 'pdf', 'svg', 'png', 'dxf', 'tif']
          for k in range(SHARES.get(kind, 1))]


@pytest.mark.parametrize('kind,share,shares', SWEEPS,
                         ids=['%s-%dof%d' % (kind, k + 1, m) for kind, k, m in SWEEPS])
def test_every_injected_fault_leaves_the_answer_and_the_file_in_agreement(lib, tmp_path, fast_folder, kind,
                                                                          share, shares):
    folder = fast_folder
    r = faultinject.run(lib, SWEEP, path=str(folder), n=0, args=(kind, str(folder), '4', str(share), str(shares)),
                        env=child_env(tmp_path), timeout=1800)
    assert r.returncode == 0, r.stderr[-3000:]
    results = json.loads(r.stdout.strip().splitlines()[-1])
    baseline = [x for x in results if x['n'] == 0]
    assert all(x['ok'] and x['problem'] is None for x in baseline), baseline
    assert all(x['calls'] > 0 for x in baseline), baseline
    problems = [x for x in results if x['problem'] is not None]
    assert not problems, problems[:5]
    # every N of each state and error in this share ran, and the sweep reached the export's own
    # writes: some runs failed, and said so
    expected = []
    for state in ('new', 'existing'):
        total = next(x['calls'] for x in baseline if x['state'] == state)
        expected += [(state, n, error) for error in ('ENOSPC', 'EIO', 'EACCES') for n in range(1, total + 1)]
    assert sorted((x['state'], x['n'], x['error']) for x in results if x['n']) == sorted(expected[share::shares])
    failed = [x for x in results if x['ok'] is False]
    assert failed
    if kind in ('geojson', 'gpkg', 'shp'):
        assert all(x['message'] for x in failed), [x for x in failed if not x['message']][:3]
    print(kind, 'runs', len(results), 'failed', len(failed), 'calls', {x['state']: x['calls'] for x in baseline})


def test_a_geojson_export_on_a_full_disk_reports_the_reason(lib, tmp_path, fast_folder):
    """GeoJSON on a disk that fills during the export: the answer is the failure with the
    system's reason, and no file is left."""
    folder = fast_folder
    script = EXPORTS + r'''
import json
import sys
print(json.dumps(EXPORTS['geojson'][1](sys.argv[1])))
'''
    # the disk fills at the third write and stays full
    r = faultinject.run(lib, script, path=str(folder), n=3, sticky=True, calls='write', args=(str(folder),),
                        env=child_env(tmp_path))
    assert r.returncode == 0, r.stderr[-2000:]
    ok, message = json.loads(r.stdout.strip().splitlines()[-1])
    # GDAL's GeoJSON driver does not check its writes: the file read back tells
    assert not ok and 'cells.geojson' in message and 'cannot be read back' in message, message
    # and says what it found: where the file stops being whole JSON
    assert 'at byte' in message.split('cannot be read back')[1], message
    assert not [n for n in os.listdir(folder) if not n.startswith('.')]
    assert not os.listdir(folder)


# ---- a real small disk

def mount_tmpfs(folder, size):
    try:
        p = subprocess.run(['mount', '-t', 'tmpfs', '-o', 'size=%s' % size, 'tmpfs', str(folder)],
                           capture_output=True, text=True)
    except OSError as e:
        pytest.skip('mount is not available: %s' % e)
    if p.returncode != 0:
        pytest.skip('mounting a tmpfs is not permitted here: %s' % p.stderr.strip())


SMALL_DISK = EXPORTS + r'''
import json
import sys

kind, folder = sys.argv[1], sys.argv[2]
name, export, check = EXPORTS[kind]
# an earlier small export fits; a big one does not, and leaves it as it was
small_ok, small_msg = export(folder, old=True)
before = visible(folder)
if kind in ('pdf', 'png'):
    ok, msg = export(folder, dpi=300 if kind == 'pdf' else 600)
else:
    ok, msg = export(folder, count=1200 if kind == 'tif' else 4000)
print(json.dumps(dict(small=small_ok, small_message=small_msg, ok=ok, message=msg,
                      problem=outcome(kind, folder, ok, before) if not ok else 'a big export fitted',
                      leftovers=sorted(n for n in os.listdir(folder) if n.startswith('.')))))
'''


@pytest.mark.parametrize('kind', ['geojson', 'gpkg', 'shp', 'pdf', 'svg', 'png', 'dxf', 'tif'])
def test_a_real_small_disk(tmp_path, kind):
    folder = tmp_path / 'disk'
    folder.mkdir()
    # an empty GeoPackage alone takes 96 kB
    mount_tmpfs(folder, '160k' if kind == 'gpkg' else '64k')
    try:
        env = dict(os.environ, **child_env(tmp_path))
        p = hangwatch.run([sys.executable, '-c', SMALL_DISK, kind, str(folder)], capture_output=True,
                          text=True, env=env, cpu=600)
        assert p.returncode == 0, p.stderr[-3000:]
        r = json.loads(p.stdout.strip().splitlines()[-1])
    finally:
        subprocess.run(['umount', str(folder)], check=False)
    assert r['small'], r
    assert r['ok'] is False and r['problem'] is None, r
    assert not r['leftovers'], r
    if kind in ('geojson', 'gpkg', 'shp'):
        assert r['message'], r


def test_unwritable_folder_as_an_unprivileged_user(tmp_path):
    if os.geteuid() != 0:
        pytest.skip('needs root to run the child as another user')
    nobody = 65534
    folder = tempfile.mkdtemp(prefix='velm-readonly-')
    source = tempfile.mkdtemp(prefix='velm-source-')
    try:
        os.chmod(folder, 0o755)
        script = EXPORTS + r'''
import json
import sys

folder = sys.argv[1]
results = []
for kind, (name, export, check) in EXPORTS.items():
    before = visible(folder)
    ok, msg = export(folder)
    results.append(dict(kind=kind, ok=ok, message=msg, problem=outcome(kind, folder, ok, before)))
print(json.dumps(results))
'''
        os.chmod(source, 0o777)
        paths = [TESTS] + [os.path.abspath(p) for p in os.environ.get('PYTHONPATH', '').split(os.pathsep) if p]
        env = dict(os.environ, VELM_FAULT_SOURCE=source, HOME=source, PYTHONPATH=os.pathsep.join(paths))
        # the user's own folders for settings and caches: the test process's are not theirs
        for key in [k for k in env if k.startswith('XDG_')]:
            env[key] = os.path.join(source, key.lower())

        def as_nobody():
            os.setgid(nobody)
            os.setuid(nobody)

        probe = subprocess.run([sys.executable, '-c', 'import velm._core'], env=env, cwd=source,
                               preexec_fn=as_nobody, capture_output=True, text=True)
        if probe.returncode != 0:
            pytest.skip('the build tree cannot be read by an unprivileged user: %s' % probe.stderr[-300:])
        # one file of an earlier export, that the user could write, in the folder they cannot
        with open(os.path.join(folder, 'page.svg'), 'wb') as f:
            f.write(b'<svg xmlns="http://www.w3.org/2000/svg"/>')
        os.chmod(os.path.join(folder, 'page.svg'), 0o666)
        p = hangwatch.run([sys.executable, '-c', script, folder], env=env, cwd=source, preexec_fn=as_nobody,
                          capture_output=True, text=True, cpu=600)
        assert p.returncode == 0, p.stderr[-3000:]
        results = json.loads(p.stdout.strip().splitlines()[-1])
    finally:
        shutil.rmtree(folder, ignore_errors=True)
        shutil.rmtree(source, ignore_errors=True)
    assert {r['kind'] for r in results} == {'geojson', 'gpkg', 'shp', 'pdf', 'svg', 'png', 'dxf', 'tif'}
    for r in results:
        assert r['ok'] is False and r['problem'] is None, r
        if r['kind'] in ('geojson', 'gpkg', 'shp'):
            assert 'Permission denied' in r['message'], r


def test_the_writer_tasks_report_a_full_disk(tmp_path):
    """The task forms give the writers' failures to their error signals, and leave no file."""
    from conftest import process_until
    from velm._core import (VlmRasterFileWriter, VlmRasterFileWriterTask, VlmRasterPipe, VlmTaskManager,
                            VlmVectorFileWriter, VlmVectorFileWriterTask)
    folder = tmp_path / 'disk'
    folder.mkdir()
    mount_tmpfs(folder, '64k')
    try:
        os.environ['VELM_FAULT_SOURCE'] = str(tmp_path)
        helpers = {}
        exec(EXPORTS, helpers)
        manager = VlmTaskManager()

        options = VlmVectorFileWriter.SaveVectorOptions()
        options.driverName = 'GeoJSON'
        vector = VlmVectorFileWriterTask(helpers['layer_of'](4000), str(folder / 'cells.geojson'), options)
        vector_done, vector_errors = [], []
        vector.writeComplete.connect(vector_done.append)
        vector.errorOccurred.connect(lambda code, message: vector_errors.append((code, message)))
        manager.addTask(vector)
        assert process_until(lambda: vector_done or vector_errors)

        layer, _ = helpers['source_raster'](1200)
        pipe = VlmRasterPipe()
        assert pipe.set(layer.dataProvider().clone())
        raster = VlmRasterFileWriterTask(VlmRasterFileWriter(str(folder / 'cells.tif')), pipe, 1200, 1200,
                                         layer.extent(), layer.crs())
        raster_done, raster_errors = [], []
        raster.writeComplete.connect(raster_done.append)
        raster.errorOccurred.connect(raster_errors.append)
        manager.addTask(raster)
        assert process_until(lambda: raster_done or raster_errors)
        left = os.listdir(folder)
    finally:
        subprocess.run(['umount', str(folder)], check=False)
    assert not vector_done and vector_errors[0][0] == VlmVectorFileWriter.ErrFeatureWriteFailed
    assert 'cells.geojson' in vector_errors[0][1] and 'failed' in vector_errors[0][1], vector_errors
    assert not raster_done and raster_errors == [VlmRasterFileWriter.WriteError]
    assert left == []
