"""The test slots (tests/conftest.py, VELM_TEST_SLOT_GB or VELM_TEST_SLOTS): test processes of
runs started at the same time together never run more than the slots allow, every one of them
runs, and one that waits says so."""

import os
import subprocess
import sys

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
    # a process that found every slot taken said that it waits
    waiting = 'waiting for one of the %d test slots of this machine' % slots
    assert any(waiting in err for err in errs) and all(
        err in ('', waiting + '\n') for err in errs), errs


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
