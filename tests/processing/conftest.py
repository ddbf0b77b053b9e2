"""Fixtures of the processing tests: one application object for the session, the
application's processing registry with a test provider, and event processing with a
deadline for the runner task."""

import itertools
import time

import pytest
from PyQt5.QtCore import QCoreApplication, QEventLoop
from PyQt5.QtWidgets import QApplication

from velm._core import VlmApplication

from procutil import Provider

_app = None
_ids = itertools.count()


@pytest.fixture(scope="session", autouse=True)
def qapp():
    global _app
    _app = QApplication.instance() or QApplication([])
    return _app


@pytest.fixture
def registry():
    return VlmApplication.processingRegistry()


@pytest.fixture
def provider(registry):
    """A test provider registered in the application's registry under a fresh id."""
    p = Provider("testprov%d" % next(_ids))
    assert registry.addProvider(p)
    yield p
    registry.removeProvider(p.id())


def process_until(condition, timeout=120.0):
    deadline = time.monotonic() + timeout
    while not condition():
        if time.monotonic() > deadline:
            return condition()
        QCoreApplication.processEvents(QEventLoop.AllEvents, 20)
        time.sleep(0.001)
    return True
