"""GeoNode requests against a loopback server, GeoNode and OWS connection settings."""

import json

import pytest
from PyQt5 import sip
from PyQt5.QtCore import QObject, QSettings, QUuid
from PyQt5.QtXml import QDomDocument

from velm._core import VlmGeoNodeConnectionUtils, VlmGeoNodeRequest, VlmGeoNodeStyle, VlmOwsConnection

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
