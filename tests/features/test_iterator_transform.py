"""Feature iterators reproject the geometries they hand out."""

import pytest

from velm._core import (VlmAbstractFeatureIterator, VlmCoordinateReferenceSystem, VlmCoordinateTransform,
                        VlmCoordinateTransformContext, VlmFeature, VlmFeatureRequest, VlmGeometry)


class EmptyIterator(VlmAbstractFeatureIterator):
    def fetchFeature(self, f):
        return False

    def rewind(self):
        return True

    def close(self):
        return True


@pytest.fixture
def to_mercator():
    return VlmCoordinateTransform(VlmCoordinateReferenceSystem('EPSG:4326'), VlmCoordinateReferenceSystem('EPSG:3857'),
                                  VlmCoordinateTransformContext())


def test_geometry_to_destination_crs(to_mercator):
    it = EmptyIterator(VlmFeatureRequest())
    f = VlmFeature()
    f.setGeometry(VlmGeometry.fromWkt('Point (10 50)'))
    it.geometryToDestinationCrs(f, to_mercator)
    p = f.geometry().asPoint()
    assert p.x() == pytest.approx(1113194.9079, abs=1e-3) and p.y() == pytest.approx(6446275.8410, abs=1e-3)
    # no geometry, or no transform: nothing happens
    bare = VlmFeature()
    it.geometryToDestinationCrs(feature=bare, transform=to_mercator)
    assert not bare.hasGeometry()
    it.geometryToDestinationCrs(f, VlmCoordinateTransform())
    assert f.geometry().asPoint().x() == pytest.approx(p.x())


def test_geometry_to_destination_crs_failure(to_mercator):
    # a geometry that cannot be reprojected is dropped rather than handed out in the wrong
    # system; the failure goes to the request's transform-error callback, not to the caller
    it = EmptyIterator(VlmFeatureRequest())
    f = VlmFeature()
    f.setGeometry(VlmGeometry.fromWkt('Point (10 95)'))
    it.geometryToDestinationCrs(f, to_mercator)
    assert not f.hasGeometry()
