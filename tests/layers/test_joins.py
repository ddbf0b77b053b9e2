"""Joins between vector layers: definitions, the join buffer, joined fields and values,
edits that reach the joined layer, and the project round trip."""

import os
import sys

import pytest
from PyQt5 import sip
from PyQt5.QtCore import QVariant
from PyQt5.QtXml import QDomDocument

import hangwatch

from velm._core import (VlmFeature, VlmFeatureRequest, VlmField, VlmFields, VlmGeometry, VlmPointXY,
                        VlmProject, VlmVectorLayer, VlmVectorLayerJoinBuffer, VlmVectorLayerJoinInfo)


def target_layer(name='target'):
    layer = VlmVectorLayer('Point?crs=EPSG:4326&field=id:integer&field=code:string', name, 'memory')
    for i, code in enumerate(['a', 'b', 'c', None]):
        f = VlmFeature(layer.fields())
        f.setAttributes([i, code])
        f.setGeometry(VlmGeometry.fromPointXY(VlmPointXY(i, i)))
        assert layer.dataProvider().addFeature(f)
    return layer


def joined_layer(name='info'):
    layer = VlmVectorLayer('None?field=code:string&field=label:string&field=size:integer', name, 'memory')
    for code, label, size in [('a', 'alpha', 1), ('b', 'beta', 2), ('x', 'chi', 9)]:
        f = VlmFeature(layer.fields())
        f.setAttributes([code, label, size])
        assert layer.dataProvider().addFeature(f)
    return layer


def join_info(joined, **options):
    info = VlmVectorLayerJoinInfo()
    info.setJoinLayer(joined)
    info.setTargetFieldName('code')
    info.setJoinFieldName('code')
    for name, value in options.items():
        getattr(info, name)(value)
    return info


def fid(layer, ident):
    """The feature id of the feature whose "id" attribute is ident."""
    return [f.id() for f in layer.getFeatures() if f['id'] == ident][0]


def rows(layer, request=None):
    it = layer.getFeatures(request) if request is not None else layer.getFeatures()
    return {f['id']: [None if isinstance(v, QVariant) and v.isNull() else v for v in f.attributes()] for f in it}


# ---------------------------------------------------------------- the join definition

def test_default_definition():
    info = VlmVectorLayerJoinInfo()
    assert (info.targetFieldName(), info.joinFieldName(), info.joinLayerId(), info.prefix()) == ('', '', '', '')
    assert info.joinLayer() is None
    assert info.joinFieldNamesSubset() is None
    assert info.joinFieldNamesBlackList() == []
    assert not any([info.isUsingMemoryCache(), info.isDynamicFormEnabled(), info.isEditable(),
                    info.hasUpsertOnEdit(), info.hasCascadedDelete()])


def test_equality_compares_the_join_not_the_editing_options():
    a, b = VlmVectorLayerJoinInfo(), VlmVectorLayerJoinInfo()
    assert a == b
    copy = VlmVectorLayerJoinInfo(a)
    a.setEditable(True)
    assert copy == a
    a.setPrefix('p_')
    assert copy != a
    assert (a == 3) is False and (a != 3) is True


def test_subsets_are_shared_by_copies_and_compared_by_identity():
    a, b = VlmVectorLayerJoinInfo(), VlmVectorLayerJoinInfo()
    a.setJoinFieldNamesSubset(['label'])
    b.setJoinFieldNamesSubset(['label'])
    assert a != b
    assert VlmVectorLayerJoinInfo(a) == a
    assert a.joinFieldNamesSubset() == ['label']
    a.setJoinFieldNamesSubset(None)
    assert a.joinFieldNamesSubset() is None
    assert not a.hasSubset(False)


def test_layer_reference_is_weak():
    joined = joined_layer()
    info = join_info(joined)
    layer_id = joined.id()
    assert info.joinLayer() is joined and info.joinLayerId() == layer_id
    sip.delete(joined)
    assert info.joinLayer() is None
    assert info.joinLayerId() == layer_id
    info.setJoinLayerId('other')
    assert info.joinLayer() is None and info.joinLayerId() == 'other'
    info.setJoinLayer(None)
    assert info.joinLayerId() == ''


def test_field_names_of_a_join():
    joined = joined_layer()
    info = join_info(joined)
    assert info.prefixedFieldName(VlmField('label')) == 'info_label'
    info.setPrefix('')
    assert info.prefixedFieldName(VlmField('label')) == 'label'
    info.setJoinFieldNamesBlackList(['size'])
    assert info.hasSubset() and not info.hasSubset(False)
    assert VlmVectorLayerJoinInfo.joinFieldNamesSubset(info) == ['code', 'label']
    assert VlmVectorLayerJoinInfo.joinFieldNamesSubset(info, False) == []
    info.setEditable(True)
    info.setUpsertOnEdit(True)
    info.setEditable(False)
    assert not info.hasUpsertOnEdit()


# ---------------------------------------------------------------- joined fields and values

@pytest.mark.parametrize('prefix, subset, blacklist, names', [
    (None, None, [], ['id', 'code', 'info_label', 'info_size']),
    ('j_', None, [], ['id', 'code', 'j_label', 'j_size']),
    ('', ['size'], [], ['id', 'code', 'size']),
    (None, None, ['label'], ['id', 'code', 'info_size']),
])
def test_joined_fields_follow_prefix_subset_and_black_list(prefix, subset, blacklist, names):
    target, joined = target_layer(), joined_layer()
    info = join_info(joined)
    if prefix is not None:
        info.setPrefix(prefix)
    if subset is not None:
        info.setJoinFieldNamesSubset(subset)
    info.setJoinFieldNamesBlackList(blacklist)
    assert target.addJoin(info)
    assert target.fields().names() == names
    assert target.fields().fieldOrigin(2) == VlmFields.OriginJoin


@pytest.mark.parametrize('cache', [False, True])
def test_features_carry_the_joined_values(cache):
    target, joined = target_layer(), joined_layer()
    assert target.addJoin(join_info(joined, setUsingMemoryCache=cache))
    assert rows(target) == {0: [0, 'a', 'alpha', 1], 1: [1, 'b', 'beta', 2],
                            2: [2, 'c', None, None], 3: [3, None, None, None]}
    # a filter, an ordering and a limit on a joined field are applied after the join
    request = VlmFeatureRequest().setFilterExpression('"info_size" >= 1')
    assert sorted(rows(target, request)) == [0, 1]
    request = VlmFeatureRequest().addOrderBy('info_label', False, False).setLimit(1)
    assert list(rows(target, request)) == [1]


def test_joined_values_follow_changes_of_the_joined_layer():
    target, joined = target_layer(), joined_layer()
    target.addJoin(join_info(joined))
    seen = []
    target.updatedFields.connect(lambda: seen.append(True))
    assert joined.startEditing()
    f = next(joined.getFeatures())
    assert joined.changeAttributeValue(f.id(), 1, 'ALPHA')
    assert rows(target)[0][2] == 'ALPHA'
    assert joined.addAttribute(VlmField('extra', QVariant.String))
    assert 'info_extra' in target.fields().names()
    assert seen


def test_missing_field_or_deleted_layer_gives_no_values():
    target, joined = target_layer(), joined_layer()
    info = join_info(joined)
    info.setTargetFieldName('nothere')
    assert target.addJoin(info)
    assert [v for v in rows(target)[0][2:]] == [None, None]
    target.removeJoin(joined.id())
    assert target.addJoin(join_info(joined))
    sip.delete(joined)
    assert target.fields().names() == ['id', 'code']
    assert rows(target)[0] == [0, 'a']


@pytest.fixture
def join_messages():
    """The warnings of the message log and the errors each layer raises, as they come."""
    from velm._core import Velm, VlmApplication
    seen = {'log': [], 'raised': []}
    log = VlmApplication.messageLog()
    slot = lambda message, tag, level: seen['log'].append((message, tag, level))
    log.messageReceived[str, str, Velm.MessageLevel].connect(slot)
    yield seen
    log.messageReceived[str, str, Velm.MessageLevel].disconnect(slot)


def test_joins_are_refused_to_self_twice_and_in_cycles(join_messages):
    from velm._core import Velm
    a, b, c = target_layer('a'), joined_layer('b'), joined_layer('c')
    for layer in (a, b, c):
        layer.raiseError.connect(lambda message, name=layer.name(): join_messages['raised'].append((name, message)))

    def refused(layer, info, *words):
        """The join is refused, and the reason naming the words reaches the log and the layer."""
        join_messages['log'].clear()
        join_messages['raised'].clear()
        assert not layer.addJoin(info)
        assert [(t, lvl) for _, t, lvl in join_messages['log']] == [('Joins', Velm.Warning)]
        message = join_messages['log'][0][0]
        assert all(w in message for w in words), message
        assert join_messages['raised'] == [(layer.name(), message)]

    refused(a, join_info(a), '"a"', 'itself')
    join_messages['raised'].clear()
    assert a.addJoin(join_info(b))
    assert join_messages['raised'] == []
    # the same table a second time, by other fields too
    refused(a, join_info(b), '"a"', '"b"', 'already')
    other_fields = join_info(b)
    other_fields.setTargetFieldName('id')
    other_fields.setJoinFieldName('size')
    refused(a, other_fields, '"a"', '"b"', 'already')
    assert b.addJoin(join_info(c))
    refused(c, join_info(a), '"c"', '"a"', 'cycle')
    assert [j.joinLayerId() for j in a.vectorJoins()] == [b.id()]
    # the buffer itself refuses for the same reason, reported by its layer
    refused(a, join_info(b), 'already')
    join_messages['raised'].clear()
    assert not a.joinBuffer().addJoin(join_info(b))
    assert [name for name, _ in join_messages['raised']] == ['a']


def test_layer_join_accessors():
    target, joined = target_layer(), joined_layer()
    info = join_info(joined)
    assert target.addJoin(info)
    info.setPrefix('changed')
    joins = target.vectorJoins()
    assert len(joins) == 1 and joins[0].prefix() == ''
    buffer = target.joinBuffer()
    assert buffer.containsJoins()
    fields = target.fields()
    found, source = buffer.joinForFieldIndex(3, fields)
    assert found.joinLayerId() == joined.id() and source == 2
    assert buffer.joinForFieldIndex(0, fields)[0] is None
    assert buffer.joinedFieldsOffset(joins[0], fields) == 2
    assert buffer.joinedFieldsOffset(VlmVectorLayerJoinInfo(), fields) == -1
    assert buffer.joinedFieldsOffset(None, fields) == -1
    assert VlmVectorLayerJoinBuffer.joinSubsetIndices(joined, ['size', 'nope', 'code']) == [2, 0]
    assert [j.joinLayerId() for j in buffer.joinsWhereFieldIsId(target.fields().at(1))] == [joined.id()]
    feature = next(target.getFeatures(VlmFeatureRequest(fid(target, 0))))
    assert buffer.joinedFeatureOf(joins[0], feature)['label'] == 'alpha'
    assert buffer.targetedFeatureOf(joins[0], next(joined.getFeatures()))['id'] == 0
    assert not buffer.joinedFeatureOf(None, feature).isValid()
    assert target.removeJoin(joined.id()) and not target.removeJoin(joined.id())
    assert target.fields().names() == ['id', 'code']


def test_new_buffer_and_its_copies():
    buffer = VlmVectorLayerJoinBuffer()
    assert not buffer.containsJoins() and buffer.vectorJoins() == []
    info = VlmVectorLayerJoinInfo()
    info.setJoinLayerId('x')
    assert buffer.addJoin(info)
    info.setPrefix('later')
    assert buffer.vectorJoins()[0].prefix() == ''
    clone = buffer.clone()
    assert [j.joinLayerId() for j in clone.vectorJoins()] == ['x']
    with pytest.raises(TypeError):
        buffer.deleteFeatures({1, 2})


class RecordingBuffer(VlmVectorLayerJoinBuffer):
    def __init__(self):
        super().__init__()
        self.seen = []

    def addFeatures(self, features, flags=0):
        self.seen.append(len(features))
        return super().addFeatures(features, flags)


def test_python_buffer_receives_the_sink_calls(excepthook):
    buffer = RecordingBuffer()
    f = VlmFeature()
    # reached through the sink's addFeature, which hands the feature on to addFeatures
    buffer.addFeature(f)
    assert buffer.seen == [1]
    # without a layer there is nothing to forward to
    assert VlmVectorLayerJoinBuffer.addFeatures(buffer, [f]) is False
    assert buffer.flushBuffer()


# ---------------------------------------------------------------- edits through joins

def editable_join(joined, upsert=True, cascade=True):
    info = join_info(joined, setEditable=True)
    info.setUpsertOnEdit(upsert)
    info.setCascadedDelete(cascade)
    return info


def joined_rows(layer):
    return sorted(tuple(f.attributes()) for f in layer.getFeatures())


def test_editing_a_joined_field_changes_the_joined_layer():
    target, joined = target_layer(), joined_layer()
    target.addJoin(editable_join(joined))
    assert target.startEditing()
    assert target.changeAttributeValue(fid(target, 0), 2, 'ALPHA')
    assert ('a', 'ALPHA', 1) in joined_rows(joined)
    # the target's own field changes stay in its buffer, the joined one in the joined layer
    assert target.changeAttributeValues(fid(target, 1), {1: 'b', 3: 20})
    assert ('b', 'beta', 20) in joined_rows(joined)
    # upsert: a target feature without joined feature gets one
    assert target.changeAttributeValue(fid(target, 2), 2, 'gamma')
    assert ('c', 'gamma', None) in [tuple(None if isinstance(v, QVariant) else v for v in r) for r in joined_rows(joined)]
    assert rows(target)[2][2] == 'gamma'
    # a computed field cannot be written
    target.addExpressionField('"id" * 2', VlmField('double', QVariant.Int))
    assert not target.changeAttributeValue(fid(target, 0), 4, 5)


def test_joined_field_of_a_read_only_join_is_not_written():
    target, joined = target_layer(), joined_layer()
    target.addJoin(join_info(joined))
    target.startEditing()
    assert not target.changeAttributeValue(fid(target, 0), 2, 'ALPHA')
    assert ('a', 'alpha', 1) in joined_rows(joined)


def test_upsert_on_add_and_cascaded_delete():
    target, joined = target_layer(), joined_layer()
    target.addJoin(editable_join(joined))
    assert target.startEditing()
    f = VlmFeature(target.fields())
    f.setAttributes([7, 'q', 'kappa', 70])
    assert target.addFeature(f)
    assert ('q', 'kappa', 70) in joined_rows(joined)
    # a joined feature whose fields would all be empty is not created
    g = VlmFeature(target.fields())
    g.setAttributes([8, 'r', None, None])
    assert target.addFeature(g)
    assert 'r' not in [r[0] for r in joined_rows(joined)]
    # a new feature that leaves the joined fields empty keeps the joined feature's values
    h = VlmFeature(target.fields())
    h.setAttributes([9, 'a', None, None])
    assert target.addFeature(h)
    assert ('a', 'alpha', 1) in joined_rows(joined)
    # the target layer keeps its own fields only
    assert target.dataProvider().fields().names() == ['id', 'code']
    assert target.deleteFeature(fid(target, 0))
    assert 'a' not in [r[0] for r in joined_rows(joined)]


def test_no_cascade_without_the_option():
    target, joined = target_layer(), joined_layer()
    target.addJoin(editable_join(joined, upsert=False, cascade=False))
    assert target.startEditing()
    assert target.deleteFeature(fid(target, 0))
    assert 'a' in [r[0] for r in joined_rows(joined)]


# ---------------------------------------------------------------- project round trip

READER = r'''
import sys
from velm._core import VlmProject
p = VlmProject()
assert p.read(sys.argv[1]), p.error()
target = [l for l in p.mapLayers().values() if l.name() == 'target'][0]
print(target.fields().names())
print(sorted((f['id'], f['jn_label']) for f in target.getFeatures() if f['jn_label'] is not None))
print([j.isEditable() for j in target.vectorJoins()], target.attributeAlias(0), target.expressionField(3))
'''


def test_joins_survive_a_project_round_trip(tmp_path):
    base = tmp_path / 'base.gpkg'
    from osgeo import ogr
    ds = ogr.GetDriverByName('GPKG').CreateDataSource(str(base))
    lyr = ds.CreateLayer('t', None, ogr.wkbPoint)
    lyr.CreateField(ogr.FieldDefn('id', ogr.OFTInteger))
    lyr.CreateField(ogr.FieldDefn('code', ogr.OFTString))
    for i, code in enumerate('ab'):
        f = ogr.Feature(lyr.GetLayerDefn())
        f.SetField('id', i)
        f.SetField('code', code)
        f.SetGeometry(ogr.CreateGeometryFromWkt('POINT (%d 0)' % i))
        lyr.CreateFeature(f)
    lyr = ds.CreateLayer('info', None, ogr.wkbNone)
    lyr.CreateField(ogr.FieldDefn('code', ogr.OFTString))
    lyr.CreateField(ogr.FieldDefn('label', ogr.OFTString))
    f = ogr.Feature(lyr.GetLayerDefn())
    f.SetField('code', 'b')
    f.SetField('label', 'beta')
    lyr.CreateFeature(f)
    ds = None

    project = VlmProject()
    target = VlmVectorLayer(str(base) + '|layername=t', 'target', 'ogr')
    joined = VlmVectorLayer(str(base) + '|layername=info', 'info', 'ogr')
    assert target.isValid() and joined.isValid()
    project.addMapLayers([target, joined])
    info = join_info(joined, setPrefix='jn_', setEditable=True)
    assert target.addJoin(info)
    target.setFieldAlias(0, 'Identifier')
    target.addExpressionField("upper(\"code\")", VlmField('upper', QVariant.String))
    path = tmp_path / 'p.vlm'
    assert project.write(str(path)), project.error()

    doc = QDomDocument()
    with open(path, 'rb') as fh:
        assert doc.setContent(fh.read())[0]
    joins = doc.elementsByTagName('join')
    assert joins.count() == 1
    join = joins.at(0).toElement()
    assert (join.attribute('joinLayerId'), join.attribute('targetFieldName'), join.attribute('customPrefix'),
            join.attribute('editable')) == (joined.id(), 'code', 'jn_', '1')

    env = dict(os.environ)
    out = hangwatch.run([sys.executable, '-c', READER, str(path)], env=env, capture_output=True, text=True, cpu=120)
    assert out.returncode == 0, out.stderr
    lines = out.stdout.strip().splitlines()
    assert lines[0] == "['id', 'code', 'jn_label', 'upper']"
    assert lines[1] == "[(1, 'beta')]"
    assert lines[2] == "[True] Identifier upper(\"code\")"
