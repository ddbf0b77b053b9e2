"""Mesh layers on the "mesh_memory" provider: meshes and datasets from text, drawing of scalar
datasets through the colour-ramp shader and of vectors as arrows, values interpolated at points,
Python mesh providers and the checks of their faces, the style and layer XML."""

import math

import numpy as np
import pytest
from PyQt5.QtGui import QColor
from PyQt5.QtXml import QDomDocument

from rasterutil import render_layer
from velm._core import (VlmColorRampShader, VlmMeshDataProvider, VlmMeshDatasetGroupMetadata, VlmMeshDatasetIndex,
                        VlmMeshDatasetMetadata, VlmMeshDatasetValue, VlmMeshLayer, VlmMeshRendererScalarSettings,
                        VlmMeshRendererVectorSettings, VlmPoint, VlmPointXY, VlmProviderMetadata, VlmProviderRegistry,
                        VlmReadWriteContext, VlmRectangle)

# A 2 x 2 grid of square faces over (0, 0)-(20, 20).
MESH = '\n'.join('%d, %d' % (x, y) for y in (0, 10, 20) for x in (0, 10, 20)) + '\n---\n' + \
    '0, 1, 4, 3\n1, 2, 5, 4\n3, 4, 7, 6\n4, 5, 8, 7\n'
# Vertex values x + y at two times.
SCALARS = 'height\nvertex scalar\nunits: m\n---\n0\n' + '\n'.join('%d' % (x + y) for y in (0, 10, 20) for x in (0, 10, 20)) + \
    '\n---\n1.5\n' + '\n'.join('%d' % (2 * (x + y)) for y in (0, 10, 20) for x in (0, 10, 20))
VECTORS = 'wind\nvertex vector\n---\n0\n' + '1, 0\n' * 9
FACES = 'depth\nface scalar\n---\n0\n1\n2\n3\n4\n'


@pytest.fixture
def mesh_layer():
    layer = VlmMeshLayer(MESH, 'grid')
    assert layer.isValid(), layer.error().summary()
    assert layer.providerType() == 'mesh_memory'
    return layer


def test_mesh_from_text(mesh_layer):
    p = mesh_layer.dataProvider()
    assert isinstance(p, VlmMeshDataProvider)
    assert (p.vertexCount(), p.faceCount()) == (9, 4)
    assert (p.vertex(4).x(), p.vertex(4).y()) == (10, 10) and p.face(1) == [1, 2, 5, 4]
    e = mesh_layer.extent()
    assert (e.xMinimum(), e.yMaximum()) == (0, 20)
    assert VlmMeshLayer().providerType() == 'mesh_memory' and VlmMeshLayer().isValid()
    with pytest.raises(TypeError):
        VlmMeshLayer(MESH, 'x', 'mesh_memory', None)


@pytest.mark.parametrize('text', ['0, 0\n1, 0\n---\n0, 1, 2\n', '0, 0\n1, 0\n0, 1\n---\n0, 1\n', 'a, b\n---\n', '0, 0\n---\n0, -1, 0\n'])
def test_faces_and_vertices_are_checked(text):
    layer = VlmMeshLayer(text, 'bad')
    assert not layer.isValid() and layer.error().summary()


def test_datasets(mesh_layer):
    p = mesh_layer.dataProvider()
    added = []
    p.datasetGroupsAdded.connect(added.append)
    assert p.addDataset(SCALARS) and p.addDataset(VECTORS) and p.addDataset(FACES)
    assert added == [1, 1, 1] and p.datasetGroupCount() == 3 and p.extraDatasets() == [SCALARS, VECTORS, FACES]
    assert not p.addDataset('broken\nvertex scalar\n---\n0\n1\n2\n')        # too few values
    assert not p.addDataset('x\nedge scalar\n---\n0\n1\n')
    g = p.datasetGroupMetadata(0)
    assert (g.name(), g.isScalar(), g.dataType(), g.extraOptions()) == ('height', True, VlmMeshDatasetGroupMetadata.DataOnVertices, {'units': 'm'})
    assert p.datasetGroupMetadata(1).isVector() and p.datasetGroupMetadata(2).dataType() == VlmMeshDatasetGroupMetadata.DataOnFaces
    assert p.datasetCount(0) == 2 and p.datasetCount(VlmMeshDatasetIndex(0, 0)) == 2 and p.datasetCount(9) == 0
    m = p.datasetMetadata(VlmMeshDatasetIndex(0, 1))
    assert m.isValid() and m.time() == 1.5
    assert not p.datasetMetadata(VlmMeshDatasetIndex(0, 5)).isValid()
    assert p.datasetValue(VlmMeshDatasetIndex(0, 1), 8).scalar() == 80
    assert p.datasetValue(VlmMeshDatasetIndex(1, 0), 0) == VlmMeshDatasetValue(1, 0)
    assert math.isnan(p.datasetValue(VlmMeshDatasetIndex(0, 0), 99).x())
    assert p.isFaceActive(VlmMeshDatasetIndex(2, 0), 3) and not p.isFaceActive(VlmMeshDatasetIndex(2, 0), 4)


def test_scalar_dataset_is_drawn_and_interpolated(mesh_layer):
    assert mesh_layer.dataProvider().addDataset(SCALARS)
    index = VlmMeshDatasetIndex(0, 0)
    assert math.isnan(mesh_layer.datasetValue(index, VlmPointXY(5, 5)).scalar())   # not rendered yet
    settings = mesh_layer.rendererSettings()
    assert settings.activeScalarDataset() == index                                 # the default style
    shader = VlmColorRampShader(0, 40)
    shader.setColorRampItemList([VlmColorRampShader.ColorRampItem(0, QColor(0, 0, 0)), VlmColorRampShader.ColorRampItem(40, QColor(0, 0, 200))])
    scalar = VlmMeshRendererScalarSettings()
    scalar.setColorRampShader(shader)
    settings.setScalarSettings(0, scalar)
    mesh_layer.setRendererSettings(settings)
    px, renderer, ok = render_layer(mesh_layer, 40, 40, VlmRectangle(0, 0, 20, 20))
    assert ok
    # Pixel (row, col) lies at x = (col + 0.5) / 2, y = 20 - (row + 0.5) / 2: blue = 200 * (x + y) / 40.
    cols = np.arange(40)
    x = (cols + 0.5) / 2
    for row in (1, 20, 38):
        y = 20 - (row + 0.5) / 2
        assert np.max(np.abs(px[row, :, 2].astype(int) - np.round(5 * (x + y)))) <= 1
        assert np.all(px[row, :, 0] == 0)
    assert mesh_layer.datasetValue(index, VlmPointXY(3, 4)).scalar() == pytest.approx(7)
    assert mesh_layer.datasetValue(VlmMeshDatasetIndex(0, 1), VlmPointXY(12.5, 17)).scalar() == pytest.approx(59)
    assert math.isnan(mesh_layer.datasetValue(index, VlmPointXY(25, 5)).scalar())  # outside the mesh


def test_face_data_vectors_and_frame(mesh_layer):
    p = mesh_layer.dataProvider()
    assert p.addDataset(FACES) and p.addDataset(VECTORS)
    settings = mesh_layer.rendererSettings()
    assert settings.activeScalarDataset() == VlmMeshDatasetIndex(0, 0)
    shader = VlmColorRampShader(1, 4, None, VlmColorRampShader.Exact)
    shader.setColorRampItemList([VlmColorRampShader.ColorRampItem(v, QColor(0, 60 * v, 0)) for v in (1, 2, 3, 4)])
    scalar = VlmMeshRendererScalarSettings()
    scalar.setColorRampShader(shader)
    settings.setScalarSettings(0, scalar)
    settings.setActiveVectorDataset(VlmMeshDatasetIndex(1, 0))
    vectors = VlmMeshRendererVectorSettings()
    vectors.setColor(QColor(255, 0, 0))
    vectors.setShaftLengthMethod(VlmMeshRendererVectorSettings.Fixed)
    vectors.setFixedShaftLength(2)
    settings.setVectorSettings(1, vectors)
    native = settings.nativeMeshSettings()
    native.setEnabled(True)
    native.setColor(QColor(255, 255, 0))
    settings.setNativeMeshSettings(native)
    mesh_layer.setRendererSettings(settings)
    px, _, ok = render_layer(mesh_layer, 100, 100, VlmRectangle(-5, -5, 25, 25))
    assert ok
    # The faces' own values: bottom-left 1, bottom-right 2, top-left 3, top-right 4.
    assert tuple(px[70, 30, :3]) == (0, 60, 0) and tuple(px[70, 70, :3]) == (0, 120, 0)
    assert tuple(px[30, 30, :3]) == (0, 180, 0) and tuple(px[30, 70, :3]) == (0, 240, 0)
    # Arrows pointing east start at the vertices, e.g. the centre (10, 10) at pixel (50, 50).
    red = (px[..., 0] > 200) & (px[..., 1] < 80)
    assert red[49:52, 51:56].any() and not red[49:52, 44:48].any()
    yellow = (px[..., 0] > 200) & (px[..., 1] > 200) & (px[..., 2] < 80)
    assert yellow[16:84, 83].any() or yellow[16:84, 84].any()          # the right edge x = 20
    assert tuple(px[5, 5, :3]) == (255, 255, 255)                         # outside the mesh


class PyMesh(VlmMeshDataProvider):
    """A mesh provider written in Python: one triangle and one face naming a missing vertex."""

    def crs(self):
        from velm._core import VlmCoordinateReferenceSystem
        return VlmCoordinateReferenceSystem()

    def extent(self):
        return VlmRectangle(0, 0, 10, 10)

    def isValid(self):
        return True

    def name(self):
        return 'pymesh'

    def description(self):
        return 'a mesh in Python'

    def vertexCount(self):
        return 3

    def faceCount(self):
        return 2

    def vertex(self, index):
        return [VlmPoint(0, 0), VlmPoint(10, 0), VlmPoint(0, 10)][index]

    def face(self, index):
        return [0, 1, 2] if index == 0 else [0, 1, 7]

    def addDataset(self, uri):
        return False

    def extraDatasets(self):
        return []

    def datasetGroupCount(self):
        return 1

    def datasetCount(self, groupIndex):
        return 1 if groupIndex == 0 else 0

    def datasetGroupMetadata(self, groupIndex):
        return VlmMeshDatasetGroupMetadata('z', True, True, {})

    def datasetMetadata(self, index):
        return VlmMeshDatasetMetadata(0, True)

    def datasetValue(self, index, valueIndex):
        return VlmMeshDatasetValue(float(valueIndex))

    def isFaceActive(self, index, faceIndex):
        return True


def test_python_provider_faces_are_checked():
    reg = VlmProviderRegistry.instance()
    reg.registerProvider(VlmProviderMetadata('pymesh', 'Python mesh', lambda uri, options: PyMesh(uri, options)))
    layer = VlmMeshLayer('x', 'py', 'pymesh')
    assert layer.isValid() and isinstance(layer.dataProvider(), PyMesh)
    px, _, ok = render_layer(layer, 20, 20, VlmRectangle(0, 0, 10, 10))
    assert not ok                                         # the bad face is left out and reported
    assert layer.datasetValue(VlmMeshDatasetIndex(0, 0), VlmPointXY(2, 2)).scalar() == pytest.approx(0.6)
    assert px[17, 2, 3] == 255 and tuple(px[2, 17, :3]) == (255, 255, 255)


def test_style_and_layer_xml(mesh_layer):
    assert mesh_layer.dataProvider().addDataset(SCALARS)
    settings = mesh_layer.rendererSettings()
    settings.setActiveScalarDataset(VlmMeshDatasetIndex(0, 1))
    mesh_layer.setRendererSettings(settings)
    doc = QDomDocument()
    node = doc.createElement('maplayer')
    doc.appendChild(node)
    assert mesh_layer.writeStyle(node, doc, '', VlmReadWriteContext())
    other = VlmMeshLayer(MESH, 'other')
    assert other.readStyle(node, '', VlmReadWriteContext())
    assert other.rendererSettings().activeScalarDataset() == VlmMeshDatasetIndex(0, 1)
    assert other.rendererSettings().scalarSettings(0).classificationMaximum() == 40
    copy = mesh_layer.clone()
    assert copy.dataProvider().datasetGroupCount() == 1
    assert copy.rendererSettings().activeScalarDataset() == VlmMeshDatasetIndex(0, 1)
