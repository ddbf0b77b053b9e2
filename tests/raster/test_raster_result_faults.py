"""Wrong results of the raster and mesh classes: a cumulative cut whose two limits share one bin,
the ownership of a raster layer's clone, and mesh providers written in Python."""

import gc

import numpy as np
import pytest
from osgeo import gdal
from PyQt5 import sip

from rasterutil import write_tif
from velm._core import (VlmCoordinateReferenceSystem, VlmCurve, VlmDataProvider, VlmMeshDataProvider, VlmMeshLayer,
                        VlmPoint, VlmProviderMetadata, VlmProviderRegistry, VlmRasterLayer, VlmRectangle,
                        VlmWkbTypes)


@pytest.fixture
def thousand_values(tmp_path):
    """A UInt16 raster holding each of the values 0 to 999 once."""
    a = np.arange(1000, dtype=np.uint16).reshape(10, 100)
    layer = VlmRasterLayer(write_tif(tmp_path / 'thousand.tif', [a], gdal.GDT_UInt16), 't')
    assert layer.isValid()
    return layer


@pytest.mark.parametrize('lower, upper, expected', [
    (0.5, 0.5, (499, 499)),
    (0.25, 0.25, (249, 249)),
    (0.25, 0.75, (250, 749)),
])
def test_cumulative_cut_limits_in_one_bin(thousand_values, lower, upper, expected):
    lo, hi = thousand_values.dataProvider().cumulativeCut(1, lower, upper)
    assert (lo, hi) == expected


def test_raster_layer_clone_is_owned_by_python(thousand_values):
    copy = thousand_values.clone()
    assert isinstance(copy, VlmRasterLayer) and sip.ispyowned(copy)
    assert copy.source() == thousand_values.source() and copy.dataProvider() is not None
    del copy
    gc.collect()
    assert thousand_values.isValid()


class Triangle(VlmMeshDataProvider):
    """A Python mesh provider of one triangle that leaves the extent to the library."""

    def crs(self):
        return VlmCoordinateReferenceSystem()

    def isValid(self):
        return True

    def name(self):
        return 'triangle'

    def description(self):
        return 'a triangle in Python'

    def vertexCount(self):
        return 3

    def faceCount(self):
        return 1

    def vertex(self, index):
        return [VlmPoint(2, 1), VlmPoint(12, 3), VlmPoint(4, 9)][index]

    def face(self, index):
        return [0, 1, 2]

    def addDataset(self, uri):
        return False

    def extraDatasets(self):
        return []

    def datasetGroupCount(self):
        return 0

    def datasetCount(self, groupIndex):
        return 0

    def datasetGroupMetadata(self, groupIndex):
        return None

    def datasetMetadata(self, index):
        return None

    def datasetValue(self, index, valueIndex):
        return None

    def isFaceActive(self, index, faceIndex):
        return True


def test_python_mesh_provider_extent_from_its_vertices():
    provider = Triangle('tri', VlmDataProvider.ProviderOptions())
    assert provider.extent() == VlmRectangle(2, 1, 12, 9)
    VlmProviderRegistry.instance().registerProvider(
        VlmProviderMetadata('pytriangle', 'Python triangle', lambda uri, options: Triangle(uri, options)))
    layer = VlmMeshLayer('tri', 'tri', 'pytriangle')
    assert layer.isValid()
    assert layer.extent() == VlmRectangle(2, 1, 12, 9)


def test_mesh_provider_needs_its_options():
    with pytest.raises(TypeError):
        Triangle('tri')
    with pytest.raises(TypeError):
        Triangle('tri', None)
    with pytest.raises(TypeError):
        VlmMeshDataProvider('tri', VlmDataProvider.ProviderOptions())
    assert Triangle(uri='tri', options=VlmDataProvider.ProviderOptions()).vertexCount() == 3


def test_failed_point_reimplementation_gives_a_2d_point(excepthook):
    """A failing Python reimplementation of a virtual that returns a point (a mesh vertex, a
    curve's start point) hands the library the 2D point (0, 0) with z and m missing."""

    class Curve(VlmCurve):
        def numPoints(self):
            return 2

        def startPoint(self):
            raise ValueError('no start')

        def endPoint(self):
            return VlmPoint(0, 0, 5)

    curve = Curve()
    curve.setZMTypeFromSubGeometry(VlmPoint(0, 0, 5), VlmWkbTypes.LineString)
    assert curve.is3D()
    # the library compares z only where both ends have one: the failure point has none
    assert curve.isClosed()
    assert any(t is ValueError for t, _ in excepthook)
