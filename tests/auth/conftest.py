"""Fixtures of the authentication and network tests.

The user's home and configuration location point at a temporary directory before the module
is imported. Certificates are made with the openssl command; servers listen on 127.0.0.1
only, on a free port, and stop at the end of the test that started them.
"""

import http.server
import os
import shutil
import socket
import ssl
import subprocess
import tempfile
import threading

import pytest

import hangwatch

_HOME = tempfile.mkdtemp(prefix='velm-auth-tests-')
os.environ['HOME'] = os.path.join(_HOME, 'home')
os.environ['XDG_CONFIG_HOME'] = os.path.join(_HOME, 'config')
os.environ.setdefault('XDG_RUNTIME_DIR', os.path.join(_HOME, 'runtime'))
for d in (os.environ['HOME'], os.environ['XDG_CONFIG_HOME'], os.environ['XDG_RUNTIME_DIR']):
    os.makedirs(d, mode=0o700, exist_ok=True)

from PyQt5 import sip  # noqa: E402
from PyQt5.QtCore import QEventLoop  # noqa: E402
from PyQt5.QtWidgets import QApplication  # noqa: E402

from velm._core import VlmApplication, VlmAuthManager, VlmAuthMethodConfig  # noqa: E402

_KEEP = []
MASTER = 'master-pass-1'


@pytest.fixture(scope='session')
def app():
    """The application object with its authentication manager, whose database is a
    temporary file and whose master password is set."""
    existing = QApplication.instance()
    if existing is None:
        existing = VlmApplication([b'velm-auth-tests'], False)
        _KEEP.append(existing)
    VlmApplication.initVelm()
    am = VlmApplication.authManager()
    assert am.init(authDatabasePath=os.path.join(_HOME, 'app-auth', 'velm-auth.db'))
    assert am.setMasterPassword(MASTER, True)
    return existing


@pytest.fixture
def app_auth(app):
    return VlmApplication.authManager()


@pytest.fixture
def manager(app, tmp_path):
    """A separate manager on a new database in the test's folder, master password set."""
    am = VlmAuthManager()
    assert am.init(authDatabasePath=str(tmp_path / 'velm-auth.db'))
    assert am.setMasterPassword(MASTER, True)
    yield am
    del am


@pytest.fixture
def basic_cfg(app_auth):
    """A stored Basic configuration (alice / pw); its id."""
    c = VlmAuthMethodConfig('Basic')
    c.setName('net')
    c.setConfig('username', 'alice')
    c.setConfig('password', 'pw')
    assert app_auth.storeAuthenticationConfig(c)[0]
    yield c.id()
    app_auth.removeAuthenticationConfig(c.id())


@pytest.fixture
def network_settings(app):
    """The user's settings; the network, proxy and cache keys are removed afterwards."""
    from PyQt5.QtCore import QSettings
    s = QSettings()
    yield s
    for key in ('network', 'proxy', 'cache'):
        s.remove(key)
    s.sync()


def wait_for(signal, timeout_ms=None):
    """Runs an event loop until `signal` is emitted, the wait hung (hangwatch) or `timeout_ms`
    (a time the caller means) went by; returns the arguments of the emission, None when it was
    not emitted."""
    loop = QEventLoop()
    got = []

    def slot(*args):
        got.append(args)
        loop.quit()

    signal.connect(slot)
    if not got:
        hangwatch.exec_loop(loop, timeout=None if timeout_ms is None else timeout_ms / 1000)
    # The object may be gone by now (a task deleted by the task manager, a downloader that
    # deleted itself): its connections went with it.
    owner = getattr(signal, '__self__', None)
    if owner is not None and not sip.isdeleted(owner):
        try:
            signal.disconnect(slot)
        except TypeError:
            pass
    return got[0] if got else None


def _openssl(*args, cwd):
    subprocess.run(['openssl', *args], cwd=cwd, check=True, capture_output=True)


@pytest.fixture(scope='session')
def certs():
    """A CA, a server certificate for 127.0.0.1 signed by it, a self-signed server
    certificate, a client certificate with an encrypted key, its PKCS#12 bundle and DER
    copies, all made by the openssl command."""
    d = tempfile.mkdtemp(prefix='velm-auth-certs-')
    ext = os.path.join(d, 'ext.cnf')
    with open(ext, 'w') as f:
        f.write('[ca]\nbasicConstraints=critical,CA:TRUE\nkeyUsage=critical,keyCertSign,cRLSign\n'
                '[server]\nbasicConstraints=CA:FALSE\nkeyUsage=digitalSignature,keyEncipherment\n'
                'extendedKeyUsage=serverAuth\nsubjectAltName=IP:127.0.0.1,DNS:localhost\n'
                '[client]\nbasicConstraints=CA:FALSE\nkeyUsage=digitalSignature\n'
                'extendedKeyUsage=clientAuth\n')
    _openssl('req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-keyout', 'ca.key', '-out', 'ca.pem',
             '-days', '30', '-subj', '/CN=Velm Test CA/O=Velm', '-addext',
             'keyUsage=critical,keyCertSign,cRLSign', cwd=d)
    for name, subj in (('server', '/CN=127.0.0.1'), ('client', '/CN=Velm Client/O=Velm')):
        _openssl('req', '-newkey', 'rsa:2048', '-nodes', '-keyout', name + '.key', '-out',
                 name + '.csr', '-subj', subj, cwd=d)
        _openssl('x509', '-req', '-in', name + '.csr', '-CA', 'ca.pem', '-CAkey', 'ca.key',
                 '-CAcreateserial', '-out', name + '.pem', '-days', '30', '-extfile', ext,
                 '-extensions', name, cwd=d)
    _openssl('req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-keyout', 'selfsigned.key', '-out',
             'selfsigned.pem', '-days', '30', '-subj', '/CN=127.0.0.1',
             '-addext', 'subjectAltName=IP:127.0.0.1', cwd=d)
    _openssl('pkey', '-in', 'client.key', '-aes256', '-passout', 'pass:keypass', '-out',
             'client-enc.key', cwd=d)
    _openssl('pkcs12', '-export', '-in', 'client.pem', '-inkey', 'client.key', '-certfile', 'ca.pem',
             '-passout', 'pass:bundlepass', '-out', 'client.p12', cwd=d)
    _openssl('x509', '-in', 'ca.pem', '-outform', 'DER', '-out', 'ca.der', cwd=d)
    _openssl('pkey', '-in', 'client.key', '-outform', 'DER', '-out', 'client-key.der', cwd=d)
    paths = {n: os.path.join(d, n) for n in os.listdir(d)}
    yield paths
    shutil.rmtree(d, ignore_errors=True)


class _Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def do_POST(self):
        length = int(self.headers.get('Content-Length') or 0)
        self.server.bodies_received.append((self.path, self.rfile.read(length)))
        self.do_GET()

    def do_GET(self):
        self.server.seen.append((self.path, dict(self.headers.items())))
        if self.path.startswith('/goto'):
            # /goto?code=307&to=URL: a redirect with that status to that place
            from urllib.parse import parse_qs, urlsplit
            query = parse_qs(urlsplit(self.path).query)
            self.send_response(int(query.get('code', ['302'])[0]))
            self.send_header('Location', query['to'][0])
            self.send_header('Content-Length', '0')
            self.end_headers()
            return
        if self.path.startswith('/fail'):
            self.send_response(500)
            self.send_header('Content-Length', '4')
            self.end_headers()
            self.wfile.write(b'oops')
            return
        if self.path.startswith('/loop'):
            self.send_response(302)
            self.send_header('Location', '/loop')
            self.send_header('Content-Length', '0')
            self.end_headers()
            return
        if self.path.startswith('/redirect'):
            self.send_response(302)
            self.send_header('Location', '/hello')
            self.send_header('Content-Length', '0')
            self.end_headers()
            return
        if self.path.startswith('/private'):
            expected = self.server.expected_auth
            if self.headers.get('Authorization') != expected:
                self.send_response(401)
                self.send_header('WWW-Authenticate', 'Basic realm="velm"')
                self.send_header('Content-Length', '0')
                self.end_headers()
                return
        if self.path.startswith('/slow'):
            # Answers only when the server stops (bounded): a time-out that a test sets always
            # comes first, however loaded the machine.
            self.server.slow_requested.set()
            hangwatch.wait_event(self.server.stopping)
            return
        if self.path.startswith('/missing'):
            self.send_response(404)
            self.send_header('Content-Length', '0')
            self.end_headers()
            return
        body = self.server.bodies.get(self.path.split('?')[0], 'héllo wörld'.encode('utf-8'))
        self.send_response(200)
        self.send_header('Content-Type', 'text/plain; charset=utf-8')
        self.send_header('Content-Length', str(len(body)))
        for name, value in self.server.extra_headers.get(self.path.split('?')[0], ()):
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(body)


class LoopbackServer:
    """An HTTP (or HTTPS) server on 127.0.0.1 in a thread; records every request."""

    def __init__(self, certfile=None, keyfile=None):
        self.httpd = http.server.ThreadingHTTPServer(('127.0.0.1', 0), _Handler)
        self.httpd.seen = []
        self.httpd.bodies = {}
        self.httpd.bodies_received = []
        self.httpd.extra_headers = {}
        self.httpd.expected_auth = None
        self.httpd.stopping = threading.Event()
        self.httpd.slow_requested = threading.Event()
        self.httpd.daemon_threads = True
        self.scheme = 'http'
        if certfile:
            ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            ctx.load_cert_chain(certfile, keyfile)
            self.httpd.socket = ctx.wrap_socket(self.httpd.socket, server_side=True)
            self.scheme = 'https'
        self.port = self.httpd.server_address[1]
        self.thread = threading.Thread(target=self.httpd.serve_forever, kwargs={'poll_interval': 0.05},
                                       daemon=True)
        self.thread.start()

    def url(self, path):
        return '%s://127.0.0.1:%d%s' % (self.scheme, self.port, path)

    @property
    def seen(self):
        return self.httpd.seen

    def stop(self):
        self.httpd.stopping.set()
        self.httpd.shutdown()
        self.httpd.server_close()
        hangwatch.join(self.thread)


@pytest.fixture
def server(app):
    s = LoopbackServer()
    yield s
    s.stop()


@pytest.fixture
def https_server(app, certs):
    s = LoopbackServer(certs['selfsigned.pem'], certs['selfsigned.key'])
    yield s
    s.stop()
