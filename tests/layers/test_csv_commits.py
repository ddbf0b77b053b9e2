"""Commits to CSV files as ogr2ogr writes them, read back by osgeo.ogr with the same (no) open
options: a geometry kept in columns (WKT, or a point's coordinates, typed in the .csvt or found
by the column's name) is the geometry the file then holds, and the .csvt keeps each column's type
through every change of the fields. The files are made from the US counties of tests/realdata."""

import os

import pytest
from osgeo import ogr
from PyQt5.QtCore import QVariant

from velm._core import VlmFeature, VlmField, VlmGeometry, VlmVectorLayer

from gdaltools import ogr2ogr

ogr.UseExceptions()

COUNTIES = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), 'realdata', 'data', 'counties-10m.json')


@pytest.fixture(scope='module')
def sources(tmp_path_factory):
    """Alabama's counties (FIPS codes with a leading zero) as polygons and as one point each,
    with a number before the code: (polygons, points), GeoPackages."""
    out = tmp_path_factory.mktemp('csvsrc')
    counties = str(out / 'al.gpkg')
    ogr2ogr('-f', 'GPKG', '-a_srs', 'EPSG:4326', '-nln', 'al', '-where', "id LIKE '01%'", counties, COUNTIES, 'counties')
    polygons, points = str(out / 'polygons.gpkg'), str(out / 'points.gpkg')
    ogr2ogr('-f', 'GPKG', '-dialect', 'SQLite', '-nln', 'al', '-sql',
            'SELECT geom, ST_Area(geom) AS area, id AS fips, name FROM al', polygons, counties)
    ogr2ogr('-f', 'GPKG', '-dialect', 'SQLite', '-nln', 'al', '-sql',
            'SELECT ST_PointOnSurface(geom) AS geom, ST_Area(geom) AS area, id AS fips, name FROM al', points, counties)
    return polygons, points


def make_csv(sources, folder, geometry, csvt):
    polygons, points = sources
    path = str(folder / 'al.csv')
    ogr2ogr('-f', 'CSV', '-lco', 'GEOMETRY=' + geometry, '-lco', 'CREATE_CSVT=' + csvt, path,
            polygons if geometry == 'AS_WKT' else points)
    return path


def read_file(path):
    """What osgeo.ogr reads: [(name, type)], {fid: (attributes, geometry WKT or None)}."""
    ds = ogr.Open(path)
    layer = ds.GetLayer(0)
    defn = layer.GetLayerDefn()
    fields = [(defn.GetFieldDefn(i).GetName(), defn.GetFieldDefn(i).GetTypeName()) for i in range(defn.GetFieldCount())]
    rows = {}
    for f in layer:
        g = f.GetGeometryRef()
        rows[f.GetFID()] = (f.items(), g.ExportToIsoWkt() if g is not None else None)
    return fields, rows


def companion(path):
    csvt = path[:-4] + '.csvt'
    return open(csvt).read() if os.path.exists(csvt) else None


def layer_geometries(layer):
    return {f.id(): (None if f.geometry().isNull() else VlmGeometry.fromWkt(f.geometry().asWkt())) for f in layer.getFeatures()}


def same_geometry(ours, wkt, same_type=True):
    """Whether a geometry is the one OGR read as `wkt` (the same type too, unless a single form
    may have been written as the layer's multi type)."""
    if ours is None or wkt is None:
        return ours is None and wkt is None
    theirs = VlmGeometry.fromWkt(wkt)
    return ours.isGeosEqual(theirs) and (not same_type or ours.wkbType() == theirs.wkbType())


def plain(v):
    return None if isinstance(v, QVariant) and v.isNull() else v


# every form of ogr2ogr's GEOMETRY option, with and without a .csvt
FORMS = [(g, t) for g in ['AS_WKT', 'AS_XYZ', 'AS_XY', 'AS_YX'] for t in ['YES', 'NO']]


@pytest.mark.parametrize('geometry,csvt', FORMS)
def test_committed_geometry_is_what_the_file_holds(sources, tmp_path, geometry, csvt):
    path = make_csv(sources, tmp_path, geometry, csvt)
    fields_before, rows_before = read_file(path)
    types_before = companion(path)
    layer = VlmVectorLayer(path, 'al', 'ogr')
    assert layer.isValid()
    # the layer finds a geometry where a reader with the same open options finds one
    has_geometry = any(g is not None for _, g in rows_before.values())
    assert (layer.wkbType() != 100) == has_geometry

    first = min(rows_before)
    assert layer.startEditing()
    if has_geometry:
        moved = 'POLYGON ((-87 33,-86 33,-86 34,-87 33))' if geometry == 'AS_WKT' else 'POINT (-86.5 32.25)'
        added_wkt = 'POLYGON ((-88 31,-87 31,-87 32,-88 31))' if geometry == 'AS_WKT' else 'POINT (-87.75 31.5)'
        assert layer.changeGeometry(first, VlmGeometry.fromWkt(moved))
    f = VlmFeature(layer.fields())
    f.setAttributes([None] * layer.fields().count())
    f.setAttribute(layer.fields().lookupField('name'), 'Added')
    if has_geometry:
        f.setGeometry(VlmGeometry.fromWkt(added_wkt))
    assert layer.addFeature(f)
    assert layer.commitChanges(), layer.commitErrors()

    fields_after, rows_after = read_file(path)
    # the columns keep their names and types, the .csvt its list
    assert fields_after == fields_before
    assert companion(path) == types_before
    assert len(rows_after) == len(rows_before) + 1
    (added_fid,) = [fid for fid, (items, _) in rows_after.items() if items['name'] == 'Added']
    for fid, (items, wkt) in rows_before.items():
        if fid != first or not has_geometry:
            assert rows_after[fid][1] == wkt, fid
    if has_geometry:
        assert same_geometry(VlmGeometry.fromWkt(moved), rows_after[first][1], same_type=False)
        assert same_geometry(VlmGeometry.fromWkt(added_wkt), rows_after[added_fid][1], same_type=False)
    else:
        assert rows_after[added_fid][1] is None
        # the coordinates in columns nobody reads as a geometry stay as they were
        assert all(rows_after[fid][0] == items for fid, (items, _) in rows_before.items())

    # the layer, and a new layer on the file, read what the file holds
    for reader in (layer, VlmVectorLayer(path, 'again', 'ogr')):
        assert reader.fields().names() == [n for n, _ in fields_after]
        geometries = layer_geometries(reader)
        assert set(geometries) == set(rows_after)
        # (a layer of polygons and multi-polygons has the multi type)
        assert all(same_geometry(geometries[fid], wkt, same_type=False) for fid, (_, wkt) in rows_after.items())


@pytest.mark.parametrize('geometry', ['AS_WKT', 'AS_XY'])
@pytest.mark.parametrize('change', ['delete', 'add', 'rename', 'all'])
def test_columns_keep_their_types_through_field_changes(sources, tmp_path, geometry, change):
    path = make_csv(sources, tmp_path, geometry, 'YES')
    fields_before, rows_before = read_file(path)
    layer = VlmVectorLayer(path, 'al', 'ogr')
    assert layer.startEditing()
    expected = list(fields_before)
    if change in ('delete', 'all'):
        # the Real column before the codes: the later columns must not take its type
        assert layer.deleteAttribute(layer.fields().lookupField('area'))
        expected.remove(('area', 'Real'))
    if change in ('rename', 'all'):
        assert layer.renameAttribute(layer.fields().lookupField('name'), 'county')
        expected[[n for n, _ in expected].index('name')] = ('county', 'String')
    if change in ('add', 'all'):
        assert layer.addAttribute(VlmField('rank', QVariant.Int))
        expected.append(('rank', 'Integer'))
    assert layer.commitChanges(), layer.commitErrors()
    if change in ('add', 'all'):
        rank = layer.fields().lookupField('rank')
        assert layer.startEditing()
        for fid in rows_before:
            assert layer.changeAttributeValue(fid, rank, fid * 10)
        assert layer.commitChanges(), layer.commitErrors()

    fields_after, rows_after = read_file(path)
    assert fields_after == expected
    # the types in the .csvt are those of the columns, in the order of the header
    assert len(companion(path).strip().split(',')) == len(expected)
    new_name = 'county' if change in ('rename', 'all') else 'name'
    for fid, (items, wkt) in rows_before.items():
        after, after_wkt = rows_after[fid]
        assert after['fips'] == items['fips'] and after['fips'].startswith('01')
        assert after[new_name] == items['name']
        assert after_wkt == wkt
        if change in ('add', 'all'):
            assert after['rank'] == fid * 10
    again = VlmVectorLayer(path, 'again', 'ogr')
    kinds = lambda fields: [(fields.at(i).name(), fields.at(i).type()) for i in range(fields.count())]
    assert kinds(again.fields()) == kinds(layer.fields())
    types = dict(kinds(again.fields()))
    assert types['fips'] == QVariant.String
    if change in ('add', 'all'):
        assert types['rank'] == QVariant.Int
    feature = next(again.getFeatures())
    assert plain(feature['fips']) == rows_before[feature.id()][0]['fips']
    assert all(same_geometry(g, rows_after[fid][1], same_type=False) for fid, g in layer_geometries(again).items())


def test_attribute_edits_of_geometry_columns_move_the_geometry(sources, tmp_path):
    (tmp_path / 'wkt').mkdir()
    (tmp_path / 'xy').mkdir()
    wkt_path = make_csv(sources, tmp_path / 'wkt', 'AS_WKT', 'YES')
    xy_path = make_csv(sources, tmp_path / 'xy', 'AS_XY', 'YES')
    for path, column, value, wkt in [(wkt_path, 'geom', 'POINT (-86 33)', 'POINT (-86 33)'),
                                     (xy_path, 'X', -86.125, None)]:
        _, rows = read_file(path)
        first = min(rows)
        layer = VlmVectorLayer(path, 'al', 'ogr')
        assert layer.startEditing()
        assert layer.changeAttributeValue(first, layer.fields().lookupField(column), value)
        assert layer.commitChanges(), layer.commitErrors()
        _, after = read_file(path)
        if wkt is None:
            y = ogr.CreateGeometryFromWkt(rows[first][1]).GetY()
            wkt = 'POINT (-86.125 %r)' % y
            assert after[first][0]['X'] == -86.125
        assert same_geometry(VlmGeometry.fromWkt(wkt), after[first][1])
        assert same_geometry(layer_geometries(VlmVectorLayer(path, 'again', 'ogr'))[first], after[first][1], same_type=False)


@pytest.mark.parametrize('geometry,edit,reason', [
    ('AS_XY', 'line', 'a Line String cannot be written there'),
    ('AS_XY', 'z', 'without a column for its z coordinate'),
    ('AS_WKT', 'text', 'is no geometry in WKT'),
])
def test_what_the_columns_cannot_hold_is_refused(sources, tmp_path, geometry, edit, reason):
    path = make_csv(sources, tmp_path, geometry, 'YES')
    before = open(path, 'rb').read()
    _, rows = read_file(path)
    first = min(rows)
    layer = VlmVectorLayer(path, 'al', 'ogr')
    assert layer.startEditing()
    if edit == 'line':
        assert layer.changeGeometry(first, VlmGeometry.fromWkt('LINESTRING (-87 33,-86 34)'))
    elif edit == 'z':
        assert layer.changeGeometry(first, VlmGeometry.fromWkt('POINT Z (-87 33 100)'))
    else:
        assert layer.changeAttributeValue(first, layer.fields().lookupField('geom'), 'not a geometry')
    assert not layer.commitChanges()
    assert any(reason in e for e in layer.commitErrors()), layer.commitErrors()
    assert open(path, 'rb').read() == before


@pytest.mark.parametrize('geometry', ['AS_WKT', 'AS_XY'])
def test_provider_writes_in_place_keep_the_geometry_columns(sources, tmp_path, geometry):
    path = make_csv(sources, tmp_path, geometry, 'YES')
    types = companion(path)
    header = open(path).readline()
    _, rows = read_file(path)
    first = min(rows)
    layer = VlmVectorLayer(path, 'al', 'ogr')
    moved = 'POLYGON ((-87 33,-86 33,-86 34,-87 33))' if geometry == 'AS_WKT' else 'POINT (-86.5 32.25)'
    assert layer.dataProvider().changeGeometryValues({first: VlmGeometry.fromWkt(moved)})
    assert companion(path) == types
    assert open(path).readline() == header
    _, after = read_file(path)
    assert same_geometry(VlmGeometry.fromWkt(moved), after[first][1], same_type=False)
    assert all(after[fid][1] == wkt for fid, (_, wkt) in rows.items() if fid != first)


# CSV files as people write them: (columns, .csvt or None, rows, geometry to write, the new
# geometry as OGR reads it back)
HAND_WRITTEN = {
    'point-types': ('lon,lat,name', 'Point(X),Point(Y),String', ['1.5,2.5,a', '3,4,b'], 'POINT (7 8)', 'POINT (7 8)'),
    'point-z': ('lon,lat,h,name', 'CoordX,CoordY,CoordZ,String', ['1,2,3,a', '4,5,6,b'], 'POINT Z (7 8 9)', 'POINT Z (7 8 9)'),
    'wkt-prefix': ('id,_WKTshape,name', None, ['1,"POINT (1 2)",a', '2,"POINT (3 4)",b'], 'POINT (7 8)', 'POINT (7 8)'),
    'wkt-typed-wkt': ('WKT,name', 'WKT,String', ['"POINT (1 2)",a', '"POINT (3 4)",b'], 'POINT (7 8)', 'POINT (7 8)'),
    'two-geometries': ('g1,g2,name', 'WKT,WKT,String', ['"POINT (1 2)","LINESTRING (0 0,1 1)",a', '"POINT (3 4)","LINESTRING (1 1,2 2)",b'],
                       'POINT (7 8)', 'POINT (7 8)'),
    'semicolons': ('lon;lat;the name', 'CoordX,CoordY,String', ['1;2;a', '3;4;b'], 'POINT (7 8)', 'POINT (7 8)'),
    'quoted-header': ('"the shape",name', 'WKT,String', ['"POINT (1 2)",a', '"POINT (3 4)",b'], 'POINT (7 8)', 'POINT (7 8)'),
}


@pytest.mark.parametrize('case', list(HAND_WRITTEN))
def test_hand_written_geometry_columns(tmp_path, case):
    header, types, rows, wkt, read_back = HAND_WRITTEN[case]
    path = str(tmp_path / 'h.csv')
    with open(path, 'w') as f:
        f.write('\n'.join([header] + rows) + '\n')
    if types:
        with open(str(tmp_path / 'h.csvt'), 'w') as f:
            f.write(types + '\n')
    fields_before, rows_before = read_file(path)
    layer = VlmVectorLayer(path, 'h', 'ogr')
    assert layer.isValid() and layer.wkbType() != 100
    assert layer.startEditing()
    assert layer.changeGeometry(1, VlmGeometry.fromWkt(wkt))
    assert layer.commitChanges(), layer.commitErrors()
    fields_after, rows_after = read_file(path)
    # the columns keep their names (GDAL renames a WKT column "_WKT..."), the .csvt its types
    assert fields_after == fields_before
    assert companion(path) == (types + '\n' if types else None)
    assert rows_after[1][1] == read_back
    assert rows_after[2] == rows_before[2]
    assert same_geometry(layer_geometries(VlmVectorLayer(path, 'again', 'ogr'))[1], read_back)


def test_second_geometry_column_edited_as_text(tmp_path):
    path = str(tmp_path / 'two.csv')
    with open(path, 'w') as f:
        f.write('g1,g2,name\n"POINT (1 2)","LINESTRING (0 0,1 1)",a\n')
    with open(str(tmp_path / 'two.csvt'), 'w') as f:
        f.write('WKT,WKT,String\n')
    layer = VlmVectorLayer(path, 'two', 'ogr')
    assert layer.startEditing()
    assert layer.changeAttributeValue(1, layer.fields().lookupField('g2'), 'LINESTRING (5 5,6 6)')
    assert layer.commitChanges(), layer.commitErrors()
    ds = ogr.Open(path)
    feature = ds.GetLayer(0).GetFeature(1)
    assert feature.GetGeomFieldRef(1).ExportToIsoWkt() == 'LINESTRING (5 5,6 6)'
    assert feature.GetGeomFieldRef(0).ExportToIsoWkt() == 'POINT (1 2)'


def test_committed_ids_are_the_rows_after_a_deletion(sources, tmp_path):
    """A CSV file numbers its features by their rows: a commit that deletes one reports the
    features after it by the ids they have in the file then."""
    path = make_csv(sources, tmp_path, 'AS_XY', 'YES')
    layer = VlmVectorLayer(path, 'al', 'ogr')
    reported, changed = [], []
    layer.committedFeaturesAdded.connect(lambda layer_id, features: reported.extend((f.id(), f['name']) for f in features))
    layer.committedAttributeValuesChanges.connect(lambda layer_id, values: changed.extend(values.keys()))
    fids = sorted(f.id() for f in layer.getFeatures())
    name = layer.fields().lookupField('name')
    assert layer.startEditing()
    assert layer.deleteFeature(fids[0])
    assert layer.changeAttributeValue(fids[-1], name, 'last')
    for i in range(2):
        f = VlmFeature(layer.fields())
        f.setAttributes([None] * layer.fields().count())
        f.setAttribute(name, 'new%d' % i)
        f.setGeometry(VlmGeometry.fromWkt('POINT (-87 3%d)' % i))
        assert layer.addFeature(f)
    assert layer.commitChanges(), layer.commitErrors()
    _, rows = read_file(path)
    assert len(reported) == 2
    for fid, name in reported:
        i = int(name[-1])
        assert rows[fid][0]['name'] == name and rows[fid][1] == 'POINT (-87 3%d)' % i
        assert layer.getFeature(fid)['name'] == name
    assert len(changed) == 1 and rows[changed[0]][0]['name'] == 'last'
