"""Every OGR field type and every geometry type through the vector formats people use, against
GDAL/OGR's own drivers.

Seeded data are made in GDAL's memory driver and converted into each format by GDAL itself
(`gdal.VectorTranslate`, which is `ogr2ogr`): that file is the reference of what the format
holds. For each format and type the module

- reads the file GDAL wrote, and must give what osgeo.ogr reads from it;
- holds the same data in a memory layer, and must give them back unchanged;
- writes that memory layer with `VlmVectorFileWriter` into the format: osgeo.ogr must read the
  module's file as it reads GDAL's, types included;
- reads its own file back, and must give what osgeo.ogr reads from it.

What a format cannot hold is the table `CANNOT_HOLD` below, the same table as the one of
docs/vector-formats.md (checked), and the conversions by GDAL must give that table (checked):
every type not in it is kept by GDAL's driver, and every type in it is changed, dropped or
refused as it says.
"""

import datetime
import os
import random
import re

import pytest
from osgeo import gdal, ogr, osr
from PyQt5.QtCore import QByteArray, QDate, QDateTime, QTime, QVariant, Qt

from velm._core import (VlmCoordinateReferenceSystem, VlmFeature, VlmField, VlmFields, VlmGeometry,
                        VlmMemoryProviderUtils, VlmVectorFileWriter as W, VlmVectorLayer, VlmWkbTypes)

gdal.UseExceptions()
ogr.UseExceptions()

DOCS = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'docs', 'vector-formats.md')

# format: (OGR driver, file extension, layer creation options for GDAL and for the writer)
FORMATS = {
    'GeoPackage': ('GPKG', 'gpkg', []),
    # a shapefile is ISO-8859-1 unless told otherwise; its text could not hold the seeded data
    'Shapefile': ('ESRI Shapefile', 'shp', ['ENCODING=UTF-8']),
    'GeoJSON': ('GeoJSON', 'geojson', []),
    'FlatGeobuf': ('FlatGeobuf', 'fgb', []),
    'GML': ('GML', 'gml', []),
    'CSV': ('CSV', 'csv', ['GEOMETRY=AS_WKT', 'CREATE_CSVT=YES']),
}

# OGR field types by name: (type, sub-type)
FIELD_TYPES = {
    'Integer': (ogr.OFTInteger, ogr.OFSTNone),
    'Boolean': (ogr.OFTInteger, ogr.OFSTBoolean),
    'Integer64': (ogr.OFTInteger64, ogr.OFSTNone),
    'Real': (ogr.OFTReal, ogr.OFSTNone),
    'String': (ogr.OFTString, ogr.OFSTNone),
    'Date': (ogr.OFTDate, ogr.OFSTNone),
    'Time': (ogr.OFTTime, ogr.OFSTNone),
    'DateTime': (ogr.OFTDateTime, ogr.OFSTNone),
    'Binary': (ogr.OFTBinary, ogr.OFSTNone),
    'IntegerList': (ogr.OFTIntegerList, ogr.OFSTNone),
    'Integer64List': (ogr.OFTInteger64List, ogr.OFSTNone),
    'RealList': (ogr.OFTRealList, ogr.OFSTNone),
    'StringList': (ogr.OFTStringList, ogr.OFSTNone),
}

# the module's field type of each OGR field type: (variant type, item type of a list)
MODULE_FIELD_TYPES = {
    'Integer': (QVariant.Int, QVariant.Invalid),
    'Boolean': (QVariant.Bool, QVariant.Invalid),
    'Integer64': (QVariant.LongLong, QVariant.Invalid),
    'Real': (QVariant.Double, QVariant.Invalid),
    'String': (QVariant.String, QVariant.Invalid),
    'Date': (QVariant.Date, QVariant.Invalid),
    'Time': (QVariant.Time, QVariant.Invalid),
    'DateTime': (QVariant.DateTime, QVariant.Invalid),
    'Binary': (QVariant.ByteArray, QVariant.Invalid),
    'IntegerList': (QVariant.List, QVariant.Int),
    'Integer64List': (QVariant.List, QVariant.LongLong),
    'RealList': (QVariant.List, QVariant.Double),
    'StringList': (QVariant.StringList, QVariant.String),
}

# the ISO base geometry types by code
BASES = {1: 'Point', 2: 'LineString', 3: 'Polygon', 4: 'MultiPoint', 5: 'MultiLineString',
         6: 'MultiPolygon', 7: 'GeometryCollection', 8: 'CircularString', 9: 'CompoundCurve',
         10: 'CurvePolygon', 11: 'MultiCurve', 12: 'MultiSurface'}
DIMENSIONS = {'': (False, False), 'Z': (True, False), 'M': (False, True), 'ZM': (True, True)}
# name: OGR's code (its Z forms of the first seven bases are the 2.5D codes)
GEOMETRY_TYPES = {BASES[b] + d: ogr.GT_SetModifier(b, *zm) for b in BASES for d, zm in DIMENSIONS.items()}
# the 2.5D types exist in the module only: they are held and written as the Z type of their base
TYPES_25D = {BASES[b] + '25D': BASES[b] + 'Z' for b in range(1, 7)}

# What each format cannot hold: the type, and what GDAL's driver makes of it ("dropped": the
# field is left out; "refused": no layer is written; otherwise the type it becomes). The writer
# keeps a field that GDAL drops or refuses as text (OGR's text of each value).
CANNOT_HOLD = {
    'GeoPackage': {
        'Time': 'String',
        'IntegerList': 'String', 'Integer64List': 'String', 'RealList': 'String', 'StringList': 'String',
    },
    'Shapefile': {
        # the type a shapefile's reader gives a numeric field depends on its width
        'Integer': 'Integer64', 'Integer64': 'Real', 'Boolean': 'Integer',
        'Time': 'dropped', 'DateTime': 'Date', 'Binary': 'dropped',
        'IntegerList': 'dropped', 'Integer64List': 'dropped', 'RealList': 'dropped', 'StringList': 'dropped',
        'Polygon': 'rings reoriented', 'PolygonZ': 'rings reoriented', 'PolygonM': 'rings reoriented',
        'PolygonZM': 'rings reoriented', 'MultiPolygon': 'rings reoriented', 'MultiPolygonZ': 'rings reoriented',
        'MultiPolygonM': 'rings reoriented', 'MultiPolygonZM': 'rings reoriented',
        'GeometryCollection': 'refused', 'GeometryCollectionZ': 'refused', 'GeometryCollectionM': 'refused',
        'GeometryCollectionZM': 'refused', 'CircularString': 'LineString', 'CircularStringZ': 'LineStringZ',
        'CircularStringM': 'LineStringM', 'CircularStringZM': 'LineStringZM', 'CompoundCurve': 'LineString',
        'CompoundCurveZ': 'LineStringZ', 'CompoundCurveM': 'LineStringM', 'CompoundCurveZM': 'LineStringZM',
        'CurvePolygon': 'Polygon', 'CurvePolygonZ': 'refused', 'CurvePolygonM': 'refused',
        'CurvePolygonZM': 'refused', 'MultiCurve': 'MultiLineString', 'MultiCurveZ': 'MultiLineStringZ',
        'MultiCurveM': 'MultiLineStringM', 'MultiCurveZM': 'MultiLineStringZM', 'MultiSurface': 'MultiPolygon',
        'MultiSurfaceZ': 'refused', 'MultiSurfaceM': 'refused', 'MultiSurfaceZM': 'refused',
        'empty geometries': 'read as no geometry',
    },
    'GeoJSON': {
        'Binary': 'String',
        # an empty point or polygon is written as a null geometry, an empty line or collection as
        # empty coordinates
        'empty geometries': 'read as no geometry (Point, Polygon)',
        'PointM': 'Point', 'PointZM': 'PointZ', 'LineStringM': 'LineString', 'LineStringZM': 'LineStringZ',
        'PolygonM': 'Polygon', 'PolygonZM': 'PolygonZ', 'MultiPointM': 'MultiPoint',
        'MultiPointZM': 'MultiPointZ', 'MultiLineStringM': 'MultiLineString',
        'MultiLineStringZM': 'MultiLineStringZ', 'MultiPolygonM': 'MultiPolygon',
        'MultiPolygonZM': 'MultiPolygonZ', 'GeometryCollectionM': 'GeometryCollection',
        'GeometryCollectionZM': 'GeometryCollectionZ', 'CircularString': 'LineString',
        'CircularStringZ': 'refused', 'CircularStringM': 'LineString', 'CircularStringZM': 'refused',
        'CompoundCurve': 'LineString', 'CompoundCurveZ': 'refused', 'CompoundCurveM': 'LineString',
        'CompoundCurveZM': 'refused', 'CurvePolygon': 'Polygon', 'CurvePolygonZ': 'refused',
        'CurvePolygonM': 'Polygon', 'CurvePolygonZM': 'refused', 'MultiCurve': 'MultiLineString',
        'MultiCurveZ': 'refused', 'MultiCurveM': 'MultiLineString', 'MultiCurveZM': 'refused',
        'MultiSurface': 'MultiPolygon', 'MultiSurfaceZ': 'refused', 'MultiSurfaceM': 'MultiPolygon',
        'MultiSurfaceZM': 'refused',
    },
    'FlatGeobuf': {
        'Date': 'DateTime', 'Time': 'DateTime',
        'IntegerList': 'refused', 'Integer64List': 'refused', 'RealList': 'refused', 'StringList': 'refused',
        # with its spatial index (the default) a FlatGeobuf file keeps only features with a
        # geometry, and GDAL's writer takes an empty one for none
        'features without geometry': 'dropped',
        'empty geometries': 'dropped',
    },
    'GML': {
        'Binary': 'dropped',
        'empty geometries': 'read as no geometry',
        'PointM': 'Point', 'PointZM': 'PointZ', 'LineStringM': 'LineString', 'LineStringZM': 'LineStringZ',
        'PolygonM': 'Polygon', 'PolygonZM': 'PolygonZ', 'MultiPointM': 'MultiPoint',
        'MultiPointZM': 'MultiPointZ', 'MultiLineStringM': 'MultiLineString',
        'MultiLineStringZM': 'MultiLineStringZ', 'MultiPolygonM': 'MultiPolygon',
        'MultiPolygonZM': 'MultiPolygonZ', 'GeometryCollectionM': 'GeometryCollection',
        'GeometryCollectionZM': 'GeometryCollectionZ', 'CircularString': 'CompoundCurve',
        'CircularStringM': 'CompoundCurve', 'CircularStringZM': 'CircularStringZ',
        'CompoundCurveM': 'CompoundCurve', 'CompoundCurveZM': 'CompoundCurveZ', 'CurvePolygonM': 'CurvePolygon',
        'CurvePolygonZM': 'CurvePolygonZ', 'MultiCurveM': 'MultiCurve', 'MultiCurveZM': 'MultiCurveZ',
        'MultiSurfaceM': 'MultiSurface', 'MultiSurfaceZM': 'MultiSurfaceZ',
    },
    'CSV': {
        'String': 'NULL read as empty text', 'Binary': 'String',
    },
}

# Layers of a Z type (ISO codes) that the vector file writer does not write yet although GDAL's
# driver holds them: the shapefile driver refuses the layer ("3D Multi Line String") and the
# FlatGeobuf driver every row ("Mismatched geometry type"). Their 2.5D forms are written.
NULL = object()


def iso_name(code):
    """The ISO name ("LineStringZM") of an OGR geometry type code."""
    flat = ogr.GT_Flatten(code)
    if flat not in BASES:
        return ogr.GeometryTypeToName(code)
    return BASES[flat] + ('Z' if ogr.GT_HasZ(code) else '') + ('M' if ogr.GT_HasM(code) else '')


def field_type_name(fd):
    if fd.GetType() == ogr.OFTInteger and fd.GetSubType() == ogr.OFSTBoolean:
        return 'Boolean'
    return fd.GetTypeName()


# -- seeded values -------------------------------------------------------------------------------

def random_text(rng):
    alphabet = 'abcxyz ABC019,;"\'-éßø東京'
    return ''.join(rng.choice(alphabet) for _ in range(rng.randint(1, 12))).strip() or 'a'


def random_value(rng, type_name):
    if type_name == 'Integer':
        return rng.randint(-2 ** 31 + 1, 2 ** 31 - 1)
    if type_name == 'Boolean':
        return rng.choice([False, True])
    if type_name == 'Integer64':
        return rng.randint(-2 ** 62, 2 ** 62)
    if type_name == 'Real':
        return round(rng.uniform(-1e6, 1e6), 4)
    if type_name == 'String':
        return random_text(rng)
    if type_name == 'Date':
        return datetime.date(1900, 1, 1) + datetime.timedelta(days=rng.randint(0, 73000))
    if type_name == 'Time':
        return (rng.randint(0, 23), rng.randint(0, 59), rng.randint(0, 59), rng.randint(0, 999))
    if type_name == 'DateTime':
        d = random_value(rng, 'Date')
        h, mi, s, ms = random_value(rng, 'Time')
        # OGR's time zone flags: unknown, UTC, +05:30, -03:00
        return (d.year, d.month, d.day, h, mi, s, ms, rng.choice([0, 100, 122, 88]))
    if type_name == 'Binary':
        return bytes(rng.randint(0, 255) for _ in range(rng.randint(1, 8)))
    if type_name == 'IntegerList':
        return [random_value(rng, 'Integer') for _ in range(rng.randint(1, 4))]
    if type_name == 'Integer64List':
        return [random_value(rng, 'Integer64') for _ in range(rng.randint(1, 3))]
    if type_name == 'RealList':
        return [random_value(rng, 'Real') for _ in range(rng.randint(1, 3))]
    if type_name == 'StringList':
        return [random_text(rng) for _ in range(rng.randint(1, 3))]
    raise AssertionError(type_name)


def field_values(type_name, count=5):
    """Seeded values of a field type, a NULL among them."""
    rng = random.Random('field ' + type_name)
    values = [random_value(rng, type_name) for _ in range(count)]
    values[2] = NULL
    return values


def set_ogr_value(f, i, type_name, v):
    if v is NULL:
        f.SetFieldNull(i)
    elif type_name == 'Boolean':
        f.SetField(i, int(v))
    elif type_name == 'Date':
        f.SetField(i, v.year, v.month, v.day, 0, 0, 0, 0)
    elif type_name == 'Time':
        h, mi, s, ms = v
        f.SetField(i, 0, 0, 0, h, mi, s + ms / 1000.0, 0)
    elif type_name == 'DateTime':
        y, mo, d, h, mi, s, ms, tz = v
        f.SetField(i, y, mo, d, h, mi, s + ms / 1000.0, tz)
    elif type_name == 'Binary':
        f.SetFieldBinaryFromHexString(i, v.hex())
    elif type_name == 'IntegerList':
        f.SetFieldIntegerList(i, v)
    elif type_name == 'Integer64List':
        f.SetFieldInteger64List(i, v)
    elif type_name == 'RealList':
        f.SetFieldDoubleList(i, v)
    elif type_name == 'StringList':
        f.SetFieldStringList(i, v)
    else:
        f.SetField(i, v)


def qt_value(type_name, v):
    """A seeded value as the module takes it."""
    if v is NULL:
        return QVariant()
    if type_name == 'Date':
        return QDate(v.year, v.month, v.day)
    if type_name == 'Time':
        return QTime(*v)
    if type_name == 'DateTime':
        y, mo, d, h, mi, s, ms, tz = v
        date, time = QDate(y, mo, d), QTime(h, mi, s, ms)
        if tz == 0:
            return QDateTime(date, time)
        if tz == 100:
            return QDateTime(date, time, Qt.UTC)
        return QDateTime(date, time, Qt.OffsetFromUTC, (tz - 100) * 15 * 60)
    if type_name == 'Binary':
        return QByteArray(v)
    return v


# -- values as both sides read them --------------------------------------------------------------

def ogr_value(f, i):
    """A field value as osgeo.ogr reads it, in a form comparable with the module's."""
    if not f.IsFieldSetAndNotNull(i):
        return None
    fd = f.GetFieldDefnRef(i)
    name = field_type_name(fd)
    if name == 'Boolean':
        return bool(f.GetFieldAsInteger(i))
    if name == 'Integer':
        return f.GetFieldAsInteger(i)
    if name == 'Integer64':
        return f.GetFieldAsInteger64(i)
    if name == 'Real':
        return f.GetFieldAsDouble(i)
    if name in ('Date', 'Time', 'DateTime'):
        y, mo, d, h, mi, s, tz = f.GetFieldAsDateTime(i)
        ms = int(round(s * 1000))
        if name == 'Date':
            return datetime.date(y, mo, d)
        if name == 'Time':
            return (h, mi, ms)
        return (y, mo, d, h, mi, ms, None if tz in (0, 1) else (tz - 100) * 15)
    if name == 'Binary':
        return bytes(f.GetFieldAsBinary(i))
    if name == 'IntegerList':
        return f.GetFieldAsIntegerList(i)
    if name == 'Integer64List':
        return f.GetFieldAsInteger64List(i)
    if name == 'RealList':
        return f.GetFieldAsDoubleList(i)
    if name == 'StringList':
        return f.GetFieldAsStringList(i)
    return f.GetFieldAsString(i)


def module_value(v):
    """A value of a module feature, in the form of `ogr_value`."""
    if isinstance(v, QVariant):
        assert v.isNull(), v
        return None
    if isinstance(v, QDate):
        return v.toPyDate()
    if isinstance(v, QTime):
        return (v.hour(), v.minute(), v.second() * 1000 + v.msec())
    if isinstance(v, QDateTime):
        d, t = v.date(), v.time()
        zone = v.timeSpec()
        offset = None if zone == Qt.LocalTime else 0 if zone == Qt.UTC else v.offsetFromUtc() // 60
        return (d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second() * 1000 + t.msec(), offset)
    if isinstance(v, QByteArray):
        # a NULL binary value reaches Python as a null byte array
        return None if v.isNull() else bytes(v)
    return v


def ogr_rows(path):
    """{id: {field: value}} and {field: type name} of the layer of a file, by osgeo.ogr."""
    ds = ogr.Open(path)
    lyr = ds.GetLayer(0)
    defn = lyr.GetLayerDefn()
    names = [defn.GetFieldDefn(i).GetName() for i in range(defn.GetFieldCount())]
    types = {n: field_type_name(defn.GetFieldDefn(i)) for i, n in enumerate(names)}
    rows = {}
    for f in lyr:
        values = {n: ogr_value(f, i) for i, n in enumerate(names)}
        rows[values['id']] = values
    return rows, types


def module_rows(layer):
    fields = layer.fields()
    names = [fields.at(i).name() for i in range(fields.count())]
    rows = {}
    for f in layer.getFeatures():
        values = {n: module_value(v) for n, v in zip(names, f.attributes())}
        rows[values['id']] = values
    types = {fields.at(i).name(): (fields.at(i).type(), fields.at(i).subType()) for i in range(fields.count())}
    return rows, types


def assert_module_reads_as_ogr(path):
    layer = VlmVectorLayer(path, 'matrix', 'ogr')
    assert layer.isValid(), layer.error().summary()
    got, got_types = module_rows(layer)
    want, want_types = ogr_rows(path)
    assert got == want
    for name, type_name in want_types.items():
        if type_name in MODULE_FIELD_TYPES:
            assert got_types[name] == MODULE_FIELD_TYPES[type_name], name


# -- the field matrix ----------------------------------------------------------------------------

def gdal_source_fields(type_name):
    """A GDAL memory data set: one point layer with the fields `id` and `v` of the type."""
    ds = gdal.GetDriverByName('Memory').Create('', 0, 0, 0, gdal.GDT_Unknown)
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(4326)
    lyr = ds.CreateLayer('matrix', srs, ogr.wkbPoint)
    lyr.CreateField(ogr.FieldDefn('id', ogr.OFTInteger))
    t, sub = FIELD_TYPES[type_name]
    fd = ogr.FieldDefn('v', t)
    fd.SetSubType(sub)
    lyr.CreateField(fd)
    for k, v in enumerate(field_values(type_name)):
        f = ogr.Feature(lyr.GetLayerDefn())
        f.SetField(0, k)
        set_ogr_value(f, 1, type_name, v)
        f.SetGeometry(ogr.CreateGeometryFromWkt('POINT (%d %d)' % (k, -k)))
        lyr.CreateFeature(f)
    return ds


def gdal_convert(src, fmt, path):
    """The source converted by GDAL into the format; False when GDAL refuses it."""
    driver, _, options = FORMATS[fmt]
    try:
        out = gdal.VectorTranslate(path, src, format=driver, layerCreationOptions=options)
    except RuntimeError:
        return False
    if out is None:
        return False
    out = None
    return os.path.exists(path)


def memory_layer_of_fields(type_name):
    fields = VlmFields()
    fields.append(VlmField('id', QVariant.Int))
    vt, sub = MODULE_FIELD_TYPES[type_name]
    fields.append(VlmField('v', vt, type_name, 0, 0, '', sub))
    layer = VlmMemoryProviderUtils.createMemoryLayer('matrix', fields, VlmWkbTypes.Point,
                                                     VlmCoordinateReferenceSystem('EPSG:4326'))
    assert layer.isValid()
    features = []
    for k, v in enumerate(field_values(type_name)):
        f = VlmFeature(layer.fields())
        f.setAttributes([k, qt_value(type_name, v)])
        f.setGeometry(VlmGeometry.fromWkt('POINT (%d %d)' % (k, -k)))
        features.append(f)
    ok, _ = layer.dataProvider().addFeatures(features)
    assert ok
    return layer


def ogr_memory_rows(src):
    lyr = src.GetLayer(0)
    return {f.GetField(0): {'id': f.GetField(0), 'v': ogr_value(f, 1)} for f in lyr}


def ogr_memory_texts(src):
    """OGR's text of each value of the source (what a text field receives)."""
    lyr = src.GetLayer(0)
    return {f.GetField(0): f.GetFieldAsString(1) if f.IsFieldSetAndNotNull(1) else None for f in lyr}


def write_with_module(layer, fmt, path):
    driver, _, options = FORMATS[fmt]
    o = W.SaveVectorOptions()
    o.driverName = driver
    o.layerOptions = options
    o.fileEncoding = 'UTF-8'
    return W.writeAsVectorFormat(layer, path, o)


def comparable(rows, types):
    """Rows without the fields a format adds of its own (GML's gml_id, CSV's WKT column)."""
    keep = [n for n in types if n in ('id', 'v')]
    return {k: {n: r[n] for n in keep} for k, r in rows.items()}, {n: types[n] for n in keep}


def changed_values(got, want):
    """None when a file gives the source's values back, else what changed."""
    if got == want:
        return None
    changes = {(want[k]['v'], got[k]['v']) for k in want if got.get(k) != want[k]}
    if all(w is None and g == '' for w, g in changes):
        return 'NULL read as empty text'
    return 'values changed: %r' % sorted(changes, key=repr)[:3]


@pytest.mark.parametrize('type_name', list(FIELD_TYPES))
def test_memory_layers_hold_every_field_type(type_name):
    got, types = module_rows(memory_layer_of_fields(type_name))
    assert got == ogr_memory_rows(gdal_source_fields(type_name))
    assert types['v'] == MODULE_FIELD_TYPES[type_name]


@pytest.mark.parametrize('fmt', list(FORMATS))
@pytest.mark.parametrize('type_name', list(FIELD_TYPES))
def test_field_types(tmp_path, fmt, type_name):
    src = gdal_source_fields(type_name)
    reference = str(tmp_path / ('gdal.' + FORMATS[fmt][1]))
    expected = CANNOT_HOLD.get(fmt, {}).get(type_name)
    if not gdal_convert(src, fmt, reference):
        outcome = 'refused'
    else:
        rows, types = ogr_rows(reference)
        outcome = 'dropped' if 'v' not in types else None if types['v'] == type_name else types['v']
        if outcome is None:
            outcome = changed_values(comparable(rows, types)[0], ogr_memory_rows(src))
        assert_module_reads_as_ogr(reference)
    assert outcome == expected, 'GDAL: %s' % outcome

    written = str(tmp_path / ('module.' + FORMATS[fmt][1]))
    assert write_with_module(memory_layer_of_fields(type_name), fmt, written) == (W.NoError, '')
    rows, types = comparable(*ogr_rows(written))
    if outcome in ('dropped', 'refused'):
        # kept as OGR's text of each value
        assert types['v'] == 'String'
        assert {k: r['v'] for k, r in rows.items()} == ogr_memory_texts(src)
    else:
        assert (rows, types) == comparable(*ogr_rows(reference))
    assert_module_reads_as_ogr(written)


# -- the geometry matrix -------------------------------------------------------------------------

def random_wkt(rng, type_name):
    """Seeded ISO WKT of a geometry type: parts that do not touch, closed rings and real arcs."""
    flat = re.sub('(ZM|Z|M)$', '', type_name)
    dims = type_name[len(flat):]
    cx, cy = rng.randint(-150, 140), rng.randint(-70, 60)

    def p(x, y):
        c = ['%.3f' % (cx + x + rng.randint(0, 99) / 1000.0), '%.3f' % (cy + y)]
        if 'Z' in dims:
            c.append('%.3f' % rng.uniform(-100, 1000))
        if 'M' in dims:
            c.append('%.3f' % rng.uniform(0, 1000))
        return ' '.join(c)

    def ring(x, y, arc=False):
        first = p(x, y)
        if arc:
            return '(%s, %s, %s, %s, %s)' % (first, p(x + 1, y + 1), p(x + 2, y), p(x + 1, y - 1), first)
        return '(%s, %s, %s, %s)' % (first, p(x + 2, y), p(x, y + 2), first)

    def line(x, y):
        return '(%s, %s, %s)' % (p(x, y), p(x + 1, y + 2), p(x + 2, y + 1))

    def arc(x, y):
        return '(%s, %s, %s)' % (p(x, y), p(x + 1, y + 1), p(x + 2, y))

    d = ' ' + dims if dims else ''
    body = {
        'Point': lambda: '(%s)' % p(0, 0),
        'LineString': lambda: line(0, 0),
        'Polygon': lambda: '(%s)' % ring(0, 0),
        'MultiPoint': lambda: '((%s), (%s))' % (p(0, 0), p(3, 3)),
        'MultiLineString': lambda: '(%s, %s)' % (line(0, 0), line(4, 4)),
        'MultiPolygon': lambda: '((%s), (%s))' % (ring(0, 0), ring(5, 5)),
        'GeometryCollection': lambda: '(POINT%s (%s), LINESTRING%s %s)' % (d, p(0, 0), d, line(3, 3)),
        'CircularString': lambda: arc(0, 0),
        # the arc's end is the line's start
        'CompoundCurve': lambda: (lambda a, b, c: '(CIRCULARSTRING%s (%s, %s, %s), (%s, %s))' % (d, a, b, c, c, p(3, 1)))(
            p(0, 0), p(1, 1), p(2, 0)),
        'CurvePolygon': lambda: '(CIRCULARSTRING%s %s)' % (d, ring(0, 0, arc=True)),
        'MultiCurve': lambda: '(CIRCULARSTRING%s %s, %s)' % (d, arc(0, 0), line(4, 4)),
        'MultiSurface': lambda: '(CURVEPOLYGON%s (CIRCULARSTRING%s %s), (%s))' % (d, d, ring(0, 0, arc=True), ring(5, 5)),
    }[flat]()
    return '%s%s %s' % (flat.upper(), d.upper(), body)


def geometry_wkts(type_name, count=3):
    """Seeded geometries of a type."""
    rng = random.Random('geometry ' + type_name)
    return [random_wkt(rng, type_name) for _ in range(count)]


def gdal_source_geometries(type_name):
    ds = gdal.GetDriverByName('Memory').Create('', 0, 0, 0, gdal.GDT_Unknown)
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(4326)
    lyr = ds.CreateLayer('matrix', srs, GEOMETRY_TYPES[type_name])
    lyr.CreateField(ogr.FieldDefn('id', ogr.OFTInteger))
    for k, wkt in enumerate(geometry_wkts(type_name)):
        f = ogr.Feature(lyr.GetLayerDefn())
        f.SetField(0, k)
        if wkt:
            g = ogr.CreateGeometryFromWkt(wkt)
            assert iso_name(g.GetGeometryType()) == type_name, wkt
            f.SetGeometry(g)
        lyr.CreateFeature(f)
    return ds


def ogr_geometries(path_or_ds):
    """{id: ISO WKT or None} of the first layer, by osgeo.ogr."""
    ds = ogr.Open(path_or_ds) if isinstance(path_or_ds, str) else path_or_ds
    out = {}
    for f in ds.GetLayer(0):
        g = f.GetGeometryRef()
        out[f.GetField('id')] = g.ExportToIsoWkt() if g is not None else None
    return out


def module_geometries(layer):
    """{id: ISO WKT or None} of a module layer, its WKB written as WKT by osgeo.ogr; and the
    set of the types of its geometries."""
    out, types = {}, set()
    for f in layer.getFeatures():
        if not f.hasGeometry():
            out[f.attribute('id')] = None
            continue
        g = f.geometry()
        types.add(g.wkbType())
        out[f.attribute('id')] = ogr.CreateGeometryFromWkb(bytes(g.asWkb())).ExportToIsoWkt()
    return out, types


# the containers a layer may put a geometry in to give it the layer's type: the multi type of a
# single one, a compound curve around an arc
CONTAINERS = {1: {4}, 2: {5}, 3: {6}, 8: {9, 11}, 9: {11}, 10: {12}}


def in_container(wkt, code):
    """The WKT of a container of type `code` (flat) holding the geometry, built by osgeo.ogr."""
    container = ogr.Geometry(code)
    assert container.AddGeometry(ogr.CreateGeometryFromWkt(wkt)) == 0
    return container.ExportToIsoWkt()


def assert_module_reads_geometries_as_ogr(path):
    layer = VlmVectorLayer(path, 'matrix', 'ogr')
    assert layer.isValid(), layer.error().summary()
    got, types = module_geometries(layer)
    want = ogr_geometries(path)
    # every geometry has the layer's type
    assert types <= {layer.wkbType()}, (VlmWkbTypes.displayString(layer.wkbType()), types)
    layer_type = int(layer.wkbType())
    for k, wkt in want.items():
        if wkt is not None and got[k] != wkt:
            # a single part in a layer of the multi type
            flat = ogr.GT_Flatten(ogr.CreateGeometryFromWkt(wkt).GetGeometryType())
            assert layer_type % 1000 in CONTAINERS.get(flat, ()), (got[k], wkt)
            assert got[k] == in_container(wkt, layer_type % 1000)
        else:
            assert got[k] == wkt


def gdal_geometry_outcome(src, fmt, path):
    """None when GDAL's driver holds the type, else the table's word for what it makes of it."""
    if not gdal_convert(src, fmt, path):
        return 'refused'
    got, want = ogr_geometries(path), ogr_geometries(src)
    names = sorted({iso_name(ogr.CreateGeometryFromWkt(w).GetGeometryType()) for w in got.values() if w})
    source_name = iso_name(src.GetLayer(0).GetGeomType())
    if names != [source_name]:
        return '/'.join(names)
    if got.keys() != want.keys():
        return 'features dropped'
    if got != want:
        if all(same_rings(got[k], want[k]) for k in want):
            return 'rings reoriented'
        return 'values changed'
    return None


def same_rings(a, b):
    """True when two polygon geometries are the same area with the same vertices, whatever the
    direction of their rings."""
    if a == b:
        return True
    ga, gb = ogr.CreateGeometryFromWkt(a), ogr.CreateGeometryFromWkt(b)
    vertices = [sorted(re.findall(r'[-0-9.]+(?: [-0-9.]+)+', w)) for w in (a, b)]
    return ga.SymDifference(gb).IsEmpty() and vertices[0] == vertices[1]


GEOMETRY_CASES = [(fmt, t) for t in GEOMETRY_TYPES for fmt in FORMATS]


@pytest.mark.parametrize('fmt,type_name', GEOMETRY_CASES, ids=['%s-%s' % c for c in GEOMETRY_CASES])
def test_geometry_types_read(tmp_path, fmt, type_name):
    src = gdal_source_geometries(type_name)
    path = str(tmp_path / ('gdal.' + FORMATS[fmt][1]))
    outcome = gdal_geometry_outcome(src, fmt, path)
    assert outcome == CANNOT_HOLD.get(fmt, {}).get(type_name), 'GDAL: %s' % outcome
    if outcome != 'refused':
        assert_module_reads_geometries_as_ogr(path)


def memory_layer_of_geometries(type_name):
    source_type = TYPES_25D.get(type_name, type_name)
    code = getattr(VlmWkbTypes, type_name)
    fields = VlmFields()
    fields.append(VlmField('id', QVariant.Int))
    layer = VlmMemoryProviderUtils.createMemoryLayer('matrix', fields, code, VlmCoordinateReferenceSystem('EPSG:4326'))
    assert layer.isValid()
    assert layer.wkbType() == code
    features = []
    for k, wkt in enumerate(geometry_wkts(source_type)):
        f = VlmFeature(layer.fields())
        f.setAttributes([k])
        if wkt:
            f.setGeometry(VlmGeometry.fromWkt(wkt))
        features.append(f)
    assert layer.dataProvider().addFeatures(features)[0]
    return layer


WRITE_CASES = [(fmt, t) for t in list(GEOMETRY_TYPES) + list(TYPES_25D) for fmt in FORMATS]


def write_case(fmt, type_name):
    return pytest.param(fmt, type_name, id='%s-%s' % (fmt, type_name))


@pytest.mark.parametrize('fmt,type_name', [write_case(*c) for c in WRITE_CASES])
def test_geometry_types_written(tmp_path, fmt, type_name):
    source_type = TYPES_25D.get(type_name, type_name)
    src = gdal_source_geometries(source_type)
    layer = memory_layer_of_geometries(type_name)
    # the memory layer holds every geometry as it was given
    assert module_geometries(layer)[0] == ogr_geometries(src)

    reference = str(tmp_path / ('gdal.' + FORMATS[fmt][1]))
    outcome = gdal_geometry_outcome(src, fmt, reference)
    written = str(tmp_path / ('module.' + FORMATS[fmt][1]))
    error, message = write_with_module(layer, fmt, written)
    if outcome == 'refused':
        if error != W.NoError:
            assert message
            return
        # where GDAL's driver refuses a curve, the writer writes its linear form
        assert_linear_form_of(fmt, type_name, ogr_geometries(written), ogr_geometries(src))
        assert_module_reads_geometries_as_ogr(written)
        return
    assert (error, message) == (W.NoError, '')
    assert ogr_geometries(written) == ogr_geometries(reference)
    ds_w, ds_r = ogr.Open(written), ogr.Open(reference)
    assert iso_name(ds_w.GetLayer(0).GetGeomType()) == iso_name(ds_r.GetLayer(0).GetGeomType())
    assert_module_reads_geometries_as_ogr(written)


LINEAR = {'CircularString': 'LineString', 'CompoundCurve': 'LineString', 'CurvePolygon': 'Polygon',
          'MultiCurve': 'MultiLineString', 'MultiSurface': 'MultiPolygon'}


def assert_linear_form_of(fmt, type_name, written, source):
    """Each written geometry is of the linear type that the format gives the linear counterpart
    of the curve type, and covers what OGR's linear form of the source geometry covers."""
    base = re.sub('(ZM|Z|M)$', '', type_name)
    linear = LINEAR[base] + type_name[len(base):]
    held = CANNOT_HOLD.get(fmt, {}).get(linear, linear)
    expected = held if held in GEOMETRY_TYPES else linear
    assert written.keys() == source.keys()
    for k, wkt in source.items():
        out = ogr.CreateGeometryFromWkt(written[k])
        name = iso_name(out.GetGeometryType())
        assert name == expected or (name == 'Multi' + expected), (name, expected)
        line = ogr.CreateGeometryFromWkt(wkt).GetLinearGeometry()
        # the same shape, to the digits a text format keeps
        assert out.Buffer(1e-7).Contains(line) and line.Buffer(1e-7).Contains(out), (written[k], wkt)


def point_source_with_empty_feature():
    ds = gdal_source_geometries('Point')
    lyr = ds.GetLayer(0)
    f = ogr.Feature(lyr.GetLayerDefn())
    f.SetField(0, 99)
    lyr.CreateFeature(f)
    return ds


@pytest.mark.parametrize('fmt', list(FORMATS))
def test_features_without_geometry(tmp_path, fmt):
    src = point_source_with_empty_feature()
    reference = str(tmp_path / ('gdal.' + FORMATS[fmt][1]))
    assert gdal_convert(src, fmt, reference)
    kept = ogr_geometries(reference)
    outcome = None if kept == ogr_geometries(src) else 'dropped' if 99 not in kept else 'changed'
    assert outcome == CANNOT_HOLD.get(fmt, {}).get('features without geometry')
    assert_module_reads_geometries_as_ogr(reference)

    layer = memory_layer_of_geometries('Point')
    f = VlmFeature(layer.fields())
    f.setAttributes([99])
    assert layer.dataProvider().addFeatures([f])[0]
    written = str(tmp_path / ('module.' + FORMATS[fmt][1]))
    assert write_with_module(layer, fmt, written) == (W.NoError, '')
    assert ogr_geometries(written) == kept


EMPTY_TYPES = ['Point', 'LineString', 'Polygon', 'MultiPoint', 'MultiLineString', 'MultiPolygon']


def empty_geometry_outcome(kept_by_type):
    """What a format makes of empty geometries, from {type: ids and geometries read back} of a
    source whose feature 99 has an empty geometry of that type: None when every type keeps its
    empty geometry, else "dropped" or "read as no geometry", with the types it applies to when
    not all do."""
    outcomes = {}
    for type_name, kept in kept_by_type.items():
        if 99 not in kept:
            outcomes[type_name] = 'dropped'
        elif kept[99] is None:
            outcomes[type_name] = 'read as no geometry'
        else:
            assert kept[99] == type_name.upper() + ' EMPTY', kept[99]
    if not outcomes:
        return None
    assert len(set(outcomes.values())) == 1, outcomes
    outcome = next(iter(outcomes.values()))
    if len(outcomes) == len(kept_by_type):
        return outcome
    return '%s (%s)' % (outcome, ', '.join(t for t in kept_by_type if t in outcomes))


@pytest.mark.parametrize('fmt', list(FORMATS))
def test_empty_geometries(tmp_path, fmt):
    kept_by_type = {}
    for type_name in EMPTY_TYPES:
        src = gdal_source_geometries(type_name)
        lyr = src.GetLayer(0)
        f = ogr.Feature(lyr.GetLayerDefn())
        f.SetField(0, 99)
        f.SetGeometry(ogr.CreateGeometryFromWkt(type_name.upper() + ' EMPTY'))
        lyr.CreateFeature(f)
        reference = str(tmp_path / ('gdal%s.%s' % (type_name, FORMATS[fmt][1])))
        assert gdal_convert(src, fmt, reference)
        kept_by_type[type_name] = ogr_geometries(reference)
        assert_module_reads_geometries_as_ogr(reference)

        # the writer writes what GDAL writes
        layer = memory_layer_of_geometries(type_name)
        g = VlmFeature(layer.fields())
        g.setAttributes([99])
        g.setGeometry(VlmGeometry.fromWkt(type_name + ' EMPTY'))
        assert g.geometry().isEmpty()
        assert layer.dataProvider().addFeatures([g])[0]
        written = str(tmp_path / ('module%s.%s' % (type_name, FORMATS[fmt][1])))
        assert write_with_module(layer, fmt, written) == (W.NoError, '')
        assert ogr_geometries(written) == kept_by_type[type_name]
    assert empty_geometry_outcome(kept_by_type) == CANNOT_HOLD.get(fmt, {}).get('empty geometries')


def test_the_documented_table_is_the_tested_one():
    rows = []
    in_table = False
    for line in open(DOCS, encoding='utf-8'):
        if line.startswith('| Format | Type |'):
            in_table = True
            continue
        if in_table and line.startswith('| ---'):
            continue
        if in_table and line.startswith('|'):
            rows.append(tuple(cell.strip() for cell in line.strip().strip('|').split('|')))
        elif in_table:
            break
    tested = [(fmt, t, o) for fmt, d in CANNOT_HOLD.items() for t, o in d.items()]
    assert sorted(rows) == sorted(tested)
    # every row names a format and a type of the matrix
    assert all(fmt in FORMATS and (t in FIELD_TYPES or t in GEOMETRY_TYPES or t in ('features without geometry', 'empty geometries'))
               for fmt, t, _ in tested)
