"""Protected members of the library classes are callable on any instance.

The generator gives every member declared in a protected section of a .sip file a check that
refuses objects not created from Python ("no access to protected functions or signals for
objects not created from Python"), although the generated code reaches protected members as
public ones. Such members are therefore declared in a public section. This test walks the
declarations of every bound class for members left in a protected section; constructors (which
only decide who may create the class) and static members (which have no instance to check) are
not affected by the check.
"""

import os
import re

import pytest
from PyQt5.QtWidgets import QApplication

from velm import _core

ROOT = os.path.join(os.path.dirname(__file__), '..', '..', 'core')

ACCESS = re.compile(r'^\s*(public|protected|private)(\s+slots)?\s*:\s*$|^\s*(signals)\s*:\s*$')
CLASS = re.compile(r'^\s*(?:class|struct)\s+(\w+)\b[^;]*$')
BLOCK = re.compile(r'^\s*%(\w*Code|Docstring)\b')


def scan(lines, where):
    """The members of the given .sip lines that stand in a protected section."""
    found = []
    classes, access, in_block = [], None, False
    for number, line in enumerate(lines, 1):
        code = line.split('//', 1)[0]
        if in_block:
            in_block = not code.strip().startswith('%End')
            continue
        if BLOCK.match(code):
            in_block = True
            continue
        m = CLASS.match(code)
        if m:
            indent = len(code) - len(code.lstrip())
            classes.append((m.group(1), indent, access))
            access = 'private' if code.lstrip().startswith('class') else 'public'
            continue
        m = ACCESS.match(code)
        if m:
            access = m.group(1) or m.group(3)
            continue
        # A class ends at the "};" indented as its head (an enum's "};" is deeper); the
        # enclosing class's access applies again after a nested class.
        if code.lstrip().startswith('};') and classes and \
                len(code) - len(code.lstrip()) == classes[-1][1]:
            access = classes.pop()[2]
            continue
        if access != 'protected' or not classes or '(' not in code:
            continue
        decl = code.strip()
        member = re.match(r'(?:[\w:<>,*&\s]*?[\s*&])?(~?\w+|operator\W+)\s*\(', decl)
        name = classes[-1][0]
        if not member or decl.startswith('static ') or member.group(1) in (name, '~' + name):
            continue
        found.append('%s:%d %s.%s' % (where, number, name, member.group(1)))
    return found


_APP = []


@pytest.fixture(scope='module', autouse=True)
def app():
    # Layouts need the widget application; it must exist before anything makes a plain one,
    # and it lives as long as the process.
    if not _APP:
        _APP.append(QApplication.instance() or QApplication([b'velm-protected-tests']))
    return _APP[0]


def protected_members():
    found = []
    for folder, _, files in os.walk(ROOT):
        for name in sorted(files):
            if name.endswith('.sip'):
                path = os.path.join(folder, name)
                with open(path, encoding='utf-8') as f:
                    found += scan(f.readlines(), os.path.relpath(path, ROOT))
    return found


SAMPLE = """class VlmThing : VlmBase
{
%Docstring
  protected:
    void notAMember();
%End
  public:
    VlmThing();
    int count() const;
  protected:
    VlmThing( int n );
    static int helper( int n );
    virtual bool childCount() const;
%MethodCode
    sipRes = 0;
%End
    void setSomething( const VlmBase *b );
  public:
    int other() const;
    struct Inner
    {
      enum Kind
      {
        A,
      };
      int x() const;
    };
  protected:
    void afterInner();
};
"""


def test_walker_finds_members_of_protected_sections():
    assert scan(SAMPLE.splitlines(True), 'x.sip') == ['x.sip:13 VlmThing.childCount',
                                                     'x.sip:17 VlmThing.setSomething',
                                                     'x.sip:29 VlmThing.afterInner']
    assert len(protected_members()) == 0 and hasattr(_core, 'VlmGeometryCollection')


def test_no_member_is_left_in_a_protected_section():
    assert protected_members() == []


def test_protected_member_runs_on_a_library_object():
    from velm._core import VlmPropertyTransformer as T
    for kind in (T.GenericNumericTransformer, T.SizeScaleTransformer, T.ColorRampTransformer):
        t = T.create(kind)
        # made by the library: a plain object, not one created from Python
        assert type(t).__name__ != 'VlmPropertyTransformer'
        assert t.transformNumeric(5.0) == 5.0
        assert type(t).transformNumeric(t, 2.5) == 2.5


# The protected Qt members that the bound classes re-expose (one shared set each) ------------

import importlib.util
import subprocess
import sys

import pytest
from PyQt5.QtCore import QCoreApplication, QEvent, QModelIndex, QPointF, QSortFilterProxyModel
from PyQt5.QtCore import QAbstractItemModel, QObject, QRectF, Qt
from PyQt5.QtGui import QBrush, QColor, QFocusEvent, QImage, QKeyEvent, QPainter
from PyQt5.QtWidgets import QGraphicsItem, QGraphicsScene
from PyQt5.QtXml import QDomDocument

QOBJECT_SET = ('sender', 'receivers', 'senderSignalIndex', 'isSignalConnected', 'timerEvent',
               'childEvent', 'customEvent', 'connectNotify', 'disconnectNotify')
ITEM_MODEL_SET = ('createIndex', 'beginInsertRows', 'endInsertRows', 'beginRemoveRows',
                  'endRemoveRows', 'beginInsertColumns', 'endInsertColumns',
                  'beginRemoveColumns', 'endRemoveColumns', 'beginMoveRows', 'endMoveRows',
                  'beginMoveColumns', 'endMoveColumns', 'beginResetModel', 'endResetModel',
                  'resetInternalData', 'persistentIndexList', 'changePersistentIndex',
                  'changePersistentIndexList', 'encodeData', 'decodeData')
PROXY_MODEL_SET = ('filterAcceptsRow', 'filterAcceptsColumn', 'lessThan', 'invalidateFilter')
GRAPHICS_ITEM_SET = ('contextMenuEvent', 'dragEnterEvent', 'dragLeaveEvent', 'dragMoveEvent',
                     'dropEvent', 'focusInEvent', 'focusOutEvent', 'hoverEnterEvent',
                     'hoverLeaveEvent', 'hoverMoveEvent', 'inputMethodEvent', 'inputMethodQuery',
                     'itemChange', 'keyPressEvent', 'keyReleaseEvent', 'mouseDoubleClickEvent',
                     'mouseMoveEvent', 'mousePressEvent', 'mouseReleaseEvent',
                     'prepareGeometryChange', 'sceneEvent', 'sceneEventFilter', 'wheelEvent',
                     'updateMicroFocus')
GRAPHICS_SCENE_SET = ('event', 'eventFilter', 'contextMenuEvent', 'dragEnterEvent',
                      'dragLeaveEvent', 'dragMoveEvent', 'dropEvent', 'focusInEvent',
                      'focusOutEvent', 'helpEvent', 'keyPressEvent', 'keyReleaseEvent',
                      'mousePressEvent', 'mouseMoveEvent', 'mouseReleaseEvent',
                      'mouseDoubleClickEvent', 'wheelEvent', 'inputMethodEvent', 'drawBackground',
                      'drawForeground', 'focusNextPrevChild')


def bound_classes():
    from velm import _server
    found = []

    def walk(scope):
        for value in vars(scope).values():
            if isinstance(value, type) and value.__module__.startswith('velm.') \
                    and value not in found:
                found.append(value)
                walk(value)

    walk(_core)
    walk(_server)
    return found


def owner(cls, name):
    """The class of the MRO whose own dict gives `name`."""
    return next(c for c in cls.__mro__ if name in vars(c))


def test_every_class_reexposes_its_protected_qt_sets():
    # PyQt5's own declarations of these members refuse objects that the library made, so each
    # of them must come from one of this module's classes.
    families = ((QObject, QOBJECT_SET), (QAbstractItemModel, ITEM_MODEL_SET),
                (QSortFilterProxyModel, PROXY_MODEL_SET), (QGraphicsItem, GRAPHICS_ITEM_SET),
                (QGraphicsScene, GRAPHICS_SCENE_SET))
    missing, checked = [], set()
    for cls in bound_classes():
        for base, names in families:
            if issubclass(cls, base):
                checked.add(base)
                missing += ['%s.%s' % (cls.__qualname__, n) for n in names
                            if not owner(cls, n).__module__.startswith('velm.')]
    assert len(checked) == len(families)
    assert missing == []




@pytest.fixture(scope='module')
def project(app):
    project = _core.VlmProject()
    layer = _core.VlmVectorLayer('Point?field=name:string', 'points', 'memory')
    project.addMapLayer(layer)
    return project


@pytest.fixture(scope='module')
def library_objects(project):
    """Objects that the library made, one per kind: (label, object)."""
    app = _core.VlmApplication
    layer = project.mapLayersByName('points')[0]
    proxy = _core.VlmFieldProxyModel()
    proxy.sourceFieldModel().setLayer(layer)
    tree = _core.VlmLayerTreeModel(project.layerTreeRoot())
    layout = _core.VlmLayout(project)
    layer.startEditing()
    objects = [
        ('field model of a proxy', proxy.sourceFieldModel()),
        ('layer tree root', project.layerTreeRoot()),
        ('layer tree bridge', project.layerTreeRegistryBridge()),
        ('legend node', tree.layerLegendNodes(project.layerTreeRoot().findLayer(layer.id()))[0]),
        ('layer', layer),
        ('action manager', layer.actions()),
        ('edit buffer', layer.editBuffer()),
        ('join buffer', layer.joinBuffer()),
        ('style manager', layer.styleManager()),
        ('data provider', layer.dataProvider()),
        ('field formatter registry', app.fieldFormatterRegistry()),
        ('action scope registry', app.actionScopeRegistry()),
        ('task manager', app.taskManager()),
        ('message log', app.messageLog()),
        ('layout items model', layout.itemsModel()),
        ('layout guides', layout.guides()),
        ('layout pages', layout.pageCollection()),
        ('layout manager', project.layoutManager()),
        ('map themes', project.mapThemeCollection()),
        ('relation manager', project.relationManager()),
    ]
    for label, obj in objects:
        assert obj is not None, label
    yield objects
    # the makers of the objects above live until the tests are done
    assert proxy.sourceFieldModel() is objects[0][1] and tree and layout


def test_qobject_set_runs_on_library_objects(library_objects):
    for label, obj in library_objects:
        assert obj.sender() is None, label
        assert obj.senderSignalIndex() == -1, label
        before = obj.receivers(obj.objectNameChanged)
        slot = lambda *args: None
        obj.objectNameChanged.connect(slot)
        assert obj.receivers(obj.objectNameChanged) == before + 1, label
        meta = obj.metaObject()
        method = meta.method(meta.indexOfSignal('objectNameChanged(QString)'))
        assert obj.isSignalConnected(method), label
        obj.objectNameChanged.disconnect(slot)
        assert obj.receivers(obj.objectNameChanged) == before, label
        obj.customEvent(QEvent(QEvent.User))
        obj.customEvent(None)
        obj.connectNotify(method)
        with pytest.raises(TypeError):
            obj.receivers(42)
        with pytest.raises(TypeError):
            obj.isSignalConnected(None)


def test_item_model_set_runs_on_library_models(library_objects):
    models = [o for _, o in library_objects if isinstance(o, QAbstractItemModel)]
    assert len(models) == 3
    for model in models:
        index = model.createIndex(2, 3, 12345)
        assert (index.row(), index.column(), index.internalId(), index.model()) == (2, 3, 12345, model)
        rows = model.rowCount(QModelIndex())
        model.beginResetModel()
        model.endResetModel()
        model.beginInsertRows(QModelIndex(), rows, rows)
        model.endInsertRows()
        model.resetInternalData()
        assert model.persistentIndexList() == []
        # An end call without its begin call is refused instead of crashing Qt.
        for end in ('endInsertRows', 'endRemoveRows', 'endMoveRows', 'endInsertColumns',
                    'endRemoveColumns', 'endMoveColumns'):
            with pytest.raises(RuntimeError, match='without a matching'):
                getattr(model, end)()
        with pytest.raises(TypeError):
            model.beginInsertRows(parent=QModelIndex(), first=0, last=0)


def test_proxy_model_set_runs_the_library_filter(project):
    layer = project.mapLayersByName('points')[0]
    proxy = _core.VlmFieldProxyModel()
    proxy.sourceFieldModel().setLayer(layer)
    proxy.setFilters(_core.VlmFieldProxyModel.Numeric)
    # the layer's only field is a string: the library's filter refuses its row
    assert proxy.sourceFieldModel().rowCount() == 1
    assert _core.VlmFieldProxyModel.filterAcceptsRow(proxy, 0, QModelIndex()) is False
    proxy.invalidateFilter()
    assert proxy.rowCount() == 0


def test_graphics_item_set_runs_on_items_read_from_a_template(project):
    layout = _core.VlmLayout(project)
    label = _core.VlmLayoutItemLabel(layout)
    layout.addLayoutItem(label)
    doc = QDomDocument()
    doc.appendChild(layout.writeXml(doc, _core.VlmReadWriteContext()))
    other = _core.VlmLayout(project)
    items, ok = other.loadFromTemplate(doc, _core.VlmReadWriteContext())
    item = next(i for i in items if isinstance(i, _core.VlmLayoutItemLabel))
    assert ok and item is not label
    item.prepareGeometryChange()
    item.updateMicroFocus()
    item.focusInEvent(QFocusEvent(QEvent.FocusIn))
    moved = item.itemChange(QGraphicsItem.ItemPositionChange, QPointF(3, 4))
    assert moved == QPointF(3, 4)
    assert item.sender() is None
    # Qt's handlers read their event: None is refused, not passed on as a null pointer.
    with pytest.raises(TypeError):
        item.mousePressEvent(None)


def test_graphics_scene_set_runs_on_a_library_layout(project):
    original = _core.VlmPrintLayout(project)
    original.setBackgroundBrush(QBrush(QColor(255, 0, 0)))
    layout = original.clone()
    assert type(layout) is _core.VlmPrintLayout
    layout.setBackgroundBrush(QBrush(QColor(255, 0, 0)))
    image = QImage(8, 8, QImage.Format_ARGB32)
    image.fill(0)
    painter = QPainter(image)
    layout.drawBackground(painter, QRectF(0, 0, 8, 8))
    painter.end()
    assert image.pixelColor(4, 4) == QColor(255, 0, 0)
    key = QKeyEvent(QEvent.KeyPress, Qt.Key_A, Qt.NoModifier)
    layout.keyPressEvent(key)
    layout.focusInEvent(QFocusEvent(QEvent.FocusIn))
    assert isinstance(layout.focusNextPrevChild(True), bool)
    assert layout.event(QEvent(QEvent.User)) in (True, False)
    with pytest.raises(TypeError):
        layout.mousePressEvent(None)
    with pytest.raises(TypeError):
        layout.drawBackground(None, QRectF())
    # the inherited handlers take positional arguments only
    with pytest.raises(TypeError):
        layout.keyPressEvent(event=key)


def test_layout_subclass_receives_the_scenes_events(project):
    class Layout(_core.VlmLayout):
        def __init__(self, project):
            super().__init__(project)
            self.presses = 0

        def keyPressEvent(self, event):
            self.presses += 1

    layout = Layout(project)
    key = QKeyEvent(QEvent.KeyPress, Qt.Key_A, Qt.NoModifier)
    # the scene's dispatch reaches the Python handler ...
    layout.event(key)
    assert layout.presses == 1
    # ... while a call through the class runs the scene's own handling
    _core.VlmLayout.keyPressEvent(layout, key)
    assert layout.presses == 1


def test_task_members_run_on_a_library_counter(project):
    layer = project.mapLayersByName('points')[0]
    counter = layer.countSymbolFeatures()
    assert isinstance(counter, _core.VlmVectorLayerFeatureCounter)
    assert counter.isCanceled() is False
    counter.setProgress(40.0)
    assert counter.progress() == 40.0
    assert counter.receivers(counter.symbolsCounted) >= 1
    assert counter.sender() is None
    _core.VlmApplication.taskManager().cancelAll()


# The expansion of the shared sets into the class bodies -------------------------------------

def load_project_module():
    found = importlib.util.spec_from_file_location(
        'velm_sip_project', os.path.join(ROOT, '..', 'project.py'))
    module = importlib.util.module_from_spec(found)
    found.loader.exec_module(module)
    return module


def test_expansion_leaves_out_members_that_the_class_declares():
    expand = load_project_module().expand_reexposed_members
    text = ('class A : QSortFilterProxyModel\n{\n  public:\n'
            '    virtual bool lessThan( const QModelIndex &left, const QModelIndex &right ) const;\n'
            '%Docstring\nfilterAcceptsRow( is only mentioned here\n%End\n'
            '    %ReexposedMembers proxymodel\n};\n')
    out = expand(text)
    assert out.count('lessThan(') == 1 and out.count('filterAcceptsRow(') == 2
    assert '%ReexposedMembers' not in out and 'invalidateFilter();' in out
    assert expand('class B\n{\n};\n') == 'class B\n{\n};\n'
    with pytest.raises(ValueError, match="no member set 'nosuch'"):
        expand('class C\n{\n    %ReexposedMembers nosuch\n};\n')
    with pytest.raises(ValueError, match='outside a class'):
        expand('%ReexposedMembers qobject\n')


def test_expansion_keeps_every_overload_of_a_set_member():
    expand = load_project_module().expand_reexposed_members
    out = expand('class S : VlmScaleBarRenderer\n{\n  public:\n'
                 '    %ReexposedMembers scalebarrenderer\n};\n')
    assert out.count('firstLabelXOffset(') == 2 and out.count('segmentWidths(') == 1
    # a member that an earlier set brought is not taken again from a later one
    twice = expand('class T\n{\n    %ReexposedMembers scalebarrenderer scalebarrenderer\n};\n')
    assert twice.count('firstLabelXOffset(') == 2


def test_expansion_names_the_class_that_takes_the_set():
    expand = load_project_module().expand_reexposed_members
    out = expand('class Outer\n{\n  public:\n    class Inner : QObject\n    {\n'
                 '      %ReexposedMembers qobject\n    };\n};\n')
    assert not any(p in out for p in ('@CLASS@', '@TYPE@', '@NAME@'))
    assert 'sipType_Outer_Inner, &sipCpp' in out and 'Outer::Inner *sipCpp;' in out
    assert '"Inner", "isSignalConnected", "isSignalConnected(self, QMetaMethod) -> bool"' in out
    assert 'VLM_REEXPOSED_HANDLER( Outer::Inner, sipType_Outer_Inner, "Inner", timerEvent,' in out
    top = expand('class Top : QObject\n{\n    %ReexposedMembers qobject\n};\n')
    assert 'sipType_Top, &sipCpp' in top and 'sipCpp->Top::connectNotify( *a0 )' in top
