"""The locator models: the plain model fed by hand, the automatic model fed by its
locator and the sorting proxy, with the item-model members Python subclasses use."""

import sys

import pytest
from PyQt5.QtCore import QModelIndex, QObject, QSize, Qt

from velm._core import (VlmLocator, VlmLocatorAutomaticModel, VlmLocatorContext,
                        VlmLocatorFilter, VlmLocatorModel, VlmLocatorProxyModel,
                        VlmLocatorResult)
from taskutil import qapp, process_until, process_for  # noqa: F401
from test_locator import Words


def test_roles_and_no_group():
    roles = ['ResultDataRole', 'ResultTypeRole', 'ResultFilterPriorityRole', 'ResultScoreRole',
             'ResultFilterNameRole', 'ResultFilterGroupSortingRole']
    assert [getattr(VlmLocatorModel, r) for r in roles] == list(range(257, 263))
    assert VlmLocatorModel.NoGroup == 9999
    assert VlmLocatorModel().NoGroup == 9999
    with pytest.raises((AttributeError, TypeError, ValueError)):
        VlmLocatorModel().NoGroup = 1


def test_add_results_and_clear(qapp):
    model = VlmLocatorModel()
    assert model.rowCount() == 0 and model.columnCount() == 2
    f = Words()
    r = VlmLocatorResult(f, 'apple', 7)
    r.description = 'a fruit'
    r.group = 'fruit'
    model.addResult(r)
    model.addResult(VlmLocatorResult(f, 'pear'))
    texts = [model.data(model.index(i, 0)) for i in range(model.rowCount())]
    assert texts == ['Words ', 'fruit', 'apple', 'pear']
    row = texts.index('apple')
    assert model.data(model.index(row, 1)) == 'a fruit'
    assert model.data(model.index(row, 0), VlmLocatorModel.ResultScoreRole) == 0.5
    assert model.data(model.index(row, 0), VlmLocatorModel.ResultTypeRole) == 2
    assert model.data(model.index(0, 0), VlmLocatorModel.ResultTypeRole) == 0
    assert model.flags(model.index(row, 0)) & Qt.ItemIsSelectable
    assert not model.flags(model.index(0, 0)) & Qt.ItemIsSelectable
    with pytest.raises(TypeError):
        model.data(None)
    with pytest.raises(TypeError):
        model.rowCount(None)
    with pytest.raises(TypeError):
        model.addResult(None)
    model.clear()
    assert model.rowCount() == 0
    model.addResult(VlmLocatorResult(f, 'x'))
    model.deferredClear()
    assert model.rowCount() == 2
    assert process_until(lambda: model.rowCount() == 0)
    # the next result clears a pending deferred clear at once
    model.addResult(VlmLocatorResult(f, 'x'))
    model.deferredClear()
    model.addResult(VlmLocatorResult(None, 'y'))
    assert [model.data(model.index(i, 0)) for i in range(model.rowCount())] == ['y']


def test_ownership(qapp):
    parent = QObject()
    model = VlmLocatorModel(parent)
    model.setObjectName('owned')
    del model
    assert parent.findChild(VlmLocatorModel, 'owned') is not None
    assert VlmLocatorModel(parent=None).parent() is None


def test_create_index():
    model = VlmLocatorModel()
    index = model.createIndex(2, 3)
    assert (index.row(), index.column(), index.internalId()) == (2, 3, 0)
    assert index.model() is model
    assert model.createIndex(2, 3, 12345).internalId() == 12345
    obj = ['payload']
    before = sys.getrefcount(obj)
    index = model.createIndex(1, 1, obj)
    assert index.internalId() == id(obj)
    assert sys.getrefcount(obj) == before
    big = 1 << 70
    assert model.createIndex(0, 0, big).internalId() == id(big)
    assert model.createIndex(0, 0, object=5).internalId() == 5
    with pytest.raises(TypeError):
        model.beginResetModel(parent=QModelIndex())
    with pytest.raises(TypeError):
        model.beginInsertRows(parent=QModelIndex(), first=0, last=0)


class Counting(VlmLocatorModel):
    def rowCount(self, parent=QModelIndex()):
        return VlmLocatorModel.rowCount(self, parent) + 10

    def span(self, index):
        return 'wide'

    def roleNames(self):
        raise ValueError('no roles')


def test_python_model_virtuals(qapp, excepthook):
    from PyQt5.QtCore import QSortFilterProxyModel
    model = Counting()
    model.addResult(VlmLocatorResult(None, 'a'))
    assert model.rowCount() == 11
    # a Qt proxy reads the Python reimplementation through the library's virtual
    proxy = QSortFilterProxyModel()
    proxy.setSourceModel(model)
    assert proxy.rowCount() == 11
    assert proxy.span(proxy.index(0, 0)) == QSize(-1, -1)
    assert proxy.roleNames() == {}
    assert excepthook


def test_automatic_model_searches(qapp):
    locator = VlmLocator()
    locator.registerFilter(Words())
    model = VlmLocatorAutomaticModel(locator)
    assert model.locator() is locator
    model.setObjectName('auto')
    del model
    model = locator.findChild(VlmLocatorAutomaticModel, 'auto')
    assert model is not None
    done = []
    locator.finished.connect(lambda: done.append(1))
    model.search('an')
    assert process_until(lambda: done)
    texts = [model.data(model.index(i, 0)) for i in range(model.rowCount())]
    assert 'banana' in texts
    # a new text while a search runs is searched once the running one stopped
    done.clear()
    model.search('ap')
    model.search('gr')
    texts = lambda: [model.data(model.index(i, 0)) for i in range(model.rowCount())]
    # the last text's results come once its search ran, whatever the number of searches before
    assert process_until(lambda: 'grape' in texts() and not locator.isRunning())
    assert 'banana' not in texts()
    with pytest.raises(TypeError):
        VlmLocatorAutomaticModel()


def test_automatic_model_create_context(qapp, excepthook):
    class Ctx(VlmLocatorAutomaticModel):
        def createContext(self):
            raise ValueError('no context')

    class Base(VlmLocatorAutomaticModel):
        def createContext(self):
            c = VlmLocatorAutomaticModel.createContext(self)
            c.usingPrefix = True
            return c

    locator = VlmLocator()
    seen = []

    class Probe(Words):
        def clone(self):
            return Probe(log=self.log)

        def fetchResults(self, string, context, feedback):
            seen.append(context.usingPrefix)

    locator.registerFilter(Probe())
    done = []
    locator.finished.connect(lambda: done.append(1))
    Ctx(locator).search('x')
    assert process_until(lambda: done)
    assert excepthook and seen == [False]
    done.clear()
    Base(locator).search('y')
    assert process_until(lambda: done)
    assert seen[-1] is True


class Reverse(VlmLocatorProxyModel):
    def lessThan(self, left, right):
        return not VlmLocatorProxyModel.lessThan(self, left, right)

    def filterAcceptsRow(self, row, parent):
        return 'no'


def test_proxy_model(qapp, excepthook):
    model = VlmLocatorModel()
    high, low = Words(prefix='hig'), Words(prefix='low')
    high.priority = lambda: VlmLocatorFilter.High
    low.priority = lambda: VlmLocatorFilter.Low
    for f, text, score in ((low, 'l1', 0.9), (high, 'h1', 0.2), (high, 'h2', 0.8)):
        r = VlmLocatorResult(f, text)
        r.score = score
        model.addResult(r)
    proxy = VlmLocatorProxyModel()
    proxy.setSourceModel(model)
    texts = [proxy.data(proxy.index(i, 0)) for i in range(proxy.rowCount())]
    assert texts == ['Words hig', 'h2', 'h1', 'Words low', 'l1']
    a, b = model.index(1, 0), model.index(2, 0)
    assert VlmLocatorProxyModel.lessThan(proxy, a, b) == proxy.lessThan(a, b)
    with pytest.raises(TypeError):
        proxy.lessThan(None, b)

    rev = Reverse()
    # through the class, the library's comparison runs, not the Python one
    assert VlmLocatorProxyModel.lessThan(rev, a, b) == proxy.lessThan(a, b)
    rev.setSourceModel(model)
    # the Python filterAcceptsRow returns a string: every row is rejected
    assert rev.rowCount() == 0
    assert excepthook
    assert rev.filterAcceptsRow(0, QModelIndex()) == 'no'
    with pytest.raises(TypeError):
        VlmLocatorProxyModel(parent=42)


@pytest.mark.parametrize('seed', range(5))
def test_models_follow_results_added_and_cleared(qapp, seed):
    """Results of several filters and groups added, the model cleared at once or later: under
    kept model testers, the model and its proxy show one header a filter and a group, and the
    results given since the last clear."""
    import random
    from PyQt5.QtTest import QAbstractItemModelTester
    fatal = QAbstractItemModelTester.FailureReportingMode.Fatal
    rnd = random.Random(seed)
    filters = [Words(prefix=p) for p in ('a', 'b', 'c')]
    model = VlmLocatorModel()
    proxy = VlmLocatorProxyModel()
    proxy.setSourceModel(model)
    testers = [QAbstractItemModelTester(m, fatal) for m in (model, proxy)]
    given = []
    for step in range(60):
        action = rnd.choice(['add'] * 6 + ['clear', 'deferred'])
        if action == 'add':
            f = rnd.choice(filters)
            r = VlmLocatorResult(f, 'r%d' % step)
            r.group = rnd.choice(['', '', 'g1', 'g2'])
            r.score = rnd.random()
            model.addResult(r)
            given.append((f.displayName(), r.group, r.displayString))
        elif action == 'clear':
            model.clear()
            given = []
        else:
            model.deferredClear()
            assert process_until(lambda: model.rowCount() == 0)
            given = []
        for m in (model, proxy):
            kinds = {}
            for i in range(m.rowCount()):
                index = m.index(i, 0)
                kinds.setdefault(m.data(index, VlmLocatorModel.ResultTypeRole), []).append(m.data(index, Qt.DisplayRole))
            assert sorted(kinds.get(2, [])) == sorted(text for _, _, text in given), (seed, step, action)
            assert sorted(kinds.get(0, [])) == sorted({name for name, _, _ in given}), (seed, step, action)
            # one group header for each group of each filter
            groups = {(name, group) for name, group, _ in given if group}
            assert sorted(kinds.get(1, [])) == sorted(group for _, group in groups), (seed, step, action)
