"""Background work from Python: the task manager against the standard library's thread pool,
and feedback progress reports against a plain PyQt5 QObject signal emission.

Both pools run the same short Python function on worker threads; the ratio is the cost of
the manager's bookkeeping (statuses, signals delivered on the main thread, deletion of
finished tasks) per task.
"""

import itertools
import time
from concurrent.futures import ThreadPoolExecutor

from PyQt5.QtCore import QCoreApplication, QEventLoop, QObject, pyqtSignal

from velm._core import VlmFeedback, VlmTask, VlmTaskManager
from benchlib import compare

N = 500


def work():
    total = 0
    for i in range(100):
        total += i
    return True


def wait():
    # a task that spends its time outside the interpreter lock (input, output, library work)
    time.sleep(0.002)
    return True


class Work(VlmTask):
    def run(self):
        return work()


class Wait(VlmTask):
    def run(self):
        return wait()


def run_manager(app, manager, task_type=Work, n=N):
    deleted = []
    manager.taskAboutToBeDeleted.connect(deleted.append)
    for _ in range(n):
        manager.addTask(task_type())
    while len(deleted) < n:
        app.processEvents(QEventLoop.AllEvents, 10)
    manager.taskAboutToBeDeleted.disconnect()


def run_executor(executor, fn=work, n=N):
    futures = [executor.submit(fn) for _ in range(n)]
    for f in futures:
        f.result()


def manager_threads():
    # the manager's pool has one thread per core, as QThreadPool's default
    from PyQt5.QtCore import QThread
    return QThread.idealThreadCount()


def best(fn, repeat=5):
    times = []
    for _ in range(repeat):
        start = time.perf_counter()
        fn()
        times.append(time.perf_counter() - start)
    return min(times)


class Emitter(QObject):
    progressChanged = pyqtSignal(float)


def main():
    app = QCoreApplication.instance() or QCoreApplication([])
    manager = VlmTaskManager()
    with ThreadPoolExecutor() as executor:
        t_ours = best(lambda: run_manager(app, manager))
        t_peer = best(lambda: run_executor(executor))
    print("%-48s ours %9.1f us  %s %9.1f us  ratio %.2f" % (
        "%d short Python tasks (ThreadPoolExecutor):" % N, t_ours / N * 1e6, "stdlib",
        t_peer / N * 1e6, t_ours / t_peer), flush=True)

    # Tasks of 2 ms that release the lock: the manager starts more workers only for tasks
    # that waited in its queue, so these start spread over fewer threads at first.
    n_wait = 100
    with ThreadPoolExecutor(max_workers=manager_threads()) as executor:
        t_ours = best(lambda: run_manager(app, manager, Wait, n_wait), repeat=3)
        t_peer = best(lambda: run_executor(executor, wait, n_wait), repeat=3)
    print("%-48s ours %9.1f us  %s %9.1f us  ratio %.2f" % (
        "%d tasks of 2 ms outside the lock:" % n_wait, t_ours / n_wait * 1e6, "stdlib",
        t_peer / n_wait * 1e6, t_ours / t_peer), flush=True)

    feedback, emitter = VlmFeedback(), Emitter()
    seen = []
    feedback.progressChanged.connect(seen.append)
    emitter.progressChanged.connect(seen.append)
    # alternating values, so that every report crosses a tenth of a percent and emits
    ns = {"feedback": feedback, "emitter": emitter, "values": itertools.cycle([1.0, 2.0])}
    compare("feedback setProgress, emitting (PyQt5 emit)", "feedback.setProgress(next(values))",
            "emitter.progressChanged.emit(next(values))", ns, number=20000, peer_name="PyQt5")
    seen.clear()


if __name__ == "__main__":
    main()
