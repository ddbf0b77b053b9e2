"""scripts/timings: ctest's output passes through unchanged, with a table of the entries nearest
their time limits just before ctest's closing summary, which stays last."""

import os
import textwrap

import pytest

import hangwatch

SCRIPT = os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))),
                      'scripts', 'timings')

# name, limit, time in the report, status in the report
ENTRIES = [('layers/test_sweep[1/2]', 600, 450.0, 'run'), ('layers/test_sweep[2/2]', 600, 120.0, 'run'),
           ('runtime/test_generation', 1800, 300.0, 'run'), ('native/test_quick', 120, 119.5, 'fail'),
           ('app/test_broken', 600, 140.0, 'fail'), ('app/test_no_limit', None, 30.0, 'run'),
           ('app/test_skipped', 600, 0.0, 'notrun'),
           # its limit counts from the moment its process held a test slot (TIMEOUT_AFTER_MATCH)
           ('runtime/test_waited', (7200, 1800), 900.0, 'run')] + \
          [('many/test_%02d' % i, 600, float(i), 'run') for i in range(20)]

OUTPUT = (b'Test project /build\n'
          b'    Start 1: layers/test_sweep[1/2]\n'
          b'1/3 Test #1: layers/test_sweep[1/2] ....   Passed  450.00 sec\n'
          b'\xff not text from a test \xfe\n'
          b'\n'
          b'93% tests passed, 2 tests failed out of 27\n'
          b'\n'
          b'Total Test time (real) = 451.00 sec\n'
          b'\n'
          b'The following tests FAILED:\n'
          b'\t  4 - native/test_quick (Timeout)\n'
          b'Errors while running CTest\n')


@pytest.fixture
def build(tmp_path):
    source = tmp_path / 'source'
    source.mkdir()
    lines = ['cmake_minimum_required(VERSION 3.18)', 'cmake_policy(SET CMP0110 NEW)', 'project(t NONE)',
             'enable_testing()']
    for name, limit, _, _ in ENTRIES:
        lines.append('add_test(NAME "%s" COMMAND true)' % name)
        if isinstance(limit, tuple):
            lines.append('set_tests_properties("%s" PROPERTIES TIMEOUT %d TIMEOUT_AFTER_MATCH "%d;took")'
                         % ((name,) + limit))
        elif limit:
            lines.append('set_tests_properties("%s" PROPERTIES TIMEOUT %d)' % (name, limit))
    (source / 'CMakeLists.txt').write_text('\n'.join(lines) + '\n')
    hangwatch.run(['cmake', '-S', str(source), '-B', str(tmp_path / 'build')], check=True, capture_output=True)
    cases = ''.join('<testcase name="%s" classname="%s" time="%s" status="%s">%s<system-out/></testcase>\n'
                    % (n, n, t, s, '<failure message=""/>' if s == 'fail' else '') for n, _, t, s in ENTRIES)
    (tmp_path / 'junit.xml').write_text('<?xml version="1.0" encoding="UTF-8"?>\n<testsuite tests="%d">\n%s'
                                        '</testsuite>\n' % (len(ENTRIES), cases))
    return tmp_path


def run(build, report):
    r = hangwatch.run([SCRIPT, str(build / 'build'), str(report)], input=OUTPUT, capture_output=True)
    assert r.returncode == 0, r.stderr
    return r.stdout


def test_the_table_comes_before_the_summary_ranked_by_share_of_the_limit(build):
    out = run(build, build / 'junit.xml')
    head, summary = OUTPUT.split(b'93% tests passed')
    # what ctest printed is all there, its closing summary last
    assert out.startswith(head) and out.endswith(b'93% tests passed' + summary)
    table = out[len(head):-len(b'93% tests passed' + summary)].decode().splitlines()
    assert table[0].startswith('Slowest of 27 tests') and '(3 above 25% of the limit)' in table[0]
    rows = [line.split() for line in table[2:] if line.strip()]
    names = [row[6] for row in rows]
    # the share of the limit orders them: 99.6 %, 75 %, 50 %, 23 %, 20 %, 17 % ...
    assert names[:6] == ['native/test_quick', 'layers/test_sweep[1/2]', 'runtime/test_waited',
                         'app/test_broken', 'layers/test_sweep[2/2]', 'runtime/test_generation']
    assert rows[0][:7] == ['119.5', 's', '120', 's', '100%', 'timeout', 'native/test_quick']
    assert rows[1][:7] == ['450.0', 's', '600', 's', '75%', 'passed', 'layers/test_sweep[1/2]']
    assert rows[2][:7] == ['900.0', 's', '1800', 's', '50%', 'passed', 'runtime/test_waited']
    assert [name for name, row in zip(names, rows) if 'above' in row] == names[:3]
    assert rows[3][5] == 'failed'
    # an entry with no limit has no share; one that did not run is left out
    assert 'app/test_skipped' not in names and len(rows) == 15


def test_the_test_runs_log_is_kept(build):
    # scripts/sanitize searches the run's log for sanitizer reports after the table is made
    log = build / 'build' / 'Testing' / 'Temporary' / 'LastTest.log'
    log.parent.mkdir(parents=True, exist_ok=True)
    log.write_bytes(b'ERROR: AddressSanitizer: heap-use-after-free in a test that passed\n')
    out = run(build, build / 'junit.xml')
    assert b'Slowest of 27 tests' in out
    assert log.read_bytes() == b'ERROR: AddressSanitizer: heap-use-after-free in a test that passed\n'


def test_without_a_report_the_output_is_kept_whole(build):
    out = run(build, build / 'missing.xml')
    head, summary = OUTPUT.split(b'93% tests passed')
    assert out.startswith(head) and out.endswith(b'93% tests passed' + summary)
    assert b'timings: no table' in out
