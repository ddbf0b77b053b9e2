"""Credential prompts: Python prompts, the registered instance, the console prompt."""

import gc
import os
import pty
import select
import subprocess
import sys
import weakref

import pytest

import hangwatch

from velm._core import VlmAuthManager, VlmCredentials, VlmCredentialsConsole, VlmCredentialsNone

from conftest import MASTER


class Prompt(VlmCredentials):
    def __init__(self, answer=(True, 'user', 'pw'), master=(True, MASTER)):
        super().__init__()
        self.answer = answer
        self.master = master
        self.asked = []

    def request(self, realm, username, password, message=''):
        self.asked.append((realm, username, password, message))
        return self.answer

    def requestMasterPassword(self, password, stored=False):
        self.asked.append(('master', stored))
        return self.master


@pytest.fixture
def restore_instance():
    yield
    VlmCredentials.instance() and VlmCredentials.instance().setInstance(None)


def test_python_prompt_answers_library_requests(restore_instance):
    prompt = Prompt()
    assert prompt.get('realm', 'u0', 'p0') == (True, 'user', 'pw')
    assert prompt.asked == [('realm', 'u0', 'p0', '')]
    prompt.put('cached', 'cu', 'cp')
    assert prompt.get('cached', '', '') == (True, 'cu', 'cp') and len(prompt.asked) == 1
    assert prompt.getMasterPassword('') == (True, MASTER)
    with pytest.raises(TypeError):
        VlmCredentials.request(prompt, 'realm', 'user', '')
    with pytest.raises(TypeError):
        VlmCredentials()
    assert prompt.mutex() is prompt.mutex() or prompt.mutex() == prompt.mutex()


@pytest.mark.parametrize('answer', [True, (True, 'only-user'), ('x', 1, 2)])
def test_malformed_answers_give_false(answer, excepthook):
    prompt = Prompt(answer=answer)
    ok, user, pw = prompt.get('realm', 'u', 'p')
    assert ok is False and excepthook


def test_registered_instance_is_kept_alive_and_asked(manager, restore_instance):
    prompt = Prompt()
    ref = weakref.ref(prompt)
    prompt.setInstance(prompt)
    del prompt
    gc.collect()
    assert ref() is not None and VlmCredentials.instance() is ref()
    manager.clearMasterPassword()
    assert manager.setMasterPassword() and manager.masterPasswordIsSet()
    assert ref().asked == [('master', True)]
    ref().setInstance(None)
    gc.collect()
    assert VlmCredentials.instance() is None and ref() is None


def test_none_prompt_gives_nothing(manager, restore_instance):
    none = VlmCredentialsNone()
    assert none.request('realm', 'u', 'p') == (False, 'u', 'p')
    none.setInstance(none)
    manager.clearMasterPassword()
    assert manager.setMasterPassword() is False


CONSOLE = r'''
import sys
from velm._core import VlmCredentialsConsole
c = VlmCredentialsConsole()
ok, user, pw = c.request('realm', '', '')
print('RESULT', ok, user, pw, flush=True)
'''


def test_console_prompt_does_not_echo_the_password(tmp_path):
    script = tmp_path / 'console.py'
    script.write_text(CONSOLE)
    pid, fd = pty.fork()
    if pid == 0:
        os.execve(sys.executable, [sys.executable, str(script)], dict(os.environ))
    out = b''
    sent = []
    hung = None
    judge = hangwatch.Judge(hangwatch.tree_usage(pid))
    try:
        while b'RESULT' not in out or not out.endswith(b'\n'):
            # a child that hangs without answering (hangwatch) ends the loop
            if not select.select([fd], [], [], hangwatch.POLL)[0]:
                hung = judge.check()
                if hung:
                    os.kill(pid, 9)
                    break
                continue
            try:
                chunk = os.read(fd, 1024)
            except OSError:
                break
            if not chunk:
                break
            out += chunk
            judge.progress()
            if b'username: ' in out and 'u' not in sent:
                os.write(fd, b'alice\n')
                sent.append('u')
            if b'password: ' in out and 'p' not in sent:
                os.write(fd, b'hunter2\n')
                sent.append('p')
    finally:
        os.waitpid(pid, 0)
    text = out.decode()
    assert 'RESULT True alice hunter2' in text, 'the console script hung: %s' % hung if hung else text
    # The password shows only in the script's own print, not as an echo of the typing.
    assert text.count('hunter2') == 1 and text.count('alice') == 2
