"""A disk that fails in the middle of a commit, from the Nth counted call on (a stick pulled out,
a dying disk) or at the Nth call alone, for every N the commit makes: what commitChanges()
answers is what osgeo.ogr reads, at once (where a reader may find no shapefile for a moment) or
once the data set is opened again with the disk working. A commit that answered False keeps its
edits, and a retry then applies them exactly once; one that answered True has no edits left to
apply. The calls of each sweep are dealt out over a few cases, so that the file's CTest parts
stay short."""

import json
import os
import shutil
from concurrent.futures import ThreadPoolExecutor

import pytest

import faultinject
import fsmounts
from test_commit_file_systems import make_data, rows

CHUNKS = 3

# The child makes its edits, arms the fault, commits, reads what a reader finds, ends the fault,
# opens the data set again (which completes, undoes or removes what the commit left), reads it
# again and, after False, commits once more.
SWEEP = faultinject.ARM + r'''
import json, os, sys
from osgeo import ogr
from velm._core import VlmFeature, VlmField, VlmGeometry, VlmPointXY, VlmVectorLayer
from PyQt5.QtCore import QVariant
import faultinject as fi

ogr.UseExceptions()
path, schema = sys.argv[1], sys.argv[2] == 'field'


def read():
    try:
        ds = ogr.Open(path)
        lyr = ds.GetLayer(0)
        names = [lyr.GetLayerDefn().GetFieldDefn(i).GetName() for i in range(lyr.GetLayerDefn().GetFieldCount())]
        return [names, sorted((f.GetField('n'), f.GetField('name'), f.GetGeometryRef().GetX(), f.GetGeometryRef().GetY())
                              for f in lyr)]
    except Exception:
        return None


layer = VlmVectorLayer(path, 'data', 'ogr')
assert layer.isValid()
assert layer.startEditing()
by_n = {f['n']: f.id() for f in layer.getFeatures()}
if schema:
    assert layer.addAttribute(VlmField('extra', QVariant.Int))
f = VlmFeature(layer.fields())
f.setAttributes([100, 'added'] + ([None] if schema else []))
f.setGeometry(VlmGeometry.fromPointXY(VlmPointXY(100, -100)))
assert layer.addFeature(f)
assert layer.deleteFeatures([by_n[1]])
arm()
ok = layer.commitChanges()
out = {'ok': ok, 'errors': list(layer.commitErrors()), 'modified': layer.isModified(), 'now': read()}
fi.arm(fi.loaded(), 0)
again = VlmVectorLayer(path, 'again', 'ogr')
out['again_valid'] = again.isValid()
del again
out['again'] = read()
if not ok:
    out['retry'] = layer.commitChanges()
    out['retry_errors'] = list(layer.commitErrors())
out['final'] = read()
out['listing'] = sorted(os.listdir(os.path.dirname(path)))
print(json.dumps(out), flush=True)
'''

AFTER = [[0, 'feature 0', 0.0, 0.0], [2, 'feature 2', 2.0, 4.0], [3, 'feature 3', 3.0, 6.0],
         [4, 'feature 4', 4.0, 8.0], [100, 'added', 100.0, -100.0]]

CASES = [('shp', 'values', 'disk'), ('geojson', 'values', 'disk'), ('geojson', 'field', 'disk'),
         ('shp', 'field', 'disk'), ('shp', 'values', 'stick')]


@pytest.fixture(scope='module')
def lib():
    return faultinject.shim_or_skip()


def sweep(lib, root, fmt, schema, sticky, chunk):
    base = make_data(os.path.join(root, 'base'), fmt)
    before = [['n', 'name'], [list(r) for r in rows(base)]]
    after_fields = ['n', 'name'] + (['extra'] if schema == 'field' else [])
    env = {'PYTHONPATH': os.pathsep.join([os.environ.get('PYTHONPATH', ''), os.path.dirname(faultinject.__file__)])}

    def one(n):
        folder = os.path.join(root, 'n%d' % n)
        shutil.copytree(os.path.dirname(base), folder)
        path = os.path.join(folder, os.path.basename(base))
        r = faultinject.run(lib, SWEEP, path=folder + '/', args=(path, schema), n=n, sticky=sticky, error='EIO',
                            armed=False, env=env)
        assert r.returncode == 0 and r.stdout.strip(), (n, r.stderr[-3000:])
        return n, json.loads(r.stdout.strip().splitlines()[-1]), r.count

    _, out, total = one(0)
    assert out['ok'] and total > 0, out
    answers = {}
    with ThreadPoolExecutor(max_workers=3) as pool:
        results = list(pool.map(one, [n for n in range(1, total + 1) if n % CHUNKS == chunk]))
    for n, out, _ in results:
        where = (fmt, schema, 'lasting' if sticky else 'once', n, out)
        after = [after_fields, AFTER]
        answers[n] = out['ok']
        # the answer is what a reader finds: at once, or (a shapefile cut between its files) once
        # the data set is opened again
        if out['ok']:
            assert not out['modified'], where
            assert out['now'] in (after, None), where
        else:
            assert out['modified'], where
            assert out['now'] in (before, None), where
        assert out['again_valid'], where
        assert out['again'] == (after if out['ok'] else before), where
        # after False a retry applies the edits, once
        assert out['ok'] or out['retry'], where
        assert out['final'] == after, where
        assert not [x for x in out['listing'] if x.startswith('.')], where
    return total, answers


@pytest.mark.parametrize('chunk', range(CHUNKS))
@pytest.mark.parametrize('sticky', [True, False], ids=['lasting', 'ending'])
@pytest.mark.parametrize('fmt,schema,where', CASES, ids=['-'.join(c) for c in CASES])
def test_the_answer_under_a_failing_disk_is_what_a_reader_finds(tmp_path, lib, fmt, schema, where, sticky, chunk):
    if where == 'disk':
        total, answers = sweep(lib, str(tmp_path), fmt, schema, sticky, chunk)
    else:
        with fsmounts.mount('exfat', str(tmp_path / 'stick')) as stick:
            total, answers = sweep(lib, stick, fmt, schema, sticky, chunk)
    # the first calls come before anything is replaced: refused
    assert answers and all(not answers[n] for n in answers if n <= 3), answers
    print('\n%s %s %s %s: %d calls, chunk %d: True at %s' % (fmt, schema, where, 'lasting' if sticky else 'ending', total,
                                                          chunk, sorted(n for n, ok in answers.items() if ok)))
