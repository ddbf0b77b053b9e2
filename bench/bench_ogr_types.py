"""Layers whose file declares no geometry type (a GeoPackage GEOMETRY column of points and
multi-points) against osgeo.ogr (python3-gdal), measured in the same run.

- open: open the 100 000-feature layer and know its type and count; the library reads the
  features' geometry types when it opens such a layer, the peer does the same by hand (what a
  program needs before it can style or draw the layer);
- iterate: read one attribute and the geometry's WKB of every feature; the library returns the single points
  promoted to multi-points (the layer's type), the peer returns them as stored.
"""

import os
import tempfile

from osgeo import ogr, osr

from velm._core import VlmFeatureRequest, VlmVectorLayer, VlmWkbTypes
from benchlib import compare

ogr.UseExceptions()
N = 100000


def make_gpkg(path):
    ds = ogr.GetDriverByName('GPKG').CreateDataSource(path)
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(4326)
    lyr = ds.CreateLayer('pts', srs, ogr.wkbUnknown)
    lyr.CreateField(ogr.FieldDefn('id', ogr.OFTInteger))
    lyr.CreateField(ogr.FieldDefn('name', ogr.OFTString))
    defn = lyr.GetLayerDefn()
    lyr.StartTransaction()
    for i in range(N):
        f = ogr.Feature(defn)
        f.SetField(0, i)
        f.SetField(1, 'name %d' % i)
        x, y = i % 360 - 180, (i // 360) % 180 - 90
        wkt = 'MULTIPOINT ((%d %d), (%d %d))' % (x, y, x, y + 0.5) if i % 10 == 0 else 'POINT (%d %d)' % (x, y)
        f.SetGeometry(ogr.CreateGeometryFromWkt(wkt))
        lyr.CreateFeature(f)
    lyr.CommitTransaction()
    ds = None


def ours_open(path):
    layer = VlmVectorLayer(path, 'pts')
    return layer.wkbType(), layer.featureCount()


def peer_open(path):
    ds = ogr.Open(path)
    lyr = ds.GetLayer(0)
    lyr.SetIgnoredFields(['id', 'name'])
    types = set()
    for f in lyr:
        types.add(f.GetGeometryRef().GetGeometryType())
    return types, lyr.GetFeatureCount()


def ours_iterate(layer):
    request = VlmFeatureRequest().setSubsetOfAttributes([0])
    for f in layer.getFeatures(request):
        f.attribute(0)
        f.geometry().asWkb()


def peer_iterate(path):
    ds = ogr.Open(path)
    for f in ds.GetLayer(0):
        f.GetField(0)
        f.GetGeometryRef().ExportToWkb()


def main():
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, 'types.gpkg')
        make_gpkg(path)
        layer = VlmVectorLayer(path, 'pts')
        assert ours_open(path) == (VlmWkbTypes.MultiPoint, N)
        ns = dict(globals(), layer=layer, path=path)
        compare('open an undeclared-type layer: type and count', 'ours_open(path)', 'peer_open(path)', ns,
                number=1, repeat=5, peer_name='ogr')
        compare('iterate 100000 promoted features (attribute + WKB)', 'ours_iterate(layer)', 'peer_iterate(path)', ns,
                number=1, repeat=5, peer_name='ogr')


if __name__ == '__main__':
    main()
