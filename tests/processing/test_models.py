"""Processing models: children wired by parameter sources and run in dependency order,
model variables, the model file read back, and the generated Python script giving the
same result."""

import pytest
from velm import _core
from velm._core import (VlmProcessingContext, VlmProcessingFeedback, VlmProcessingModelAlgorithm,
                        VlmProcessingModelChildAlgorithm, VlmProcessingModelChildParameterSource as Source,
                        VlmProcessingModelOutput, VlmProcessingModelParameter,
                        VlmProcessingParameterFeatureSource, VlmProcessingParameterNumber)

from procutil import point_layer


def build_model(provider_id):
    """INPUT buffered by DIST (child 'first'), then by 1 + @DIST ('second', an expression);
    'second' gives the model output 'result'."""
    model = VlmProcessingModelAlgorithm("double buffer", "tests", "tests")
    model.addModelParameter(VlmProcessingParameterFeatureSource("INPUT", "Input"), VlmProcessingModelParameter("INPUT"))
    model.addModelParameter(VlmProcessingParameterNumber("DIST", "Distance", VlmProcessingParameterNumber.Double, 1.0),
                            VlmProcessingModelParameter("DIST"))

    first = VlmProcessingModelChildAlgorithm(provider_id + ":buffer")
    first.setChildId("first")
    first.setDescription("first buffer")
    first.addParameterSources("INPUT", [Source.fromModelParameter("INPUT")])
    first.addParameterSources("DISTANCE", [Source.fromModelParameter("DIST")])
    assert model.addChildAlgorithm(first) == "first"

    second = VlmProcessingModelChildAlgorithm(provider_id + ":fbuffer")
    second.setChildId("second")
    second.addParameterSources("INPUT", [Source.fromChildOutput("first", "OUTPUT")])
    second.addParameterSources("DISTANCE", [Source.fromExpression("1 + @DIST")])
    out = VlmProcessingModelOutput("result", "Result")
    out.setChildOutputName("OUTPUT")
    second.setModelOutputs({"result": out})
    model.addChildAlgorithm(second)
    return model


def run_model(alg, layer, context):
    feedback = VlmProcessingFeedback()
    results, ok = alg.run({"INPUT": layer.id(), "DIST": 2.0, "second:result": "memory:"}, context, feedback)
    assert ok
    out = context.getMapLayer(results["second:result"])
    return sorted(round(f.geometry().area(), 3) for f in out.getFeatures())


@pytest.fixture
def layer_context():
    context = VlmProcessingContext()
    layer = point_layer([(0, 0), (100, 0)])
    context.temporaryLayerStore().addMapLayer(layer)
    return layer, context


def test_children_run_in_dependency_order(provider, layer_context):
    layer, context = layer_context
    model = build_model(provider.id())
    assert model.dependsOnChildAlgorithms("second") == {"first"}
    assert model.dependentChildAlgorithms("first") == {"second"}
    assert model.canExecute() == (True, "")
    names = [d.name() for d in model.parameterDefinitions()]
    assert names == ["INPUT", "DIST", "second:result"]
    areas = run_model(model, layer, context)
    # radius 2 then 3 more: two near-circles of radius 5
    assert len(areas) == 2 and all(abs(a - 78.0) < 1.5 for a in areas)


def test_model_file_round_trip(provider, layer_context, tmp_path):
    layer, context = layer_context
    model = build_model(provider.id())
    path = str(tmp_path / "double.model")
    assert model.toFile(path)
    loaded = VlmProcessingModelAlgorithm()
    assert loaded.fromFile(path)
    assert loaded.sourceFilePath() == path
    assert loaded.name() == "double buffer" and loaded.group() == "tests"
    assert sorted(loaded.childAlgorithms()) == ["first", "second"]
    second = loaded.childAlgorithm("second")
    assert second.parameterSources()["DISTANCE"] == [Source.fromExpression("1 + @DIST")]
    assert run_model(loaded, layer, context) == run_model(model, layer, context)
    assert not VlmProcessingModelAlgorithm().fromFile(str(tmp_path / "missing.model"))


def test_python_code_runs_and_gives_the_same_result(provider, layer_context):
    layer, context = layer_context
    model = build_model(provider.id())
    # a static value that would run code if it were not escaped
    model.childAlgorithm("first").setDescription("x'\n__import__('os').system('false')")
    code = model.asPythonCode()
    namespace = {}
    exec(compile(code, "<model>", "exec"), namespace)
    cls = namespace["Double_buffer"]
    assert run_model(cls(), layer, context) == run_model(model, layer, context)


def test_lookups_never_add_to_the_model(provider):
    model = build_model(provider.id())
    assert model.childAlgorithm("x") is None
    assert model.parameterComponent("y") is None
    assert sorted(model.childAlgorithms()) == ["first", "second"]
    assert sorted(model.parameterComponents()) == ["DIST", "INPUT"]
    # the stored child, not a copy
    model.childAlgorithm("first").setDescription("renamed")
    assert model.childAlgorithms()["first"].description() == "renamed"
    copy = model.childAlgorithms()["first"]
    copy.setDescription("copy only")
    assert model.childAlgorithm("first").description() == "renamed"


def test_children_ids_dependencies_and_removal(provider):
    model = build_model(provider.id())
    child = VlmProcessingModelChildAlgorithm(provider.id() + ":buffer")
    child.setChildId("first")
    new_id = model.addChildAlgorithm(child)
    assert new_id != "first" and child.childId() == new_id
    assert not model.removeChildAlgorithm("first")  # "second" depends on it
    model.deactivateChildAlgorithm("first")
    assert not model.childAlgorithm("second").isActive()
    assert not model.activateChildAlgorithm("second")
    assert model.activateChildAlgorithm("first") and model.activateChildAlgorithm("second")
    assert model.removeChildAlgorithm("second")
    assert "second:result" not in [d.name() for d in model.parameterDefinitions()]
    assert model.childAlgorithmsDependOnParameter("DIST")
    assert not model.childAlgorithmsDependOnParameter("NOPE")


def test_sources_and_variables_for_a_child(provider):
    model = build_model(provider.id())
    sources = model.availableSourcesForChild("second", ["number"], ["outputVector"])
    assert Source.fromModelParameter("DIST") in sources
    assert Source.fromChildOutput("first", "OUTPUT") in sources
    assert model.availableSourcesForChild("first") == []
    variables = model.variablesForChildAlgorithm("second", VlmProcessingContext())
    assert variables["DIST"].value is None
    assert variables["DIST"].source == Source.fromModelParameter("DIST")
    assert variables["first_OUTPUT"].source == Source.fromChildOutput("first", "OUTPUT")
    valued = model.variablesForChildAlgorithm("second", VlmProcessingContext(), {"DIST": 4.0}, {"first": {"OUTPUT": "x"}})
    assert valued["DIST"].value == 4.0 and valued["first_OUTPUT"].value == "x"


def test_child_parameter_sources():
    s = Source()
    assert s.source() == Source.StaticValue and s.staticValue() is None
    s.setParameterName("p")
    s.setOutputName("o")
    assert s.source() == Source.ChildOutput and s.outputChildId() == "" and s.parameterName() == "p"
    assert (s == Source.fromChildOutput("", "o")) is True and (s != Source.fromChildOutput("", "o")) is False
    assert (s == 5) is False and (s != 5) is True
    restored = Source()
    assert restored.loadVariant(Source.fromExpressionText("[% 1 + 1 %]").toVariant())
    assert restored == Source.fromExpressionText("[% 1 + 1 %]")
    assert not Source().loadVariant({"source": 17})
    assert Source.fromStaticValue("a'\nb").asPythonCode() == "'a\\'\\nb'"


def test_model_output_and_child_copies():
    o = VlmProcessingModelOutput("n", "d")
    o.setChildId("c")
    o.setChildOutputName("OUT")
    o.setMandatory(True)
    o.setDefaultValue(3)
    copy = VlmProcessingModelOutput(o)
    copy.setName("changed")
    assert (o.name(), copy.childId(), copy.childOutputName(), copy.isMandatory(), copy.defaultValue()) == ("n", "c", "OUT", True, 3)
    restored = VlmProcessingModelOutput()
    assert restored.loadVariant(o.toVariant()) and restored.childOutputName() == "OUT"
    child = VlmProcessingModelChildAlgorithm("missing:alg")
    assert child.algorithm() is None and not child.reattach()
    stored = child.modelOutput("x")
    stored.setName("named")
    assert child.modelOutputs()["x"].name() == "named"


def test_python_model_subclass_and_variable_definitions(layer_context, capfd):
    layer, context = layer_context

    class Failing(VlmProcessingModelAlgorithm):
        def createInstance(self):
            return Failing()

        def processAlgorithm(self, parameters, context, feedback):
            raise KeyError("model step")

    model = Failing("failing")
    assert VlmProcessingModelAlgorithm.name(model) == "failing"
    feedback = VlmProcessingFeedback()
    results, ok = model.run({}, context, feedback)
    assert not ok and results == {}
    copy = model.create()
    assert copy.prepare({}, context, None)
    with pytest.raises(_core.VlmProcessingException) as info:
        copy.runPrepared({}, context, None)
    assert str(info.value).endswith("KeyError: 'model step'\n")
    capfd.readouterr()

    d = VlmProcessingModelAlgorithm.VariableDefinition()
    assert d.value is None and d.source.source() == Source.StaticValue and d.description == ""
    d.source.setParameterName("p")
    assert d.source.parameterName() == "p" and d.source.source() == Source.ModelParameter
    d.value = [1, "a"]
    assert d.value == [1, "a"]
    with pytest.raises(TypeError):
        d.source = None


def test_definitions_held_by_the_library_are_refused():
    """A definition another algorithm or the model itself holds cannot be handed over again:
    it would be owned twice, or (for an update) deleted before it is added."""
    first = VlmProcessingModelAlgorithm("a", "tests", "tests")
    first.addModelParameter(VlmProcessingParameterNumber("N"), VlmProcessingModelParameter("N"))
    held = first.parameterDefinition("N")
    second = VlmProcessingModelAlgorithm("b", "tests", "tests")
    with pytest.raises(ValueError):
        second.addModelParameter(held, VlmProcessingModelParameter("N"))
    with pytest.raises(ValueError):
        second.addParameter(held)
    with pytest.raises(ValueError):
        first.updateModelParameter(held)
    assert first.parameterDefinition("N").name() == "N" and second.parameterDefinition("N") is None
    first.updateModelParameter(VlmProcessingParameterNumber("N", "new"))
    assert first.parameterDefinition("N").description() == "new"
