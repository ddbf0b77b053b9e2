"""OGR list fields (IntegerList, Integer64List, RealList, StringList) read as OGR reads them and
written where the format has them; a format without list fields gets OGR's text of a list."""

import pytest
from osgeo import ogr
from PyQt5.QtCore import QVariant

from velm._core import VlmFeature, VlmVectorLayer

ogr.UseExceptions()

LISTS = {
    'ints': (ogr.OFTIntegerList, 'SetFieldIntegerList', QVariant.Int),
    'bigs': (ogr.OFTInteger64List, 'SetFieldInteger64List', QVariant.LongLong),
    'reals': (ogr.OFTRealList, 'SetFieldDoubleList', QVariant.Double),
    'texts': (ogr.OFTStringList, 'SetFieldStringList', QVariant.String),
}
ROWS = [
    {'ints': [1, -2, 2 ** 31 - 1], 'bigs': [2 ** 40, -2 ** 62], 'reals': [1.5, -1e-300], 'texts': ['a', 'b, c']},
    {'ints': [7], 'bigs': None, 'reals': [0.0], 'texts': None},
    {'ints': None, 'bigs': [0], 'reals': None, 'texts': ['東']},
]


def list_file(path, driver):
    ds = ogr.GetDriverByName(driver).CreateDataSource(path)
    lyr = ds.CreateLayer('lists', geom_type=ogr.wkbPoint)
    lyr.CreateField(ogr.FieldDefn('id', ogr.OFTInteger))
    for name, (t, _, _) in LISTS.items():
        lyr.CreateField(ogr.FieldDefn(name, t))
    for k, row in enumerate(ROWS):
        f = ogr.Feature(lyr.GetLayerDefn())
        f.SetField('id', k)
        for name, value in row.items():
            if value is not None:
                getattr(f, LISTS[name][1])(f.GetFieldIndex(name), value)
        f.SetGeometry(ogr.CreateGeometryFromWkt('POINT (%d 0)' % k))
        lyr.CreateFeature(f)
    ds = None
    return path


def ogr_lists(path):
    ds = ogr.Open(path)
    out = {}
    for f in ds.GetLayer(0):
        out[f.GetField('id')] = {n: (f.GetField(n) if f.IsFieldSetAndNotNull(n) else None) for n in LISTS}
    return out


def module_lists(layer):
    out = {}
    for f in layer.getFeatures():
        out[f['id']] = {n: (None if isinstance(f[n], QVariant) else f[n]) for n in LISTS}
    return out


@pytest.mark.parametrize('driver,name', [('GML', 'l.gml'), ('GeoJSON', 'l.geojson')])
def test_list_fields_read_as_ogr_reads_them(tmp_path, driver, name):
    path = list_file(str(tmp_path / name), driver)
    layer = VlmVectorLayer(path, 'lists')
    assert layer.isValid()
    assert module_lists(layer) == ogr_lists(path)
    # numbers read as numbers
    assert [(layer.fields().field(n).type(), layer.fields().field(n).subType()) for n in LISTS] == \
        [(QVariant.List, QVariant.Int), (QVariant.List, QVariant.LongLong), (QVariant.List, QVariant.Double),
         (QVariant.StringList, QVariant.String)]


def test_list_values_are_written_to_list_fields(tmp_path):
    path = list_file(str(tmp_path / 'l.geojson'), 'GeoJSON')
    layer = VlmVectorLayer(path, 'lists')
    f = VlmFeature(layer.fields())
    f.setAttributes([9, [3, 4], [2 ** 50], [0.125, 2.5], ['x', 'y']])
    assert layer.dataProvider().addFeatures([f])[0]
    fid = next(fe.id() for fe in layer.getFeatures() if fe['id'] == 1)
    assert layer.dataProvider().changeAttributeValues({fid: {1: [5, 6, 7], 3: [-1.0]}})
    del layer
    read = ogr_lists(path)
    assert read[9] == {'ints': [3, 4], 'bigs': [2 ** 50], 'reals': [0.125, 2.5], 'texts': ['x', 'y']}
    assert read[1]['ints'] == [5, 6, 7] and read[1]['reals'] == [-1.0]


@pytest.mark.parametrize('value', [['one'], [2 ** 40], [1.5], 'text'])
def test_a_value_an_integer_list_cannot_hold_is_refused(tmp_path, value):
    path = list_file(str(tmp_path / 'l.geojson'), 'GeoJSON')
    layer = VlmVectorLayer(path, 'lists')
    f = VlmFeature(layer.fields())
    f.setAttributes([9, value, None, None, None])
    assert not layer.dataProvider().addFeatures([f])[0]
    del layer
    assert 9 not in ogr_lists(path)


def test_a_list_in_a_text_field_is_ogr_text_of_it(tmp_path):
    # a GeoPackage has no list fields: OGR keeps a list as its text
    path = str(tmp_path / 'l.gpkg')
    ds = ogr.GetDriverByName('GPKG').CreateDataSource(path)
    lyr = ds.CreateLayer('lists', geom_type=ogr.wkbPoint)
    lyr.CreateField(ogr.FieldDefn('id', ogr.OFTInteger))
    lyr.CreateField(ogr.FieldDefn('text', ogr.OFTString))
    ds = None
    layer = VlmVectorLayer(path, 'lists')
    f = VlmFeature(layer.fields())
    f.setAttributes([1, [1, 2, 3]])
    assert layer.dataProvider().addFeatures([f])[0]
    del layer
    # OGR's own text of the same list
    mem = ogr.GetDriverByName('Memory').CreateDataSource('m')
    ml = mem.CreateLayer('m')
    ml.CreateField(ogr.FieldDefn('l', ogr.OFTIntegerList))
    probe = ogr.Feature(ml.GetLayerDefn())
    probe.SetFieldIntegerList(0, [1, 2, 3])
    ds = ogr.Open(path)
    assert next(iter(ds.GetLayer(0))).GetField('text') == probe.GetFieldAsString(0)


@pytest.mark.parametrize('driver,name,held', [('CSV', 'a.csv', 'IntegerList'), ('GPKG', 'a.gpkg', 'String')])
def test_added_list_fields_are_list_fields_where_the_format_has_them(tmp_path, driver, name, held):
    from velm._core import VlmField
    path = str(tmp_path / name)
    ds = ogr.GetDriverByName(driver).CreateDataSource(path)
    lyr = ds.CreateLayer('a', geom_type=ogr.wkbNone, options=['CREATE_CSVT=YES'] if driver == 'CSV' else [])
    lyr.CreateField(ogr.FieldDefn('id', ogr.OFTInteger))
    f = ogr.Feature(lyr.GetLayerDefn())
    f.SetField('id', 1)
    lyr.CreateFeature(f)
    ds = None
    layer = VlmVectorLayer(path, 'a')
    assert layer.dataProvider().addAttributes([VlmField('l', QVariant.List, '', 0, 0, '', QVariant.Int)])
    fid = next(layer.getFeatures()).id()
    assert layer.dataProvider().changeAttributeValues({fid: {1: [4, 5]}})
    del layer
    ds = ogr.Open(path)
    lyr = ds.GetLayer(0)
    fd = lyr.GetLayerDefn().GetFieldDefn(lyr.GetLayerDefn().GetFieldIndex('l'))
    assert fd.GetTypeName() == held
    value = next(iter(lyr)).GetField('l')
    assert value == ([4, 5] if held == 'IntegerList' else '(2:4,5)')
