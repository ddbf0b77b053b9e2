"""SQL over layers against sqlite3, measured in the same run: queries of the "virtual" provider
over the US counties and states as OGR reads them (from the TopoJSON of tests/realdata), every
feature read with its attributes, against Python's sqlite3 running the same query over the same
attribute tables and fetching every row.

- a plain scan of the counties (3 231 rows);
- a cross join of counties and states (180 936 rows);
- counties joined to states on the FIPS prefix (3 231 rows): SQLite plans the look-up of the
  state through the equality the layer's table offers it;
- states left-joined to the counties of each (the prefix is an expression: a nested loop);
- featureCount() of the cross join, against SELECT count(*) of the same join;
- for scale, a memory layer of the counties' rows read the same way: what reading features
  from Python costs whatever the provider; and the two joins over memory copies of the layers.
"""

import os
import sqlite3

from osgeo import ogr

from velm._core import VlmApplication, VlmFeature, VlmProject, VlmVectorLayer, VlmVirtualLayerDefinition
from benchlib import compare

HERE = os.path.dirname(os.path.abspath(__file__))
COUNTIES = os.path.join(HERE, '..', 'tests', 'realdata', 'data', 'counties-10m.json')

QUERIES = [
    ('plain scan of the counties', 'SELECT c.id, c.name FROM c'),
    ('cross join counties x states', 'SELECT c.name, s.name FROM c, s'),
    ('join on the FIPS prefix', 'SELECT c.name, s.name FROM c JOIN s ON s.id = substr(c.id, 1, 2)'),
    ('left join by an expression', 'SELECT s.name, count(c.id) FROM s LEFT JOIN c ON substr(c.id, 1, 2) = s.id GROUP BY s.name'),
]


def ours_read(layer):
    n = 0
    for f in layer.getFeatures():
        f.attributes()
        n += 1
    return n


def peer_read(con, query):
    n = 0
    for _ in con.execute(query):
        n += 1
    return n


def main():
    app = VlmApplication([], False)
    layers = {name: VlmVectorLayer(COUNTIES + '|layername=' + object_name, name, 'ogr')
              for name, object_name in (('c', 'counties'), ('s', 'states'))}
    VlmProject.instance().addMapLayers(list(layers.values()))
    con = sqlite3.connect(':memory:')
    ds = ogr.Open(COUNTIES)
    for name, object_name in (('c', 'counties'), ('s', 'states')):
        con.execute('CREATE TABLE %s (id TEXT, name TEXT)' % name)
        con.executemany('INSERT INTO %s VALUES (?, ?)' % name,
                        [(f.GetField('id'), f.GetField('name')) for f in ds.GetLayerByName(object_name)])
    ds = None

    def virtual(query):
        d = VlmVirtualLayerDefinition()
        for name, layer in layers.items():
            d.addSource(name, layer.id())
        d.setQuery(query)
        layer = VlmVectorLayer(d.toString(), 'v', 'virtual')
        assert layer.isValid(), layer.error().summary()
        return layer

    for title, query in QUERIES:
        layer = virtual(query)
        assert ours_read(layer) == peer_read(con, query)
        ns = dict(globals(), layer=layer, con=con, query=query)
        compare(title, 'ours_read(layer)', 'peer_read(con, query)', ns, number=1, repeat=5, peer_name='sqlite3')
    # what reading features costs from Python, whatever the provider: a memory layer of the
    # counties' rows read the same way, against the same plain scan in sqlite3
    memory = VlmVectorLayer('None?field=id:string&field=name:string', 'm', 'memory')
    rows = []
    for f in layers['c'].getFeatures():
        g = VlmFeature(memory.fields())
        g.setAttributes([f['id'], f['name']])
        rows.append(g)
    assert memory.dataProvider().addFeatures(rows)[0]
    ns = dict(globals(), layer=memory, con=con, query=QUERIES[0][1])
    compare('(memory layer of the counties, the floor)', 'ours_read(layer)', 'peer_read(con, query)', ns,
            number=1, repeat=5, peer_name='sqlite3')
    # the same joins over memory copies of the two layers: what is left without OGR's reading
    copies = {}
    for name, layer in layers.items():
        copy = VlmVectorLayer('None?field=id:string&field=name:string', name + '_m', 'memory')
        features = []
        for f in layer.getFeatures():
            g = VlmFeature(copy.fields())
            g.setAttributes([f['id'], f['name']])
            features.append(g)
        assert copy.dataProvider().addFeatures(features)[0]
        copies[name] = copy
    VlmProject.instance().addMapLayers(list(copies.values()))
    for title, query in QUERIES[1:3]:
        d = VlmVirtualLayerDefinition()
        for name, copy in copies.items():
            d.addSource(name, copy.id())
        d.setQuery(query)
        layer = VlmVectorLayer(d.toString(), 'v', 'virtual')
        assert ours_read(layer) == peer_read(con, query)
        ns = dict(globals(), layer=layer, con=con, query=query)
        compare(title + ', memory sources', 'ours_read(layer)', 'peer_read(con, query)', ns,
                number=1, repeat=5, peer_name='sqlite3')
    cross = virtual(QUERIES[1][1])
    count_query = 'SELECT count(*) FROM c, s'
    assert cross.featureCount() == con.execute(count_query).fetchone()[0]
    ns = dict(globals(), layer=cross, con=con, query=count_query)
    compare('featureCount() of the cross join', 'layer.featureCount()', 'con.execute(query).fetchone()', ns,
            number=1, repeat=5, peer_name='sqlite3')
    VlmProject.instance().removeAllMapLayers()
    del app


if __name__ == '__main__':
    main()
