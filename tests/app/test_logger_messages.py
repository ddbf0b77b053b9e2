import pytest
from PyQt5.QtCore import QCoreApplication, QEvent

from velm._core import (Velm, VlmLogger, VlmMessageLog, VlmMessageLogConsole,
                        VlmMessageLogNotifyBlocker, VlmMessageOutput, VlmMessageOutputConsole,
                        VlmScopeLogger)

import hangwatch

LOGGER_SCRIPT = '''
import gc
from velm._core import VlmLogger, VlmScopeLogger
VlmLogger.debug('plain')
VlmLogger.debug('levelled', 3)
VlmLogger.debug('var', 3, 2)
VlmLogger.debug(var='kw', val=4)
VlmLogger.debug('located', 1, 'src.cpp', 'func', 12)
VlmLogger.debug('too deep', 5)
s = VlmScopeLogger('f.cpp', 'g', 10)
c = VlmScopeLogger(s)
del s
gc.collect()
VlmLogger.debug('between')
del c
VlmLogger.warning('warned')
VlmLogger.logMessageToFile('direct line')
print('LEVEL', VlmLogger.debugLevel(), 'FILE', VlmLogger.logFile())
'''


def test_logger_environment_and_scope_logger(run_script, tmp_path):
    log = tmp_path / 'velm.log'
    done = run_script(LOGGER_SCRIPT, env={'VELM_DEBUG': '3', 'VELM_LOG_FILE': str(log)})
    assert done.returncode == 0, done.stderr
    assert 'LEVEL 3 FILE %s' % log in done.stdout
    lines = log.read_text().splitlines()
    text = '\n'.join(lines)
    assert 'Debug[1]: plain' in text
    assert 'Debug[3]: levelled' in text            # message form with level 3
    assert 'Debug[2]: var: 3' in text             # variable form, level 2
    assert 'Debug[1]: kw: 4' in text              # variable form by keywords, level 1
    assert 'src.cpp:12 (func) located' in text
    assert 'too deep' not in text
    entering = [l for l in lines if 'Entering.' in l]
    leaving = [l for l in lines if 'Leaving.' in l]
    assert len(entering) == 1 and 'f.cpp:10 (g)' in entering[0] and 'Debug[1]' in entering[0]
    assert len(leaving) == 2 and all('f.cpp:10 (g)' in l for l in leaving)
    # the copy's "Leaving." comes after "between"
    assert text.index('between') < text.rindex('Leaving.')
    assert 'Warning: warned' in text and 'direct line' in text
    assert 'warned' in done.stderr


def test_logger_file_filter(run_script, tmp_path):
    log = tmp_path / 'velm.log'
    code = '''
from velm._core import VlmLogger
VlmLogger.debug('kept', 1, 'a/keep.cpp', 'f', 1)
VlmLogger.debug('dropped', 1, 'other.cpp', 'f', 1)
'''
    done = run_script(code, env={'VELM_DEBUG': '1', 'VELM_LOG_FILE': str(log), 'VELM_DEBUG_FILE': 'keep.cpp'})
    assert done.returncode == 0, done.stderr
    assert 'kept' in log.read_text() and 'dropped' not in log.read_text()


def test_logger_defaults_and_arguments(run_script):
    done = run_script('''
from velm._core import VlmLogger
VlmLogger.debug('quiet')
print(VlmLogger.debugLevel(), repr(VlmLogger.logFile()))
''', env={'VELM_DEBUG': '', 'VELM_LOG_FILE': ''})
    assert done.returncode == 0, done.stderr
    assert done.stdout.strip() == "0 ''"
    with pytest.raises(TypeError):
        VlmScopeLogger('f', 'g')
    VlmLogger(VlmLogger())


def test_message_log_signals(app):
    log = app.messageLog()
    assert log is app.messageLog()
    received, alerts = [], []
    log.messageReceived[str, str, Velm.MessageLevel].connect(lambda *a: received.append(a))
    log.messageReceived[bool].connect(alerts.append)
    VlmMessageLog.logMessage('text')
    assert received[-1] == ('text', '', Velm.Warning)
    assert isinstance(received[-1][2], Velm.MessageLevel)
    assert alerts == [True]
    VlmMessageLog.logMessage(notifyUser=True, level=Velm.Critical, tag='t', message='kw')
    assert received[-1] == ('kw', 't', Velm.Critical)
    VlmMessageLog.logMessage('info', 'x', Velm.Info)
    VlmMessageLog.logMessage('silent', 'x', Velm.Critical, False)
    assert len(alerts) == 2
    assert [r[0] for r in received[-2:]] == ['info', 'silent']


def test_notify_blockers_nest(app):
    alerts = []
    app.messageLog().messageReceived[bool].connect(alerts.append)
    b1 = VlmMessageLogNotifyBlocker()
    b2 = VlmMessageLogNotifyBlocker()
    VlmMessageLog.logMessage('a', 'x', Velm.Critical)
    del b1
    VlmMessageLog.logMessage('b', 'x', Velm.Critical)
    assert alerts == []
    del b2
    VlmMessageLog.logMessage('c', 'x', Velm.Critical)
    assert alerts == [True]
    with pytest.raises(TypeError):
        VlmMessageLogNotifyBlocker(1)
    with pytest.raises(TypeError):
        VlmMessageLog(1)


def test_console_log_format_and_override(app, excepthook, capfd):
    console = VlmMessageLogConsole()
    line = console.formatLogMessage('m', 't')
    assert 'm' in line and 't' in line and line == console.formatLogMessage('m', 't', Velm.Info)
    VlmMessageLog.logMessage('to stderr', 'tag', Velm.Critical)
    assert 'to stderr' in capfd.readouterr().err

    class Mine(VlmMessageLogConsole):
        def __init__(self):
            super().__init__()
            self.seen = []

        def logMessage(self, message, tag, level):
            self.seen.append((message, tag, level))
            if message == 'boom':
                raise ValueError('boom')

    mine = Mine()
    VlmMessageLog.logMessage('hello', 'tag', Velm.Success)
    assert mine.seen[-1] == ('hello', 'tag', Velm.Success)
    assert isinstance(mine.seen[-1][2], Velm.MessageLevel)
    VlmMessageLog.logMessage('boom', 'tag', Velm.Info)   # the failure stays with the reimplementation
    assert excepthook and excepthook[-1][0] is ValueError
    capfd.readouterr()
    VlmMessageLogConsole.logMessage(mine, 'direct', 't', Velm.Critical)  # the library's own
    assert 'direct' in capfd.readouterr().err
    assert mine.seen[-1][0] == 'boom'
    del console, mine


def test_message_output_types(app, capfd):
    assert VlmMessageOutput.MessageText == 0 and VlmMessageOutput.MessageHtml == 1
    with pytest.raises(TypeError):
        VlmMessageOutput()

    class Recorder(VlmMessageOutput):
        def __init__(self, *args):
            super().__init__(*args)
            self.calls = []

        def setMessage(self, message, msgType):
            self.calls.append(('set', message, msgType))

        def appendMessage(self, message):
            self.calls.append(('append', message))

        def setTitle(self, title):
            self.calls.append(('title', title))

        def showMessage(self, blocking=True):
            self.calls.append(('show', blocking))

    r = Recorder()
    assert isinstance(Recorder(r), VlmMessageOutput)
    r.showMessage()
    r.showMessage(False)
    r.showMessage(blocking=False)
    assert r.calls == [('show', True), ('show', False), ('show', False)]
    with pytest.raises(TypeError):
        VlmMessageOutput.setMessage(r, 'm', VlmMessageOutput.MessageHtml)
    with pytest.raises(TypeError):
        VlmMessageOutput.setTitle(r, 't')

    VlmMessageOutput.showMessage('title', '<b>bold</b>', VlmMessageOutput.MessageHtml)
    assert 'title' in capfd.readouterr().out
    with pytest.raises(TypeError):
        VlmMessageOutputConsole.showMessage('t', 'm', VlmMessageOutput.MessageText)

    a = VlmMessageOutput.createMessageOutput()
    b = VlmMessageOutput.createMessageOutput()
    assert a is not b and type(a) is VlmMessageOutput
    a.setTitle('made')
    a.setMessage('by the library', VlmMessageOutput.MessageText)
    a.appendMessage(' and more')
    a.showMessage()
    out = capfd.readouterr().out
    assert 'made' in out and 'by the library and more' in out
    QCoreApplication.sendPostedEvents(None, QEvent.DeferredDelete)


def test_console_output_subclass(app, capfd):
    class Console(VlmMessageOutputConsole):
        shown = []

        def showMessage(self, blocking=True):
            Console.shown.append(blocking)
            VlmMessageOutputConsole.showMessage(self, blocking)

    c = Console()
    destroyed = []
    c.destroyed.connect(lambda: destroyed.append(True))
    c.setTitle('T')
    c.setMessage('plain', VlmMessageOutput.MessageText)
    c.showMessage(False)
    assert Console.shown == [False]
    assert 'T:plain' in capfd.readouterr().out
    assert destroyed == [True]
    QCoreApplication.sendPostedEvents(None, QEvent.DeferredDelete)


def test_log_message_from_worker_thread(app):
    import threading
    import time
    received = []
    app.messageLog().messageReceived[str, str, Velm.MessageLevel].connect(
        lambda m, t, l: received.append((m, threading.current_thread() is threading.main_thread())))
    t = threading.Thread(target=lambda: VlmMessageLog.logMessage('from worker', 'w', Velm.Info))
    t.start()
    hangwatch.join(t)
    hangwatch.wait_until(lambda: any(m == 'from worker' for m, _ in received),
                         between=lambda: (QCoreApplication.processEvents(), time.sleep(0.01)))
    assert ('from worker', True) in received
