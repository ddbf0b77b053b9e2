"""Formats that GDAL parses whole at every opening (GeoJSON, KML, GML): a layer parses its file
once when it opens, as osgeo.ogr does, and opens it for update only when a commit writes it, so
that a large file costs no second or third parse to open and to start editing."""

import os
import shutil

import pytest

import faultinject
from gdaltools import ogr2ogr

COUNTRIES = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'realdata', 'data', 'countries-50m.json')

CHILD = r'''
import sys
from osgeo import ogr
import faultinject as fi
from velm._core import VlmFeature, VlmGeometry, VlmVectorLayer
lib = fi.loaded()
path = sys.argv[1]
out = {}

fi.arm(lib, 0)
ds = ogr.Open(path)
n = sum(1 for _ in ds.GetLayer())
ds = None
out['ogr'] = fi.count(lib)
out['n'] = n

fi.arm(lib, 0)
layer = VlmVectorLayer(path, 'layer', 'ogr')
assert layer.isValid() and layer.featureCount() == n
out['open'] = fi.count(lib)
out['editable'] = bool(layer.dataProvider().capabilities() & layer.dataProvider().AddFeatures)

fi.arm(lib, 0)
editing = layer.startEditing()
out['start'] = fi.count(lib)
if editing:
    f = VlmFeature(layer.fields())
    f.setGeometry(VlmGeometry.fromWkt('POLYGON ((0 0, 1 0, 1 1, 0 0))'))
    assert layer.addFeature(f)
    assert layer.commitChanges(), layer.commitErrors()
    ds = ogr.Open(path)
    out['after'] = ds.GetLayer().GetFeatureCount()
    ds = None
print(repr(out))
'''


@pytest.fixture(scope='module')
def lib():
    return faultinject.shim_or_skip()


@pytest.mark.parametrize('driver, name, options, editable', [
    ('GeoJSON', 'countries.geojson', [], True),
    # GDAL's LIBKML driver, which opens KML files, writes every coordinate with an altitude: a
    # file of 3D features is edited, one of 2D features is not (it would read back as 3D)
    ('KML', 'countries.kml', ['-dim', 'XYZ'], True),
    ('KML', 'flat.kml', [], False),
    ('GML', 'countries.gml', [], False),
])
def test_a_file_parsed_whole_is_parsed_once_to_open_and_to_start_editing(tmp_path, lib, driver, name, options, editable):
    made = str(tmp_path / name)
    ogr2ogr('-f', driver, *options, made, COUNTRIES, 'countries')
    env = {'PYTHONPATH': os.pathsep.join([os.environ.get('PYTHONPATH', ''), os.path.dirname(faultinject.__file__)])}
    counted = {}
    for calls in ('open', 'read'):
        path = str(tmp_path / calls / name)
        os.makedirs(os.path.dirname(path))
        shutil.copy(made, path)
        r = faultinject.run(lib, CHILD, path=path, calls=calls, args=(path,), env=env)
        assert r.returncode == 0, r.stderr[-3000:]
        counted[calls] = eval(r.stdout.strip().splitlines()[-1])
    opens, reads = counted['open'], counted['read']
    # nothing opens the file for writing until the commit writes it (through a staged copy)
    assert opens['open'] == 0 and opens['start'] == 0, opens
    assert opens['editable'] is editable
    if editable:
        assert opens['after'] == reads['after'] == opens['n'] + 1, counted
    # a GeoJSON file is read as often as osgeo.ogr reads it to open it and walk its features
    # (GDAL's KML and GML layers read the file again at each walk of their features)
    if driver == 'GeoJSON':
        assert reads['ogr'] > 0
        assert reads['open'] <= reads['ogr'] * 1.2, reads
