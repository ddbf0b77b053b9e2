"""The metadata base class, its value classes and its Python subclasses."""

import pytest
from PyQt5.QtXml import QDomDocument

from velm._core import (VlmAbstractMetadataBase, VlmLayerMetadata, VlmMetadataProbe,
                        VlmNativeMetadataBaseValidator, VlmProjectMetadata)

from metadata_samples import fill_common

Address = VlmAbstractMetadataBase.Address
Contact = VlmAbstractMetadataBase.Contact
Link = VlmAbstractMetadataBase.Link


class PlainMetadata(VlmAbstractMetadataBase):
    """A subclass that reimplements nothing."""


class RecordingMetadata(VlmAbstractMetadataBase):
    """A subclass that reimplements the three virtuals and records their calls."""

    def __init__(self, *args):
        super().__init__(*args)
        self.calls = []

    def clone(self):
        self.calls.append('clone')
        c = RecordingMetadata(self)
        return c

    def readMetadataXml(self, element):
        self.calls.append('read')
        return VlmAbstractMetadataBase.readMetadataXml(self, element)

    def writeMetadataXml(self, element, document):
        self.calls.append('write')
        element.setAttribute('extra', 'yes')
        return VlmAbstractMetadataBase.writeMetadataXml(self, element, document)


def test_base_is_abstract_and_subclasses_are_built_from_any_metadata():
    with pytest.raises(TypeError):
        VlmAbstractMetadataBase()
    p = PlainMetadata()
    assert p.identifier() == '' and p.keywords() == {} and p.contacts() == [] and p.links() == []
    layer = fill_common(VlmLayerMetadata())
    copy = PlainMetadata(layer)
    # only the common fields are copied
    assert copy.title() == layer.title() and copy.contacts() == layer.contacts()
    assert copy.equals(layer) and layer.equals(copy)
    assert PlainMetadata(VlmProjectMetadata()).title() == ''


def test_subclass_without_clone_reports_abstract(excepthook):
    p = PlainMetadata()
    assert p.clone() is None
    with pytest.raises(TypeError, match='abstract'):
        VlmAbstractMetadataBase.clone(VlmLayerMetadata())


def test_reimplemented_virtuals_are_reached_and_reach_the_base():
    m = fill_common(RecordingMetadata())
    doc = QDomDocument()
    root = doc.createElement('resourceMetadata')
    doc.appendChild(root)
    assert m.writeMetadataXml(root, doc)
    assert root.attribute('extra') == 'yes'
    assert root.firstChildElement('title').text() == 'Rivers & <lakes>'

    back = RecordingMetadata()
    assert back.readMetadataXml(root)
    assert back.equals(m)
    assert back.calls == ['read'] and m.calls == ['write']
    # the native validator reads the fields of the Python object itself
    ok, results = VlmNativeMetadataBaseValidator().validate(m)
    assert ok, [(r.section, r.note) for r in results]


def test_library_calls_reach_python_reimplementations():
    m = fill_common(RecordingMetadata())
    text = VlmMetadataProbe.writeXml(m)
    assert 'extra="yes"' in text and '<identifier>id-1</identifier>' in text
    back = RecordingMetadata()
    assert VlmMetadataProbe.readXml(back, text) and back.equals(m)
    clone = VlmMetadataProbe.clone(m)
    assert type(clone) is RecordingMetadata and clone.equals(m)
    assert m.calls == ['write', 'clone'] and back.calls == ['read']
    del m
    # the clone made in Python outlives its source and is owned by its new holder
    assert clone.title() == 'Rivers & <lakes>'


def test_library_call_of_a_missing_clone_gives_none(excepthook):
    assert VlmMetadataProbe.clone(PlainMetadata()) is None


class LayerMetadataSubclass(VlmLayerMetadata):
    def writeMetadataXml(self, element, document):
        element.setAttribute('python', '1')
        return VlmLayerMetadata.writeMetadataXml(self, element, document)


def test_layer_metadata_subclass_is_reached_and_reaches_its_base():
    m = LayerMetadataSubclass()
    m.setFees('f')
    text = VlmMetadataProbe.writeXml(m)
    assert 'python="1"' in text and '<fees>f</fees>' in text
    assert type(VlmMetadataProbe.clone(m)) is VlmLayerMetadata


def test_keywords_and_categories():
    m = PlainMetadata()
    assert m.keywords('v') == []
    m.addKeywords('v', ['a'])
    m.addKeywords('v', ['b'])
    m.addKeywords('w', ['c', 'd'])
    assert m.keywords('v') == ['b'] and m.keywords() == {'v': ['b'], 'w': ['c', 'd']}
    assert m.keywordVocabularies() == ['v', 'w']
    m.setCategories(['x'])
    assert m.keywords('gmd:topicCategory') == ['x'] and m.categories() == ['x']
    assert m.removeKeywords('v') is True and m.removeKeywords('v') is False
    assert m.keywordVocabularies() == ['gmd:topicCategory', 'w']
    m.setKeywords({'z': ['1']})
    assert m.keywords() == {'z': ['1']} and m.categories() == []


def test_lists_append_and_replace():
    m = PlainMetadata()
    m.addHistoryItem('a')
    m.addHistoryItem('b')
    assert m.history() == ['a', 'b']
    m.setHistory(['c'])
    assert m.history() == ['c']
    m.addContact(Contact('x'))
    m.addContact(Contact('y'))
    assert [c.name for c in m.contacts()] == ['x', 'y']
    m.setLinks([Link('l')])
    m.addLink(Link('k'))
    assert [link.name for link in m.links()] == ['l', 'k']
    # returned lists are copies
    m.contacts()[0].name = 'changed'
    assert m.contacts()[0].name == 'x'


def test_value_class_constructors_and_attributes():
    link = Link('n', 't', 'u')
    assert (link.name, link.type, link.url) == ('n', 't', 'u')
    assert (link.description, link.format, link.mimeType, link.size) == ('', '', '', '')
    a = Address(city='C')
    assert (a.type, a.address, a.city, a.administrativeArea, a.postalCode, a.country) == ('', '', 'C', '', '', '')
    c = Contact('n')
    c.addresses.append(a)
    assert c.addresses == []
    c.addresses = [a]
    a.city = 'D'
    assert c.addresses[0].city == 'C'
    with pytest.raises(TypeError):
        c.name = 1
    with pytest.raises(TypeError):
        Address(Address(), 'x')
    assert Contact(c) == c and Link(link) == link


@pytest.mark.parametrize('make, change', [
    (lambda: Address('t', 'a', 'c', 'r', 'p', 'k'), lambda o: setattr(o, 'postalCode', 'q')),
    (lambda: Contact('n'), lambda o: setattr(o, 'role', 'owner')),
    (lambda: Link('n', 't', 'u'), lambda o: setattr(o, 'size', '1')),
])
def test_value_class_equality(make, change):
    a, b = make(), make()
    assert a == b and not (a != b)
    change(b)
    assert a != b and not (a == b)
    assert (a == 1) is False and (a != 1) is True


def test_subclass_convertor_gives_specific_types():
    assert type(VlmLayerMetadata().clone()) is VlmLayerMetadata
    assert type(VlmProjectMetadata().clone()) is VlmProjectMetadata
    # a Python clone comes back as itself
    m = RecordingMetadata()
    assert type(m.clone()) is RecordingMetadata
