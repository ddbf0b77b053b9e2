"""hstore text and GeoJSON export, checked with the json module."""

import json

import pytest
from PyQt5.QtCore import QVariant

from conftest import make_layer
from velm._core import (VlmCoordinateReferenceSystem, VlmFeature, VlmFields, VlmGeometry, VlmHstoreUtils,
                        VlmJsonExporter, VlmJsonUtils)


@pytest.mark.parametrize('value', [
    {}, {'a': '1'}, {'key with space': 'x "quoted" \\ back', 'empty': ''}, {'ü': 'ß', 'b': 'c,d=>e'},
])
def test_hstore_round_trip(value):
    text = VlmHstoreUtils.build(value)
    assert isinstance(text, str)
    assert VlmHstoreUtils.parse(text) == value


def test_hstore_nulls_and_errors():
    text = VlmHstoreUtils.build({'a': None, 'b': 'NULL'})
    assert VlmHstoreUtils.parse(text) == {'a': None, 'b': 'NULL'}
    assert VlmHstoreUtils.parse('a=>1, "b" => "two"') == {'a': '1', 'b': 'two'}
    assert VlmHstoreUtils.parse('"a"=>"unterminated') == {}
    with pytest.raises(TypeError):
        VlmHstoreUtils.build(['a'])
    with pytest.raises(TypeError):
        VlmHstoreUtils()


def test_geojson_feature_reprojected_with_precision():
    layer = make_layer(crs='EPSG:3857', rows=[('a', 1, 2.5, 'POINT (1113194.9079327357 1118889.9748579594)')])
    feature = next(layer.getFeatures())
    exporter = VlmJsonExporter(layer, 3)
    doc = json.loads(exporter.exportFeature(feature, {'extra': [1, 2]}, 'custom'))
    assert doc['type'] == 'Feature' and doc['id'] == 'custom'
    assert doc['geometry'] == {'type': 'Point', 'coordinates': [10.0, 10.0]}
    assert doc['properties'] == {'extra': [1, 2], 'name': 'a', 'count': 1, 'value': 2.5}
    exporter.setPrecision(1)
    x = json.loads(exporter.exportFeature(feature))
    assert x['id'] == feature.id() and x['geometry']['coordinates'] == [10.0, 10.0]


def test_geojson_collection_and_settings():
    layer = make_layer()
    exporter = VlmJsonExporter()
    assert exporter.precision() == 6 and exporter.vectorLayer() is None
    exporter.setVectorLayer(layer)
    assert exporter.sourceCrs().authid() == 'EPSG:4326'
    exporter.setAttributes([2, 0])
    assert exporter.attributes() == [2, 0]
    exporter.setExcludedAttributes([2])
    copy = VlmJsonExporter(exporter)
    copy.setIncludeGeometry(False)
    assert exporter.includeGeometry() and copy.vectorLayer() is layer
    doc = json.loads(copy.exportFeatures(list(layer.getFeatures())))
    assert doc['type'] == 'FeatureCollection' and len(doc['features']) == 3
    assert doc['features'][2]['properties'] == {'name': 'gämma "q"'}
    assert 'geometry' not in doc['features'][0]
    exporter.setPrecision(-1)
    assert exporter.precision() == -1
    del layer
    import gc
    gc.collect()
    assert exporter.vectorLayer() is None


def test_json_utils():
    assert VlmJsonUtils.encodeValue('a"b\n') == '"a\\"b\\n"'
    assert json.loads(VlmJsonUtils.encodeValue([1, 'x', None, True])) == [1, 'x', None, True]
    assert VlmJsonUtils.encodeValue(1.5) == '1.5' and VlmJsonUtils.encodeValue(None) == 'null'
    assert VlmJsonUtils.parseArray('[1, 2, "3"]', QVariant.Int) == [1, 2, 3]
    assert VlmJsonUtils.parseArray('not json', QVariant.Int) == []
    layer = make_layer()
    f = next(layer.getFeatures())
    assert json.loads(VlmJsonUtils.exportAttributes(f)) == {'name': 'alpha', 'count': 1, 'value': 0.5}
    text = VlmJsonExporter(layer).exportFeatures(list(layer.getFeatures()))
    fields = VlmJsonUtils.stringToFields(text, None)
    assert [fields.at(i).name() for i in range(fields.count())] == ['name', 'count', 'value']
    features = VlmJsonUtils.stringToFeatureList(text, layer.fields(), None)
    assert [x.attribute(0) for x in features] == ['alpha', 'beta', 'gämma "q"']
    assert features[1].geometry().asWkt() == 'Point (11 21)'
    assert VlmJsonUtils.stringToFeatureList('garbage', layer.fields(), None) == []
    assert VlmJsonUtils.stringToFields('garbage', None).count() == 0


def test_geojson_includes_related_child_features():
    from velm._core import VlmProject, VlmRelation, VlmVectorLayer
    project = VlmProject.instance()
    project.clear()
    towns = VlmVectorLayer('Point?crs=EPSG:4326&field=id:integer&field=name:string', 'towns', 'memory')
    shops = VlmVectorLayer('None?field=town:integer&field=shop:string', 'shops', 'memory')
    for layer, rows in ((towns, [[1, 'Bern'], [2, 'Thun']]), (shops, [[1, 'bakery'], [1, 'books'], [2, 'tea']])):
        features = []
        for row in rows:
            f = VlmFeature(layer.fields())
            f.setAttributes(row)
            features.append(f)
        layer.dataProvider().addFeatures(features)
    project.addMapLayer(towns)
    project.addMapLayer(shops)
    relation = VlmRelation()
    relation.setId('shops_of_town')
    relation.setName('shops')
    relation.setReferencingLayer(shops.id())
    relation.setReferencedLayer(towns.id())
    relation.addFieldPair('town', 'id')
    project.relationManager().addRelation(relation)
    try:
        exporter = VlmJsonExporter(towns)
        bern = next(f for f in towns.getFeatures() if f.attribute('name') == 'Bern')
        assert 'shops' not in json.loads(exporter.exportFeature(bern))['properties']
        exporter.setIncludeRelated(True)
        props = json.loads(exporter.exportFeature(bern))['properties']
        assert sorted(s['shop'] for s in props['shops']) == ['bakery', 'books']
        # each child with all its attributes, under the relation's name, in every exported feature
        collection = json.loads(exporter.exportFeatures(list(towns.getFeatures())))
        by_town = {f['properties']['name']: f['properties']['shops'] for f in collection['features']}
        assert by_town['Thun'] == [{'town': 2, 'shop': 'tea'}]
        assert sorted(by_town['Bern'], key=lambda s: s['shop']) == [{'town': 1, 'shop': 'bakery'}, {'town': 1, 'shop': 'books'}]
        lonely = VlmFeature(towns.fields())
        lonely.setAttributes([3, 'Biel'])
        assert json.loads(exporter.exportFeature(lonely))['properties']['shops'] == []
        # without its layer the exporter knows no relations
        exporter.setVectorLayer(None)
        assert 'shops' not in json.loads(exporter.exportFeature(bern))['properties']
    finally:
        project.clear()
