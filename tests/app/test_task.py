"""Tasks written in Python run on the task manager's worker threads."""

import threading
import time

import pytest

from velm._core import VlmTask, VlmTaskManager
from taskutil import qapp, process_until, process_for, WAIT_MS  # noqa: F401

import hangwatch


class Recorder(VlmTask):
    """A task that records where and how it ran."""

    def __init__(self, description='', result=True, steps=5, delay=0.0, **kw):
        super().__init__(description, **kw)
        self.result = result
        self.steps = steps
        self.delay = delay
        self.run_thread = None
        self.finished_with = []
        self.finished_thread = None

    def run(self):
        self.run_thread = threading.get_ident()
        for i in range(self.steps):
            if self.isCanceled():
                return False
            self.setProgress(100.0 * i / self.steps)
            if self.delay:
                time.sleep(self.delay)
        return self.result

    def finished(self, result):
        self.finished_with.append(result)
        self.finished_thread = threading.get_ident()


@pytest.fixture
def manager(qapp):
    m = VlmTaskManager()
    yield m
    m.cancelAll()
    process_until(lambda: m.count() == 0)


def watch(manager):
    log = {'status': [], 'deleted': [], 'added': [], 'progress': [], 'threads': set()}
    manager.statusChanged.connect(lambda i, s: (log['status'].append((i, s)), log['threads'].add(threading.get_ident())))
    manager.taskAboutToBeDeleted.connect(lambda i: log['deleted'].append(i))
    manager.taskAdded.connect(lambda i: log['added'].append(i))
    manager.progressChanged.connect(lambda i, p: log['progress'].append((i, p)))
    return log


def test_abstract_and_defaults():
    with pytest.raises(TypeError):
        VlmTask()

    class T(VlmTask):
        def run(self):
            return True

    t = T()
    assert t.status() == VlmTask.Queued
    assert not t.isActive()
    assert t.progress() == 0.0
    assert t.elapsedTime() == 0
    assert t.dependentLayers() == []
    with pytest.raises(TypeError):
        VlmTask.run(t)


def test_python_task_runs_on_a_worker_and_finishes_on_main(manager):
    log = watch(manager)
    t = Recorder('work')
    begun = []
    t.begun.connect(lambda: begun.append(threading.get_ident()))
    tid = manager.addTask(t)
    assert tid > 0
    assert manager.task(tid) is t
    assert manager.taskId(t) == tid
    assert log['added'] == [tid]
    assert process_until(lambda: tid in log['deleted'])
    main = threading.get_ident()
    assert t.run_thread is not None and t.run_thread != main
    assert t.finished_with == [True]
    assert t.finished_thread == main
    assert begun == [main]
    assert log['threads'] == {main}
    statuses = [s for i, s in log['status'] if i == tid]
    assert statuses[0] == VlmTask.Running and statuses[-1] == VlmTask.Complete
    assert manager.task(tid) is None
    # the library deleted the task: the Python object is detached
    with pytest.raises(RuntimeError):
        t.status()


def test_task_owned_by_manager_survives_python_reference(manager):
    log = watch(manager)
    done = []

    class Quiet(VlmTask):
        def run(self):
            time.sleep(0.05)
            return True

        def finished(self, result):
            done.append(result)

    tid = manager.addTask(Quiet())
    import gc
    gc.collect()
    assert process_until(lambda: tid in log['deleted'])
    assert done == [True]


@pytest.mark.parametrize('kind', ['raises', 'false', 'no_run', 'wrong_type'])
def test_failing_run_terminates(manager, excepthook, kind):
    class Bad(VlmTask):
        def finished(self, result):
            self.got = result

    if kind == 'raises':
        def run(self):
            raise ValueError('boom')
        Bad.run = run
    elif kind == 'false':
        Bad.run = lambda self: False
    elif kind == 'wrong_type':
        Bad.run = lambda self: 'yes'
    log = watch(manager)
    t = Bad()
    terminated = []
    t.taskTerminated.connect(lambda: terminated.append(1))
    tid = manager.addTask(t)
    assert t.waitForFinished(WAIT_MS)
    assert t.status() == VlmTask.Terminated
    assert process_until(lambda: tid in log['deleted'])
    assert (tid, VlmTask.Terminated) in log['status']
    assert terminated == [1]
    if kind in ('raises', 'wrong_type'):
        assert excepthook


def test_wait_for_finished_releases_the_lock(manager):
    t = Recorder(steps=20, delay=0.005)
    manager.addTask(t)
    assert t.waitForFinished(WAIT_MS)
    assert t.status() == VlmTask.Complete
    assert t.progress() == 100.0


def test_wait_for_finished_times_out_for_unstarted_task():
    class T(VlmTask):
        def run(self):
            return True

    t = T()
    # a task that never starts cannot finish: the wait ends with its time-out
    assert t.waitForFinished(50) is False
    assert t.status() == VlmTask.Queued


def test_cancel_running_task(manager):
    started = threading.Event()

    class Loop(VlmTask):
        def run(self):
            started.set()
            while not self.isCanceled():
                time.sleep(0.001)
            return False

    t = Loop()
    manager.addTask(t)
    assert hangwatch.wait_event(started)
    assert t.isActive()
    t.cancel()
    assert t.waitForFinished(WAIT_MS)
    assert t.status() == VlmTask.Terminated


def test_cancel_python_override_and_queued_cancel(manager):
    calls = []

    class C(VlmTask):
        def run(self):
            return True

        def cancel(self):
            calls.append(1)
            super().cancel()

    t = C()
    t.hold()
    assert t.status() == VlmTask.OnHold and not t.isActive()
    tid = manager.addTask(t)
    process_for(0.05)
    assert t.status() == VlmTask.OnHold
    manager.cancelAll()
    assert calls == [1]
    assert t.status() == VlmTask.Terminated
    assert process_until(lambda: manager.task(tid) is None)


@pytest.mark.parametrize('with_subtask', [False, True], ids=['alone', 'with a sub-task'])
def test_task_canceled_before_it_is_added_ends_once(manager, with_subtask):
    # it ended inside cancel(); once added, the manager still calls finished() once and
    # lets go of it, and nothing of it runs
    t = Recorder()
    sub = Recorder() if with_subtask else None
    if sub:
        t.addSubTask(sub)
    terminated = []
    t.taskTerminated.connect(lambda: terminated.append(1))
    t.cancel()
    assert t.status() == VlmTask.Terminated and terminated == [1]
    log = watch(manager)
    tid = manager.addTask(t)
    assert tid > 0
    assert process_until(lambda: tid in log['deleted'])
    assert manager.count() == 0 and manager.task(tid) is None
    assert t.finished_with == [False] and t.run_thread is None
    if sub:
        assert sub.finished_with == [False] and sub.run_thread is None
    process_for(0.05)
    assert t.finished_with == [False] and terminated == [1]


def test_hold_and_unhold(manager):
    t = Recorder()
    t.hold()
    log = watch(manager)
    tid = manager.addTask(t)
    process_for(0.05)
    assert t.status() == VlmTask.OnHold and t.run_thread is None
    assert manager.countActiveTasks() == 1
    t.unhold()
    assert process_until(lambda: tid in log['deleted'])
    assert t.finished_with == [True]


def test_dependencies(manager):
    order = []
    lock = threading.Lock()

    class Step(VlmTask):
        def __init__(self, name, result=True):
            super().__init__(name)
            self.name = name
            self.result = result

        def run(self):
            time.sleep(0.01)
            with lock:
                order.append(self.name)
            return self.result

    log = watch(manager)
    a = Step('a')
    b = Step('b')
    ida = manager.addTask(a)
    idb = manager.addTask(VlmTaskManager.TaskDefinition(b, [a]))
    assert idb > 0
    fail = Step('fail', result=False)
    after_fail = Step('after_fail')
    idf = manager.addTask(fail)
    ida2 = manager.addTask(VlmTaskManager.TaskDefinition(after_fail, [fail]))
    assert process_until(lambda: {ida, idb, idf, ida2} <= set(log['deleted']))
    assert order.index('a') < order.index('b')
    assert 'after_fail' not in order
    assert (ida2, VlmTask.Terminated) in log['status']


def test_task_definition_fields():
    class T(VlmTask):
        def run(self):
            return True

    a, b = T('a'), T('b')
    d = VlmTaskManager.TaskDefinition(a, [b])
    assert d.task is a
    deps = d.dependentTasks
    assert deps == [b]
    deps.append(a)
    assert d.dependentTasks == [b]
    d.dependentTasks = (a, b)
    assert d.dependentTasks == [a, b]
    with pytest.raises(TypeError):
        d.dependentTasks = None
    with pytest.raises(TypeError):
        d.dependentTasks = [a, 3]
    assert d.dependentTasks == [a, b]
    d.task = None
    assert d.task is None
    copy = VlmTaskManager.TaskDefinition(VlmTaskManager.TaskDefinition(a))
    assert copy.task is a and copy.dependentTasks == []
    with pytest.raises(TypeError):
        VlmTaskManager.TaskDefinition(a, [1])


def test_definition_task_stays_alive(manager):
    log = watch(manager)
    done = []

    class T(VlmTask):
        def run(self):
            return True

        def finished(self, result):
            done.append(result)

    tid = manager.addTask(VlmTaskManager.TaskDefinition(T()))
    assert process_until(lambda: tid in log['deleted'])
    assert done == [True]


def test_sub_tasks(manager):
    order = []
    lock = threading.Lock()

    class Step(VlmTask):
        def __init__(self, name, result=True):
            super().__init__(name)
            self.name = name
            self.result = result

        def run(self):
            time.sleep(0.01)
            with lock:
                order.append(self.name)
            return self.result

    log = watch(manager)
    parent = Step('parent')
    s1 = Step('s1')
    s2 = Step('s2')
    parent.addSubTask(s1, [], VlmTask.ParentDependsOnSubTask)
    parent.addSubTask(s2, [s1], VlmTask.ParentDependsOnSubTask)
    tid = manager.addTask(parent)
    assert manager.count() == 1 and manager.tasks() == [parent]
    assert parent.waitForFinished(WAIT_MS)
    assert parent.status() == VlmTask.Complete
    assert order == ['s1', 's2', 'parent']
    assert process_until(lambda: tid in log['deleted'])

    # a failing sub-task terminates its parent
    parent = Step('parent2')
    parent.addSubTask(Step('bad', result=False), [], VlmTask.ParentDependsOnSubTask)
    tid = manager.addTask(parent)
    assert parent.waitForFinished(WAIT_MS)
    assert parent.status() == VlmTask.Terminated
    assert process_until(lambda: tid in log['deleted'])
    assert 'parent2' not in order


def test_manager_lists_and_signals(manager):
    log = watch(manager)
    counts = []
    finished = []
    manager.countActiveTasksChanged.connect(counts.append)
    manager.allTasksFinished.connect(lambda: finished.append(1))
    triggered = []
    manager.taskTriggered.connect(triggered.append)
    gate = threading.Event()

    class Gate(VlmTask):
        def run(self):
            self.setProgress(50)
            return hangwatch.wait_event(gate)

    t = Gate()
    tid = manager.addTask(t, priority=3)
    assert manager.tasks() == [t]
    assert manager.activeTasks() == [t]
    assert manager.countActiveTasks() == 1
    assert manager.dependenciesSatisfied(tid)
    assert manager.dependentLayers(tid) == []
    assert manager.tasksDependentOnLayer(None) == []
    manager.triggerTask(t)
    assert triggered == [t]
    assert process_until(lambda: (tid, 50.0) in log['progress'])
    gate.set()
    assert process_until(lambda: finished == [1])
    assert counts[0] == 1 and counts[-1] == 0
    assert manager.count() == 0 and manager.activeTasks() == []
    assert manager.task(0) is None


def test_add_task_refusals(manager):
    class T(VlmTask):
        def run(self):
            return True

    with pytest.raises(TypeError):
        manager.addTask(42)
    assert manager.addTask(None) == 0
    t = T()
    other = VlmTaskManager()
    t.hold()
    assert manager.addTask(t) > 0
    # a task already managed is refused and stays with its first manager
    assert other.addTask(t) == 0
    t.cancel()
    assert process_until(lambda: manager.count() == 0)


def test_manager_with_parent_and_deleting_running_manager(qapp):
    from PyQt5.QtCore import QObject
    parent = QObject()
    m = VlmTaskManager(parent)
    m.setObjectName('mgr')
    del m
    assert parent.findChild(VlmTaskManager, 'mgr') is not None

    started = threading.Event()

    class Loop(VlmTask):
        def run(self):
            started.set()
            while not self.isCanceled():
                time.sleep(0.001)
            return False

    m = VlmTaskManager()
    m.addTask(Loop())
    assert hangwatch.wait_event(started)
    # releasing a manager with a Python task running cancels and joins it
    del m


def test_wait_from_other_threads(manager):
    log = watch(manager)
    tasks = [Recorder(steps=20, delay=0.001) for _ in range(8)]
    results = []

    def waiter(t):
        results.append(t.waitForFinished(WAIT_MS))

    threads = [threading.Thread(target=waiter, args=(t,)) for t in tasks]
    for thread in threads:
        thread.start()
    ids = [manager.addTask(t) for t in tasks]
    assert process_until(lambda: set(ids) <= set(log['deleted']))
    for thread in threads:
        hangwatch.join(thread)
    assert results == [True] * 8


def test_task_deleted_elsewhere_is_forgotten(manager):
    import PyQt5.sip as sip

    t = Recorder()
    t.hold()
    tid = manager.addTask(t)
    sip.delete(t)
    assert manager.task(tid) is None and manager.tasks() == [] and manager.count() == 0
    manager.cancelAll()
    process_for(0.02)


def test_sub_task_cycles_are_refused(manager):
    a, b = Recorder('a'), Recorder('b')
    a.addSubTask(b)
    b.addSubTask(a)
    a.addSubTask(a)
    tid = manager.addTask(a)
    assert a.waitForFinished(WAIT_MS)
    assert a.status() == VlmTask.Complete
    assert process_until(lambda: manager.task(tid) is None)
