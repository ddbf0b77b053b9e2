import pytest
from PyQt5.QtXml import QDomDocument

from velm._core import (VlmError, VlmErrorMessage, VlmFileUtils, VlmHtmlUtils,
                        VlmStringReplacement, VlmStringReplacementCollection, VlmStringUtils,
                        VlmXmlUtils)


def test_error_message_fields():
    m = VlmErrorMessage('text')
    assert (m.message(), m.tag(), m.file(), m.function(), m.line()) == ('text', '', '', '', 0)
    m = VlmErrorMessage('m', tag='t', file='f.cpp', function='fn', line=7)
    assert (m.message(), m.tag(), m.file(), m.function(), m.line()) == ('m', 't', 'f.cpp', 'fn', 7)
    assert VlmErrorMessage(m).line() == 7
    assert VlmErrorMessage().message() == ''
    assert VlmErrorMessage.Text == 0 and VlmErrorMessage.Html == 1


def test_error_chain_and_formats():
    e = VlmError()
    assert e.isEmpty()
    e.append('low level cause', 'GDAL')
    assert not e.isEmpty()
    e.append(VlmErrorMessage('context', 'Layer'))
    assert e.summary() == 'low level cause'
    text = e.message(VlmErrorMessage.Text)
    assert text.index('low level cause') < text.index('context')
    assert '<' not in text
    assert '<' in e.message() and 'context' in e.message()
    assert repr(e) == '<VlmError: %s>' % text
    messages = e.messageList()
    assert [(m.message(), m.tag()) for m in messages] == [('low level cause', 'GDAL'), ('context', 'Layer')]
    assert all(isinstance(m, VlmErrorMessage) for m in messages)
    assert VlmError().messageList() == []
    copy = VlmError(e)
    e.clear()
    assert e.isEmpty() and not copy.isEmpty()


def test_error_repr_keeps_place_markers():
    e = VlmError('value %1 and %2', 'tag')
    assert repr(e) == '<VlmError: %s>' % e.message(VlmErrorMessage.Text)
    assert '%1 and %2' in repr(e)


def test_error_bad_arguments():
    with pytest.raises(TypeError):
        VlmError('only message')
    with pytest.raises(TypeError):
        VlmError().append(5)


def test_capitalization_values():
    assert VlmStringUtils.TitleCase == 1004
    assert VlmStringUtils.Capitalization.ForceFirstLetterToCapital == 4
    assert [VlmStringUtils.MixedCase, VlmStringUtils.AllUppercase, VlmStringUtils.AllLowercase] == [0, 1, 2]


@pytest.mark.parametrize('cap, expected', [
    (VlmStringUtils.AllUppercase, 'THE CAT OF ROME'),
    (VlmStringUtils.AllLowercase, 'the cat of rome'),
    (VlmStringUtils.ForceFirstLetterToCapital, 'The Cat Of Rome'),
    (VlmStringUtils.TitleCase, 'The Cat of Rome'),
    (VlmStringUtils.MixedCase, 'the cAt of Rome'),
])
def test_capitalize(cap, expected):
    source = 'the cAt of Rome' if cap == VlmStringUtils.MixedCase else 'the cat of rome'
    assert VlmStringUtils.capitalize(source, cap) == expected


def test_distances():
    assert VlmStringUtils.levenshteinDistance('kitten', 'sitting') == 3
    assert VlmStringUtils.levenshteinDistance('ABC', 'abc') == 0
    assert VlmStringUtils.levenshteinDistance('ABC', 'abc', True) == 3
    assert VlmStringUtils.hammingDistance('abc', 'abcd') == -1
    assert VlmStringUtils.hammingDistance('karolin', 'kathrin') == 3
    assert VlmStringUtils.hammingDistance(string1='A', string2='a', caseSensitive=True) == 1
    assert VlmStringUtils.longestCommonSubstring('xxABCDyy', 'zzabcdw') == 'ABCD'
    assert VlmStringUtils.longestCommonSubstring('xxABCDyy', 'zzabcdw', True) == ''


@pytest.mark.parametrize('word, code', [('Robert', 'R163'), ('Rupert', 'R163'),
                                        ('Tymczak', 'T522'), ('Ashcraft', 'A261'), ('', '')])
def test_soundex(word, code):
    assert VlmStringUtils.soundex(word) == code


def test_insert_links_and_encoding():
    text, found = VlmStringUtils.insertLinks('see www.example.com or mail me@example.org')
    assert found is True
    assert '<a href="http://www.example.com">www.example.com</a>' in text
    assert 'mailto:me@example.org' in text
    assert VlmStringUtils.insertLinks('nothing here') == ('nothing here', False)
    assert VlmStringUtils.ampersandEncode('a<b & "c"') == 'a&lt;b &amp; &quot;c&quot;'


def test_word_wrap():
    assert VlmStringUtils.wordWrap('university of cambridge', 13) == 'university of\ncambridge'
    assert VlmStringUtils.wordWrap('university of cambridge', 12, False) == 'university of\ncambridge'
    assert VlmStringUtils.wordWrap('a;b;c', 1, True, ';') == 'a\nb\nc'
    # extreme lengths wrap at every delimiter or never, without overflowing
    assert VlmStringUtils.wordWrap('a b c', 2 ** 31 - 1) == 'a b c'
    assert VlmStringUtils.wordWrap('a b c', -2 ** 31, False) == 'a b c'


def test_string_replacement():
    r = VlmStringReplacement('cat', 'dog')
    assert (r.match(), r.replacement(), r.caseSensitive(), r.wholeWordOnly()) == ('cat', 'dog', False, False)
    assert r.process('Cat concat') == 'dog condog'
    assert VlmStringReplacement('cat', 'dog', True).process('Cat cat') == 'Cat dog'
    assert VlmStringReplacement('cat', 'd\\1og', False, True).process('cat concat CAT') == 'd\\1og concat d\\1og'
    copy = VlmStringReplacement(VlmStringReplacement('a', 'b', True, True))
    assert copy.wholeWordOnly() and copy.caseSensitive()
    with pytest.raises(TypeError):
        VlmStringReplacement()


def test_string_replacement_equality():
    assert VlmStringReplacement('a', 'b') == VlmStringReplacement('a', 'b')
    assert not VlmStringReplacement('a', 'b') == VlmStringReplacement('a', 'b', True)
    assert not VlmStringReplacement('a', 'b') == VlmStringReplacement('A', 'b')
    assert VlmStringReplacement('a', 'b') != VlmStringReplacement('a', 'b', False, True)
    assert not VlmStringReplacement('a', 'b') == 5
    assert VlmStringReplacement('a', 'b') != 5
    assert not VlmStringReplacement('a', 'b') == None  # noqa: E711


def test_xml_variant_round_trip():
    doc = QDomDocument()
    value = {'a': 1, 'b': 2.5, 'c': 'text', 'd': [1, 'two'], 'e': {'nested': True}}
    elem = VlmXmlUtils.writeVariant(value, doc)
    assert elem.tagName() == 'Option'
    assert VlmXmlUtils.readVariant(elem) == value
    assert VlmXmlUtils.readVariant(element=VlmXmlUtils.writeVariant(None, doc)) is None
    with pytest.raises(TypeError):
        VlmXmlUtils.writeVariant(1, None)
    with pytest.raises(TypeError):
        VlmXmlUtils.readVariant(None)
    assert VlmXmlUtils.readVariant(VlmXmlUtils().writeVariant(7, doc)) == 7


def test_html_bullet_list():
    assert VlmHtmlUtils.buildBulletList(['a', 'b']) == '<ul><li>a</li><li>b</li></ul>'
    assert VlmHtmlUtils.buildBulletList([]) == '<ul></ul>'
    assert VlmHtmlUtils.buildBulletList(values=()) == '<ul></ul>'


def test_file_utils(tmp_path):
    assert VlmFileUtils.representFileSize(100) == '100 B'
    assert 'GB' in VlmFileUtils.representFileSize(3 * 2 ** 31)
    with pytest.raises(TypeError):
        VlmFileUtils.representFileSize('10')
    assert VlmFileUtils.extensionsFromFilter('Images (*.png *.JPG)') == ['png', 'JPG']
    assert VlmFileUtils.addExtensionFromFilter('a.PNG', 'Images (*.png)') == 'a.PNG'
    assert VlmFileUtils.addExtensionFromFilter('a', 'Images (*.png *.jpg)') == 'a.png'
    assert VlmFileUtils.ensureFileNameHasExtension('a.Tif', ['tif', 'tiff']) == 'a.Tif'
    assert VlmFileUtils.ensureFileNameHasExtension('a', ['tif']) == 'a.tif'
    assert VlmFileUtils.stringToSafeFilename('a/b\\c:d?e') == 'a_b_c_d_e'
    deep = tmp_path / 'x' / 'y' / 'z.txt'
    assert VlmFileUtils.findClosestExistingPath(str(deep)) == str(tmp_path)
    assert VlmFileUtils.findClosestExistingPath(str(tmp_path)) == str(tmp_path)
    with pytest.raises(TypeError):
        VlmFileUtils.stringToSafeFilename(5)


def test_string_replacement_properties():
    r = VlmStringReplacement('a', 'b', True, False)
    props = r.properties()
    assert isinstance(props, dict) and all(isinstance(v, str) for v in props.values())
    back = VlmStringReplacement.fromProperties(props)
    assert back == r
    assert VlmStringReplacement.fromProperties(properties={}).match() == ''
    with pytest.raises(TypeError, match="a dict value has type 'int' but 'QString' is expected"):
        VlmStringReplacement.fromProperties({'match': 1})


def test_replacement_collection():
    c = VlmStringReplacementCollection()
    assert c.replacements() == []
    rules = [VlmStringReplacement('cat', 'dog'), VlmStringReplacement('dog', 'bird', False, True)]
    c.setReplacements(rules)
    got = c.replacements()
    got.append(VlmStringReplacement('x', 'y'))
    assert len(c.replacements()) == 2
    assert c.process('a cat') == 'a bird'           # the rules apply in list order
    assert VlmStringReplacementCollection(replacements=iter(rules)).process('cat') == 'bird'
    with pytest.raises(TypeError):
        VlmStringReplacementCollection('ab')
    with pytest.raises(TypeError, match="index 1 has type 'int' but 'VlmStringReplacement' is expected"):
        c.setReplacements([rules[0], 3])
    assert len(c.replacements()) == 2
    doc = QDomDocument()
    elem = doc.createElement('replacements')
    c.writeXml(elem, doc)
    read = VlmStringReplacementCollection()
    read.readXml(elem)
    assert read.replacements() == c.replacements()
    with pytest.raises(TypeError):
        read.readXml(None)
    copy = VlmStringReplacementCollection(c)
    copy.setReplacements([])
    assert len(c.replacements()) == 2


def test_xml_rectangles_and_units_round_trip():
    from PyQt5.QtXml import QDomDocument
    from velm._core import VlmRectangle, VlmUnitTypes
    doc = QDomDocument()
    rect = VlmRectangle(1.5, -2.25, 1e12, 3.0000000000000004)
    elem = VlmXmlUtils.writeRectangle(rect, doc)
    back = VlmXmlUtils.readRectangle(elem)
    assert back == rect and back is not rect
    back.setXMinimum(100)
    assert VlmXmlUtils.readRectangle(elem) == rect
    with pytest.raises(TypeError):
        VlmXmlUtils.writeRectangle(rect, None)
    for unit in (VlmUnitTypes.DistanceMeters, VlmUnitTypes.DistanceFeet,
                 VlmUnitTypes.DistanceDegrees):
        e = VlmXmlUtils.writeMapUnits(unit, doc)
        assert VlmXmlUtils.readMapUnits(e) == unit
        assert isinstance(VlmXmlUtils.readMapUnits(element=e), VlmUnitTypes.DistanceUnit)
    junk = doc.createElement("units")
    junk.appendChild(doc.createTextNode("parsecs"))
    assert VlmXmlUtils.readMapUnits(junk) == VlmUnitTypes.DistanceUnknownUnit
