"""Property collection stacks: priority across collections, ownership, storage."""

import gc

import pytest
from PyQt5 import sip
from PyQt5.QtCore import QVariant
from PyQt5.QtXml import QDomDocument

from velm._core import (VlmAbstractPropertyCollection, VlmExpressionContext,
                        VlmExpressionContextScope, VlmFeature, VlmField, VlmFields,
                        VlmProperty, VlmPropertyCollection, VlmPropertyCollectionStack,
                        VlmPropertyDefinition)

DEFS = {1: VlmPropertyDefinition('size', 'Size', VlmPropertyDefinition.Size),
        2: VlmPropertyDefinition('angle', 'Angle', VlmPropertyDefinition.Rotation)}


def collection(name, **values):
    c = VlmPropertyCollection(name)
    for key, value in values.items():
        c.setProperty(int(key[1:]), value)
    return c


@pytest.fixture
def stack():
    s = VlmPropertyCollectionStack()
    s.appendCollection(collection('a', k1='A', k2='A2'))
    s.appendCollection(collection('b', k1='B'))
    return s


def test_empty_stack():
    s = VlmPropertyCollectionStack()
    assert s.count() == 0 and s.name() == ''
    assert s.at(0) is None and s.collection('x') is None
    assert s.propertyKeys() == [] and not s.hasProperty(1)
    assert s.value(1, VlmExpressionContext()) is None
    assert s.property(1).propertyType() == VlmProperty.InvalidProperty


def test_priority(stack):
    ctx = VlmExpressionContext()
    assert stack.count() == 2
    assert stack.at(0).name() == 'a' and stack.at(1).name() == 'b'
    assert stack.at(2) is None and stack.at(-1) is None
    assert stack.property(1).staticValue() == 'B'
    assert stack.value(1, ctx) == 'B'
    assert stack.value(2, ctx) == 'A2'
    assert stack.valueAsString(1, ctx) == ('B', True)
    stack.collection('b').property(1).setActive(False)
    assert stack.property(1).staticValue() == 'A'
    assert stack.value(1, ctx) == 'A'
    assert stack.isActive(1) and stack.hasProperty(1)
    assert sorted(stack.propertyKeys()) == [1, 2]
    assert stack.hasActiveProperties() and not stack.hasDynamicProperties()


def test_property_is_a_copy(stack):
    p = stack.property(1)
    p.setStaticValue('changed')
    assert stack.value(1, VlmExpressionContext()) == 'B'


def test_collection_by_name(stack):
    assert stack.collection('a') is stack.at(0)
    assert stack.collection('b').name() == 'b'
    assert stack.collection('zz') is None


def test_appended_collection_belongs_to_the_stack():
    s = VlmPropertyCollectionStack()
    c = collection('own', k1=5)
    s.appendCollection(c)
    assert not sip.ispyowned(c)
    del c
    gc.collect()
    assert s.at(0).name() == 'own' and s.value(1, VlmExpressionContext()) == 5
    s.appendCollection(None)
    assert s.count() == 1


def test_fields_and_dynamic_properties():
    s = VlmPropertyCollectionStack()
    c = VlmPropertyCollection()
    c.setProperty(1, VlmProperty.fromField('width'))
    c.setProperty(2, VlmProperty.fromField('unused', False))
    s.appendCollection(c)
    assert s.referencedFields() == {'width'}
    assert s.hasDynamicProperties()
    fields = VlmFields()
    fields.append(VlmField('width', QVariant.Int, 'integer'))
    f = VlmFeature(fields, 1)
    f.setAttributes([12])
    ctx = VlmExpressionContext()
    ctx.appendScope(VlmExpressionContextScope())
    ctx.setFeature(f)
    assert s.prepare(ctx)
    assert s.valueAsInt(1, ctx) == (12, True)


def test_copy_and_clear(stack):
    copy = VlmPropertyCollectionStack(stack)
    assert copy.count() == 2
    copy.at(1).setProperty(1, 'C')
    assert stack.value(1, VlmExpressionContext()) == 'B'
    stack.clear()
    assert stack.count() == 0 and copy.count() == 2


def test_variant_and_xml_round_trip(stack):
    ctx = VlmExpressionContext()
    loaded = VlmPropertyCollectionStack()
    assert loaded.loadVariant(stack.toVariant(DEFS), DEFS)
    assert loaded.count() == 2 and loaded.at(1).name() == 'b'
    assert loaded.value(1, ctx) == 'B' and loaded.value(2, ctx) == 'A2'
    doc = QDomDocument()
    elem = doc.createElement('stack')
    assert stack.writeXml(elem, DEFS)
    fromxml = VlmPropertyCollectionStack()
    assert fromxml.readXml(elem, DEFS)
    assert fromxml.value(1, ctx) == 'B'
    assert not fromxml.loadVariant({'type': 'collection'}, DEFS)


def test_stack_wrong_types(stack):
    for call in (lambda: stack.appendCollection('x'), lambda: stack.at('0'),
                 lambda: stack.value(1, 'ctx')):
        with pytest.raises(TypeError):
            call()


def test_collection_of_another_stack_is_copied(stack):
    other = VlmPropertyCollectionStack()
    other.appendCollection(stack.at(1))
    assert other.at(0) is not stack.at(1)
    other.at(0).setProperty(1, 'X')
    assert stack.value(1, VlmExpressionContext()) == 'B'
    del other
    gc.collect()
    assert stack.at(1).name() == 'b'


def test_views_survive_clear_and_keep_the_stack_alive():
    s = VlmPropertyCollectionStack()
    s.appendCollection(collection('a', k1=1))
    view = s.at(0)
    s.clear()
    assert s.count() == 0
    # the collection went back to the script
    assert view.name() == 'a' and sip.ispyowned(view)
    s.appendCollection(collection('b', k1=2))
    view = s.collection('b')
    del s
    gc.collect()
    assert view.value(1, VlmExpressionContext()) == 2


def test_load_gives_back_referenced_collections(stack):
    view = stack.at(0)
    assert stack.loadVariant(VlmPropertyCollectionStack().toVariant(DEFS), DEFS)
    assert stack.count() == 0 and view.name() == 'a'


class Computed(VlmPropertyCollection):
    """A collection whose properties are computed in Python."""

    def propertyKeys(self):
        return [7, 8]

    def hasProperty(self, key):
        return key in (7, 8)

    def isActive(self, key):
        return key in (7, 8)

    def property(self, key):
        self.kept = VlmProperty.fromValue(key * 100)
        return self.kept

    def referencedFields(self, context):
        return ['computed']


def test_stack_calls_python_collections():
    s = VlmPropertyCollectionStack()
    s.appendCollection(collection('plain', k1=1))
    s.appendCollection(Computed('py'))
    ctx = VlmExpressionContext()
    assert sorted(s.propertyKeys()) == [1, 7, 8]
    assert s.hasProperty(7) and s.isActive(8)
    assert s.value(7, ctx) == 700 and s.value(1, ctx) == 1
    assert s.valueAsInt(8, ctx) == (800, True)
    assert s.referencedFields() == {'computed'}
    assert isinstance(s.at(1), Computed)


class Wrong(VlmPropertyCollection):
    def propertyKeys(self):
        return 'not a list'

    def referencedFields(self, context):
        return 5


def test_wrong_results_give_failure_values(excepthook):
    s = VlmPropertyCollectionStack()
    s.appendCollection(Wrong())
    assert s.propertyKeys() == []
    assert s.referencedFields() == set()
    assert len(excepthook) == 2


class LoggingStack(VlmPropertyCollectionStack):
    def __init__(self):
        super().__init__()
        self.asked = []

    def isActive(self, key):
        self.asked.append(key)
        return VlmPropertyCollectionStack.isActive(self, key)


def test_python_stack_is_called_by_the_library():
    s = LoggingStack()
    s.appendCollection(collection('a', k3='x'))
    # the library's valueAsString asks the reimplemented isActive()
    assert s.valueAsString(3, VlmExpressionContext()) == ('x', True)
    assert s.asked == [3]
