"""Authentication methods: the abstract base, Python methods registered with a manager and
the core Basic and PKI methods."""

import os
import signal
import socket
import ssl
import stat
import struct
import sys
import threading

import pytest
from PyQt5.QtNetwork import QNetworkRequest, QSsl, QSslCertificate, QSslKey

import hangwatch

from velm._core import VlmAuthMethod, VlmAuthMethodConfig


class HeaderMethod(VlmAuthMethod):
    """A method written in Python: puts the configuration's token into a header."""

    def __init__(self, manager):
        super().__init__()
        self.manager = manager
        self.cleared = []
        self.setExpansions(VlmAuthMethod.NetworkRequest | VlmAuthMethod.DataSourceUri)

    def key(self):
        return 'PyToken'

    def description(self):
        return 'token header'

    def displayDescription(self):
        return 'Token header'

    def updateNetworkRequest(self, request, authcfg, dataprovider=''):
        ok, cfg = self.manager.loadAuthenticationConfig(authcfg, VlmAuthMethodConfig(), True)
        request.setRawHeader(b'X-Token', cfg.config('token').encode())
        return ok

    def updateDataSourceUriItems(self, items, authcfg, dataprovider=''):
        items.append('token=changed-in-python')
        return True

    def clearCachedConfig(self, authcfg):
        self.cleared.append(authcfg)

    def updateMethodConfig(self, mconfig):
        mconfig.setConfig('upgraded', 'yes')


class Bare(VlmAuthMethod):
    pass


def test_abstract_base_and_defaults(excepthook):
    with pytest.raises(TypeError):
        VlmAuthMethod()
    m = Bare()
    assert (m.version(), m.supportedDataProviders(), int(m.supportedExpansions())) == (0, [], 0)
    m.setVersion(3)
    m.setDataProviders(['postgres'])
    m.setExpansions(VlmAuthMethod.NetworkRequest | VlmAuthMethod.NetworkReply)
    assert (m.version(), m.supportedDataProviders(), int(m.supportedExpansions())) == (3, ['postgres'], 3)
    assert int(VlmAuthMethod.Expansions(VlmAuthMethod.NetworkProxy) & VlmAuthMethod.NetworkReply) == 2
    assert VlmAuthMethod.All == 31 and VlmAuthMethod.NetworkProxy == 22
    request = QNetworkRequest()
    assert m.updateNetworkRequest(request, 'abcdefg') is True and request.rawHeaderList() == []
    with pytest.raises(TypeError):
        VlmAuthMethod.key(HeaderMethod(None))
    assert HeaderMethod(None).key() == 'PyToken'
    assert VlmAuthMethod.authMethodTag() == 'Authentication method'


def test_python_method_registered_and_used(manager):
    method = HeaderMethod(manager)
    assert manager.registerAuthMethod(method)
    del method                               # the manager keeps it alive
    cfg = VlmAuthMethodConfig('PyToken')
    cfg.setName('token')
    cfg.setConfig('token', 't-123')
    assert manager.storeAuthenticationConfig(cfg)[0]
    request = QNetworkRequest()
    ok, request = manager.updateNetworkRequest(request, cfg.id())
    assert ok and bytes(request.rawHeader(b'X-Token')) == b't-123'
    # The Python method works on a copy of the items: the library's list is unchanged.
    assert manager.updateDataSourceUriItems(['a=1'], cfg.id()) == (True, ['a=1'])
    assert int(manager.supportedAuthMethodExpansions(cfg.id())) == 5
    registered = manager.authMethod('PyToken')
    assert isinstance(registered, HeaderMethod)
    manager.removeAuthenticationConfig(cfg.id())
    assert registered.cleared == [cfg.id()]


def test_python_method_failures_give_failure_values(manager, excepthook):
    class Broken(HeaderMethod):
        def updateNetworkRequest(self, request, authcfg, dataprovider=''):
            raise ValueError('broken method')

    manager.registerAuthMethod(Broken(manager))
    cfg = VlmAuthMethodConfig('PyToken')
    cfg.setName('b')
    manager.storeAuthenticationConfig(cfg)
    assert manager.updateNetworkRequest(QNetworkRequest(), cfg.id())[0] is False
    assert excepthook and excepthook[0][0] is ValueError


def test_core_methods(manager, certs):
    assert {'Basic', 'PKI-Paths', 'PKI-PKCS#12'} <= set(manager.authMethodsKeys())
    basic = manager.authMethod('Basic')
    assert basic.key() == 'Basic' and basic.supportedExpansions() & VlmAuthMethod.NetworkRequest

    for method, conf in (('PKI-Paths', {'certpath': certs['client.pem'], 'keypath': certs['client-enc.key'],
                                        'keypass': 'keypass'}),
                         ('PKI-PKCS#12', {'bundlepath': certs['client.p12'], 'bundlepass': 'bundlepass'})):
        cfg = VlmAuthMethodConfig(method)
        cfg.setName(method)
        cfg.setConfigMap(conf)
        assert manager.storeAuthenticationConfig(cfg)[0]
        ok, request = manager.updateNetworkRequest(QNetworkRequest(), cfg.id())
        ssl = request.sslConfiguration()
        assert ok and ssl.localCertificate() == QSslCertificate.fromPath(certs['client.pem'])[0]
        assert not ssl.privateKey().isNull()
        ok, items = manager.updateDataSourceUriItems(['dbname=gis'], cfg.id(), 'postgres')
        assert ok and items[0] == 'dbname=gis' and items[1].startswith("sslcert='")
        certfile = items[1][len("sslcert='"):-1]
        assert open(certfile).read().startswith('-----BEGIN CERTIFICATE-----')

    bad = VlmAuthMethodConfig('PKI-Paths')
    bad.setName('bad')
    bad.setConfigMap({'certpath': certs['client.pem'], 'keypath': certs['client-enc.key'], 'keypass': 'wrong'})
    manager.storeAuthenticationConfig(bad)
    assert manager.updateNetworkRequest(QNetworkRequest(), bad.id())[0] is False


def pki_config(manager, certs, method):
    conf = ({'certpath': certs['client.pem'], 'keypath': certs['client-enc.key'], 'keypass': 'keypass'}
            if method == 'PKI-Paths' else {'bundlepath': certs['client.p12'], 'bundlepass': 'bundlepass'})
    cfg = VlmAuthMethodConfig(method)
    cfg.setName(method)
    cfg.setConfigMap(conf)
    assert manager.storeAuthenticationConfig(cfg)[0]
    return cfg.id()


def item_path(items, key):
    [item] = [i for i in items if i.startswith(key + "='")]
    return item[len(key) + 2:-1]


@pytest.mark.parametrize('method', ['PKI-Paths', 'PKI-PKCS#12'])
def test_database_key_file_has_no_name_on_a_disk(manager, certs, method):
    authcfg = pki_config(manager, certs, method)
    ok, items = manager.updateDataSourceUriItems(['dbname=gis'], authcfg, 'postgres')
    assert ok and items[0] == 'dbname=gis'
    keypath, certpath = item_path(items, 'sslkey'), item_path(items, 'sslcert')
    for path in (keypath, certpath):
        st = os.stat(path)
        assert stat.S_ISREG(st.st_mode) and stat.S_IMODE(st.st_mode) == 0o600
        target = os.readlink(path)  # the file of the descriptor: in memory, or no longer named
        assert target.startswith('/memfd:') or target.endswith(' (deleted)'), target
    key = QSslKey(open(keypath, 'rb').read(), QSsl.Rsa)
    assert not key.isNull()  # decrypted: the driver reads it without a passphrase
    assert key.toDer() == QSslKey(open(certs['client.key'], 'rb').read(), QSsl.Rsa).toDer()
    assert QSslCertificate(open(certpath, 'rb').read()) == QSslCertificate.fromPath(certs['client.pem'])[0]
    # the same files serve the configuration's later connections
    assert manager.updateDataSourceUriItems([], authcfg, 'postgres')[1] == items[1:]

    # changing or removing the configuration closes them
    assert manager.removeAuthenticationConfig(authcfg)
    for path in (keypath, certpath):
        try:
            target = os.readlink(path)
        except FileNotFoundError:
            continue
        assert 'velm-pki' not in target  # the number may have been given to another file


KILLED_CHILD = r'''
import os, signal, sys
from velm._core import VlmApplication, VlmAuthManager, VlmAuthMethodConfig
app = VlmApplication([b'prog'], False)
VlmApplication.initVelm()
am = VlmApplication.authManager()
assert am.init(authDatabasePath=sys.argv[1])
assert am.setMasterPassword('master-pass-1', True)
cfg = VlmAuthMethodConfig('PKI-Paths')
cfg.setName('db')
cfg.setConfigMap({'certpath': sys.argv[2], 'keypath': sys.argv[3], 'keypass': 'keypass'})
assert am.storeAuthenticationConfig(cfg)[0]
ok, items = am.updateDataSourceUriItems(['dbname=gis'], cfg.id(), 'postgres')
print(ok, len(items), flush=True)
os.kill(os.getpid(), signal.SIGKILL)
'''


def test_no_decrypted_key_is_left_when_the_process_is_killed(tmp_path, certs):
    tmp = tmp_path / 'tmp'
    tmp.mkdir()
    env = dict(os.environ, TMPDIR=str(tmp), HOME=str(tmp_path), XDG_CONFIG_HOME=str(tmp_path / 'config'))
    done = hangwatch.run([sys.executable, '-c', KILLED_CHILD, str(tmp_path / 'auth.db'),
                           certs['client.pem'], certs['client-enc.key']],
                         env=env, capture_output=True, text=True, cpu=300)
    assert done.returncode == -signal.SIGKILL, done.stderr
    assert done.stdout.split() == ['True', '3']
    key_body = b''.join(open(certs['client.key'], 'rb').read().splitlines()[1:3])
    for folder, _, files in os.walk(tmp_path):
        for name in files:
            path = os.path.join(folder, name)
            data = b''.join(open(path, 'rb').read().splitlines())
            assert b'PRIVATE KEY' not in data or b'ENCRYPTED' in data, path
            assert key_body not in data, path


class FakePostgres:
    """Answers a PostgreSQL client's SSL request and takes its TLS handshake, asking for a
    client certificate: records the certificate the client presented."""

    def __init__(self, certs):
        self.context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        self.context.load_cert_chain(certs['server.pem'], certs['server.key'])
        self.context.load_verify_locations(certs['ca.pem'])
        self.context.verify_mode = ssl.CERT_REQUIRED
        self.listener = socket.socket()
        self.listener.bind(('127.0.0.1', 0))
        self.listener.listen(1)
        # the client's own pace decides: hangwatch judges the wait for this thread, and
        # done() ends an accept the client never came to
        self.listener.settimeout(hangwatch.LAST_RESORT)
        self.port = self.listener.getsockname()[1]
        self.peer = None
        self.thread = threading.Thread(target=self.serve, daemon=True)
        self.thread.start()

    def serve(self):
        try:
            connection, _ = self.listener.accept()
            connection.settimeout(hangwatch.LAST_RESORT)
            request = connection.recv(8)
            assert struct.unpack('!ii', request) == (8, 80877103)
            connection.sendall(b'S')
            tls = self.context.wrap_socket(connection, server_side=True)
            self.peer = tls.getpeercert()
            tls.close()
        except Exception as e:  # the test sees that no certificate came
            self.error = e
        finally:
            self.listener.close()

    def done(self):
        """The client is done: an accept that still waits ends."""
        try:
            self.listener.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass


def test_a_database_driver_reads_the_key_and_presents_the_certificate(manager, certs):
    from osgeo import gdal, ogr
    authcfg = pki_config(manager, certs, 'PKI-Paths')
    ok, items = manager.updateDataSourceUriItems(['dbname=gis'], authcfg, 'postgres')
    assert ok
    fake = FakePostgres(certs)
    gdal.PushErrorHandler('CPLQuietErrorHandler')
    try:
        ogr.Open('PG:host=127.0.0.1 port=%d user=u sslmode=require connect_timeout=%d %s'
                 % (fake.port, hangwatch.LAST_RESORT, ' '.join(items)))
    finally:
        gdal.PopErrorHandler()
        fake.done()
    hangwatch.join(fake.thread)
    assert fake.peer is not None, gdal.GetLastErrorMsg()
    assert dict(x[0] for x in fake.peer['subject'])['commonName'] == 'Velm Client'
