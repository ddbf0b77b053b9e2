"""The OGR provider lists the field types its driver creates, as GDAL reports them, and a
field of each listed type, added through the provider, is what OGR reads back from the file."""

import pytest
from osgeo import gdal, ogr
from PyQt5.QtCore import QVariant

from velm._core import VlmField, VlmVectorLayer

OGR_TYPE = {'Integer': ogr.OFTInteger, 'Integer64': ogr.OFTInteger64, 'Real': ogr.OFTReal, 'String': ogr.OFTString,
            'Date': ogr.OFTDate, 'Time': ogr.OFTTime, 'DateTime': ogr.OFTDateTime, 'Binary': ogr.OFTBinary,
            'IntegerList': ogr.OFTIntegerList, 'Integer64List': ogr.OFTInteger64List,
            'RealList': ogr.OFTRealList, 'StringList': ogr.OFTStringList}


def empty_layer(tmp_path, driver, suffix):
    path = str(tmp_path / ('t.' + suffix))
    ds = ogr.GetDriverByName(driver).CreateDataSource(path)
    ds.CreateLayer('t', geom_type=ogr.wkbPoint).CreateField(ogr.FieldDefn('id', ogr.OFTInteger))
    ds = None
    layer = VlmVectorLayer(path, 't', 'ogr')
    assert layer.isValid()
    return path, layer


@pytest.mark.parametrize('driver, suffix', [('ESRI Shapefile', 'shp'), ('GPKG', 'gpkg'), ('GeoJSON', 'geojson')])
def test_native_types_are_the_drivers_creation_types(tmp_path, driver, suffix):
    path, layer = empty_layer(tmp_path, driver, suffix)
    types = layer.dataProvider().nativeTypes()
    reported = gdal.GetDriverByName(driver).GetMetadataItem(gdal.DMD_CREATIONFIELDDATATYPES).split()
    assert [t.mTypeName for t in types] == reported
    assert all(t.mTypeDesc and t.mMinLen <= t.mMaxLen and t.mMinPrec <= t.mMaxPrec for t in types)

    if driver == 'GeoJSON':
        return  # a GeoJSON file keeps the fields of its features only
    # one field of each type at its longest, added through the provider: OGR reads back that
    # type (a shapefile reads a narrow 64-bit integer as an integer)
    fields = []
    for i, t in enumerate(types):
        fields.append(VlmField('f%d' % i, t.mType, t.mTypeName, t.mMaxLen, 0, '', t.mSubType))
    assert layer.dataProvider().addAttributes(fields)
    del layer
    ds = ogr.Open(path)
    defn = ds.GetLayer(0).GetLayerDefn()
    got = {defn.GetFieldDefn(i).GetName(): defn.GetFieldDefn(i).GetType() for i in range(defn.GetFieldCount())}
    for i, t in enumerate(types):
        assert got['f%d' % i] == OGR_TYPE[t.mTypeName], t.mTypeName


def test_a_shapefile_lists_its_dbase_limits(tmp_path):
    _, layer = empty_layer(tmp_path, 'ESRI Shapefile', 'shp')
    limits = {t.mTypeName: (t.mType, t.mMaxLen, t.mMaxPrec) for t in layer.dataProvider().nativeTypes()}
    assert limits['String'] == (QVariant.String, 254, 0)
    assert limits['Integer'][0] == QVariant.Int and limits['Real'][0] == QVariant.Double
    assert limits['Real'][2] > 0 and limits['Date'][0] == QVariant.Date
