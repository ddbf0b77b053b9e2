"""Writing vector files against osgeo.ogr, measured in the same run: 100 000 point features
with three attributes (a string, an integer and a double) written to a GeoPackage and to
GeoJSON.

- ours: VlmVectorFileWriter.writeAsVectorFormat of a memory layer that holds the features;
- ours (fed): a VlmVectorFileWriter instance fed the same features from Python in batches;
- peer: osgeo.ogr creating the data set and the layer and writing the same rows, in one
  transaction where the format has transactions.

And a filtered write: the GeoPackage read back through the "ogr" provider and written with an
extent filter that keeps half of the points (each geometry tested against the extent),
against gdal.VectorTranslate with -spat from the same file.
"""

import os
import shutil
import tempfile

from osgeo import gdal, ogr, osr

from velm._core import VlmFeature, VlmGeometry, VlmRectangle, VlmVectorFileWriter, VlmVectorLayer, VlmWkbTypes
from benchlib import compare

N = 100000
ROWS = [(f'name {i}', i, i * 0.5, (i % 1000) * 0.01, (i // 1000) * 0.01) for i in range(N)]


def make_layer():
    layer = VlmVectorLayer('Point?crs=EPSG:4326&field=name:string&field=count:integer&field=value:double', 'pts', 'memory')
    features = []
    for name, count, value, x, y in ROWS:
        f = VlmFeature(layer.fields())
        f.setAttributes([name, count, value])
        f.setGeometry(VlmGeometry.fromWkt(f'POINT ({x} {y})'))
        features.append(f)
    assert layer.dataProvider().addFeatures(features)
    return layer, features


def fresh(path):
    if os.path.exists(path):
        os.remove(path)


def ours(layer, path, driver):
    fresh(path)
    err, msg = VlmVectorFileWriter.writeAsVectorFormat(layer, path, 'UTF-8', driverName=driver)
    assert err == VlmVectorFileWriter.NoError, msg


def ours_fed(layer, features, path, driver):
    fresh(path)
    w = VlmVectorFileWriter(path, 'UTF-8', layer.fields(), VlmWkbTypes.Point, layer.crs(), driver)
    for i in range(0, N, 10000):
        w.addFeatures(features[i:i + 10000])
    del w


def peer(path, driver):
    fresh(path)
    ds = ogr.GetDriverByName(driver).CreateDataSource(path)
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(4326)
    lyr = ds.CreateLayer('pts', srs, ogr.wkbPoint)
    lyr.CreateField(ogr.FieldDefn('name', ogr.OFTString))
    lyr.CreateField(ogr.FieldDefn('count', ogr.OFTInteger))
    lyr.CreateField(ogr.FieldDefn('value', ogr.OFTReal))
    defn = lyr.GetLayerDefn()
    transaction = ds.TestCapability(ogr.ODsCTransactions)
    if transaction:
        ds.StartTransaction()
    for name, count, value, x, y in ROWS:
        f = ogr.Feature(defn)
        f.SetField(0, name)
        f.SetField(1, count)
        f.SetField(2, value)
        g = ogr.Geometry(ogr.wkbPoint)
        g.AddPoint_2D(x, y)
        f.SetGeometryDirectly(g)
        lyr.CreateFeature(f)
    if transaction:
        ds.CommitTransaction()
    ds = None


EXTENT = (0.0, 0.0, 4.995, 4.995)


def ours_filtered(layer, path):
    fresh(path)
    o = VlmVectorFileWriter.SaveVectorOptions()
    o.filterExtent = VlmRectangle(*EXTENT)
    err, msg = VlmVectorFileWriter.writeAsVectorFormat(layer, path, o)
    assert err == VlmVectorFileWriter.NoError, msg


def peer_filtered(source, path):
    fresh(path)
    gdal.VectorTranslate(path, source, format='GPKG', spatFilter=EXTENT)


def count(path):
    ds = ogr.Open(path)      # the data set must outlive its layer object
    return ds.GetLayer(0).GetFeatureCount()


def main():
    tmp = tempfile.mkdtemp()
    try:
        layer, features = make_layer()
        for driver, suffix in (('GPKG', 'gpkg'), ('GeoJSON', 'geojson')):
            a, b = os.path.join(tmp, f'ours.{suffix}'), os.path.join(tmp, f'peer.{suffix}')
            ns = dict(globals(), layer=layer, features=features, a=a, b=b, driver=driver)
            ours(layer, a, driver)
            peer(b, driver)
            assert count(a) == count(b) == N
            compare(f'write {N} points to {driver}', 'ours(layer, a, driver)', 'peer(b, driver)', ns,
                    number=1, repeat=3, peer_name='ogr')
            compare(f'write {N} points to {driver} (fed)', 'ours_fed(layer, features, a, driver)', 'peer(b, driver)', ns,
                    number=1, repeat=3, peer_name='ogr')
        source = os.path.join(tmp, 'ours.gpkg')
        ours(layer, source, 'GPKG')
        read = VlmVectorLayer(source, 'pts', 'ogr')
        a, b = os.path.join(tmp, 'filtered-ours.gpkg'), os.path.join(tmp, 'filtered-peer.gpkg')
        ours_filtered(read, a)
        peer_filtered(source, b)
        assert count(a) == count(b) == N // 2, (count(a), count(b))
        ns = dict(globals(), read=read, source=source, a=a, b=b)
        compare(f'write {N // 2} of {N} points in an extent to GPKG', 'ours_filtered(read, a)', 'peer_filtered(source, b)', ns,
                number=1, repeat=3, peer_name='ogr2ogr')
    finally:
        shutil.rmtree(tmp)


if __name__ == '__main__':
    main()
