"""Every reader of a layer's features, other than the iterators themselves, passes on a read that
fails after the layer opened (another program locks the GeoPackage with a write in progress; the
device fails): through its own answer where it has one (false, an error code, a message naming
the reason), otherwise through the layer's raiseError and the message log, naming the layer and
the reason. None answers as if the layer were empty or whole, and each answers whole once the file
reads again. Each case runs in a child of its own (reader_failure_child.py); a lock is waited for
by GDAL's busy wait, which nothing lowers, so the children of all cases run side by side,
started once for the file."""

import concurrent.futures
import json
import os
import subprocess

import pytest

import faultinject

HERE = os.path.dirname(os.path.abspath(__file__))
COUNT = 100

READERS = ['aggregate_sum', 'aggregate_count', 'unique_values', 'histogram', 'spatial_index', 'cache',
           'select_all', 'legend_counts', 'virtual_layer', 'dxf', 'attribute_table', 'atlas', 'atlas_files']
FAILURES = ['lock', 'io']
REASONS = {'lock': ('locked',), 'io': ('malformed', 'I/O')}
# where each reader puts the reason: its answer's message (an invalid layer's error, an export's
# error), the message log beside an error code, or, for the readers whose answer is only false,
# a count or a list, the layer's raiseError signal and the message log
CHANNELS = {'virtual_layer': 'message', 'atlas': 'message', 'atlas_files': 'message', 'dxf': 'log'}


SOURCES = ['points', 'countries']
COUNTRIES = os.path.join(os.path.dirname(HERE), 'realdata', 'data', 'countries-110m.json')


def make_gpkg(path, source):
    """Layer "pts" of a GeoPackage as ogr2ogr writes it, with an integer field n: 100 points
    (from a CSV, n = 0 .. 99), or the 177 countries of the real data (n their numeric code)."""
    if source == 'countries':
        subprocess.run(['ogr2ogr', '-f', 'GPKG', path, COUNTRIES, '-nln', 'pts', '-a_srs', 'EPSG:4326',
                        '-nlt', 'MULTIPOLYGON', '-sql', 'SELECT name, CAST(id AS integer) AS n FROM countries'],
                       check=True, capture_output=True)
        return
    csv = path + '.csv'
    with open(csv, 'w') as f:
        f.write('n,x,y\n' + ''.join('%d,%d,%d\n' % (i, i % 10, i // 10) for i in range(COUNT)))
    subprocess.run(['ogr2ogr', '-f', 'GPKG', path, csv, '-nln', 'pts', '-a_srs', 'EPSG:4326',
                    '-oo', 'X_POSSIBLE_NAMES=x', '-oo', 'Y_POSSIBLE_NAMES=y', '-oo', 'AUTODETECT_TYPE=YES'],
                   check=True, capture_output=True)


def run_case(lib, folder, source, reader, failure):
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, 'pts.gpkg')
    make_gpkg(path, source)
    out = os.path.join(folder, {'atlas': 'out.pdf', 'atlas_files': 'pages'}.get(reader, 'out.dxf'))
    script = ('import sys\nsys.path[:0] = [%r, %r]\nimport reader_failure_child as child\nchild.main(*sys.argv[1:5])\n'
              % (HERE, os.path.dirname(HERE)))
    # an I/O error: every read of the file fails once the child armed the fault
    r = faultinject.run(lib, script, path=path, calls='read', n=1 if failure == 'io' else 0, error='EIO',
                        sticky=True, armed=False, args=(reader, failure, path, out),
                        env={'QT_QPA_PLATFORM': 'offscreen'})
    if r.returncode != 0:
        return {'crashed': r.stderr[-3000:]}
    return json.loads(r.stdout.strip().splitlines()[-1])


@pytest.fixture(scope='module')
def outcomes(tmp_path_factory):
    """Runs every case at once, each in its own child with its own copy of the file."""
    lib = faultinject.shim_or_skip()
    base = tmp_path_factory.mktemp('readers')
    cases = [(source, reader, failure) for source in SOURCES for reader in READERS for failure in FAILURES]
    # the children mostly wait (on the lock, for its busy wait to end): all side by side
    with concurrent.futures.ThreadPoolExecutor(max_workers=len(cases)) as pool:
        futures = {case: pool.submit(run_case, lib, str(base / ('%s-%s-%s' % case)), *case) for case in cases}
        return {case: future.result() for case, future in futures.items()}


@pytest.mark.parametrize('failure', FAILURES)
@pytest.mark.parametrize('reader', READERS)
@pytest.mark.parametrize('source', SOURCES)
def test_a_reader_of_a_layer_that_cannot_be_read_says_so(outcomes, source, reader, failure):
    result = outcomes[(source, reader, failure)]
    assert 'crashed' not in result, result.get('crashed')
    answer = result['answer']
    # no answer as if the layer were read whole, nor as if it were empty
    assert not result['whole'], result
    named = [m for m in [result['message']] + result['raised'] + result['logged']
             if 'pts' in m and any(reason in m for reason in REASONS[failure])]
    assert named, 'the reason, naming the layer, reached nobody: %r' % result
    channel = CHANNELS.get(reader, 'layer')
    if channel == 'message':
        assert 'pts' in result['message'] and any(reason in result['message'] for reason in REASONS[failure]), result
    else:
        assert any('pts' in m for m in result['logged']), result
    if channel == 'layer':
        assert any('pts' in m for m in result['raised']), result
    checks = {
        'aggregate_sum': lambda: answer['ok'] is False and answer['value'] is None,
        'aggregate_count': lambda: answer['ok'] is False and answer['value'] is None,
        'unique_values': lambda: answer['values'] == 0,
        'histogram': lambda: answer['ok'] is False,
        'spatial_index': lambda: answer['ids'] == 0,
        'cache': lambda: answer['full'] is False,
        # the selection made before stays as it was
        'select_all': lambda: answer['kept'] and answer['selected'] == 1,
        # not counted: no count of 0 per symbol
        'legend_counts': lambda: answer['count'] == -1,
        'virtual_layer': lambda: not answer['valid'] or answer['count'] in (None, -1),
        # an error code, and no drawing of the features that could be read
        'dxf': lambda: answer['code'] != 0 and not answer['written'],
        'attribute_table': lambda: answer['rows'] == 0,
        'atlas': lambda: answer['code'] != 0 and not answer['written'],
        'atlas_files': lambda: answer['code'] != 0 and not answer['written'],
    }
    assert checks[reader](), result
    # once the file reads again, the same reader gives the whole answer
    assert result['recovered'], result
