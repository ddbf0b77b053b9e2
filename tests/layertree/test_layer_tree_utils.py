"""Layer tree utilities: the legend of old project files, check-state texts, invisible and
invalid layers, embedded groups, legend filter expressions and their use by the model."""

import pytest
from PyQt5.QtCore import QSize, Qt
from PyQt5.QtXml import QDomDocument

from velm._core import (VlmFeature, VlmGeometry, VlmLayerTree, VlmLayerTreeLayer, VlmLayerTreeModel,
                        VlmLayerTreeUtils, VlmLegendSymbolItem, VlmMapSettings, VlmMarkerSymbol, VlmProject,
                        VlmRectangle, VlmVectorLayer)

OLD_LEGEND = '''<legend updateDrawingOrder="false">
  <legendgroup open="true" name="Roads" checked="Qt::Unchecked">
    <legendlayer open="false" name="highways" checked="Qt::Checked" showFeatureCount="1">
      <filegroup open="false" hidden="false"><legendlayerfile layerid="hw" drawingOrder="1" visible="1"/></filegroup>
    </legendlayer>
  </legendgroup>
  <legendlayer open="true" name="towns" checked="Qt::Unchecked">
    <filegroup open="true" hidden="false"><legendlayerfile layerid="tw" drawingOrder="0" visible="0"/></filegroup>
  </legendlayer>
</legend>'''


def legend_element():
    doc = QDomDocument()
    assert doc.setContent(OLD_LEGEND)
    return doc, doc.documentElement()


def test_old_legend_read_and_written():
    doc, elem = legend_element()
    root = VlmLayerTree()
    assert VlmLayerTreeUtils.readOldLegend(root, elem)
    group = root.findGroup('Roads')
    assert group is not None and not group.itemVisibilityChecked() and group.isExpanded()
    hw = root.findLayer('hw')
    assert hw.parent() is group and hw.itemVisibilityChecked() and hw.customProperty('showFeatureCount')
    assert not root.findLayer('tw').itemVisibilityChecked()
    assert VlmLayerTreeUtils.readOldLegendLayerOrder(elem) == (True, True, ['tw', 'hw'])
    assert not VlmLayerTreeUtils.readOldLegend(None, elem)

    out = QDomDocument()
    written = VlmLayerTreeUtils.writeOldLegend(out, root, False, [])
    out.appendChild(written)
    again = QDomDocument()
    assert again.setContent(out.toString())
    files = again.documentElement().elementsByTagName('legendlayerfile')
    assert [files.at(i).toElement().attribute('layerid') for i in range(files.count())] == ['hw', 'tw']
    assert again.documentElement().attribute('updateDrawingOrder') == 'true'


@pytest.mark.parametrize('state, text', [(Qt.Unchecked, 'Qt::Unchecked'), (Qt.PartiallyChecked, 'Qt::PartiallyChecked'),
                                         (Qt.Checked, 'Qt::Checked')])
def test_check_state_texts(state, text):
    assert VlmLayerTreeUtils.checkStateToXml(state) == text and VlmLayerTreeUtils.checkStateFromXml(text) == state


def test_tree_helpers():
    p = VlmProject()
    a = VlmVectorLayer('Point?crs=epsg:4326', 'a', 'memory')
    b = VlmVectorLayer('Point?crs=epsg:4326', 'b', 'memory')
    bad = VlmVectorLayer('/nonexistent/file.gpkg', 'bad', 'ogr')
    p.addMapLayers([a, b, bad], False)
    root = VlmLayerTree()
    root.addLayer(a)
    group = root.addGroup('g')
    group.addLayer(bad)
    group.addLayer(b).setItemVisibilityChecked(False)
    below = VlmLayerTreeUtils.insertLayerBelow(root, a, b)
    assert isinstance(below, VlmLayerTreeLayer) and root.children()[1] is below
    assert VlmLayerTreeUtils.insertLayerBelow(root, None, b) is None
    assert VlmLayerTreeUtils.countMapLayerInTree(root, b) == 2 and VlmLayerTreeUtils.countMapLayerInTree(None, b) == 0
    assert VlmLayerTreeUtils.invisibleLayerList(root) == [b.id()]
    assert VlmLayerTreeUtils.collectMapLayersRecursive([group]) == {bad, b}
    assert not VlmLayerTreeUtils.layersEditable(root.findLayers())
    assert not VlmLayerTreeUtils.layersModified(root.findLayers())
    VlmLayerTreeUtils.removeInvalidLayers(root)
    assert root.findLayer(bad) is None and root.findLayer(b) is not None

    group.setCustomProperty('embedded', 1)
    group.children()[0].setItemVisibilityChecked(True)
    VlmLayerTreeUtils.replaceChildrenOfEmbeddedGroups(root)
    assert group.children() == [] and group.customProperty('embedded-visible-layers') == [b.id()]
    p.clear()


def test_legend_filter_expression_filters_the_legend_by_map():
    layer = VlmVectorLayer('Point?crs=epsg:4326&field=kind:string', 'pts', 'memory')
    features = []
    for x, kind in ((1, 'a'), (2, 'b'), (50, 'c')):
        f = VlmFeature(layer.fields())
        f.setGeometry(VlmGeometry.fromWkt('Point (%d 1)' % x))
        f.setAttribute('kind', kind)
        features.append(f)
    assert layer.dataProvider().addFeatures(features)[0]
    root = VlmLayerTree()
    node = root.addLayer(layer)
    model = VlmLayerTreeModel(root)
    assert VlmLayerTreeUtils.legendFilterByExpression(node) == ('', False)
    settings = VlmMapSettings()
    settings.setOutputSize(QSize(100, 100))

    def embedded():
        return model.legendNodeEmbeddedInParent(node)

    # the single symbol's class: shown while a feature is in the map, hidden otherwise
    settings.setExtent(VlmRectangle(0, 0, 10, 10))
    model.setLegendFilterByMap(settings)
    assert embedded() is not None
    settings.setExtent(VlmRectangle(100, 100, 110, 110))
    model.setLegendFilterByMap(settings)
    assert embedded() is None and model.layerLegendNodes(node) == []

    settings.setExtent(VlmRectangle(0, 0, 10, 10))
    VlmLayerTreeUtils.setLegendFilterByExpression(node, "kind = 'c'")
    assert VlmLayerTreeUtils.legendFilterByExpression(node) == ("kind = 'c'", True)
    assert VlmLayerTreeUtils.hasLegendFilterExpression(root)
    model.setLegendFilterByMap(settings)
    assert embedded() is None  # the only 'c' feature is outside the map
    model.setLegendFilter(settings, useExpressions=False)
    assert embedded() is not None
    # a polygon in place of the extent
    model.setLegendFilter(settings, polygon=VlmGeometry.fromWkt('Polygon ((45 0, 55 0, 55 5, 45 5, 45 0))'),
                          useExpressions=False)
    assert embedded() is not None
    model.setLegendFilter(settings, polygon=VlmGeometry.fromWkt('Polygon ((20 0, 30 0, 30 5, 20 5, 20 0))'),
                          useExpressions=False)
    assert embedded() is None
    model.setLegendFilterByMap(None)
    assert embedded() is not None
