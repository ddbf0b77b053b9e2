"""Property collections: keyed properties, views, XML and variant storage, Python subclasses."""

import pytest
from PyQt5.QtCore import Qt, QVariant
from PyQt5.QtGui import QColor
from PyQt5.QtXml import QDomDocument

from velm._core import (VlmAbstractPropertyCollection, VlmExpressionContext,
                        VlmExpressionContextScope, VlmFeature, VlmField, VlmFields,
                        VlmProperty, VlmPropertyCollection, VlmPropertyCollectionStack,
                        VlmPropertyDefinition)

SIZE, COLOUR, NAME = 0, 1, 2
DEFS = {
    SIZE: VlmPropertyDefinition('size', 'Size', VlmPropertyDefinition.Size),
    COLOUR: VlmPropertyDefinition('colour', 'Colour', VlmPropertyDefinition.ColorWithAlpha),
    NAME: VlmPropertyDefinition('name', VlmPropertyDefinition.DataTypeString, 'Name', 'help'),
}


@pytest.fixture
def ctx():
    fields = VlmFields()
    fields.append(VlmField('width', QVariant.Double, 'real'))
    f = VlmFeature(fields, 1)
    f.setAttributes([3.5])
    c = VlmExpressionContext()
    c.appendScope(VlmExpressionContextScope())
    c.setFeature(f)
    return c


@pytest.fixture
def collection():
    c = VlmPropertyCollection('symbol')
    c.setProperty(SIZE, VlmProperty.fromField('width'))
    c.setProperty(COLOUR, '255,0,0')
    c.setProperty(NAME, VlmProperty.fromValue('n', False))
    return c


def test_empty_collection():
    c = VlmPropertyCollection()
    assert c.name() == '' and c.count() == 0
    assert c.propertyKeys() == []
    assert not c.hasActiveProperties() and not c.hasDynamicProperties()
    assert c.valueAsInt(1, VlmExpressionContext()) == (0, False)
    assert c.value(1, VlmExpressionContext()) is None
    c.setName('x')
    assert c.name() == 'x' and VlmPropertyCollection(name='y').name() == 'y'


def test_keys_values_and_flags(collection, ctx):
    keys = collection.propertyKeys()
    assert isinstance(keys, list) and sorted(keys) == [SIZE, COLOUR, NAME]
    assert collection.count() == 3
    assert collection.hasProperty(NAME) and not collection.isActive(NAME)
    assert collection.hasActiveProperties() and collection.hasDynamicProperties()
    assert collection.value(SIZE, ctx) == 3.5
    assert collection.valueAsDouble(SIZE, ctx) == (3.5, True)
    assert collection.valueAsColor(COLOUR, ctx)[0].getRgb() == (255, 0, 0, 255)
    assert collection.valueAsString(NAME, ctx, 'dflt') == ('dflt', False)
    assert collection.value(NAME, ctx, 'dflt') == 'dflt'
    assert collection.referencedFields(ctx) == {'width'}
    assert collection.prepare(ctx)
    collection.clear()
    assert collection.count() == 0


def test_set_property_overloads():
    c = VlmPropertyCollection()
    c.setProperty(1, 5)
    assert c.property(1).propertyType() == VlmProperty.StaticProperty
    c.setProperty(key=2, property=VlmProperty.fromField('f'))
    assert c.property(2).propertyType() == VlmProperty.FieldBasedProperty
    c.setProperty(key=3, value='v')
    assert c.property(3).staticValue() == 'v'
    c.setProperty(1, VlmProperty())
    assert not c.hasProperty(1)


def test_stored_property_is_a_copy_and_property_is_a_view(ctx):
    c = VlmPropertyCollection()
    p = VlmProperty.fromValue(1)
    c.setProperty(1, p)
    p.setStaticValue(2)
    assert c.value(1, ctx) == 1
    view = c.property(1)
    view.setStaticValue(9)
    assert c.value(1, ctx) == 9
    view.setActive(False)
    assert not c.isActive(1)


def test_copy_is_independent(collection, ctx):
    copy = VlmPropertyCollection(collection)
    copy.setProperty(SIZE, 1)
    assert collection.value(SIZE, ctx) == 3.5 and copy.value(SIZE, ctx) == 1
    assert copy.name() == 'symbol'


def check_same(a, b, ctx):
    assert sorted(a.propertyKeys()) == sorted(b.propertyKeys())
    for k in a.propertyKeys():
        assert a.property(k) == b.property(k)
    assert a.value(SIZE, ctx) == b.value(SIZE, ctx)


def test_variant_round_trip(collection, ctx):
    stored = collection.toVariant(DEFS)
    assert isinstance(stored, dict)
    loaded = VlmPropertyCollection()
    assert loaded.loadVariant(stored, DEFS)
    assert loaded.name() == 'symbol'
    check_same(collection, loaded, ctx)


def test_variant_needs_definitions(collection):
    # a property without a definition has no name to be stored under
    loaded = VlmPropertyCollection()
    assert loaded.loadVariant(collection.toVariant({SIZE: DEFS[SIZE]}), DEFS)
    assert loaded.propertyKeys() == [SIZE]
    assert not loaded.loadVariant('nonsense', DEFS)


def test_xml_round_trip(collection, ctx):
    doc = QDomDocument()
    elem = doc.createElement('dd')
    doc.appendChild(elem)
    assert collection.writeXml(elem, DEFS)
    assert elem.hasChildNodes()
    # read back from the text, through a fresh document
    doc2 = QDomDocument()
    assert doc2.setContent(doc.toString())
    loaded = VlmPropertyCollection()
    assert loaded.readXml(doc2.documentElement(), DEFS)
    check_same(collection, loaded, ctx)
    assert not VlmPropertyCollection().readXml(doc.createElement('empty'), DEFS)


@pytest.mark.parametrize('call', [
    lambda c: c.toVariant({'a': VlmPropertyDefinition()}),
    lambda c: c.toVariant({1: 'x'}),
    lambda c: c.value(1, None),
    lambda c: c.writeXml('elem', DEFS),
    lambda c: c.setProperty('k', 1),
])
def test_wrong_types(call):
    with pytest.raises(TypeError):
        call(VlmPropertyCollection())


def test_abstract_class():
    with pytest.raises(TypeError):
        VlmAbstractPropertyCollection()
    with pytest.raises(TypeError):
        VlmAbstractPropertyCollection.clear(VlmPropertyCollection())


class DictCollection(VlmAbstractPropertyCollection):
    """A complete collection written in Python."""

    def __init__(self):
        super().__init__('py')
        self.props = {}

    def propertyKeys(self):
        return list(self.props)

    def clear(self):
        self.props.clear()

    def hasProperty(self, key):
        return key in self.props

    def property(self, key):
        return self.props.get(key, VlmProperty())

    def value(self, key, context, defaultValue=None):
        p = self.props.get(key)
        return p.value(context, defaultValue)[0] if p else defaultValue

    def prepare(self, context):
        return True

    def referencedFields(self, context):
        return {f for p in self.props.values() for f in p.referencedFields(context)}

    def isActive(self, key):
        return key in self.props and self.props[key].isActive()

    def hasActiveProperties(self):
        return any(p.isActive() for p in self.props.values())

    def hasDynamicProperties(self):
        return False

    def toVariant(self, definitions):
        return {definitions[k].name(): p.toVariant() for k, p in self.props.items() if k in definitions}

    def loadVariant(self, configuration, definitions):
        self.props = {}
        for k, d in definitions.items():
            if d.name() in configuration:
                p = VlmProperty()
                p.loadVariant(configuration[d.name()])
                self.props[k] = p
        return True


def test_python_collection_is_called_by_the_library(ctx):
    c = DictCollection()
    c.props[SIZE] = VlmProperty.fromValue('4')
    # valueAsInt is library code calling the Python isActive() and property()
    assert c.valueAsInt(SIZE, ctx) == (4, True)
    assert c.valueAsInt(COLOUR, ctx, 7) == (7, False)
    # writeXml is the library's, calling the Python toVariant(); readXml calls loadVariant()
    doc = QDomDocument()
    elem = doc.createElement('dd')
    assert c.writeXml(elem, DEFS)
    other = DictCollection()
    assert other.readXml(elem, DEFS)
    assert other.props[SIZE] == c.props[SIZE]


def test_python_collection_in_a_stack_is_not_allowed():
    with pytest.raises(TypeError):
        VlmPropertyCollectionStack().appendCollection(DictCollection())


class Failing(VlmAbstractPropertyCollection):
    def isActive(self, key):
        raise ValueError('boom')

    def property(self, key):
        return 'not a property'


def test_failing_reimplementation_gives_failure_values(excepthook, ctx):
    c = Failing()
    assert c.valueAsInt(1, ctx, 3) == (3, False)
    assert excepthook and excepthook[0][0] is ValueError


class Empty(VlmAbstractPropertyCollection):
    pass


def test_missing_reimplementations_give_defaults(excepthook, ctx):
    c = Empty()
    # the library's valueAsDouble calls the pure isActive(): false, reported as abstract
    assert c.valueAsDouble(1, ctx, 2.0) == (2.0, False)
    assert excepthook
    # the library's writeXml writes what the pure toVariant() gave: an invalid value
    doc = QDomDocument()
    elem = doc.createElement('x')
    assert c.writeXml(elem, DEFS)
    assert elem.firstChildElement('Option').attribute('type') == 'invalid'


class ViewCollection(VlmPropertyCollection):
    """Reimplements the stored-property accessor with a property it creates on each call."""

    def isActive(self, key):
        return True

    def property(self, key):
        return VlmProperty.fromValue('%d' % (key * 10))


def test_reimplemented_view_accessor_result_stays_alive(ctx):
    stack = VlmPropertyCollectionStack()
    stack.appendCollection(ViewCollection())
    for key in range(1, 200):
        # the stack reads the reference returned by the Python property() after the call
        assert stack.value(key, ctx) == '%d' % (key * 10)
        assert stack.property(key).staticValue() == '%d' % (key * 10)


class BadView(VlmPropertyCollection):
    def isActive(self, key):
        return True

    def property(self, key):
        return None


def test_failing_view_accessor_gives_invalid_property(excepthook, ctx):
    stack = VlmPropertyCollectionStack()
    stack.appendCollection(BadView())
    assert stack.property(1).propertyType() == VlmProperty.InvalidProperty
    assert stack.value(1, ctx, 'd') == 'd'
    assert excepthook


def test_sub_class_conversion_of_stack_members():
    stack = VlmPropertyCollectionStack()
    stack.appendCollection(VlmPropertyCollection('a'))
    assert type(stack.at(0)) is VlmPropertyCollection


def test_view_after_clear_raises_instead_of_reading_freed_memory(ctx):
    c = VlmPropertyCollection()
    c.setProperty(1, 5)
    view = c.property(1)
    c.clear()
    with pytest.raises(RuntimeError):
        view.staticValue()
    c.setProperty(2, 6)
    view = c.property(2)
    c.setProperty(2, VlmProperty())
    with pytest.raises(RuntimeError):
        view.isActive()
    c.setProperty(3, 7)
    view = c.property(3)
    c.loadVariant({'properties': {}}, DEFS)
    with pytest.raises(RuntimeError):
        view.isActive()


def test_view_keeps_its_collection_alive(ctx):
    import gc
    c = VlmPropertyCollection()
    c.setProperty(1, 5)
    view = c.property(1)
    del c
    gc.collect()
    assert view.staticValue() == 5


@pytest.mark.parametrize('colour', [Qt.GlobalColor(2147483647), Qt.GlobalColor(-1)])
def test_out_of_range_global_colour_is_refused(ctx, colour):
    with pytest.raises(TypeError):
        VlmPropertyCollection().valueAsColor(1, ctx, colour)
    with pytest.raises(TypeError):
        VlmProperty.fromValue('red').valueAsColor(ctx, colour)


def test_colour_defaults(ctx):
    c = VlmPropertyCollection()
    colour, ok = c.valueAsColor(1, ctx, Qt.blue)
    assert not ok and colour == QColor(Qt.blue)
    colour, ok = c.valueAsColor(1, ctx, defaultColor=QColor(1, 2, 3))
    assert not ok and colour.getRgb() == (1, 2, 3, 255)
    with pytest.raises(TypeError):
        c.valueAsColor(1, ctx, 'nope')
