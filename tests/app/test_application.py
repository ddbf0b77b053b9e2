import json
import sys

import pytest
from PyQt5.QtCore import QEvent, QObject, QRegExp
from PyQt5.QtGui import QCursor, QIcon, QPixmap

from velm._core import (VlmApplication, VlmAuthManager, VlmGpsConnectionRegistry, VlmMessageLog,
                        VlmRuntimeProfiler, VlmTaskManager, VlmTranslationContext)

ARGV_SCRIPT = '''
import json, sys
from PyQt5.QtCore import QCoreApplication
from velm._core import VlmApplication
argv = %r
try:
    app = VlmApplication(argv, True%s)
except Exception as e:
    print(json.dumps({'error': type(e).__name__, 'argv': [a.decode('latin-1') if isinstance(a, bytes) else a for a in argv]}))
    sys.exit(0)
print(json.dumps({'argv': [a.decode() for a in argv],
                  'qt': QCoreApplication.arguments(),
                  'same': VlmApplication.instance() is app,
                  'platform': VlmApplication.platform(),
                  'settings': VlmApplication.velmSettingsDirPath()}))
'''


def run_app(run_script, argv, extra=''):
    done = run_script(ARGV_SCRIPT % (argv, extra))
    assert done.returncode == 0, done.stderr
    return json.loads(done.stdout.strip().splitlines()[-1])


@pytest.mark.parametrize('argv, left', [
    ([], []),
    ([b'prog', b'a', b'--b', b'c'], ['prog', 'a', '--b', 'c']),
    ([b'prog', b'-reverse', b'x'], ['prog', 'x']),
    ([b'prog', b'x', b'-platform', b'offscreen', b'-reverse', b'y'], ['prog', 'x', 'y']),
    ([b'prog', b'x', b'-reverse'], ['prog', 'x']),
])
def test_consumed_arguments_leave_the_list(run_script, argv, left):
    result = run_app(run_script, argv)
    assert result['argv'] == left
    assert result['same'] is True
    assert result['platform'] == 'desktop'


def test_str_argument_is_refused_and_list_unchanged(run_script):
    result = run_app(run_script, [b'prog', 'text', b'-reverse'])
    assert result == {'error': 'TypeError', 'argv': ['prog', 'text', '-reverse']}
    result = run_app(run_script, ('prog',))
    assert result['error'] == 'TypeError'


def test_zero_byte_cuts_argument(run_script):
    result = run_app(run_script, [b'prog', b'ab\x00cd'])
    assert result['qt'][1] == 'ab'


def test_profile_folder_and_platform(run_script, tmp_path):
    folder = str(tmp_path / 'myprofile')
    result = run_app(run_script, [b'prog'], ", %r, 'server'" % folder)
    assert result['platform'] == 'server'
    assert result['settings'].rstrip('/') == folder
    result = run_app(run_script, [b'prog'])
    assert result['settings'].startswith(str(tmp_path / 'config'))


def test_constructor_type_errors(app):
    with pytest.raises(TypeError):
        VlmApplication((b'x',), True)
    with pytest.raises(TypeError):
        VlmApplication([b'x'], True, 'p', 'q', 'surplus')


def test_instance_is_the_application(app):
    assert VlmApplication.instance() is app


@pytest.mark.parametrize('through_instance', [False, True])
def test_name_attributes(app, through_instance):
    target = app if through_instance else VlmApplication
    saved = VlmApplication.VELM_APPLICATION_NAME
    assert saved == 'Velm3'
    assert VlmApplication.VELM_ORGANIZATION_NAME == 'Velm'
    assert VlmApplication.VELM_ORGANIZATION_DOMAIN == 'velm.org'
    try:
        target.VELM_APPLICATION_NAME = 'First'
        assert VlmApplication.VELM_APPLICATION_NAME == 'First'
        target.VELM_APPLICATION_NAME = 'Second'
        assert VlmApplication.VELM_APPLICATION_NAME == 'Second'
        # the assignment set the library's pointer: the descriptor is still in place
        assert type(VlmApplication.__dict__['VELM_APPLICATION_NAME']).__name__ == 'variabledescriptor'
        with pytest.raises(UnicodeEncodeError):
            target.VELM_APPLICATION_NAME = 'caf\u00e9'
        assert VlmApplication.VELM_APPLICATION_NAME == 'Second'
        target.VELM_APPLICATION_NAME = b'caf\xe9'
        with pytest.raises(UnicodeDecodeError):
            VlmApplication.VELM_APPLICATION_NAME
        assert VlmApplication.VELM_ORGANIZATION_NAME == 'Velm'
        with pytest.raises(AttributeError):
            del VlmApplication.VELM_ORGANIZATION_NAME
    finally:
        target.VELM_APPLICATION_NAME = saved
    assert VlmApplication.VELM_APPLICATION_NAME == 'Velm3'
    VlmApplication.some_python_attribute = 1     # other class attributes behave as usual
    assert VlmApplication.some_python_attribute == 1
    del VlmApplication.some_python_attribute


def test_enumerations():
    assert [VlmApplication.ZoomIn, VlmApplication.ZoomOut, VlmApplication.Identify,
            VlmApplication.CrossHair, VlmApplication.CapturePoint, VlmApplication.Select,
            VlmApplication.Sampler] == list(range(7))
    assert (VlmApplication.XDR, VlmApplication.NDR) == (0, 1)
    assert VlmApplication.endian() == (VlmApplication.NDR if sys.byteorder == 'little' else VlmApplication.XDR)
    assert isinstance(VlmApplication.endian(), VlmApplication.endian_t)


def test_notify_through_the_class_reaches_library(app):
    calls = []

    class Receiver(QObject):
        def event(self, e):
            calls.append(e.type())
            return True

    r = Receiver()
    app = VlmApplication.instance()
    assert VlmApplication.notify(app, r, QEvent(QEvent.User)) is True
    assert calls == [QEvent.User]
    assert VlmApplication.event(app, QEvent(QEvent.User)) in (True, False)


def test_static_paths_without_instance(app, config_home):
    for name in ['activeThemePath', 'appIconPath', 'authorsFilePath', 'buildOutputPath',
                 'buildSourcePath', 'contributorsFilePath', 'defaultStylePath', 'defaultThemePath',
                 'defaultThemesFolder', 'developersMapFilePath', 'donorsFilePath', 'i18nPath',
                 'iconsPath', 'libexecPath', 'libraryPath', 'licenceFilePath', 'locale',
                 'metadataPath', 'nullRepresentation', 'osName', 'pkgDataPath', 'platform',
                 'pluginPath', 'prefixPath', 'velmAuthDatabaseFilePath',
                 'velmMasterDatabaseFilePath', 'velmSettingsDirPath', 'velmUserDatabaseFilePath',
                 'qmlImportPath', 'reportStyleSheet', 'resolvePkgPath', 'serverResourcesPath',
                 'showSettings', 'splashPath', 'sponsorsFilePath', 'srsDatabaseFilePath',
                 'themeName', 'translatorsFilePath', 'userFullName', 'userLoginName',
                 'userStylePath', 'userThemesFolder']:
        assert isinstance(getattr(VlmApplication, name)(), str), name
    assert VlmApplication.velmSettingsDirPath().startswith(config_home)
    assert VlmApplication.velmUserDatabaseFilePath().startswith(config_home)
    assert VlmApplication.platform() == 'desktop'
    assert VlmApplication.isRunningFromBuildDir() is False
    with pytest.raises(TypeError):
        VlmApplication.maxConcurrentConnectionsPerPool()
    assert app.maxConcurrentConnectionsPerPool() > 0
    with pytest.raises(TypeError):
        VlmApplication.prefixPath(x=1)


def test_path_setters_and_conversions(app, tmp_path):
    old = VlmApplication.prefixPath()
    try:
        VlmApplication.setPrefixPath(str(tmp_path), True)
        assert VlmApplication.prefixPath() == str(tmp_path)
        assert VlmApplication.pkgDataPath() == str(tmp_path / 'share' / 'velm')
        VlmApplication.setPkgDataPath(pkgDataPath=str(tmp_path / 'data'))
        assert VlmApplication.pkgDataPath() == str(tmp_path / 'data')
        VlmApplication.setPluginPath(str(tmp_path / 'plugins'))
        assert VlmApplication.pluginPath() == str(tmp_path / 'plugins')
    finally:
        VlmApplication.setPrefixPath(old, True)
    assert VlmApplication.absolutePathToRelativePath('/a/b/c.txt', '/a') == './b/c.txt'
    assert VlmApplication.relativePathToAbsolutePath('./b/c.txt', '/a') == '/a/b/c.txt'
    VlmApplication.setDefaultSvgPaths(['/svg/one'])
    assert '/svg/one' in VlmApplication.svgPaths()
    assert isinstance(VlmApplication.layoutTemplatePaths(), list)


def test_theme(app):
    VlmApplication.setThemeName('no such theme')
    assert VlmApplication.themeName() == 'default'
    VlmApplication.setUITheme('no such theme')
    assert VlmApplication.themeName() == 'default'
    assert VlmApplication.iconPath('x.svg').endswith('x.svg')
    assert isinstance(VlmApplication.getThemeIcon('x.svg'), QIcon)
    assert isinstance(VlmApplication.getThemePixmap('x.svg'), QPixmap)
    assert isinstance(VlmApplication.getThemeCursor(VlmApplication.CrossHair), QCursor)
    with pytest.raises(TypeError):
        VlmApplication.getThemeCursor('x')
    rx = VlmApplication.shortNameRegExp()
    assert isinstance(rx, QRegExp) and rx.exactMatch('abc_1')
    assert VlmApplication.createThemeFolder() is True


def test_services_are_shared_and_not_owned(app):
    tm = VlmApplication.taskManager()
    assert isinstance(tm, VlmTaskManager)
    assert VlmApplication.taskManager() is tm
    del tm
    assert isinstance(VlmApplication.taskManager(), VlmTaskManager)
    assert isinstance(VlmApplication.messageLog(), VlmMessageLog)
    assert isinstance(VlmApplication.profiler(), VlmRuntimeProfiler)
    assert isinstance(VlmApplication.gpsConnectionRegistry(), VlmGpsConnectionRegistry)
    for name in ['actionScopeRegistry', 'colorSchemeRegistry', 'dataItemProviderRegistry',
                 'fieldFormatterRegistry', 'layoutItemRegistry', 'networkContentFetcherRegistry',
                 'pageSizeRegistry', 'paintEffectRegistry', 'pluginLayerRegistry',
                 'processingRegistry', 'projectStorageRegistry', 'renderer3DRegistry',
                 'rendererRegistry', 'svgCache', 'symbolLayerRegistry']:
        first = getattr(VlmApplication, name)()
        assert first is not None and type(first).__name__.lower().endswith(name.lower()[-8:]), name
        assert getattr(VlmApplication, name)() is first, name


WORKER_ASKS_FIRST = '''
import json, threading, time
from PyQt5.QtCore import QCoreApplication, QEventLoop
import hangwatch
from velm._core import VlmApplication, VlmTask

app = VlmApplication([b'prog'], False)
seen = {'finished': [], 'progress': {}, 'removed': []}
go = {}


class Step(VlmTask):
    """Reports half its progress, then waits until the main thread has seen it."""

    def run(self):
        self.setProgress(50.0)
        return hangwatch.wait_event(go[self.description()])

    def finished(self, result):
        seen['finished'].append((self.description(), result, threading.current_thread() is threading.main_thread()))


ids = {}


created = threading.Event()
connected = threading.Event()


def worker():
    manager = VlmApplication.taskManager()  # asked for first here, and dropped on return
    created.set()
    assert hangwatch.wait_event(connected, 'the main thread connecting the slots')
    for n in range(5):
        name = 't%d' % n
        go[name] = threading.Event()
        ids[manager.addTask(Step(name))] = name


thread = threading.Thread(target=worker)
thread.start()
hangwatch.wait_event(created, 'the worker asking for the task manager')
# connected here: a Python slot connected on a thread is called on that thread
manager = VlmApplication.taskManager()
manager.progressChanged.connect(lambda i, p: seen['progress'].setdefault(i, []).append(p))
manager.taskAboutToBeDeleted.connect(lambda i: seen['removed'].append(i))
connected.set()
thread.join()


def let_go():
    QCoreApplication.processEvents(QEventLoop.AllEvents, 20)
    for i, values in seen['progress'].items():
        if 50.0 in values and i in ids:
            go[ids[i]].set()
    time.sleep(0.001)


# a wait that hangs (hangwatch) ends here too: the outcome below tells what is missing
hangwatch.wait_until(lambda: len(seen['finished']) >= len(ids) and not manager.count(), between=let_go)
for event in go.values():
    event.set()
print(json.dumps({'ids': sorted(ids), 'finished': sorted(seen['finished']), 'count': manager.count(),
                  'progress': sorted(i for i, values in seen['progress'].items() if 50.0 in values),
                  'removed': sorted(seen['removed']),
                  'main': manager.thread() is QCoreApplication.instance().thread()}))
'''


def test_a_task_manager_first_asked_for_on_a_worker_thread_finishes_its_tasks(run_script):
    done = run_script(WORKER_ASKS_FIRST)
    assert done.returncode == 0, done.stderr
    result = json.loads(done.stdout.strip().splitlines()[-1])
    assert result['main'] is True
    ids = result['ids']
    assert len(ids) == 5 and all(i > 0 for i in ids)
    # progress reaches the application's thread, finished() runs there for every task, and
    # every task is then removed
    assert result['progress'] == ids
    assert result['finished'] == [['t%d' % n, True, True] for n in range(5)]
    assert result['removed'] == ids and result['count'] == 0


def test_tasks_added_through_a_dropped_manager_object_run_their_python_code(run_script):
    done = run_script('''
import gc, json
import hangwatch
from velm._core import VlmApplication, VlmTask

app = VlmApplication([b'prog'], False)
seen = []


class Job(VlmTask):
    def run(self):
        return True

    def finished(self, result):
        seen.append((self.description(), result))


def add(name):
    return VlmApplication.taskManager().addTask(Job(name))  # the manager's object is dropped


ids = [add('a'), add('b')]
gc.collect()
hangwatch.process_events_until(lambda: len(seen) >= 2)
print(json.dumps({'ids': ids, 'seen': sorted(seen), 'count': VlmApplication.taskManager().count()}))
''')
    assert done.returncode == 0, done.stderr
    result = json.loads(done.stdout.strip().splitlines()[-1])
    assert all(i > 0 for i in result['ids'])
    assert result['seen'] == [['a', True], ['b', True]] and result['count'] == 0


def test_auth_manager_after_init(run_script):
    done = run_script('''
from velm._core import VlmApplication
app = VlmApplication([b'p'], True)
print(VlmApplication.authManager() is None)
VlmApplication.initVelm()
print(type(VlmApplication.authManager()).__name__)
VlmApplication.exitVelm()
''')
    assert done.returncode == 0, done.stderr
    assert done.stdout.split() == ['True', 'VlmAuthManager']


def test_database_threads_and_drivers(app):
    assert VlmApplication.createDatabase() is True
    assert VlmApplication.createDatabase('x') is True
    assert VlmApplication.createDatabase(None) is True
    VlmApplication.setMaxThreads(-1)
    assert VlmApplication.maxThreads() == -1
    VlmApplication.setMaxThreads(1)
    assert VlmApplication.maxThreads() == 1
    VlmApplication.setMaxThreads(-1)
    VlmApplication.skipGdalDriver('GTiff')
    assert 'GTiff' in VlmApplication.skippedGdalDrivers()
    listed = VlmApplication.skippedGdalDrivers()
    listed.append('changed')
    assert 'changed' not in VlmApplication.skippedGdalDrivers()
    VlmApplication.restoreGdalDriver('GTiff')
    assert 'GTiff' not in VlmApplication.skippedGdalDrivers()
    VlmApplication.registerOgrDrivers()
    VlmApplication.applyGdalSkippedDrivers()
    env = VlmApplication.systemEnvVars()
    assert env['XDG_CONFIG_HOME'] and all(isinstance(v, str) for v in env.values())
    env['NEW'] = 'x'
    assert 'NEW' not in VlmApplication.systemEnvVars()
    assert 'default' in VlmApplication.uiThemes()
    VlmApplication.setTranslation('de')
    assert VlmApplication.locale() == 'de'
    VlmApplication.setTranslation('')


def test_signals(app):
    null_changes, var_changes, contexts = [], [], []
    app.nullRepresentationChanged.connect(lambda: null_changes.append(1))
    app.customVariablesChanged.connect(lambda: var_changes.append(1))
    app.requestForTranslatableObjects.connect(contexts.append)
    old = VlmApplication.nullRepresentation()
    VlmApplication.setNullRepresentation('<null>')
    assert VlmApplication.nullRepresentation() == '<null>'
    VlmApplication.setNullRepresentation(old)
    assert len(null_changes) == 2
    VlmApplication.setCustomVariable('answer', 42)
    assert VlmApplication.customVariables()['answer'] == 42
    VlmApplication.setCustomVariables({'a': 'b'})
    assert VlmApplication.customVariables() == {'a': 'b'}
    assert len(var_changes) == 2
    ctx = VlmTranslationContext()
    app.collectTranslatableObjects(ctx)
    assert contexts == [ctx]
    receiver = QObject()
    VlmApplication.setFileOpenEventReceiver(receiver)
    VlmApplication.setFileOpenEventReceiver(None)


def test_notify_reimplementation_calls_base(run_script):
    done = run_script('''
from PyQt5.QtCore import QCoreApplication, QEvent, QObject
from velm._core import VlmApplication

class App(VlmApplication):
    def __init__(self, argv):
        super().__init__(argv, True)
        self.calls = 0

    def notify(self, receiver, event):
        self.calls += 1
        return VlmApplication.notify(self, receiver, event)

class Receiver(QObject):
    seen = 0
    def event(self, e):
        Receiver.seen += 1
        return True

app = App([b'p'])
r = Receiver()
QCoreApplication.sendEvent(r, QEvent(QEvent.User))
print(app.calls, Receiver.seen, VlmApplication.instance() is app)
''')
    assert done.returncode == 0, done.stderr
    calls, seen, same = done.stdout.split()
    assert int(calls) >= 1 and seen == '1' and same == 'True'
