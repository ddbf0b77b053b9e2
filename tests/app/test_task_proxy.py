"""Proxy progress tasks: a task that runs until the proxied operation finalizes it, and
the scoped holder that adds one to the application's task manager."""

import gc
import threading

import pytest

from velm._core import (VlmApplication, VlmProxyProgressTask, VlmScopedProxyProgressTask,
                        VlmTask, VlmTaskManager)
from taskutil import qapp, process_until, process_for, WAIT_MS  # noqa: F401


def test_proxy_task_runs_until_finalized(qapp):
    manager = VlmTaskManager()
    deleted = []
    manager.taskAboutToBeDeleted.connect(deleted.append)
    task = VlmProxyProgressTask('proxy')
    assert not task.canCancel()
    tid = manager.addTask(task)
    assert process_until(lambda: task.status() == VlmTask.Running)
    process_for(0.05)
    assert task.status() == VlmTask.Running
    task.setProxyProgress(40)
    assert process_until(lambda: task.progress() == 40)
    task.finalize(True)
    assert task.waitForFinished(WAIT_MS)
    assert task.status() == VlmTask.Complete
    assert process_until(lambda: tid in deleted)


def test_subclass_without_run_blocks_and_finalize_false(qapp):
    class Sub(VlmProxyProgressTask):
        pass

    manager = VlmTaskManager()
    task = Sub('sub')
    manager.addTask(task)
    assert process_until(lambda: task.status() == VlmTask.Running)
    process_for(0.05)
    assert task.status() == VlmTask.Running
    task.finalize(False)
    assert task.waitForFinished(WAIT_MS)
    assert task.status() == VlmTask.Terminated


def test_run_called_directly_after_finalize():
    task = VlmProxyProgressTask('direct')
    task.finalize(False)
    assert task.run() is False
    assert VlmProxyProgressTask.run(task) is False


def test_canceled_proxy_task_ends(qapp):
    manager = VlmTaskManager()
    task = VlmProxyProgressTask('never finalized')
    manager.addTask(task)
    assert process_until(lambda: task.status() == VlmTask.Running)
    task.cancel()
    assert task.waitForFinished(WAIT_MS)
    assert task.status() == VlmTask.Terminated


def test_scoped_holder_finalizes_on_release(qapp):
    manager = VlmApplication.taskManager()
    before = manager.count()
    holder = VlmScopedProxyProgressTask('scoped')
    assert manager.count() == before + 1
    task = [t for t in manager.tasks() if t.description() == 'scoped'][0]
    # the task the library created comes back with its own type
    assert type(task) is VlmProxyProgressTask
    holder.setProgress(25)
    assert process_until(lambda: task.status() == VlmTask.Running)
    copy = VlmScopedProxyProgressTask(holder)
    del holder
    gc.collect()
    assert task.waitForFinished(WAIT_MS)
    assert task.status() == VlmTask.Complete
    assert process_until(lambda: manager.count() == before)
    # the copy's release finds the task gone and does nothing
    del copy
    gc.collect()
    with pytest.raises(TypeError):
        VlmScopedProxyProgressTask()
