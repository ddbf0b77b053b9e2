"""A subset string on a virtual layer is a WHERE around its query: the rows it keeps are
sqlite3's answer to the same WHERE over the same query, as memory and OGR layers keep them for
the same filter; a clause that does not prepare is refused, and the log says why."""

import sqlite3

import pytest
from osgeo import ogr

from layerutil import ogr_point_file
from velm._core import VlmFeatureRequest, VlmProject, VlmVectorLayer, VlmVirtualLayerDefinition

ROWS = [(i, i * 10, 'n%d' % i) for i in range(1, 10)]


@pytest.fixture
def source(tmp_path):
    """A GeoPackage of nine points (k = 10 .. 90) as a project layer, and the same rows in a
    plain SQLite table for the peer."""
    layer = ogr_point_file(str(tmp_path / 'pts.gpkg'), 'GPKG', [('k', ogr.OFTInteger), ('name', ogr.OFTString)],
                           [((k, name), (i, i)) for i, k, name in ROWS])
    VlmProject.instance().addMapLayer(layer)
    peer = sqlite3.connect(':memory:')
    peer.execute('CREATE TABLE pts (k INTEGER, name TEXT)')
    peer.executemany('INSERT INTO pts VALUES (?, ?)', [(k, name) for _, k, name in ROWS])
    yield layer, peer
    VlmProject.instance().removeMapLayer(layer.id())
    peer.close()


QUERY = 'SELECT k, name, geometry FROM pts WHERE k <> 40 ORDER BY k DESC'
PEER_QUERY = 'SELECT k, name FROM pts WHERE k <> 40 ORDER BY k DESC'


def virtual(layer, query=QUERY):
    d = VlmVirtualLayerDefinition()
    d.addSource('pts', layer.id())
    d.setQuery(query)
    v = VlmVectorLayer(d.toString(), 'v', 'virtual')
    assert v.isValid(), v.error().summary()
    return v


@pytest.mark.parametrize('subset', ['"k" > 50', "name LIKE 'n_' AND k % 20 = 0", 'k IN (10, 40, 90)', 'k IS NULL'])
def test_the_subset_keeps_what_sqlite_keeps(source, subset):
    layer, peer = source
    v = virtual(layer)
    everything = [tuple(f.attributes()) for f in v.getFeatures()]
    assert v.setSubsetString(subset)
    assert v.subsetString() == subset
    expected = peer.execute('SELECT * FROM (%s) WHERE (%s)' % (PEER_QUERY, subset)).fetchall()
    got = [tuple(f.attributes()) for f in v.getFeatures()]
    assert got == [tuple(r) for r in expected]
    assert v.featureCount() == len(expected)
    # the geometries come with the rows that are kept
    assert all(f.geometry().asWkt() == 'Point (%d %d)' % (f['k'] // 10, f['k'] // 10) for f in v.getFeatures())
    # the fields stay those of the whole query; no subset shows every row again
    assert v.fields().names() == ['k', 'name']
    assert v.setSubsetString('')
    assert [tuple(f.attributes()) for f in v.getFeatures()] == everything


def test_the_same_filter_on_the_source_layer_agrees(source):
    layer, _ = source
    v = virtual(layer, 'SELECT * FROM pts')
    assert v.setSubsetString('"k" > 50') and layer.setSubsetString('"k" > 50')
    assert sorted(f['k'] for f in v.getFeatures()) == sorted(f['k'] for f in layer.getFeatures()) == [60, 70, 80, 90]
    layer.setSubsetString('')
    # a request's filter over the filtered layer narrows it further
    assert [f['k'] for f in v.getFeatures(VlmFeatureRequest().setFilterExpression('"k" < 80'))] == [60, 70]
    # the extent is that of the rows kept
    v.updateExtents()
    e = v.extent()
    assert (e.xMinimum(), e.yMinimum(), e.xMaximum(), e.yMaximum()) == (6, 6, 9, 9)


def test_a_query_ending_in_a_semicolon_takes_a_subset_ending_in_a_comment(source):
    layer, _ = source
    v = virtual(layer, 'SELECT k FROM pts ORDER BY k;')
    assert v.setSubsetString('k < 30 -- the first two')
    assert [f['k'] for f in v.getFeatures()] == [10, 20]


@pytest.mark.parametrize('subset, why', [
    ('"k" >', 'syntax error'),
    ('nosuchcolumn = 1', 'no such column'),
])
def test_a_subset_that_does_not_prepare_is_refused_with_its_reason(source, message_log, subset, why):
    layer, peer = source
    v = virtual(layer)
    assert v.setSubsetString('k > 50')
    logged = message_log('Virtual layer')
    assert not v.setSubsetString(subset)
    assert len(logged) == 1 and why in logged[0] and subset in logged[0]
    assert any(why in e for e in v.dataProvider().errors())
    # sqlite3 refuses it too, and the subset in use stays
    with pytest.raises(sqlite3.OperationalError):
        peer.execute('SELECT * FROM (%s) WHERE (%s)' % (PEER_QUERY, subset))
    assert v.subsetString() == 'k > 50'
    assert sorted(f['k'] for f in v.getFeatures()) == [60, 70, 80, 90]
