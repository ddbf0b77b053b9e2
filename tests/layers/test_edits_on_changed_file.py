"""An edit of a feature or field that the file already has is refused when it is made once another
writer changed the file since the layer started editing: a shapefile renumbers its records after
a deletion and a GeoJSON file without ids does too, so the id may name the neighbouring feature
now. The edit returns False, nothing shows on the neighbour, and the reason reaches the message
log and the layer's raised errors. New features still work, and the layer edits again by the new
ids once it rolled back. The other writer is osgeo.ogr in another process (or another layer in
this one); the files are North Carolina's counties of tests/realdata, read back with osgeo.ogr."""

import os
import subprocess
import sys

import pytest
from osgeo import ogr
from PyQt5.QtCore import QVariant

import hangwatch

from velm._core import (VlmFeature, VlmField, VlmGeometry, VlmPointXY,
                        VlmVectorLayer)

ogr.UseExceptions()

COUNTIES = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), 'realdata', 'data', 'counties-10m.json')
FORMATS = {'shp': ('ESRI Shapefile', 'nc.shp'), 'geojson': ('GeoJSON', 'nc.geojson')}

# Deletes the county named argv[2] with osgeo.ogr (and packs the shapefile, as a user of OGR
# does): every later record moves down one id. Or only renames it, in place.
OTHER_PROGRAM = r'''
import sys
from osgeo import ogr
ogr.UseExceptions()
path, county, change = sys.argv[1:]
ds = ogr.Open(path, 1)
lyr = ds.GetLayer(0)
f = next(f for f in lyr if f['name'] == county)
if change == 'rename':
    f['name'] = county[::-1]
    lyr.SetFeature(f)
else:
    lyr.DeleteFeature(f.GetFID())
    if path.endswith('.shp'):
        ds.ExecuteSQL('REPACK nc')
ds = None
'''


@pytest.fixture(params=list(FORMATS))
def nc(request, tmp_path):
    driver, name = FORMATS[request.param]
    path = str(tmp_path / name)
    options = ['-lco', 'ENCODING=UTF-8'] if driver == 'ESRI Shapefile' else []
    subprocess.run(['ogr2ogr', '-q', '-f', driver, '-a_srs', 'EPSG:4326', '-nln', 'nc', '-where', "id LIKE '37%'", *options,
                    path, COUNTIES, 'counties'], check=True, capture_output=True)
    return path


def ogr_rows(path):
    """{fid: (name, bounding box)} as OGR reads the file."""
    ds = ogr.Open(path)
    lyr = ds.GetLayer(0)
    out = {f.GetFID(): (f['name'], tuple(round(v, 6) for v in f.GetGeometryRef().GetEnvelope())) for f in lyr}
    ds = None
    return out


def layer_rows(layer):
    out = {}
    for f in layer.getFeatures():
        box = f.geometry().boundingBox()
        out[f.id()] = (f['name'], tuple(round(v, 6) for v in (box.xMinimum(), box.xMaximum(), box.yMinimum(), box.yMaximum())))
    return out


def another_program_deletes(path, county, change='delete'):
    out = hangwatch.run([sys.executable, '-c', OTHER_PROGRAM, path, county, change], capture_output=True, text=True, cpu=120)
    assert out.returncode == 0, out.stderr


def another_layer_deletes(path, county):
    other = VlmVectorLayer(path, 'other', 'ogr')
    assert other.startEditing()
    assert other.deleteFeature(next(f.id() for f in other.getFeatures() if f['name'] == county))
    assert other.commitChanges(), other.commitErrors()


EDITS = {
    'value': lambda layer, fid: layer.changeAttributeValue(fid, layer.fields().indexOf('name'), 'Edited'),
    'values': lambda layer, fid: layer.changeAttributeValues(fid, {layer.fields().indexOf('name'): 'Edited'}),
    'geometry': lambda layer, fid: layer.changeGeometry(fid, VlmGeometry.fromWkt('MULTIPOLYGON (((0 0, 1 0, 1 1, 0 0)))')),
    'deletion': lambda layer, fid: layer.deleteFeature(fid),
    'field deletion': lambda layer, fid: layer.deleteAttribute(layer.fields().indexOf('name')),
    'field rename': lambda layer, fid: layer.renameAttribute(layer.fields().indexOf('name'), 'county'),
    'field addition': lambda layer, fid: layer.addAttribute(VlmField('extra', QVariant.Int)),
}


@pytest.mark.parametrize('edit', list(EDITS))
@pytest.mark.parametrize('writer', [another_program_deletes, another_layer_deletes], ids=['another program', 'another layer'])
def test_an_edit_by_id_after_another_writer_renumbered_is_refused_when_made(nc, edit, writer, messages):
    layer = VlmVectorLayer(nc, 'nc', 'ogr')
    assert layer.isValid()
    before = ogr_rows(nc)
    assert layer_rows(layer) == before
    # the county to edit comes after the one the other writer deletes
    first = min(before)
    target = first + 5
    target_name = before[target][0]
    raised = []
    layer.raiseError.connect(raised.append)
    assert layer.startEditing()
    writer(nc, before[first][0])
    after = ogr_rows(nc)
    # the target's old id names its neighbour now
    assert len(after) == len(before) - 1 and after[target][0] != target_name

    assert EDITS[edit](layer, target) is False
    assert not layer.isModified()
    assert any('was changed by another writer since editing started' in m for m in messages), messages
    assert any('was changed by another writer since editing started' in e for e in raised), raised
    # nothing shows on the neighbour: the layer reads what the file holds
    assert layer.fields().names() == ['id', 'name']
    assert layer_rows(layer) == after

    # new features still work, their own edits too
    f = VlmFeature(layer.fields())
    f.setAttributes(['37999', 'Newland'])
    f.setGeometry(VlmGeometry.fromWkt('MULTIPOLYGON (((-79 35, -78.9 35, -78.9 35.1, -79 35)))'))
    assert layer.addFeature(f)
    assert layer.changeAttributeValue(f.id(), layer.fields().indexOf('name'), 'New County')
    assert layer.commitChanges(), layer.commitErrors()
    written = ogr_rows(nc)
    assert {k: v for k, v in written.items() if k in after} == after
    assert sorted(name for name, _ in written.values()) == sorted([name for name, _ in after.values()] + ['New County'])

    # editing again starts from the file as it is: the same edit by the county's new id is made
    renumbered = next(k for k, (name, _) in written.items() if name == target_name)
    assert layer.startEditing()
    assert EDITS[edit](layer, renumbered) is True
    assert layer.commitChanges(), layer.commitErrors()


@pytest.mark.parametrize('change', ['delete', 'rename'])
def test_edits_made_before_another_writer_are_kept_and_refused_at_commit(nc, change, messages):
    layer = VlmVectorLayer(nc, 'nc', 'ogr')
    before = ogr_rows(nc)
    first = min(before)
    name = layer.fields().indexOf('name')
    assert layer.startEditing()
    assert layer.changeAttributeValue(first + 3, name, 'Before')
    # (a rename writes a shapefile's table in place: the same files, the same size)
    another_program_deletes(nc, before[first][0], change)
    after = ogr_rows(nc)
    assert after != before
    # a later edit is refused, the earlier one stays in the buffer, and the commit refuses it
    assert not layer.changeAttributeValue(first + 4, name, 'After')
    assert layer.isModified()
    assert layer.editBuffer().changedAttributeValues() == {first + 3: {name: 'Before'}}
    assert not layer.commitChanges()
    assert any('nothing was committed, the edits are kept' in e for e in layer.commitErrors()), layer.commitErrors()
    assert ogr_rows(nc) == after
    assert layer.rollBack()
    assert layer_rows(layer) == after


def test_edits_by_id_go_on_while_no_other_writer_changed_the_file(nc, messages):
    layer = VlmVectorLayer(nc, 'nc', 'ogr')
    before = ogr_rows(nc)
    first = min(before)
    name = layer.fields().indexOf('name')
    assert layer.startEditing()
    # another program only reads the file meanwhile
    assert ogr_rows(nc) == before
    assert layer.changeAttributeValue(first + 1, name, 'Edited')
    assert layer.deleteFeature(first + 2)
    assert layer.addAttribute(VlmField('area', QVariant.Int))
    assert layer.commitChanges(), layer.commitErrors()
    assert not any('another writer' in m for m in messages)
    written = ogr_rows(nc)
    assert len(written) == len(before) - 1
    assert 'Edited' in [n for n, _ in written.values()] and before[first + 2][0] not in [n for n, _ in written.values()]


def test_a_field_added_before_another_writer_is_refused_at_commit(nc, messages):
    layer = VlmVectorLayer(nc, 'nc', 'ogr')
    before = ogr_rows(nc)
    assert layer.startEditing()
    assert layer.addAttribute(VlmField('extra', QVariant.Int))
    another_program_deletes(nc, before[min(before)][0])
    after = ogr_rows(nc)
    assert not layer.commitChanges()
    assert any('nothing was committed, the edits are kept' in e for e in layer.commitErrors()), layer.commitErrors()
    assert ogr_rows(nc) == after
    ds = ogr.Open(nc)
    defn = ds.GetLayer(0).GetLayerDefn()
    assert [defn.GetFieldDefn(i).GetName() for i in range(defn.GetFieldCount())] == ['id', 'name']
    ds = None
    assert layer.isModified()


def same_bytes(path, how):
    """What backup and sync tools do to a file they leave as it was: a new time, the same bytes."""
    import shutil
    folder = os.path.dirname(path)
    base = os.path.splitext(os.path.basename(path))[0]
    for name in sorted(os.listdir(folder)):
        if not name.startswith(base + '.'):
            continue
        file = os.path.join(folder, name)
        st = os.stat(file)
        if how == 'touch':
            os.utime(file, ns=(st.st_atime_ns, st.st_mtime_ns + 5_000_000_000))
        elif how == 'copy over':
            with open(file, 'rb') as f:
                data = f.read()
            with open(file, 'r+b') as f:
                f.write(data)
            os.utime(file, ns=(st.st_atime_ns, st.st_mtime_ns + 5_000_000_000))
        else:
            # a copy written beside and renamed over (another inode)
            shutil.copyfile(file, file + '.sync')
            os.replace(file + '.sync', file)


@pytest.mark.parametrize('how', ['touch', 'copy over', 'replaced by a copy'])
def test_a_file_whose_time_changed_but_not_its_bytes_is_not_changed_by_another_writer(nc, how, messages):
    layer = VlmVectorLayer(nc, 'nc', 'ogr')
    before = ogr_rows(nc)
    first = min(before)
    name = layer.fields().indexOf('name')
    assert layer.startEditing()
    same_bytes(nc, how)
    assert ogr_rows(nc) == before
    assert layer.changeAttributeValue(first + 1, name, 'Edited')
    assert layer.deleteFeature(first + 2)
    # and again before the commit
    same_bytes(nc, how)
    assert layer.commitChanges(), layer.commitErrors()
    assert not any('another writer' in m or 'another program' in m for m in messages), messages
    written = ogr_rows(nc)
    names = [n for n, _ in written.values()]
    assert len(written) == len(before) - 1 and 'Edited' in names and before[first + 2][0] not in names
    # a real change of the bytes is still one
    assert layer.startEditing()
    another_program_deletes(nc, names[0], 'rename')
    assert not layer.changeAttributeValue(min(written), name, 'Refused')


def test_a_change_in_place_whose_time_was_put_back_is_a_change(nc, messages):
    layer = VlmVectorLayer(nc, 'nc', 'ogr')
    before = ogr_rows(nc)
    first = min(before)
    folder = os.path.dirname(nc)
    stamps = {n: os.stat(os.path.join(folder, n)) for n in os.listdir(folder)}
    assert layer.startEditing()
    # the other program renames a county to its name backwards (the same size) in place and
    # puts every file's modification time back
    another_program_deletes(nc, before[first + 1][0], 'rename')
    for n, st in stamps.items():
        os.utime(os.path.join(folder, n), ns=(st.st_atime_ns, st.st_mtime_ns))
    assert all(os.stat(os.path.join(folder, n)).st_size == st.st_size for n, st in stamps.items())
    after = ogr_rows(nc)
    assert after != before
    assert layer.changeAttributeValue(first + 1, layer.fields().indexOf('name'), 'Edited') is False
    assert any('was changed by another writer since editing started' in m for m in messages), messages
    assert ogr_rows(nc) == after
