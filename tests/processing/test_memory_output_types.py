"""A processing run into a memory output keeps the z and m dimensions of its input."""

import pytest
from osgeo import ogr
from PyQt5.QtCore import QVariant

from velm._core import (VlmCoordinateReferenceSystem, VlmFeature, VlmField, VlmFields, VlmGeometry,
                        VlmMemoryProviderUtils, VlmProcessingContext, VlmProcessingFeatureBasedAlgorithm,
                        VlmProcessingFeedback, VlmWkbTypes)


class Copy(VlmProcessingFeatureBasedAlgorithm):
    def name(self):
        return "copy"

    def displayName(self):
        return "Copy"

    def createInstance(self):
        return Copy()

    def outputName(self):
        return "Copied"

    def processFeature(self, feature, context, feedback):
        return [VlmFeature(feature)]


@pytest.mark.parametrize("wkb_type,wkt", [
    (VlmWkbTypes.MultiLineStringZ, "MULTILINESTRING Z ((1 2 3, 4 5 6))"),
    (VlmWkbTypes.PointM, "POINT M (1 2 7)"),
    (VlmWkbTypes.PolygonZM, "POLYGON ZM ((0 0 1 2, 1 0 3 4, 0 1 5 6, 0 0 1 2))"),
    (VlmWkbTypes.CompoundCurveZ, "COMPOUNDCURVE Z (CIRCULARSTRING Z (0 0 1, 1 1 2, 2 0 3))"),
    (VlmWkbTypes.Point25D, "POINT Z (1 2 3)"),
])
def test_memory_output_of_a_z_or_m_layer(wkb_type, wkt):
    fields = VlmFields()
    fields.append(VlmField("n", QVariant.Int))
    layer = VlmMemoryProviderUtils.createMemoryLayer("in", fields, wkb_type, VlmCoordinateReferenceSystem("EPSG:4326"))
    f = VlmFeature(fields)
    f.setAttributes([1])
    f.setGeometry(VlmGeometry.fromWkt(wkt))
    assert layer.dataProvider().addFeatures([f])[0]
    context = VlmProcessingContext()
    context.temporaryLayerStore().addMapLayer(layer)
    results, ok = Copy().create().run({"INPUT": layer.id(), "OUTPUT": "memory:"}, context, VlmProcessingFeedback())
    assert ok
    out = context.getMapLayer(results["OUTPUT"])
    assert out.wkbType() == wkb_type
    g = next(out.getFeatures()).geometry()
    assert ogr.CreateGeometryFromWkb(bytes(g.asWkb())).ExportToIsoWkt() == ogr.CreateGeometryFromWkt(wkt).ExportToIsoWkt()
