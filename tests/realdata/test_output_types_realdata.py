"""Real lines and polygons written with Z to the formats that hold it (the 3D arc and polygon
types of a shapefile, FlatGeobuf, GeoPackage), compared with ogr2ogr's file of the same data."""

import pytest
from osgeo import ogr

from conftest import Source, ogr2ogr, open_layer, source
from velm._core import VlmVectorFileWriter as W, VlmWkbTypes

ogr.UseExceptions()


def geometries(path):
    ds = ogr.Open(path)
    return [f.GetGeometryRef().ExportToIsoWkt() for f in ds.GetLayer(0)]


@pytest.mark.parametrize('driver,ext', [('ESRI Shapefile', 'shp'), ('FlatGeobuf', 'fgb'), ('GPKG', 'gpkg')])
@pytest.mark.parametrize('name,flat,nlt', [('borders', VlmWkbTypes.MultiLineString, 'MULTILINESTRING'),
                                           ('countries', VlmWkbTypes.MultiPolygon, 'MULTIPOLYGON')])
def test_3d_outputs_hold_every_feature_as_ogr2ogr_writes_it(data_dir, tmp_path, driver, ext, name, flat, nlt):
    if name == 'countries':
        src = source(data_dir, 'gpkg')
    else:
        src = Source('borders', str(data_dir / 'borders.gpkg'), str(data_dir / 'borders.gpkg'))
    path = src.path
    layer = open_layer(src, name)
    o = W.SaveVectorOptions()
    o.driverName = driver
    o.overrideGeometryType = flat
    o.includeZ = True
    ours = str(tmp_path / ('ours.' + ext))
    assert W.writeAsVectorFormat(layer, ours, o) == (W.NoError, '')
    theirs = str(tmp_path / ('theirs.' + ext))
    ogr2ogr('-f', driver, '-nlt', nlt + 'Z', theirs, path)
    got = geometries(ours)
    assert len(got) == layer.featureCount() > 100
    assert got == geometries(theirs)
    ds = ogr.Open(ours)
    assert ogr.GT_HasZ(ds.GetLayer(0).GetGeomType())
