"""Helpers of the task and locator tests: one Qt application object per test session and
event processing until a condition holds, so that signals queued to the main thread arrive;
a wait that hangs (hangwatch: what it waits for stopped working) ends it."""

import time

import pytest
from PyQt5.QtCore import QCoreApplication, QEventLoop

import hangwatch

_app = None


@pytest.fixture(scope='session')
def qapp():
    global _app
    _app = QCoreApplication.instance() or QCoreApplication([])
    return _app


def process_until(condition, timeout=None):
    """Processes events until condition() is true, the wait hung (hangwatch) or `timeout`
    seconds (a time the caller means) have passed; returns the last value of condition()."""
    return True if hangwatch.process_events_until(condition, timeout=timeout) else condition()


# waitForFinished blocks the caller, so no look can judge it: its time-out is the test
# entry's own limit
WAIT_MS = hangwatch.LAST_RESORT * 1000


def process_for(seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        QCoreApplication.processEvents(QEventLoop.AllEvents, 20)
        time.sleep(0.001)
