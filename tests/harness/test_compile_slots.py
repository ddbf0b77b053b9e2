"""The build's compile slots (scripts/compile-slot): compiles of builds started at the same time
together never run more than the slots allow, every one of them runs, and each compile's own exit
status and output come through."""

import os
import signal
import subprocess
import sys

import pytest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))

import hangwatch  # noqa: E402

SLOT = os.path.join(os.path.dirname(os.path.dirname(HERE)), 'scripts', 'compile-slot')

# A stand-in compile: it counts itself in while it runs (under a lock of its own, not a slot's),
# notes the most that ran at once, stays a moment, and counts itself out.
COMPILE = r'''
import fcntl, os, sys, time
where = sys.argv[1]
def change(by):
    with open(os.path.join(where, 'count.lock'), 'w') as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        path = os.path.join(where, 'count')
        now = int(open(path).read()) if os.path.exists(path) else 0
        now += by
        open(path, 'w').write(str(now))
        most = os.path.join(where, 'most')
        if not os.path.exists(most) or int(open(most).read()) < now:
            open(most, 'w').write(str(now))
change(1)
time.sleep(0.3)
change(-1)
open(os.path.join(where, 'done-%d' % os.getpid()), 'w').close()
'''


def env_with(tmp_path, slots):
    return dict(os.environ, VELM_COMPILE_SLOTS=str(slots), VELM_COMPILE_SLOT_DIR=str(tmp_path / 'slots'))


@pytest.mark.parametrize('slots,compiles', [(1, 4), (2, 8), (3, 9)])
def test_compiles_started_at_once_share_the_slots(tmp_path, slots, compiles):
    script = tmp_path / 'compile.py'
    script.write_text(COMPILE)
    env = env_with(tmp_path, slots)
    children = [subprocess.Popen([SLOT, sys.executable, str(script), str(tmp_path)], env=env,
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                for _ in range(compiles)]
    for child in children:
        hangwatch.communicate(child, what='a compile waiting for its slot')
        assert child.returncode == 0
    assert len([n for n in os.listdir(tmp_path) if n.startswith('done-')]) == compiles
    assert 1 <= int((tmp_path / 'most').read_text()) <= slots
    assert (tmp_path / 'count').read_text() == '0'


def test_the_compile_keeps_its_status_and_output(tmp_path):
    run = hangwatch.run([SLOT, sys.executable, '-c', 'import sys; print("out"); print("err", file=sys.stderr); '
                         'sys.exit(3)'], env=env_with(tmp_path, 1), capture_output=True, text=True)
    assert (run.returncode, run.stdout, run.stderr) == (3, 'out\n', 'err\n')


def test_a_slot_folder_that_cannot_be_made_runs_the_compile_at_once(tmp_path):
    blocker = tmp_path / 'file'
    blocker.write_text('')
    env = dict(os.environ, VELM_COMPILE_SLOTS='1', VELM_COMPILE_SLOT_DIR=str(blocker / 'slots'))
    run = hangwatch.run([SLOT, 'true'], env=env, capture_output=True, text=True)
    assert run.returncode == 0, run.stderr


@pytest.mark.parametrize('slots', ['0x', '-1', 'many'])
def test_a_bad_slot_count_is_refused(tmp_path, slots):
    env = dict(env_with(tmp_path, 1), VELM_COMPILE_SLOTS=slots)
    run = hangwatch.run([SLOT, 'true'], env=env, capture_output=True, text=True)
    assert run.returncode == 2 and 'VELM_COMPILE_SLOTS must be a positive whole number' in run.stderr


def ended(pid):
    try:
        with open('/proc/%d/stat' % pid) as f:
            return f.read().rsplit(')', 1)[1].split()[0] == 'Z'
    except FileNotFoundError:
        return True


def test_the_compile_runs_in_a_session_of_its_own(tmp_path):
    run = hangwatch.run([SLOT, sys.executable, '-c', 'import os; print(os.getsid(0), os.getpid())'],
                        env=env_with(tmp_path, 1), capture_output=True, text=True)
    sid, pid = map(int, run.stdout.split())
    assert run.returncode == 0 and sid == pid != os.getsid(0)


@pytest.mark.parametrize('signum', [signal.SIGTERM, signal.SIGINT])
def test_a_stopped_build_stops_its_compile(tmp_path, signum):
    mark = tmp_path / 'pid'
    compile_ = ('import os, time; open(%r + ".tmp", "w").write(str(os.getpid())); '
                'os.rename(%r + ".tmp", %r); time.sleep(3600)' % (str(mark), str(mark), str(mark)))
    slot = subprocess.Popen([SLOT, sys.executable, '-c', compile_], env=env_with(tmp_path, 1))
    hangwatch.wait_until(mark.exists, 'the compile to start')
    pid = int(mark.read_text())
    slot.send_signal(signum)
    hangwatch.communicate(slot, what='the compile slot after a signal')
    # the compile was handed the termination: it ends, and with it its session
    hangwatch.wait_until(lambda: ended(pid), 'the compile to end')
    assert slot.returncode != 0
