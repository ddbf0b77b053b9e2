"""The manager's run queue: tasks that need each other running at the same time all get
a worker, and waiting tasks start in the order of their priorities."""

import threading
import time

import pytest
from PyQt5.QtCore import QThreadPool

from velm._core import VlmTask, VlmTaskManager
from taskutil import qapp, process_until  # noqa: F401

import hangwatch


@pytest.fixture
def manager(qapp):
    m = VlmTaskManager()
    yield m
    m.cancelAll()
    del m


def deletions(manager):
    deleted = []
    manager.taskAboutToBeDeleted.connect(deleted.append)
    return deleted


class Meet(VlmTask):
    """Runs until all its peers are running too."""

    def __init__(self, barrier):
        super().__init__()
        self.barrier = barrier

    def run(self):
        try:
            self.barrier.wait()
        except threading.BrokenBarrierError:
            return False
        return True


@pytest.mark.parametrize('count', [2, 6])
def test_tasks_that_wait_for_each_other_all_get_a_worker(manager, count):
    barrier = hangwatch.Meeting(count)
    deleted = deletions(manager)
    tasks = [Meet(barrier) for _ in range(count)]
    completed = []
    for t in tasks:
        t.taskCompleted.connect(lambda: completed.append(1))
    ids = [manager.addTask(t) for t in tasks]
    assert process_until(lambda: set(ids) <= set(deleted))
    assert len(completed) == count
    assert not barrier.broken


class Blocker(VlmTask):
    def __init__(self, started, release):
        super().__init__()
        self.started, self.release = started, release

    def run(self):
        self.started.set()
        return hangwatch.wait_event(self.release)


class Record(VlmTask):
    def __init__(self, order, name, pause=0):
        super().__init__(str(name))
        self.order, self.name, self.pause = order, name, pause

    def run(self):
        # a pause stands for a worker that a busy machine keeps from its task
        if self.pause:
            time.sleep(self.pause)
        self.order.append(self.name)
        return True


@pytest.mark.parametrize('pause', [0, 0.05])
def test_waiting_tasks_start_by_priority(manager, pause):
    # A single busy worker; the tasks added meanwhile wait in the queue. The manager's pool
    # holds one thread only: a worker that a busy machine keeps from its task for a few
    # milliseconds makes the manager start a second one, and the two would then record
    # their tasks in whichever order the threads happen to run.
    manager.findChild(QThreadPool).setMaxThreadCount(1)
    started, release = threading.Event(), threading.Event()
    deleted = deletions(manager)
    ids = [manager.addTask(Blocker(started, release))]
    assert hangwatch.wait_event(started)
    order = []
    for name, priority in [('low', 0), ('high', 5), ('mid', 2), ('high2', 5), ('low2', 0)]:
        ids.append(manager.addTask(Record(order, name, pause if name == 'low' else 0), priority))
    release.set()
    assert process_until(lambda: set(ids) <= set(deleted))
    assert order == ['high', 'high2', 'mid', 'low', 'low2']


def test_tasks_added_while_the_queue_empties_all_run(manager):
    # additions that race with a worker ending: none is left in the queue
    deleted = deletions(manager)
    order = []
    ids = []
    for round_ in range(50):
        ids.append(manager.addTask(Record(order, round_)))
        if round_ % 5 == 0:
            # lets the queue empty now and then; a slow one only races less
            process_until(lambda: len(order) == len(ids), 5)
    assert process_until(lambda: set(ids) <= set(deleted))
    assert sorted(order) == list(range(50))
