"""Vector layers on GeoPackage files against osgeo.ogr (python3-gdal), measured in the same run.

- iterate: 100 000 features, reading one attribute and the geometry's WKB of each;
- filter: the same loop with a filter expression evaluated by the library, against OGR's
  SetAttributeFilter with the same condition;
- open and count: open a 100 000-feature layer and count its features.
"""

import os
import tempfile

from osgeo import ogr, osr

from velm._core import VlmFeatureRequest, VlmVectorLayer
from benchlib import compare

ogr.UseExceptions()
N = 100000


def make_gpkg(path):
    ds = ogr.GetDriverByName('GPKG').CreateDataSource(path)
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(4326)
    lyr = ds.CreateLayer('pts', srs, ogr.wkbPoint)
    lyr.CreateField(ogr.FieldDefn('id', ogr.OFTInteger))
    lyr.CreateField(ogr.FieldDefn('name', ogr.OFTString))
    lyr.CreateField(ogr.FieldDefn('v', ogr.OFTReal))
    defn = lyr.GetLayerDefn()
    lyr.StartTransaction()
    for i in range(N):
        f = ogr.Feature(defn)
        f.SetField(0, i)
        f.SetField(1, 'name %d' % i)
        f.SetField(2, i * 0.5)
        g = ogr.Geometry(ogr.wkbPoint)
        g.AddPoint_2D(i % 360 - 180, (i // 360) % 180 - 90)
        f.SetGeometry(g)
        lyr.CreateFeature(f)
    lyr.CommitTransaction()
    ds = None


def ours_iterate(layer):
    request = VlmFeatureRequest().setSubsetOfAttributes([0])
    for f in layer.getFeatures(request):
        f.attribute(0)
        f.geometry().asWkb()


def peer_iterate(path):
    ds = ogr.Open(path)
    lyr = ds.GetLayer(0)
    for f in lyr:
        f.GetField(0)
        f.GetGeometryRef().ExportToWkb()


def ours_filter(layer):
    request = VlmFeatureRequest().setFilterExpression('"v" >= 40000').setSubsetOfAttributes([0])
    for f in layer.getFeatures(request):
        f.attribute(0)
        f.geometry().asWkb()


def peer_filter(path):
    ds = ogr.Open(path)
    lyr = ds.GetLayer(0)
    lyr.SetAttributeFilter('v >= 40000')
    for f in lyr:
        f.GetField(0)
        f.GetGeometryRef().ExportToWkb()


def ours_count(path):
    return VlmVectorLayer(path, 'pts').featureCount()


def peer_count(path):
    ds = ogr.Open(path)
    return ds.GetLayer(0).GetFeatureCount()


def main():
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, 'bench.gpkg')
        make_gpkg(path)
        layer = VlmVectorLayer(path, 'pts')
        assert layer.featureCount() == N == peer_count(path)
        ns = dict(globals(), layer=layer, path=path)
        compare('iterate 100000 features (attribute + WKB)', 'ours_iterate(layer)', 'peer_iterate(path)', ns,
                number=1, repeat=5, peer_name='ogr')
        compare('filter expression vs SetAttributeFilter', 'ours_filter(layer)', 'peer_filter(path)', ns,
                number=1, repeat=5, peer_name='ogr')
        compare('open a 100000-feature layer and count', 'ours_count(path)', 'peer_count(path)', ns,
                number=20, repeat=5, peer_name='ogr')


if __name__ == '__main__':
    main()
