"""Seeded random walks of editing sessions on every writable format, against a plain-Python model.

Each walk edits one layer (add, delete, change values and geometries, add, delete and rename
fields, undo, redo, several undos and redos in a row, edit commands begun, ended and destroyed,
edit commands that hold feature and field edits together, subset strings, commit, roll back)
while a second layer on the same file reads between the steps. After every step the model says
what the edited layer must hand out (fields, features, count) and what the second layer must read
(the file as last committed); after every commit it says what the file holds, read without the
library (sqlite3 for GeoPackage and SQLite, json for GeoJSON, OGR for shapefiles). A failing walk
is shrunk to the shortest sequence of steps that still fails, which the failure prints.

On a GeoPackage in a project's automatic transaction group the edits go to the file at once,
inside the group's transaction: the edited layer and a second layer of the group hand out the
edited data, added features get the ids the file stores, each edit is an undo step of its own
(a savepoint), and a reader outside the group (its own connection to the file) sees what was last
committed, after every step.

VELM_EDIT_WALKS sets the number of walks per format (default 200, 50 under AddressSanitizer),
VELM_EDIT_WALK_SEED the seed."""

import collections
import json
import os
import random
import shutil
import sqlite3

import pytest
from osgeo import gdal, ogr, osr
from PyQt5.QtCore import QVariant

from velm._core import VlmFeature, VlmField, VlmGeometry, VlmProject, VlmVectorLayer

ogr.UseExceptions()
# the walks check what a commit writes, not that it reached the disk: SQLite databases do not
# wait for each write to be synced (this test's process only)
gdal.SetConfigOption('OGR_SQLITE_SYNCHRONOUS', 'OFF')

# the instrumented build (AddressSanitizer) runs several times slower: fewer walks by default
WALKS = int(os.environ.get('VELM_EDIT_WALKS', '50' if 'libasan' in os.environ.get('LD_PRELOAD', '') else '200'))
SEED = int(os.environ.get('VELM_EDIT_WALK_SEED', '20251231'))
STEPS = 36
# what the walks did, by format and kind of step (printed with pytest -s)
STATS = collections.defaultdict(collections.Counter)

FORMATS = {'gpkg': 'GPKG', 'gpkg_group': 'GPKG', 'sqlite': 'SQLite', 'shp': 'ESRI Shapefile', 'geojson': 'GeoJSON',
           'memory': None}
# a GeoPackage whose layers are in a project's automatic transaction group
GROUP = 'gpkg_group'
# names that fields are added or renamed to, the file's own among them (so that names are reused)
NAMES = ['A', 'R', 'S', 'F1', 'F2', 'G1']
QTYPES = {'int': QVariant.Int, 'real': QVariant.Double, 'str': QVariant.String}
KINDS = {QVariant.Int: 'int', QVariant.LongLong: 'int', QVariant.Double: 'real', QVariant.String: 'str'}
INITIAL_FIELDS = [('K', 'int'), ('A', 'int'), ('R', 'real'), ('S', 'str')]
INITIAL_ROWS = [(3, 10, 0.5, 'p'), (7, 11, 1.25, 'q'), (1, 12, None, 'r'), (8, 13, 2.0, None), (5, 14, 3.75, 's')]


# -- the files as a reader without the library sees them

def make_file(directory, fmt):
    """The walk's starting file (a memory layer's source for "memory")."""
    if fmt == 'memory':
        return None
    path = os.path.join(directory, 't.' + ('gpkg' if fmt == GROUP else fmt))
    ds = ogr.GetDriverByName(FORMATS[fmt]).CreateDataSource(path)
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(4326)
    layer = ds.CreateLayer('t', srs, ogr.wkbPoint)
    kinds = {'int': ogr.OFTInteger, 'real': ogr.OFTReal, 'str': ogr.OFTString}
    for name, kind in INITIAL_FIELDS:
        layer.CreateField(ogr.FieldDefn(name, kinds[kind]))
    for i, row in enumerate(INITIAL_ROWS):
        f = ogr.Feature(layer.GetLayerDefn())
        for (name, _), value in zip(INITIAL_FIELDS, row):
            if value is None:
                f.SetFieldNull(name)
            else:
                f.SetField(name, value)
        f.SetGeometry(ogr.CreateGeometryFromWkt('POINT(%d %d)' % (i, i)))
        layer.CreateFeature(f)
    ds = None
    return path


def ogr_points(path):
    ds = ogr.Open(path)
    layer = ds.GetLayer(0)
    points = {}
    for f in layer:
        g = f.GetGeometryRef()
        points[f.GetFID()] = (g.GetX(), g.GetY()) if g is not None else None
    ds = None
    return points


def gpkg_point(blob):
    """(x, y) of a GeoPackage geometry blob: its header ("GP", version, flags, srs id and an
    envelope whose size the flags give), then WKB."""
    if blob is None:
        return None
    flags = blob[3]
    if flags & 0x10:
        return None  # an empty geometry
    envelope = {0: 0, 1: 32, 2: 48, 3: 48, 4: 64}[(flags >> 1) & 7]
    g = ogr.CreateGeometryFromWkb(bytes(blob[8 + envelope:]))
    return (g.GetX(), g.GetY())


def read_file(path, fmt):
    """(field names, {fid: ({name: value}, (x, y))}) as the file holds them."""
    if fmt in ('gpkg', GROUP, 'sqlite'):
        db = sqlite3.connect(path)
        try:
            columns = [row[1] for row in db.execute('PRAGMA table_info("t")')]
            skip = {'fid', 'geom', 'ogc_fid', 'geometry'}
            names = [c for c in columns if c.lower() not in skip]
            fid = 'fid' if 'fid' in columns else 'ogc_fid'
            geom = 'geom' if fmt != 'sqlite' else None
            rows = db.execute('SELECT %s%s%s FROM "t"' % (fid, ', "geom"' if geom else '',
                                                         ''.join(', "%s"' % n for n in names))).fetchall()
        finally:
            db.close()
        if geom:
            return names, {r[0]: (dict(zip(names, r[2:])), gpkg_point(r[1])) for r in rows}
        points = ogr_points(path)
        return names, {r[0]: (dict(zip(names, r[1:])), points.get(r[0])) for r in rows}
    if fmt == 'geojson':
        with open(path) as f:
            data = json.load(f)
        names = []
        features = {}
        for i, feature in enumerate(data['features']):
            for key in feature.get('properties') or {}:
                if key not in names:
                    names.append(key)
            fid = feature.get('id', i)
            c = (feature.get('geometry') or {}).get('coordinates')
            features[fid] = (dict(feature.get('properties') or {}), (c[0], c[1]) if c else None)
        return names, features
    ds = ogr.Open(path)
    layer = ds.GetLayer(0)
    defn = layer.GetLayerDefn()
    names = [defn.GetFieldDefn(i).GetName() for i in range(defn.GetFieldCount())]
    features = {}
    for f in layer:
        g = f.GetGeometryRef()
        features[f.GetFID()] = ({n: f.GetField(n) for n in names}, (g.GetX(), g.GetY()) if g is not None else None)
    ds = None
    return names, features


def plain(value):
    if isinstance(value, QVariant):
        return None if value.isNull() else value.value()
    return value


def layer_state(layer):
    names = layer.fields().names()
    features = {}
    for f in layer.getFeatures():
        g = f.geometry()
        point = None
        if g is not None and not g.isNull():
            p = g.asPoint()
            point = (p.x(), p.y())
        features[f.id()] = (dict(zip(names, [plain(v) for v in f.attributes()])), point)
    return names, features


def same_value(a, b, fmt):
    """Values alike as the format keeps them: a shapefile writes no null text, a GeoJSON field
    that held only nulls is read back as text, so numbers and their text compare as numbers."""
    if fmt == 'shp':
        a = None if a == '' else a
        b = None if b == '' else b
    if a is None or b is None:
        return a is None and b is None
    if isinstance(a, str) and isinstance(b, str):
        return a == b
    try:
        return abs(float(a) - float(b)) < 1e-9
    except (TypeError, ValueError):
        return False


def compare(what, got, want, fmt):
    gnames, gfeatures = got
    wnames, wfeatures = want
    assert gnames == wnames, '%s: fields %r, model %r' % (what, gnames, wnames)
    assert sorted(gfeatures) == sorted(wfeatures), '%s: ids %r, model %r' % (what, sorted(gfeatures), sorted(wfeatures))
    for fid, (values, point) in wfeatures.items():
        gvalues, gpoint = gfeatures[fid]
        for name in wnames:
            assert same_value(gvalues.get(name), values.get(name), fmt), \
                '%s: feature %s field %s is %r, model %r' % (what, fid, name, gvalues.get(name), values.get(name))
        assert gpoint == point, '%s: feature %s geometry %r, model %r' % (what, fid, gpoint, point)


# -- the model

class Data:
    """Fields (uid, name, kind) and features {fid: [{uid: value}, (x, y)]}."""

    def __init__(self, fields, features):
        self.fields = fields
        self.features = features

    def copy(self):
        return Data([list(f) for f in self.fields], {fid: [dict(v), g] for fid, (v, g) in self.features.items()})

    def names(self):
        return [f[1] for f in self.fields]

    def index_of(self, name):
        for i, f in enumerate(self.fields):
            if f[1].lower() == name.lower():
                return i
        return -1

    def state(self, fids=None):
        names = self.names()
        keep = self.features if fids is None else {fid: self.features[fid] for fid in fids}
        return names, {fid: ({f[1]: v.get(f[0]) for f in self.fields}, g) for fid, (v, g) in keep.items()}


class Model:
    def __init__(self, fmt):
        self.fmt = fmt
        fields = [[i, name.lower() if fmt == 'sqlite' else name, kind] for i, (name, kind) in enumerate(INITIAL_FIELDS)]
        base = 0 if fmt in ('shp', 'geojson') else 1
        features = {base + i: [{uid: v for uid, v in enumerate(row)}, (float(i), float(i))] for i, row in enumerate(INITIAL_ROWS)}
        self.file = Data(fields, features)
        self.next_uid = len(fields)
        self.next_memory_id = base + len(INITIAL_ROWS)
        self.edit = None
        self.undo = []
        self.redo = []
        self.command = None  # the data when an edit command began
        self.subset = None   # the K value that the subset string requires K to exceed

    def visible(self):
        data = self.edit or self.file

        def shown(fid):
            if self.subset is None:
                return True
            if self.fmt == GROUP:
                # the provider reads the transaction: the subset filters the edited values
                value = data.features[fid][0].get(data.fields[0][0])
            elif fid < 0:
                return True
            else:
                value = self.file.features[fid][0].get(self.file.fields[0][0])
            return value is not None and value > self.subset
        return data.state([fid for fid in data.features if shown(fid)])

    def step(self, kind='edit'):
        """An edit succeeded: one undo step, unless an edit command collects it. Successive
        changes of one feature's geometry are one step (the undo stack merges them)."""
        if self.command is None:
            self.redo = []
            # (in a transaction group each edit is a savepoint of its own)
            if kind[0] == 'geometry' and self.undo and self.undo[-1][1] == kind and self.fmt != GROUP:
                return
            self.undo.append((self.before, kind))

    def begin(self):
        self.before = self.edit.copy()

    def commit(self):
        """The file after the commit, and the ids the added features got."""
        data = self.edit.copy()
        if self.fmt == GROUP:
            # the features were stored, with their ids, as they were added: the commit ends the
            # transaction and reports those of the session that are still there, by those ids
            added = sorted(fid for fid in data.features if fid not in self.file.features)
            self.file = data
            self.edit = None
            self.undo, self.redo, self.command = [], [], None
            return added
        added = sorted(fid for fid in data.features if fid < 0)
        file_ids = list(self.file.features)
        if self.fmt in ('memory', 'gpkg', 'sqlite'):
            # ids are never given twice (AUTOINCREMENT in the databases)
            start = max([self.next_memory_id] + [fid + 1 for fid in file_ids])
            self.next_memory_id = start + len(added)
        else:
            start = max(file_ids) + 1 if file_ids else 0
        new_ids = {}
        for n, fid in enumerate(added):
            new_ids[fid] = start + n
            data.features[start + n] = data.features.pop(fid)
        deleted = [fid for fid in file_ids if fid not in self.edit.features]
        if self.fmt in ('shp', 'geojson') and deleted:
            # a repacked shapefile and a GeoJSON file without ids number their features afresh
            order = sorted(data.features)
            data.features = {i: data.features[fid] for i, fid in enumerate(order)}
            new_ids = {tmp: order.index(fid) for tmp, fid in new_ids.items()}
        if self.fmt == 'sqlite':
            # OGR writes the names of new SQLite columns in lower case
            old = {f[0] for f in self.file.fields}
            for f in data.fields:
                if f[0] not in old:
                    f[1] = f[1].lower()
        self.file = data
        self.edit = None
        self.undo, self.redo, self.command = [], [], None
        return sorted(new_ids.values())


# -- the walk

OPS = [('add', 6), ('delete', 4), ('change', 8), ('geometry', 3), ('add_field', 2), ('delete_field', 2),
       ('rename_field', 2), ('undo', 4), ('redo', 2), ('begin', 2), ('end', 2), ('destroy', 1),
       ('subset', 2), ('commit', 3), ('rollback', 1), ('mixed', 3), ('rewind', 2)]
# the steps of one edit command that holds feature and field edits together
MIXED = [('change', 'delete_field'), ('delete_field', 'change'), ('change', 'add_field', 'add'),
         ('geometry', 'rename_field', 'change'), ('add', 'delete_field', 'delete'), ('add_field', 'change', 'delete_field')]


def generate(rng, steps=STEPS):
    kinds = [k for k, w in OPS for _ in range(w)]
    return [(rng.choice(kinds), rng.random(), rng.random(), rng.randrange(1000)) for _ in range(steps)]


def value_for(kind, seed, nulls=True):
    if nulls and seed % 10 == 0:
        return None
    if kind == 'int':
        return seed % 100
    if kind == 'real':
        return (seed % 400) * 0.25
    return 'v%d' % (seed % 50)


def pick(items, r):
    return items[int(r * len(items))] if items else None


class Walk:
    def __init__(self, fmt, directory):
        self.fmt = fmt
        self.model = Model(fmt)
        if fmt == 'memory':
            uri = 'Point?crs=epsg:4326' + ''.join('&field=%s:%s' % (n, {'int': 'integer', 'real': 'double', 'str': 'string'}[k])
                                                  for n, k in INITIAL_FIELDS)
            self.layer = VlmVectorLayer(uri, 'walk', 'memory')
            features = []
            for i, row in enumerate(INITIAL_ROWS):
                f = VlmFeature(self.layer.fields())
                f.setAttributes(list(row))
                f.setGeometry(VlmGeometry.fromWkt('POINT(%d %d)' % (i, i)))
                features.append(f)
            assert self.layer.dataProvider().addFeatures(features)[0]
            self.path = None
            self.reader = None
        elif fmt == GROUP:
            # both layers are in the group: startEditing on one starts it, the edits go to the
            # file inside its transaction, and the second layer reads them at once; what the
            # transaction has not committed is seen by no other connection (read_file)
            self.path = make_file(directory, fmt)
            self.project = VlmProject()
            self.project.setAutoTransaction(True)
            self.layer = VlmVectorLayer(self.path, 'walk', 'ogr')
            self.member = VlmVectorLayer(self.path, 'member', 'ogr')
            self.project.addMapLayers([self.layer, self.member])
            self.reader = None
        else:
            self.path = make_file(directory, fmt)
            self.layer = VlmVectorLayer(self.path, 'walk', 'ogr')
            self.reader = VlmVectorLayer(self.path, 'reader', 'ogr')
        assert self.layer.isValid()
        self.committed = []
        self.layer.committedFeaturesAdded.connect(lambda layer_id, features: self.committed.extend(f.id() for f in features))

    def editing(self):
        if not self.layer.isEditable():
            assert self.layer.startEditing()
            if self.fmt == GROUP:
                assert self.member.isEditable(), 'the group did not start editing its other layer'
            self.model.edit = self.model.file.copy()
            self.model.undo, self.model.redo = [], []

    def run(self, op):
        kind, r1, r2, seed = op
        m, layer = self.model, self.layer
        if kind == 'subset':
            m.subset = None if seed % 4 == 0 else seed % 8
            assert layer.setSubsetString('' if m.subset is None else '"%s" > %d' % (m.file.fields[0][1], m.subset))
            return
        if kind == 'commit':
            if not layer.isEditable():
                return
            self.committed = []
            ok = layer.commitChanges()
            assert ok, 'commit failed: %s' % layer.commitErrors()
            want = m.commit()
            STATS[self.fmt]['commits'] += 1
            assert sorted(self.committed) == want, 'committed ids %r, model %r' % (sorted(self.committed), want)
            if self.path:
                compare('file after commit', read_file(self.path, self.fmt), m.file.state(), self.fmt)
            else:
                # a memory layer's provider is its store; it shows what the subset string lets through
                compare('provider after commit', self.provider_state(), m.visible(), self.fmt)
            return
        if kind == 'rollback':
            if layer.isEditable():
                assert layer.rollBack()
                m.edit, m.undo, m.redo, m.command = None, [], [], None
            return
        self.editing()
        e = m.edit
        if kind == 'mixed':
            if m.command is not None:
                return
            self.run(('begin', r1, r2, seed))
            for i, sub in enumerate(MIXED[seed % len(MIXED)]):
                self.run((sub, (r1 + 0.37 * i) % 1.0, (r2 + 0.61 * i) % 1.0, seed + 11 * i))
            self.run(('end', r1, r2, seed))
            return
        if kind == 'rewind':
            # several steps back through the undo history, then forward again (part of the way)
            back = 2 + seed % 3
            for _ in range(back):
                self.run(('undo', r1, r2, seed))
            for _ in range(back - (seed // 3) % 2):
                self.run(('redo', r1, r2, seed))
            return
        if kind in ('undo', 'redo'):
            if m.command is not None:
                return
            stack = layer.undoStack()
            source, target = (m.undo, m.redo) if kind == 'undo' else (m.redo, m.undo)
            (stack.undo if kind == 'undo' else stack.redo)()
            if source:
                snapshot, step_kind = source.pop()
                target.append((e.copy(), step_kind))
                m.edit = snapshot
            return
        if kind == 'begin':
            if m.command is None:
                layer.beginEditCommand('walk')
                m.command = e.copy()
                m.redo = []
            return
        if kind in ('end', 'destroy'):
            if m.command is not None:
                if kind == 'end':
                    layer.endEditCommand()
                    m.undo.append((m.command, 'macro'))
                    m.redo = []
                else:
                    layer.destroyEditCommand()
                    m.edit = m.command
                m.command = None
            return
        m.begin()
        fids = sorted(e.features)
        shown = sorted(m.visible()[1])
        # mostly a feature the layer shows, sometimes one the subset hides
        fid = pick(shown if r2 < 0.8 or not fids else fids, r1)
        if kind == 'add':
            values = [value_for(f[2], seed + 7 * i, nulls=i > 0) for i, f in enumerate(e.fields)]
            f = VlmFeature(layer.fields())
            f.setAttributes(values)
            point = (float(seed % 17), float(seed % 13))
            f.setGeometry(VlmGeometry.fromWkt('POINT(%d %d)' % point))
            assert layer.addFeature(f)
            if self.fmt == GROUP:
                # stored at once, with the id the file gives
                assert f.id() > 0 and f.id() not in e.features and f.id() not in m.file.features, \
                    'added feature id %d' % f.id()
            else:
                assert f.id() < 0 and f.id() not in e.features, 'added feature id %d' % f.id()
            e.features[f.id()] = [{fl[0]: v for fl, v in zip(e.fields, values)}, point]
            m.step()
        elif kind == 'delete':
            if seed % 9 == 0:
                # a feature that is not there (deleted already, or never was) is refused
                absent = sorted(set(m.file.features) - set(fids)) or [max(fids + [0]) + 100]
                absent = pick(absent, r1)
                assert not layer.deleteFeature(absent), 'deleteFeature(%d) of no feature' % absent
                return
            # a GeoJSON file without features has no fields either: one is always kept
            if fid is None or len(fids) <= 2:
                return
            assert layer.deleteFeature(fid), 'deleteFeature(%d)' % fid
            del e.features[fid]
            m.step()
        elif kind == 'change':
            if fid is None:
                return
            index = int(r2 * len(e.fields))
            value = value_for(e.fields[index][2], seed, nulls=index > 0)
            assert layer.changeAttributeValue(fid, index, value), 'changeAttributeValue(%d, %d)' % (fid, index)
            e.features[fid][0][e.fields[index][0]] = value
            m.step()
        elif kind == 'geometry':
            if fid is None:
                return
            point = (float(seed % 19), float(seed % 7))
            assert layer.changeGeometry(fid, VlmGeometry.fromWkt('POINT(%d %d)' % point))
            e.features[fid][1] = point
            m.step(('geometry', fid))
        elif kind == 'add_field':
            name = pick(NAMES, r1)
            field_kind = pick(list(QTYPES), r2)
            expected = e.index_of(name) < 0
            assert layer.addAttribute(VlmField(name, QTYPES[field_kind])) == expected, 'addAttribute(%s)' % name
            if expected:
                e.fields.append([m.next_uid, name, field_kind])
                m.next_uid += 1
                m.step()
        elif kind == 'delete_field':
            # the subset's field stays
            if len(e.fields) < 2:
                return
            index = 1 + int(r1 * (len(e.fields) - 1))
            assert layer.deleteAttribute(index), 'deleteAttribute(%d)' % index
            del e.fields[index]
            m.step()
        elif kind == 'rename_field':
            if len(e.fields) < 2:
                return
            index = 1 + int(r1 * (len(e.fields) - 1))
            name = pick(NAMES, r2)
            clash = e.index_of(name)
            expected = clash < 0 or clash == index
            assert layer.renameAttribute(index, name) == expected, 'renameAttribute(%d, %s)' % (index, name)
            if expected:
                e.fields[index][1] = name
                m.step()

    def provider_state(self):
        provider = self.layer.dataProvider()
        names = provider.fields().names()
        features = {}
        for f in provider.getFeatures():
            p = f.geometry().asPoint()
            features[f.id()] = (dict(zip(names, [plain(v) for v in f.attributes()])), (p.x(), p.y()))
        return names, features

    def check(self):
        m = self.model
        want = m.visible()
        compare('layer', layer_state(self.layer), want, self.fmt)
        if self.fmt != 'geojson':
            # (a GeoJSON file keeps no types: a reader takes them from the values)
            kinds = [KINDS.get(f.type()) for f in self.layer.fields()]
            data = m.edit or m.file
            assert kinds == [f[2] for f in data.fields], 'field types %r, model %r' % (kinds, [f[2] for f in data.fields])
        assert self.layer.featureCount() == len(want[1]), 'featureCount %d, model %d' % (self.layer.featureCount(), len(want[1]))
        if self.fmt == GROUP:
            data = m.edit or m.file
            compare('layer of the group', layer_state(self.member), data.state(), self.fmt)
            assert self.member.featureCount() == len(data.features), \
                'featureCount of the layer of the group %d, model %d' % (self.member.featureCount(), len(data.features))
            compare('file read outside the group', read_file(self.path, self.fmt), m.file.state(), self.fmt)
        if self.reader is not None:
            compare('second layer', layer_state(self.reader), m.file.state(), self.fmt)
            points = [g for _, g in m.file.features.values() if g is not None]
            if points:
                e = self.reader.extent()
                box = (min(p[0] for p in points), min(p[1] for p in points), max(p[0] for p in points), max(p[1] for p in points))
                # (a GeoPackage's extent comes from its R-tree, which keeps single-precision bounds)
                assert all(abs(a - b) < 1e-5 for a, b in zip((e.xMinimum(), e.yMinimum(), e.xMaximum(), e.yMaximum()), box)), \
                    'second layer extent %r, model %r' % ((e.xMinimum(), e.yMinimum(), e.xMaximum(), e.yMaximum()), box)


def run_walk(fmt, ops, directory):
    """None when the walk agrees with the model throughout, else (step, message)."""
    if os.path.isdir(directory):
        shutil.rmtree(directory)
    os.makedirs(directory)
    walk = Walk(fmt, directory)
    try:
        for i, op in enumerate(ops):
            try:
                walk.run(op)
                walk.check()
                STATS[fmt]['steps'] += 1
            except AssertionError as e:
                return i, str(e)
        if walk.path:
            # a layer opened afresh finds what the file was left holding
            fresh = VlmVectorLayer(walk.path, 'fresh', 'ogr')
            try:
                compare('file opened again', layer_state(fresh), walk.model.file.state(), fmt)
            except AssertionError as e:
                return len(ops) - 1, str(e)
        return None
    finally:
        # the layers let go of the file before the next walk makes its own
        if fmt == GROUP:
            walk.project.removeAllMapLayers()
            walk.project = walk.member = None
        walk.layer = walk.reader = None


def shrink(fmt, ops, directory):
    """The shortest sequence found that still fails: chunks, then single steps, left out."""
    failing = list(ops)
    chunk = max(1, len(failing) // 2)
    while chunk >= 1:
        i = 0
        while i < len(failing):
            candidate = failing[:i] + failing[i + chunk:]
            if candidate and run_walk(fmt, candidate, directory) is not None:
                failing = candidate
            else:
                i += chunk
        chunk //= 2
    return failing


# shortest failing sequences the walks found, kept as cases of their own
REGRESSIONS = {
    # a feature added through one layer of a group was not counted by the other
    'count of the other layer of the group': ('gpkg_group', [
        ('change', 0.1, 0.1, 5),
        ('add', 0.26961178384144424, 0.9683864913372774, 76)]),
    # a subset string was refused while the layers of a group were editing
    'subset while editing in a group': ('gpkg_group', [
        ('add_field', 0.09990037314139766, 0.006779942073852019, 917),
        ('subset', 0.14670797865658358, 0.799548173005239, 157)]),
    # a field renamed to its own name rebuilt the table: an added feature took the id of a deleted one
    'rename to the same name keeps the ids': ('gpkg_group', [
        ('delete', 0.9988227887000796, 0.5675985529726141, 724),
        ('rename_field', 0.8061927453043997, 0.7620379977137159, 139),
        ('rename_field', 0.7873331189479085, 0.7227423415111411, 5),
        ('add', 0.6441942229185291, 0.7127441251479938, 697)]),
    # a redo after two undos did not take its savepoint again: undoing it later changed nothing
    'undo after undo, undo, redo, redo': ('gpkg_group', [
        ('change', 0.1, 0.1, 5), ('change', 0.5, 0.1, 6), ('undo', 0, 0, 0), ('undo', 0, 0, 0),
        ('redo', 0, 0, 0), ('redo', 0, 0, 0), ('undo', 0, 0, 0)]),
    # one edit command with a value change and a field deletion, undone, redone and undone: the
    # layer lacked the field the file still had
    'mixed command undone after a redo': ('gpkg_group', [
        ('mixed', 0.1, 0.1, 0), ('undo', 0, 0, 0), ('redo', 0, 0, 0), ('undo', 0, 0, 0)]),
    # an undone field deletion rebuilt the table, which restarted its id sequence: a feature
    # added again after the redo took the id of a deleted one
    'undone field deletion keeps the id sequence': ('gpkg_group', [
        ('delete', 0.9844754171759313, 0.6277872416455533, 530),
        ('mixed', 0.027791182216747257, 0.8807921343601885, 889),
        ('add', 0.24766755216295266, 0.6928476796297224, 276),
        ('change', 0.6934097424819211, 0.398318674988802, 315),
        ('rewind', 0.4995416576026378, 0.5172443761332812, 724)]),
}


@pytest.mark.parametrize('case', sorted(REGRESSIONS))
def test_regression_walks(case, tmp_path):
    fmt, ops = REGRESSIONS[case]
    assert run_walk(fmt, ops, str(tmp_path / 'walk')) is None


# The walks of a format run in chunks of their own, so that the parts of this file that CTest runs
# side by side share them out; each chunk draws the walks before its own and leaves them, so the
# walks are the same whatever the number of chunks.
CHUNKS = 8


@pytest.mark.parametrize('chunk', range(CHUNKS))
@pytest.mark.parametrize('fmt', list(FORMATS))
def test_random_editing_walks(fmt, chunk, tmp_path):
    rng = random.Random('%d-%s' % (SEED, fmt))
    directory = str(tmp_path / 'walk')
    first, end = WALKS * chunk // CHUNKS, WALKS * (chunk + 1) // CHUNKS
    for _ in range(first):
        generate(rng)
    for n in range(first, end):
        ops = generate(rng)
        failure = run_walk(fmt, ops, directory)
        if failure is not None:
            # the failing walk is cut to its last failing step, then shrunk
            shortest = shrink(fmt, ops[:failure[0] + 1], directory)
            step, message = run_walk(fmt, shortest, directory)
            lines = '\n'.join('  %2d %r' % (i, op) for i, op in enumerate(shortest))
            pytest.fail('walk %d on %s fails at step %d: %s\nshortest failing sequence (%d steps):\n%s'
                        % (n, fmt, step, message, len(shortest), lines))
    print('%s: walks %d to %d of %d, %d steps, %d commits'
          % (fmt, first, end - 1, WALKS, STATS[fmt]['steps'], STATS[fmt]['commits']))
