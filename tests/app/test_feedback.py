"""VlmFeedback: cancellation once, progress emitted at changes of a tenth of a percent,
and the QObject members every bound QObject class carries."""

import math

import pytest
from PyQt5.QtCore import QEvent, QObject, QTimerEvent

from velm._core import VlmFeedback
from taskutil import qapp  # noqa: F401

import hangwatch


def test_cancel_emits_once():
    f = VlmFeedback()
    seen = []
    f.canceled.connect(lambda: seen.append(1))
    assert not f.isCanceled()
    f.cancel()
    f.cancel()
    assert f.isCanceled()
    assert seen == [1]


@pytest.mark.parametrize('start, value, emits', [
    (0.0, 0.05, False),
    (0.0, 0.1, True),
    (50.0, 49.95, True),
    (50.0, 50.09, False),
    (0.0, -0.05, False),
    (0.0, 150.0, True),
    (0.0, math.nan, True),
    (math.nan, math.nan, False),
    (0.0, 1e12, True),
    (1e12, math.nan, False),
])
def test_progress_emission_rule(start, value, emits):
    f = VlmFeedback()
    f.setProgress(start)
    seen = []
    f.progressChanged.connect(seen.append)
    f.setProgress(value)
    if emits:
        assert len(seen) == 1
        assert seen[0] == value or (math.isnan(value) and math.isnan(seen[0]))
    else:
        assert seen == []
    stored = f.progress()
    assert stored == value or (math.isnan(value) and math.isnan(stored))


def test_receiver_sees_previous_progress():
    f = VlmFeedback()
    f.setProgress(10.0)
    seen = []
    f.progressChanged.connect(lambda p: seen.append((p, f.progress())))
    f.setProgress(20.0)
    assert seen == [(20.0, 10.0)]


def test_parent_owns_feedback():
    parent = QObject()
    f = VlmFeedback(parent)
    f.setObjectName('child')
    del f
    child = parent.findChild(QObject, 'child')
    assert isinstance(child, VlmFeedback)
    del parent
    # without a parent the Python object owns it
    f = VlmFeedback(parent=None)
    assert f.parent() is None


def test_bad_arguments():
    with pytest.raises(TypeError):
        VlmFeedback(42)
    with pytest.raises(TypeError):
        VlmFeedback().setProgress('x')


class Sub(VlmFeedback):
    def __init__(self):
        super().__init__()
        self.timer_events = 0
        self.events = []

    def timerEvent(self, e):
        self.timer_events += 1
        super().timerEvent(e)

    def event(self, e):
        self.events.append(e.type())
        if e.type() == QEvent.User:
            raise ValueError('refused')
        return super().event(e)


def test_qobject_virtuals_reach_python(qapp):
    s = Sub()
    s.timerEvent(QTimerEvent(1))
    assert s.timer_events == 1
    # unbound call runs QObject's handler and does not come back to Python
    VlmFeedback.timerEvent(s, QTimerEvent(1))
    assert s.timer_events == 1
    # the library's event dispatch reaches the Python reimplementation
    assert qapp.sendEvent(s, QEvent(QEvent.Type(QEvent.User + 1))) is True
    assert QEvent.User + 1 in s.events


def test_python_event_that_raises_gives_false(qapp, excepthook):
    s = Sub()
    assert qapp.sendEvent(s, QEvent(QEvent.User)) is False
    assert excepthook and excepthook[0][0] is ValueError


def test_protected_qobject_members():
    f = VlmFeedback()
    assert f.sender() is None
    assert f.senderSignalIndex() == -1
    assert f.receivers(f.canceled) == 0
    f.canceled.connect(lambda: None)
    assert f.receivers(f.canceled) == 1
    with pytest.raises(TypeError):
        f.receivers(42)
    index = f.metaObject().indexOfSignal('canceled()')
    assert f.isSignalConnected(f.metaObject().method(index))
    with pytest.raises(TypeError):
        f.isSignalConnected(None)


def test_python_signals_on_subclass(qapp):
    from PyQt5.QtCore import pyqtSignal

    class WithSignal(VlmFeedback):
        done = pyqtSignal(int)

    w = WithSignal()
    seen = []
    w.done.connect(seen.append)
    w.done.emit(3)
    assert seen == [3]
    assert w.metaObject().indexOfSignal('done(int)') >= 0
    assert w.inherits('VlmFeedback')


def test_release_from_another_thread_defers_deletion(qapp):
    import threading
    from PyQt5.QtCore import QThread, Qt
    from taskutil import process_until

    thread = QThread()
    thread.start()
    assert process_until(thread.isRunning)
    try:
        f = VlmFeedback()
        destroyed = []
        f.destroyed.connect(lambda: destroyed.append(threading.get_ident()), Qt.DirectConnection)
        f.moveToThread(thread)
        del f
        # the object lives in the other thread: it is deleted there, from its event loop
        assert process_until(lambda: destroyed)
        assert destroyed[0] != threading.get_ident()
    finally:
        thread.quit()
        hangwatch.wait_until(lambda: thread.wait(100))
