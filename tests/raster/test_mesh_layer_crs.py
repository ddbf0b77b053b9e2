"""A mesh layer's reference system is its provider's, so its coordinates can be transformed; a
reference system chosen for the layer and written with it stays when the layer is read; a
clone belongs to the caller."""

import gc

import pytest
from PyQt5 import sip
from PyQt5.QtXml import QDomDocument

from velm._core import (VlmCoordinateReferenceSystem, VlmCoordinateTransform, VlmCoordinateTransformContext,
                        VlmMeshDataProvider, VlmMeshLayer, VlmPoint, VlmPointXY, VlmProviderMetadata,
                        VlmProviderRegistry, VlmReadWriteContext, VlmRectangle)

pyproj = pytest.importorskip('pyproj')

# one triangle near Greenwich, in web mercator metres
VERTICES = [VlmPoint(0, 6711000), VlmPoint(20000, 6711000), VlmPoint(0, 6731000)]


class MercatorMesh(VlmMeshDataProvider):
    """A Python mesh provider whose data are in EPSG:3857."""

    def crs(self):
        return VlmCoordinateReferenceSystem('EPSG:3857')

    def extent(self):
        return VlmRectangle(0, 6711000, 20000, 6731000)

    def isValid(self):
        return True

    def name(self):
        return 'mercatormesh'

    def description(self):
        return 'a mesh in web mercator'

    def vertexCount(self):
        return len(VERTICES)

    def faceCount(self):
        return 1

    def vertex(self, index):
        return VERTICES[index]

    def face(self, index):
        return [0, 1, 2]

    def datasetGroupCount(self):
        return 0

    def addDataset(self, uri):
        return False

    def extraDatasets(self):
        return []


@pytest.fixture(scope='module')
def mercator_key():
    assert VlmProviderRegistry.instance().registerProvider(
        VlmProviderMetadata('mercatormesh', 'a mesh in web mercator', lambda uri, options: MercatorMesh(uri, options)))
    return 'mercatormesh'


def test_the_layer_takes_its_providers_reference_system(mercator_key):
    layer = VlmMeshLayer('triangle', 'tri', mercator_key)
    assert layer.isValid(), layer.error().summary()
    assert layer.crs().authid() == 'EPSG:3857'
    # the layer's coordinates transform as pyproj transforms them
    wgs84 = VlmCoordinateReferenceSystem('EPSG:4326')
    transform = VlmCoordinateTransform(layer.crs(), wgs84, VlmCoordinateTransformContext())
    assert transform.isValid() and not transform.isShortCircuited()
    lon, lat = pyproj.Transformer.from_crs('EPSG:3857', 'EPSG:4326', always_xy=True).transform(20000, 6731000)
    p = transform.transform(VlmPointXY(20000, 6731000))
    assert (p.x(), p.y()) == (pytest.approx(lon, abs=1e-9), pytest.approx(lat, abs=1e-9))


def test_a_memory_mesh_has_no_reference_system():
    layer = VlmMeshLayer('0, 0\n1, 0\n0, 1\n---\n0, 1, 2\n', 'memory')
    assert layer.isValid() and not layer.crs().isValid()


def test_the_chosen_reference_system_is_read_back(mercator_key):
    layer = VlmMeshLayer('triangle', 'tri', mercator_key)
    layer.setCrs(VlmCoordinateReferenceSystem('EPSG:3395'))
    doc = QDomDocument()
    element = doc.createElement('maplayer')
    doc.appendChild(element)
    assert layer.writeLayerXml(element, doc, VlmReadWriteContext())
    again = VlmMeshLayer('triangle', 'again', mercator_key)
    assert again.crs().authid() == 'EPSG:3857'
    assert again.readLayerXml(element, VlmReadWriteContext())
    assert again.isValid() and again.crs().authid() == 'EPSG:3395'


def test_a_clone_belongs_to_the_caller(mercator_key):
    layer = VlmMeshLayer('triangle', 'tri', mercator_key)
    copy = layer.clone()
    assert isinstance(copy, VlmMeshLayer) and sip.ispyowned(copy)
    assert copy.crs().authid() == 'EPSG:3857' and copy.name() == 'tri' and copy.id() != layer.id()
    del copy
    gc.collect()
    assert layer.isValid()
