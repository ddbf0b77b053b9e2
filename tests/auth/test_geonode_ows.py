"""GeoNode requests against a loopback server, GeoNode and OWS connection settings."""

import json

import pytest
from PyQt5 import sip
from PyQt5.QtCore import QObject, QSettings, QUuid
from PyQt5.QtXml import QDomDocument

from velm._core import (VlmAuthMethodConfig, VlmDataSourceUri, VlmGeoNodeConnection, VlmGeoNodeConnectionUtils,
                        VlmGeoNodeRequest, VlmGeoNodeStyle, VlmOwsConnection, VlmSettings)

from conftest import wait_for

SLD = b'<StyledLayerDescriptor><NamedLayer><Name>roads</Name></NamedLayer></StyledLayerDescriptor>'


@pytest.fixture
def geonode(server):
    layers = {'objects': [
        {'uuid': '6f1c3bd2-6c4e-4d58-9d3e-7b3f0a8c1e11', 'name': 'roads', 'alternate': 'geonode:roads',
         'title': 'Roads', 'ows_url': server.url('/geoserver/ows'), 'default_style': '/api/styles/7/'},
        {'uuid': '0b7f3a52-1d2e-4c44-a8a0-0b5d63c3a9f2', 'name': 'rivers', 'alternate': 'geonode:rivers',
         'title': 'Rivers', 'ows_url': server.url('/geoserver/ows'), 'xyz_url': server.url('/tiles/{z}/{x}/{y}.png')},
    ]}
    style = {'id': 7, 'name': 'roads_style', 'title': 'Roads style', 'sld_url': server.url('/styles/7.sld')}
    server.httpd.bodies['/api/layers/'] = json.dumps(layers).encode()
    server.httpd.bodies['/api/styles/'] = json.dumps({'objects': [style]}).encode()
    server.httpd.bodies['/api/styles/7/'] = json.dumps(style).encode()
    server.httpd.bodies['/styles/7.sld'] = SLD
    return server


def test_value_classes():
    d = VlmGeoNodeRequest.ServiceLayerDetail()
    assert d.uuid.isNull() and (d.name, d.typeName, d.title, d.wmsURL, d.wfsURL, d.xyzURL) == ('',) * 6
    d.name = 'x'
    assert VlmGeoNodeRequest.ServiceLayerDetail(d).name == 'x'
    with pytest.raises(TypeError):
        d.name = 3
    s = VlmGeoNodeStyle()
    assert (s.id, s.name, s.title, s.styleUrl) == ('',) * 4 and s.body.isNull()
    s.body.setContent(SLD)
    copy = VlmGeoNodeStyle(s)
    copy.name = 'other'
    assert s.name == ''
    # The copy shares the document: a node added to one shows in the other.
    copy.body.documentElement().appendChild(copy.body.createElement('Extra'))
    assert s.body.documentElement().elementsByTagName('Extra').count() == 1


def test_blocking_requests(geonode):
    request = VlmGeoNodeRequest(geonode.url(''), True)
    assert request.lastError() == '' and request.protocol() == 'http'
    layers = request.fetchLayersBlocking()
    assert [(l.name, l.typeName, l.title) for l in layers] == [('roads', 'geonode:roads', 'Roads'),
                                                              ('rivers', 'geonode:rivers', 'Rivers')]
    assert layers[0].uuid == QUuid('{6f1c3bd2-6c4e-4d58-9d3e-7b3f0a8c1e11}')
    assert request.fetchServiceUrlsBlocking('WMS') == [geonode.url('/geoserver/ows')]
    assert request.fetchServiceUrlDataBlocking('XYZ') == {'rivers': geonode.url('/tiles/{z}/{x}/{y}.png')}
    styles = request.fetchStylesBlocking('roads')
    assert [(s.id, s.name, s.title) for s in styles] == [('7', 'roads_style', 'Roads style')]
    assert styles[0].body.documentElement().tagName() == 'StyledLayerDescriptor'
    assert request.fetchDefaultStyleBlocking('roads').name == 'roads_style'
    assert any(p.startswith('/api/styles/?layer__name=roads') for p, _ in geonode.seen)
    assert not request.requestBlocking('/missing') and request.lastError()


def test_signalled_requests(geonode):
    parent = QObject()
    request = VlmGeoNodeRequest(geonode.url('/'), False, parent)
    statuses = []
    request.statusChanged.connect(statuses.append)
    request.fetchLayers()
    layers = wait_for(request.layersFetched)
    assert layers and [l.name for l in layers[0]] == ['roads', 'rivers'] and statuses
    request.request('/api/layers/')
    assert wait_for(request.requestFinished) is not None
    assert json.loads(bytes(request.lastResponse()))['objects'][0]['name'] == 'roads'
    # The request is its Python object's alone: the parent going first does not take it along.
    del parent
    assert not sip.isdeleted(request) and request.lastError() == ''


@pytest.fixture
def settings(app):
    s = QSettings()
    yield s
    s.remove('connections-wms')
    s.remove(VlmGeoNodeConnectionUtils.pathGeoNodeConnection())


def test_ows_connections(settings):
    settings.setValue('connections-wms/first/url', 'http://127.0.0.1/wms')
    settings.setValue('connections-wms/first/authcfg', 'abc1234')
    settings.setValue('connections-wms/second/url', 'http://127.0.0.1/wms2')
    settings.sync()
    assert VlmOwsConnection.connectionList('WMS') == ['first', 'second']
    c = VlmOwsConnection('WMS', 'first')
    assert (c.service(), c.connectionName()) == ('WMS', 'first')
    assert c.connectionInfo() == 'url=http://127.0.0.1/wms authcfg=abc1234'
    assert VlmOwsConnection.setSelectedConnection('WMS', 'second') is None
    assert VlmOwsConnection.selectedConnection('WMS') == 'second'
    assert VlmOwsConnection.deleteConnection('WMS', 'second') is None
    assert VlmOwsConnection.connectionList('WMS') == ['first'] and VlmOwsConnection.selectedConnection('WMS') == ''
    VlmOwsConnection.deleteConnection('WMS', '../first')
    assert VlmOwsConnection.connectionList('WMS') == ['first']
    with pytest.raises(TypeError):
        VlmOwsConnection('WMS')


def test_geonode_connections(settings):
    base = VlmGeoNodeConnectionUtils.pathGeoNodeConnection()
    settings.setValue(base + '/one/url', 'http://127.0.0.1/')
    settings.setValue(base + '/two/url', 'http://127.0.0.1/')
    assert VlmGeoNodeConnectionUtils.connectionList() == ['one', 'two']
    VlmGeoNodeConnectionUtils.deleteConnection('one')
    assert VlmGeoNodeConnectionUtils.connectionList() == ['two']
    assert VlmGeoNodeConnectionUtils.pathGeoNodeConnectionDetails()


# Options of a stored connection and the URI parameters they give; every table holds a user
# name and password that no URI may carry.
WMS_OPTIONS = {'url': 'http://127.0.0.1/wms', 'authcfg': 'abc1234', 'username': 'alice', 'password': 'secret-pw',
               'ignoreGetMapURI': True, 'ignoreAxisOrientation': 'true', 'smoothPixmapTransform': True,
               'dpiMode': 3, 'tilePixelRatio': 2, 'referer': 'http://127.0.0.1/app'}
WMS_PARAMS = {'IgnoreGetMapUrl': '1', 'IgnoreAxisOrientation': '1', 'SmoothPixmapTransform': '1',
              'dpiMode': '3', 'tilePixelRatio': '2', 'referer': 'http://127.0.0.1/app'}
WFS_OPTIONS = {'url': 'http://127.0.0.1/wfs', 'authcfg': 'wfs0001', 'username': 'alice', 'password': 'secret-pw',
               'version': '2.0.0', 'maxnumfeatures': 100, 'pagingEnabled': False, 'pagesize': '50',
               'invertAxisOrientation': True, 'ignoreGetMapURI': True}
WFS_PARAMS = {'version': '2.0.0', 'maxNumFeatures': '100', 'pagingEnabled': 'false', 'pageSize': '50',
              'InvertAxisOrientation': '1'}


@pytest.fixture
def profile(app):
    """The user settings of the temporary profile, written through VlmSettings; the
    connection groups that a test writes are removed afterwards."""
    s = VlmSettings()
    yield s
    for group in ('connections-wms', 'connections-wfs', 'connections-wcs',
                  VlmGeoNodeConnectionUtils.pathGeoNodeConnection()):
        s.remove(group)
    s.sync()


def store(settings, key, options):
    for name, value in options.items():
        settings.setValue(key + '/' + name, value)
    settings.sync()


def no_credentials(uri):
    for text in (uri.uri(False), uri.uri(True), uri.connectionInfo(True), bytes(uri.encodedUri()).decode()):
        assert 'secret-pw' not in text and 'alice' not in text
    assert uri.username() == '' and uri.password() == ''


@pytest.mark.parametrize('member, signature', [
    (VlmOwsConnection.uri, 'uri(self) -> VlmDataSourceUri'),
    (VlmOwsConnection.addWfsConnectionSettings,
     'addWfsConnectionSettings(uri: VlmDataSourceUri, settingsKey: str) -> VlmDataSourceUri'),
    (VlmOwsConnection.addWmsWcsConnectionSettings,
     'addWmsWcsConnectionSettings(uri: VlmDataSourceUri, settingsKey: str) -> VlmDataSourceUri'),
    (VlmGeoNodeConnection.addWfsConnectionSettings,
     'addWfsConnectionSettings(self, uri: VlmDataSourceUri) -> VlmDataSourceUri'),
    (VlmGeoNodeConnection.addWmsConnectionSettings,
     'addWmsConnectionSettings(self, uri: VlmDataSourceUri) -> VlmDataSourceUri'),
    (VlmGeoNodeConnection.setUri, 'setUri(self, uri: VlmDataSourceUri)'),
    (VlmGeoNodeConnection.uri, 'uri(self) -> VlmDataSourceUri'),
])
def test_signatures(member, signature):
    assert member.__doc__.splitlines()[0] == signature


@pytest.mark.parametrize('service, options, params', [
    ('WMS', WMS_OPTIONS, WMS_PARAMS),
    ('WCS', WMS_OPTIONS, WMS_PARAMS),
    ('WFS', WFS_OPTIONS, WFS_PARAMS),
])
def test_ows_connection_uri(profile, service, options, params):
    store(profile, 'connections-%s/first' % service.lower(), options)
    c = VlmOwsConnection(service, 'first')
    u = c.uri()
    assert u.param('url') == options['url'] and u.authConfigId() == options['authcfg']
    assert {k: u.params(k) for k in params} == {k: [v] for k, v in params.items()}
    # Only the options of the connection's own service.
    assert not u.hasParam('IgnoreGetMapUrl' if service == 'WFS' else 'pageSize')
    no_credentials(u)
    # The text reads back to the same URI, the configuration as its id.
    assert 'authcfg=' + options['authcfg'] in u.uri(False)
    back = VlmDataSourceUri(u.uri(False))
    assert back.authConfigId() == options['authcfg'] and back.param('url') == options['url']
    # Every call gives a new, independent URI.
    u.setParam('url', 'http://elsewhere/')
    u.setAuthConfigId('zzz9999')
    assert c.uri().params('url') == [options['url']] and c.uri().authConfigId() == options['authcfg']
    assert c.uri() is not c.uri()


@pytest.mark.parametrize('add, options, params', [
    (VlmOwsConnection.addWmsWcsConnectionSettings, WMS_OPTIONS, WMS_PARAMS),
    (VlmOwsConnection.addWfsConnectionSettings, WFS_OPTIONS, WFS_PARAMS),
])
def test_ows_add_settings(profile, add, options, params):
    key = 'connections-test/one'
    store(profile, key, options)
    try:
        u = VlmDataSourceUri("dbname='x' user='bob' password='own-pw'")
        u.setParam('IgnoreAxisOrientation', '1')
        u.setParam('version', '1.0.0')
        assert add(u, key) is u
        assert add(uri=u, settingsKey=key) is u      # a second call replaces, it does not repeat
        assert u.authConfigId() == options['authcfg']
        assert {k: u.params(k) for k in params} == {k: [v] for k, v in params.items()}
        # What the caller set itself stays; nothing comes from the stored credentials.
        assert (u.username(), u.password()) == ('bob', 'own-pw') and 'secret-pw' not in u.uri(False)
        # A flag stored as off takes the parameter away; an option not stored leaves the URI alone.
        profile.setValue(key + '/ignoreAxisOrientation', False)
        profile.remove(key + '/authcfg')
        add(u, key)
        assert not u.hasParam('IgnoreAxisOrientation') and u.authConfigId() == options['authcfg']
        # The version "auto" leaves the server to choose.
        if 'version' in params:
            profile.setValue(key + '/version', 'auto')
            fresh = add(VlmDataSourceUri(), key)
            assert not fresh.hasParam('version') and fresh.param('pageSize') == '50'
        for bad in ((None, key), ('url=x', key), (u,)):
            with pytest.raises(TypeError):
                add(*bad)
    finally:
        profile.remove('connections-test')


def test_geonode_connection(profile):
    key = VlmGeoNodeConnectionUtils.pathGeoNodeConnection() + '/gn'
    store(profile, key, dict(WFS_OPTIONS, url='http://127.0.0.1/geonode', authcfg='gn00001', dpiMode=4))
    c = VlmGeoNodeConnection('gn')
    assert c.connectionName() == 'gn'
    u = c.uri()
    assert u.param('url') == 'http://127.0.0.1/geonode' and u.authConfigId() == 'gn00001'
    no_credentials(u)
    u.setParam('url', 'changed')
    assert c.uri().params('url') == ['http://127.0.0.1/geonode']

    wfs = VlmDataSourceUri()
    assert c.addWfsConnectionSettings(wfs) is wfs
    assert {k: wfs.param(k) for k in WFS_PARAMS} == WFS_PARAMS and wfs.authConfigId() == 'gn00001'
    assert not wfs.hasParam('dpiMode')
    no_credentials(wfs)
    wms = c.addWmsConnectionSettings(uri=VlmDataSourceUri())
    assert (wms.param('dpiMode'), wms.param('IgnoreGetMapUrl'), wms.hasParam('pageSize')) == ('4', '1', False)

    # A copy is independent; the URI that setUri gives names the configuration in use.
    copy = VlmGeoNodeConnection(c)
    copy.setConnectionName('renamed')
    other = VlmDataSourceUri()
    other.setParam('url', 'http://127.0.0.1/other')
    other.setAuthConfigId('new0001')
    copy.setUri(other)
    assert (c.connectionName(), c.uri().authConfigId()) == ('gn', 'gn00001')
    assert (copy.connectionName(), copy.uri().param('url')) == ('renamed', 'http://127.0.0.1/other')
    c.setUri(other)
    assert c.addWmsConnectionSettings(VlmDataSourceUri()).authConfigId() == 'new0001'

    # A name that is not stored gives an empty URI.
    assert VlmGeoNodeConnection('missing').uri().uri() == ''
    for call in (lambda: VlmGeoNodeConnection(), lambda: VlmGeoNodeConnection(c, c), lambda: VlmGeoNodeConnection(1),
                 lambda: c.setUri(None), lambda: c.setUri('url=x'), lambda: c.addWfsConnectionSettings(None),
                 lambda: c.addWmsConnectionSettings(uri=None)):
        with pytest.raises(TypeError):
            call()


@pytest.mark.parametrize('bad', ['sub/gn', 'sub\\gn', '../gn', ''])
def test_names_with_separators_read_nothing(profile, bad):
    geonode = VlmGeoNodeConnectionUtils.pathGeoNodeConnection()
    # Settings that such a name would reach if it were used as a path.
    store(profile, geonode + '/sub/gn', {'url': 'http://127.0.0.1/deep', 'authcfg': 'deep001', 'version': '1.1.0'})
    store(profile, geonode + '/gn', {'url': 'http://127.0.0.1/top', 'authcfg': 'top0001', 'version': '1.1.0'})
    store(profile, 'connections-wms/sub/gn', {'url': 'http://127.0.0.1/deep', 'authcfg': 'deep001'})
    store(profile, 'connections-wms/gn', {'url': 'http://127.0.0.1/top', 'authcfg': 'top0001'})
    c = VlmGeoNodeConnection(bad)
    assert c.connectionName() == bad and c.uri().uri() == ''
    u = VlmDataSourceUri()
    assert c.addWfsConnectionSettings(u) is u and u.uri() == ''
    assert c.addWmsConnectionSettings(u) is u and u.uri() == ''
    ows = VlmOwsConnection('WMS', bad)
    assert ows.uri().uri() == '' and ows.connectionInfo() == ''


def test_uri_text_never_expands_credentials(app_auth):
    cfg = VlmAuthMethodConfig('Basic')
    cfg.setName('db')
    cfg.setConfig('username', 'alice')
    cfg.setConfig('password', 'secret-pw')
    ok, cfg = app_auth.storeAuthenticationConfig(cfg)
    assert ok
    try:
        u = VlmDataSourceUri()
        u.setConnection('127.0.0.1', '5432', 'gis', '', '', VlmDataSourceUri.SslPrefer, cfg.id())
        for text in (u.uri(), u.uri(True), u.uri(expandAuthConfig=False), u.connectionInfo(), u.connectionInfo(True)):
            assert 'authcfg=' + cfg.id() in text
            assert 'secret-pw' not in text and 'alice' not in text
        # The code that makes a connection expands the items itself, through the manager.
        ok, items = app_auth.updateDataSourceUriItems(u.connectionInfo(False).split(' '), cfg.id(), 'postgres')
        assert ok and any('secret-pw' in item for item in items) and any('alice' in item for item in items)
    finally:
        app_auth.removeAuthenticationConfig(cfg.id())
