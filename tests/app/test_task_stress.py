"""Many short Python tasks with random dependencies, sub-tasks and cancellations: every
task ends in a final state, nothing crashes, several rounds in a row; and a script that
exits with tasks still running shuts down cleanly."""

import random
import sys
import textwrap
import threading
import time

import pytest

import hangwatch

from velm._core import VlmTask, VlmTaskManager
from taskutil import qapp, process_until  # noqa: F401

FINAL = (VlmTask.Complete, VlmTask.Terminated)


class Short(VlmTask):
    def __init__(self, n, rng):
        super().__init__('task %d' % n)
        self.n = n
        self.fail = rng.random() < 0.1
        self.spin = rng.randint(0, 200)

    def run(self):
        total = 0
        for i in range(self.spin):
            if self.isCanceled():
                return False
            total += i
            if i % 50 == 0:
                self.setProgress(i / 2)
        return not self.fail


@pytest.mark.parametrize('round_', range(5))
def test_stress(qapp, round_):
    rng = random.Random(round_)
    manager = VlmTaskManager()
    final = {}
    manager.statusChanged.connect(lambda i, s: final.__setitem__(i, s) if s in FINAL else None)
    deleted = set()
    manager.taskAboutToBeDeleted.connect(deleted.add)
    finished_calls = []

    ids = []
    for n in range(200):
        t = Short(n, rng)
        t.finished = lambda result, n=n: finished_calls.append((n, result))
        if rng.random() < 0.1:
            t.addSubTask(Short(1000 + n, rng), [], rng.choice([VlmTask.SubTaskIndependent, VlmTask.ParentDependsOnSubTask]))
        # only tasks still managed can be named as dependencies
        recent = ids[-20:]
        deps = [manager.task(i) for i in rng.sample(recent, k=min(len(recent), rng.randint(0, 3)))]
        deps = [d for d in deps if d is not None]
        tid = manager.addTask(VlmTaskManager.TaskDefinition(t, deps), priority=rng.randint(0, 3))
        assert tid > 0
        ids.append(tid)
        if rng.random() < 0.15:
            victim = rng.choice(ids)
            victim_task = manager.task(victim)
            if victim_task is not None:
                victim_task.cancel()
        if n % 25 == 0:
            qapp.processEvents()

    assert process_until(lambda: deleted >= set(ids)), \
        '%d tasks left' % len(set(ids) - deleted)
    assert set(final) >= set(ids)
    assert manager.count() == 0
    assert len(finished_calls) == 200
    assert {n for n, _ in finished_calls} == set(range(200))


def test_dependents_of_a_failed_task_cancelled_from_two_threads(qapp):
    """The worker that ran a failed task cancels the tasks that depend on it, and so does the
    manager's thread as soon as it hears of the first cancel. A slot that runs on the worker
    during its first cancel holds it there while the manager's thread cancels and deletes the
    other dependents: the worker must not touch them afterwards."""
    from PyQt5.QtCore import Qt
    main = threading.main_thread()
    held = threading.Event()
    gate = threading.Event()

    class Fail(VlmTask):
        def run(self):
            return False

    class Gated(VlmTask):
        def run(self):
            hangwatch.wait_event(gate)
            return False

    def on_status(status):
        if status == VlmTask.Terminated and threading.current_thread() is not main and not held.is_set():
            held.set()
            time.sleep(0.3)

    manager = VlmTaskManager()
    deleted = set()
    manager.taskAboutToBeDeleted.connect(deleted.add)
    head = Gated('head')
    ids = [manager.addTask(head)]
    for n in range(40):
        t = Fail('dependent %d' % n)
        t.statusChanged.connect(on_status, Qt.DirectConnection)
        ids.append(manager.addTask(VlmTaskManager.TaskDefinition(t, [head])))
    final = {}
    manager.statusChanged.connect(lambda i, s: final.__setitem__(i, s))
    gate.set()
    assert process_until(lambda: deleted >= set(ids)), '%d tasks left' % len(set(ids) - deleted)
    assert held.is_set()
    assert all(final[i] == VlmTask.Terminated for i in ids[1:])
    assert manager.count() == 0


SCRIPT = textwrap.dedent('''
    import sys, time, threading
    from PyQt5.QtCore import QCoreApplication
    app = QCoreApplication([])
    from velm._core import VlmProxyProgressTask, VlmTask, VlmTaskManager
    started = threading.Event()

    class Slow(VlmTask):
        def run(self):
            started.set()
            while not self.isCanceled():
                time.sleep(0.001)
            return False

    class Quick(VlmTask):
        def run(self):
            return True

    m = VlmTaskManager()
    for i in range(4):
        m.addTask(Slow())
    for i in range(50):
        m.addTask(Quick())
    # a proxy task that nobody finalizes
    m.addTask(VlmProxyProgressTask('never finalized'))
    started.wait()
    print("exiting", flush=True)
    %s
''')


@pytest.mark.parametrize('ending', ['pass', 'sys.exit(0)', 'del m', 'raise SystemExit(3)'])
def test_exit_with_running_tasks(ending):
    proc = hangwatch.run([sys.executable, '-c', SCRIPT % ending], capture_output=True, text=True, cpu=300)
    assert 'exiting' in proc.stdout
    assert proc.returncode == (3 if ending.startswith('raise') else 0), proc.stderr
