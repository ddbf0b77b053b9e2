"""Authentication methods: the abstract base, Python methods registered with a manager and
the core Basic and PKI methods."""

import pytest
from PyQt5.QtNetwork import QNetworkRequest, QSslCertificate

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
