"""An edit session against OGR's own writing, measured in the same run.

Adds 100 000 point features with two attributes to an empty GeoPackage layer: through a
VlmVectorLayer edit session (startEditing, addFeatures, commitChanges, which writes in one
transaction) against the same inserts made with osgeo.ogr in one transaction. Both build
their features in Python and start from a new empty file.
"""

import itertools
import os
import tempfile

from osgeo import ogr, osr

from velm._core import VlmFeature, VlmGeometry, VlmPointXY, VlmVectorLayer
from benchlib import compare

ogr.UseExceptions()
N = 100000
COUNTER = itertools.count()


def empty_gpkg(tmp):
    path = os.path.join(tmp, 'edit%d.gpkg' % next(COUNTER))
    ds = ogr.GetDriverByName('GPKG').CreateDataSource(path)
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(4326)
    lyr = ds.CreateLayer('pts', srs, ogr.wkbPoint)
    lyr.CreateField(ogr.FieldDefn('id', ogr.OFTInteger))
    lyr.CreateField(ogr.FieldDefn('name', ogr.OFTString))
    ds = None
    return path


def ours_edit(tmp):
    layer = VlmVectorLayer(empty_gpkg(tmp), 'pts', 'ogr')
    layer.startEditing()
    fields = layer.fields()
    features = []
    for i in range(N):
        f = VlmFeature(fields)
        f.setAttributes([i, 'name %d' % i])
        f.setGeometry(VlmGeometry.fromPointXY(VlmPointXY(i % 360 - 180, (i // 360) % 180 - 90)))
        features.append(f)
    layer.addFeatures(features)
    assert layer.commitChanges(), layer.commitErrors()


def peer_edit(tmp):
    ds = ogr.Open(empty_gpkg(tmp), 1)
    lyr = ds.GetLayer(0)
    defn = lyr.GetLayerDefn()
    ds.StartTransaction()
    for i in range(N):
        f = ogr.Feature(defn)
        f.SetField(0, i)
        f.SetField(1, 'name %d' % i)
        g = ogr.Geometry(ogr.wkbPoint)
        g.AddPoint_2D(i % 360 - 180, (i // 360) % 180 - 90)
        f.SetGeometry(g)
        lyr.CreateFeature(f)
    ds.CommitTransaction()
    ds = None


def main():
    with tempfile.TemporaryDirectory() as tmp:
        ns = dict(globals(), tmp=tmp)
        compare('add 100000 features in one edit session', 'ours_edit(tmp)', 'peer_edit(tmp)', ns,
                number=1, repeat=3, peer_name='ogr')


if __name__ == '__main__':
    main()
