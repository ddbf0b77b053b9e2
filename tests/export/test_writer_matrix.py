"""The vector file writer in combination: formats x layer states x save options, each cell
compared with what gdal.VectorTranslate (ogr2ogr) writes from the same data with the same
options. The data: the 100 counties of North Carolina from the real US Census file of
tests/realdata, written by GDAL into a GeoPackage with a field of each kind (a key, names,
32- and 64-bit integers, reals, and the OGR sub-types Int16, Float32, Boolean and JSON).

A layer state is a layer of the module (a subset string, a selection written with
onlySelectedFeatures, uncommitted edits, a joined field, an expression field, and pairs of
them) together with a file GDAL reads with the same content (edits applied with osgeo.ogr, a
joined or expression field added as a column) and a where clause. Both outputs are read with
osgeo.ogr and compared: the layer name, the reference system, the fields with their types and
sub-types, and the features by their key (values, geometry type and coordinates).

Where the writer differs from ogr2ogr by design (docs/vector-formats.md), the cell checks the
documented difference instead: a geometry type override to Polygon refuses multi-part features
and says so, where ogr2ogr merges their parts into one polygon."""

import os
import shutil

import pytest
from osgeo import gdal, ogr, osr
from PyQt5.QtCore import QVariant

from velm._core import (VlmCoordinateReferenceSystem, VlmCoordinateTransform, VlmCoordinateTransformContext,
                        VlmFeature, VlmField, VlmGeometry, VlmRectangle, VlmVectorFileWriter as W,
                        VlmVectorLayer, VlmVectorLayerJoinInfo, VlmWkbTypes)

gdal.UseExceptions()

DATA = os.path.join(os.path.dirname(__file__), '..', 'realdata', 'data', 'counties-10m.json')

FORMATS = {
    'GPKG': 'gpkg', 'ESRI Shapefile': 'shp', 'FlatGeobuf': 'fgb', 'GeoJSON': 'geojson', 'CSV': 'csv',
    'SQLite': 'sqlite', 'GML': 'gml', 'KML': 'kml', 'MapInfo File': 'tab',
}
LAYER_OPTIONS = {'CSV': ['GEOMETRY=AS_WKT', 'CREATE_CSVT=YES']}
APPENDABLE = ('GPKG', 'SQLite', 'ESRI Shapefile', 'MapInfo File', 'CSV')

EXTENT = (-81.0, 34.5, -78.0, 36.0)
EXTENT_UTM = (500000.0, 3817000.0, 772000.0, 3983000.0)   # EPSG:26717, UTM 17N (NAD27)


# ------------------------------------------------------------------------------- the data

def make_source(path):
    """The counties of North Carolina, written by GDAL with a field of each kind."""
    src = ogr.Open(DATA)
    counties = src.GetLayerByName('counties')
    ds = ogr.GetDriverByName('GPKG').CreateDataSource(path)
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(4326)
    lyr = ds.CreateLayer('nc', srs, ogr.wkbMultiPolygon)
    for name, kind, sub in [('key', ogr.OFTString, None), ('name', ogr.OFTString, None),
                            ('code', ogr.OFTInteger, None), ('big', ogr.OFTInteger64, None),
                            ('ratio', ogr.OFTReal, None), ('small', ogr.OFTInteger, ogr.OFSTInt16),
                            ('f32', ogr.OFTReal, ogr.OFSTFloat32), ('flag', ogr.OFTInteger, ogr.OFSTBoolean),
                            ('doc', ogr.OFTString, ogr.OFSTJSON)]:
        fd = ogr.FieldDefn(name, kind)
        if sub is not None:
            fd.SetSubType(sub)
        lyr.CreateField(fd)
    for f in counties:
        key = f.GetField('id')
        if not key or not key.startswith('37'):
            continue
        code = int(key)
        g = ogr.ForceToMultiPolygon(f.GetGeometryRef().Clone())
        out = ogr.Feature(lyr.GetLayerDefn())
        out.SetField('key', key)
        out.SetField('name', f.GetField('name'))
        out.SetField('code', code)
        out.SetField('big', code * 100000007)
        out.SetField('ratio', (code - 37000) / 8.0 + 0.5)
        out.SetField('small', code - 37000)
        out.SetField('f32', (code - 37000) / 4.0)
        out.SetField('flag', code % 2)
        out.SetField('doc', '{"fips": "%s"}' % key)
        out.SetGeometry(g)
        lyr.CreateFeature(out)
    ds = None


def copy_source(src, path):
    shutil.copy(src, path)
    return path


def by_key(lyr, key):
    lyr.SetAttributeFilter(f"key = '{key}'")
    f = lyr.GetNextFeature()
    lyr.SetAttributeFilter(None)
    return f


class State:
    """A layer of the module and what GDAL reads for it: a file and a where clause."""

    def __init__(self, layer, peer_path, where=None, selected=False, keep=None):
        self.layer, self.peer_path, self.where, self.selected = layer, peer_path, where, selected
        self.keep = keep     # objects the layer needs alive (a joined layer)


def fids_by_key(layer):
    return {f['key']: f.id() for f in layer.getFeatures()}


def apply_edits(layer, peer_path):
    """Uncommitted edits in the module's layer and the same edits written with osgeo.ogr."""
    fids = fids_by_key(layer)
    name_idx = layer.fields().indexOf('name')
    code_idx = layer.fields().indexOf('code')
    assert layer.startEditing()
    ds = ogr.Open(peer_path, 1)
    lyr = ds.GetLayer('nc')
    # an edited value in a feature of the selection and of the extent, an edited geometry, a
    # deleted feature and a new one
    for key, value in [('37001', 'Alamance (edited)'), ('37063', 'Durham (edited)')]:
        assert layer.changeAttributeValue(fids[key], name_idx, value)
        f = by_key(lyr, key)
        f.SetField('name', value)
        lyr.SetFeature(f)
    assert layer.changeAttributeValue(fids['37183'], code_idx, 99)
    f = by_key(lyr, '37183')
    f.SetField('code', 99)
    lyr.SetFeature(f)
    moved = 'MULTIPOLYGON (((-79.5 35.5,-79.0 35.5,-79.0 35.9,-79.5 35.5)))'
    assert layer.changeGeometry(fids['37037'], VlmGeometry.fromWkt(moved))
    f = by_key(lyr, '37037')
    f.SetGeometry(ogr.CreateGeometryFromWkt(moved))
    lyr.SetFeature(f)
    assert layer.deleteFeature(fids['37135'])
    lyr.DeleteFeature(by_key(lyr, '37135').GetFID())
    added = 'MULTIPOLYGON (((-80 35,-79.8 35,-79.8 35.2,-80 35)))'
    nf = VlmFeature(layer.fields())
    attrs = [None] * layer.fields().count()
    values = {'key': '37999', 'name': 'Added', 'code': 37999, 'big': 37999 * 100000007, 'ratio': 124.75,
              'small': 999, 'f32': 249.75, 'flag': True, 'doc': '{"fips": "37999"}'}
    for name, value in values.items():
        attrs[layer.fields().indexOf(name)] = value
    nf.setAttributes(attrs)
    nf.setGeometry(VlmGeometry.fromWkt(added))
    assert layer.addFeature(nf)
    f = ogr.Feature(lyr.GetLayerDefn())
    for name, value in values.items():
        f.SetField(name, value)
    f.SetGeometry(ogr.CreateGeometryFromWkt(added))
    lyr.CreateFeature(f)
    ds = None


def add_column(peer_path, name, kind, values):
    ds = ogr.Open(peer_path, 1)
    lyr = ds.GetLayer('nc')
    lyr.CreateField(ogr.FieldDefn(name, kind))
    for f in list(lyr):
        v = values(f)
        if v is not None:
            f.SetField(name, v)
            lyr.SetFeature(f)
    ds = None


def join_layer():
    j = VlmVectorLayer('None?field=key:string&field=pop:integer', 'census', 'memory')
    feats = []
    for code in range(37001, 37200, 4):
        f = VlmFeature(j.fields())
        f.setAttributes([str(code), code * 3])
        feats.append(f)
    assert j.dataProvider().addFeatures(feats)
    return j


def pop_of(key):
    code = int(key)
    return code * 3 if (code - 37001) % 4 == 0 and code < 37200 else None


def make_state(name, source, folder):
    parts = name.split('+')
    peer = copy_source(source, os.path.join(folder, f'peer-{name}.gpkg'))
    layer = VlmVectorLayer(f'{source}|layername=nc', 'nc', 'ogr')
    assert layer.isValid()
    where, selected, keep = [], False, []
    for part in parts:
        if part == 'clean':
            pass
        elif part == 'subset':
            assert layer.setSubsetString('"code" < 37120')
            where.append('code < 37120')
        elif part == 'edits':
            apply_edits(layer, peer)
        elif part == 'joined':
            j = join_layer()
            keep.append(j)
            info = VlmVectorLayerJoinInfo()
            info.setJoinLayer(j)
            info.setTargetFieldName('key')
            info.setJoinFieldName('key')
            assert layer.addJoin(info)
            add_column(peer, 'census_pop', ogr.OFTInteger, lambda f: pop_of(f.GetField('key')))
        elif part == 'expression':
            assert layer.addExpressionField('"code" - 37000', VlmField('serial', QVariant.Int)) >= 0
            add_column(peer, 'serial', ogr.OFTInteger, lambda f: f.GetField('code') - 37000)
        elif part == 'selection':
            pass
        else:
            raise AssertionError(part)
    if 'selection' in parts:
        # every third county and the edited ones, among what the layer holds
        chosen = {k: fid for k, fid in fids_by_key(layer).items()
                  if int(k) % 3 == 0 or k in ('37001', '37037', '37999')}
        layer.selectByIds(list(chosen.values()))
        where.append('key IN (%s)' % ','.join(f"'{k}'" for k in sorted(chosen)))
        selected = True
    return State(layer, peer, ' AND '.join(f'({w})' for w in where) or None, selected, keep)


@pytest.fixture(scope='module')
def world(tmp_path_factory):
    folder = str(tmp_path_factory.mktemp('writer-matrix'))
    source = os.path.join(folder, 'nc.gpkg')
    make_source(source)
    states = {}

    def state(name):
        if name not in states:
            states[name] = make_state(name, source, folder)
        return states[name]
    yield folder, state
    for s in states.values():
        if s.layer.isEditable():
            s.layer.rollBack()
        # each layer goes before the layer it joins
        s.layer = None
    states.clear()


# ------------------------------------------------------------------------------- options

def wgs84_to(epsg):
    return VlmCoordinateTransform(VlmCoordinateReferenceSystem('EPSG:4326'), VlmCoordinateReferenceSystem(epsg),
                                  VlmCoordinateTransformContext())


def option_sets(option, layer):
    """The module's save options and gdal.VectorTranslate's keywords for one option."""
    ours, theirs = {}, {}
    if option == 'crs':
        ours['ct'] = wgs84_to('EPSG:3857')
        theirs['dstSRS'] = 'EPSG:3857'
    elif option == 'extent':
        ours['filterExtent'] = VlmRectangle(*EXTENT)
        theirs['spatFilter'] = EXTENT
    elif option == 'extent_ct':
        ours['ct'] = wgs84_to('EPSG:26717')
        ours['filterExtent'] = VlmRectangle(*EXTENT_UTM)
        theirs.update(dstSRS='EPSG:26717', spatFilter=EXTENT_UTM, spatSRS='EPSG:26717')
    elif option == 'attrs':
        names = ['ratio', 'key', 'small']
        ours['attributes'] = [layer.fields().indexOf(n) for n in names]
        theirs['selectFields'] = names
    elif option == 'forcemulti':
        ours['forceMulti'] = True
        theirs['geometryType'] = 'PROMOTE_TO_MULTI'
    elif option == 'override':
        ours['overrideGeometryType'] = VlmWkbTypes.Polygon
        theirs['geometryType'] = 'POLYGON'
    elif option == 'override_z':
        ours['overrideGeometryType'] = VlmWkbTypes.MultiPolygon
        ours['includeZ'] = True
        theirs['geometryType'] = 'MULTIPOLYGONZ'
    elif option == 'skip':
        # ogr2ogr takes an empty -select for all fields: a query of the geometry alone
        ours['skipAttributeCreation'] = True
        theirs['SQLStatement'] = 'SELECT geom FROM nc'
    elif option == 'append':
        ours['actionOnExistingFile'] = W.AppendToLayerNoNewFields
        theirs['accessMode'] = 'append'
    elif option == 'append_fields':
        ours['actionOnExistingFile'] = W.AppendToLayerAddFields
        theirs.update(accessMode='append', addFields=True)
    else:
        assert option == 'plain'
    return ours, theirs


def narrow_target(path, driver):
    """An existing layer whose fields are narrower than the source's: 'big' and 'ratio' are
    32-bit integers; two features are in it already."""
    seed = os.path.join(os.path.dirname(os.path.dirname(path)), 'narrow-seed.gpkg')
    if os.path.exists(seed):
        os.remove(seed)
    mem = ogr.GetDriverByName('GPKG').CreateDataSource(seed)
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(4326)
    lyr = mem.CreateLayer('ncout', srs, ogr.wkbMultiPolygon)
    for name, kind in [('key', ogr.OFTString), ('name', ogr.OFTString), ('code', ogr.OFTInteger),
                       ('big', ogr.OFTInteger), ('ratio', ogr.OFTInteger)]:
        lyr.CreateField(ogr.FieldDefn(name, kind))
    for i, key in enumerate(['00001', '00002']):
        f = ogr.Feature(lyr.GetLayerDefn())
        f.SetField('key', key)
        f.SetField('name', f'existing {i}')
        f.SetField('code', i)
        f.SetField('big', i)
        f.SetField('ratio', i)
        f.SetGeometry(ogr.CreateGeometryFromWkt(f'MULTIPOLYGON ((({i} 0,{i + 1} 0,{i + 1} 1,{i} 0)))'))
        lyr.CreateFeature(f)
    mem = None
    gdal.VectorTranslate(path, seed, format=driver, layerName='ncout', layerCreationOptions=LAYER_OPTIONS.get(driver, []))


# ------------------------------------------------------------------------------- reading back

def read_back(path):
    ds = ogr.Open(path)
    assert ds is not None, path
    assert ds.GetLayerCount() == 1, [ds.GetLayer(i).GetName() for i in range(ds.GetLayerCount())]
    lyr = ds.GetLayer(0)
    defn = lyr.GetLayerDefn()
    fields = [(defn.GetFieldDefn(i).GetName(), defn.GetFieldDefn(i).GetTypeName(),
               ogr.GetFieldSubTypeName(defn.GetFieldDefn(i).GetSubType())) for i in range(defn.GetFieldCount())]
    names = [f[0] for f in fields]
    features = []
    for f in lyr:
        g = f.GetGeometryRef()
        values = tuple(f.GetField(i) for i in range(defn.GetFieldCount()))
        features.append((values, g.Clone() if g else None))
    srs = lyr.GetSpatialRef()
    return {'name': lyr.GetName(), 'srs': srs.Clone() if srs else None, 'fields': fields, 'names': names,
            'features': features}


def keyed(out):
    if 'key' in out['names']:
        i = out['names'].index('key')
        rows = {}
        for values, g in out['features']:
            assert values[i] not in rows, values[i]
            rows[values[i]] = (values, g)
        return rows
    # no key written: the features by where their geometries lie
    return {(round(g.Centroid().GetX(), 5), round(g.Centroid().GetY(), 5)) if g else None: ((), g)
            for _, g in out['features']}


def same_geometry(a, b):
    if a is None or b is None:
        return a is None and b is None
    if a.GetGeometryType() != b.GetGeometryType():
        return False
    wa, wb = a.ExportToIsoWkb(), b.ExportToIsoWkb()
    if wa == wb:
        return True
    env = a.GetEnvelope()
    tol = 1e-9 * (1 + max(abs(v) for v in env))
    pa, pb = points_of(a), points_of(b)
    return len(pa) == len(pb) and all(abs(x - y) <= tol for p, q in zip(pa, pb) for x, y in zip(p, q))


def points_of(g):
    if g.GetGeometryCount():
        return [p for i in range(g.GetGeometryCount()) for p in points_of(g.GetGeometryRef(i))]
    return g.GetPoints() or []


def allow_documented_differences(ours, theirs, driver):
    """The differences from ogr2ogr that docs/vector-formats.md gives, taken out of both sides."""
    if driver == 'GML':
        # gml_id numbers the features in the order each writer meets them
        for out in (ours, theirs):
            if 'gml_id' in out['names']:
                i = out['names'].index('gml_id')
                out['features'] = [(v[:i] + (None,) + v[i + 1:], g) for v, g in out['features']]
    if driver == 'CSV' and 'geom' in theirs['names'] and 'WKT' in ours['names']:
        # ogr2ogr names the WKT column after the source's geometry column, the writer "WKT"
        i = theirs['names'].index('geom')
        theirs['names'][i] = 'WKT'
        theirs['fields'][i] = ('WKT',) + theirs['fields'][i][1:]
    if driver in ('KML', 'MapInfo File'):
        # a format without 64-bit integers: the writer keeps every digit as text, ogr2ogr writes reals
        for i, (name, kind, sub) in enumerate(ours['fields']):
            if name in theirs['names'] and kind == 'String':
                j = theirs['names'].index(name)
                if theirs['fields'][j][1] == 'Real' and name == 'big':
                    ours['fields'][i] = (name, 'Real', sub)
                    ours['features'] = [(v[:i] + (None if v[i] is None else float(int(v[i])),) + v[i + 1:], g)
                                        for v, g in ours['features']]


def compare(ours, theirs, drop_keys=()):
    problems = []
    if ours['name'] != theirs['name']:
        problems.append(f"layer name {ours['name']!r} != {theirs['name']!r}")
    if (ours['srs'] is None) != (theirs['srs'] is None) or (ours['srs'] and not ours['srs'].IsSame(theirs['srs'])):
        problems.append('reference system differs')
    if ours['fields'] != theirs['fields']:
        problems.append(f"fields {ours['fields']} != {theirs['fields']}")
    a, b = keyed(ours), keyed(theirs)
    for k in drop_keys:
        b.pop(k, None)
    if set(a) != set(b):
        problems.append(f'features: only ours {sorted(set(a) - set(b))[:5]}, only theirs {sorted(set(b) - set(a))[:5]}')
    for k in sorted(set(a) & set(b)):
        (va, ga), (vb, gb) = a[k], b[k]
        if va != vb:
            problems.append(f'values of {k}: {va} != {vb}')
        if not same_geometry(ga, gb):
            problems.append(f'geometry of {k}: {ga and ga.GetGeometryName()} != {gb and gb.GetGeometryName()}')
        if len(problems) > 6:
            break
    return problems


# ------------------------------------------------------------------------------- the matrix

STATES = ['clean', 'subset', 'selection', 'edits', 'joined', 'expression',
          'subset+selection', 'edits+joined', 'expression+subset', 'selection+edits']
OPTIONS = ['plain', 'crs', 'extent', 'extent_ct', 'attrs', 'forcemulti', 'override', 'override_z', 'skip', 'append', 'append_fields']
PAIRS = [('subset', 'extent'), ('selection', 'crs'), ('edits', 'attrs'), ('joined', 'extent_ct'),
         ('expression', 'skip'), ('edits', 'override'), ('selection+edits', 'forcemulti'),
         ('edits+joined', 'append'), ('selection', 'extent'), ('edits', 'extent'), ('expression', 'append_fields')]
CASES = ([(s, 'plain') for s in STATES] + [('clean', o) for o in OPTIONS if o != 'plain'] + PAIRS)
CELLS = [(driver, s, o) for driver in FORMATS for s, o in CASES if not o.startswith('append') or driver in APPENDABLE]


def multi_part_keys(state_path, where):
    ds = ogr.Open(state_path)
    lyr = ds.GetLayer('nc')
    if where:
        lyr.SetAttributeFilter(where)
    return {f.GetField('key') for f in lyr if f.GetGeometryRef().GetGeometryCount() > 1}


@pytest.mark.parametrize('driver, state_name, option', CELLS, ids=[f'{d}-{s}-{o}' for d, s, o in CELLS])
def test_cell_agrees_with_ogr2ogr(world, driver, state_name, option):
    folder, state_of = world
    state = state_of(state_name)
    ext = FORMATS[driver]
    cell = f"{driver.replace(' ', '_')}-{state_name}-{option}"
    ours_dir, theirs_dir = os.path.join(folder, 'ours', cell), os.path.join(folder, 'theirs', cell)
    os.makedirs(ours_dir)
    os.makedirs(theirs_dir)
    ours_path, theirs_path = os.path.join(ours_dir, f'ncout.{ext}'), os.path.join(theirs_dir, f'ncout.{ext}')
    our_options, their_options = option_sets(option, state.layer)
    if option.startswith('append'):
        narrow_target(ours_path, driver)
        narrow_target(theirs_path, driver)

    o = W.SaveVectorOptions()
    o.driverName = driver
    o.layerName = 'ncout'
    o.fileEncoding = 'UTF-8'
    o.layerOptions = LAYER_OPTIONS.get(driver, [])
    o.onlySelectedFeatures = state.selected
    for name, value in our_options.items():
        setattr(o, name, value)
    error, message = W.writeAsVectorFormat(state.layer, ours_path, o)

    translate = dict(format=driver, layerName='ncout', layerCreationOptions=LAYER_OPTIONS.get(driver, []),
                     where=state.where)
    translate.update(their_options)
    if 'SQLStatement' in translate and translate['where']:
        translate['SQLStatement'] += ' WHERE ' + translate.pop('where')
    gdal.VectorTranslate(theirs_path, state.peer_path, **translate)

    drop = ()
    if option == 'override' and driver != 'ESRI Shapefile':
        # multi-part features are refused and reported, where ogr2ogr merges their parts
        drop = multi_part_keys(state.peer_path, state.where)
        assert drop, 'the source has multi-part counties'
        assert error == W.ErrFeatureWriteFailed, (error, message)
        assert message.startswith('Export failed for %d of ' % len(drop)), message
        # a copy without the refused features is no copy: nothing is left at the target
        assert os.listdir(ours_dir) == []
        return
    else:
        assert error == W.NoError, message
    ours, theirs = read_back(ours_path), read_back(theirs_path)
    allow_documented_differences(ours, theirs, driver)
    problems = compare(ours, theirs, drop)
    assert not problems, problems


def test_matrix_covers_every_format_state_and_option():
    assert {d for d, _, _ in CELLS} == set(FORMATS)
    assert {s for _, s, _ in CELLS} == set(STATES)
    assert {o for _, _, o in CELLS} == set(OPTIONS)
