"""Run by test_database_commit_failures.py in a process of its own (under the fault-injecting
library): opens table "a" of the GeoPackage or SQLite file given on the command line, in a
project's automatic transaction group or on its own, makes one kind of edit and commits. Prints
one JSON line: what the layer showed before the commit, the commit's result and errors, whether
the layer still edits, what it shows and what OGR reads from the file then; after a failed commit either the commit again ("retry") or a
rollBack ("rollback"), with the same readings afterwards.

The edits are also made with OGR alone (ogr_edit) so that the test knows what the file must hold
after a commit."""

import json
import sys

from osgeo import ogr
from PyQt5.QtCore import QVariant

from velm._core import VlmException, VlmFeature, VlmField, VlmGeometry, VlmProject, VlmVectorLayer

KINDS = ('values', 'geometries', 'additions', 'deletions', 'schema', 'mixed')


def value(v):
    if isinstance(v, QVariant):
        return None if v.isNull() else v.value()
    return v


def layer_view(layer):
    names = layer.fields().names()
    rows = {}
    try:
        for f in layer.getFeatures():
            g = f.geometry()
            rows[str(f.id())] = [[value(v) for v in f.attributes()], None if g.isNull() else [g.asPoint().x(), g.asPoint().y()]]
    except VlmException as e:
        # a file that cannot be read now (a failed commit's journal that a broken disk keeps in
        # place): the read says why, after what it read
        return [names, rows, str(e)]
    return [names, rows]


def ogr_view(path):
    """Fields and features of table "a" as OGR reads them (opened read-only)."""
    ds = ogr.Open(path)
    if ds is None:
        return None
    layer = ds.GetLayerByName('a')
    defn = layer.GetLayerDefn()
    names = [defn.GetFieldDefn(i).GetName() for i in range(defn.GetFieldCount())]
    rows = {}
    for f in layer:
        g = f.GetGeometryRef()
        rows[str(f.GetFID())] = [[f.GetField(i) for i in range(len(names))], None if g is None else [g.GetX(), g.GetY()]]
    ds = None
    return [names, rows]


def velm_edit(layer, kind):
    """One kind of edit through the layer; True when every step was accepted."""
    fields = layer.fields()
    v, w = fields.indexOf('v'), fields.indexOf('w')
    steps = []
    if kind in ('values', 'mixed'):
        steps += [layer.changeAttributeValue(fid, v, 100 + fid) for fid in (1, 2, 3)]
        steps.append(layer.changeAttributeValue(4, w, 'changed'))
    if kind == 'geometries':
        steps += [layer.changeGeometry(fid, VlmGeometry.fromWkt('POINT (%d 50)' % fid)) for fid in (2, 5)]
    if kind in ('additions', 'mixed'):
        for i in range(3):
            f = VlmFeature(layer.fields())
            f.setAttributes([200 + i, 'added %d' % i])
            f.setGeometry(VlmGeometry.fromWkt('POINT (%d -5)' % i))
            steps.append(layer.addFeature(f))
    if kind == 'deletions':
        steps.append(layer.deleteFeatures([2, 4]))
    if kind == 'schema':
        steps.append(layer.addAttribute(VlmField('x', QVariant.Int)))
        steps.append(layer.changeAttributeValue(1, layer.fields().indexOf('x'), 7))
        steps.append(layer.deleteAttribute(layer.fields().indexOf('w')))
    if kind == 'mixed':
        # one edit command holding a value change and a field deletion
        layer.beginEditCommand('mixed')
        steps.append(layer.changeAttributeValue(5, v, 55))
        steps.append(layer.deleteAttribute(layer.fields().indexOf('w')))
        layer.endEditCommand()
    return all(steps)


def ogr_edit(path, kind):
    """The same edits made with OGR alone."""
    ds = ogr.Open(path, 1)
    layer = ds.GetLayerByName('a')
    ds.StartTransaction()

    def change(fid, name, val):
        f = layer.GetFeature(fid)
        f.SetField(name, val)
        layer.SetFeature(f)

    if kind in ('values', 'mixed'):
        for fid in (1, 2, 3):
            change(fid, 'v', 100 + fid)
        change(4, 'w', 'changed')
    if kind == 'geometries':
        for fid in (2, 5):
            f = layer.GetFeature(fid)
            f.SetGeometry(ogr.CreateGeometryFromWkt('POINT (%d 50)' % fid))
            layer.SetFeature(f)
    if kind in ('additions', 'mixed'):
        for i in range(3):
            f = ogr.Feature(layer.GetLayerDefn())
            f.SetField('v', 200 + i)
            f.SetField('w', 'added %d' % i)
            f.SetGeometry(ogr.CreateGeometryFromWkt('POINT (%d -5)' % i))
            layer.CreateFeature(f)
    if kind == 'deletions':
        for fid in (2, 4):
            layer.DeleteFeature(fid)
    if kind == 'schema':
        layer.CreateField(ogr.FieldDefn('x', ogr.OFTInteger))
        change(1, 'x', 7)
        layer.DeleteField(layer.GetLayerDefn().GetFieldIndex('w'))
    if kind == 'mixed':
        change(5, 'v', 55)
        layer.DeleteField(layer.GetLayerDefn().GetFieldIndex('w'))
    ds.CommitTransaction()
    ds = None


def main(path, mode, kind, after):
    project = None
    layer = VlmVectorLayer(path + '|layername=a', 'a', 'ogr')
    out = {'valid': layer.isValid()}
    if not layer.isValid():
        print(json.dumps(out))
        return
    if mode == 'group':
        project = VlmProject()
        project.setAutoTransaction(True)
        project.addMapLayers([layer])
    out['started'] = layer.startEditing()
    out['accepted'] = out['started'] and velm_edit(layer, kind)
    out['shown'] = layer_view(layer)
    out['ok'] = layer.commitChanges()
    out['errors'] = layer.commitErrors()
    out['editable'] = layer.isEditable()
    out['layer'] = layer_view(layer)
    out['file'] = ogr_view(path)
    if not out['ok'] and layer.isEditable():
        if after == 'retry':
            out['ok2'] = layer.commitChanges()
            out['errors2'] = layer.commitErrors()
        else:
            out['rolled'] = layer.rollBack()
        out['layer2'] = layer_view(layer)
        out['file2'] = ogr_view(path)
    print(json.dumps(out))
    if project is not None:
        project.removeAllMapLayers()


if __name__ == '__main__':
    main(*sys.argv[1:5])
