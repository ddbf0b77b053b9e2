"""Layer URIs in drag-and-drop data: the record, its encoding in QMimeData, and the opening of
the layers that records name, which reaches only the providers a record names."""

import json

import pytest
from PyQt5 import sip
from PyQt5.QtCore import QMimeData

from velm._core import (VlmLayerTree, VlmMimeDataUtils, VlmVectorLayer)
from conftest import POINTS

Uri = VlmMimeDataUtils.Uri


def record(layerType='vector', providerKey='ogr', name='n', uri='/x'):
    u = Uri()
    u.layerType, u.providerKey, u.name, u.uri = layerType, providerKey, name, uri
    return u


def test_record_fields_and_copies():
    u = Uri()
    assert not u.isValid() and (u.layerType, u.uri, u.supportedCrs) == ('', '', [])
    u.layerType = 'anything'
    assert u.isValid()
    u.supportedCrs = ['EPSG:4326']
    copy = Uri(u)
    u.supportedCrs = ['EPSG:3857']
    assert copy.supportedCrs == ['EPSG:4326']
    formats = u.supportedFormats
    formats.append('png')
    assert u.supportedFormats == []
    with pytest.raises(TypeError):
        u.name = 5
    assert u.name == ''


def test_repr_substitutes_once():
    assert repr(Uri()) == '<VlmMimeDataUtils::Uri (): >'
    assert repr(record(providerKey='%2', uri='/a b')) == '<VlmMimeDataUtils::Uri (%2): /a b>'


def test_data_round_trip():
    u = record(name='n:a|me', uri='/p/x.gpkg|layername=a')
    u.supportedCrs, u.supportedFormats = ['EPSG:1', 'b:c'], ['f']
    back = Uri(encData=u.data())
    assert [getattr(back, f) for f in ('layerType', 'providerKey', 'name', 'uri', 'supportedCrs',
                                       'supportedFormats')] == \
        ['vector', 'ogr', 'n:a|me', '/p/x.gpkg|layername=a', ['EPSG:1', 'b:c'], ['f']]
    assert not Uri('not a record').isValid()


def test_encode_decode_list():
    data = VlmMimeDataUtils.encodeUriList([record(name='a'), record('raster', 'gdal', 'b', '/b.tif')])
    assert isinstance(data, QMimeData) and VlmMimeDataUtils.isUriList(data)
    assert sip.ispyowned(data)
    assert [(u.layerType, u.name) for u in VlmMimeDataUtils.decodeUriList(data=data)] == \
        [('vector', 'a'), ('raster', 'b')]
    empty = VlmMimeDataUtils.encodeUriList(layers=[])
    assert VlmMimeDataUtils.isUriList(empty) and VlmMimeDataUtils.decodeUriList(empty) == []
    plain = QMimeData()
    plain.setText('hello')
    assert not VlmMimeDataUtils.isUriList(plain) and VlmMimeDataUtils.decodeUriList(plain) == []


@pytest.mark.parametrize('layers', ['ab', None, [record(), 3]])
def test_encode_refuses_what_is_no_list_of_records(layers):
    with pytest.raises(TypeError):
        VlmMimeDataUtils.encodeUriList(layers)


@pytest.mark.parametrize('payload', [b'', b'\xff\xfe garbage', b'{"a": 1}', b'[1, [2], "x"]'])
def test_foreign_data_decodes_to_nothing_harmful(payload):
    data = QMimeData()
    data.setData(VlmMimeDataUtils.encodeUriList([]).formats()[0], payload)
    assert all(not u.isValid() for u in VlmMimeDataUtils.decodeUriList(data))


@pytest.mark.parametrize('u', [
    record('vector', 'gdal'),          # a raster provider for a vector record
    record('vector', 'no-such-provider'),
    record('raster', 'ogr'),
    record('project', 'ogr'),
    record('', 'ogr'),
])
def test_layers_open_only_through_the_providers_named(u):
    assert u.vectorLayer('') == (None, False)
    assert u.rasterLayer(error='') == (None, False)
    assert u.meshLayer('') == (None, False)


def test_vector_layer_opens_the_named_source(tmp_path):
    path = tmp_path / 'points.geojson'
    path.write_text(POINTS)
    layer, owner = record(uri=str(path), name='pts').vectorLayer(error='')
    assert owner and isinstance(layer, VlmVectorLayer)
    assert layer.isValid() and layer.featureCount() == 1 and layer.name() == 'pts'


def test_opener_errors_reach_the_caller(tmp_path):
    layer, owner = record(uri=str(tmp_path / 'missing.geojson')).vectorLayer('')
    assert owner and not layer.isValid()
    assert layer.error().summary()


def test_layer_tree_nodes_to_uri_list(tmp_path):
    path = tmp_path / 'points.geojson'
    path.write_text(POINTS)
    layer = VlmVectorLayer(str(path), 'pts', 'ogr')
    root = VlmLayerTree()
    group = root.addGroup('g')
    group.addLayer(layer)
    encoded = bytes(VlmMimeDataUtils.layerTreeNodesToUriList([root]))
    records = [Uri(text) for text in json.loads(encoded.decode('utf-8'))]
    assert [(u.layerType, u.providerKey, u.name, u.uri) for u in records] == \
        [('vector', 'ogr', 'pts', str(path))]
    with pytest.raises(TypeError):
        VlmMimeDataUtils.layerTreeNodesToUriList('ab')
