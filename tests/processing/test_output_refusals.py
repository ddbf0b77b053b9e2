"""What an algorithm offers to its outputs: written in the output's type (read back with OGR),
or refused with its reason once per output and kind in the message log and the feedbacks. A
run whose output refused a feature fails with the count, and nothing of it is written."""

import os

import pytest
from osgeo import ogr
from PyQt5.QtCore import QVariant

from velm._core import (VlmCoordinateReferenceSystem, VlmFeature, VlmFeatureRequest, VlmField, VlmFields, VlmGeometry,
                        VlmProcessingAlgorithm, VlmProcessingContext,
                        VlmProcessingParameterFeatureSink, VlmVectorLayer, VlmWkbTypes)

from procutil import FeatureBuffer, Feedback
from test_feature_based import Minimal, bowtie_layer

STATES = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, 'realdata', 'data', 'states-10m.json')

ogr.UseExceptions()

OFFERED = ['POINT Z (1 2 3)', 'LINESTRING (0 0, 1 1)', 'POLYGON ((0 0, 1 0, 1 1, 0 0))',
           'GEOMETRYCOLLECTION (POINT (0 0), LINESTRING (0 0, 1 1))', 'LINESTRING (5 5, 6 6)',
           'POLYGON Z ((0 0 1, 1 0 1, 1 1 1, 0 0 1))']


class Offer(VlmProcessingAlgorithm):
    """Offers the geometries of OFFERED to a MultiPolygon output."""

    def name(self):
        return "offer"

    def displayName(self):
        return "Offer"

    def createInstance(self):
        return Offer()

    def initAlgorithm(self, configuration={}):
        self.addParameter(VlmProcessingParameterFeatureSink("OUTPUT", "Polygons"))

    def processAlgorithm(self, parameters, context, feedback):
        fields = VlmFields()
        fields.append(VlmField("n", QVariant.Int))
        sink, dest = self.parameterAsSink(parameters, "OUTPUT", context, fields, VlmWkbTypes.MultiPolygon,
                                          VlmCoordinateReferenceSystem("EPSG:4326"))
        for i, wkt in enumerate(OFFERED):
            f = VlmFeature(fields)
            f.setAttributes([i])
            f.setGeometry(VlmGeometry.fromWkt(wkt))
            sink.addFeature(f)
        del sink
        return {"OUTPUT": dest}


def written(context, dest):
    """{n: ISO WKT} of the output, read with OGR (a file) or from the memory layer."""
    if dest.endswith(".gpkg"):
        ds = ogr.Open(dest)
        return {f.GetField("n"): f.GetGeometryRef().ExportToIsoWkt() for f in ds.GetLayer(0)}
    layer = context.getMapLayer(dest)
    return {f["n"]: ogr.CreateGeometryFromWkb(bytes(f.geometry().asWkb())).ExportToIsoWkt() for f in layer.getFeatures()}


@pytest.mark.parametrize("output", ["file", "memory"])
def test_refused_features_are_reported_once_per_kind_and_fail_the_run(tmp_path, message_log, output):
    destination = str(tmp_path / "out.gpkg") if output == "file" else "memory:polygons"
    context = VlmProcessingContext()
    context_feedback = Feedback()
    context.setFeedback(context_feedback)
    run_feedback = Feedback()
    log = message_log("Processing")
    results, ok = Offer().create().run({"OUTPUT": destination}, context, run_feedback)
    assert not ok and results == {}

    name = destination if output == "file" else "polygons"
    reasons = [e for e in context_feedback.errors if e.startswith("A feature could not be written to %s: " % name)]
    # one reason for the point, one for both lines, one for the collection
    assert len(reasons) == 3 and len(set(reasons)) == 3
    assert sum("LineString" in r and "MultiPolygon" in r for r in reasons) == 1
    assert sum("GeometryCollection" in r for r in reasons) == 1
    assert [m for m in log if m in reasons] == reasons
    # the run's feedback gets the reasons too, and the count as the run's fatal error
    count = "4 features could not be written to %s" % name
    assert run_feedback.errors[:3] == reasons
    assert run_feedback.errors[3:] == run_feedback.fatal == [count]
    assert count in log
    # a failed run writes no file
    assert os.listdir(str(tmp_path)) == []


class DeclaredBuffer(FeatureBuffer):
    """The feature buffer with the output type of the class attribute `declared` (a function of
    the input's type)."""
    declared = staticmethod(lambda input_type: VlmWkbTypes.Polygon)

    def createInstance(self):
        return type(self)()

    def outputWkbType(self, inputWkbType):
        return self.declared(inputWkbType)


class PolygonBuffer(DeclaredBuffer):
    pass


class InputTypeBuffer(DeclaredBuffer):
    # the examples' buffer: multi-part buffers where the input is multi-part
    declared = staticmethod(lambda t: VlmWkbTypes.MultiPolygon if VlmWkbTypes.isMultiType(t) else VlmWkbTypes.Polygon)


def states_layer():
    """The US states (real data): 31 polygons and 25 multi-polygons, read as a MultiPolygon layer."""
    layer = VlmVectorLayer(STATES + "|layername=states", "states", "ogr")
    assert layer.isValid() and layer.featureCount() == 56
    assert layer.wkbType() == VlmWkbTypes.MultiPolygon
    return layer


def multipolygons():
    ds = ogr.Open(STATES)
    return sum(f.GetGeometryRef().GetGeometryType() == ogr.wkbMultiPolygon for f in ds.GetLayerByName("states"))


def output_count(context, destination, results):
    if destination.startswith("memory:"):
        return context.getMapLayer(results["OUTPUT"]).featureCount()
    ds = ogr.Open(results["OUTPUT"])
    layer = ds.GetLayer(0)
    assert all(f.GetGeometryRef() is not None and not f.GetGeometryRef().IsEmpty() for f in layer)
    return layer.GetFeatureCount()


@pytest.mark.parametrize("output", ["gpkg", "memory"])
def test_a_buffer_of_multipolygons_into_a_polygon_output_fails(tmp_path, output):
    destination = str(tmp_path / "buffered.gpkg") if output == "gpkg" else "memory:buffered"
    context = VlmProcessingContext()
    layer = states_layer()
    context.temporaryLayerStore().addMapLayer(layer)
    source_id = layer.id()
    feedback = Feedback()
    results, ok = PolygonBuffer().create().run({"INPUT": source_id, "DISTANCE": 0.01, "OUTPUT": destination},
                                               context, feedback)
    # the buffers of multi-part states (but two that the buffer joins into one polygon) do not fit
    assert not ok and results == {}
    assert len(feedback.fatal) == 1
    refused = int(feedback.fatal[0].split()[0])
    assert 0 < refused <= multipolygons() and feedback.fatal[0].endswith("features could not be written to %s"
                                                               % (destination if output == "gpkg" else "buffered"))
    assert not os.path.exists(str(tmp_path / "buffered.gpkg"))

    # declared after its input's type, the buffer keeps every state
    feedback = Feedback()
    results, ok = InputTypeBuffer().create().run({"INPUT": source_id, "DISTANCE": 0.01, "OUTPUT": destination},
                                                 context, feedback)
    assert ok and feedback.errors == []
    assert output_count(context, destination, results) == 56


def test_without_refusals_the_run_reports_nothing(tmp_path):
    global OFFERED
    offered, OFFERED = OFFERED, ['POLYGON ((0 0, 1 0, 1 1, 0 0))']
    try:
        context = VlmProcessingContext()
        feedback = Feedback()
        results, ok = Offer().create().run({"OUTPUT": str(tmp_path / "ok.gpkg")}, context, feedback)
    finally:
        OFFERED = offered
    assert ok and feedback.errors == []
    assert len(written(context, results["OUTPUT"])) == 1


@pytest.mark.parametrize("context_feedback", [False, True])
def test_skipped_invalid_features_reach_the_run_feedback(context_feedback):
    context = VlmProcessingContext()
    layer = bowtie_layer()
    context.temporaryLayerStore().addMapLayer(layer)
    context.setInvalidGeometryCheck(VlmFeatureRequest.GeometrySkipInvalid)
    feedback = Feedback()
    if context_feedback:
        context.setFeedback(feedback)  # the same object: told once
    results, ok = Minimal().create().run({"INPUT": layer.id(), "OUTPUT": "memory:"}, context, feedback)
    assert ok
    assert context.getMapLayer(results["OUTPUT"]).featureCount() == 2  # the valid square, twice
    bad = [f.id() for f in layer.getFeatures() if not f.geometry().isGeosValid()]
    assert feedback.errors == ["Feature (%d) has invalid geometry and has been skipped." % bad[0]]


def test_what_a_memory_layer_cannot_store_is_reported_with_its_reason():
    from velm._core import VlmProcessingUtils
    context = VlmProcessingContext()
    feedback = Feedback()
    context.setFeedback(feedback)
    fields = VlmFields()
    fields.append(VlmField("n", QVariant.Int))
    sink, layer_id = VlmProcessingUtils.createFeatureSink("memory:few", context, fields, VlmWkbTypes.Point,
                                                          VlmCoordinateReferenceSystem("EPSG:4326"))
    f = VlmFeature()
    f.setAttributes([1, 2, 3])
    f.setGeometry(VlmGeometry.fromWkt("POINT (1 2)"))
    assert not sink.addFeature(f)
    del sink
    assert context.getMapLayer(layer_id).featureCount() == 0
    assert feedback.errors == ["A feature could not be written to few: Feature has too many attributes (expecting 1, received 3)"]
