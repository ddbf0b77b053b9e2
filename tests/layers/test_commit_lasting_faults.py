"""A disk that fails from the Nth call of a commit on (every kind of call, renames too), for every
N the commit makes, on a plain disk and on an exFAT stick (no hard links there): the answer and
the file agree, and a retry applies the edits once. Read back with osgeo.ogr."""

import json
import os
import shutil
from concurrent.futures import ThreadPoolExecutor

import pytest

import faultinject
import fsmounts
from test_commit_file_systems import make_data, rows
from velm._core import VlmVectorLayer


@pytest.fixture(scope='module')
def lib():
    return faultinject.shim_or_skip()


# With the disk failing from the Nth call on (every kind of call, renames too), the answer and the
# file agree: True is a file that holds the commit (now, or once the next opening completes it),
# False one that does not; with the fault gone a retry applies the edits once.
SWEEP = faultinject.ARM + r'''
import json, os, sys
from velm._core import VlmFeature, VlmGeometry, VlmPointXY, VlmVectorLayer
import faultinject as fi

path = sys.argv[1]
layer = VlmVectorLayer(path, 'data', 'ogr')
assert layer.isValid()
assert layer.startEditing()
by_n = {f['n']: f.id() for f in layer.getFeatures()}
f = VlmFeature(layer.fields())
f.setAttributes([100, 'added'])
f.setGeometry(VlmGeometry.fromPointXY(VlmPointXY(100, -100)))
assert layer.addFeature(f)
assert layer.deleteFeatures([by_n[1]])
arm()
ok = layer.commitChanges()
out = {'ok': ok, 'errors': list(layer.commitErrors())}
fi.arm(fi.loaded(), 0)
if not ok:
    out['modified'] = layer.isModified()
    out['retry'] = layer.commitChanges()
    out['retry_errors'] = list(layer.commitErrors())
print(json.dumps(out), flush=True)
'''

AFTER = [(0, 'feature 0', 0.0, 0.0), (2, 'feature 2', 2.0, 4.0), (3, 'feature 3', 3.0, 6.0),
         (4, 'feature 4', 4.0, 8.0), (100, 'added', 100.0, -100.0)]


@pytest.mark.parametrize('fmt,where', [('shp', 'disk'), ('geojson', 'disk'), ('shp', 'stick')])
def test_a_lasting_fault_at_any_step_never_makes_a_retry_apply_the_edits_twice(tmp_path, lib, fmt, where):
    def sweep(root):
        base = make_data(os.path.join(root, 'base'), fmt)
        before = rows(base)

        def one(n):
            folder = os.path.join(root, 'n%d' % n)
            shutil.copytree(os.path.dirname(base), folder)
            path = os.path.join(folder, os.path.basename(base))
            env = {'PYTHONPATH': os.pathsep.join([os.environ.get('PYTHONPATH', ''), os.path.dirname(faultinject.__file__)])}
            r = faultinject.run(lib, SWEEP, path=folder + '/', args=(path,), n=n, sticky=True, error='EIO',
                                armed=False, env=env)
            assert r.returncode == 0 and r.stdout.strip(), r.stderr[-3000:]
            return n, path, json.loads(r.stdout.strip().splitlines()[-1]), r.count

        _, _, out, total = one(0)
        assert out['ok'] and total > 0, out
        with ThreadPoolExecutor(max_workers=4) as pool:
            results = list(pool.map(one, range(1, total + 1)))
        for n, path, out, _ in results:
            where_ = (fmt, n, out)
            # opened again (the fault gone): what the answers said, the addition once, the deletion once
            assert out['ok'] or out['retry'], where_
            assert VlmVectorLayer(path, 'again', 'ogr').isValid()
            assert rows(path) == AFTER, where_
            listing = sorted(os.listdir(os.path.dirname(path)))
            assert not [x for x in listing if x.startswith('.')], (where_, listing)
        return before

    if where == 'disk':
        sweep(str(tmp_path))
    else:
        with fsmounts.mount('exfat', str(tmp_path / 'stick')) as stick:
            sweep(stick)
