"""The directory parameter widget: construction and ownership, its own two members, Python
reimplementations of its Qt virtuals and the re-exposed protected Qt members."""

import pytest
from PyQt5 import sip
from PyQt5.QtCore import QMimeData, QPoint, Qt
from PyQt5.QtGui import QFont, QImage, QPainter
from PyQt5.QtTest import QTest
from PyQt5.QtWidgets import QAbstractItemView, QApplication, QMenu, QTreeWidget, QWidget

from velm._core import VlmDirectoryParamWidget

COLUMNS = ['Name', 'Size', 'Date', 'Permissions', 'Owner', 'Group', 'Type']


@pytest.fixture(scope='module')
def app():
    return QApplication.instance() or QApplication([])


@pytest.fixture
def folder(tmp_path):
    (tmp_path / 'zeta').mkdir()
    (tmp_path / 'alpha.txt').write_text('hello')
    (tmp_path / 'Beta.csv').write_text('a,b\n1,2\n')
    return tmp_path


def names(widget):
    return [widget.topLevelItem(i).text(0) for i in range(widget.topLevelItemCount())]


def header(widget):
    return [widget.headerItem().text(i) for i in range(widget.columnCount())]


def test_lists_the_folder_with_folders_first(app, folder):
    w = VlmDirectoryParamWidget(str(folder))
    assert isinstance(w, QTreeWidget)
    assert header(w) == COLUMNS
    assert names(w) == ['zeta', 'alpha.txt', 'Beta.csv']
    beta = w.topLevelItem(2)
    assert beta.text(COLUMNS.index('Type')) == 'file'
    assert beta.text(COLUMNS.index('Permissions'))[:2] == 'rw'
    assert w.topLevelItem(0).text(COLUMNS.index('Type')) == 'folder'


@pytest.mark.parametrize('path', ['/no/such/folder', ''])
def test_missing_folder_gives_no_rows(app, path):
    w = VlmDirectoryParamWidget(path=path, parent=None)
    assert header(w) == COLUMNS
    if path:
        assert w.topLevelItemCount() == 0


def test_ownership_without_and_with_parent(app, folder):
    gone = []
    w = VlmDirectoryParamWidget(str(folder))
    w.destroyed.connect(lambda: gone.append('orphan'))
    del w
    assert gone == ['orphan']

    parent = QWidget()
    w = VlmDirectoryParamWidget(str(folder), parent)
    w.setObjectName('child')
    del w
    child = parent.findChild(VlmDirectoryParamWidget, 'child')
    assert child is not None and names(child) == ['zeta', 'alpha.txt', 'Beta.csv']
    sip.delete(parent)
    assert sip.isdeleted(child)


@pytest.mark.parametrize('call', [
    lambda: VlmDirectoryParamWidget(),
    lambda: VlmDirectoryParamWidget(1),
    lambda: VlmDirectoryParamWidget('.').showHideColumn(1),
    lambda: VlmDirectoryParamWidget('.').showHideColumn(flag=1),
])
def test_bad_arguments_raise_type_error(app, call):
    with pytest.raises(TypeError):
        call()


def column_menu(widget):
    menus = [m for m in widget.findChildren(QMenu) if m.objectName() == 'columnMenu']
    return menus[-1] if menus else None


def test_right_click_menu_shows_and_hides_columns(app, folder):
    w = VlmDirectoryParamWidget(str(folder))
    w.resize(400, 300)
    w.showHideColumn()          # no action sent it: nothing changes
    assert not any(w.isColumnHidden(i) for i in range(w.columnCount()))

    QTest.mouseClick(w.viewport(), Qt.LeftButton, pos=QPoint(5, 5))
    assert column_menu(w) is None
    QTest.mouseClick(w.viewport(), Qt.RightButton, pos=QPoint(5, 5))
    menu = column_menu(w)
    assert [a.text() for a in menu.actions()] == COLUMNS
    assert all(a.isChecked() for a in menu.actions())

    menu.actions()[COLUMNS.index('Owner')].trigger()
    assert w.isColumnHidden(COLUMNS.index('Owner'))
    assert not w.isColumnHidden(COLUMNS.index('Size'))
    menu.close()

    QTest.mouseClick(w.viewport(), Qt.RightButton, pos=QPoint(5, 5))
    menu = column_menu(w)
    owner = menu.actions()[COLUMNS.index('Owner')]
    assert not owner.isChecked()
    owner.trigger()
    assert not w.isColumnHidden(COLUMNS.index('Owner'))
    w.mousePressEvent(None)     # no event: nothing happens


def test_python_mouse_press_event_and_super(app, folder):
    class Widget(VlmDirectoryParamWidget):
        def __init__(self, *args):
            super().__init__(*args)
            self.presses = []

        def mousePressEvent(self, event):
            self.presses.append(event.button())
            super().mousePressEvent(event)

    w = Widget(str(folder))
    w.resize(400, 300)
    QTest.mouseClick(w.viewport(), Qt.RightButton, pos=QPoint(5, 5))
    assert w.presses == [Qt.RightButton]
    # super() ran the library's implementation, which opened the column menu
    assert column_menu(w) is not None


def test_protected_members(app, folder):
    class Widget(VlmDirectoryParamWidget):
        def __init__(self, *args):
            super().__init__(*args)
            self.focus = []

        def focusNextPrevChild(self, next):
            self.focus.append(next)
            return True

    w = Widget(str(folder))
    item = w.topLevelItem(1)
    assert w.focusNextChild() is True and w.focusPreviousChild() is True
    assert w.focus == [True, False]

    assert w.indexFromItem(item).column() == 0
    assert w.indexFromItem(item, column=1).column() == 1
    assert w.itemFromIndex(w.indexFromItem(item)) is item
    with pytest.raises(TypeError):
        w.indexFromItem(item=item)

    index = w.indexFromItem(item)
    assert w.edit(index) is None
    assert isinstance(w.edit(index, QAbstractItemView.AllEditTriggers, None), bool)
    assert w.state() == QAbstractItemView.NoState

    assert w.sender() is None
    assert w.receivers(w.itemClicked) == 0
    w.itemClicked.connect(lambda *a: None)
    assert w.receivers(w.itemClicked) == 1
    with pytest.raises(TypeError):
        w.receivers(1)


def test_qt_reaches_python_virtuals(app, folder, excepthook):
    class Widget(VlmDirectoryParamWidget):
        def __init__(self, *args):
            super().__init__(*args)
            self.cursor = []
            self.mime = None

        def moveCursor(self, action, modifiers):
            self.cursor.append(action)
            return super().moveCursor(action, modifiers)

        def mimeData(self, items):
            self.items = [i.text(0) for i in items]
            return self.mime

    w = Widget(str(folder))
    w.setCurrentItem(w.topLevelItem(0))
    QTest.keyClick(w, Qt.Key_Down)
    assert w.cursor and type(w.cursor[0]) is int
    assert w.cursor[0] == int(QAbstractItemView.MoveDown)
    assert w.currentItem() is w.topLevelItem(1)

    index = w.indexFromItem(w.topLevelItem(2))
    assert w.model().mimeData([index]) is None
    assert w.items == ['Beta.csv']
    w.mime = QMimeData()
    w.mime.setText('given')
    got = w.model().mimeData([index])
    assert got.text() == 'given'
    assert not excepthook


@pytest.mark.parametrize('call', [
    lambda w: w.changeEvent(None),
    lambda w: w.paintEvent(None),
    lambda w: w.timerEvent(None),
    lambda w: w.event(None),
    lambda w: w.eventFilter(None, None),
    lambda w: w.drawRow(None, w.viewOptions(), w.indexFromItem(w.topLevelItem(0))),
])
def test_protected_members_refuse_missing_objects(app, folder, call):
    w = VlmDirectoryParamWidget(str(folder))
    with pytest.raises(TypeError):
        call(w)
    assert w.dropMimeData(None, 0, None, Qt.CopyAction) is False
    w.initPainter(QPainter())       # an inactive painter is left alone


def test_init_painter_sets_up_an_active_painter(app, folder):
    w = VlmDirectoryParamWidget(str(folder))
    w.setFont(QFont('Sans', 31))
    image = QImage(8, 8, QImage.Format_ARGB32)
    painter = QPainter(image)
    w.initPainter(painter)
    assert painter.font().pointSize() == 31
    painter.end()
