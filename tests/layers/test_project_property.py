import gc

import pytest
from PyQt5 import sip
from PyQt5.QtCore import QVariant
from PyQt5.QtXml import QDomDocument

from velm._core import VlmProjectProperty, VlmProjectPropertyKey, VlmProjectPropertyValue


def test_node_kinds():
    with pytest.raises(TypeError):
        VlmProjectProperty()
    key = VlmProjectPropertyKey()
    assert key.name() == '' and key.count() == 0 and key.isEmpty()
    assert key.isKey() and not key.isValue()
    value = VlmProjectPropertyValue(3)
    assert value.isValue() and not value.isKey() and value.isLeaf() and value.value() == 3
    empty = VlmProjectPropertyValue().value()
    assert empty is None or (isinstance(empty, QVariant) and not empty.isValid())
    assert VlmProjectPropertyValue(value='v').value() == 'v'
    with pytest.raises(TypeError, match='abstract'):
        VlmProjectProperty.isKey(value)


def test_children_are_replaced_found_and_removed():
    key = VlmProjectPropertyKey(name='root')
    first = key.addKey('a')
    second = key.addKey('a')
    assert key.count() == 1 and key.find('a') is second and second.name() == 'a'
    with pytest.raises(RuntimeError):
        first.name()  # deleted by its parent: the Python object knows
    v = key.setValue('a', 1)
    assert key.count() == 1 and key.find('a') is v and v.value() == 1
    with pytest.raises(RuntimeError):
        second.count()
    assert key.find('missing') is None
    key.removeKey('missing')
    key.removeKey(keyName='a')
    assert key.isEmpty()
    with pytest.raises(RuntimeError):
        v.value()


def test_own_value_follows_the_name():
    key = VlmProjectPropertyKey('k')
    assert not key.isLeaf()
    key.setValue(5)
    assert key.find('k').value() == 5 and key.value() == 5
    assert key.isLeaf()  # a key holding nothing but its own value
    key.setName('m')
    key.setValue(6)
    assert key.count() == 2 and key.find('k').value() == 5 and key.find('m').value() == 6
    assert key.value() == 6 and not key.isLeaf()


def test_clear_calls_a_python_clear_keys():
    class Tracking(VlmProjectPropertyKey):
        calls = 0

        def clearKeys(self):
            Tracking.calls += 1
            VlmProjectPropertyKey.clearKeys(self)

    key = Tracking('named')
    key.addKey('a').addKey('b')
    key.setValue('v', 'x')
    key.clear()
    assert key.name() == '' and key.isEmpty() and Tracking.calls == 1


def test_children_keep_their_key_and_die_with_it():
    # A child that a key handed out keeps the key alive; the key's own deletion (through its
    # parent, or a removal) detaches the children with it.
    key = VlmProjectPropertyKey('k')
    child = key.addKey('c')
    grandchild = child.setValue('v', 1)
    del key
    gc.collect()
    assert child.isKey() and grandchild.value() == 1
    root = VlmProjectPropertyKey('r')
    child = root.addKey('c')
    grandchild = child.setValue('v', 1)
    root.removeKey('c')
    for node in (child, grandchild):
        with pytest.raises(RuntimeError):
            node.isKey()


def test_copies_hold_their_own_children():
    key = VlmProjectPropertyKey('k')
    key.setValue('v', 'one')
    key.addKey('sub').setValue('x', 'deep')
    copy = VlmProjectPropertyKey(key)
    key.setValue('v', 'two')
    key.removeKey('sub')
    del key
    gc.collect()
    assert copy.find('v').value() == 'one' and copy.find('sub').isKey()
    doc = QDomDocument()
    top = doc.createElement('velm')
    assert copy.writeXml('k', top, doc)
    assert top.firstChildElement('k').firstChildElement('sub').firstChildElement('x').text() == 'deep'


def tree():
    root = VlmProjectPropertyKey('properties')
    paths = root.addKey('Paths')
    paths.setValue('Absolute', False)
    units = root.addKey('Units')
    units.setValue('count', 12)
    units.setValue('big', 2 ** 40)
    units.setValue('ratio', 0.1)
    units.setValue('names', ['a', 'b c', 'ü'])
    units.setValue('title', 'Spaces & <markup>')
    units.setValue('nothing', None)
    units.setValue('mixed', [1, 'two', 3.5])
    return root


def test_xml_round_trip_through_a_new_document():
    doc = QDomDocument()
    top = doc.createElement('velm')
    doc.appendChild(top)
    assert tree().writeXml('properties', top, doc)
    text = doc.toString()

    # read back with an independent parser: the element tree is there
    parsed = QDomDocument()
    assert parsed.setContent(text)[0]
    units = parsed.documentElement().firstChildElement('properties').firstChildElement('Units')
    assert units.firstChildElement('count').attribute('type') == 'int'
    assert units.firstChildElement('count').text() == '12'
    names = units.firstChildElement('names')
    assert names.childNodes().count() == 3

    back = VlmProjectPropertyKey('properties')
    assert back.readXml(parsed.documentElement().firstChildElement('properties'))
    found = back.find('Units')
    assert type(found) is VlmProjectProperty and found.isKey()  # typed as the base class
    u = sip.cast(found, VlmProjectPropertyKey)
    assert u.find('count').value() == 12 and u.find('big').value() == 2 ** 40
    assert u.find('ratio').value() == 0.1
    assert u.find('names').value() == ['a', 'b c', 'ü']
    assert u.find('mixed').value() == [1, 'two', 3.5]
    assert u.find('title').value() == 'Spaces & <markup>'
    nothing = u.find('nothing').value()
    assert nothing is None or not nothing.isValid()
    assert sip.cast(back.find('Paths'), VlmProjectPropertyKey).find('Absolute').value() is False
    entries, subkeys = ['kept'], []
    u.entryList(entries)
    back.subkeyList(entries=subkeys)
    assert entries[0] == 'kept' and sorted(entries[1:]) == sorted(
        ['count', 'big', 'ratio', 'names', 'mixed', 'title', 'nothing'])
    assert sorted(subkeys) == ['Paths', 'Units']
    assert u.entryList(('a tuple',)) is None  # any iterable is accepted


def test_invalid_tag_names_are_refused():
    doc = QDomDocument()
    top = doc.createElement('velm')
    key = VlmProjectPropertyKey('k')
    key.setValue('has space', 1)
    assert key.writeXml('k', top, doc) is False
    assert VlmProjectPropertyValue(1).writeXml('1bad', top, doc) is False
    assert VlmProjectPropertyValue(1).writeXml('good', top, doc) is True


def test_a_reimplementation_reaches_its_base():
    class Shouting(VlmProjectPropertyValue):
        def writeXml(self, nodeName, element, document):
            element.setAttribute('seen', nodeName)
            return VlmProjectPropertyValue.writeXml(self, nodeName.upper(), element, document)

    doc = QDomDocument()
    top = doc.createElement('velm')
    assert Shouting('x').writeXml('name', top, doc)
    assert top.attribute('seen') == 'name' and not top.firstChildElement('NAME').isNull()
    tree().dump(2 ** 31 - 1)  # a huge indentation is bounded, not allocated
