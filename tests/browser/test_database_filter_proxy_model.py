"""The database filter proxy model and the item-model surface that the browser's models share
(index creation, the re-exposed protected members, Python reimplementations of the virtuals)."""

import pytest
from PyQt5 import sip
from PyQt5.QtCore import QModelIndex, QObject
from PyQt5.QtGui import QStandardItem, QStandardItemModel
from PyQt5.QtTest import QAbstractItemModelTester

from velm._core import VlmDatabaseFilterProxyModel


@pytest.fixture
def tables():
    """Two schemas of database tables, as a table model shows them."""
    model = QStandardItemModel()
    for schema, names in (('public', ['roads', 'rivers']), ('census', ['blocks', 'tracts'])):
        item = QStandardItem(schema)
        for name in names:
            item.appendRow(QStandardItem(name))
        model.appendRow(item)
    return model


def shown(proxy, parent=QModelIndex()):
    """The texts of the proxy's rows, each followed by those of its children."""
    out = []
    for row in range(proxy.rowCount(parent)):
        index = proxy.index(row, 0, parent)
        out.append(index.data())
        out.extend(shown(proxy, index))
    return out


def test_ownership():
    gone = []
    model = VlmDatabaseFilterProxyModel()
    model.destroyed.connect(lambda: gone.append(1))
    del model
    assert gone == [1]

    parent = QObject()
    model = VlmDatabaseFilterProxyModel(parent)
    model.setObjectName('kept')
    del model
    kept = parent.findChild(VlmDatabaseFilterProxyModel, 'kept')
    assert kept is not None
    sip.delete(parent)
    assert sip.isdeleted(kept)


@pytest.mark.parametrize('setter, pattern, expected', [
    ('_setFilterWildcard', 'ro*s', ['public', 'roads']),
    ('_setFilterWildcard', 'r?v', ['public', 'rivers']),
    ('_setFilterWildcard', 'tr*', ['census', 'tracts']),
    # a long run of stars is one star (it used to take minutes to compile)
    pytest.param('_setFilterWildcard', 'ro' + '*' * 20000 + 's', ['public', 'roads'], id='star-run'),
    ('_setFilterRegExp', '^b', ['census', 'blocks']),
    ('_setFilterRegExp', 'census', ['census']),
    ('_setFilterRegExp', 'nothing', []),
    ('_setFilterRegExp', '', ['public', 'roads', 'rivers', 'census', 'blocks', 'tracts']),
])
def test_filter_keeps_schemas_of_matching_tables(tables, setter, pattern, expected):
    proxy = VlmDatabaseFilterProxyModel()
    proxy.setSourceModel(tables)
    tester = QAbstractItemModelTester(proxy, QAbstractItemModelTester.FailureReportingMode.Fatal)
    assert getattr(proxy, setter)(pattern=pattern) is None
    assert shown(proxy) == expected


def test_regexp_filter_is_the_proxys_own(tables):
    from PyQt5.QtCore import QRegExp, Qt
    proxy = VlmDatabaseFilterProxyModel()
    proxy.setSourceModel(tables)
    tester = QAbstractItemModelTester(proxy, QAbstractItemModelTester.FailureReportingMode.Fatal)
    proxy._setFilterRegExp(pattern='^r')
    regexp = proxy.filterRegExp()
    assert (regexp.pattern(), regexp.patternSyntax()) == ('^r', QRegExp.RegExp)
    assert shown(proxy) == ['public', 'roads', 'rivers']
    # the case sensitivity set on the proxy is the expression's
    proxy.setFilterCaseSensitivity(Qt.CaseInsensitive)
    proxy._setFilterRegExp(pattern='^B')
    assert proxy.filterRegExp().caseSensitivity() == Qt.CaseInsensitive
    assert shown(proxy) == ['census', 'blocks']
    # whichever filter was set last is the one that applies
    proxy._setFilterWildcard('tr*')
    assert shown(proxy) == ['census', 'tracts']
    proxy._setFilterRegExp('^ro')
    assert proxy.filterRegExp().pattern() == '^ro' and shown(proxy) == ['public', 'roads']
    proxy._setFilterRegExp('')
    assert len(shown(proxy)) == 6


def test_python_filter_and_the_library_filter(tables, excepthook):
    class Proxy(VlmDatabaseFilterProxyModel):
        def __init__(self):
            super().__init__()
            self.calls = 0

        def filterAcceptsRow(self, row, source_parent):
            self.calls += 1
            if self.fail:
                raise ValueError('no rows today')
            # hide every second schema, else what the library decides
            if not source_parent.isValid() and row == 1:
                return False
            return super().filterAcceptsRow(row, source_parent)

    proxy = Proxy()
    proxy.fail = False
    proxy.setSourceModel(tables)
    proxy._setFilterWildcard('r*')
    assert shown(proxy) == ['public', 'roads', 'rivers']
    assert proxy.calls > 0

    # through the class, the library's filter runs and not the reimplementation, which
    # would reject the second schema whatever the pattern
    census = QModelIndex()
    proxy._setFilterWildcard('ro*')
    assert VlmDatabaseFilterProxyModel.filterAcceptsRow(proxy, 1, census) is False
    proxy._setFilterWildcard('tr*')
    assert VlmDatabaseFilterProxyModel.filterAcceptsRow(proxy, 1, census) is True
    with pytest.raises(TypeError):
        VlmDatabaseFilterProxyModel.filterAcceptsRow(proxy, 0, None)

    proxy.fail = True
    proxy._setFilterWildcard('*')
    assert shown(proxy) == []
    assert excepthook and excepthook[0][0] is ValueError


@pytest.mark.parametrize('args, kwargs, internal', [
    ((1, 2), {}, 0),
    ((1, 2, 0), {}, 0),
    ((1, 2, 7), {}, 7),
    ((-1, 5, 7), {}, 7),
    ((1, 2), {'object': 9}, 9),
])
def test_create_index(args, kwargs, internal):
    proxy = VlmDatabaseFilterProxyModel()
    index = proxy.createIndex(*args, **kwargs)
    assert (index.row(), index.column()) == args[:2]
    assert index.internalId() == internal
    assert index.isValid() == (args[0] >= 0)
    if index.isValid():
        assert index.model() is proxy


def test_create_index_with_an_object_uses_its_address():
    proxy = VlmDatabaseFilterProxyModel()
    thing = object()
    assert proxy.createIndex(0, 0, thing).internalId() == id(thing)
    assert proxy.createIndex(0, 0, None).internalId() == id(None)
    with pytest.raises(TypeError):
        proxy.createIndex(row=0, column=0)


def test_protected_members():
    proxy = VlmDatabaseFilterProxyModel()
    assert proxy.sender() is None
    assert proxy.receivers(proxy.layoutChanged) == 0
    proxy.layoutChanged.connect(lambda *a: None)
    assert proxy.receivers(proxy.layoutChanged) == 1
    with pytest.raises(TypeError):
        proxy.receivers(42)
    with pytest.raises(TypeError):
        proxy.beginInsertRows(0, 0)
    proxy.timerEvent(None)
    resets = []
    proxy.modelReset.connect(lambda: resets.append(1))
    proxy.beginResetModel()
    proxy.endResetModel()
    assert resets == [1]
    proxy.invalidateFilter()
    assert proxy.persistentIndexList() == []


@pytest.mark.parametrize('cls', ['VlmBrowserModel', 'VlmBrowserProxyModel', 'VlmDatabaseFilterProxyModel'])
@pytest.mark.parametrize('kind', ['InsertRows', 'RemoveRows', 'MoveRows', 'InsertColumns', 'RemoveColumns', 'MoveColumns'])
def test_an_end_without_its_begin_raises(cls, kind):
    from velm import _core
    model = getattr(_core, cls)()
    with pytest.raises(RuntimeError, match=f'end{kind}'):
        getattr(model, 'end' + kind)()


def test_begin_and_end_pairs_reach_qt():
    model = VlmDatabaseFilterProxyModel()
    seen = []
    model.rowsAboutToBeInserted.connect(lambda *a: seen.append('begin'))
    model.rowsInserted.connect(lambda *a: seen.append('end'))
    model.beginInsertRows(QModelIndex(), 0, 0)
    model.endInsertRows()
    assert seen == ['begin', 'end']
    with pytest.raises(RuntimeError):
        model.endInsertRows()
    # a move that Qt refuses opens nothing to end
    assert model.beginMoveRows(QModelIndex(), 0, 0, QModelIndex(), 0) is False
    with pytest.raises(RuntimeError):
        model.endMoveRows()
