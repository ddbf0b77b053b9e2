"""The layout manager of a project and the master layout interface: storing, finding,
duplicating and removing print layouts, ownership across the boundary, and layouts travelling
inside project files."""

import gc

import pytest
from PyQt5 import sip
from PyQt5.QtGui import QIcon
from PyQt5.QtXml import QDomDocument

from velm._core import (VlmLayout, VlmLayoutManager, VlmMasterLayoutInterface, VlmPrintLayout,
                        VlmProject, VlmReadWriteContext)

from conftest import add_box


def named(project, name):
    layout = VlmPrintLayout(project)
    layout.initializeDefaults()
    layout.setName(name)
    return layout


@pytest.fixture
def manager(project):
    return project.layoutManager()


def test_add_find_and_refuse(manager, project):
    events = []
    for signal in ('layoutAboutToBeAdded', 'layoutAdded', 'layoutAboutToBeRemoved', 'layoutRemoved'):
        getattr(manager, signal).connect(lambda name, s=signal: events.append((s, name)))
    assert manager.layouts() == [] and manager.layoutByName('a') is None
    a = named(project, 'a')
    assert sip.ispyowned(a)
    assert manager.addLayout(a)
    assert not sip.ispyowned(a)
    assert manager.addLayout(a) is False
    dup = named(project, 'a')
    assert manager.addLayout(dup) is False
    # a refused layout stays with Python
    assert sip.ispyowned(dup) and dup.name() == 'a'
    assert manager.layoutByName('a') is a and manager.layoutByName('nope') is None
    assert manager.layouts() == [a] and manager.printLayouts() == [a]
    assert events == [('layoutAboutToBeAdded', 'a'), ('layoutAdded', 'a')]
    assert manager.addLayout(None) is False


def test_layout_owned_elsewhere_is_refused(project):
    first = VlmLayoutManager()
    second = VlmLayoutManager()
    layout = named(project, 'x')
    assert first.addLayout(layout)
    with pytest.raises(ValueError):
        second.addLayout(layout)
    assert second.layouts() == []


def test_unique_titles_and_duplicates(manager, project, box_type):
    assert manager.generateUniqueTitle() == manager.generateUniqueTitle(VlmMasterLayoutInterface.PrintLayout)
    first = manager.generateUniqueTitle()
    original = named(project, first)
    add_box(original, 10, 10, 20, 20, 'box')
    manager.addLayout(original)
    second = manager.generateUniqueTitle()
    assert second != first
    assert manager.generateUniqueTitle(VlmMasterLayoutInterface.Report) not in (first, second)
    copy = manager.duplicateLayout(original, 'copy')
    assert isinstance(copy, VlmPrintLayout) and copy is not original
    assert copy.name() == 'copy' and copy.itemById('box') is not None
    assert manager.duplicateLayout(original, 'copy') is None   # the name is taken
    assert manager.duplicateLayout(None, 'x') is None
    assert [l.name() for l in manager.layouts()] == [first, 'copy']


def test_rename_signal(manager, project):
    layout = named(project, 'old')
    manager.addLayout(layout)
    renamed = []
    manager.layoutRenamed.connect(lambda l, n: renamed.append((l, n)))
    names = []
    layout.nameChanged.connect(names.append)
    layout.setName('new')
    assert names == ['new'] and renamed == [(layout, 'new')]
    assert manager.layoutByName('new') is layout


def test_remove_and_clear_detach_python_objects(manager, project):
    mine = named(project, 'mine')
    manager.addLayout(mine)
    assert manager.removeLayout(mine)
    with pytest.raises(RuntimeError):
        mine.name()
    assert manager.removeLayout(named(project, 'stranger')) is False
    # layouts that the library made (read from XML) are detached as well
    doc = QDomDocument()
    source = VlmLayoutManager(project)
    source.addLayout(named(project, 'one'))
    source.addLayout(named(project, 'two'))
    assert manager.readXml(source.writeXml(doc), doc)
    one, two = manager.layouts()
    assert isinstance(one, VlmPrintLayout) and one.name() == 'one'
    assert manager.removeLayout(one)
    with pytest.raises(RuntimeError):
        one.name()
    manager.clear()
    assert manager.layouts() == []
    with pytest.raises(RuntimeError):
        two.name()


def test_manager_ownership(project):
    free = VlmLayoutManager()
    assert sip.ispyowned(free)
    owned = VlmLayoutManager(project)
    assert not sip.ispyowned(owned) and owned.parent() is project
    assert project.layoutManager() is project.layoutManager()
    assert not sip.ispyowned(project.layoutManager())


def test_project_clear_and_read_replace_layouts(manager, project, tmp_path):
    manager.addLayout(named(project, 'a'))
    path = str(tmp_path / 'p.vlm')
    assert project.write(path)
    assert project.read(path)
    # the layout read back is a new object made by the library; the old one is gone
    read_back = manager.layoutByName('a')
    assert isinstance(read_back, VlmPrintLayout)
    assert project.read(path)
    with pytest.raises(RuntimeError):
        read_back.name()
    again = manager.layoutByName('a')
    assert project.read(str(tmp_path / 'missing.vlm')) is False
    assert again.name() == 'a'    # a failed read keeps the layouts
    project.clear()
    assert manager.layouts() == []
    with pytest.raises(RuntimeError):
        again.name()


def test_layouts_travel_in_project_files(run_script, tmp_path):
    path = tmp_path / 'layouts.vlm'
    out = run_script('''
        from PyQt5.QtWidgets import QApplication
        app = QApplication([])
        from velm._core import *
        from conftest import BoxMetadata, add_box, BOX_TYPE
        VlmApplication.layoutItemRegistry().addLayoutItemType(BoxMetadata())
        project = VlmProject()
        layer = VlmVectorLayer('Point?crs=epsg:4326&field=name:string', 'points', 'memory')
        project.addMapLayer(layer)
        layout = VlmPrintLayout(project)
        layout.initializeDefaults()
        layout.setName('printed')
        box = add_box(layout, 5, 6, 70, 40, 'box')
        layout.atlas().setCoverageLayer(layer)
        layout.atlas().setEnabled(True)
        layout.atlas().setSortExpression('name')
        assert project.layoutManager().addLayout(layout)
        second = VlmPrintLayout(project)
        second.setName('empty')
        assert project.layoutManager().addLayout(second)
        assert project.write(%r)
        print('written')
    ''' % str(path))
    assert 'written' in out
    doc = QDomDocument()
    assert doc.setContent(path.read_bytes())[0]
    layouts = doc.documentElement().firstChildElement('Layouts')
    assert layouts.childNodes().count() == 2
    assert layouts.firstChildElement('Layout').attribute('name') == 'printed'

    out = run_script('''
        from PyQt5.QtWidgets import QApplication
        app = QApplication([])
        from velm._core import *
        from conftest import BoxMetadata, BoxItem
        VlmApplication.layoutItemRegistry().addLayoutItemType(BoxMetadata())
        project = VlmProject()
        assert project.read(%r)
        manager = project.layoutManager()
        print([type(l).__name__ + ':' + l.name() for l in manager.layouts()])
        layout = manager.layoutByName('printed')
        box = layout.itemById('box')
        print(isinstance(box, BoxItem), box.sizeWithUnits().width(), box.positionWithUnits().x())
        atlas = layout.atlas()
        print(atlas.enabled(), atlas.coverageLayer().name(), atlas.sortExpression())
        image = VlmLayoutExporter(layout).renderPageToImage(0, dpi=25.4)
        print(image.pixelColor(30, 20).name())
    ''' % str(path))
    lines = out.splitlines()
    assert lines[0] == "['VlmPrintLayout:printed', 'VlmPrintLayout:empty']"
    assert lines[1] == 'True 70.0 5.0'
    assert lines[2] == 'True points name'
    assert lines[3] == '#ff0000'


# ---- the master layout interface

class PythonMaster(VlmMasterLayoutInterface):
    """A master layout written in Python."""

    def __init__(self, name, project=None):
        super().__init__()
        self._name = name
        self._project = project

    def name(self):
        return self._name

    def setName(self, name):
        self._name = name

    def layoutType(self):
        return VlmMasterLayoutInterface.PrintLayout

    def icon(self):
        return QIcon()

    def layoutProject(self):
        return self._project

    def clone(self):
        return PythonMaster(self._name + ' copy', self._project)

    def writeLayoutXml(self, document, context):
        element = document.createElement('PythonLayout')
        element.setAttribute('name', self._name)
        return element

    def readLayoutXml(self, element, document, context):
        self._name = element.attribute('name')
        return True

    def updateSettings(self):
        pass


def test_interface_is_abstract(project):
    with pytest.raises(TypeError):
        VlmMasterLayoutInterface()
    layout = named(project, 'x')
    with pytest.raises(TypeError):
        VlmMasterLayoutInterface.layoutType(layout)
    assert layout.layoutType() == VlmMasterLayoutInterface.PrintLayout
    with pytest.raises(TypeError):
        layout.readLayoutXml(None, QDomDocument(), VlmReadWriteContext())


def test_python_master_layout_in_manager(project, excepthook):
    manager = VlmLayoutManager()
    master = PythonMaster('py')
    assert manager.addLayout(master)
    # a Python object keeps its own class; print layouts are not among them
    assert manager.layouts()[0] is master and manager.printLayouts() == []
    copy = manager.duplicateLayout(master, 'dup')
    assert isinstance(copy, PythonMaster) and copy.name() == 'dup'
    doc = QDomDocument()
    element = manager.writeXml(doc)
    assert element.firstChildElement('PythonLayout').attribute('name') == 'py'

    class Failing(PythonMaster):
        def layoutType(self):
            raise RuntimeError('broken')

    class Nameless(PythonMaster):
        name = None

    assert manager.addLayout(Failing('f'))
    assert manager.generateUniqueTitle()   # asks every stored layout's name
    # the library sees an empty name for a layout without one and reports the missing method
    assert manager.addLayout(Nameless('n'))
    assert manager.layoutByName('') is not None
    assert manager.printLayouts() == []
    assert any(t is RuntimeError for t, _ in excepthook)
    # the failing layouts go while the hook is installed
    manager.clear()
    del manager
    gc.collect()


def test_library_layouts_take_their_python_type(project):
    layout = named(project, 'typed')
    item = add_box(layout, 1, 1, 5, 5)
    clone = layout.clone()
    assert type(clone) is VlmPrintLayout and sip.ispyowned(clone)
    assert type(clone.pageCollection().page(0).layout()) is VlmPrintLayout
    assert item.layout() is layout
    assert VlmPrintLayout.name(layout) == 'typed'

    class Renamed(VlmPrintLayout):
        def name(self):
            return 'python name'

    sub = Renamed(project)
    sub.setName('stored')
    assert sub.name() == 'python name' and VlmPrintLayout.name(sub) == 'stored'
    assert VlmPrintLayout(None).layoutProject() is None
