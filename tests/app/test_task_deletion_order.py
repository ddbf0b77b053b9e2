"""A finished task is deleted only after the slots queued for its final signals have run,
whichever thread ended it."""

import os
import sys
import textwrap

import hangwatch

CHILD = textwrap.dedent('''
    import threading, time
    from PyQt5.QtCore import QCoreApplication, QEventLoop, Qt
    from velm._core import VlmTask, VlmTaskManager
    import hangwatch

    app = QCoreApplication([])
    started, in_slot, release = threading.Event(), threading.Event(), threading.Event()

    class Sub(VlmTask):
        def run(self):
            started.set()
            # ends only once the other thread is inside the parent's final signal
            return in_slot.wait()

    class Parent(VlmTask):
        def run(self):
            return True

    def process(seconds, condition=lambda: False):
        deadline = time.monotonic() + seconds
        while not condition() and time.monotonic() < deadline:
            app.processEvents(QEventLoop.AllEvents, 10)

    manager = VlmTaskManager()
    deleted, queued_slot, order = [], [], []
    manager.taskAboutToBeDeleted.connect(lambda i: (deleted.append(i), order.append('deleted')))
    parent = Parent()
    parent.addSubTask(Sub(), [], VlmTask.ParentDependsOnSubTask)

    def blocking_slot():
        # runs on the cancelling thread, between the task's final status and the posting of
        # the queued slots that follow it
        in_slot.set()
        release.wait()

    parent.taskTerminated.connect(blocking_slot, Qt.DirectConnection)
    parent.taskTerminated.connect(lambda: (queued_slot.append(1), order.append('slot')))
    tid = manager.addTask(parent)
    started.wait()
    parent.hold()  # the parent waits, its sub-task runs

    canceller = threading.Thread(target=parent.cancel)
    canceller.start()
    # the sub-task's worker finishes meanwhile: its notice asks the manager to clean up (a
    # deletion now would be too early: the time only bounds how long a passing test looks)
    process(1.5, lambda: bool(deleted))
    early = list(deleted)
    release.set()
    canceller.join()
    hangwatch.wait_until(lambda: deleted and queued_slot,
                         between=lambda: app.processEvents(QEventLoop.AllEvents, 10))
    print(early, deleted == [tid], order)
''')


def test_task_ended_on_another_thread_is_deleted_after_its_queued_slots():
    env = hangwatch.child_env(dict(os.environ, QT_QPA_PLATFORM='offscreen'))
    proc = hangwatch.run([sys.executable, '-c', CHILD], env=env, capture_output=True,
                         text=True, cpu=300)
    assert proc.returncode == 0, proc.stderr
    line = proc.stdout.strip().splitlines()[-1]
    assert line == "[] True ['slot', 'deleted']", line
