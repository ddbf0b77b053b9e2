"""An expression parameter whose parent layer is known may only name fields of that layer: the
parameter check refuses a missing one (OGR's SQL says "no such column"), on real data."""

import os

import pytest
from osgeo import ogr

from velm._core import (VlmExpression, VlmFeature, VlmProcessingAlgorithm, VlmProcessingContext,
                        VlmProcessingFeedback, VlmProcessingParameterExpression, VlmProcessingParameterFeatureSink,
                        VlmProcessingParameterFeatureSource, VlmProcessingParameterVectorLayer)

ogr.UseExceptions()

COUNTRIES = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, 'realdata', 'data', 'countries-110m.json')


class Errors(VlmProcessingFeedback):
    def __init__(self):
        super().__init__()
        self.errors = []

    def reportError(self, error, fatalError=False):
        self.errors.append(error)


class Extract(VlmProcessingAlgorithm):
    """Extracts the features of INPUT for which EXPRESSION is true."""
    parent = VlmProcessingParameterFeatureSource

    def name(self):
        return "extract"

    def displayName(self):
        return "Extract by expression"

    def createInstance(self):
        return type(self)()

    def initAlgorithm(self, configuration={}):
        self.addParameter(self.parent("INPUT", "Input"))
        self.addParameter(VlmProcessingParameterExpression("EXPRESSION", "Expression", parentLayerParameterName="INPUT"))
        self.addParameter(VlmProcessingParameterFeatureSink("OUTPUT", "Matching"))

    def processAlgorithm(self, parameters, context, feedback):
        source = self.parameterAsSource(parameters, "INPUT", context)
        expression = VlmExpression(self.parameterAsExpression(parameters, "EXPRESSION", context))
        sink, dest = self.parameterAsSink(parameters, "OUTPUT", context, source.fields(), source.wkbType(), source.sourceCrs())
        expression_context = self.createExpressionContext(parameters, context, source)
        for f in source.getFeatures():
            expression_context.setFeature(f)
            if expression.evaluate(expression_context):
                sink.addFeature(VlmFeature(f))
        del sink
        return {"OUTPUT": dest}


class ExtractFromLayer(Extract):
    parent = VlmProcessingParameterVectorLayer


def ogr_count(where):
    ds = ogr.Open(COUNTRIES)
    lyr = ds.GetLayerByName('countries')
    lyr.SetAttributeFilter(where)
    return lyr.GetFeatureCount()


@pytest.mark.parametrize("cls", [Extract, ExtractFromLayer])
def test_a_field_the_layer_lacks_fails_the_check_and_the_run(cls):
    context = VlmProcessingContext()
    source = COUNTRIES + "|layername=countries"
    alg = cls().create()
    bad = {"INPUT": source, "EXPRESSION": "\"nam\" = 'Fiji' AND \"pop\" > 0 AND \"name\" <> ''", "OUTPUT": "memory:"}
    ok, message = alg.checkParameterValues(bad, context)
    assert not ok
    assert message == 'Incorrect parameter value for EXPRESSION: the layer countries-110m has no field "nam", "pop"'
    with pytest.raises(RuntimeError, match="nam"):
        ogr_count("nam = 'Fiji'")  # OGR refuses the same filter

    feedback = Errors()
    results, ran = cls().create().run(bad, context, feedback)
    assert not ran and feedback.errors == [message]

    good = dict(bad, EXPRESSION="\"name\" = 'Fiji' OR @row_number < 0")
    assert alg.checkParameterValues(good, context) == (True, '')
    results, ran = cls().create().run(good, context, Errors())
    assert ran
    assert context.getMapLayer(results["OUTPUT"]).featureCount() == ogr_count("name = 'Fiji'") == 1


def test_an_expression_without_a_parent_layer_is_not_checked_against_fields():
    class Free(Extract):
        def initAlgorithm(self, configuration={}):
            self.addParameter(VlmProcessingParameterExpression("EXPRESSION", "Expression"))

    alg = Free().create()
    assert alg.checkParameterValues({"EXPRESSION": "\"anything\" > 1"}, VlmProcessingContext()) == (True, '')
