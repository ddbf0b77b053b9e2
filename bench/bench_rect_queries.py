"""Rectangle queries on a large real layer against osgeo.ogr (python3-gdal), measured in one run.

The world's countries at 1:50m (Natural Earth, the TopoJSON of tests/realdata) converted by
ogr2ogr into a GeoPackage, a shapefile and a FlatGeobuf. For four rectangles (a small one over
Europe, Africa, most of the world, and one that covers the whole layer) both sides read every
feature that the rectangle selects, with its attributes and geometry: ours through a filter
rectangle, with and without ExactIntersect, OGR through SetSpatialFilterRect (which tests the
geometries exactly). Then both read the whole layer without a filter. The two sides take turns;
each figure is the median of 3 runs (of 3 reads each).
"""

import os
import shutil
import subprocess
import sys
import tempfile

from osgeo import ogr

from benchlib import median_times
from velm._core import VlmFeatureRequest, VlmRectangle, VlmVectorLayer

ogr.UseExceptions()

HERE = os.path.dirname(os.path.abspath(__file__))
TOPOJSON = os.path.join(HERE, '..', 'tests', 'realdata', 'data', 'countries-50m.json')

FORMATS = [
    ('GeoPackage', 'countries.gpkg', ['-f', 'GPKG']),
    ('shapefile', 'countries.shp', ['-f', 'ESRI Shapefile', '-lco', 'ENCODING=UTF-8']),
    ('FlatGeobuf', 'countries.fgb', ['-f', 'FlatGeobuf']),
]

RECTANGLES = [
    ('Europe', (0.0, 40.0, 20.0, 55.0)),
    ('Africa', (-20.0, -35.0, 55.0, 38.0)),
    ('most of the world', (-150.0, -60.0, 150.0, 75.0)),
    ('covering the layer', (-180.0, -90.0, 180.0, 90.0)),
]


def convert(folder):
    tool = shutil.which('ogr2ogr')
    if not tool:
        sys.exit('ogr2ogr (Debian gdal-bin) is needed')
    paths = []
    for name, file_name, args in FORMATS:
        path = os.path.join(folder, file_name)
        subprocess.run([tool, '-q', *args, '-a_srs', 'EPSG:4326', '-nln', 'countries', path, TOPOJSON, 'countries'],
                       check=True)
        paths.append((name, path))
    return paths


def ours(layer, rect, flags):
    request = VlmFeatureRequest().setFilterRect(VlmRectangle(*rect)).setFlags(flags)
    n = 0
    for f in layer.getFeatures(request):
        f.geometry()
        n += 1
    return n


def ours_all(layer):
    n = 0
    for f in layer.getFeatures():
        f.geometry()
        n += 1
    return n


def peer(lyr, rect):
    if rect is None:
        lyr.SetSpatialFilter(None)
    else:
        lyr.SetSpatialFilterRect(*rect)
    n = 0
    for f in lyr:
        f.GetGeometryRef()
        n += 1
    return n


def main():
    with tempfile.TemporaryDirectory() as tmp:
        ratios = {}
        for fmt, path in convert(tmp):
            layer = VlmVectorLayer(path, 'countries', 'ogr')
            assert layer.isValid()
            ds = ogr.Open(path)
            lyr = ds.GetLayer(0)
            for rect_name, rect in RECTANGLES:
                ns = dict(globals(), layer=layer, lyr=lyr, rect=rect,
                          bbox=VlmFeatureRequest.NoFlags, exact=VlmFeatureRequest.ExactIntersect)
                count_peer = peer(lyr, rect)
                count_exact = ours(layer, rect, VlmFeatureRequest.ExactIntersect)
                count_bbox = ours(layer, rect, VlmFeatureRequest.NoFlags)
                # OGR tests the geometries exactly: the exact request finds the same features
                assert count_exact == count_peer, (fmt, rect_name, count_exact, count_peer)
                t_bbox, t_exact, t_peer = median_times(
                    ['ours(layer, rect, bbox)', 'ours(layer, rect, exact)', 'peer(lyr, rect)'], ns, number=3, repeat=3)
                for label, t, count in (('bounding box', t_bbox, count_bbox), ('exact', t_exact, count_exact)):
                    ratio = t / t_peer
                    ratios.setdefault(fmt, []).append(ratio)
                    print('%-10s %-18s %-12s %3d features  ours %8.2f ms  ogr %8.2f ms  ratio %.2f' % (
                        fmt, rect_name, label, count, t * 1e3, t_peer * 1e3, ratio), flush=True)
            # the whole layer, without a filter
            ns = dict(globals(), layer=layer, lyr=lyr, rect=None)
            count = ours_all(layer)
            assert count == peer(lyr, None), fmt
            t_all, t_peer = median_times(['ours_all(layer)', 'peer(lyr, rect)'], ns, number=3, repeat=3)
            ratios.setdefault(fmt, []).append(t_all / t_peer)
            print('%-10s %-18s %-12s %3d features  ours %8.2f ms  ogr %8.2f ms  ratio %.2f' % (
                fmt, 'whole layer', 'no filter', count, t_all * 1e3, t_peer * 1e3, t_all / t_peer), flush=True)
        for fmt, values in ratios.items():
            print('%-10s ratios %.2f to %.2f' % (fmt, min(values), max(values)))


if __name__ == '__main__':
    main()
