"""A disk that fails in the middle of a commit, from the Nth counted call on (a stick pulled out,
a dying disk) or at the Nth call alone, for every N the commit makes: what commitChanges()
answers is what osgeo.ogr reads, at once (where a reader may find no shapefile for a moment) or
once the data set is opened again with the disk working. A commit that answered False keeps its
edits, and a retry then applies them exactly once; one that answered True has no edits left to
apply. The calls of each sweep are dealt out over a few cases, so that the file's CTest parts
stay short."""

import json
import os

import pytest

import faultinject
import fsmounts
from test_commit_file_systems import make_data, rows

CHUNKS = 3

# One process imports the module once and forks a child for each N (at most three at a time); the
# child makes its edits on its own copy of the data, arms the fault, commits, reads what a reader
# finds, ends the fault, opens the data set again (which completes, undoes or removes what the
# commit left), reads it again and, after False, commits once more.
SWEEP = r"""
import json, os, shutil, sys, traceback
from osgeo import ogr
from velm._core import VlmFeature, VlmField, VlmGeometry, VlmPointXY, VlmVectorLayer
from PyQt5.QtCore import QVariant
import faultinject as fi

ogr.UseExceptions()
base, root, schema, sticky = sys.argv[1], sys.argv[2], sys.argv[3] == 'field', sys.argv[4] == '1'
steps = [int(n) for n in sys.argv[5].split(',')]
lib = fi.loaded()


def read(path):
    try:
        ds = ogr.Open(path)
        lyr = ds.GetLayer(0)
        names = [lyr.GetLayerDefn().GetFieldDefn(i).GetName() for i in range(lyr.GetLayerDefn().GetFieldCount())]
        return [names, sorted((f.GetField('n'), f.GetField('name'), f.GetGeometryRef().GetX(), f.GetGeometryRef().GetY())
                              for f in lyr)]
    except Exception:
        return None


def one(n):
    folder = os.path.join(root, 'n%d' % n)
    shutil.copytree(os.path.dirname(base), folder)
    path = os.path.join(folder, os.path.basename(base))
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
    # only the calls on this copy count
    fi.arm(lib, n, 'EIO', sticky)
    ok = layer.commitChanges()
    out = {'n': n, 'count': fi.count(lib), 'ok': ok, 'errors': list(layer.commitErrors()), 'modified': layer.isModified(),
           'now': read(path)}
    fi.arm(lib, 0)
    lib.velm_fault_arm(0)
    again = VlmVectorLayer(path, 'again', 'ogr')
    out['again_valid'] = again.isValid()
    del again
    out['again'] = read(path)
    if not ok:
        out['retry'] = layer.commitChanges()
        out['retry_errors'] = list(layer.commitErrors())
    out['final'] = read(path)
    out['listing'] = sorted(os.listdir(folder))
    return out


running = 0
for n in steps:
    if running == 3:
        os.wait()
        running -= 1
    pid = os.fork()
    if pid == 0:
        code = 1
        try:
            out = one(n)
            with open(os.path.join(root, 'n%d.json' % n), 'w') as f:
                json.dump(out, f)
            code = 0
        except BaseException:
            # os._exit() below ends the child before Python would print what it ended with: the
            # step's result is the exception, written with the disk working again
            fi.arm(lib, 0)
            failure = traceback.format_exc()
            sys.stderr.write(failure)
            with open(os.path.join(root, 'n%d.json' % n), 'w') as f:
                json.dump({'n': n, 'exception': failure}, f)
        finally:
            sys.stdout.flush()
            sys.stderr.flush()
            os._exit(code)
    running += 1
while running:
    os.wait()
    running -= 1
"""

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
    after = [['n', 'name'] + (['extra'] if schema == 'field' else []), AFTER]
    env = {'PYTHONPATH': os.pathsep.join([os.environ.get('PYTHONPATH', ''), os.path.dirname(faultinject.__file__)])}

    def run(steps, folder):
        os.makedirs(folder)
        r = faultinject.run(lib, SWEEP, path=folder + '/', args=(base, folder, schema, '1' if sticky else '0',
                                                                  ','.join(map(str, steps))),
                            armed=False, env=env)
        assert r.returncode == 0, r.stderr[-3000:]
        outs = []
        for n in steps:
            result = os.path.join(folder, 'n%d.json' % n)
            assert os.path.exists(result), (n, r.stderr[-3000:])
            with open(result) as f:
                out = json.load(f)
            assert 'exception' not in out, 'step %d ended with\n%s' % (n, out['exception'])
            outs.append(out)
        return outs

    # the calls the commit makes, with no fault
    first = run([0], os.path.join(root, 'count'))[0]
    assert first['ok'] and first['count'] > 0, first
    total = first['count']
    answers = {}
    for out in run([n for n in range(1, total + 1) if n % CHUNKS == chunk], os.path.join(root, 'sweep')):
        n = out['n']
        where = (fmt, schema, 'lasting' if sticky else 'once', n, out)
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
