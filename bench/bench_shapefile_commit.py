"""What an all-or-nothing shapefile commit costs on a large file, against OGR's update in place,
measured in the same run.

A commit of a shapefile writes its edits to a staged copy of the file set, flushes it to the disk
and then moves it into place, so its cost grows with the size of the files, not with the size of
the change. This benchmark commits one value change, and 10 000 value changes, through a
VlmVectorLayer edit session to a shapefile of 1 000 000 points (about 100 MB: .shp, .shx and a
.dbf of three fields), against the same changes written in place with osgeo.ogr (which a process
killed in the middle can leave half written). VELM_BENCH_SHP_FEATURES sets another size.
"""

import os
import tempfile

from osgeo import ogr, osr

from velm._core import VlmVectorLayer
from benchlib import median_times

ogr.UseExceptions()
N = int(os.environ.get('VELM_BENCH_SHP_FEATURES', '1000000'))
COUNTER = [0]


def make(path, driver='ESRI Shapefile', n=None):
    """A file of `n` (default N) points with three fields, written with osgeo.ogr."""
    n = N if n is None else n
    ds = ogr.GetDriverByName(driver).CreateDataSource(path)
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(4326)
    lyr = ds.CreateLayer('pts', srs, ogr.wkbPoint)
    lyr.CreateField(ogr.FieldDefn('n', ogr.OFTInteger))
    fd = ogr.FieldDefn('name', ogr.OFTString)
    fd.SetWidth(40)
    lyr.CreateField(fd)
    lyr.CreateField(ogr.FieldDefn('value', ogr.OFTReal))
    defn = lyr.GetLayerDefn()
    for i in range(n):
        f = ogr.Feature(defn)
        f.SetField(0, i)
        f.SetField(1, 'feature %d' % i)
        f.SetField(2, i * 0.5)
        g = ogr.Geometry(ogr.wkbPoint)
        g.AddPoint_2D(i % 360 - 180, (i // 360) % 180 - 90)
        f.SetGeometry(g)
        lyr.CreateFeature(f)
    ds = None


def ours(path, count):
    COUNTER[0] += 1
    layer = VlmVectorLayer(path, 'pts', 'ogr')
    layer.startEditing()
    name = layer.fields().indexOf('name')
    for fid in range(count):
        layer.changeAttributeValue(fid, name, 'ours %d' % COUNTER[0])
    assert layer.commitChanges(), layer.commitErrors()


def peer(path, count):
    COUNTER[0] += 1
    ds = ogr.Open(path, 1)
    lyr = ds.GetLayer(0)
    for fid in range(count):
        f = lyr.GetFeature(fid)
        f.SetField(1, 'peer %d' % COUNTER[0])
        lyr.SetFeature(f)
    ds = None


def compare_commits(path, points, counts, repeat):
    """Times ours() against peer() on the file `path` of `points` points, for each number of
    value changes in `counts`, and prints one line with the ratio for each."""
    folder = os.path.dirname(path)
    size = sum(os.path.getsize(os.path.join(folder, n)) for n in os.listdir(folder))
    for count in counts:
        ns = dict(globals(), path=path, count=count)
        t_ours, t_peer = median_times(['ours(path, count)', 'peer(path, count)'], ns, number=1, repeat=repeat)
        print('%-58s ours %8.3f s  ogr %8.3f s  ratio %.2f' % (
            'commit %d value change(s), %d points (%.0f MB):' % (count, points, size / 1e6), t_ours, t_peer, t_ours / t_peer),
            flush=True)


def main():
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, 'pts.shp')
        make(path)
        compare_commits(path, N, (1, 10000), repeat=3)


if __name__ == '__main__':
    main()
