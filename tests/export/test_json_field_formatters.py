"""JSON attribute export through the layer's field formatters (the widget configuration)."""

import json

from velm._core import VlmEditorWidgetSetup, VlmJsonUtils
from conftest import make_layer


def test_export_attributes_uses_the_layers_formatters():
    layer = make_layer()
    layer.setEditorWidgetSetup(0, VlmEditorWidgetSetup('ValueMap', {'map': {'First': 'alpha', 'Second': 'beta'}}))
    layer.setEditorWidgetSetup(1, VlmEditorWidgetSetup('ValueMap', {'map': [{'one': 1}, {'two': 2}]}))
    first, second, third = layer.getFeatures()
    assert json.loads(VlmJsonUtils.exportAttributes(first, layer)) == {'name': 'First', 'count': 'one', 'value': 0.5}
    # a value the map does not list is shown as the formatter shows it
    assert json.loads(VlmJsonUtils.exportAttributes(third, layer))['name'] == '(gämma "q")'
    # without a layer, and on a field without a widget, the raw values
    assert json.loads(VlmJsonUtils.exportAttributes(second)) == {'name': 'beta', 'count': 2, 'value': 1.5}
    assert json.loads(VlmJsonUtils.exportAttributes(second, layer))['value'] == 1.5
