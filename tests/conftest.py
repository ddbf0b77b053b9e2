"""Shared fixtures of the test suite.

Tests run against the build tree: CTest sets PYTHONPATH to <build>/python and
QT_QPA_PLATFORM=offscreen.
"""

import sys

import pytest


@pytest.fixture
def excepthook():
    """Installs a custom sys.excepthook for the duration of a test and yields the list of
    (type, value) pairs it received.

    PyQt5's handler of errors in Python reimplementations of library virtuals aborts the
    process while the default hook is installed; with a custom hook it reports the error
    and the library receives the virtual's failure value. Tests that check failure values
    use this fixture.
    """
    seen = []

    def hook(exc_type, exc_value, exc_tb):
        seen.append((exc_type, exc_value))

    old = sys.excepthook
    sys.excepthook = hook
    try:
        yield seen
    finally:
        sys.excepthook = old


@pytest.fixture
def message_log():
    """Collects the messages that reach the application's log: call it with a tag to get the
    list of the texts logged under that tag from then on, for the rest of the test."""
    from velm._core import Velm, VlmApplication
    signal = VlmApplication.messageLog().messageReceived[str, str, Velm.MessageLevel]
    slots = []

    def collect(tag):
        seen = []

        def received(message, message_tag, level):
            if message_tag == tag:
                seen.append(message)

        signal.connect(received)
        slots.append(received)
        return seen

    yield collect
    for received in slots:
        signal.disconnect(received)
