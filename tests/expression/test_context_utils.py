"""The standard scopes and the user variables of the application, projects, layers, layouts."""

import gc
import weakref

import pytest
from PyQt5 import sip
from PyQt5.QtCore import QSize
from PyQt5.QtWidgets import QApplication

from velm._core import (VlmExpression, VlmExpressionContext, VlmExpressionContextScope,
                        VlmExpressionContextUtils as U, VlmFeature, VlmField, VlmFields,
                        VlmLayout, VlmLayoutAtlas, VlmLayoutItem, VlmMapSettings,
                        VlmPointLocator, VlmProcessingAlgorithm, VlmProcessingContext,
                        VlmProject, VlmRectangle)


@pytest.fixture(scope='module')
def app():
    return QApplication.instance() or QApplication([])


def test_global_scope_is_owned_by_python():
    s = U.globalScope()
    assert sip.ispyowned(s)
    assert s.variable('velm_version')
    assert s.isReadOnly('velm_version')
    ref = weakref.ref(s)
    del s
    gc.collect()
    assert ref() is None
    ctx = VlmExpressionContext()
    s = U.globalScope()
    ctx.appendScope(s)
    del s
    gc.collect()
    assert ctx.lastScope().hasVariable('velm_version')


def test_global_variables():
    U.setGlobalVariable('answer', 5)
    try:
        assert U.globalScope().variable('answer') == 5
        assert not U.globalScope().isReadOnly('answer')
        U.removeGlobalVariable('answer')
        assert not U.globalScope().hasVariable('answer')
        U.setGlobalVariables({'a': 1, 'b': 'two'})
        U.setGlobalVariables(variables={'b': 3})
        s = U.globalScope()
        assert not s.hasVariable('a') and s.variable('b') == 3
    finally:
        U.setGlobalVariables({})


def test_project_variables_and_scope():
    p = VlmProject()
    U.setProjectVariable(project=p, name='a', value=1)
    U.setProjectVariables(p, {'b': 2, 'c': 3})
    U.removeProjectVariable(p, 'c')
    assert U.projectScope(p).variableNames() == ['b']
    U.setProjectVariable(p, 'a', 'x')
    assert U.projectScope(p).variable('a') == 'x'
    ctx = p.createExpressionContext()
    assert [s.name() for s in ctx.scopes()] == ['Global', 'Project']
    assert ctx.variable('a') == 'x'


def test_null_owners_are_accepted():
    assert U.layerScope(None).variableCount() == 0
    assert U.projectScope(None).variableCount() == 0
    assert U.layoutScope(None).variableCount() == 0
    assert U.layoutItemScope(None).variableCount() == 0
    for setter in (U.setProjectVariable, U.setLayerVariable, U.setLayoutVariable,
                   U.setLayoutItemVariable):
        setter(None, 'a', 1)
    U.removeProjectVariable(None, 'a')
    # without an atlas the atlas variables have default values
    atlas = U.atlasScope(None)
    assert atlas.variable('atlas_totalfeatures') == 0
    assert atlas.variable('atlas_pagename') == ''


@pytest.mark.parametrize('call', [
    lambda: U.mapSettingsScope(None),
    lambda: U.createFeatureBasedContext(None, VlmFields()),
    lambda: U.createFeatureBasedContext(VlmFeature(), None),
    lambda: U.formScope(None),
    lambda: U.processingAlgorithmScope(None, {}, None),
    lambda: U.mapToolCaptureScope('ab'),
    lambda: U.mapToolCaptureScope([1]),
])
def test_refused_arguments(call):
    with pytest.raises(TypeError):
        call()


def test_form_and_notification_scopes():
    s = U.formScope()
    assert s.hasFeature() and s.feature().id() == 0
    assert s.variable('form_mode') == ''
    s = U.formScope(formFeature=VlmFeature(5), formMode='AddFeatureMode')
    assert s.feature().id() == 5 and s.variable('form_mode') == 'AddFeatureMode'
    assert U.notificationScope().variable('notification_message') == ''
    assert U.notificationScope(message='hello').variable('notification_message') == 'hello'


def test_global_project_layer_scopes_go_to_a_context():
    scopes = U.globalProjectLayerScopes(None)
    assert [s.name() for s in scopes] == ['Global', 'Project', 'Layer']
    ctx = VlmExpressionContext(scopes)
    assert ctx.scopeCount() == 3
    assert ctx.scope(0) is scopes[0] and ctx.lastScope() is scopes[2]
    assert ctx.scope(0).hasVariable('velm_version')
    # scopes that no context took are released with their wrappers
    refs = [weakref.ref(s) for s in U.globalProjectLayerScopes(None)]
    gc.collect()
    assert all(r() is None for r in refs)


def test_map_settings_scope():
    ms = VlmMapSettings()
    ms.setExtent(VlmRectangle(0, 0, 1000, 500))
    ms.setOutputSize(QSize(1000, 500))
    ms.setOutputDpi(25.4)
    ms.setRotation(30)
    s = U.mapSettingsScope(mapSettings=ms)
    # 1000 pixels at 25.4 dpi are one metre wide
    assert s.variable('map_scale') == pytest.approx(1000.0)
    assert s.variable('map_rotation') == 30
    assert s.variable('map_extent_width') == 1000
    assert s.variable('map_extent').asWkt().startswith('Polygon')


def test_map_tool_capture_scope():
    s = U.mapToolCaptureScope([VlmPointLocator.Match(), VlmPointLocator.Match()])
    results = s.variable('snapping_results')
    assert len(results) == 2 and results[0]['valid'] is False
    assert U.mapToolCaptureScope(matches=()).variable('snapping_results') == []


def test_update_symbol_scope_returns_the_given_scope():
    scope = VlmExpressionContextScope('symbol')
    assert U.updateSymbolScope(None, scope) is scope
    assert scope.hasVariable(VlmExpressionContext.EXPR_SYMBOL_COLOR)
    assert scope.hasVariable(VlmExpressionContext.EXPR_SYMBOL_ANGLE)
    assert U.updateSymbolScope(None) is None


def test_layout_scopes_and_variables(app):
    p = VlmProject()
    U.setProjectVariable(p, 'pv', 1)
    layout = VlmLayout(p)
    layout.setName('Report')
    U.setLayoutVariable(layout, 'lv', 2)
    U.setLayoutVariables(layout, {'lv': 3, 'other': 4})
    s = U.layoutScope(layout)
    assert s.variable('layout_name') == 'Report'
    assert s.variable('lv') == 3 and s.variable('other') == 4
    class Item(VlmLayoutItem):
        def draw(self, context):
            pass

    item = Item(layout)
    item.setId('map1')
    U.setLayoutItemVariable(item, 'iv', 5)
    s = U.layoutItemScope(item)
    assert s.variable('item_id') == 'map1' and s.variable('iv') == 5
    ctx = item.createExpressionContext()
    assert [x.name() for x in ctx.scopes()] == ['Global', 'Project', 'Layout', 'Layout Item']
    assert (ctx.variable('pv'), ctx.variable('lv'), ctx.variable('iv')) == (1, 3, 5)
    atlas = VlmLayoutAtlas(layout)
    assert U.atlasScope(atlas).variable('atlas_featurenumber') == 0


def test_processing_algorithm_scope():
    class Buffer(VlmProcessingAlgorithm):
        def name(self):
            return 'buffer'

        def displayName(self):
            return 'Buffer'

    context = VlmProcessingContext()
    s = U.processingAlgorithmScope(Buffer(), {'DISTANCE': 2}, context)
    assert s.variable('algorithm_id') == 'buffer'
    assert s.variable('algorithm_parameters') == {'DISTANCE': 2}
    assert not U.processingAlgorithmScope(None, {}, context).hasVariable('algorithm_id')


def test_feature_based_context():
    fields = VlmFields()
    fields.append(VlmField('a'))
    ctx = U.createFeatureBasedContext(VlmFeature(fields, 9), fields)
    assert ctx.scopeCount() == 1
    assert ctx.feature().id() == 9 and ctx.fields().names() == ['a']


def test_context_functions_of_form_and_processing_scopes():
    U.registerContextFunctions()
    U.registerContextFunctions()
    fields = VlmFields()
    fields.append(VlmField('name'))
    feature = VlmFeature(fields, 1)
    feature.setAttribute('name', 'river')
    ctx = VlmExpressionContext([U.formScope(feature)])
    assert VlmExpression("current_value('name')").evaluate(ctx) == 'river'
    assert VlmExpression("current_value('nope')").evaluate(ctx) is None
    ctx = VlmExpressionContext([U.processingAlgorithmScope(None, {'A': 4}, VlmProcessingContext())])
    assert VlmExpression("parameter('A') * 2").evaluate(ctx) == 8
    # without a scope that provides them the functions give null
    assert VlmExpression("parameter('A')").evaluate(VlmExpressionContext()) is None


def test_functions_work_on_an_instance():
    assert U().globalScope().name() == 'Global'
    U.registerContextFunctions()
