"""Provider members: relations discovered from a GeoPackage's foreign keys, the text codec,
and the layer metadata of providers, also reimplemented in Python."""

import sqlite3

import pytest
from osgeo import ogr, osr

from velm._core import (VlmCoordinateReferenceSystem, VlmFeatureIterator, VlmFeatureRequest,
                        VlmFields, VlmLayerMetadata, VlmRectangle, VlmRelation,
                        VlmVectorDataProvider, VlmVectorLayer, VlmWkbTypes)


def write_related_gpkg(path):
    """A GeoPackage whose "trees" table has a foreign key to "parks"."""
    ds = ogr.GetDriverByName('GPKG').CreateDataSource(str(path))
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(4326)
    parks = ds.CreateLayer('parks', srs, ogr.wkbPoint)
    parks.CreateField(ogr.FieldDefn('park_id', ogr.OFTInteger))
    ds.CreateLayer('lone', srs, ogr.wkbPoint).CreateField(ogr.FieldDefn('x', ogr.OFTInteger))
    ds = None
    con = sqlite3.connect(str(path))
    con.execute('CREATE TABLE trees (fid INTEGER PRIMARY KEY, kind TEXT, '
                'park INTEGER REFERENCES parks(park_id))')
    con.execute("INSERT INTO gpkg_contents (table_name, data_type, identifier) VALUES ('trees', 'attributes', 'trees')")
    con.commit()
    con.close()
    return str(path)


def test_discover_relations_from_foreign_keys(tmp_path):
    path = write_related_gpkg(tmp_path / 'r.gpkg')
    trees = VlmVectorLayer(path + '|layername=trees', 'trees')
    parks = VlmVectorLayer(path + '|layername=parks', 'parks')
    lone = VlmVectorLayer(path + '|layername=lone', 'lone')
    assert trees.isValid() and parks.isValid()
    relations = trees.dataProvider().discoverRelations(trees, [parks, lone, trees])
    assert len(relations) == 1
    relation = relations[0]
    assert isinstance(relation, VlmRelation)
    assert (relation.referencingLayerId(), relation.referencedLayerId()) == (trees.id(), parks.id())
    assert relation.fieldPairs() == {'park': 'park_id'}
    assert relation.id()
    # a table without foreign keys, and a layer of another file, give none
    assert parks.dataProvider().discoverRelations(parks, [trees]) == []
    other = VlmVectorLayer(write_related_gpkg(tmp_path / 'other.gpkg') + '|layername=parks', 'parks2')
    assert trees.dataProvider().discoverRelations(trees, [other]) == []
    memory = VlmVectorLayer('Point', 'm', 'memory')
    assert memory.dataProvider().discoverRelations(None, [parks]) == []


def test_text_encoding_and_metadata_defaults(tmp_path):
    path = write_related_gpkg(tmp_path / 'r.gpkg')
    parks = VlmVectorLayer(path + '|layername=parks', 'parks')
    provider = parks.dataProvider()
    provider.setEncoding('ISO-8859-1')
    codec = provider.textEncoding()
    assert codec is not None and bytes(codec.name()).decode() == 'ISO-8859-1'
    assert isinstance(provider.layerMetadata(), VlmLayerMetadata)
    assert provider.layerMetadata().title() == ''
    metadata = VlmLayerMetadata()
    metadata.setTitle('t')
    assert provider.writeLayerMetadata(metadata=metadata) is False
    with pytest.raises(TypeError):
        provider.writeLayerMetadata(None)


class MetadataProvider(VlmVectorDataProvider):
    def __init__(self):
        super().__init__('x')
        self.written = []

    def name(self):
        return 'md'

    def description(self):
        return 'metadata provider'

    def isValid(self):
        return True

    def crs(self):
        return VlmCoordinateReferenceSystem('EPSG:4326')

    def extent(self):
        return VlmRectangle()

    def fields(self):
        return VlmFields()

    def wkbType(self):
        return VlmWkbTypes.NoGeometry

    def featureCount(self):
        return 0

    def featureSource(self):
        return None

    def getFeatures(self, request=VlmFeatureRequest()):
        return VlmFeatureIterator()

    def layerMetadata(self):
        m = VlmLayerMetadata()
        m.setTitle('from python')
        return m

    def writeLayerMetadata(self, metadata):
        self.written.append(metadata.title())
        return True


def test_python_provider_metadata_reimplementations():
    provider = MetadataProvider()
    assert provider.layerMetadata().title() == 'from python'
    assert VlmVectorDataProvider.layerMetadata(provider).title() == ''
    m = VlmLayerMetadata()
    m.setTitle('w')
    assert provider.writeLayerMetadata(m) and provider.written == ['w']
