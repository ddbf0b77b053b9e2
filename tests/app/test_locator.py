"""Locator filters written in Python: cloned per search, searched on worker threads, results
delivered on the main thread, prompt cancellation, failing filters reported."""

import threading
import time

import pytest
from PyQt5.QtCore import QObject
from PyQt5.QtGui import QIcon

import hangwatch

from velm._core import (VlmCoordinateReferenceSystem, VlmFeedback, VlmLocator,
                        VlmLocatorContext, VlmLocatorFilter, VlmLocatorResult, VlmLocatorModel)
from taskutil import qapp, process_until, process_for  # noqa: F401


class Words(VlmLocatorFilter):
    """Finds words that contain the search string."""

    instances = []

    def __init__(self, words=('apple', 'banana', 'grape'), prefix='', fast=False, parent=None, log=None):
        super().__init__(parent)
        self.words = words
        self._prefix = prefix
        self.fast = fast
        self.log = log if log is not None else []
        Words.instances.append(self)

    def clone(self):
        return Words(self.words, self._prefix, self.fast, log=self.log)

    def name(self):
        return 'words' + self._prefix

    def displayName(self):
        return 'Words ' + self._prefix

    def prefix(self):
        return self._prefix

    def flags(self):
        return VlmLocatorFilter.Flags(VlmLocatorFilter.FlagFast) if self.fast else VlmLocatorFilter.Flags()

    def prepare(self, string, context):
        self.log.append(('prepare', string, threading.get_ident()))

    def fetchResults(self, string, context, feedback):
        self.log.append(('fetch', string, context.usingPrefix, threading.get_ident()))
        for w in self.words:
            if feedback is not None and feedback.isCanceled():
                return
            if self.stringMatches(w, string):
                r = VlmLocatorResult(self, w, {'word': w})
                self.resultFetched.emit(r)

    def triggerResult(self, result):
        self.log.append(('trigger', result.displayString))

    def clearPreviousResults(self):
        self.log.append(('clear', threading.get_ident()))


def search(locator, text, context=None, feedback=None):
    results = []
    done = []
    on_result = lambda r: results.append((r.displayString, r.filter, threading.get_ident()))
    on_done = lambda: done.append(1)
    locator.foundResult.connect(on_result)
    locator.finished.connect(on_done)
    try:
        if feedback is None:
            locator.fetchResults(text, context or VlmLocatorContext())
        else:
            locator.fetchResults(text, context or VlmLocatorContext(), feedback)
        assert process_until(lambda: done)
        process_for(0.02)
    finally:
        locator.foundResult.disconnect(on_result)
        locator.finished.disconnect(on_done)
    return results


def test_result_and_context_defaults():
    r = VlmLocatorResult()
    assert r.score == 0.5
    assert r.displayString == '' and r.description == '' and r.group == ''
    assert r.filter is None
    assert r.userData is None
    assert r.icon.isNull()
    f = Words()
    r = VlmLocatorResult(f, 'name')
    assert r.filter is f and r.displayString == 'name' and r.score == 0.5 and r.userData is None
    r.filter = None
    assert r.filter is None
    for attr in ('displayString', 'group', 'description', 'icon'):
        with pytest.raises(TypeError):
            setattr(r, attr, None)
    r.userData = [1, 'x']
    assert r.userData == [1, 'x']
    icon = r.icon
    assert icon.isNull()
    copy = VlmLocatorResult(r)
    assert copy.displayString == 'name' and copy.userData == [1, 'x']
    c = VlmLocatorContext()
    assert c.usingPrefix is False
    extent = c.targetExtent
    assert (extent.xMinimum(), extent.yMinimum(), extent.xMaximum(), extent.yMaximum()) == (0, 0, 0, 0)
    assert not c.targetExtentCrs.isValid()
    # the wrapper read from the attribute is the context's own member
    extent.setXMaximum(5.0)
    assert c.targetExtent.xMaximum() == 5.0
    c.targetExtentCrs = VlmCoordinateReferenceSystem('EPSG:4326')
    assert c.targetExtentCrs.isValid()
    with pytest.raises(TypeError):
        c.targetExtent = None
    c.usingPrefix = 1
    copy = VlmLocatorContext(c)
    assert copy.usingPrefix is True and copy.targetExtent.xMaximum() == 5.0
    assert copy.targetExtentCrs.isValid()


def test_filter_is_abstract_and_keeps_python_ownership():
    with pytest.raises(TypeError):
        VlmLocatorFilter()
    parent = QObject()
    f = Words(parent=parent)
    assert f.parent() is parent
    assert f.priority() == VlmLocatorFilter.Medium
    assert f.enabled() and f.useWithoutPrefix()
    f.setEnabled(False)
    assert not f.enabled()
    assert VlmLocatorFilter.stringMatches('Apple pie', 'apple')
    assert not VlmLocatorFilter.stringMatches('Apple pie', 'pear')
    with pytest.raises(TypeError):
        VlmLocatorFilter.fetchResults(f, 'a', VlmLocatorContext(), None)
    # on an instance the call reaches the Python reimplementation
    f.fetchResults('a', VlmLocatorContext(), None)
    assert f.log[-1][0] == 'fetch'
    flags = VlmLocatorFilter.FlagFast | VlmLocatorFilter.FlagFast
    assert isinstance(flags, VlmLocatorFilter.Flags) and int(flags) == 2


def test_register_search_on_worker_threads(qapp):
    locator = VlmLocator()
    log = []
    f = Words(log=log)
    locator.registerFilter(f)
    assert locator.filters() == [f]
    del f
    import gc
    gc.collect()
    registered = locator.filters()[0]
    assert isinstance(registered, Words)
    main = threading.get_ident()
    results = search(locator, 'an')
    assert sorted(r[0] for r in results) == ['banana']
    assert all(r[1] is registered for r in results)
    assert all(r[2] == main for r in results)
    fetch = [e for e in log if e[0] == 'fetch']
    assert fetch and fetch[0][3] != main
    prepare = [e for e in log if e[0] == 'prepare']
    assert prepare and prepare[0][2] == main
    clear = [e for e in log if e[0] == 'clear']
    assert clear and clear[0][1] == main
    assert not locator.isRunning()
    locator.clearPreviousResults()
    assert log[-1][0] == 'clear'


def test_fast_filter_runs_on_main_thread(qapp):
    locator = VlmLocator()
    log = []
    locator.registerFilter(Words(fast=True, log=log))
    results = search(locator, 'gra', feedback=VlmFeedback())
    assert [r[0] for r in results] == ['grape']
    fetch = [e for e in log if e[0] == 'fetch']
    assert fetch[0][3] == threading.get_ident()


def test_prefix_restricts_search(qapp):
    locator = VlmLocator()
    log_a, log_b, log_short = [], [], []
    a = Words(('alpha', 'beta'), prefix='aaa', log=log_a)
    b = Words(('alphabet',), log=log_b)
    short = Words(('alpine',), prefix='s', log=log_short)
    for f in (a, b, short):
        locator.registerFilter(f)
    assert a.activePrefix() == 'aaa'
    assert short.activePrefix() == ''
    assert locator.filters('aaa') == [a]
    assert locator.prefixedFilters() == {'aaa': a}
    results = search(locator, 'aaa alp')
    assert [r[0] for r in results] == ['alpha']
    assert [e for e in log_a if e[0] == 'fetch'][0][1:3] == ('alp', True)
    assert not [e for e in log_b if e[0] == 'fetch']
    results = search(locator, 'alp')
    assert sorted(r[0] for r in results) == ['alpha', 'alphabet', 'alpine']


def test_core_filters_list():
    first = VlmLocator.CORE_FILTERS
    assert first and all(isinstance(s, str) for s in first)
    first.append('mine')
    assert 'mine' not in VlmLocator.CORE_FILTERS
    assert VlmLocator.CORE_FILTERS is not VlmLocator.CORE_FILTERS
    with pytest.raises((AttributeError, TypeError, ValueError)):
        VlmLocator().CORE_FILTERS = []


def test_bad_arguments():
    locator = VlmLocator()
    with pytest.raises(TypeError):
        locator.fetchResults('x', None)
    with pytest.raises(TypeError):
        locator.fetchResults('x', 'context')
    with pytest.raises(TypeError):
        locator.registerFilter(42)


class Failing(Words):
    def clone(self):
        return Failing(self.words, log=self.log)

    def name(self):
        return 'failing'

    def fetchResults(self, string, context, feedback):
        raise RuntimeError('filter broke')


class NoClone(VlmLocatorFilter):
    def name(self):
        return 'noclone'

    def displayName(self):
        return 'No clone'

    def fetchResults(self, string, context, feedback):
        pass

    def triggerResult(self, result):
        pass


def test_failing_filter_is_reported_and_search_goes_on(qapp, excepthook):
    locator = VlmLocator()
    locator.registerFilter(Failing())
    locator.registerFilter(NoClone())
    locator.registerFilter(Words())
    results = search(locator, 'apple')
    assert [r[0] for r in results] == ['apple']
    assert any(t is RuntimeError for t, v in excepthook)
    # the missing clone is reported as an abstract method
    assert any('clone' in str(v) for t, v in excepthook)


class Slow(Words):
    started = threading.Event()

    def clone(self):
        return Slow(log=self.log)

    def fetchResults(self, string, context, feedback):
        Slow.started.set()
        while not feedback.isCanceled():
            time.sleep(0.001)
        self.log.append('stopped')


@pytest.mark.parametrize('blocking', [True, False])
def test_cancel_is_prompt(qapp, blocking):
    locator = VlmLocator()
    log = []
    locator.registerFilter(Slow(log=log))
    done = []
    locator.finished.connect(lambda: done.append(1))
    Slow.started.clear()
    feedback = VlmFeedback()
    locator.fetchResults('x', VlmLocatorContext(), feedback)
    assert hangwatch.wait_event(Slow.started)
    assert locator.isRunning()
    # the filter runs until it is told to stop: the cancel itself is what ends it
    if blocking:
        locator.cancel()
        assert 'stopped' in log
        assert not locator.isRunning()
    else:
        locator.cancelWithoutBlocking()
        assert process_until(lambda: done)
    assert feedback.isCanceled()
    assert process_until(lambda: done)


def test_new_search_replaces_running_one(qapp):
    locator = VlmLocator()
    locator.registerFilter(Slow())
    locator.registerFilter(Words())
    Slow.started.clear()
    locator.fetchResults('x', VlmLocatorContext())
    assert hangwatch.wait_event(Slow.started)
    results, ends = [], []
    locator.foundResult.connect(lambda r: results.append(r.displayString))
    locator.finished.connect(lambda: ends.append(list(results)))
    Slow.started.clear()
    locator.fetchResults('grape', VlmLocatorContext())
    # The running query was canceled and ended before the new one started.
    assert ends == [[]]
    # The new query's words arrive while its slow filter still searches, until canceled.
    assert process_until(lambda: results)
    assert hangwatch.wait_event(Slow.started)
    locator.cancel()
    assert results == ['grape'] and ends == [[], ['grape']]


def test_deregister_detaches_and_waits(qapp):
    locator = VlmLocator()
    f = Slow()
    locator.registerFilter(f)
    Slow.started.clear()
    locator.fetchResults('x', VlmLocatorContext())
    assert hangwatch.wait_event(Slow.started)
    locator.deregisterFilter(f)
    assert locator.filters() == []
    with pytest.raises(RuntimeError):
        f.enabled()


def test_priority_seen_by_the_library(qapp, excepthook):
    class Bad(Words):
        def priority(self):
            raise ValueError('no priority')

    model = VlmLocatorModel()
    good, bad = Words(), Bad()
    model.addResult(VlmLocatorResult(good, 'g'))
    row = model.rowCount() - 1
    assert model.data(model.index(row, 0), VlmLocatorModel.ResultFilterPriorityRole) == VlmLocatorFilter.Medium
    model.addResult(VlmLocatorResult(bad, 'b'))
    row = model.rowCount() - 1
    assert model.data(model.index(row, 0), VlmLocatorModel.ResultFilterPriorityRole) == VlmLocatorFilter.Highest
    assert excepthook


def test_trigger_result_reaches_python():
    f = Words()
    f.triggerResult(VlmLocatorResult(f, 'apple'))
    assert f.log[-1] == ('trigger', 'apple')
    with pytest.raises(TypeError):
        VlmLocatorFilter.triggerResult(f, VlmLocatorResult())


EXIT_SCRIPT = '''
import threading, time
from PyQt5.QtCore import QCoreApplication
import hangwatch
app = QCoreApplication([])
from velm._core import VlmLocator, VlmLocatorContext, VlmLocatorFilter
started = threading.Event()

class Slow(VlmLocatorFilter):
    def clone(self):
        return Slow()
    def name(self):
        return 'slow'
    def displayName(self):
        return 'Slow'
    def fetchResults(self, string, context, feedback):
        started.set()
        while not feedback.isCanceled():
            time.sleep(0.001)
    def triggerResult(self, result):
        pass

locator = VlmLocator()
locator.registerFilter(Slow())
locator.fetchResults('x', VlmLocatorContext())
hangwatch.wait_event(started, 'the search starting')
print('exiting', flush=True)
'''


def test_exit_during_search():
    import sys
    proc = hangwatch.run([sys.executable, '-c', EXIT_SCRIPT], capture_output=True, text=True, cpu=300,
                         env=hangwatch.child_env())
    assert 'exiting' in proc.stdout
    assert proc.returncode == 0, proc.stderr


def test_filter_deleted_elsewhere_leaves_the_locator():
    import PyQt5.sip as sip

    locator = VlmLocator()
    f = Words()
    locator.registerFilter(f)
    sip.delete(f)
    assert locator.filters() == []
    del locator


def test_log_message_reaches_the_message_log(qapp):
    from velm._core import Velm, VlmApplication

    seen = []
    log = VlmApplication.messageLog()
    log.messageReceived[str, str, Velm.MessageLevel].connect(lambda m, t, l: seen.append((m, t, l)))
    f = Words()
    f.logMessage('hello')
    f.logMessage(message='careful', level=Velm.Warning)
    assert process_until(lambda: len(seen) >= 2)
    assert seen[0][0].endswith('hello') and seen[0][2] == Velm.Info
    assert seen[1][2] == Velm.Warning
