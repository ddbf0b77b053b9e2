"""Memory layers of every geometry type: made from a type code or from the URI the provider
writes, valid, of that type, and keeping the z and m values of their features."""

import pytest
from osgeo import ogr
from PyQt5.QtCore import QByteArray, QVariant

from velm._core import (VlmCoordinateReferenceSystem, VlmFeature, VlmField, VlmFields, VlmGeometry,
                        VlmMemoryProviderUtils, VlmVectorLayer, VlmWkbTypes as W)

GEOMETRY_TYPES = [t for t in vars(W).values() if isinstance(t, W.Type) and t not in (W.Unknown, W.NoGeometry)]

# a geometry of each base type, in WKT without dimensions
SHAPES = {
    W.Point: 'POINT (1 2)',
    W.LineString: 'LINESTRING (1 2, 3 4)',
    W.Polygon: 'POLYGON ((0 0, 1 0, 0 1, 0 0))',
    W.Triangle: 'TRIANGLE ((0 0, 1 0, 0 1, 0 0))',
    W.MultiPoint: 'MULTIPOINT ((1 2), (3 4))',
    W.MultiLineString: 'MULTILINESTRING ((1 2, 3 4), (5 6, 7 8))',
    W.MultiPolygon: 'MULTIPOLYGON (((0 0, 1 0, 0 1, 0 0)))',
    W.GeometryCollection: 'GEOMETRYCOLLECTION (POINT (1 2), LINESTRING (1 2, 3 4))',
    W.CircularString: 'CIRCULARSTRING (0 0, 1 1, 2 0)',
    W.CompoundCurve: 'COMPOUNDCURVE (CIRCULARSTRING (0 0, 1 1, 2 0), (2 0, 3 0))',
    W.CurvePolygon: 'CURVEPOLYGON (CIRCULARSTRING (0 0, 1 1, 2 0, 1 -1, 0 0))',
    W.MultiCurve: 'MULTICURVE (CIRCULARSTRING (0 0, 1 1, 2 0), (3 3, 4 4))',
    W.MultiSurface: 'MULTISURFACE (CURVEPOLYGON (CIRCULARSTRING (0 0, 1 1, 2 0, 1 -1, 0 0)))',
}


def with_dimensions(wkt, z, m):
    """The WKT with a z and an m value added to every vertex (z = 10 x, m = 100 y)."""
    import re
    tag = ' ZM' if z and m else ' Z' if z else ' M' if m else ''

    def vertex(match):
        x, y = match.group(1), match.group(2)
        out = [x, y]
        if z:
            out.append(str(10 * float(x)))
        if m:
            out.append(str(100 * float(y)))
        return ' '.join(out)

    wkt = re.sub(r'(-?[\d.]+) (-?[\d.]+)', vertex, wkt)
    return re.sub(r'([A-Z]+) \(', lambda mt: mt.group(1) + tag + ' (', wkt)


@pytest.mark.parametrize('wkb_type', GEOMETRY_TYPES, ids=W.displayString)
def test_a_memory_layer_of_every_type_keeps_z_and_m(wkb_type):
    fields = VlmFields()
    fields.append(VlmField('id', QVariant.Int))
    layer = VlmMemoryProviderUtils.createMemoryLayer('t', fields, wkb_type, VlmCoordinateReferenceSystem('EPSG:4326'))
    assert layer.isValid()
    assert layer.wkbType() == wkb_type

    # the URI the provider writes makes the same layer
    again = VlmVectorLayer(layer.source(), 'again', 'memory')
    assert again.isValid() and again.wkbType() == wkb_type

    wkt = with_dimensions(SHAPES[W.flatType(wkb_type)], W.hasZ(wkb_type), W.hasM(wkb_type))
    f = VlmFeature(layer.fields())
    f.setAttributes([1])
    f.setGeometry(VlmGeometry.fromWkt(wkt))
    assert layer.dataProvider().addFeatures([f])[0]
    stored = next(layer.getFeatures()).geometry()
    # osgeo.ogr reads the stored WKB as the WKT it was made from
    assert ogr.CreateGeometryFromWkb(bytes(stored.asWkb())).ExportToIsoWkt() == \
        ogr.CreateGeometryFromWkt(wkt).ExportToIsoWkt()


@pytest.mark.parametrize('uri,expected', [
    ('MultiLineStringZ?crs=EPSG:4326', W.MultiLineStringZ),
    ('PointZM', W.PointZM),
    ('linestringm', W.LineStringM),
    ('Polygon25D', W.Polygon25D),
    ('GeometryCollection', W.GeometryCollection),
    ('none', W.NoGeometry),
])
def test_memory_uris_name_the_type(uri, expected):
    layer = VlmVectorLayer(uri, 'm', 'memory')
    assert layer.isValid()
    assert layer.wkbType() == expected


def test_an_unknown_type_word_is_refused():
    assert not VlmVectorLayer('PointQ', 'm', 'memory').isValid()


@pytest.mark.parametrize('word,variant,sub,value', [
    ('binary', QVariant.ByteArray, QVariant.Invalid, QByteArray(b'\x00\xff')),
    ('stringlist', QVariant.StringList, QVariant.String, ['a', 'b,c']),
    ('integerlist', QVariant.List, QVariant.Int, [1, -2]),
    ('integer64list', QVariant.List, QVariant.LongLong, [2 ** 40, -1]),
    ('doublelist', QVariant.List, QVariant.Double, [1.5, -0.25]),
])
def test_memory_uris_carry_binary_and_list_fields(word, variant, sub, value):
    layer = VlmVectorLayer('MultiLineStringZ?field=v:%s' % word, 'm', 'memory')
    assert layer.isValid()
    field = layer.fields().at(0)
    assert (field.type(), field.subType()) == (variant, sub)
    f = VlmFeature(layer.fields())
    f.setAttributes([value])
    assert layer.dataProvider().addFeatures([f])[0]
    # a copy is made through the URI the provider writes: same type, same field, same value
    copy = layer.clone()
    assert copy.isValid() and copy.wkbType() == W.MultiLineStringZ
    assert (copy.fields().at(0).type(), copy.fields().at(0).subType()) == (variant, sub)
    assert next(copy.getFeatures())['v'] == value


def test_list_items_take_the_field_item_type():
    layer = VlmVectorLayer('Point?field=v:integerlist', 'm', 'memory')
    f = VlmFeature(layer.fields())
    f.setAttributes([['1', 2, 3.0]])
    assert layer.dataProvider().addFeatures([f])[0]
    value = next(layer.getFeatures())['v']
    assert value == [1, 2, 3] and all(type(v) is int for v in value)
    for value in (['one'], [1.5]):
        bad = VlmFeature(layer.fields())
        bad.setAttributes([value])
        assert not layer.dataProvider().addFeatures([bad])[0]
    assert layer.featureCount() == 1


@pytest.mark.parametrize('make', ['utils', 'uri'])
def test_a_layer_of_unknown_type_keeps_every_geometry(make):
    if make == 'utils':
        layer = VlmMemoryProviderUtils.createMemoryLayer('any', VlmFields(), W.Unknown, VlmCoordinateReferenceSystem('EPSG:4326'))
    else:
        layer = VlmVectorLayer('Unknown?crs=EPSG:4326', 'any', 'memory')
    assert layer.isValid() and layer.wkbType() == W.Unknown
    wkts = ['POINT (1 2)', 'LINESTRING (1 2, 3 4)', 'MULTIPOLYGON (((0 0, 1 0, 0 1, 0 0)))']
    features = []
    for wkt in wkts:
        f = VlmFeature(layer.fields())
        f.setGeometry(VlmGeometry.fromWkt(wkt))
        features.append(f)
    ok, _ = layer.dataProvider().addFeatures(features)
    assert ok
    assert [f.geometry().asWkt() for f in layer.getFeatures()] == [VlmGeometry.fromWkt(w).asWkt() for w in wkts]
    # the layer's own URI makes a layer of the same kind again
    again = VlmVectorLayer(layer.source(), 'again', 'memory')
    assert again.isValid() and again.wkbType() == W.Unknown
