"""Actions, action scopes and their registry, the action manager and the process runner.

Running an action never lets a feature's values become program text: the command is split
into program and arguments first, each value stays inside its argument, and the program runs
without a shell.
"""

import os
import sys

import pytest
from PyQt5.QtCore import QCoreApplication, QObject, QTimer, QUuid
from PyQt5.QtWidgets import QApplication
from PyQt5.QtXml import QDomDocument

from velm._core import (VlmAction, VlmActionManager, VlmActionScope, VlmActionScopeRegistry,
                        VlmApplication, VlmExpressionContext, VlmExpressionContextScope,
                        VlmExpressionContextUtils, VlmFeature, VlmPythonRunner, VlmRunProcess,
                        VlmVectorLayer, Velm)

import hangwatch

_APP = QApplication.instance() or QApplication([])

HOSTILE = ['x; touch pwned', '$(id)', '`id`', "a'b\"c", 'two words', '\\n | cat /etc/passwd']


@pytest.fixture
def layer():
    lyr = VlmVectorLayer('Point?crs=EPSG:4326&field=name:string&field=n:integer', 'l', 'memory')
    return lyr


def feature_of(layer, name, n=1):
    f = VlmFeature(layer.fields(), 1)
    f.setAttributes([name, n])
    return f


def wait_until(check):
    hangwatch.process_events_until(check, slice_ms=50)
    return check()


# action values

def test_action_constructors_and_ids():
    a = VlmAction()
    assert not a.isValid() and a.id().isNull() and a.type() == VlmAction.Generic
    b = VlmAction(VlmAction.Unix, 'desc', 'echo 1')
    c = VlmAction(VlmAction.Unix, 'desc', 'echo 1')
    assert b.isValid() and b.id() != c.id() and not b.capture()
    assert b.shortTitle() == '' and b.iconPath() == '' and b.notificationMessage() == ''
    assert b.actionScopes() == set() and not b.isEnabledOnlyWhenEditable()
    assert VlmAction(b).id() == b.id()
    d = VlmAction(VlmAction.OpenUrl, 'web', 'https://example.org', '', True, 'W', ['Feature', 'Field', 'Feature'], 'msg')
    assert d.actionScopes() == {'Feature', 'Field'} and d.capture() and d.shortTitle() == 'W'
    assert d.icon().isNull()
    with pytest.raises(TypeError):
        d.setActionScopes(['a', 1])
    assert VlmAction(VlmAction.Generic, 'x', 'y').runable()


def test_action_xml_round_trip():
    a = VlmAction(VlmAction.GenericPython, 'py', 'print([% "name" %])', 'icon.svg', True, 'P', {'Feature'}, 'note')
    doc = QDomDocument()
    node = doc.createElement('actions')
    doc.appendChild(node)
    a.writeXml(node)
    b = VlmAction()
    b.readXml(node.firstChild())
    assert (b.id(), b.name(), b.command(), b.iconPath(), b.capture(), b.shortTitle(), b.actionScopes(),
            b.notificationMessage(), b.type()) == (a.id(), 'py', a.command(), 'icon.svg', True, 'P', {'Feature'},
                                                   'note', VlmAction.GenericPython)


def test_run_refuses_none_feature(layer):
    a = VlmAction(VlmAction.Unix, 'x', 'true')
    with pytest.raises(TypeError):
        a.run(layer, None, VlmExpressionContext())
    a.run(None, feature_of(layer, 'a'), VlmExpressionContext())


# values never become program text

@pytest.mark.skipif(sys.platform.startswith('win'), reason='a Unix command')
@pytest.mark.parametrize('value', HOSTILE)
def test_unix_action_passes_each_value_as_one_argument(layer, tmp_path, value):
    out = tmp_path / 'args.txt'
    script = tmp_path / 'show.py'
    script.write_text('import sys\nopen(sys.argv[1], "w").write("\\n".join(sys.argv[2:]))\n')
    command = '%s %s %s "prefix [%% "name" %%] suffix" [%% "n" + 1 %%]' % (sys.executable, script, out)
    action = VlmAction(VlmAction.Unix, 'show', command)
    cwd = os.getcwd()
    os.chdir(tmp_path)
    try:
        action.run(layer, feature_of(layer, value, 41), VlmExpressionContext())
        assert wait_until(out.exists)
    finally:
        os.chdir(cwd)
    assert wait_until(lambda: out.read_text().count('\n') == 1)
    assert out.read_text().split('\n') == ['prefix %s suffix' % value, '42']
    assert not (tmp_path / 'pwned').exists()


def test_command_splitting_keeps_quotes_and_templates(layer):
    logged = []
    VlmApplication.messageLog().messageReceived[str, str, Velm.MessageLevel].connect(
        lambda m, t, l: logged.append(m) if t == 'Run process' else None)
    action = VlmAction(VlmAction.Unix, 'echo', sys.executable + " -c \"import sys; print(sys.argv[1:])\" '[% \"name\" %]' [% \"n\" %]", True)
    action.run(layer, feature_of(layer, 'a b; c', 3), VlmExpressionContext())
    assert wait_until(lambda: any('exited with code 0' in m for m in logged))
    assert any("['a b; c', '3']" in m for m in logged)


class Recorder(VlmPythonRunner):
    def __init__(self):
        super().__init__()
        self.commands = []

    def runCommand(self, command, messageOnError=''):
        self.commands.append(command)
        return True

    def evalCommand(self, command):
        return True, ''


@pytest.mark.parametrize('value', HOSTILE + ["'''", '\\'])
def test_python_action_values_are_literals(layer, value):
    runner = Recorder()
    VlmPythonRunner.setInstance(runner)
    try:
        action = VlmAction(VlmAction.GenericPython, 'py',
                           "result.append(([% \"name\" %], '[% \"name\" %]', \"[% \"name\" %]\", [% \"n\" %]))")
        action.run(layer, feature_of(layer, value, 7), VlmExpressionContext())
        (code,) = runner.commands
        result = []
        exec(compile(code, 'action', 'exec'), {'result': result})
        assert result == [(value, value, value, 7)]
    finally:
        VlmPythonRunner.setInstance(None)


# scopes and the registry

def test_action_scope_values_and_hash():
    invalid = VlmActionScope()
    assert not invalid.isValid()
    s = VlmActionScope('Feature', 'Feature', 'Offered for a feature')
    assert s.isValid() and s.expressionContextScope().name() == ''
    copy = VlmActionScope(s)
    assert copy == s and not copy != s
    assert {s, copy, VlmActionScope('Feature', 'Feature', 'Offered for a feature')} == {s}
    assert not s == 'Feature' and s != 'Feature'
    scope = VlmExpressionContextScope('vars')
    scope.setVariable('x', 1)
    s.setExpressionContextScope(scope)
    assert s.expressionContextScope().variable('x') == 1
    s.setId('Other')
    assert s != copy


def test_scope_registry():
    registry = VlmActionScopeRegistry()
    ids = {s.id() for s in registry.actionScopes()}
    assert {'Canvas', 'Feature', 'Field', 'Layer'} <= ids
    changes = []
    registry.actionScopesChanged.connect(lambda: changes.append(1))
    mine = VlmActionScope('Mine', 'My scope', 'Where my actions are')
    registry.registerActionScope(mine)
    assert registry.actionScope('Mine') == mine and mine in registry.actionScopes()
    registry.unregisterActionScope(mine)
    assert len(changes) == 2 and not registry.actionScope('Mine').isValid()
    assert {s.id() for s in VlmApplication.actionScopeRegistry().actionScopes()} >= {'Field'}


def test_scope_registry_parent_and_deletion():
    parent = QObject()
    registry = VlmActionScopeRegistry(parent)
    assert registry.parent() is parent
    import sip
    sip.delete(parent)
    assert sip.isdeleted(registry)


# the action manager

def test_manager_add_list_remove(layer):
    manager = VlmActionManager(layer)
    assert manager.parent() is None and manager.layer() is layer and manager.actions() == []
    assert VlmActionManager(None).layer() is None
    first = manager.addAction(VlmAction.Unix, 'list', 'ls')
    second = manager.addAction(VlmAction.Unix, 'list', 'ls')
    assert isinstance(first, QUuid) and first != second
    assert [a.id() for a in manager.actions()] == [first, second]
    got = manager.action(first)
    assert (got.name(), got.command(), got.id()) == ('list', 'ls', first)
    with_icon = manager.addAction(VlmAction.Unix, 'i', 'ls', 'icon.svg')
    assert manager.action(with_icon).iconPath() == 'icon.svg'
    capturing = manager.addAction(VlmAction.Unix, 'c', 'ls', True)
    assert manager.action(capturing).capture()
    scoped = VlmAction(VlmAction.Unix, 's', 'ls', '', False, '', {'Field'})
    manager.addAction(scoped)
    assert [a.id() for a in manager.actions('Field')] == [scoped.id()]
    manager.setDefaultAction('Field', scoped.id())
    assert manager.defaultAction('Field').id() == scoped.id()
    manager.removeAction(first)
    assert first not in [a.id() for a in manager.actions()]
    assert not manager.action(first).isValid()
    manager.clearActions()
    assert manager.actions() == []


def test_layer_actions_are_kept_in_the_layer_style(layer, tmp_path):
    actions = layer.actions()
    assert actions is layer.actions() and actions.layer() is layer
    uuid = actions.addAction(VlmAction.GenericPython, 'py', 'print(1)')
    actions.setDefaultAction('Feature', uuid)
    path = str(tmp_path / 'actions.vst')
    assert layer.saveNamedStyle(path)[1]
    other = VlmVectorLayer('Point?crs=EPSG:4326&field=name:string&field=n:integer', 'o', 'memory')
    runner = Recorder()
    VlmPythonRunner.setInstance(runner)
    try:
        assert other.loadNamedStyle(path)[1]
        # loading the actions runs none of them
        assert runner.commands == []
        (back,) = other.actions().actions()
        assert back.id() == uuid and back.command() == 'print(1)'
        assert other.actions().defaultAction('Feature').id() == uuid
        other.actions().doActionFeature(uuid, feature_of(other, 'a'))
        assert runner.commands == ['print(1)']
    finally:
        VlmPythonRunner.setInstance(None)


def test_do_action_feature_sets_field_variables(layer):
    runner = Recorder()
    VlmPythonRunner.setInstance(runner)
    try:
        manager = VlmActionManager(layer)
        uuid = manager.addAction(VlmAction.GenericPython, 'py', 'x = ([% @field_index %], [% @field_name %], [% @field_value %])')
        manager.doActionFeature(uuid, feature_of(layer, 'v', 5))
        manager.doActionFeature(uuid, feature_of(layer, 'v', 5), 1)
        assert runner.commands == ["x = (0, 'name', 'v')", "x = (1, 'n', 5)"]
        scope = VlmExpressionContextScope()
        scope.setVariable('extra', 'e')
        uuid2 = manager.addAction(VlmAction.GenericPython, 'py', 'y = [% @extra %]')
        manager.doActionFeature(uuid2, feature_of(layer, 'v'), 0, scope)
        context = VlmExpressionContext(VlmExpressionContextUtils.globalProjectLayerScopes(layer))
        manager.doAction(uuid2, feature_of(layer, 'v'), context)
        # without the scope the variable is unknown: NULL
        assert runner.commands[2:] == ["y = 'e'", 'y = None']
    finally:
        VlmPythonRunner.setInstance(None)


# the process runner

def test_run_process_reports_output_and_exit_status(tmp_path):
    logged = []
    VlmApplication.messageLog().messageReceived[str, str, Velm.MessageLevel].connect(
        lambda m, t, l: logged.append(m) if t == 'Run process' else None)
    runner = VlmRunProcess.create('%s -c "import sys; print(\'hello\'); sys.exit(3)"' % sys.executable, True)
    assert isinstance(runner, VlmRunProcess)
    del runner
    assert wait_until(lambda: any('exited with code 3' in m for m in logged))
    assert any('hello' in m for m in logged)


def test_run_process_detached_and_errors(tmp_path):
    marker = tmp_path / 'made'
    runner = VlmRunProcess.create('%s -c "open(%r, \'w\')"' % (sys.executable, str(marker)), False)
    assert wait_until(marker.exists)
    # a runner that Python holds outlives its program: its object never dangles
    failed = VlmRunProcess.create('velm-no-such-program', False)
    QCoreApplication.sendPostedEvents(None, 0)
    QCoreApplication.processEvents()
    for r in (runner, failed):
        r.dialogGone()
        assert r.metaObject().className() == 'VlmRunProcess'
    # the error quotes the factory's signature
    with pytest.raises(TypeError, match=r'^create\(action: str, capture: bool\): not enough arguments'):
        VlmRunProcess.create('ls')
    with pytest.raises(TypeError):
        VlmRunProcess()
