"""Python thread states of the task manager's worker threads: a worker keeps one state for
its tasks, and the states of workers that ended are reclaimed, never piled up."""

import os
import sys
import textwrap

import hangwatch

CHILD = textwrap.dedent('''
    import ctypes, sys, time
    from PyQt5.QtCore import QCoreApplication, QEventLoop
    from velm._core import VlmTask, VlmTaskManager
    import hangwatch

    api = ctypes.pythonapi
    api.PyInterpreterState_Get.restype = ctypes.c_void_p
    api.PyInterpreterState_ThreadHead.restype = ctypes.c_void_p
    api.PyInterpreterState_ThreadHead.argtypes = [ctypes.c_void_p]
    api.PyThreadState_Next.restype = ctypes.c_void_p
    api.PyThreadState_Next.argtypes = [ctypes.c_void_p]

    def thread_states():
        count, state = 0, api.PyInterpreterState_ThreadHead(api.PyInterpreterState_Get())
        while state:
            count += 1
            state = api.PyThreadState_Next(state)
        return count

    class T(VlmTask):
        def run(self):
            time.sleep(0.02)  # the queue waits long enough for the manager to start all its workers
            return sum(range(50)) > 0

    app = QCoreApplication([])

    def run_round(tasks):
        manager = VlmTaskManager()
        done = []
        manager.taskAboutToBeDeleted.connect(done.append)
        results = []
        for _ in range(tasks):
            t = T()
            t.taskCompleted.connect(lambda: results.append(True))
            manager.addTask(t)
        # every task deleted and every completion slot run: a slot queued from a worker may
        # come after the manager's clean-up of that task in the event queue
        hangwatch.wait_until(lambda: len(done) >= tasks and len(results) >= tasks,
                             between=lambda: app.processEvents(QEventLoop.AllEvents, 10))
        assert len(done) == tasks and len(results) == tasks, (len(done), len(results))
        del manager  # joins its worker threads

    counts = []
    for _ in range(12):
        run_round(60)
        counts.append(thread_states())
    print(counts)
    MODE
''')


def run_child(mode):
    env = hangwatch.child_env(dict(os.environ, QT_QPA_PLATFORM='offscreen'))
    proc = hangwatch.run([sys.executable, '-c', CHILD.replace('MODE', mode)], env=env,
                         capture_output=True, text=True, cpu=120)
    return proc


def test_states_of_ended_workers_are_reclaimed_and_exit_is_clean():
    proc = run_child('')
    assert proc.returncode == 0, proc.stderr
    counts = eval(proc.stdout.strip().splitlines()[-1])
    # Every round ends a pool of workers; the next round's first task deletes their
    # states. At most the main thread, the live workers and the last ended pool have one;
    # without the reclaim each round would add a whole pool's worth.
    assert max(counts) <= 2 * os.cpu_count() + 2, counts


def test_exit_with_live_workers_holding_states():
    # The interpreter finalises while workers that ran Python tasks are still alive.
    proc = run_child('m = VlmTaskManager(); m.addTask(T()); time.sleep(0.2)')
    assert proc.returncode == 0, proc.stderr
