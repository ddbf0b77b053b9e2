"""The test slots (tests/conftest.py, VELM_TEST_SLOT_GB or VELM_TEST_SLOTS): test processes of
runs started at the same time together never run more than the slots allow, every one of them
runs in the order they came to wait, one that waits says so, and the time it waited is not
counted against its CTest entry's limit (cmake/TestLimits.cmake)."""

import fcntl
import os
import re
import shutil
import subprocess
import sys
import time

import pytest

HERE = os.path.dirname(os.path.abspath(__file__))
TESTS = os.path.dirname(HERE)
sys.path.insert(0, TESTS)

import hangwatch  # noqa: E402

sys.path.insert(0, HERE)
from test_compile_slots import COMPILE  # noqa: E402

# A stand-in test process: it loads the suite's conftest (which takes a slot), then counts itself
# as the compile slots' stand-in compile does.
TEST_PROCESS = 'import sys\nsys.path.insert(0, %r)\nimport conftest\n' % TESTS + COMPILE
ROOT = os.path.dirname(TESTS)
TOOK = re.compile(r'^took test slot ([0-9]+) of ([0-9]+)$')


def env_with(tmp_path, **given):
    env = {k: v for k, v in os.environ.items()
           if k not in ('VELM_OWN_SESSION', 'VELM_TEST_SLOTS', 'VELM_TEST_SLOT_GB')}
    env.update(VELM_TEST_SLOT_DIR=str(tmp_path / 'slots'), **given)
    return env


@pytest.mark.parametrize('slots,processes', [(1, 4), (3, 9)])
def test_test_processes_started_at_once_share_the_slots(tmp_path, slots, processes):
    script = tmp_path / 'process.py'
    script.write_text(TEST_PROCESS)
    env = env_with(tmp_path, VELM_TEST_SLOTS=str(slots))
    children = [subprocess.Popen([sys.executable, str(script), str(tmp_path)], env=env,
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
                for _ in range(processes)]
    errs = []
    for child in children:
        errs.append(hangwatch.communicate(child, what='a test process waiting for its slot')[1])
        assert child.returncode == 0, errs[-1]
    assert len([n for n in os.listdir(tmp_path) if n.startswith('done-')]) == processes
    assert 1 <= int((tmp_path / 'most').read_text()) <= slots
    assert (tmp_path / 'count').read_text() == '0'
    # each process said which slot it took; one that found every slot taken said first that
    # it waits
    waiting = 'waiting for one of the %d test slots of this machine' % slots
    for err in errs:
        lines = err.splitlines()
        took = TOOK.match(lines[-1])
        assert took and 1 <= int(took.group(1)) <= slots and took.group(2) == str(slots), errs
        assert lines[:-1] in ([], [waiting]), errs
    assert any(waiting in err for err in errs), errs


def _hold_slot(tmp_path, k=0):
    (tmp_path / 'slots').mkdir(exist_ok=True)
    held = open(tmp_path / 'slots' / ('slot%d' % k), 'ab')
    fcntl.flock(held, fcntl.LOCK_EX)
    return held


def test_a_process_that_waits_goes_before_one_started_later(tmp_path):
    # a process that a run starts just as the slot comes free must not take it from one that
    # has waited for it
    script = tmp_path / 'process.py'
    script.write_text('import sys\nsys.path.insert(0, %r)\nimport conftest\n'
                      'with open(sys.argv[1], "a") as f:\n    f.write(sys.argv[2] + "\\n")\n'
                      % TESTS)
    order = tmp_path / 'order'
    env = env_with(tmp_path, VELM_TEST_SLOTS='1')
    held = _hold_slot(tmp_path)
    first = subprocess.Popen([sys.executable, str(script), str(order), 'first'], env=env,
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    # the first process waits: the slot is held
    assert hangwatch.readline(first, what='the first process') == (
        'waiting for one of the 1 test slots of this machine\n')
    held.close()
    later = subprocess.Popen([sys.executable, str(script), str(order), 'later'], env=env,
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    for child, what in ((first, 'the process that waited'), (later, 'the later process')):
        out = hangwatch.communicate(child, what=what)[0]
        assert child.returncode == 0, out
    assert order.read_text() == 'first\nlater\n'


CTEST_PROJECT = """cmake_minimum_required(VERSION 3.16)
project(slots LANGUAGES NONE)
enable_testing()
include(%(root)s/cmake/TestLimits.cmake)
add_test(NAME entry COMMAND %(python)s %(script)s)
velm_test_limit(entry SECONDS %(limit)d)
"""
LIMIT = 10


@pytest.mark.parametrize('sanitize, held, hangs, outcome', [
    # it waits for longer than its limit, then ends at once: the wait counts only where the
    # slots are in force (the sanitized build)
    ('ON', True, False, 'Passed'),
    ('OFF', True, False, 'Timeout'),
    # it takes a slot at once, then hangs: its limit holds from the slot on
    ('ON', False, True, 'Timeout'),
])
def test_the_wait_for_a_slot_is_not_counted_against_the_entry(tmp_path, sanitize, held, hangs,
                                                             outcome):
    if shutil.which('ctest') is None or shutil.which('cmake') is None:
        pytest.skip('needs cmake and ctest')
    script = tmp_path / 'entry.py'
    script.write_text('import sys, time\nsys.path.insert(0, %r)\nimport conftest\n%s'
                      % (TESTS, 'time.sleep(3600)\n' if hangs else ''))
    source, build = tmp_path / 'project', tmp_path / 'build'
    source.mkdir()
    (source / 'CMakeLists.txt').write_text(CTEST_PROJECT % dict(
        root=ROOT, python=sys.executable, script=script, limit=LIMIT))
    configure = hangwatch.run(['cmake', '-S', str(source), '-B', str(build),
                               '-DVELM_SANITIZE=' + sanitize, '-DVELM_TEST_SLOT_WAIT=600'],
                              capture_output=True, text=True)
    assert configure.returncode == 0, configure.stdout + configure.stderr
    slot = _hold_slot(tmp_path) if held else None
    ctest = subprocess.Popen(['ctest', '--output-on-failure'], cwd=build,
                             env=env_with(tmp_path, VELM_TEST_SLOTS='1'),
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if held:
        # once the entry waits (it holds the queue), keep the slot past the entry's own limit
        queue = tmp_path / 'slots' / 'queue'
        with open(queue, 'ab') as q:
            assert hangwatch.wait_child(ctest, lambda: _locked(q), what='the entry'), \
                ctest.communicate()[0]
        time.sleep(LIMIT + 3)
        slot.close()
    out = hangwatch.communicate(ctest, what='ctest')[0]
    line = next((l for l in out.splitlines() if 'Test #1: entry' in l), out)
    assert outcome in line, out
    # CTest's time of the entry counts from the slot: the wait is not in it
    assert float(re.search(r'([0-9.]+) sec', line).group(1)) < LIMIT + 3, out


def _locked(f):
    try:
        fcntl.flock(f, fcntl.LOCK_EX | fcntl.LOCK_NB)
    except BlockingIOError:
        return True
    fcntl.flock(f, fcntl.LOCK_UN)
    return False


def test_the_slot_count_follows_the_memory(tmp_path, monkeypatch):
    import conftest
    with open('/proc/meminfo') as f:
        total_kb = next(int(line.split()[1]) for line in f if line.startswith('MemTotal:'))
    three_quarters_gb = total_kb * 3 / 4 / (1024 * 1024)
    monkeypatch.delenv('VELM_TEST_SLOTS', raising=False)
    for size, slots in ((three_quarters_gb / 3.5, 3), (three_quarters_gb * 2, 1)):
        monkeypatch.setenv('VELM_TEST_SLOT_GB', repr(size))
        assert conftest._slot_count() == slots
    monkeypatch.setenv('VELM_TEST_SLOTS', '5')
    assert conftest._slot_count() == 5
    # with neither set, a test process takes no slot
    run = hangwatch.run([sys.executable, '-c', 'import sys; sys.path.insert(0, %r); import conftest; '
                         'print(conftest._TEST_SLOT)' % TESTS],
                        env=env_with(tmp_path), capture_output=True, text=True)
    assert (run.returncode, run.stdout) == (0, 'None\n'), run.stderr
    assert not (tmp_path / 'slots').exists()


@pytest.mark.parametrize('given, message', [
    ({'VELM_TEST_SLOTS': '0'}, 'VELM_TEST_SLOTS must be a positive whole number'),
    ({'VELM_TEST_SLOTS': 'many'}, 'VELM_TEST_SLOTS must be a positive whole number'),
    ({'VELM_TEST_SLOT_GB': 'two'}, 'VELM_TEST_SLOT_GB must be a number of gigabytes'),
])
def test_a_bad_slot_setting_is_refused(tmp_path, given, message):
    run = hangwatch.run([sys.executable, '-c', 'import sys; sys.path.insert(0, %r); import conftest'
                         % TESTS], env=env_with(tmp_path, **given), capture_output=True, text=True)
    assert run.returncode != 0 and message in run.stderr


def test_a_slot_folder_that_cannot_be_made_runs_at_once(tmp_path):
    blocker = tmp_path / 'file'
    blocker.write_text('')
    env = dict(env_with(tmp_path, VELM_TEST_SLOTS='1'), VELM_TEST_SLOT_DIR=str(blocker / 'slots'))
    run = hangwatch.run([sys.executable, '-c', 'import sys; sys.path.insert(0, %r); import conftest; '
                         'print(conftest._TEST_SLOT)' % TESTS], env=env, capture_output=True,
                        text=True)
    assert (run.returncode, run.stdout) == (0, 'None\n'), run.stderr
