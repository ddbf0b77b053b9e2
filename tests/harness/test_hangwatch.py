"""hangwatch: a child or a wait hangs by the processor time it used or by staying blocked without
progress, never by the clock: a child stopped for a while or starved of processors is slow and
ends normally, a busy or blocked one is stopped and named by its step. The sweeps judge their
children with it."""

import os
import subprocess
import sys
import textwrap
import threading
import time

import pytest

import hangwatch

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), 'runtime'))
import test_handed_out_objects  # noqa: E402

PYTHON = sys.executable
# the limits of the tests (seconds): a slowed step lasts several times the blocked limit
LIMIT = 1.5
SLOW = 4 * LIMIT

# Slows the process `pid` down for `seconds`: stopped all the time ("stop"), or running one
# tenth of the time ("starve"). The slower is a descendant of the child, as a load would not be:
# its sleeping must not count as the child's progress either.
SLOWER = """
import os, signal, sys, time
pid, how, seconds = int(sys.argv[1]), sys.argv[2], float(sys.argv[3])
end = time.monotonic() + seconds
while time.monotonic() < end:
    os.kill(pid, signal.SIGSTOP)
    time.sleep(seconds if how == "stop" else 0.09)
    os.kill(pid, signal.SIGCONT)
    time.sleep(0.01)
os.kill(pid, signal.SIGCONT)
"""

# A sweep child as the sweeps run it: argv[1] is the step to start after, the other arguments
# say what each step does. Each step is announced, and its outcome printed after it.
CHILD = """
import os, subprocess, sys, threading, time
SLOWER, SLOW = %r, %r
start, kinds = int(sys.argv[1]), sys.argv[2:]
for n, kind in enumerate(kinds, 1):
    if n <= start:
        continue
    print("STEP %%d %%d-%%s" %% (n, n, kind), flush=True)
    if kind in ("stop", "starve"):
        subprocess.Popen([sys.executable, "-c", SLOWER, str(os.getpid()), kind, str(SLOW)])
        # work that takes longer than the blocked limit when slowed
        end = time.process_time() + 0.3
        while time.process_time() < end:
            pass
    elif kind == "busy":
        while True:
            pass
    elif kind == "blocked":
        threading.Event().wait()
    elif kind == "busy grandchild":
        subprocess.run([sys.executable, "-c", "while True: pass"])
    print("OUT %%d plain" %% n, flush=True)
print("DONE", flush=True)
""" % (SLOWER, SLOW)

def python(code):
    return [PYTHON, '-c', textwrap.dedent(code)]


def step_of(line):
    return line.split(' ', 1)[1] if line.startswith('STEP ') else None


def test_a_child_runs_as_subprocess_runs_it():
    r = hangwatch.run(python("""
        import sys
        data = sys.stdin.read()
        print(data.upper()); print("to stderr", file=sys.stderr); sys.exit(3)
        """), input='given', capture_output=True, text=True)
    assert (r.returncode, r.stdout, r.stderr) == (3, 'GIVEN\n', 'to stderr\n')
    r = hangwatch.run(python('print("bytes")'), stdout=subprocess.PIPE)
    assert (r.stdout, r.stderr) == (b'bytes\n', None)
    with pytest.raises(subprocess.CalledProcessError):
        hangwatch.run(python('raise SystemExit(1)'), check=True)


@pytest.mark.parametrize('own_preexec', [False, True])
def test_a_child_runs_under_the_backstop_limits(own_preexec):
    # its processor time and core file are limited from its start, and a caller's own
    # preexec_fn still runs
    r = hangwatch.run(python("""
        import os, resource
        print(resource.getrlimit(resource.RLIMIT_CPU), resource.getrlimit(resource.RLIMIT_CORE),
              os.environ.get("MARK"), os.getsid(0) == os.getpid())
        """), capture_output=True, text=True, cpu=50,
        preexec_fn=(lambda: os.environ.__setitem__('MARK', 'set')) if own_preexec else None)
    assert r.returncode == 0, r.stderr
    assert r.stdout.split() == ['(80,', '90)', '(0,', '0)', 'set' if own_preexec else 'None',
                                'True']


# where an armed hook leaves a mark when Python runs in a forked child
_FORK_MARK = []
os.register_at_fork(after_in_child=lambda: _FORK_MARK and open(_FORK_MARK[0], 'w').close())


def test_the_forked_child_runs_no_python_before_its_program(tmp_path):
    # Python code run between the fork and the exec can deadlock in the child of a threaded
    # test, on a lock (the sanitizer's allocator's) another thread held at the fork
    mark = tmp_path / 'ran python'
    _FORK_MARK.append(str(mark))
    try:
        r = hangwatch.run(python('print("started")'), capture_output=True, text=True)
    finally:
        _FORK_MARK.clear()
    assert r.stdout == 'started\n' and not mark.exists()
    # the mark does show where Python runs in the child
    _FORK_MARK.append(str(mark))
    try:
        subprocess.run([PYTHON, '-c', 'pass'], preexec_fn=lambda: None, check=True)
    finally:
        _FORK_MARK.clear()
    assert mark.exists()


@pytest.mark.parametrize('code, reason', [
    ('print("STEP load"); print("STEP spin", flush=True)\nwhile True: pass', 'processor time'),
    # the grandchild's processor time counts as the child's
    ('import subprocess, sys\nprint("STEP spin", flush=True)\n'
     'subprocess.run([sys.executable, "-c", "while True: pass"])', 'processor time'),
    # and so does that of a grandchild in a session of its own
    ('import subprocess, sys\nprint("STEP spin", flush=True)\n'
     'subprocess.run([sys.executable, "-c", "while True: pass"], start_new_session=True)',
     'processor time'),
    ('import threading\nprint("STEP spin", flush=True)\nthreading.Event().wait()', 'blocked'),
    # a child blocked on its own child, which is blocked too
    ('import subprocess, sys\nprint("STEP spin", flush=True)\n'
     'subprocess.run([sys.executable, "-c", "import time; time.sleep(3600)"])', 'blocked'),
])
def test_a_hung_child_is_stopped_and_its_step_named(code, reason):
    start = time.monotonic()
    with pytest.raises(hangwatch.Hang) as e:
        hangwatch.run([PYTHON, '-c', code], capture_output=True, text=True, cpu=LIMIT,
                      idle=LIMIT, step=step_of)
    assert e.value.step == 'spin' and reason in e.value.reason, str(e.value)
    assert str(e.value).startswith('hung in step spin: ')
    assert e.value.stdout.endswith('STEP spin\n')
    # the whole session went with it: nothing of it is left running
    assert time.monotonic() - start < 600


def test_processor_time_of_one_step_is_judged_alone():
    # four steps of 0.6 s of processor time each: more than the limit of a step in all
    code = ('import time\nfor n in range(4):\n    print("STEP", n, flush=True)\n'
            '    end = time.process_time() + 0.6\n    while time.process_time() < end: pass\n')
    r = hangwatch.run([PYTHON, '-c', code], capture_output=True, text=True, cpu=60, step_cpu=1.2,
                      idle=LIMIT, step=step_of)
    assert r.returncode == 0 and r.stdout.count('STEP') == 4
    with pytest.raises(hangwatch.Hang) as e:
        hangwatch.run([PYTHON, '-c', code], capture_output=True, text=True, cpu=1.2, idle=LIMIT,
                      step=step_of)
    assert 'in all' in e.value.reason


@pytest.mark.parametrize('how', ['stop', 'starve'])
def test_a_slowed_child_is_not_hung(how):
    # stopped or starved for four times the blocked limit, on a machine that may be busy too
    code = ('import os, subprocess, sys, time\nprint("STEP slowed", flush=True)\n'
            'subprocess.Popen([sys.executable, "-c", %r, str(os.getpid()), %r, "%s"])\n'
            'end = time.process_time() + 0.3\nwhile time.process_time() < end: pass\n'
            'print("done")' % (SLOWER, how, SLOW))
    start = time.monotonic()
    r = hangwatch.run([PYTHON, '-c', code], capture_output=True, text=True, cpu=30, idle=LIMIT,
                      step=step_of)
    assert r.returncode == 0 and r.stdout.endswith('done\n'), r
    if how == 'stop':
        assert time.monotonic() - start > SLOW


def test_a_wait_hangs_when_nothing_it_waits_for_runs():
    assert hangwatch.wait_until(lambda: False, idle=LIMIT) is False
    with pytest.raises(hangwatch.Hang) as e:
        hangwatch.wait_event(threading.Event(), 'the answer', idle=LIMIT)
    assert e.value.step == 'the answer' and 'blocked' in e.value.reason
    # a worker that spins forever is busy, however long it is given
    stop = threading.Event()
    spinner = threading.Thread(target=lambda: [None for _ in iter(stop.is_set, True)])
    spinner.start()
    try:
        with pytest.raises(hangwatch.Hang) as e:
            hangwatch.wait_event(threading.Event(), 'the spinner', cpu=LIMIT, idle=LIMIT)
        assert 'processor time' in e.value.reason
    finally:
        stop.set()
        spinner.join()


def test_a_wait_for_a_slow_worker_is_not_hung():
    # a worker that computes (or waits for a processor) longer than the blocked limit
    done = threading.Event()

    def work():
        end = time.monotonic() + 2 * LIMIT
        while time.monotonic() < end:
            pass
        done.set()
    worker = threading.Thread(target=work)
    worker.start()
    assert hangwatch.wait_event(done, 'the worker', idle=LIMIT, cpu=60)
    assert hangwatch.join(worker, 'the worker', idle=LIMIT)


@pytest.fixture
def limits(monkeypatch):
    # the limits of a sweep's steps made short; raising=False: the sweep may have other limits
    for name, value in (('STEP_CPU', LIMIT), ('STEP_IDLE', LIMIT), ('CHILD_TIMEOUT', SLOW - 2)):
        monkeypatch.setattr(test_handed_out_objects, name, value, raising=False)


def sweep(tmp_path, kinds):
    child = tmp_path / 'child.py'
    child.write_text(CHILD)
    return test_handed_out_objects.sweep_batch(kinds, tmp_path, str(child))


def test_a_slowed_sweep_child_is_no_fault(tmp_path, limits):
    outcomes, faults, steps = sweep(tmp_path, ['quick', 'stop', 'quick', 'starve', 'quick'])
    assert faults == []
    assert outcomes['plain'] == 5 and len(steps) == 5


def test_a_hung_sweep_child_is_a_fault_of_its_step(tmp_path, limits):
    outcomes, faults, steps = sweep(tmp_path, ['quick', 'busy', 'quick', 'blocked', 'busy grandchild',
                                               'quick'])
    # each hung step is named; the sweep goes on after it
    assert [f.split(':', 1)[0] for f in faults] == ['2-busy', '4-blocked', '5-busy grandchild']
    assert all('timeout' in f for f in faults), faults
    assert outcomes['plain'] == 3 and sorted(steps) == ['1-quick', '3-quick', '6-quick']


def test_a_child_given_child_env_imports_hangwatch_from_elsewhere(tmp_path, monkeypatch):
    # a relative entry of the path keeps naming the same folder from the child's directory
    (tmp_path / 'mine').mkdir()
    (tmp_path / 'mine' / 'own.py').write_text('WHO = "own"\n')
    (tmp_path / 'elsewhere').mkdir()
    monkeypatch.chdir(tmp_path)
    env = hangwatch.child_env(dict(os.environ, PYTHONPATH='mine'))
    done = hangwatch.run([PYTHON, '-c', 'import hangwatch, own; print(hangwatch.__file__, own.WHO)'],
                         env=env, cwd=str(tmp_path / 'elsewhere'), capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    path, who = done.stdout.split()
    assert os.path.samefile(path, hangwatch.__file__) and who == 'own'
    assert hangwatch.child_env(env)['PYTHONPATH'] == env['PYTHONPATH']
