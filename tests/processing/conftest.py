"""Fixtures of the processing tests: one application object for the session, the
application's processing registry with a test provider, and event processing for the runner
task until it ends or hangs."""

import itertools

import pytest
from PyQt5.QtWidgets import QApplication

from velm._core import VlmApplication

from procutil import Provider

import hangwatch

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


def process_until(condition, timeout=None):
    """Processes events until condition() holds, the wait hung (hangwatch) or `timeout` seconds
    (a time the caller means) went by; returns condition()."""
    return True if hangwatch.process_events_until(condition, timeout=timeout) else condition()
