"""The network access manager, content fetchers, the registry of fetched files and the file
downloader, against servers on 127.0.0.1 that the tests start."""

import base64
import gc
import os
import threading

import pytest
from PyQt5 import sip
from PyQt5.QtCore import QIODevice, QTemporaryFile, QTimer, QUrl
from PyQt5.QtNetwork import (QNetworkAccessManager, QNetworkProxy, QNetworkProxyFactory,
                             QNetworkReply, QNetworkRequest, QSslError)

from velm._core import (VlmApplication, VlmAuthCertUtils, VlmFetchedContent,
                        VlmFileDownloader, VlmNetworkAccessManager, VlmNetworkContentFetcher,
                        VlmNetworkContentFetcherRegistry, VlmNetworkContentFetcherTask)

from conftest import wait_for


def get(nam, url):
    reply = nam.get(QNetworkRequest(QUrl(url)))
    if not reply.isFinished():
        assert wait_for(reply.finished) is not None
    return reply


class Factory(QNetworkProxyFactory):
    def queryProxy(self, query):
        return [QNetworkProxy(QNetworkProxy.HttpProxy, 'proxy.invalid', 1)]


def test_instance_per_thread(app):
    nam = VlmNetworkAccessManager.instance()
    assert nam is VlmNetworkAccessManager.instance() and isinstance(nam, QNetworkAccessManager)
    other = []
    t = threading.Thread(target=lambda: other.append(VlmNetworkAccessManager.instance()))
    t.start()
    t.join()
    assert other[0] is not nam


def test_proxies_and_factories(app):
    nam = VlmNetworkAccessManager()
    proxy = QNetworkProxy(QNetworkProxy.HttpProxy, '127.0.0.1', 3128)
    nam.setFallbackProxyAndExcludes(proxy, ['http://a/', 'http://b/'])
    assert nam.fallbackProxy() == proxy and nam.excludeList() == ['http://a/', 'http://b/']
    factory = Factory()
    nam.insertProxyFactory(factory)
    ref = factory
    del factory
    gc.collect()
    assert nam.proxyFactories() == [ref]
    nam.removeProxyFactory(ref)
    assert nam.proxyFactories() == []
    assert nam.cacheLoadControlFromName(nam.cacheLoadControlName(QNetworkRequest.PreferCache)) == QNetworkRequest.PreferCache
    assert nam.supportedSchemesImplementation() == QNetworkAccessManager().supportedSchemesImplementation()


def test_fetch_over_loopback_with_exclude_and_timeout(server):
    nam = VlmNetworkAccessManager()
    # An unreachable fallback proxy, excluded for the server: the request goes direct.
    nam.setFallbackProxyAndExcludes(QNetworkProxy(QNetworkProxy.HttpProxy, '127.0.0.1', 9),
                                    [server.url('/')])
    created = []
    nam.requestCreated.connect(created.append)
    reply = get(nam, server.url('/hello'))
    assert reply.error() == QNetworkReply.NoError and bytes(reply.readAll()) == 'héllo wörld'.encode()
    assert len(created) == 1
    # Without the exclusion the proxy (port 9, nobody listens) is used and the request fails.
    nam.setFallbackProxyAndExcludes(QNetworkProxy(QNetworkProxy.HttpProxy, '127.0.0.1', 9), [])
    assert get(nam, server.url('/hello')).error() != QNetworkReply.NoError
    assert [p for p, _ in server.seen] == ['/hello']


def test_authcfg_header_added_by_the_manager(server, basic_cfg):
    server.httpd.expected_auth = 'Basic ' + base64.b64encode(b'alice:pw').decode()
    nam = VlmNetworkAccessManager()
    request = QNetworkRequest(QUrl(server.url('/private')))
    request.setAttribute(QNetworkRequest.Attribute(QNetworkRequest.User + 3101), basic_cfg)
    reply = nam.get(request)
    wait_for(reply.finished)
    assert reply.error() == QNetworkReply.NoError
    assert server.seen[-1][1]['Authorization'] == server.httpd.expected_auth
    assert get(nam, server.url('/private')).attribute(QNetworkRequest.HttpStatusCodeAttribute) == 401


class HeaderManager(VlmNetworkAccessManager):
    def createRequest(self, op, req, outgoing=None):
        req.setRawHeader(b'X-Python', b'yes')
        return super().createRequest(op, req, outgoing)


def test_python_create_request(server, excepthook):
    nam = HeaderManager()
    request = QNetworkRequest(QUrl(server.url('/hello')))
    reply = nam.get(request)
    wait_for(reply.finished)
    assert server.seen[-1][1].get('X-Python') == 'yes' and not request.hasRawHeader(b'X-Python')

    class Failing(VlmNetworkAccessManager):
        def createRequest(self, op, req, outgoing=None):
            raise RuntimeError('no request')

    failed = Failing().get(QNetworkRequest(QUrl(server.url('/hello'))))
    wait_for(failed.finished)
    assert failed.isFinished() and failed.error() == QNetworkReply.ProtocolUnknownError
    assert excepthook and excepthook[0][0] is RuntimeError
    assert [p for p, _ in server.seen] == ['/hello']


class CannedReply(QNetworkReply):
    """A reply made in Python that finishes from the event loop with a fixed body."""

    def __init__(self, url):
        super().__init__()
        self.body = b'canned'
        self.setUrl(url)
        self.open(QIODevice.ReadOnly)
        QTimer.singleShot(0, self.finish)

    def finish(self):
        self.readyRead.emit()
        self.setFinished(True)
        self.finished.emit()

    def bytesAvailable(self):
        return len(self.body) + super().bytesAvailable()

    def readData(self, maxlen):
        data, self.body = self.body[:maxlen], self.body[maxlen:]
        return data

    def abort(self):
        pass


def test_python_made_reply_stays_alive():
    class Replying(VlmNetworkAccessManager):
        def createRequest(self, op, req, outgoing=None):
            return CannedReply(req.url())     # nothing in Python keeps it

    nam = Replying()
    reply = nam.get(QNetworkRequest(QUrl('http://127.0.0.1:9/x')))
    gc.collect()
    assert isinstance(reply, CannedReply) and not sip.isdeleted(reply)
    wait_for(reply.finished)
    assert reply.isFinished() and bytes(reply.readAll()) == b'canned'


def test_https_ssl_errors_ignored_only_when_listed(https_server, app_auth, certs):
    cert = VlmAuthCertUtils.certFromFile(certs['selfsigned.pem'])
    sha = VlmAuthCertUtils.shaHexForCert(cert)
    nam = VlmNetworkAccessManager()
    assert get(nam, https_server.url('/hello')).error() == QNetworkReply.SslHandshakeFailedError
    # Listed for another port: still refused.
    assert app_auth.updateIgnoredSslErrorsCache('%s:127.0.0.1:%d' % (sha, https_server.port + 1),
                                                [QSslError(QSslError.SelfSignedCertificate)])
    assert get(nam, https_server.url('/hello')).error() == QNetworkReply.SslHandshakeFailedError
    # Listed for this server, but not every error that it has: refused.
    key = '%s:127.0.0.1:%d' % (sha, https_server.port)
    assert app_auth.updateIgnoredSslErrorsCache(key, [QSslError(QSslError.HostNameMismatch)])
    assert get(nam, https_server.url('/hello')).error() == QNetworkReply.SslHandshakeFailedError
    assert app_auth.updateIgnoredSslErrorsCache(key, [QSslError(QSslError.SelfSignedCertificate)])
    reply = get(nam, https_server.url('/hello'))
    assert reply.error() == QNetworkReply.NoError and bytes(reply.readAll()) == 'héllo wörld'.encode()
    assert not app_auth.updateIgnoredSslErrorsCache('not-a-key', [])
    app_auth.updateIgnoredSslErrorsCache(key, [])


def test_content_fetcher(server):
    fetcher = VlmNetworkContentFetcher()
    with pytest.raises(TypeError):
        fetcher.fetchContent(None)
    with pytest.raises(TypeError):
        fetcher.fetchContent(server.url('/hello'))
    assert fetcher.reply() is None
    fetcher.fetchContent(QUrl(server.url('/redirect')))
    assert wait_for(fetcher.finished) is not None
    assert fetcher.contentAsString() == 'héllo wörld'
    assert [p for p, _ in server.seen] == ['/redirect', '/hello']
    fetcher.fetchContent(QNetworkRequest(QUrl(server.url('/missing'))))
    wait_for(fetcher.finished)
    assert fetcher.reply().error() == QNetworkReply.ContentNotFoundError


def test_fetcher_task_in_the_task_manager(server):
    task = VlmNetworkContentFetcherTask(QUrl(server.url('/hello')))
    assert task.reply() is None
    got = []
    task.fetched.connect(lambda: got.append(bytes(task.reply().readAll())))
    VlmApplication.taskManager().addTask(task)
    assert wait_for(task.taskCompleted) is not None or got
    assert got == ['héllo wörld'.encode()]


def test_registry_and_fetched_content(server):
    registry = VlmNetworkContentFetcherRegistry()
    url = server.url('/hello')
    content = registry.fetch(url)
    assert content.status() == VlmFetchedContent.NotStarted and server.seen == []
    assert registry.fetch(url) is content
    del content
    content = registry.fetch(url)
    content.download()
    assert content.status() == VlmFetchedContent.Downloading
    assert wait_for(content.fetched) is not None
    assert content.status() == VlmFetchedContent.Finished
    assert open(content.filePath(), 'rb').read() == 'héllo wörld'.encode()
    assert registry.localPath(url) == content.filePath()
    assert registry.localPath(__file__) == __file__
    failed = registry.fetch(server.url('/missing'), VlmNetworkContentFetcherRegistry.DownloadImmediately)
    wait_for(failed.fetched)
    assert failed.status() == VlmFetchedContent.Failed and failed.error() == QNetworkReply.ContentNotFoundError
    # A link that names no fetchable place fails at once.
    for link in ('a', 'ftp://127.0.0.1/x', 'javascript:alert(1)'):
        odd = registry.fetch(link, VlmNetworkContentFetcherRegistry.DownloadImmediately)
        assert odd.status() == VlmFetchedContent.Failed and odd.error() == QNetworkReply.ProtocolUnknownError


def test_fetched_content_never_deletes_a_python_file():
    plain = VlmFetchedContent('http://127.0.0.1/x')
    assert (plain.status(), plain.filePath(), plain.error()) == (VlmFetchedContent.NotStarted, '', QNetworkReply.NoError)
    f = QTemporaryFile()
    assert f.open()
    f.write(b'kept')
    f.flush()
    name = f.fileName()
    content = VlmFetchedContent('http://127.0.0.1/x', f, VlmFetchedContent.Finished)
    del content
    gc.collect()
    assert os.path.exists(name) and f.fileName() == name
    f.close()


def test_file_downloader(server, basic_cfg, tmp_path):
    server.httpd.bodies['/file'] = b'x' * 100000
    out = tmp_path / 'out.bin'
    d = VlmFileDownloader(QUrl(server.url('/file')), str(out))
    events = []
    d.downloadProgress.connect(lambda a, b: events.append('progress'))
    d.downloadCompleted.connect(lambda: events.append('completed'))
    assert wait_for(d.downloadExited) is not None
    assert out.read_bytes() == b'x' * 100000 and 'completed' in events and 'progress' in events

    # With delayStart nothing is asked until startDownload; the configuration's header goes along.
    server.httpd.expected_auth = 'Basic ' + base64.b64encode(b'alice:pw').decode()
    before = len(server.seen)
    d = VlmFileDownloader(QUrl(server.url('/private')), str(tmp_path / 'p.txt'), basic_cfg, True)
    wait_for(d.downloadExited, 300)
    assert len(server.seen) == before
    d.startDownload()
    assert wait_for(d.downloadCompleted) is not None
    assert (tmp_path / 'p.txt').read_bytes() == 'héllo wörld'.encode()

    d = VlmFileDownloader(QUrl(server.url('/missing')), str(tmp_path / 'm.txt'))
    errors = wait_for(d.downloadError)
    assert errors and errors[0] and not (tmp_path / 'm.txt').exists()
    with pytest.raises(TypeError):
        VlmFileDownloader(server.url('/file'), str(out))


def test_settings_give_proxy_and_timeout(server, network_settings, basic_cfg):
    network_settings.setValue('network/network-timeout', 200)
    network_settings.setValue('proxy/proxyEnabled', True)
    network_settings.setValue('proxy/proxyType', 'HttpProxy')
    network_settings.setValue('proxy/proxyHost', '127.0.0.1')
    network_settings.setValue('proxy/proxyPort', 9)
    network_settings.setValue('proxy/authcfg', basic_cfg)
    network_settings.setValue('proxy/proxyExcludedUrls', [server.url('/')])
    network_settings.sync()
    nam = VlmNetworkAccessManager()
    nam.setupDefaultProxyAndCache()
    proxy = nam.fallbackProxy()
    assert (proxy.type(), proxy.hostName(), proxy.port()) == (QNetworkProxy.HttpProxy, '127.0.0.1', 9)
    # Proxy credentials come from the configuration, never from the settings themselves.
    assert (proxy.user(), proxy.password()) == ('alice', 'pw')
    assert nam.excludeList() == [server.url('/')]
    timed_out = []
    nam.requestTimedOut.connect(timed_out.append)
    reply = get(nam, server.url('/slow'))
    assert timed_out and timed_out[0] is reply
    assert reply.error() == QNetworkReply.TimeoutError and 'timed out' in reply.errorString()
    assert get(nam, server.url('/hello')).error() == QNetworkReply.NoError
