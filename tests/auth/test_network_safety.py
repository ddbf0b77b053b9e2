"""Requests keep credentials to the host they were meant for, downloads never destroy the
file they would replace, trusted authorities are used, timeouts say so on any thread, and
the HTTP cache works; against servers on 127.0.0.1 that the tests start."""

import base64
import os
import socket
import threading

import pytest
from PyQt5.QtCore import QBuffer, QByteArray, QEventLoop, QTimer, QUrl
from PyQt5.QtNetwork import QNetworkReply, QNetworkRequest, QSslCertificate

from velm._core import (VlmApplication, VlmFileDownloader, VlmNetworkAccessManager,
                        VlmNetworkContentFetcher)

from conftest import wait_for

import hangwatch

AUTH_ATTR = QNetworkRequest.Attribute(QNetworkRequest.User + 3101)
ALICE = 'Basic ' + base64.b64encode(b'alice:pw').decode()


def finished(reply):
    if not reply.isFinished():
        assert wait_for(reply.finished) is not None
    return reply


def auth_request(url, cfg):
    request = QNetworkRequest(QUrl(url))
    request.setAttribute(AUTH_ATTR, cfg)
    request.setAttribute(QNetworkRequest.RedirectPolicyAttribute, QNetworkRequest.NoLessSafeRedirectPolicy)
    return request


def goto(server, code, host, path='/hello'):
    return server.url('/goto?code=%d&to=http://%s:%d%s' % (code, host, server.port, path))


def fetch_with_manager(url, cfg, tmp_path):
    nam = VlmNetworkAccessManager()
    return bytes(finished(nam.get(auth_request(url, cfg))).readAll())


def fetch_with_fetcher(url, cfg, tmp_path):
    fetcher = VlmNetworkContentFetcher()
    fetcher.fetchContent(QUrl(url), cfg)
    assert wait_for(fetcher.finished) is not None
    return fetcher.contentAsString().encode()


def fetch_with_downloader(url, cfg, tmp_path):
    out = tmp_path / 'out.txt'
    d = VlmFileDownloader(QUrl(url), str(out), cfg)
    assert wait_for(d.downloadExited) is not None
    return out.read_bytes()


@pytest.mark.parametrize('fetch', [fetch_with_manager, fetch_with_fetcher, fetch_with_downloader])
@pytest.mark.parametrize('code', [302, 307])
def test_credentials_stay_with_their_origin(server, basic_cfg, tmp_path, fetch, code):
    server.httpd.expected_auth = ALICE
    # To another host (same port): followed, without the credentials.
    assert fetch(goto(server, code, 'localhost'), basic_cfg, tmp_path) == 'héllo wörld'.encode()
    (first, h1), (second, h2) = server.seen[-2:]
    assert first.startswith('/goto') and h1.get('Authorization') == ALICE
    assert second == '/hello' and 'Authorization' not in h2
    # To the same origin: the credentials go along (the private page answers).
    assert fetch(goto(server, code, '127.0.0.1', '/private'), basic_cfg, tmp_path) == 'héllo wörld'.encode()
    assert server.seen[-1][0] == '/private' and server.seen[-1][1].get('Authorization') == ALICE


def test_redirects_of_a_credentialed_request_follow_http(server, basic_cfg):
    nam = VlmNetworkAccessManager()
    # 307 repeats the POST with its body (to another host, without the credentials) ...
    body = QBuffer()
    body.setData(QByteArray(b'payload'))
    body.open(QBuffer.ReadOnly)
    request = auth_request(goto(server, 307, 'localhost'), basic_cfg)
    request.setHeader(QNetworkRequest.ContentTypeHeader, 'text/plain')
    reply = finished(nam.post(request, body))
    assert reply.error() == QNetworkReply.NoError and bytes(reply.readAll()) == 'héllo wörld'.encode()
    assert server.httpd.bodies_received[-2:] == [(server.seen[-2][0], b'payload'), ('/hello', b'payload')]
    assert reply.url() == QUrl('http://localhost:%d/hello' % server.port)
    assert reply.attribute(QNetworkRequest.HttpStatusCodeAttribute) == 200
    # ... and 303 turns it into a GET.
    seen = len(server.httpd.bodies_received)
    reply = finished(nam.post(auth_request(goto(server, 303, '127.0.0.1'), basic_cfg), QByteArray(b'x')))
    assert reply.error() == QNetworkReply.NoError and len(server.httpd.bodies_received) == seen + 1
    # A loop is stopped; a manual policy gives the redirect itself.
    request = auth_request(server.url('/loop'), basic_cfg)
    request.setMaximumRedirectsAllowed(3)
    assert finished(nam.get(request)).error() == QNetworkReply.TooManyRedirectsError
    request = auth_request(goto(server, 302, 'localhost'), basic_cfg)
    request.setAttribute(QNetworkRequest.RedirectPolicyAttribute, QNetworkRequest.ManualRedirectPolicy)
    reply = finished(nam.get(request))
    assert reply.attribute(QNetworkRequest.HttpStatusCodeAttribute) == 302 and server.seen[-1][0].startswith('/goto')


def test_https_to_http_refused_for_a_credentialed_request(https_server, server, basic_cfg, app_auth, certs):
    from velm._core import VlmAuthCertUtils
    from PyQt5.QtNetwork import QSslError
    sha = VlmAuthCertUtils.shaHexForCert(VlmAuthCertUtils.certFromFile(certs['selfsigned.pem']))
    key = '%s:127.0.0.1:%d' % (sha, https_server.port)
    # the self-signed server is accepted through the reply that follows the redirects
    assert app_auth.updateIgnoredSslErrorsCache(key, [QSslError(QSslError.SelfSignedCertificate)])
    try:
        nam = VlmNetworkAccessManager()
        https_server.httpd.expected_auth = ALICE
        reply = finished(nam.get(auth_request(https_server.url('/private'), basic_cfg)))
        assert reply.error() == QNetworkReply.NoError and bytes(reply.readAll()) == 'héllo wörld'.encode()
        reply = finished(nam.get(auth_request(https_server.url('/goto?code=302&to=' + server.url('/hello')), basic_cfg)))
        assert reply.error() == QNetworkReply.InsecureRedirectError and server.seen == []
        assert reply.attribute(QNetworkRequest.HttpStatusCodeAttribute) == 302
    finally:
        app_auth.updateIgnoredSslErrorsCache(key, [])


def test_a_direct_request_to_another_host_gets_the_credentials(server, basic_cfg):
    # The configuration is applied to whatever the request names; only redirects are limited.
    nam = VlmNetworkAccessManager()
    finished(nam.get(auth_request('http://localhost:%d/hello' % server.port, basic_cfg)))
    assert server.seen[-1][1].get('Authorization') == ALICE


def download(url, out):
    d = VlmFileDownloader(QUrl(url), str(out))
    got = []
    d.downloadError.connect(got.append)
    d.downloadCanceled.connect(lambda: got.append('canceled'))
    return d, got


@pytest.mark.parametrize('where', ['/fail', '/missing', 'refused'])
def test_a_failed_download_keeps_the_file_it_would_replace(server, tmp_path, where):
    out = tmp_path / 'data.bin'
    out.write_bytes(b'the old copy')
    if where == 'refused':
        # a port that this test held a moment ago and nothing listens on now
        with socket.socket() as s:
            s.bind(('127.0.0.1', 0))
            url = 'http://127.0.0.1:%d/x' % s.getsockname()[1]
    else:
        url = server.url(where)
    d, got = download(url, out)
    assert wait_for(d.downloadExited) is not None
    assert got and got[0] and got[0][0].startswith('Download failed')
    assert out.read_bytes() == b'the old copy' and os.listdir(tmp_path) == ['data.bin']


def test_a_download_replaces_the_file_only_when_complete(server, tmp_path):
    out = tmp_path / 'data.bin'
    out.write_bytes(b'the old copy')
    server.httpd.bodies['/new'] = b'n' * 50000
    d, got = download(server.url('/new'), out)
    assert wait_for(d.downloadExited) is not None
    assert not got and out.read_bytes() == b'n' * 50000 and os.listdir(tmp_path) == ['data.bin']
    # Canceled while waiting for the answer: the complete copy stays.
    d, got = download(server.url('/slow'), out)
    # canceled once the server has the request, which it answers only when it stops
    poll = QTimer()

    def cancel_when_asked():
        if server.httpd.slow_requested.is_set():
            poll.stop()
            d.cancelDownload()
    poll.timeout.connect(cancel_when_asked)
    poll.start(10)
    assert wait_for(d.downloadExited) is not None
    poll.stop()
    assert server.httpd.slow_requested.is_set()
    assert got == ['canceled'] and out.read_bytes() == b'n' * 50000 and os.listdir(tmp_path) == ['data.bin']


@pytest.fixture
def ca_signed_server(app, certs):
    from conftest import LoopbackServer
    s = LoopbackServer(certs['server.pem'], certs['server.key'])
    yield s
    s.stop()


def test_stored_authorities_are_trusted(ca_signed_server, app_auth, certs):
    nam = VlmNetworkAccessManager()
    errors = []
    reply = nam.get(QNetworkRequest(QUrl(ca_signed_server.url('/hello'))))
    reply.sslErrors.connect(lambda e: errors.extend(e))
    finished(reply)
    assert reply.error() == QNetworkReply.SslHandshakeFailedError and errors
    # The message names what was wrong with the certificate.
    assert all(e.errorString() in reply.errorString() for e in errors), reply.errorString()

    ca = QSslCertificate.fromPath(certs['ca.pem'])[0]
    assert app_auth.storeCertAuthority(ca)
    try:
        assert app_auth.rebuildCaCertsCache() and app_auth.rebuildTrustedCaCertsCache()
        assert ca in app_auth.trustedCaCertsCache()
        reply = nam.get(QNetworkRequest(QUrl(ca_signed_server.url('/hello'))))
        finished(reply)
        assert reply.error() == QNetworkReply.NoError and bytes(reply.readAll()) == 'héllo wörld'.encode()
    finally:
        app_auth.removeCertAuthority(ca)
        app_auth.rebuildCaCertsCache()
        app_auth.rebuildTrustedCaCertsCache()


@pytest.fixture
def short_timeout(network_settings):
    network_settings.setValue('network/network-timeout', 300)
    network_settings.sync()
    VlmNetworkAccessManager.instance().setupDefaultProxyAndCache()
    yield
    network_settings.remove('network')
    network_settings.sync()
    VlmNetworkAccessManager.instance().setupDefaultProxyAndCache()


def test_a_timeout_says_it_timed_out(server, tmp_path, short_timeout):
    d = VlmFileDownloader(QUrl(server.url('/slow')), str(tmp_path / 'x'))
    errors = wait_for(d.downloadError)
    assert errors and 'timed out' in errors[0][0], errors


def test_timeouts_fire_on_a_python_thread(server, short_timeout):
    got = []

    def run():
        # the request starts before the thread has run any event loop
        nam = VlmNetworkAccessManager()
        nam.setupDefaultProxyAndCache()
        reply = nam.get(QNetworkRequest(QUrl(server.url('/slow'))))
        loop = QEventLoop()
        reply.finished.connect(loop.quit)
        QTimer.singleShot(120000, loop.quit)
        if not reply.isFinished():
            loop.exec_()
        got.append((reply.isFinished(), reply.error(), reply.errorString()))
        del reply, nam

    t = threading.Thread(target=run)
    t.start()
    hangwatch.join(t)
    assert got and got[0][:2] == (True, QNetworkReply.TimeoutError) and 'timed out' in got[0][2]


def test_disk_cache_from_the_settings(server, network_settings, tmp_path):
    network_settings.setValue('cache/directory', str(tmp_path / 'http-cache'))
    network_settings.setValue('cache/size', 10 * 1024 * 1024)
    network_settings.sync()
    nam = VlmNetworkAccessManager()
    nam.setupDefaultProxyAndCache()
    assert nam.cache() is not None and nam.cache().cacheDirectory().rstrip('/') == str(tmp_path / 'http-cache')
    assert nam.cache().maximumCacheSize() == 10 * 1024 * 1024
    server.httpd.extra_headers['/kept'] = [('Cache-Control', 'max-age=3600')]
    server.httpd.extra_headers['/never'] = [('Cache-Control', 'no-store')]
    for path in ('/kept', '/never'):
        for control in (QNetworkRequest.PreferNetwork, QNetworkRequest.PreferNetwork, QNetworkRequest.PreferCache):
            request = QNetworkRequest(QUrl(server.url(path)))
            request.setAttribute(QNetworkRequest.CacheLoadControlAttribute, control)
            reply = finished(nam.get(request))
            assert reply.error() == QNetworkReply.NoError and bytes(reply.readAll()) == 'héllo wörld'.encode()
    paths = [p for p, _ in server.seen]
    assert paths.count('/kept') == 1 and paths.count('/never') == 3
    assert any(files for _, _, files in os.walk(tmp_path / 'http-cache'))
