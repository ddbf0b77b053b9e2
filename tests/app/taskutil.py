"""Helpers of the task and locator tests: one Qt application object per test session and
event processing with a deadline, so that signals queued to the main thread arrive and
no test can hang."""

import time

import pytest
from PyQt5.QtCore import QCoreApplication, QEventLoop

_app = None


@pytest.fixture(scope='session')
def qapp():
    global _app
    _app = QCoreApplication.instance() or QCoreApplication([])
    return _app


def process_until(condition, timeout=120.0):
    """Processes events until condition() is true or timeout seconds have passed; returns
    the last value of condition()."""
    deadline = time.monotonic() + timeout
    while True:
        if condition():
            return True
        if time.monotonic() > deadline:
            return condition()
        QCoreApplication.processEvents(QEventLoop.AllEvents, 20)
        time.sleep(0.001)


def process_for(seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        QCoreApplication.processEvents(QEventLoop.AllEvents, 20)
        time.sleep(0.001)
