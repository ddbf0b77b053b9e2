"""Authentication configurations, SSL server configurations and PKI bundles."""

import pytest
from PyQt5.QtNetwork import QSsl, QSslCertificate, QSslError, QSslKey, QSslSocket

from velm._core import (VlmAuthConfigSslServer, VlmAuthMethodConfig, VlmPkiBundle,
                        VlmPkiConfigBundle)


def test_method_config_construction_and_copy():
    assert (VlmAuthMethodConfig().method(), VlmAuthMethodConfig().version()) == ('', 0)
    c = VlmAuthMethodConfig('basic', 2)
    assert (c.method(), c.version()) == ('basic', 2)
    c.setId('abc1234')
    c.setName('name')
    c.setUri('http://example.org')
    c.setConfigMap({'b': '2', 'a': '1'})
    copy = VlmAuthMethodConfig(c)
    assert (copy.id(), copy.name(), copy.uri(), copy.method(), copy.version()) == \
        ('abc1234', 'name', 'http://example.org', 'basic', 2)
    assert copy.configMap() == {'a': '1', 'b': '2'} and copy == c
    copy.setConfig('a', 'changed')
    assert c.config('a') == '1' and copy != c
    assert (c == 'x') is False and (c != 'x') is True


def test_method_config_map_members():
    c = VlmAuthMethodConfig('Basic')
    c.setConfig('user', 'bob')
    c.setConfigList('hosts', ['h1', 'h2'])
    assert c.configList('hosts') == ['h1', 'h2']
    assert c.config('absent', 'dflt') == 'dflt'
    assert (c.removeConfig('absent'), c.removeConfig('user')) == (0, 1)
    # The stored string form reads back into the same map.
    other = VlmAuthMethodConfig('Basic')
    other.loadConfigString(c.configString())
    assert other.configMap() == c.configMap()
    c.clearConfigMap()
    assert c.configMap() == {} and not c.hasConfig('hosts')
    with pytest.raises(TypeError):
        c.setConfigMap({'a': 1})


def test_method_config_validity_and_resource():
    c = VlmAuthMethodConfig('Basic')
    assert not c.isValid()
    c.setName('n')
    assert c.isValid() and not c.isValid(True)
    c.setId('abcdefg')
    assert c.isValid(validateid=True)
    resource = 'unchanged'
    assert VlmAuthMethodConfig.uriToResource('http://h:81/p?q=1', resource) is True
    assert resource == 'unchanged'
    assert VlmAuthMethodConfig.uriToResource('', resource) is False


def test_ssl_server_config_round_trip(certs):
    cert = QSslCertificate.fromPath(certs['selfsigned.pem'])[0]
    s = VlmAuthConfigSslServer()
    assert s.isNull()
    s.setSslHostPort('127.0.0.1:8443')
    s.setSslCertificate(cert)
    errors = [QSslError.SelfSignedCertificate, QSslError.HostNameMismatch]
    s.setSslIgnoredErrorEnums(errors)
    s.setSslPeerVerifyDepth(0)
    s.setSslPeerVerifyMode(QSslSocket.VerifyNone)
    s.setSslProtocol(QSsl.TlsV1_2)
    assert s.sslIgnoredErrorEnums() == errors and s.sslPeerVerifyDepth() == 0
    assert [e.error() for e in s.sslIgnoredErrors()] == errors
    again = VlmAuthConfigSslServer()
    again.loadConfigString(s.configString())
    assert again.sslIgnoredErrorEnums() == errors
    assert (again.sslProtocol(), again.sslPeerVerifyMode()) == (QSsl.TlsV1_2, QSslSocket.VerifyNone)
    assert not VlmAuthConfigSslServer(s).isNull()


def test_pki_bundles(certs):
    empty = VlmPkiBundle()
    assert empty.isNull() and empty.caChain() == [] and not empty.isValid()
    bundle = VlmPkiBundle.fromPemPaths(certs['client.pem'], certs['client-enc.key'], 'keypass')
    assert not bundle.isNull() and bundle.isValid()
    assert len(bundle.certId()) == 40
    wrongpass = VlmPkiBundle.fromPemPaths(certs['client.pem'], certs['client-enc.key'], 'nope')
    assert wrongpass.isNull()
    # A key of another certificate does not make a valid bundle.
    mismatched = VlmPkiBundle(bundle.clientCert(), QSslKey(open(certs['server.key'], 'rb').read(), QSsl.Rsa))
    assert not mismatched.isNull() and not mismatched.isValid()
    p12 = VlmPkiBundle.fromPkcs12Paths(certs['client.p12'], 'bundlepass')
    assert p12.isValid() and p12.clientCert() == bundle.clientCert() and len(p12.caChain()) == 1
    assert VlmPkiBundle.fromPkcs12Paths(certs['client.p12'], 'wrong').isNull()

    cfg = VlmAuthMethodConfig('PKI-Paths')
    with pytest.raises(TypeError):
        VlmPkiConfigBundle(cfg)
    cb = VlmPkiConfigBundle(cfg, bundle.clientCert(), bundle.clientKey())
    got = cb.config()
    got.setName('changed')
    assert cb.config().name() == ''
    cb.setConfig(got)
    assert cb.config().name() == 'changed'
