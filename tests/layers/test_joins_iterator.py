"""The vector layer's own feature iterator: joined and computed values, pending edits, its
template base, the join fetch records and Python subclasses."""

import pytest
from PyQt5.QtCore import QVariant

from velm._core import (VlmAbstractFeatureIteratorFromSourceVlmVectorLayerFeatureSourceBase, VlmCoordinateReferenceSystem,
                        VlmCoordinateTransform, VlmCsException, VlmFeature, VlmFeatureIterator, VlmFeatureRequest,
                        VlmField, VlmGeometry, VlmPointXY, VlmProject, VlmRectangle, VlmVectorLayer,
                        VlmVectorLayerEditBuffer, VlmVectorLayerFeatureIterator, VlmVectorLayerFeatureSource,
                        VlmVectorLayerJoinInfo)

from test_joins import join_info, joined_layer, target_layer


def ids(iterator):
    out = []
    f = VlmFeature()
    while iterator.nextFeature(f):
        out.append(f['id'])
    return out


def test_iterator_reads_a_snapshot_with_joins_and_pending_edits():
    target, joined = target_layer(), joined_layer()
    target.addJoin(join_info(joined))
    target.addExpressionField('"id" * 10', VlmField('tens', QVariant.Int))
    assert target.startEditing()
    fid = [f.id() for f in target.getFeatures() if f['id'] == 3][0]
    assert target.deleteFeature(fid)
    f = VlmFeature(target.fields())
    f.setAttributes([9, 'b'])
    assert target.addFeature(f)
    source = VlmVectorLayerFeatureSource(target)
    # later edits do not reach the snapshot
    target.changeAttributeValue([f.id() for f in target.getFeatures() if f['id'] == 0][0], 1, 'x')
    it = VlmVectorLayerFeatureIterator(source, False, VlmFeatureRequest())
    rows = {}
    f = VlmFeature()
    while it.nextFeature(f):
        rows[f['id']] = (f['code'], f['info_label'], f['tens'])
    assert rows == {0: ('a', 'alpha', 0), 1: ('b', 'beta', 10), 2: ('c', None, 20), 9: ('b', 'beta', 90)}
    assert it.close() and not it.close()
    assert source.fields().names() == ['id', 'code', 'info_label', 'info_size', 'tens']


def test_iterator_owning_its_source():
    source = VlmVectorLayerFeatureSource(target_layer())
    it = VlmVectorLayerFeatureIterator(source, True, VlmFeatureRequest().setFilterExpression('"id" > 1'))
    del source  # the iterator keeps and deletes it
    assert ids(it) == [2, 3]
    assert it.rewind()
    assert ids(it) == [2, 3]


def test_iterator_without_source_is_invalid():
    it = VlmVectorLayerFeatureIterator(None, False, VlmFeatureRequest())
    assert not it.isValid()
    assert not it.fetchFeature(VlmFeature())


class OnlyFetch(VlmVectorLayerFeatureIterator):
    """Reimplements fetchFeature only: the expression filter comes through it as well."""

    def __init__(self, source, request):
        super().__init__(source, False, request)
        self.calls = 0

    def fetchFeature(self, feature):
        self.calls += 1
        return super().fetchFeature(feature)


def test_python_fetch_feature_serves_expression_requests():
    source = VlmVectorLayerFeatureSource(target_layer())
    it = OnlyFetch(source, VlmFeatureRequest().setFilterExpression('"id" = 1'))
    handle = VlmFeatureIterator(it)
    f = VlmFeature()
    assert handle.nextFeature(f) and f['id'] == 1
    assert it.calls >= 1


class Bare(VlmAbstractFeatureIteratorFromSourceVlmVectorLayerFeatureSourceBase):
    pass


def test_template_base_is_abstract(excepthook):
    source = VlmVectorLayerFeatureSource(target_layer())
    with pytest.raises(TypeError):
        VlmAbstractFeatureIteratorFromSourceVlmVectorLayerFeatureSourceBase(source, False, VlmFeatureRequest())
    bare = Bare(source, False, VlmFeatureRequest())
    bare.iteratorClosed()
    # the library reaches the pure operations: false, and the runtime reports them
    assert VlmFeatureIterator(bare).nextFeature(VlmFeature()) is False
    assert excepthook


def test_filter_rectangle_to_source_crs():
    source = VlmVectorLayerFeatureSource(target_layer())
    # the rectangle is in the destination system (geographic); back to Mercator it cannot go
    request = VlmFeatureRequest().setFilterRect(VlmRectangle(0, 100, 10, 1e10))
    it = VlmVectorLayerFeatureIterator(source, False, request)
    transform = VlmCoordinateTransform(VlmCoordinateReferenceSystem('EPSG:3857'), VlmCoordinateReferenceSystem('EPSG:4326'),
                                       VlmProject.instance())
    with pytest.raises(VlmCsException):
        it.filterRectToSourceCrs(transform)
    assert it.filterRectToSourceCrs(VlmCoordinateTransform()) == VlmRectangle(0, 100, 10, 1e10)


def test_fetch_join_info_record():
    info = VlmVectorLayerFeatureIterator.FetchJoinInfo()
    assert info.joinInfo is None and info.joinLayer is None
    assert (info.indexOffset, info.targetField, info.joinField, info.attributes) == (0, 0, 0, [])
    info.attributes.append(3)
    assert info.attributes == []
    info.attributes = [1, 2]
    assert info.attributes == [1, 2]
    with pytest.raises(TypeError):
        info.attributes = None
    with pytest.raises(TypeError):
        info.indexOffset = 'x'
    copy = VlmVectorLayerFeatureIterator.FetchJoinInfo(info)
    assert copy.attributes == [1, 2]


def test_fetch_join_info_adds_joined_attributes():
    joined = joined_layer()
    join = join_info(joined)
    record = VlmVectorLayerFeatureIterator.FetchJoinInfo()
    record.joinInfo = join
    record.joinLayer = joined
    record.joinField = 0
    record.attributes = [1, 2]
    record.indexOffset = 1
    f = VlmFeature()
    f.initAttributes(3)
    record.addJoinedAttributesDirect(f, 'b')
    assert list(f.attributes())[1:] == ['beta', 2]
    g = VlmFeature()
    g.initAttributes(3)
    record.addJoinedAttributesDirect(g, 'nothing')
    assert all(isinstance(v, QVariant) or v is None for v in g.attributes())


def test_buffer_field_helpers():
    layer = target_layer()
    layer.startEditing()
    buffer = layer.editBuffer()
    attrs = {1: 'a', 3: 'b'}
    assert buffer.updateAttributeMapIndex(attrs, 2, 1) is None
    assert attrs == {1: 'a', 3: 'b'}
    f = VlmFeature(layer.fields())
    f.setAttributes([5, 'e'])
    layer.addFeature(f)
    buffer.handleAttributeAdded(1)
    assert list(buffer.addedFeatures()[f.id()].attributes())[0] == 5
    assert len(buffer.addedFeatures()[f.id()].attributes()) == 3
    buffer.handleAttributeDeleted(1)
    assert list(buffer.addedFeatures()[f.id()].attributes()) == [5, 'e']
    fields = layer.dataProvider().fields()
    assert layer.deleteAttribute(0)
    buffer.updateFields(fields)
    assert fields.names() == ['code']
    seen = []
    layer.updatedFields.connect(lambda: seen.append(1))
    buffer.updateLayerFields()
    assert seen


def test_snapshots_of_joined_layers_read_from_threads():
    import threading
    target, joined = target_layer(), joined_layer()
    target.addJoin(join_info(joined))
    source = VlmVectorLayerFeatureSource(target)
    results = []

    # eight readers of one snapshot, whose iterators open and close on it and on the joined
    # layer's snapshot at the same time
    def read():
        for _ in range(150):
            results.append(sorted((f['id'], f['info_label']) for f in source.getFeatures()))

    threads = [threading.Thread(target=read) for _ in range(8)]
    for t in threads:
        t.start()
    # the joined layer changes meanwhile: the snapshot keeps what it had
    joined.startEditing()
    for f in joined.getFeatures():
        joined.changeAttributeValue(f.id(), 1, 'changed')
    joined.commitChanges()
    for t in threads:
        t.join()
    expected = [(0, 'alpha'), (1, 'beta'), (2, None), (3, None)]
    assert len(results) == 1200 and all(r == expected for r in results)
    assert sorted(f['info_label'] for f in target.getFeatures() if f['info_label'] is not None) == ['changed', 'changed']
