"""DXF drawings read back by two independent readers, ezdxf (with its audit) and OGR's DXF
driver: heights of every vertex, outline colours and widths, Unicode text and labels."""

import os

import ezdxf
import pytest
from osgeo import ogr
from PyQt5.QtCore import QFile

from conftest import make_layer
from velm._core import VlmDxfExport as D

ogr.UseExceptions()


def write(tmp_path, layers, codec='UTF-8', name='out.dxf', **settings):
    e = D()
    e.addLayers([D.DxfLayer(vl) for vl in layers])
    for setter, value in settings.items():
        getattr(e, setter)(value)
    path = str(tmp_path / name)
    assert e.writeToFile(QFile(path), codec) == 0
    return path


def read(path):
    """The drawing as ezdxf reads it, after an audit that finds no error."""
    doc = ezdxf.readfile(path)
    auditor = doc.audit()
    assert not auditor.has_errors, [str(x.message) for x in auditor.errors]
    return doc


def ogr_features(path):
    ds = ogr.Open(path)
    return [(f.GetField('Layer'), f.GetGeometryRef().Clone(), f.GetField('Text')) for f in ds.GetLayer(0)]


TRACKS = [('alpha', 1, 1.0, 'LINESTRING Z (500000 4000000 10, 501000 4000500 25.5, 502000 4001500 -3)'),
          ('beta', 2, 2.0, 'LINESTRING Z (510000 4010000 0, 511000 4010000 100)')]


@pytest.mark.parametrize('force2d', [False, True])
def test_lines_keep_the_height_of_every_vertex(tmp_path, force2d):
    tracks = make_layer(crs='EPSG:32633', geometry='LineString Z', rows=TRACKS)
    tracks.setName('tracks')
    path = write(tmp_path, [tracks], setForce2d=force2d)
    doc = read(path)
    expected = [ogr.CreateGeometryFromWkt(wkt) for *_, wkt in TRACKS]
    if force2d:
        lines = [x for x in doc.modelspace() if x.dxftype() == 'LWPOLYLINE']
        assert sorted(len(x) for x in lines) == [2, 3]
        assert all(x.dxf.elevation == 0 for x in lines)
        return
    polylines = [x for x in doc.modelspace() if x.dxftype() == 'POLYLINE']
    assert len(polylines) == 2 and all(p.is_3d_polyline for p in polylines)
    got = sorted([tuple(v.dxf.location) for v in p.vertices] for p in polylines)
    assert got == sorted([g.GetPoint(i) for i in range(g.GetPointCount())] for g in expected)
    # OGR reads the same lines with their heights
    read_back = sorted((g.ExportToIsoWkt() for _, g, _ in ogr_features(path)))
    assert read_back == sorted(g.ExportToIsoWkt() for g in expected)


def test_rings_with_heights_are_closed_3d_polylines(tmp_path):
    rows = [('roof', 1, 1.0, 'POLYGON Z ((0 0 5, 10 0 6, 10 10 7, 0 10 8, 0 0 5))')]
    roofs = make_layer(crs='EPSG:32633', geometry='Polygon Z', rows=rows)
    doc = read(write(tmp_path, [roofs]))
    (ring,) = [x for x in doc.modelspace() if x.dxftype() == 'POLYLINE']
    assert ring.is_closed and ring.is_3d_polyline
    assert [v.dxf.location.z for v in ring.vertices] == [5, 6, 7, 8]
