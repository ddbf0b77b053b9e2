"""Settings that a user sets come back when the project (or the SLD style) is read again."""

import pytest
from PyQt5.QtXml import QDomDocument

from velm._core import (VlmExpression, VlmPalLayerSettings, VlmProject, VlmTextFormat,
                        VlmVectorLayer, VlmVectorLayerSimpleLabeling)


def round_trip(project, tmp_path):
    path = str(tmp_path / 'settings.vlm')
    assert project.write(path), project.error()
    again = VlmProject()
    assert again.read(path), again.error()
    return again


def evaluate(project, text):
    return VlmExpression(text).evaluate(project.createExpressionContext())


def test_list_valued_variable_comes_back_as_a_list(tmp_path):
    project = VlmProject()
    project.setCustomVariables({'towns': ['Ash', 'Elm', 'Oak'], 'region': 'North', 'count': 3})
    again = round_trip(project, tmp_path)
    variables = again.customVariables()
    assert variables['towns'] == ['Ash', 'Elm', 'Oak']
    # the other values stay as they were stored: text
    assert variables['region'] == 'North' and variables['count'] == '3'
    assert evaluate(again, '@towns') == ['Ash', 'Elm', 'Oak']
    # written again, the same values
    assert round_trip(again, tmp_path).customVariables() == variables


def test_plain_variables_keep_the_string_list_form(tmp_path):
    project = VlmProject()
    project.setCustomVariables({'a': 'x', 'b': 'y'})
    assert project.write(str(tmp_path / 'plain.vlm'))
    doc = QDomDocument()
    assert doc.setContent(open(str(tmp_path / 'plain.vlm'), 'rb').read())[0]
    values = doc.elementsByTagName('variableValues').at(0).toElement()
    assert values.attribute('type') == 'QStringList'


@pytest.mark.parametrize('read_only', [True, False])
def test_read_only_layer_stays_read_only(tmp_path, read_only):
    project = VlmProject()
    layer = VlmVectorLayer('Point?crs=epsg:4326&field=name:string', 'towns', 'memory')
    assert layer.setReadOnly(read_only)
    project.addMapLayer(layer)
    again = round_trip(project, tmp_path)
    restored = again.mapLayersByName('towns')[0]
    # a read-only layer cannot be edited
    assert restored.startEditing() is not read_only


def labelled_layer():
    layer = VlmVectorLayer('Point?crs=epsg:4326&field=name:string', 'towns', 'memory')
    settings = VlmPalLayerSettings()
    settings.fieldName = 'name'
    text = VlmTextFormat()
    font = text.font()
    font.setFamily('DejaVu Sans')
    font.setBold(True)
    text.setFont(font)
    text.setSize(12)
    from PyQt5.QtGui import QColor
    text.setColor(QColor('#336699'))
    settings.setFormat(text)
    layer.setLabeling(VlmVectorLayerSimpleLabeling(settings))
    layer.setLabelsEnabled(True)
    return layer


def test_sld_style_keeps_the_labels(tmp_path):
    path = str(tmp_path / 'towns.sld')
    message, ok = labelled_layer().saveSldStyle(path)
    assert ok, message
    doc = QDomDocument()
    assert doc.setContent(open(path, 'rb').read(), True)[0]
    symbolizers = doc.elementsByTagNameNS('http://www.opengis.net/se', 'TextSymbolizer')
    assert symbolizers.count() == 1
    names = symbolizers.at(0).toElement().elementsByTagNameNS('http://www.opengis.net/ogc', 'PropertyName')
    assert names.count() == 1 and names.at(0).toElement().text() == 'name'

    fresh = VlmVectorLayer('Point?crs=epsg:4326&field=name:string', 'fresh', 'memory')
    message, ok = fresh.loadSldStyle(path)
    assert ok, message
    assert fresh.labelsEnabled()
    settings = fresh.labeling().settings()
    assert settings.fieldName == 'name' and not settings.isExpression
    text = settings.format()
    assert text.font().family() == 'DejaVu Sans' and text.font().bold()
    assert text.size() == pytest.approx(12) and text.color().name() == '#336699'
    # the symbols are read as before
    assert fresh.renderer() is not None and fresh.renderer().type() == 'singleSymbol'


def test_sld_without_labels_reads_no_labels(tmp_path):
    layer = labelled_layer()
    layer.setLabelsEnabled(False)
    path = str(tmp_path / 'plain.sld')
    assert layer.saveSldStyle(path)[1]
    assert b'TextSymbolizer' not in open(path, 'rb').read()
    fresh = VlmVectorLayer('Point?crs=epsg:4326&field=name:string', 'fresh', 'memory')
    assert fresh.loadSldStyle(path)[1]
    assert not fresh.labelsEnabled()
