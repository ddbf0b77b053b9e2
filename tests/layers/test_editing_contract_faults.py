"""Editing goes through the edit buffer, the committed signals connect by name, deletions
inside an edit command are announced once, failed pass-through commands say so in their
text, the tracked tools call Python subclasses with their own contract, and objects made in
Python (providers from a factory, plug-in layer clones) keep one owner."""

import gc
import pytest
from PyQt5 import sip

from velm._core import (VlmFeature, VlmFeatureRequest, VlmGeometry, VlmPluginLayer,
                        VlmProviderMetadata, VlmProviderRegistry, VlmTrackedVectorLayerTools,
                        VlmVectorLayer, VlmVectorLayerUndoPassthroughCommand)
from test_vector_providers import PyProvider


def memory_layer(n=3):
    layer = VlmVectorLayer('Point?field=id:integer', 'm', 'memory')
    features = []
    for i in range(n):
        f = VlmFeature(layer.fields())
        f.setAttributes([i])
        f.setGeometry(VlmGeometry.fromWkt('Point (%d %d)' % (i, i)))
        features.append(f)
    ok, _ = layer.dataProvider().addFeatures(features)
    assert ok
    return layer


def ids(layer):
    return sorted(f.id() for f in layer.getFeatures())


def test_changes_outside_editing_are_refused():
    layer = memory_layer()
    before = ids(layer)
    f = VlmFeature(layer.fields())
    f.setAttributes([9])
    assert layer.addFeature(f) is False
    assert layer.addFeatures([f]) is False
    assert layer.deleteFeature(before[0]) is False
    assert layer.deleteFeatures(before) is False
    assert ids(layer) == before and layer.dataProvider().featureCount() == 3
    # inside editing the same calls go to the buffer and reach the provider on commit
    assert layer.startEditing()
    assert layer.addFeature(f) and layer.deleteFeature(before[0])
    assert layer.dataProvider().featureCount() == 3
    assert layer.commitChanges()
    assert layer.dataProvider().featureCount() == 3 and before[0] not in ids(layer)


@pytest.mark.parametrize('signal, change, expected', [
    ('committedAttributeValuesChanges', lambda l, fid: l.changeAttributeValue(fid, 0, 42), lambda fid: {fid: {0: 42}}),
    ('committedGeometriesChanges', lambda l, fid: l.changeGeometry(fid, VlmGeometry.fromWkt('Point (7 7)')),
     lambda fid: 'Point (7 7)'),
    ('committedAttributesDeleted', lambda l, fid: l.deleteAttribute(0), lambda fid: [0]),
])
def test_committed_signals_connect_from_python(signal, change, expected):
    layer = memory_layer()
    fid = ids(layer)[0]
    seen = []
    getattr(layer, signal).connect(lambda layer_id, value: seen.append((layer_id, value)))
    assert layer.startEditing()
    change(layer, fid)
    assert layer.commitChanges()
    assert len(seen) == 1 and seen[0][0] == layer.id()
    value = seen[0][1]
    if signal == 'committedGeometriesChanges':
        assert list(value) == [fid] and value[fid].asWkt() == expected(fid)
    else:
        assert value == expected(fid)


def test_deletions_in_an_edit_command_are_announced_once():
    layer = memory_layer(4)
    fids = ids(layer)
    seen = []
    layer.featuresDeleted.connect(lambda deleted: seen.append(set(deleted)))
    assert layer.startEditing()
    layer.beginEditCommand('remove')
    assert layer.deleteFeature(fids[0])
    assert layer.deleteFeatures([fids[1], fids[2]])
    assert seen == []
    layer.endEditCommand()
    assert seen == [{fids[0], fids[1], fids[2]}]
    # outside a command: once per feature
    seen.clear()
    assert layer.deleteFeatures([fids[3]])
    assert seen == [{fids[3]}]
    # a destroyed command announces nothing
    assert layer.rollBack()
    assert layer.startEditing()
    seen.clear()
    layer.beginEditCommand('undone')
    assert layer.deleteFeature(fids[0])
    layer.destroyEditCommand()
    assert seen == [] and fids[0] in ids(layer)


def test_failed_passthrough_command_says_so_in_its_text():
    layer = memory_layer()
    assert layer.startEditing()
    command = VlmVectorLayerUndoPassthroughCommand(layer.editBuffer(), 'move point', False)
    assert not command.hasError()
    command.setError()
    assert command.hasError() and command.text() == 'move point failed'
    command.setError()
    assert command.text() == 'move point failed'


def test_tracked_tools_subclass_gets_its_own_contract(excepthook):
    calls = []

    class Backend(VlmTrackedVectorLayerTools):
        def addFeature(self, layer, defaultValues, defaultGeometry, feature):
            calls.append(('add', layer, defaultValues, defaultGeometry.asWkt(), feature is None))
            if feature is not None:
                feature.setAttributes([defaultValues.get(0, -1)])
            return True

        def copyMoveFeatures(self, layer, request, dx=0, dy=0, errorMsg=''):
            calls.append(('copy', dx, dy, errorMsg, isinstance(request, VlmFeatureRequest)))
            request.setLimit(3)
            return True

    layer = memory_layer()
    backend = Backend()
    tracked = VlmTrackedVectorLayerTools()
    tracked.setVectorLayerTools(backend)
    target = VlmFeature(layer.fields())
    assert tracked.addFeature(layer, {0: 5}, VlmGeometry.fromWkt('Point (1 2)'), target) is True
    assert target.attributes() == [5]
    assert calls[0][:4] == ('add', layer, {0: 5}, 'Point (1 2)') and calls[0][4] is False
    request = VlmFeatureRequest()
    assert tracked.copyMoveFeatures(layer, request, 1.0, 2.0, 'x') is True
    assert calls[1] == ('copy', 1.0, 2.0, 'x', True) and request.limit() == 3
    assert tracked.copyMoveFeatures(layer, VlmFeatureRequest()) is True
    assert calls[2][3] is None
    assert excepthook == []


def test_created_provider_is_the_factory_object():
    made = []

    def factory(uri, options):
        made.append(PyProvider(uri))
        return made[-1]

    registry = VlmProviderRegistry.instance()
    assert registry.registerProvider(VlmProviderMetadata('pyown', 'owned by the caller', factory))
    p = registry.createProvider('pyown', 'src')
    assert p is made[0] and isinstance(p, PyProvider)
    assert sip.ispyowned(p) and not sip.isdeleted(p) and p.featureCount() == 7
    del p
    made.clear()
    gc.collect()
    # a provider given to a layer belongs to the layer: deleted with it, once
    layer = VlmVectorLayer('src', 'py', 'pyown')
    provider = layer.dataProvider()
    assert provider is made[0] and not sip.ispyowned(provider)
    del layer
    gc.collect()
    assert sip.isdeleted(provider)


class Copyable(VlmPluginLayer):
    def __init__(self, name='copyable'):
        super().__init__('copyable', name)
        self.setValid(True)

    def clone(self):
        return Copyable(self.name())

    def createMapRenderer(self, rendererContext):
        return None

    def readSymbology(self, node, errorMessage, context, categories=None):
        return True

    def writeSymbology(self, node, doc, errorMessage, context, categories=None):
        return True


def test_plugin_layer_clone_is_handed_to_the_library():
    layer = Copyable('a')
    copy = layer.clone()
    assert type(copy) is Copyable and copy.name() == 'a' and copy.id() != layer.id()
    assert not sip.ispyowned(copy)
    assert sip.ispyowned(layer)
    gc.collect()
    assert copy.name() == 'a'
