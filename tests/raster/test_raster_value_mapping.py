"""Min/max origins, raster transparency and contrast enhancement: the values that map band
values to display values, their text and XML forms, and Python enhancement functions that the
library calls."""

import gc

import pytest
from PyQt5.QtXml import QDomDocument

from velm._core import (Velm, VlmClipToMinMaxEnhancement, VlmContrastEnhancement, VlmContrastEnhancementFunction,
                        VlmLinearMinMaxEnhancement, VlmLinearMinMaxEnhancementWithClip, VlmRasterMinMaxOrigin,
                        VlmRasterTransparency, VlmSingleBandGrayRenderer)

O = VlmRasterMinMaxOrigin
CE = VlmContrastEnhancement
T = VlmRasterTransparency


def xml_round_trip(obj, new, direct=False):
    """Writes obj under a root element and reads it back into new(): from the root itself when
    obj writes its children directly (direct), else from the element it wrote."""
    doc = QDomDocument()
    root = doc.createElement('root')
    doc.appendChild(root)
    obj.writeXml(doc, root)
    text = doc.toString()
    doc2 = QDomDocument()
    assert doc2.setContent(text)
    copy = new()
    root2 = doc2.documentElement()
    copy.readXml(root2 if direct else root2.firstChildElement())
    return copy, text


def test_min_max_origin_constants_and_enumerations():
    assert (O.CUMULATIVE_CUT_LOWER, O.CUMULATIVE_CUT_UPPER, O.DEFAULT_STDDEV_FACTOR) == (0.02, 0.98, 2.0)
    with pytest.raises(AttributeError):
        O().CUMULATIVE_CUT_LOWER = 0.5
    assert [int(getattr(O, n)) for n in ('None_', 'MinMax', 'StdDev', 'CumulativeCut')] == [0, 1, 2, 3]
    assert O.MinMax == 1 and isinstance(O.MinMax, O.Limits)


def test_min_max_origin_fields_copy_compare_and_xml():
    o = O()
    o.setLimits(O.CumulativeCut)
    o.setExtent(O.UpdatedCanvas)
    o.setStatAccuracy(O.Exact)
    o.setCumulativeCutLower(1.5)           # stored unchanged, no range check
    o.setCumulativeCutUpper(0.9)
    o.setStdDevFactor(-3.0)
    assert (o.cumulativeCutLower(), o.stdDevFactor()) == (1.5, -3.0)
    c = O(o)
    assert c == o and not (c != o)
    c.setStdDevFactor(1.0)
    assert c != o and not (c == o)
    assert (o == 5) is False and (o != 5) is True
    back, text = xml_round_trip(o, O)
    assert back == o and 'minMaxOrigin' in text


@pytest.mark.parametrize('members,to_text,from_text', [
    ((O.None_, O.MinMax, O.StdDev, O.CumulativeCut), O.limitsString, O.limitsFromString),
    ((O.WholeRaster, O.CurrentCanvas, O.UpdatedCanvas), O.extentString, O.extentFromString),
    ((O.Exact, O.Estimated), O.statAccuracyString, O.statAccuracyFromString),
])
def test_min_max_origin_text_forms_round_trip(members, to_text, from_text):
    texts = [to_text(m) for m in members]
    assert len(set(texts)) == len(texts)
    assert [from_text(t) for t in texts] == list(members)


def test_transparency_records_and_lists():
    t = T()
    assert t.transparentSingleValuePixelList() == [] and t.transparentThreeValuePixelList() == [] and t.isEmpty()
    p = T.TransparentSingleValuePixel()
    assert (p.min, p.max, p.percentTransparent) == (0.0, 0.0, 0.0)
    p.min = 5
    assert p.min == 5.0 and isinstance(p.min, float)
    with pytest.raises(TypeError):
        p.min = 'x'
    assert p.min == 5.0
    p.max, p.percentTransparent = 10, 50
    q = T.TransparentSingleValuePixel(p)
    t.setTransparentSingleValuePixelList((p, q))
    back = t.transparentSingleValuePixelList()
    assert len(back) == 2 and back[0] is not p and (back[1].min, back[1].max, back[1].percentTransparent) == (5, 10, 50)
    back[0].min = 99                         # a copy: the transparency keeps its entry
    assert t.transparentSingleValuePixelList()[0].min == 5
    with pytest.raises(TypeError):
        t.setTransparentSingleValuePixelList('ab')
    with pytest.raises(TypeError, match="index 1 has type 'int' but 'VlmRasterTransparency::TransparentSingleValuePixel' is expected"):
        t.setTransparentSingleValuePixelList([p, 3])
    assert len(t.transparentSingleValuePixelList()) == 2


def test_transparency_alpha_and_xml():
    t = T()
    p = T.TransparentSingleValuePixel()
    p.min, p.max, p.percentTransparent = 10, 20, 50
    t.setTransparentSingleValuePixelList([p])
    assert t.alphaValue(15) == 128 and t.alphaValue(15, 100) == 50
    assert t.alphaValue(25) == 255 and t.alphaValue(9.99, 200) == 200
    rgb = T.TransparentThreeValuePixel()
    rgb.red, rgb.green, rgb.blue, rgb.percentTransparent = 1, 2, 3, 100
    t.setTransparentThreeValuePixelList([rgb])
    assert t.alphaValue(1, 2, 3) == 0 and t.alphaValue(1, 2, 4) == 255
    back, _ = xml_round_trip(t, T)
    assert [(e.min, e.max, e.percentTransparent) for e in back.transparentSingleValuePixelList()] == [(10, 20, 50)]
    assert [(e.red, e.blue) for e in back.transparentThreeValuePixelList()] == [(1, 3)]
    t.initializeTransparentPixelList(7)
    assert t.alphaValue(7) == 0 and t.transparentThreeValuePixelList() == []
    t.initializeTransparentPixelList(1, 2, 3)
    assert t.transparentSingleValuePixelList() == [] and t.alphaValue(1, 2, 3) == 0


def test_contrast_enhancement_construction_and_limits():
    ce = CE()
    assert ce.contrastEnhancementAlgorithm() == CE.NoEnhancement
    assert (ce.minimumValue(), ce.maximumValue()) == (0, 255)
    assert CE(datatype=Velm.DataType.Int16).minimumValue() == -32768
    copy = CE(ce=CE(Velm.DataType.UInt16))
    assert copy.maximumValue() == 65535
    with pytest.raises(TypeError):
        CE(None)
    assert CE.maximumValuePossible(Velm.DataType.Byte) == 255
    assert CE.minimumValuePossible(Velm.DataType.Int32) == -2147483648
    with pytest.raises(TypeError):
        CE.maximumValuePossible(dataType=Velm.DataType.Byte)
    for a in (CE.NoEnhancement, CE.StretchToMinimumMaximum, CE.StretchAndClipToMinimumMaximum, CE.ClipToMinimumMaximum, CE.UserDefinedEnhancement):
        assert CE.contrastEnhancementAlgorithmFromString(CE.contrastEnhancementAlgorithmString(a)) == a


@pytest.mark.parametrize('algorithm,value,expected', [
    (CE.StretchToMinimumMaximum, 150, 127),
    (CE.StretchToMinimumMaximum, 90, 0),          # below the range: the lowest display value
    (CE.StretchToMinimumMaximum, 250, 255),
    (CE.StretchAndClipToMinimumMaximum, 90, -1),  # clipped: not drawn
    (CE.StretchAndClipToMinimumMaximum, 200, 255),
    (CE.ClipToMinimumMaximum, 150, 150),          # inside: unstretched
    (CE.ClipToMinimumMaximum, 201, -1),
    (CE.NoEnhancement, 90, 90),
])
def test_contrast_enhancement_algorithms(algorithm, value, expected):
    for table in (True, False):                   # through the lookup table and without it
        ce = CE(Velm.DataType.Byte)
        ce.setMinimumValue(100)
        ce.setMaximumValue(200)
        ce.setContrastEnhancementAlgorithm(algorithm, table)
        assert ce.enhanceContrast(value) == expected
        assert ce.isValueInDisplayableRange(value) == (expected != -1)


def test_contrast_enhancement_float_band_and_xml():
    ce = CE(Velm.DataType.Float32)
    ce.setMinimumValue(-1.5)
    ce.setMaximumValue(0.5)
    ce.setContrastEnhancementAlgorithm(CE.StretchToMinimumMaximum)
    assert ce.enhanceContrast(-0.5) == 127
    back, text = xml_round_trip(ce, lambda: CE(Velm.DataType.Float32), direct=True)
    assert 'StretchToMinimumMaximum' in text
    assert (back.minimumValue(), back.maximumValue(), back.contrastEnhancementAlgorithm()) == (-1.5, 0.5, CE.StretchToMinimumMaximum)


def test_enhancement_functions_construction_and_base_calls():
    f = VlmLinearMinMaxEnhancement(Velm.DataType.Byte, 0, 100)
    assert f.enhance(50) == 127 and f.minimumValue() == 0 and f.maximumValue() == 100
    with pytest.raises(TypeError):
        VlmLinearMinMaxEnhancement(dataType=Velm.DataType.Byte, minimumValue=0, maximumValue=1)
    assert VlmContrastEnhancementFunction(f=f).maximumValue() == 100
    assert VlmLinearMinMaxEnhancementWithClip(VlmLinearMinMaxEnhancementWithClip(Velm.DataType.Byte, 10, 20)).minimumValue() == 10
    assert not VlmClipToMinMaxEnhancement(Velm.DataType.Byte, 10, 20).isValueInDisplayableRange(21)

    class Halved(VlmLinearMinMaxEnhancement):
        def enhance(self, value):
            return VlmLinearMinMaxEnhancement.enhance(self, value) // 2

    assert Halved(Velm.DataType.Byte, 0, 100).enhance(100) == 127


def test_python_function_is_called_by_the_library_and_kept_alive():
    calls = []

    class Steps(VlmContrastEnhancementFunction):
        def enhance(self, value):
            calls.append(value)
            return 0 if value < 50 else 255

        def isValueInDisplayableRange(self, value):
            return value != 13

    ce = CE(Velm.DataType.Byte)
    f = Steps(Velm.DataType.Byte, 0, 255)
    ce.setContrastEnhancementFunction(f)
    del f
    gc.collect()
    assert ce.contrastEnhancementAlgorithm() == CE.UserDefinedEnhancement
    assert [ce.enhanceContrast(v) for v in (10, 60)] == [0, 255] and calls == [10, 60]
    assert not ce.isValueInDisplayableRange(13)
    # Handing the function to a second enhancement would free it twice.
    g = Steps(Velm.DataType.Byte, 0, 255)
    ce.setContrastEnhancementFunction(g)
    with pytest.raises(ValueError):
        CE().setContrastEnhancementFunction(g)
    # Replacing the function deletes the old one; its wrapper then reports that.
    ce.setContrastEnhancementAlgorithm(CE.StretchToMinimumMaximum)
    with pytest.raises(RuntimeError):
        g.minimumValue()


def test_failing_python_function_gives_the_library_its_failure_values(excepthook):
    class Broken(VlmContrastEnhancementFunction):
        def enhance(self, value):
            raise ValueError('no')

        def isValueInDisplayableRange(self, value):
            return 'yes'

    ce = CE(Velm.DataType.Float32)
    ce.setContrastEnhancementFunction(Broken(Velm.DataType.Float32, 0, 1))
    assert ce.enhanceContrast(0.5) == 0
    assert ce.isValueInDisplayableRange(0.5) is False
    assert [t for t, _ in excepthook] == [ValueError, TypeError]


def test_gray_renderer_owns_its_enhancement():
    r = VlmSingleBandGrayRenderer(None, 1)
    ce = CE(Velm.DataType.Byte)
    r.setContrastEnhancement(ce)
    assert r.contrastEnhancement() is ce
    with pytest.raises(ValueError):
        VlmSingleBandGrayRenderer(None, 1).setContrastEnhancement(ce)
    r.setContrastEnhancement(None)
    assert r.contrastEnhancement() is None
