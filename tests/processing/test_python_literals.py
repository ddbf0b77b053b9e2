"""Python text generated from values: escaped so that it reads back as the same value and
runs nothing."""

import pytest
from velm._core import (VlmProcessingContext, VlmProcessingParameterEnum, VlmProcessingParameterFeatureSink,
                        VlmProcessingParameterField, VlmProcessingParameterNumber, VlmProcessingParameterString,
                        VlmProcessingUtils)

NASTY = [
    "a'\n__import__('os')",
    "back\\slash'\"quotes",
    "tab\tcr\rnul\x00bell\x07",
    "line\u2028sep\u2029para\x85nel\x7fdel",
    "unicode é ✓ 😀",
    "",
]


@pytest.mark.parametrize("text", NASTY)
def test_string_literal_reads_back_and_runs_nothing(text):
    literal = VlmProcessingUtils.stringToPythonLiteral(text)
    assert "\n" not in literal and "\r" not in literal
    assert eval(literal, {"__builtins__": {}}) == text


@pytest.mark.parametrize("definition, value", [
    (VlmProcessingParameterString("S"), NASTY[0]),
    (VlmProcessingParameterString("S"), NASTY[2]),
    (VlmProcessingParameterFeatureSink("O"), NASTY[1]),
    (VlmProcessingParameterField("F", allowMultiple=True), [NASTY[0], "b"]),
    (VlmProcessingParameterNumber("N", type=VlmProcessingParameterNumber.Double), 0.1),
    (VlmProcessingParameterEnum("E", options=["a", "b"], allowMultiple=True), [1, 0]),
])
def test_value_as_python_string_reads_back(definition, value):
    text = definition.valueAsPythonString(value, VlmProcessingContext())
    assert eval(text, {"__builtins__": {}}) == value


@pytest.mark.parametrize("definition", [
    VlmProcessingParameterString("S", NASTY[0], NASTY[0]),
    VlmProcessingParameterField("F", NASTY[1], parentLayerParameterName="x'y"),
    VlmProcessingParameterEnum("E", "d", options=[NASTY[0]]),
])
def test_python_string_of_a_definition_rebuilds_it(definition):
    import velm._core as core
    rebuilt = eval(definition.asPythonString(), {"__builtins__": {}}, vars(core))
    assert type(rebuilt) is type(definition)
    assert rebuilt.toVariantMap() == definition.toVariantMap()
