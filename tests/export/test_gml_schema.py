"""GML schemas read from XSD documents or guessed from GetFeatureInfo responses."""

import pytest
from PyQt5.QtCore import QVariant

from velm._core import VlmField, VlmGmlFeatureClass, VlmGmlSchema

XSD = b'''<?xml version="1.0"?>
<xsd:schema xmlns:xsd="http://www.w3.org/2001/XMLSchema" xmlns:gml="http://www.opengis.net/gml"
            xmlns:my="http://example.org/my" targetNamespace="http://example.org/my">
  <xsd:element name="roads" type="my:roadsType" substitutionGroup="gml:_Feature"/>
  <xsd:complexType name="roadsType">
    <xsd:complexContent>
      <xsd:extension base="gml:AbstractFeatureType">
        <xsd:sequence>
          <xsd:element name="geom" type="gml:MultiLineStringPropertyType"/>
          <xsd:element name="name" type="xsd:string"/>
          <xsd:element name="lanes" type="xsd:int"/>
          <xsd:element name="width" type="xsd:double"/>
          <xsd:element name="opened" type="xsd:date"/>
        </xsd:sequence>
      </xsd:extension>
    </xsd:complexContent>
  </xsd:complexType>
  <xsd:complexType name="notAFeature"><xsd:sequence><xsd:element name="x" type="xsd:string"/></xsd:sequence></xsd:complexType>
</xsd:schema>'''

FEATURE_INFO = b'''<?xml version="1.0" encoding="ISO-8859-1"?>
<msGMLOutput xmlns:gml="http://www.opengis.net/gml">
  <cities_layer><gml:name>cities</gml:name>
    <cities_feature>
      <gml:boundedBy><gml:Box><gml:coordinates>1,2 3,4</gml:coordinates></gml:Box></gml:boundedBy>
      <the_geom><gml:Point><gml:coordinates>1,2</gml:coordinates></gml:Point></the_geom>
      <name>Bern</name><population>140000</population>
    </cities_feature>
  </cities_layer>
</msGMLOutput>'''


def describe(fields):
    return [(f.name(), f.type()) for f in fields]


def test_schema_from_xsd():
    schema = VlmGmlSchema()
    assert schema.parseXSD(XSD)
    assert schema.typeNames() == ['roads']
    assert describe(schema.fields('roads')) == [('name', QVariant.String), ('lanes', QVariant.Int),
                                               ('width', QVariant.Double), ('opened', QVariant.Date)]
    assert schema.geometryAttributes('roads') == ['geom']
    assert schema.fields('unknown') == [] and schema.geometryAttributes('unknown') == []


def test_schema_guessed_from_feature_info():
    schema = VlmGmlSchema()
    assert schema.guessSchema(FEATURE_INFO)
    assert schema.typeNames() == ['cities_layer.cities_feature']
    assert [f.name() for f in schema.fields('cities_layer.cities_feature')] == ['name', 'population']
    assert schema.geometryAttributes('cities_layer.cities_feature') == ['the_geom']


@pytest.mark.parametrize('method, data', [('parseXSD', b'<not xml'), ('parseXSD', b'<root/>'), ('guessSchema', b'<a><b/></a>')])
def test_failures_are_reported_in_the_error(method, data):
    schema = VlmGmlSchema()
    assert getattr(schema, method)(data) is False
    first, second = schema.error(), schema.error()
    assert not first.isEmpty() and first is not second
    assert first.messageList()[0].message()


def test_feature_class_record():
    empty = VlmGmlFeatureClass()
    assert (empty.path(), empty.fields(), empty.geometryAttributes()) == ('', [], [])
    fc = VlmGmlFeatureClass('roads', 'a.roads')
    assert fc.path() == 'a.roads' and fc.fieldIndex('x') == -1
    copy = VlmGmlFeatureClass(fc)
    assert copy.path() == 'a.roads'
    fields = copy.fields()
    fields.append(VlmField('x'))
    assert copy.fields() == []
    with pytest.raises(TypeError):
        VlmGmlSchema(1)
