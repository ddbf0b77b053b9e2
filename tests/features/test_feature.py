import datetime

import pytest
from PyQt5.QtCore import QVariant

from velm._core import VlmFeature, VlmField, VlmFields, VlmGeometry


@pytest.fixture
def fields():
    f = VlmFields()
    f.append(VlmField('id', QVariant.Int, 'integer'))
    f.append(VlmField('name', QVariant.String, 'text'))
    f.append(VlmField('size', QVariant.Double, 'real'))
    return f


@pytest.fixture
def feature(fields):
    f = VlmFeature(fields, 7)
    f.setAttributes([1, 'a', 2.5])
    return f


def test_constructors_and_ids():
    assert VlmFeature().id() == 0
    assert VlmFeature(id=2 ** 40).id() == 2 ** 40
    assert VlmFeature(VlmFields(), 5).id() == 5
    with pytest.raises(TypeError):
        VlmFeature(None)
    f = VlmFeature(3)
    g = VlmFeature(f)
    g.setId(4)
    assert (f.id(), g.id()) == (3, 4)


def test_read_by_index_and_name(feature):
    assert feature[0] == 1 and feature[2] == 2.5
    assert feature['name'] == 'a'
    assert feature.attribute(name='id') == 1
    assert feature.attribute(fieldIdx=1) == 'a'


@pytest.mark.parametrize('key, text', [(-1, '-1'), (3, '3'), ('missing', 'missing'), ('ID', 'ID')])
def test_key_errors(feature, key, text):
    for op in (lambda: feature[key], lambda: feature.attribute(key),
               lambda: feature.__delitem__(key), lambda: feature.deleteAttribute(key)):
        with pytest.raises(KeyError) as e:
            op()
        assert e.value.args == (text,)
    assert feature.attributes() == [1, 'a', 2.5]


def test_set_out_of_range_raises_not_false(feature):
    with pytest.raises(KeyError) as e:
        feature.setAttribute(5, 'x')
    assert e.value.args == ('5',)
    with pytest.raises(KeyError):
        feature['missing'] = 1
    assert feature.setAttribute(1, 'b') is True
    assert feature.setAttribute('name', 'c') is None
    feature['size'] = 4.0
    assert feature.attributes() == [1, 'c', 4.0]


def test_name_without_fields():
    f = VlmFeature()
    f.initAttributes(2)
    with pytest.raises(KeyError) as e:
        f['name']
    assert e.value.args == ('name',)


def test_name_past_attribute_list(fields):
    f = VlmFeature()
    f.setFields(fields, False)
    v = f['size']
    assert isinstance(v, QVariant) and v.isNull() or v is None
    with pytest.raises(KeyError):
        f[2]


def test_none_is_null_integer(feature):
    assert feature.setAttribute(0, None) is True
    v = feature[0]
    assert isinstance(v, QVariant) and v.isNull() and v.type() == QVariant.Int
    feature['name'] = None
    assert feature['name'].type() == QVariant.Int
    feature.setAttributes([1, None])
    a = feature.attributes()
    assert a[0] == 1 and a[1].isNull() and a[1].type() == QVariant.Int


def test_set_attributes_takes_lists_only(feature):
    with pytest.raises(TypeError):
        feature.setAttributes((1, 2))

    class L(list):
        pass
    feature.setAttributes(L([3]))
    assert feature.attributes() == [3]


def test_delete(feature):
    assert feature.deleteAttribute('name') is True
    assert feature.attributes() == [1, 2.5]
    assert feature.deleteAttribute(0) is None
    del feature[0]
    assert feature.attributes() == []


def test_protocol(feature):
    with pytest.raises(TypeError):
        len(feature)
    assert bool(VlmFeature())
    assert 'a' in feature and 'name' not in feature
    it = iter(feature)
    feature[0] = 99
    assert list(it) == [1, 'a', 2.5]
    assert list(feature) == feature.attributes()
    for op in (lambda: feature[1.5], lambda: feature.__setitem__(1.5, 1), lambda: feature.__delitem__(None)):
        with pytest.raises(TypeError):
            op()


def test_fields_copies_and_reset(feature, fields):
    assert feature.fieldNameIndex('size') == 2 and feature.fieldNameIndex('x') == -1
    got = feature.fields()
    got.clear()
    assert feature.fields().count() == 3
    feature.setFields(fields, False)
    assert feature.attributes() == [1, 'a', 2.5]
    feature.setFields(fields)
    assert feature.attributes() == [None, None, None]


def test_value_semantics(feature):
    copy = VlmFeature(feature)
    copy[0] = 5
    assert feature[0] == 1
    attrs = feature.attributes()
    attrs[0] = 8
    assert feature[0] == 1


def test_validity_and_geometry():
    f = VlmFeature()
    assert not f.isValid()
    assert not f.hasGeometry()
    assert f.geometry().isNull()
    f.setGeometry(VlmGeometry())
    assert f.isValid()
    f.setValid(False)
    assert not f.isValid()
    f.clearGeometry()
    assert not f.hasGeometry()


def test_variant_form(feature):
    v = QVariant(feature)
    assert v.typeName() == 'VlmFeature'
    assert v.value()['name'] == 'a'
    assert VlmFeature.staticMetaObject.className() == 'VlmFeature'


def typed(value, variant_type):
    v = QVariant(value)
    assert v.convert(variant_type)
    return v


def crossed(x):
    """A value as it reached Python: its type and value, a null variant by its type."""
    if isinstance(x, QVariant):
        return ('null' if x.isNull() else 'variant', x.type())
    return (type(x), x)


@pytest.mark.parametrize('variant', [
    typed(5, QVariant.Int), typed(-2 ** 31, QVariant.Int), typed(2 ** 32 - 1, QVariant.UInt),
    typed(-2 ** 63, QVariant.LongLong), typed(2 ** 64 - 1, QVariant.ULongLong), typed(-0.0, QVariant.Double),
    typed(1e308, QVariant.Double), typed(True, QVariant.Bool), typed(0, QVariant.Bool),
    QVariant('ascii'), QVariant('Bogotá, D.C.'), QVariant('€ and ÿ'), QVariant('\U0001f600 outside the plane'),
    QVariant('a\x00b'), QVariant(''), QVariant(QVariant.String), QVariant(QVariant.Int), QVariant(QVariant.Double),
    typed('2020-01-02', QVariant.Date),
], ids=lambda v: '%s:%r' % (v.typeName(), v.value()))
def test_values_cross_as_pyqt_converts_them(variant):
    # every way of reading a value gives what PyQt5's own conversion of the variant gives
    f = VlmFeature(VlmFields())
    f.initAttributes(1)
    f.setAttributes([variant])
    expected = crossed(variant) if variant.isNull() else crossed(variant.value())
    assert crossed(f.attributes()[0]) == expected
    assert crossed(f[0]) == expected
    assert crossed(f.attribute(0)) == expected
    assert crossed(next(iter(f))) == expected


UTC_PLUS_2 = datetime.timezone(datetime.timedelta(hours=2))


@pytest.mark.parametrize('way', ['setAttributes', 'setAttribute', 'setitem'])
def test_python_dates_and_times_are_stored_as_the_qt_values_they_are(tmp_path, way):
    from osgeo import ogr
    from PyQt5.QtCore import QDate, QDateTime, QTime, Qt
    from velm._core import VlmVectorFileWriter, VlmVectorLayer
    layer = VlmVectorLayer('Point?crs=EPSG:4326&field=d:datetime&field=day:date&field=t:time&field=z:datetime',
                           'l', 'memory')
    values = [datetime.datetime(2024, 5, 6, 12, 30, 1), datetime.date(2024, 5, 6), datetime.time(12, 30, 15),
              datetime.datetime(2024, 5, 6, 12, 0, tzinfo=UTC_PLUS_2)]
    f = VlmFeature(layer.fields())
    f.initAttributes(4)
    for i, v in enumerate(values):
        if way == 'setAttributes':
            f.setAttributes(values)
            break
        if way == 'setAttribute':
            f.setAttribute(i, v)
        else:
            f[layer.fields().at(i).name()] = v
    f.setGeometry(VlmGeometry.fromWkt('POINT (1 2)'))
    assert [type(a) for a in f.attributes()] == [QDateTime, QDate, QTime, QDateTime]
    # the aware value keeps its instant: 10:00 UTC
    assert f['z'].toUTC() == QDateTime(QDate(2024, 5, 6), QTime(10, 0), Qt.UTC)
    ok, _ = layer.dataProvider().addFeatures([f])
    assert ok, layer.dataProvider().errors()
    stored = next(layer.getFeatures())
    assert stored['d'] == QDateTime(QDate(2024, 5, 6), QTime(12, 30, 1))
    assert (stored['day'], stored['t']) == (QDate(2024, 5, 6), QTime(12, 30, 15))
    # and an edit commits them like the Qt values
    layer.startEditing()
    assert layer.addFeatures([f]) and layer.commitChanges(), layer.commitErrors()
    out = str(tmp_path / 'dates.gpkg')
    assert VlmVectorFileWriter.writeAsVectorFormat(layer, out, 'UTF-8', driverName='GPKG')[0] == VlmVectorFileWriter.NoError
    ds = ogr.Open(out)
    row = ds.GetLayer(0).GetNextFeature()
    assert row.GetFieldAsString('d') == '2024/05/06 12:30:01' and row.GetFieldAsString('day') == '2024/05/06'
    assert row.GetFieldAsString('t') == '12:30:15'
    ds = None


def test_python_dates_and_times_change_attribute_values():
    from PyQt5.QtCore import QDate, QDateTime, QTime
    from velm._core import VlmVectorLayer
    layer = VlmVectorLayer('Point?field=d:datetime&field=day:date&field=t:time', 'l', 'memory')
    f = VlmFeature(layer.fields())
    f.setAttributes([None, None, None])
    assert layer.dataProvider().addFeatures([f])[0]
    fid = next(layer.getFeatures()).id()
    layer.startEditing()
    assert layer.changeAttributeValue(fid, 0, datetime.datetime(2024, 2, 3, 4, 5, 6))
    assert layer.changeAttributeValues(fid, {1: datetime.date(2024, 2, 3), 2: datetime.time(4, 5, 6)})
    assert layer.commitChanges(), layer.commitErrors()
    stored = next(layer.getFeatures())
    assert (stored['d'], stored['day'], stored['t']) == (QDateTime(QDate(2024, 2, 3), QTime(4, 5, 6)),
                                                         QDate(2024, 2, 3), QTime(4, 5, 6))
