"""Label settings, the labeling interface with simple and rule-based labelings, the engine
settings and the label position records."""

import gc

import pytest
from PyQt5.QtCore import QRectF
from PyQt5.QtGui import QColor, QFont
from PyQt5.QtXml import QDomDocument

from velm._core import (VlmAbstractVectorLayerLabeling, VlmExpression, VlmLabelCandidate,
                        VlmLabelingEngineSettings, VlmLabelingResults, VlmLabelPosition,
                        VlmLabelSearchTree, VlmMapToPixel, VlmMapUnitScale, VlmPalLabeling,
                        VlmPalLayerSettings, VlmPointXY, VlmProject, VlmProperty,
                        VlmPropertyDefinition, VlmReadWriteContext, VlmRectangle,
                        VlmRuleBasedLabeling, VlmTextFormat, VlmUnitTypes, VlmVectorLayer,
                        VlmVectorLayerSimpleLabeling, VlmFeature)


def xml_roundtrip(write, read):
    doc = QDomDocument()
    elem = write(doc)
    doc.appendChild(elem)
    doc2 = QDomDocument()
    assert doc2.setContent(doc.toString())
    return read(doc2.documentElement())


# --- label settings -------------------------------------------------------------------------

def test_property_keys_skip_the_unused_values():
    P = VlmPalLayerSettings.Property
    assert (P.AutoWrapLength, P.OffsetXY, P.OffsetUnits, P.MaximumScale) == (101, 78, 80, 98)
    values = {int(v) for v in vars(VlmPalLayerSettings).values() if isinstance(v, P)}
    assert len(values) == 99 and not values & {79, 99, 100}
    defs = VlmPalLayerSettings.propertyDefinitions()
    assert set(defs) == values and all(isinstance(d, VlmPropertyDefinition) for d in defs.values())


def test_placement_flags_are_unsigned():
    s = VlmPalLayerSettings()
    s.placementFlags = VlmPalLayerSettings.OnLine | VlmPalLayerSettings.AboveLine
    assert s.placementFlags == 3
    with pytest.raises((OverflowError, TypeError, ValueError)):
        s.placementFlags = -1
    assert s.placementFlags == 3


def test_views_copies_and_none():
    s = VlmPalLayerSettings()
    s.distMapUnitScale.minScale = 250
    assert s.distMapUnitScale.minScale == 250
    f = s.format()
    f.setSize(42)
    assert s.format().size() != 42
    s.setFormat(f)
    assert s.format().size() == 42
    for name in ("fieldName", "wrapChar", "previewBkgrdColor", "distMapUnitScale"):
        with pytest.raises(TypeError):
            setattr(s, name, None)
    s.previewBkgrdColor = QColor(1, 2, 3)
    assert s.previewBkgrdColor == QColor(1, 2, 3)
    feat = VlmFeature()
    s.mCurFeat = feat
    assert s.mCurFeat is not None
    s.mCurFeat = None
    s.xform = None
    assert s.mCurFeat is None and s.xform is None
    c = VlmPalLayerSettings(s)
    c.fieldName = "other"
    c.distMapUnitScale.minScale = 1
    assert s.fieldName == "" and s.distMapUnitScale.minScale == 250
    s.dataDefinedProperties().setProperty(VlmPalLayerSettings.Size, VlmProperty.fromValue(30))
    assert s.dataDefinedProperties().isActive(VlmPalLayerSettings.Size)


def test_label_expression():
    s = VlmPalLayerSettings()
    assert s.getLabelExpression() is None
    s.fieldName = "upper(\"name\")"
    s.isExpression = True
    e = s.getLabelExpression()
    assert isinstance(e, VlmExpression) and e.expression() == 'upper("name")'


def test_settings_xml_round_trip():
    s = VlmPalLayerSettings()
    s.fieldName = "name"
    s.placement = VlmPalLayerSettings.Curved
    s.placementFlags = VlmPalLayerSettings.BelowLine
    s.dist = 2.5
    s.priority = 8
    s.scaleVisibility = True
    s.minimumScale = 50000
    s.wrapChar = "|"
    s.obstacle = False
    fmt = s.format()
    fmt.setSize(17)
    fmt.buffer().setEnabled(True)
    s.setFormat(fmt)
    s.dataDefinedProperties().setProperty(VlmPalLayerSettings.Color, VlmProperty.fromExpression("'red'"))
    ctx = VlmReadWriteContext()

    def read(elem):
        out = VlmPalLayerSettings()
        out.readXml(elem, ctx)
        return out
    out = xml_roundtrip(lambda doc: s.writeXml(doc, ctx), read)
    assert (out.fieldName, out.placement, out.placementFlags, out.dist, out.priority) == \
        ("name", VlmPalLayerSettings.Curved, 4, 2.5, 8)
    assert out.scaleVisibility and out.minimumScale == 50000 and out.wrapChar == "|" and not out.obstacle
    assert out.format().size() == 17 and out.format().buffer().enabled()
    assert out.dataDefinedProperties().property(VlmPalLayerSettings.Color).expressionString() == "'red'"


@pytest.mark.parametrize("text, wrap, length, use_max, expected", [
    ("a b c", "", 0, True, ["a b c"]),
    ("one|two\nthree", "|", 0, True, ["one", "two", "three"]),
    ("the quick brown fox", "", 9, True, ["the quick", "brown fox"]),
    ("the quick brown fox", "", 5, False, ["the quick", "brown", "fox"]),
    # Chinese and Japanese break between ideographs, never before closing punctuation
    ("中华人民共和国北京市海淀区中关村大街", "", 10, True, ["中华人民共和国北京市", "海淀区中关村大街"]),
    ("東京都は日本の首都です。", "", 5, True, ["東京都は日", "本の首都で", "す。"]),
    ("中华人民共和国北京市", "", 4, False, ["中华人民", "共和国北", "京市"]),
    # a wrapped line ends without the spaces it was broken at, and starts without them
    ("a  b c", "", 3, True, ["a", "b c"]),
    ("  the quick brown fox", "", 9, True, ["the quick", "brown fox"]),
    (" Paris", "", 3, True, ["Paris"]),
    (" Paris", "", 3, False, ["Paris"]),
    # text with spaces breaks at its spaces, never inside a word
    ("see www.example.com/path/to/page", "", 18, True, ["see", "www.example.com/path/to/page"]),
    ("Exit A1/B2 Ring", "", 8, True, ["Exit", "A1/B2", "Ring"]),
    ("a|b|c|d", "", 4, True, ["a|b|c|d"]),
    ("서울 특별시 종로구", "", 5, True, ["서울", "특별시", "종로구"]),
    # ... but after a hyphen, and between ideographs next to Latin words
    ("well-known place", "", 6, True, ["well-", "known", "place"]),
    ("Hello 世界和平万岁", "", 8, True, ["Hello 世界", "和平万岁"]),
    # after a tab or a zero-width space, which a line drops where it breaks and keeps within it
    ("Links\tRechts\tMitte", "", 6, True, ["Links", "Rechts", "Mitte"]),
    ("Zeile\u200bnummer\u200bzwei", "", 8, True, ["Zeile", "nummer", "zwei"]),
    ("ab\u200bcd\u200befghij", "", 6, True, ["ab\u200bcd", "efghij"]),
    # after an en dash and an em dash, not before it
    ("Paris\u2013Lyon\u2013Nice", "", 8, True, ["Paris\u2013", "Lyon\u2013", "Nice"]),
    ("Wort\u2014Wort\u2014Wort", "", 6, True, ["Wort\u2014", "Wort\u2014", "Wort"]),
    # at a soft hyphen, which shows a hyphen where the line breaks and stays hidden elsewhere:
    # within a line, at the end of the text, before the spaces the line breaks at
    ("Donau\u00addampf\u00adschiff", "", 8, True, ["Donau-", "dampf-", "schiff"]),
    ("Ab\u00adcd Ef\u00adgh\u00adij", "", 5, True, ["Ab\u00adcd", "Ef-", "gh\u00adij"]),
    ("Donau\u00addampf\u00ad", "", 3, False, ["Donau-", "dampf\u00ad"]),
    ("ab\u00ad cd", "", 3, True, ["ab\u00ad", "cd"]),
    # a soft hyphen right after a hyphen or a dash: the line ends with that one alone
    ("Baden-\u00adW\u00fcrttemberg", "", 6, True, ["Baden-", "W\u00fcrttemberg"]),
    ("Nord-\u00adPas-\u00adde-\u00adCalais", "", 3, False, ["Nord-", "Pas-", "de-", "Calais"]),
    ("Paris\u2013\u00adLyon \u2010\u00ad\u00adx", "", 5, False, ["Paris\u2013", "Lyon \u2010", "x"]),
    ("Baden-\u00adW\u00fcrttemberg", "", 30, True, ["Baden-\u00adW\u00fcrttemberg"]),
])
def test_split_to_lines(text, wrap, length, use_max, expected):
    assert VlmPalLabeling.splitToLines(text, wrap, length, use_max) == expected


def test_thai_text_without_spaces_is_wrapped_between_its_words():
    text = "กรุงเทพมหานครอมรรัตนโกสินทร์มหินทรายุธยา"
    lines = VlmPalLabeling.splitToLines(text, "", 10, True)
    if len(lines) == 1:
        # (Qt finds the words of Thai text with libthai's dictionary)
        pytest.skip("Qt finds no line breaks in Thai text here (libthai is missing)")
    assert "".join(lines) == text
    assert all(0 < len(line) <= 12 for line in lines)


def test_graphemes_keep_combining_marks():
    assert VlmPalLabeling.splitToGraphemes("ae\u0301b") == ["a", "e\u0301", "b"]
    assert VlmPalLabeling.staticWillUseLayer(None) is False


# --- the labeling interface -----------------------------------------------------------------

class PyLabeling(VlmAbstractVectorLayerLabeling):
    def __init__(self, kind="python"):
        super().__init__()
        self.kind = kind
        self.saved = 0

    def type(self):
        return self.kind

    def clone(self):
        return PyLabeling(self.kind)

    def save(self, doc, context):
        self.saved += 1
        e = doc.createElement("labeling")
        e.setAttribute("type", self.kind)
        return e

    def settings(self, providerId=""):
        return VlmPalLayerSettings()

    def setSettings(self, settings, providerId=""):
        pass

    def requiresAdvancedEffects(self):
        return False


def test_abstract_labeling_cannot_be_made_and_python_labelings_are_called_back():
    with pytest.raises(TypeError):
        VlmAbstractVectorLayerLabeling()
    layer = VlmVectorLayer("Point", "t", "memory")
    lab = PyLabeling()
    layer.setLabeling(lab)
    del lab
    gc.collect()
    doc = QDomDocument()
    layer.exportNamedStyle(doc)  # the layer saves its labeling through the Python method
    assert layer.labeling().saved == 1
    assert doc.toString().count('type="python"') == 1
    parent = doc.createElement("rule")
    layer.labeling().toSld(parent, {})
    assert parent.firstChild().isComment()
    assert parent.firstChild().toComment().data() == "SE Export for python not implemented yet"
    assert layer.labeling().subProviders() == [""]


def test_simple_labeling_settings_are_copies_and_setters_take_ownership():
    s = VlmPalLayerSettings()
    s.fieldName = "a"
    lab = VlmVectorLayerSimpleLabeling(s)
    got = lab.settings()
    assert got.fieldName == "a" and got is not s
    got.fieldName = "b"
    assert lab.settings().fieldName == "a"
    lab.setSettings(got)
    assert lab.settings().fieldName == "b"
    assert lab.type() == "simple" and lab.subProviders() == [""]
    # the labeling keeps its own copy: the caller's record stays usable and independent
    got.fieldName = "c"
    other = VlmVectorLayerSimpleLabeling(s)
    other.setSettings(got)
    del got
    gc.collect()
    assert lab.settings().fieldName == "b" and other.settings().fieldName == "c"
    lab.setSettings(None)
    assert lab.settings().fieldName == "b"
    clone = lab.clone()
    assert type(clone) is VlmVectorLayerSimpleLabeling and clone.settings().fieldName == "b"


def test_layer_labeling_types_and_xml_round_trip():
    layer = VlmVectorLayer("Point?field=name:string", "t", "memory")
    s = VlmPalLayerSettings()
    s.fieldName = "name"
    layer.setLabeling(VlmVectorLayerSimpleLabeling(s))
    layer.setLabelsEnabled(True)
    assert type(layer.labeling()) is VlmVectorLayerSimpleLabeling
    doc = QDomDocument()
    layer.exportNamedStyle(doc)
    other = VlmVectorLayer("Point?field=name:string", "u", "memory")
    other.importNamedStyle(doc)
    assert type(other.labeling()) is VlmVectorLayerSimpleLabeling
    assert other.labelsEnabled() and other.labeling().settings().fieldName == "name"
    root = VlmRuleBasedLabeling.Rule(None)
    layer.setLabeling(VlmRuleBasedLabeling(root))
    assert type(layer.labeling()) is VlmRuleBasedLabeling
    layer.setLabeling(PyLabeling("Simple"))
    assert type(layer.labeling()) is PyLabeling
    layer.setLabeling(None)
    assert layer.labeling() is None and not layer.labelsEnabled()


# --- rule-based labeling -------------------------------------------------------------------

def test_rule_defaults_and_scale_dependence():
    r = VlmRuleBasedLabeling.Rule(None)
    assert r.settings() is None and not r.isElse() and r.active()
    assert (r.maximumScale(), r.minimumScale()) == (0.0, 0.0)
    assert not r.dependsOnScale()
    r.setMinimumScale(1000)
    assert r.dependsOnScale()
    r.setMinimumScale(1e-16)
    r.setMaximumScale(-1e-16)
    assert not r.dependsOnScale()


def test_rule_tree_ownership_and_lookups():
    s = VlmPalLayerSettings()
    s.fieldName = "x"
    root = VlmRuleBasedLabeling.Rule(None)
    child = VlmRuleBasedLabeling.Rule(s, 0, 0, '"v" > 1', "big")
    root.appendChild(child)
    assert child.parent() is root and root.children()[-1] is child
    with pytest.raises(ValueError):
        child.appendChild(root)  # a rule cannot hold its own ancestor
    with pytest.raises(ValueError):
        VlmRuleBasedLabeling.Rule(None).appendChild(child)  # already in a tree
    with pytest.raises(IndexError):
        root.insertChild(5, VlmRuleBasedLabeling.Rule(None))
    with pytest.raises(IndexError):
        root.removeChildAt(3)
    labeling = VlmRuleBasedLabeling(root)
    assert labeling.rootRule() is labeling.rootRule()
    key = child.ruleKey()
    assert labeling.subProviders() == [key]
    assert root.findRuleByKey(key) is child and root.findRuleByKey("nope") is None
    copy = labeling.settings(key)
    copy.fieldName = "changed"
    assert child.settings().fieldName == "x"
    labeling.setSettings(copy, key)
    assert labeling.settings(key).fieldName == "changed"
    ctx = VlmReadWriteContext()
    out = xml_roundtrip(lambda doc: labeling.save(doc, ctx), lambda e: VlmRuleBasedLabeling.create(e, ctx))
    rules = out.rootRule().children()
    assert len(rules) == 1 and rules[0].ruleKey() == key
    assert rules[0].filterExpression() == '"v" > 1' and rules[0].description() == "big"
    assert rules[0].settings().fieldName == "changed"
    root.removeChildAt(0)
    assert root.children() == []


def test_rule_based_sld_writes_text_symbolizers():
    s = VlmPalLayerSettings()
    s.fieldName = "name"
    root = VlmRuleBasedLabeling.Rule(None)
    root.appendChild(VlmRuleBasedLabeling.Rule(s, 1000, 50000, "", "towns"))
    doc = QDomDocument()
    parent = doc.createElement("se:FeatureTypeStyle")
    VlmRuleBasedLabeling(root).toSld(parent, {})
    rule = parent.firstChildElement("se:Rule")
    assert rule.firstChildElement("se:Name").text() == "towns"
    assert rule.firstChildElement("se:MinScaleDenominator").text() == "1000"
    label = rule.firstChildElement("se:TextSymbolizer").firstChildElement("se:Label")
    assert label.firstChildElement("ogc:PropertyName").text() == "name"


# --- engine settings ------------------------------------------------------------------------

def test_engine_flags():
    s = VlmLabelingEngineSettings()
    s.setFlags(VlmLabelingEngineSettings.Flags())
    s.setFlag(VlmLabelingEngineSettings.UseAllLabels)
    assert int(s.flags()) == 2 and s.testFlag(VlmLabelingEngineSettings.UseAllLabels)
    s.setFlag(VlmLabelingEngineSettings.DrawCandidates)
    s.setFlag(VlmLabelingEngineSettings.UseAllLabels, False)
    assert int(s.flags()) == 32
    s.setFlags(VlmLabelingEngineSettings.DrawCandidates)
    assert int(s.flags()) == 32
    assert int(~VlmLabelingEngineSettings.Flags()) == -1
    assert VlmLabelingEngineSettings.Flags(VlmLabelingEngineSettings.UseAllLabels) == VlmLabelingEngineSettings.UseAllLabels
    s.setNumCandidatePositions(1, 2, -3)
    assert s.numCandidatePositions() == (1, 2, -3)
    c = VlmLabelingEngineSettings(s)
    c.setNumCandidatePositions(4, 4, 4)
    assert s.numCandidatePositions() == (1, 2, -3)
    s.clear()
    assert s.numCandidatePositions() == (8, 8, 8)


def test_engine_settings_in_projects():
    p = VlmProject()
    s = VlmLabelingEngineSettings()
    s.setNumCandidatePositions(3, 5, 7)
    s.setSearchMethod(VlmLabelingEngineSettings.Falp)
    s.setFlag(VlmLabelingEngineSettings.UseAllLabels)
    seen = []
    p.labelingEngineSettingsChanged.connect(lambda: seen.append(1))
    p.setLabelingEngineSettings(s)
    assert seen == [1]
    back = p.labelingEngineSettings()
    assert back.numCandidatePositions() == (3, 5, 7)
    assert back.searchMethod() == VlmLabelingEngineSettings.Falp
    assert back.testFlag(VlmLabelingEngineSettings.UseAllLabels)
    read = VlmLabelingEngineSettings()
    read.readSettingsFromProject(p)
    assert read.numCandidatePositions() == (3, 5, 7)
    read.readSettingsFromProject(None)
    read.writeSettingsToProject(None)


# --- label positions ------------------------------------------------------------------------

def test_label_position_records():
    p = VlmLabelPosition()
    assert (p.featureId, p.rotation, p.cornerPoints, p.labelText, p.isPinned) == (-1, 0.0, [], "", False)
    q = VlmLabelPosition(1, 0.5, [VlmPointXY(0, 0)], VlmRectangle(0, 0, 1, 1), 2.0, 3.0, "layer", "text", QFont(), False)
    assert (q.isDiagram, q.isPinned, q.providerID) == (False, False, "")
    q.cornerPoints.append(VlmPointXY(5, 5))
    assert len(q.cornerPoints) == 1
    q.cornerPoints = [VlmPointXY(1, 1), VlmPointXY(2, 2)]
    assert len(q.cornerPoints) == 2
    copy = VlmLabelPosition(q)
    q.labelRect.setXMaximum(10)
    assert q.labelRect.xMaximum() == 10 and copy.labelRect.xMaximum() == 1
    c = VlmLabelCandidate(QRectF(0, 0, 2, 2), 0.5)
    c.rect.setWidth(4)
    assert c.rect.width() == 4 and c.cost == 0.5
    tree = VlmLabelSearchTree()
    tree.clear()
    assert VlmLabelingResults().labelsAtPosition(VlmPointXY(0, 0)) == []
