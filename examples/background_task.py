"""A background task written in Python: run() works on a worker thread of the task
manager, reports progress and checks for cancellation; finished() comes back on the main
thread.

Run with: scripts/run examples/background_task.py
"""

import time

from PyQt5.QtCore import QCoreApplication

from velm._core import VlmApplication, VlmTask


class CountTask(VlmTask):
    def __init__(self, description, steps):
        super().__init__(description)
        self.steps = steps
        self.total = 0

    def run(self):
        for i in range(self.steps):
            if self.isCanceled():
                return False
            self.total += i
            self.setProgress(100.0 * (i + 1) / self.steps)
            time.sleep(0.001)
        return True

    def finished(self, result):
        print('%s finished: %s, total %d' % (self.description(), result, self.total))
        QCoreApplication.quit()


def main():
    app = QCoreApplication([])
    manager = VlmApplication.taskManager()
    manager.progressChanged.connect(lambda task_id, progress: print('progress %.0f%%' % progress) if progress % 25 == 0 else None)
    task = CountTask('counting', 200)
    manager.addTask(task)
    app.exec_()


if __name__ == '__main__':
    main()
