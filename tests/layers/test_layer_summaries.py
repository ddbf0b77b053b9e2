"""A layer's summaries answer for the features the layer hands out: its own fields, joined
fields and expression fields, clean and during an edit session (changed, added and deleted
features), on memory, GeoPackage and shapefile layers. Each summary is compared with what
getFeatures() of the same layer hands out, and the joined values with sqlite3's LEFT JOIN over
the same rows."""

import math
import sqlite3

import pytest
from osgeo import ogr
from PyQt5.QtCore import QVariant

from velm._core import (VlmAggregateCalculator, VlmFeature, VlmFeatureRequest, VlmField, VlmFields, VlmGeometry,
                        VlmPointXY, VlmVectorLayer, VlmVectorLayerJoinInfo)

ogr.UseExceptions()

ROWS = [  # id, val, name, x, y
    (1, 4, 'alpha', 0.0, 0.0), (2, 0, 'Beta', 1.0, 2.0), (3, None, None, 2.0, 1.0), (4, 20, 'gamma', 3.0, 3.0),
    (5, 7, 'delta', 4.0, 0.5), (6, 20, 'alpha', 5.0, 4.0), (7, 3, 'Epsilon', 6.0, 2.5),
]
JOIN_ROWS = [(1, 2.5, 'one'), (2, -1.0, 'two'), (4, None, 'four'), (6, 8.0, None), (9, 100.0, 'nine')]
FORMATS = ['memory', 'gpkg', 'shp']
STATES = ['clean', 'edited', 'joined', 'expression', 'edited+joined', 'subset', 'subset+edited']


def isnull(v):
    return v is None or (isinstance(v, QVariant) and v.isNull()) or (isinstance(v, float) and math.isnan(v))


def make_layer(fmt, folder):
    if fmt == 'memory':
        layer = VlmVectorLayer('Point?field=id:integer&field=val:integer&field=name:string', 't', 'memory')
        for ident, val, name, x, y in ROWS:
            f = VlmFeature(layer.fields())
            f.setAttributes([ident, val, name])
            f.setGeometry(VlmGeometry.fromPointXY(VlmPointXY(x, y)))
            assert layer.dataProvider().addFeature(f)
        return layer
    path = str(folder / ('t.' + fmt))
    ds = ogr.GetDriverByName({'gpkg': 'GPKG', 'shp': 'ESRI Shapefile'}[fmt]).CreateDataSource(path)
    lyr = ds.CreateLayer('t', geom_type=ogr.wkbPoint)
    lyr.CreateField(ogr.FieldDefn('id', ogr.OFTInteger))
    lyr.CreateField(ogr.FieldDefn('val', ogr.OFTInteger))
    lyr.CreateField(ogr.FieldDefn('name', ogr.OFTString))
    for ident, val, name, x, y in ROWS:
        f = ogr.Feature(lyr.GetLayerDefn())
        f['id'] = ident
        if val is not None:
            f['val'] = val
        if name is not None:
            f['name'] = name
        f.SetGeometry(ogr.CreateGeometryFromWkt('POINT (%r %r)' % (x, y)))
        lyr.CreateFeature(f)
    ds = None
    layer = VlmVectorLayer(path, 't', 'ogr')
    assert layer.isValid()
    return layer


def join_layer():
    layer = VlmVectorLayer('None?field=id:integer&field=jval:double&field=jname:string', 'j', 'memory')
    for row in JOIN_ROWS:
        f = VlmFeature(layer.fields())
        f.setAttributes(list(row))
        assert layer.dataProvider().addFeature(f)
    return layer


def fid_of(layer, ident):
    return [f.id() for f in layer.getFeatures() if f['id'] == ident][0]


def put_in_state(layer, state, keep):
    if 'subset' in state:
        assert layer.setSubsetString('"val" < 20')
    if 'joined' in state:
        joined = join_layer()
        keep.append(joined)
        info = VlmVectorLayerJoinInfo()
        info.setJoinLayer(joined)
        info.setTargetFieldName('id')
        info.setJoinFieldName('id')
        assert layer.addJoin(info)
    if state == 'expression':
        layer.addExpressionField('"val" * 2 - 50', VlmField('dbl', QVariant.Int))
        layer.addExpressionField('upper("name")', VlmField('upname', QVariant.String))
    if 'edited' in state:
        assert layer.startEditing()
        val = layer.fields().lookupField('val')
        name = layer.fields().lookupField('name')
        assert layer.changeAttributeValue(fid_of(layer, 1), val, -5)
        assert layer.changeAttributeValue(fid_of(layer, 2), name, 'Zulu')
        f = VlmFeature(layer.fields())
        attrs = [None] * layer.fields().count()
        attrs[0], attrs[val], attrs[name] = 9, 99, 'aardvark'
        f.setAttributes(attrs)
        f.setGeometry(VlmGeometry.fromPointXY(VlmPointXY(50.0, -30.0)))
        assert layer.addFeature(f)
        assert layer.deleteFeature(fid_of(layer, 5 if 'subset' in state else 4))
        assert layer.changeGeometry(fid_of(layer, 7), VlmGeometry.fromPointXY(VlmPointXY(-10.0, 9.0)))


def handed_out(layer):
    return list(layer.getFeatures())


def check_summaries(layer):
    """Every summary of every field against the features the layer hands out; a list of faults."""
    faults = []
    features = handed_out(layer)
    fields = layer.fields()
    for i in range(fields.count()):
        name = fields.at(i).name()
        values = [f.attribute(i) for f in features]
        present = [v for v in values if not isnull(v)]
        if present:
            lo, hi = min(present), max(present)
            if layer.minimumValue(i) != lo:
                faults.append((name, 'minimumValue', layer.minimumValue(i), lo))
            if layer.maximumValue(i) != hi:
                faults.append((name, 'maximumValue', layer.maximumValue(i), hi))
        else:
            if not isnull(layer.minimumValue(i)) or not isnull(layer.maximumValue(i)):
                faults.append((name, 'min/max of no values'))
        unique = layer.uniqueValues(i)
        if {v for v in unique if not isnull(v)} != set(present):
            faults.append((name, 'uniqueValues', unique, set(present)))
        if layer.uniqueValues(i, 2) - unique or len(layer.uniqueValues(i, 2)) != min(2, len(unique)):
            faults.append((name, 'uniqueValues with a limit'))
        if fields.at(i).type() == QVariant.String:
            for sub in ('a', 'ALP', 'zz'):
                want = {v for v in present if sub.lower() in v.lower()}
                got = layer.uniqueStringsMatching(i, sub)
                if set(got) != want or len(got) != len(want):
                    faults.append((name, 'uniqueStringsMatching', sub, got, want))
        else:
            for agg, peer in ((VlmAggregateCalculator.Sum, sum(present) if present else None),
                              (VlmAggregateCalculator.Min, min(present) if present else None),
                              (VlmAggregateCalculator.Max, max(present) if present else None),
                              (VlmAggregateCalculator.Count, len(present))):
                value, ok = layer.aggregate(agg, name)
                if not ok or (isnull(value) != (peer is None)) or (peer is not None and value != peer):
                    faults.append((name, 'aggregate', agg, value, peer))
    if layer.featureCount() != len(features):
        faults.append(('featureCount', layer.featureCount(), len(features)))
    if sorted(layer.allFeatureIds()) != sorted(f.id() for f in features):
        faults.append(('allFeatureIds', layer.allFeatureIds(), {f.id() for f in features}))
    layer.selectAll()
    if sorted(layer.selectedFeatureIds()) != sorted(f.id() for f in features):
        faults.append(('selectAll', layer.selectedFeatureIds()))
    layer.invertSelection()
    if layer.selectedFeatureIds():
        faults.append(('invertSelection', layer.selectedFeatureIds()))
    layer.updateExtents()
    pts = [f.geometry().asPoint() for f in features if f.hasGeometry()]
    e = layer.extent()
    want = (min(p.x() for p in pts), min(p.y() for p in pts), max(p.x() for p in pts), max(p.y() for p in pts))
    if (e.xMinimum(), e.yMinimum(), e.xMaximum(), e.yMaximum()) != want:
        faults.append(('extent', e.toString(), want))
    return faults


@pytest.mark.parametrize('fmt,state', [(fmt, state) for fmt in FORMATS for state in STATES
                                       if not (fmt == 'shp' and 'subset' in state)])
def test_summaries_answer_for_the_features_handed_out(tmp_path, fmt, state):
    keep = []
    layer = make_layer(fmt, tmp_path)
    put_in_state(layer, state, keep)
    faults = check_summaries(layer)
    if layer.isEditable():
        layer.rollBack()
    assert not faults, faults


@pytest.mark.parametrize('fmt', FORMATS)
def test_joined_summaries_agree_with_sqlite(tmp_path, fmt):
    keep = []
    layer = make_layer(fmt, tmp_path)
    put_in_state(layer, 'joined', keep)
    con = sqlite3.connect(':memory:')
    con.execute('CREATE TABLE t (id INTEGER, val INTEGER, name TEXT)')
    con.execute('CREATE TABLE j (id INTEGER, jval REAL, jname TEXT)')
    con.executemany('INSERT INTO t VALUES (?, ?, ?)', [r[:3] for r in ROWS])
    con.executemany('INSERT INTO j VALUES (?, ?, ?)', JOIN_ROWS)
    jval = layer.fields().lookupField('j_jval')
    jname = layer.fields().lookupField('j_jname')
    assert jval >= 0 and jname >= 0
    lo, hi, total = con.execute('SELECT min(jval), max(jval), sum(jval) FROM t LEFT JOIN j ON t.id = j.id').fetchone()
    assert (layer.minimumValue(jval), layer.maximumValue(jval)) == (lo, hi)
    assert layer.aggregate(VlmAggregateCalculator.Sum, 'j_jval') == (total, True)
    names = {r[0] for r in con.execute('SELECT DISTINCT jname FROM t LEFT JOIN j ON t.id = j.id WHERE jname IS NOT NULL')}
    assert {v for v in layer.uniqueValues(jname) if not isnull(v)} == names
    assert sorted(layer.uniqueStringsMatching(jname, 'O')) == sorted(n for n in names if 'o' in n)


@pytest.mark.parametrize('fmt', ['memory', 'gpkg'])
def test_nan_is_no_value_of_a_summary(tmp_path, fmt):
    # NaN sorts with NULL: the smallest and largest values are those of the numbers, as the
    # aggregates and the features handed out say
    values = [float('nan'), 1.5, None, -2.0, float('nan'), 7.25]
    if fmt == 'memory':
        layer = VlmVectorLayer('None?field=v:double', 'm', 'memory')
        for v in values:
            f = VlmFeature(layer.fields())
            f.setAttributes([v])
            assert layer.dataProvider().addFeature(f)
    else:
        path = str(tmp_path / 'nan.gpkg')
        ds = ogr.GetDriverByName('GPKG').CreateDataSource(path)
        lyr = ds.CreateLayer('nan', geom_type=ogr.wkbNone)
        lyr.CreateField(ogr.FieldDefn('v', ogr.OFTReal))
        for v in values:
            f = ogr.Feature(lyr.GetLayerDefn())
            if v is not None:
                f['v'] = v
            lyr.CreateFeature(f)
        ds = None
        layer = VlmVectorLayer(path, 'nan', 'ogr')
        assert layer.isValid()
    assert (layer.minimumValue(0), layer.maximumValue(0)) == (-2.0, 7.25)
    assert layer.aggregate(VlmAggregateCalculator.Min, 'v') == (-2.0, True)
    assert layer.aggregate(VlmAggregateCalculator.Max, 'v') == (7.25, True)
