"""A vector join written as a virtual layer's LEFT JOIN, against the same LEFT JOIN run by
OGR's SQL on the GeoPackage file (python3-gdal), measured in the same run.

- virtual layer from the joined layer: 20 000 points joined by code to a 1 000-row table, every
  feature read with its joined value, against OGR's ExecuteSQL of the same query;
- the joined layer itself (the join buffer adding the values), against the same OGR query.
"""

import os
import tempfile

from osgeo import ogr, osr
from PyQt5.QtCore import QVariant

from velm._core import (VlmApplication, VlmProject, VlmVectorLayer, VlmVectorLayerJoinInfo,
                        VlmVirtualLayerDefinitionUtils)
from benchlib import compare

ogr.UseExceptions()
N = 20000
CODES = 1000


def make_gpkg(path):
    ds = ogr.GetDriverByName('GPKG').CreateDataSource(path)
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(4326)
    pts = ds.CreateLayer('pts', srs, ogr.wkbPoint)
    pts.CreateField(ogr.FieldDefn('id', ogr.OFTInteger))
    pts.CreateField(ogr.FieldDefn('code', ogr.OFTInteger))
    pts.StartTransaction()
    for i in range(N):
        f = ogr.Feature(pts.GetLayerDefn())
        f.SetField(0, i)
        f.SetField(1, i % (CODES + 100))  # some points match no row of the table
        g = ogr.Geometry(ogr.wkbPoint)
        g.AddPoint_2D(i % 360 - 180, (i // 360) % 180 - 90)
        f.SetGeometry(g)
        pts.CreateFeature(f)
    pts.CommitTransaction()
    table = ds.CreateLayer('codes', None, ogr.wkbNone)
    table.CreateField(ogr.FieldDefn('code', ogr.OFTInteger))
    table.CreateField(ogr.FieldDefn('label', ogr.OFTString))
    table.StartTransaction()
    for c in range(CODES):
        f = ogr.Feature(table.GetLayerDefn())
        f.SetField(0, c)
        f.SetField(1, 'code %d' % c)
        table.CreateFeature(f)
    table.CommitTransaction()
    ds = None


def ours_read(layer):
    n = 0
    for f in layer.getFeatures():
        v = f.attribute(2)
        # no match: None from the join buffer, a null string from the virtual layer's SQL
        if v is not None and not (isinstance(v, QVariant) and v.isNull()):
            n += 1
    return n


def peer_read(path):
    ds = ogr.Open(path)
    sql = ds.ExecuteSQL('SELECT p.id, p.code, c.label AS codes_label, p.geom FROM pts p '
                        'LEFT JOIN codes c ON p.code = c.code')
    n = 0
    for f in sql:
        if f.GetField(2) is not None:
            n += 1
    ds.ReleaseResultSet(sql)
    return n


def main():
    app = VlmApplication([], False)
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, 'bench.gpkg')
        make_gpkg(path)
        pts = VlmVectorLayer(path + '|layername=pts', 'pts')
        codes = VlmVectorLayer(path + '|layername=codes', 'codes')
        VlmProject.instance().addMapLayers([pts, codes])
        info = VlmVectorLayerJoinInfo()
        info.setJoinLayer(codes)
        info.setJoinFieldName('code')
        info.setTargetFieldName('code')
        assert pts.addJoin(info)
        definition = VlmVirtualLayerDefinitionUtils.fromJoinedLayer(pts)
        virtual = VlmVectorLayer(definition.toString(), 'v', 'virtual')
        assert virtual.isValid(), virtual.error().summary()
        expected = peer_read(path)
        assert ours_read(virtual) == ours_read(pts) == expected
        ns = dict(globals(), virtual=virtual, pts=pts, path=path)
        compare('virtual layer of a join, read 20000 features', 'ours_read(virtual)', 'peer_read(path)', ns,
                number=1, repeat=5, peer_name='ogr sql')
        compare('joined layer itself, read 20000 features', 'ours_read(pts)', 'peer_read(path)', ns,
                number=1, repeat=5, peer_name='ogr sql')
        VlmProject.instance().removeAllMapLayers()
    del app


if __name__ == '__main__':
    main()
