"""GeoPackage layers declared POLYGON that hold multi-part polygons too (as ogr2ogr writes a
shapefile's records with its defaults), against osgeo.ogr (python3-gdal), measured in the same run.

The data: the US counties of tests/realdata (3 231, of which 110 have several parts) repeated to
100 000 features (about 50 MB).

- open: open the layer and know its type and count. The library looks at the type in the header
  of the geometry blobs (up to the first multi-part one, for at most 200 ms) to find the type that
  holds every feature; the peer reports the declared type. Measured on the file whose multi-part
  features come early, and on one holding single polygons only, where every blob is looked at;
- the peer that knows as much: it reads every feature's geometry type;
- iterate: read the name and the geometry's WKB of every feature; the library returns the single
  polygons as multi-polygons of one part (the layer's type), the peer as stored.
"""

import os
import tempfile

from osgeo import ogr, osr

from velm._core import VlmFeatureRequest, VlmVectorLayer, VlmWkbTypes
from benchlib import compare

ogr.UseExceptions()
N = 100000
COUNTIES = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'tests', 'realdata', 'data', 'counties-10m.json')


def make_gpkg(path, single_only):
    src_ds = ogr.Open(COUNTIES)
    counties = [(f.GetField('name'), f.GetGeometryRef().Clone()) for f in src_ds.GetLayerByName('counties')]
    src_ds = None
    ds = ogr.GetDriverByName('GPKG').CreateDataSource(path)
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(4326)
    lyr = ds.CreateLayer('polys', srs, ogr.wkbPolygon)
    lyr.CreateField(ogr.FieldDefn('name', ogr.OFTString))
    defn = lyr.GetLayerDefn()
    lyr.StartTransaction()
    for i in range(N):
        name, g = counties[i % len(counties)]
        if single_only and g.GetGeometryType() != ogr.wkbPolygon:
            g = g.GetGeometryRef(0)
        f = ogr.Feature(defn)
        f.SetField(0, name)
        f.SetGeometry(g)
        lyr.CreateFeature(f)
    lyr.CommitTransaction()
    ds = None


def ours_open(path):
    layer = VlmVectorLayer(path, 'polys')
    return layer.wkbType(), layer.featureCount()


def peer_open(path):
    ds = ogr.Open(path)
    lyr = ds.GetLayer(0)
    return lyr.GetGeomType(), lyr.GetFeatureCount()


def peer_open_types(path):
    ds = ogr.Open(path)
    lyr = ds.GetLayer(0)
    lyr.SetIgnoredFields(['name'])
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
        mixed = os.path.join(tmp, 'mixed.gpkg')
        single = os.path.join(tmp, 'single.gpkg')
        make_gpkg(mixed, False)
        make_gpkg(single, True)
        assert ours_open(mixed) == (VlmWkbTypes.MultiPolygon, N)
        assert ours_open(single) == (VlmWkbTypes.Polygon, N)
        layer = VlmVectorLayer(mixed, 'polys')
        ns = dict(globals(), layer=layer, mixed=mixed, single=single)
        compare('open POLYGON layer with multi-parts: type+count', 'ours_open(mixed)', 'peer_open(mixed)', ns,
                number=5, repeat=7, peer_name='ogr')
        compare('open POLYGON layer, single only: type+count', 'ours_open(single)', 'peer_open(single)', ns,
                number=5, repeat=7, peer_name='ogr')
        compare('same, peer reads every geometry type', 'ours_open(single)', 'peer_open_types(single)', ns,
                number=1, repeat=3, peer_name='ogr')
        compare('iterate 100000 features (attribute + WKB)', 'ours_iterate(layer)', 'peer_iterate(mixed)', ns,
                number=1, repeat=3, peer_name='ogr')


if __name__ == '__main__':
    main()
