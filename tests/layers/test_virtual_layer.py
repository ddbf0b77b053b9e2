"""Virtual layers: the definition and its URL, the "virtual" provider running SQL over other
layers, and the task that loads one in the background."""

import gc
import sqlite3

import pytest
from osgeo import ogr, osr
from PyQt5.QtCore import QUrl, QVariant

from velm._core import (VlmException, VlmFeature, VlmField, VlmFields, VlmGeometry, VlmMapLayerDependency, VlmProject, VlmTaskManager,
                        VlmVectorLayer, VlmVectorLayerJoinInfo, VlmVirtualLayerDefinition, VlmVirtualLayerDefinitionUtils,
                        VlmVirtualLayerTask, VlmWkbTypes)

import hangwatch

SourceLayer = VlmVirtualLayerDefinition.SourceLayer


def memory_layer(name, rows, geometry='Point'):
    layer = VlmVectorLayer(geometry + '?crs=epsg:4326&field=id:integer&field=name:string', name, 'memory')
    features = []
    for i, (label, wkt) in enumerate(rows):
        f = VlmFeature(layer.fields())
        f.setAttributes([i + 1, label])
        f.setGeometry(VlmGeometry.fromWkt(wkt))
        features.append(f)
    assert layer.dataProvider().addFeatures(features)[0]
    return layer


@pytest.fixture
def project_layers():
    """Three points and one zone that holds two of them, as live layers of the project."""
    points = memory_layer('pts', [('a', 'POINT(1 1)'), ('b', 'POINT(5 5)'), ('c', 'POINT(9 9)')])
    zones = memory_layer('zones', [('z1', 'POLYGON((0 0,6 0,6 6,0 6,0 0))')], 'Polygon')
    project = VlmProject.instance()
    project.addMapLayer(points)
    project.addMapLayer(zones)
    yield points, zones
    project.removeMapLayer(points.id())
    project.removeMapLayer(zones.id())


def rows(layer):
    return sorted((f.id(), tuple(f.attributes())) for f in layer.getFeatures())


# --- definition


def test_definition_members():
    assert VlmVirtualLayerDefinition('/tmp/a.sqlite').filePath() == '/tmp/a.sqlite'
    assert VlmVirtualLayerDefinition().filePath() == ''
    d = VlmVirtualLayerDefinition(filePath='/x.sqlite')
    d.setQuery('SELECT 1')
    d.setUid('id')
    d.setGeometryField('geom')
    d.setLazy(True)
    d.setGeometrySrid(4326)
    fields = VlmFields()
    fields.append(VlmField('n', QVariant.Double))
    d.setFields(fields)
    copy = VlmVirtualLayerDefinition(d)
    assert (copy.query(), copy.uid(), copy.geometryField(), copy.isLazy(), copy.geometrySrid()) == \
        ('SELECT 1', 'id', 'geom', True, 4326)
    assert copy.fields().names() == ['n']
    d.setGeometrySrid(2 ** 62)
    assert d.geometrySrid() == 2 ** 62
    with pytest.raises(OverflowError):
        d.setGeometrySrid(2 ** 64)
    with pytest.raises(TypeError):
        d.setFields(None)


@pytest.mark.parametrize('wkb_type, defined', [
    (VlmWkbTypes.NoGeometry, False),
    (VlmWkbTypes.Unknown, False),
    (VlmWkbTypes.Point, True),
    (VlmWkbTypes.MultiPolygon, True),
])
def test_has_defined_geometry(wkb_type, defined):
    d = VlmVirtualLayerDefinition()
    d.setGeometryWkbType(t=wkb_type)
    assert d.hasDefinedGeometry() is defined


def test_sources():
    d = VlmVirtualLayerDefinition()
    d.addSource('a', 'layer_id')
    d.addSource('b', 'path.shp', 'ogr')
    d.addSource(name='c', source='x.csv', provider='ogr', encoding='latin1')
    a, b, c = d.sourceLayers()
    assert a.isReferenced() and a.reference() == 'layer_id' and a.name() == 'a'
    assert not b.isReferenced() and (b.source(), b.provider(), b.encoding()) == ('path.shp', 'ogr', '')
    assert c.encoding() == 'latin1'
    assert d.hasSourceLayer('b') and not d.hasSourceLayer('d') and d.hasReferencedLayers()
    listed = d.sourceLayers()
    listed.clear()
    assert len(d.sourceLayers()) == 3
    assert not SourceLayer('a', '').isReferenced()
    loaded = SourceLayer('a', 'src', 'ogr', 'UTF-8')
    assert loaded.reference() == '' and not loaded.isReferenced()
    assert SourceLayer(SourceLayer(name='n', ref='r')).reference() == 'r'
    only_loaded = VlmVirtualLayerDefinition()
    only_loaded.addSource('b', 'path.shp', 'ogr')
    assert not only_loaded.hasReferencedLayers()


def test_url_round_trip_keeps_names_with_separators():
    d = VlmVirtualLayerDefinition('/tmp/v.sqlite')
    d.addSource('my:layer&1', 'id:with=chars')
    d.addSource('t"q', '/data/a b.gpkg|layername=x', 'ogr', 'UTF-8')
    d.setQuery("SELECT * FROM \"my:layer&1\" WHERE name = 'x&y=z'")
    d.setUid('fid')
    d.setGeometryField('geometry')
    d.setGeometryWkbType(VlmWkbTypes.Polygon)
    d.setGeometrySrid(3857)
    fields = VlmFields()
    fields.append(VlmField('i', QVariant.Int))
    fields.append(VlmField('r', QVariant.Double))
    fields.append(VlmField('t', QVariant.String))
    d.setFields(fields)
    back = VlmVirtualLayerDefinition.fromUrl(d.toUrl())
    assert back.filePath() == '/tmp/v.sqlite'
    assert [(s.name(), s.reference(), s.source(), s.provider(), s.encoding()) for s in back.sourceLayers()] == [
        ('my:layer&1', 'id:with=chars', '', '', ''), ('t"q', '', '/data/a b.gpkg|layername=x', 'ogr', 'UTF-8')]
    assert back.query() == d.query() and back.uid() == 'fid'
    assert (back.geometryField(), back.geometryWkbType(), back.geometrySrid()) == ('geometry', VlmWkbTypes.Polygon, 3857)
    assert [(f.name(), f.type()) for f in back.fields()] == [
        ('i', QVariant.LongLong), ('r', QVariant.Double), ('t', QVariant.String)]
    assert VlmVirtualLayerDefinition.fromUrl(QUrl.fromEncoded(d.toString().encode())).query() == d.query()


@pytest.mark.parametrize('url, check', [
    ('?nogeometry', lambda d: d.geometryWkbType() == VlmWkbTypes.NoGeometry and not d.hasDefinedGeometry()),
    ('?geometry=g:point:4326', lambda d: (d.geometryWkbType(), d.geometrySrid()) == (VlmWkbTypes.Point, 4326)),
    ('?geometry=g:6:2154', lambda d: d.geometryWkbType() == VlmWkbTypes.MultiPolygon),
    ('?geometry=g', lambda d: d.geometryField() == 'g' and d.geometryWkbType() == VlmWkbTypes.Unknown),
    ('?layer_ref=abc', lambda d: d.sourceLayers()[0].name() == 'abc'),
    ('?field=x:blob&field=&layer=ogr&unknown=1', lambda d: len(d.fields()) == 0 and not d.sourceLayers()),
    ('?query=SELECT%201&lazy', lambda d: d.query() == 'SELECT 1' and d.isLazy()),
])
def test_from_url_items(url, check):
    assert check(VlmVirtualLayerDefinition.fromUrl(QUrl(url)))


# --- provider


def test_referenced_layers_are_provider_dependencies(project_layers, tmp_path):
    points, zones = project_layers
    d = VlmVirtualLayerDefinition()
    d.addSource('p', points.id())
    d.addSource('z', zones.id())
    path = str(tmp_path / 'src.gpkg')
    ds = ogr.GetDriverByName('GPKG').CreateDataSource(path)
    ds.CreateLayer('f', None, ogr.wkbNone).CreateField(ogr.FieldDefn('x', ogr.OFTInteger))
    ds = None
    d.addSource('f', path, 'ogr')
    d.setQuery('SELECT p.id FROM p, z')
    layer = VlmVectorLayer(d.toString(), 'v', 'virtual')
    assert layer.isValid(), layer.error().summary()
    provider_deps = layer.dataProvider().dependencies()
    # only the layers the view refers to by id; a file it loads itself is none
    assert {(x.layerId(), x.type(), x.origin()) for x in provider_deps} == {
        (points.id(), VlmMapLayerDependency.DataDependency, VlmMapLayerDependency.FromProvider),
        (zones.id(), VlmMapLayerDependency.DataDependency, VlmMapLayerDependency.FromProvider)}
    # the layer reports its user's dependencies and its provider's; setting the user's keeps the provider's
    assert layer.setDependencies({VlmMapLayerDependency('other')})
    assert {x.layerId() for x in layer.dependencies()} == {points.id(), zones.id(), 'other'}
    assert points.dataProvider().dependencies() == set()


def test_join_with_spatial_predicate_over_live_layers(project_layers):
    points, zones = project_layers
    d = VlmVirtualLayerDefinition()
    d.addSource('p', points.id())
    d.addSource('z', zones.id())
    d.setQuery('SELECT p.id, p.name, z.name AS zone, p.geometry FROM p JOIN z ON st_within(p.geometry, z.geometry)')
    layer = VlmVectorLayer(d.toString(), 'joined', 'virtual')
    assert layer.isValid(), layer.error().summary()
    assert layer.fields().names() == ['id', 'name', 'zone']
    assert layer.wkbType() == VlmWkbTypes.Point and layer.crs().authid() == 'EPSG:4326'
    assert rows(layer) == [(1, (1, 'a', 'z1')), (2, (2, 'b', 'z1'))]
    assert [f.geometry().asWkt() for f in layer.getFeatures()] == ['Point (1 1)', 'Point (5 5)']
    # the virtual layer follows its sources
    f = VlmFeature(points.fields())
    f.setAttributes([4, 'd'])
    f.setGeometry(VlmGeometry.fromWkt('POINT(2 3)'))
    assert points.dataProvider().addFeatures([f])[0]
    assert sorted(f['id'] for f in layer.getFeatures()) == [1, 2, 4]
    assert layer.featureCount() == 3
    # the count is kept between reads, and an edit of a source drops it
    assert points.startEditing()
    assert points.deleteFeature(next(f.id() for f in points.getFeatures() if f['name'] == 'b'))
    assert layer.featureCount() == 2
    assert points.rollBack()
    assert layer.featureCount() == 3


def test_uid_column_gives_the_feature_ids_and_requests_work(project_layers):
    points, _ = project_layers
    d = VlmVirtualLayerDefinition()
    d.addSource('p', points.id())
    d.setQuery('SELECT id * 10 AS uid, upper(name) AS big, st_buffer(geometry, 1) AS geometry FROM p')
    d.setUid('uid')
    layer = VlmVectorLayer(d.toString(), 'v', 'virtual')
    assert layer.isValid(), layer.error().summary()
    assert layer.wkbType() == VlmWkbTypes.Polygon
    assert rows(layer) == [(10, (10, 'A')), (20, (20, 'B')), (30, (30, 'C'))]
    assert layer.getFeature(20)['big'] == 'B'
    assert [f['big'] for f in layer.getFeatures("big = 'C'")] == ['C']
    from velm._core import VlmRectangle
    assert [f.id() for f in layer.getFeatures(VlmRectangle(4.5, 4.5, 5.5, 5.5))] == [20]


def test_no_geometry_and_declared_fields(project_layers):
    points, _ = project_layers
    url = '?layer_ref=%s:p&nogeometry&field=id:real&query=%s' % (
        points.id(), QUrl.toPercentEncoding('SELECT id, name, geometry FROM p').data().decode())
    layer = VlmVectorLayer(url, 'v', 'virtual')
    assert layer.isValid()
    assert layer.wkbType() == VlmWkbTypes.NoGeometry and not layer.isSpatial()
    assert [(f.name(), f.type()) for f in layer.fields()] == [('id', QVariant.Double), ('name', QVariant.String)]
    assert sorted(f['id'] for f in layer.getFeatures()) == [1.0, 2.0, 3.0]


def write_gpkg(path):
    driver = ogr.GetDriverByName('GPKG')
    ds = driver.CreateDataSource(str(path))
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(4326)
    lyr = ds.CreateLayer('towns', srs, ogr.wkbPoint)
    lyr.CreateField(ogr.FieldDefn('town', ogr.OFTString))
    lyr.CreateField(ogr.FieldDefn('people', ogr.OFTInteger))
    for name, people, x in [('Ax', 100, 1), ('By', 2500, 5), ('Cz', 40, 9)]:
        f = ogr.Feature(lyr.GetLayerDefn())
        f.SetField('town', name)
        f.SetField('people', people)
        f.SetGeometry(ogr.CreateGeometryFromWkt('POINT(%d %d)' % (x, x)))
        lyr.CreateFeature(f)
    ds = None
    return str(path)


def test_source_loaded_by_provider_joined_with_a_live_layer(tmp_path, project_layers):
    points, _ = project_layers
    path = write_gpkg(tmp_path / 'towns.gpkg')
    d = VlmVirtualLayerDefinition()
    d.addSource('towns', path + '|layername=towns', 'ogr')
    d.addSource('p', points.id())
    d.setQuery('SELECT t.town, t.people, p.name FROM towns t LEFT JOIN p ON st_distance(t.geometry, p.geometry) < 0.1 '
               'WHERE t.people > 50 ORDER BY t.town')
    layer = VlmVectorLayer(d.toString(), 'v', 'virtual')
    assert layer.isValid(), layer.error().summary()
    assert [f.attributes() for f in layer.getFeatures()] == [['Ax', 100, 'a'], ['By', 2500, 'b']]


def test_names_inserted_by_the_library_are_quoted(project_layers, tmp_path):
    points, _ = project_layers
    hostile = 'x" (a); DROP TABLE "victim'
    db = tmp_path / 'store.sqlite'
    con = sqlite3.connect(db)
    con.execute('CREATE TABLE victim (v INTEGER)')
    con.execute('INSERT INTO victim VALUES (7)')
    con.commit()
    con.close()
    field_layer = VlmVectorLayer('None?field=%s:string' % 'we"ird', 'w', 'memory')
    f = VlmFeature(field_layer.fields())
    f.setAttributes(['value'])
    assert field_layer.dataProvider().addFeatures([f])[0]
    VlmProject.instance().addMapLayer(field_layer)
    try:
        d = VlmVirtualLayerDefinition(str(db))
        d.addSource(hostile, points.id())
        d.addSource('w', field_layer.id())
        d.setQuery('SELECT count(*) AS n, (SELECT "we""ird" FROM w) AS odd FROM "%s"' % hostile.replace('"', '""'))
        layer = VlmVectorLayer(d.toString(), 'v', 'virtual')
        assert layer.isValid(), layer.error().summary()
        assert [f.attributes() for f in layer.getFeatures()] == [[3, 'value']]
    finally:
        VlmProject.instance().removeMapLayer(field_layer.id())
    # the file the virtual tables were made in still holds its table and no new one
    con = sqlite3.connect(db)
    assert con.execute('SELECT v FROM victim').fetchall() == [(7,)]
    assert [r[0] for r in con.execute("SELECT name FROM sqlite_master")] == ['victim']
    con.close()


@pytest.mark.parametrize('query, message', [
    ('SELEC * FROM p', 'near "SELEC": syntax error'),
    ('SELECT * FROM nowhere', 'no such table: nowhere'),
    ('SELECT 1; SELECT 2', 'more than one statement'),
])
def test_bad_query_gives_an_invalid_layer_with_the_error(project_layers, query, message):
    points, _ = project_layers
    d = VlmVirtualLayerDefinition()
    d.addSource('p', points.id())
    d.setQuery(query)
    layer = VlmVectorLayer(d.toString(), 'bad', 'virtual')
    assert not layer.isValid()
    assert message in layer.error().summary()
    assert list(layer.getFeatures()) == []


def test_missing_and_deleted_source_layers():
    d = VlmVirtualLayerDefinition()
    d.addSource('p', 'no_such_layer_id')
    d.setQuery('SELECT * FROM p')
    layer = VlmVectorLayer(d.toString(), 'v', 'virtual')
    assert not layer.isValid() and 'no_such_layer_id' in layer.error().summary()

    doomed = memory_layer('doomed', [('a', 'POINT(1 1)')])
    VlmProject.instance().addMapLayer(doomed)
    d = VlmVirtualLayerDefinition()
    d.addSource('p', doomed.id())
    live = VlmVectorLayer(d.toString(), 'v', 'virtual')
    assert live.isValid() and live.featureCount() == 1
    VlmProject.instance().removeMapLayer(doomed.id())
    gc.collect()
    # a query that failed is no empty result: the loop raises with the reason
    with pytest.raises(VlmException, match='no longer exists'):
        list(live.getFeatures())
    assert live.featureCount() == -1


def test_from_joined_layer(project_layers):
    points, _ = project_layers
    d = VlmVirtualLayerDefinitionUtils.fromJoinedLayer(joinedLayer=points)
    assert d.hasReferencedLayers() and d.sourceLayers()[0].reference() == points.id()
    layer = VlmVectorLayer(d.toString(), 'v', 'virtual')
    assert layer.isValid(), layer.error().summary()
    assert rows(layer) == rows(points)
    assert VlmVirtualLayerDefinitionUtils.fromJoinedLayer(None).sourceLayers() == []


def attribute_table(name, field, rows):
    layer = VlmVectorLayer('None?field=code:integer&field=%s:string' % field, name, 'memory')
    features = []
    for row in rows:
        f = VlmFeature(layer.fields())
        f.setAttributes(list(row))
        features.append(f)
    assert layer.dataProvider().addFeatures(features)[0]
    VlmProject.instance().addMapLayer(layer)
    return layer


def values(layer):
    # a missing joined value is a null variant of the field's type
    return sorted(tuple(None if isinstance(v, QVariant) and v.isNull() else v for v in f.attributes())
                  for f in layer.getFeatures())


def join(layer, joined, prefix=None, subset=None):
    info = VlmVectorLayerJoinInfo()
    info.setJoinLayer(joined)
    info.setJoinFieldName('code')
    info.setTargetFieldName('id')
    if prefix is not None:
        info.setPrefix(prefix)
    if subset is not None:
        info.setJoinFieldNamesSubset(subset)
    assert layer.addJoin(info)


@pytest.mark.parametrize('name, field, prefix', [
    ('towns', 'town', None),
    # names that carry quotes and SQL must stay names
    ('my "zones"; DROP TABLE t; --', 'x"y', None),
    ('ok', "o'k", 'p" AS q, "'),
])
def test_from_joined_layer_writes_the_joins_as_left_joins(project_layers, name, field, prefix):
    points, _ = project_layers
    towns = attribute_table(name, field, [(1, 'Bern'), (3, 'Thun')])
    colours = attribute_table('colours', 'colour', [(2, 'red'), (3, 'blue')])
    try:
        join(points, towns, prefix)
        join(points, colours, 'c_')
        d = VlmVirtualLayerDefinitionUtils.fromJoinedLayer(points)
        assert [(s.name(), s.reference()) for s in d.sourceLayers()] == \
            [('t', points.id()), ('j1', towns.id()), ('j2', colours.id())]
        assert d.query().count('LEFT JOIN') == 2
        layer = VlmVectorLayer(d.toString(), 'v', 'virtual')
        assert layer.isValid(), layer.error().summary()
        assert layer.fields().names() == points.fields().names()
        assert values(layer) == values(points) == [
            (1, 'a', 'Bern', None), (2, 'b', None, 'red'), (3, 'c', 'Thun', 'blue')]
        assert sorted(f.geometry().asWkt() for f in layer.getFeatures()) == \
            ['Point (1 1)', 'Point (5 5)', 'Point (9 9)']
        # the layers that the query reads are all still there
        assert towns.featureCount() == 2 and colours.featureCount() == 2
    finally:
        VlmProject.instance().removeMapLayer(towns.id())
        VlmProject.instance().removeMapLayer(colours.id())


def test_from_joined_layer_with_a_join_over_a_missing_field(project_layers):
    points, _ = project_layers
    towns = attribute_table('towns', 'town', [(1, 'Bern')])
    try:
        info = VlmVectorLayerJoinInfo()
        info.setJoinLayer(towns)
        info.setJoinFieldName('nosuch')
        info.setTargetFieldName('id')
        assert points.addJoin(info)
        d = VlmVirtualLayerDefinitionUtils.fromJoinedLayer(points)
        assert 'nosuch' not in d.query()
        layer = VlmVectorLayer(d.toString(), 'v', 'virtual')
        assert layer.isValid(), layer.error().summary()
        assert values(layer) == values(points) == [(1, 'a', None, None), (2, 'b', None, None), (3, 'c', None, None)]
    finally:
        VlmProject.instance().removeMapLayer(towns.id())


def test_from_joined_layer_takes_the_join_subset(project_layers):
    points, _ = project_layers
    towns = VlmVectorLayer('None?field=code:integer&field=town:string&field=canton:string', 'towns', 'memory')
    f = VlmFeature(towns.fields())
    f.setAttributes([2, 'Biel', 'BE'])
    towns.dataProvider().addFeatures([f])
    VlmProject.instance().addMapLayer(towns)
    try:
        join(points, towns, '', ['canton'])
        d = VlmVirtualLayerDefinitionUtils.fromJoinedLayer(points)
        layer = VlmVectorLayer(d.toString(), 'v', 'virtual')
        assert layer.fields().names() == ['id', 'name', 'canton']
        assert values(layer) == [
            (1, 'a', None), (2, 'b', 'BE'), (3, 'c', None)]
    finally:
        VlmProject.instance().removeMapLayer(towns.id())


# --- task


@pytest.fixture
def definition(project_layers):
    points, _ = project_layers
    d = VlmVirtualLayerDefinition()
    d.addSource('p', points.id())
    d.setQuery('SELECT name, geometry FROM p WHERE id > 1')
    return d


def test_task_refuses_none_and_copies_the_definition(definition):
    with pytest.raises(TypeError):
        VlmVirtualLayerTask(None)
    task = VlmVirtualLayerTask(definition=definition)
    definition.setQuery('SELECT 1')
    assert task.definition().query() == 'SELECT name, geometry FROM p WHERE id > 1'
    assert task.exceptionText() == ''
    task.setExceptionText(exceptionText='x')
    assert task.exceptionText() == 'x'


def test_task_runs_the_query_and_hands_over_the_layer(definition):
    task = VlmVirtualLayerTask(definition)
    assert task.layer() is not None and not task.layer().isValid()
    assert task.run()
    layer = task.layer()
    assert layer.isValid() and layer.wkbType() == VlmWkbTypes.Point
    assert sorted(f['name'] for f in layer.getFeatures()) == ['b', 'c']
    taken = task.takeLayer()
    assert taken is layer and task.layer() is None
    del task
    gc.collect()
    assert taken.featureCount() == 2
    VlmProject.instance().addMapLayer(taken)
    lid = taken.id()
    del taken, layer
    gc.collect()
    assert VlmProject.instance().mapLayer(lid).featureCount() == 2
    VlmProject.instance().removeMapLayer(lid)


def test_task_with_a_bad_query_fails_with_the_error(project_layers):
    points, _ = project_layers
    d = VlmVirtualLayerDefinition()
    d.addSource('p', points.id())
    d.setQuery('SELECT missing_col FROM p')
    task = VlmVirtualLayerTask(d)
    assert task.run() is False
    assert 'no such column: missing_col' in task.exceptionText()


def test_task_in_the_task_manager_and_a_failing_python_run(definition, excepthook):
    manager = VlmTaskManager()
    task = VlmVirtualLayerTask(definition)
    done = []
    task.taskCompleted.connect(lambda: done.append(True))
    manager.addTask(task)
    assert task.waitForFinished(120000)
    assert task.layer().isValid() and task.layer().featureCount() == 2

    class Failing(VlmVirtualLayerTask):
        def run(self):
            raise RuntimeError('loading failed')

    failing = Failing(definition)
    terminated = []
    failing.taskTerminated.connect(lambda: terminated.append(True))
    manager.addTask(failing)
    assert failing.waitForFinished(120000)
    from velm._core import VlmTask
    assert failing.status() == VlmTask.Terminated
    assert any(t is RuntimeError for t, _ in excepthook)


@pytest.mark.parametrize('cancel_first', [True, False])
def test_cancel_stops_a_query_that_never_ends(project_layers, cancel_first):
    import threading
    points, _ = project_layers
    d = VlmVirtualLayerDefinition()
    d.addSource('p', points.id())
    d.setQuery('WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT x FROM c WHERE x < 0')
    task = VlmVirtualLayerTask(d)
    results = []
    runner = threading.Thread(target=lambda: results.append(task.run()), daemon=True)
    if cancel_first:
        task.cancel()
        runner.start()
    else:
        runner.start()
        task.cancel()
    hangwatch.join(runner)
    assert not runner.is_alive()
    assert results == [False]
    assert 'canceled' in task.exceptionText()


def test_a_missing_database_file_is_not_created(project_layers, tmp_path):
    points, _ = project_layers
    missing = tmp_path / 'nowhere' / 'v.sqlite'
    d = VlmVirtualLayerDefinition(str(missing))
    d.addSource('p', points.id())
    layer = VlmVectorLayer(d.toString(), 'v', 'virtual')
    assert not layer.isValid() and 'Cannot open the database' in layer.error().summary()
    assert not missing.exists() and not missing.parent.exists()
    plain = tmp_path / 'v.sqlite'
    d.setFilePath(str(plain))
    assert not VlmVectorLayer(d.toString(), 'v', 'virtual').isValid()
    assert not plain.exists()
