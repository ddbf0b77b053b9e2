"""Ordering is one total order, the one SQLite gives a column: NULL and NaN together where the
clause puts NULLs, numbers by value before texts, texts by code point; ties keep the order the
features are stored in. Each case is run over several storage orders of the same values on
memory, GeoPackage, shapefile, FlatGeobuf and GeoJSON layers, with and without a limit (which
keeps only the best features, or hands the order and limit to the GeoPackage's SQL), and compared with sqlite3's
ORDER BY over the values that OGR reads back from the same file."""

import json
import math
import random
import sqlite3

import pytest
from osgeo import ogr
from PyQt5.QtCore import QVariant

from velm._core import VlmFeature, VlmFeatureRequest, VlmGeometry, VlmPointXY, VlmVectorLayer

ogr.UseExceptions()

NUMS = [1.0, 3.0, float('nan'), 0.5, 2.0, 5.0, float('nan'), None, 2.0, -1e30, float('inf'), -float('inf'), 0.5]
TXTS = ['b', 'B', 'a', None, '\u00e9', 'Z', '\U0001F600', '\uff21', 'b', '', '10', '9', 'a']
ROWS = list(zip(NUMS, TXTS))
ORDERS = [list(range(len(ROWS))), list(reversed(range(len(ROWS))))]
for seed in (1, 2):
    perm = list(range(len(ROWS)))
    random.Random(seed).shuffle(perm)
    ORDERS.append(perm)

DRIVERS = {'gpkg': 'GPKG', 'shp': 'ESRI Shapefile', 'fgb': 'FlatGeobuf', 'geojson': 'GeoJSON'}


def write(path, driver, rows):
    ds = ogr.GetDriverByName(driver).CreateDataSource(path)
    lyr = ds.CreateLayer('t', geom_type=ogr.wkbPoint, options=['ENCODING=UTF-8'] if driver == 'ESRI Shapefile' else [])
    lyr.CreateField(ogr.FieldDefn('num', ogr.OFTReal))
    lyr.CreateField(ogr.FieldDefn('txt', ogr.OFTString))
    for i, (num, txt) in enumerate(rows):
        f = ogr.Feature(lyr.GetLayerDefn())
        if num is not None:
            f['num'] = num
        if txt is not None:
            f['txt'] = txt
        f.SetGeometry(ogr.CreateGeometryFromWkt('POINT (%d 0)' % i))
        lyr.CreateFeature(f)
    ds = None


def read_back(path):
    """(fid, num, txt) as OGR reads them, in storage order."""
    ds = ogr.Open(path)
    return [(f.GetFID(), f['num'] if f.IsFieldSetAndNotNull('num') else None, f['txt'] if f.IsFieldSetAndNotNull('txt') else None)
            for f in ds.GetLayer(0)]


def memory_layer(rows):
    layer = VlmVectorLayer('Point?field=num:double&field=txt:string', 'm', 'memory')
    features = []
    for i, (num, txt) in enumerate(rows):
        f = VlmFeature(layer.fields())
        f.setAttributes([num, txt])
        f.setGeometry(VlmGeometry.fromPointXY(VlmPointXY(i, 0)))
        features.append(f)
    assert layer.dataProvider().addFeatures(features)[0]
    # the values as put in, by the position each feature was stored at
    stored = [(f.id(),) + tuple(rows[int(f.geometry().asPoint().x())]) for f in layer.getFeatures()]
    return layer, stored


def sqlite_order(stored, key, ascending, nulls_first, limit):
    con = sqlite3.connect(':memory:')
    con.execute('CREATE TABLE t (fid, num, txt)')  # no affinity: values keep their types
    # NaN is stored as NULL, as SQLite stores it in a file
    con.executemany('INSERT INTO t VALUES (?, ?, ?)', stored)
    expr = {'num': 'num', 'txt': 'txt', 'mixed': 'coalesce(txt, num)'}[key]
    sql = 'SELECT fid FROM t ORDER BY %s %s NULLS %s, rowid' % (expr, 'ASC' if ascending else 'DESC',
                                                              'FIRST' if nulls_first else 'LAST')
    if limit is not None:
        sql += ' LIMIT %d' % limit
    return [r[0] for r in con.execute(sql)]


@pytest.fixture(scope='module')
def layers(tmp_path_factory):
    """For every storage order: the layer of each format and the values it stores."""
    folder = tmp_path_factory.mktemp('order_total')
    out = {}
    for n, order in enumerate(ORDERS):
        rows = [ROWS[i] for i in order]
        out[(n, 'memory')] = memory_layer(rows)
        for ext, driver in DRIVERS.items():
            path = str(folder / ('t%d.%s' % (n, ext)))
            write(path, driver, rows)
            layer = VlmVectorLayer(path, 't', 'ogr')
            assert layer.isValid()
            out[(n, ext)] = (layer, read_back(path))
        # GeoJSON whose features carry ids out of the order they are stored in
        path = str(folder / ('ids%d.geojson' % n))
        ids = random.Random(n).sample(range(100, 200), len(rows))
        with open(path, 'w', encoding='utf-8') as f:
            json.dump({'type': 'FeatureCollection', 'features': [
                {'type': 'Feature', 'id': i, 'properties': {'num': None if num is None or math.isnan(num) else num, 'txt': txt},
                 'geometry': {'type': 'Point', 'coordinates': [k, 0]}}
                for k, (i, (num, txt)) in enumerate(zip(ids, rows))]}, f, allow_nan=True)
        layer = VlmVectorLayer(path, 'ids', 'ogr')
        assert layer.isValid()
        stored = read_back(path)
        assert [r[0] for r in stored] == ids
        out[(n, 'geojson-ids')] = (layer, stored)
    return out


def request_of(key, ascending, nulls_first, limit, attributes, layer):
    expr = {'num': '"num"', 'txt': '"txt"', 'mixed': 'if("txt" IS NULL, "num", "txt")'}[key]
    request = VlmFeatureRequest().addOrderBy(expr, ascending, nulls_first)
    if limit is not None:
        request.setLimit(limit)
    if attributes == 'none':
        request.setNoAttributes().setFlags(VlmFeatureRequest.NoGeometry)
    return request


CASES = [(key, asc, nf, limit, attrs)
         for key in ('num', 'txt', 'mixed')
         for asc in (True, False)
         for nf in (True, False)
         for limit in (None, 3, 4, 0, 100)
         for attrs in ('all', 'none')]


@pytest.mark.parametrize('fmt', ['memory', 'gpkg', 'shp', 'fgb', 'geojson', 'geojson-ids'])
def test_order_is_sqlites_total_order(layers, fmt):
    mismatches = []
    checked = 0
    for n in range(len(ORDERS)):
        layer, stored = layers[(n, fmt)]
        for key, asc, nf, limit, attrs in CASES:
            request = request_of(key, asc, nf, limit, attrs, layer)
            ours = [f.id() for f in layer.getFeatures(request)]
            peer = sqlite_order(stored, key, asc, nf, limit)
            checked += 1
            if ours != peer:
                mismatches.append((n, key, asc, nf, limit, attrs, ours, peer))
    assert checked == len(ORDERS) * len(CASES)
    assert not mismatches, mismatches[:3]


def test_nan_sorts_with_nulls_in_memory():
    # NaN goes where NULLs go and the rest is sorted, whatever the storage order
    values = [1.0, 3.0, float('nan'), 0.5, 2.0, 5.0, float('nan')]
    for order in ([0, 1, 2, 3, 4, 5, 6], [6, 5, 4, 3, 2, 1, 0], [2, 0, 6, 1, 3, 5, 4]):
        layer, _ = memory_layer([(values[i], None) for i in order])
        got = [f['num'] for f in layer.getFeatures(VlmFeatureRequest().addOrderBy('num'))]
        assert got[:5] == [0.5, 1.0, 2.0, 3.0, 5.0]
        assert all(math.isnan(v) for v in got[5:])


def test_numbers_before_texts_whatever_the_storage_order():
    for order in ([0, 1, 2], [2, 1, 0], [1, 2, 0]):
        values = [(2.0, None), (10.0, None), (None, '1a')]
        layer, _ = memory_layer([values[i] for i in order])
        request = VlmFeatureRequest().addOrderBy('if("txt" IS NULL, "num", "txt")')
        got = [f['num'] if isinstance(f['txt'], QVariant) else f['txt'] for f in layer.getFeatures(request)]
        assert got == [2.0, 10.0, '1a']


@pytest.mark.parametrize('fmt', ['gpkg', 'shp', 'fgb'])
def test_order_and_limit_within_the_layer_filter(layers, fmt):
    layer, stored = layers[(2, fmt)]
    layer.setSubsetString('"num" > 0.5')
    try:
        kept = [row for row in stored if row[1] is not None and not math.isnan(row[1]) and row[1] > 0.5]
        for limit in (None, 2, 3):
            for asc in (True, False):
                request = VlmFeatureRequest().addOrderBy('"num"', asc)
                if limit is not None:
                    request.setLimit(limit)
                ours = [f.id() for f in layer.getFeatures(request)]
                assert ours == sqlite_order(kept, 'num', asc, not asc, limit)
    finally:
        layer.setSubsetString('')
