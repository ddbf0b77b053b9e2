"""The layout legend item: drawing the project's legend on a page, filtering by the linked map,
styles handed out as copies and references, the model it owns, XML and undo."""

import gc

import pytest
from PyQt5.QtCore import QRectF, Qt
from PyQt5.QtGui import QColor, QImage, QPainter
from PyQt5.QtXml import QDomDocument

import hangwatch

from velm._core import (VlmCoordinateReferenceSystem, VlmFeature, VlmFillSymbol, VlmGeometry,
                        VlmLayout, VlmLayoutItemLegend, VlmLayoutItemMap, VlmLayoutPoint,
                        VlmLayoutSize, VlmLegendStyle, VlmProject, VlmReadWriteContext,
                        VlmRectangle, VlmSingleSymbolRenderer, VlmVectorLayer)


def square_layer(name, x, color):
    layer = VlmVectorLayer('Polygon?crs=EPSG:3857', name, 'memory')
    feature = VlmFeature(layer.fields())
    feature.setGeometry(VlmGeometry.fromWkt('POLYGON((%d 0, %d 0, %d 100, %d 100, %d 0))' % (x, x + 100, x + 100, x, x)))
    layer.dataProvider().addFeatures([feature])
    layer.setRenderer(VlmSingleSymbolRenderer(VlmFillSymbol.createSimple({'color': color, 'outline_style': 'no'})))
    return layer


@pytest.fixture
def legend_scene(app):
    project = VlmProject()
    project.setCrs(VlmCoordinateReferenceSystem('EPSG:3857'))
    near = square_layer('near', 0, '0,0,255,255')
    far = square_layer('far', 100000, '0,200,0,255')
    project.addMapLayers([near, far])
    layout = VlmLayout(project)
    layout.initializeDefaults()
    layout.renderContext().setDpi(50.8)
    layout.keep_project = project  # the layout refers to its project without owning it
    item = VlmLayoutItemMap(layout)
    item.attemptResize(VlmLayoutSize(50, 50))
    layout.addLayoutItem(item)
    item.setExtent(VlmRectangle(-100, -100, 200, 200))
    legend = VlmLayoutItemLegend(layout)
    legend.attemptMove(VlmLayoutPoint(60, 0))
    layout.addLayoutItem(legend)
    return layout, item, legend, near, far


def render(layout, rect):
    image = QImage(int(rect.width() * 2), int(rect.height() * 2), QImage.Format_ARGB32)
    image.fill(Qt.white)
    painter = QPainter(image)
    layout.render(painter, QRectF(0, 0, image.width(), image.height()), rect)
    painter.end()
    return image


def colours(image):
    return {image.pixelColor(x, y).rgb() for x in range(image.width()) for y in range(image.height())}


def test_legend_draws_the_project_layers(legend_scene, tmp_path):
    layout, item, legend, near, far = legend_scene
    assert legend.type() == 65642 and isinstance(layout.itemByUuid(legend.uuid()), VlmLayoutItemLegend)
    legend.setTitle('Blocks')
    image = render(layout, legend.sceneBoundingRect())
    image.save(str(tmp_path / 'legend.png'))
    found = colours(image)
    assert QColor(0, 0, 255).rgb() in found and QColor(0, 200, 0).rgb() in found
    # dark text pixels of the title and labels
    assert any(QColor(c).lightness() < 100 for c in found)


def test_filter_by_map_leaves_out_what_the_map_does_not_show(legend_scene):
    layout, item, legend, near, far = legend_scene
    full_height = legend.rect().height()
    legend.setLinkedMap(item)
    assert legend.linkedMap() is item
    legend.setLegendFilterByMapEnabled(True)
    assert legend.legendFilterByMapEnabled()
    assert legend.rect().height() < full_height
    found = colours(render(layout, legend.sceneBoundingRect()))
    assert QColor(0, 0, 255).rgb() in found and QColor(0, 200, 0).rgb() not in found
    # the map's extent moving onto the far layer changes the legend
    item.setExtent(VlmRectangle(99900, -100, 100200, 200))
    found = colours(render(layout, legend.sceneBoundingRect()))
    assert QColor(0, 200, 0).rgb() in found and QColor(0, 0, 255).rgb() not in found


def test_styles_copies_and_references(legend_scene):
    layout, item, legend, near, far = legend_scene
    reference = legend.rstyle(VlmLegendStyle.Title)
    font = reference.font()
    font.setPointSize(31)
    reference.setFont(font)
    assert legend.styleFont(VlmLegendStyle.Title).pointSize() == 31
    copy = legend.style(VlmLegendStyle.Title)
    font.setPointSize(12)
    copy.setFont(font)
    assert legend.style(VlmLegendStyle.Title).font().pointSize() == 31
    legend.setStyleMargin(VlmLegendStyle.Title, 2.0)
    legend.setStyleMargin(component=VlmLegendStyle.Title, side=VlmLegendStyle.Left, margin=1.5)
    style = legend.style(VlmLegendStyle.Title)
    assert style.margin(VlmLegendStyle.Top) == 2.0 and style.margin(VlmLegendStyle.Left) == 1.5
    with pytest.raises(TypeError):
        legend.setStyle(VlmLegendStyle.Title, None)
    settings = legend.legendSettings()
    settings.setTitle('changed')
    assert legend.legendSettings().title() != 'changed'
    with pytest.raises(TypeError):
        legend.title(x=1)


def test_model_and_linked_map_lifetimes(legend_scene):
    layout, item, legend, near, far = legend_scene
    model = legend.model()
    assert model is legend.model()
    del model
    gc.collect()
    assert legend.model().rowCount() == 2
    other = VlmLayoutItemMap(layout)
    legend.setLinkedMap(other)
    del other
    gc.collect()
    # the legend does not keep a Python-owned map alive
    assert legend.linkedMap() is None
    legend.setLinkedMap(None)
    assert legend.linkedMap() is None


def test_custom_tree_when_not_following_the_project(legend_scene):
    layout, item, legend, near, far = legend_scene
    legend.setAutoUpdateModel(False)
    assert not legend.autoUpdateModel()
    layout.project().removeMapLayer(far.id())
    assert legend.model().rowCount() >= 1
    legend.setAutoUpdateModel(True)
    assert legend.model().rowCount() == 1


@pytest.mark.parametrize('setter, getter, value', [
    ('setColumnCount', 'columnCount', 3), ('setBoxSpace', 'boxSpace', 4.5), ('setColumnSpace', 'columnSpace', 1.25),
    ('setLineSpacing', 'lineSpacing', 2.0), ('setSymbolWidth', 'symbolWidth', 9.0), ('setSymbolHeight', 'symbolHeight', 5.0),
    ('setWmsLegendWidth', 'wmsLegendWidth', 40.0), ('setWmsLegendHeight', 'wmsLegendHeight', 20.0),
    ('setWrapString', 'wrapString', '~'), ('setSplitLayer', 'splitLayer', True), ('setEqualColumnWidth', 'equalColumnWidth', True),
    ('setDrawRasterStroke', 'drawRasterStroke', False), ('setRasterStrokeWidth', 'rasterStrokeWidth', 0.7),
    ('setResizeToContents', 'resizeToContents', False), ('setLegendFilterOutAtlas', 'legendFilterOutAtlas', True),
    ('setTitleAlignment', 'titleAlignment', Qt.AlignRight), ('setAutoUpdateModel', 'autoUpdateModel', False),
])
def test_settings_survive_xml_and_undo(legend_scene, setter, getter, value):
    layout, item, legend, near, far = legend_scene
    legend.setId('legend')
    legend.setLinkedMap(item)
    before = getattr(legend, getter)()
    legend.beginCommand('change')
    getattr(legend, setter)(value)
    legend.endCommand()
    assert getattr(legend, getter)() == value

    doc = QDomDocument()
    doc.appendChild(layout.writeXml(doc, VlmReadWriteContext()))
    copy = VlmLayout(layout.project())
    assert copy.readXml(doc.documentElement(), doc, VlmReadWriteContext())
    restored = copy.itemById('legend')
    assert isinstance(restored, VlmLayoutItemLegend)
    assert getattr(restored, getter)() == value
    assert restored.linkedMap() is not None and restored.linkedMap().layout() is copy

    layout.undoStack().stack().undo()
    assert getattr(layout.itemById('legend'), getter)() == before


def test_colours_and_factory(legend_scene):
    legend = legend_scene[2]
    legend.setFontColor(Qt.red)
    legend.setRasterStrokeColor(color=QColor(Qt.blue))
    for bad in (2147483647, 'not a colour at all', None):
        with pytest.raises(TypeError):
            legend.setFontColor(bad)
    assert legend.fontColor() == QColor(Qt.red)
    assert legend.fontColor() == QColor(Qt.red) and legend.rasterStrokeColor() == QColor(Qt.blue)
    created = VlmLayoutItemLegend.create(legend_scene[0])
    assert type(created) is VlmLayoutItemLegend


def test_wrappers_into_a_deleted_legend_report_the_deletion(legend_scene):
    layout, item, legend, near, far = legend_scene
    model = legend.model()
    style = legend.rstyle(VlmLegendStyle.Group)
    layout.removeLayoutItem(legend)
    gc.collect()
    # the model and the style went with the item; the linked map stays
    with pytest.raises(RuntimeError):
        model.rowCount()
    with pytest.raises(RuntimeError):
        style.font()
    assert item.extent().width() == pytest.approx(300)


def test_atlas_filter_keeps_what_lies_in_the_current_feature(legend_scene):
    layout, item, legend, near, far = legend_scene
    item.setExtent(VlmRectangle(-1000, -1000, 101000, 101000))
    legend.setLinkedMap(item)
    both = legend.rect().height()
    layout.reportContext().setLayer(far)
    layout.reportContext().setFeature(next(far.getFeatures()))
    legend.setLegendFilterOutAtlas(True)
    assert legend.rect().height() < both
    found = colours(render(layout, legend.sceneBoundingRect()))
    assert QColor(0, 200, 0).rgb() in found and QColor(0, 0, 255).rgb() not in found
    legend.setLegendFilterOutAtlas(False)
    assert legend.rect().height() == pytest.approx(both)


def ink_width(image):
    """Width of the drawn content: the right-most column with a non-white pixel, plus one."""
    for x in range(image.width() - 1, -1, -1):
        if any(image.pixelColor(x, y).rgb() != QColor(Qt.white).rgb() for y in range(image.height())):
            return x + 1
    return 0


def own_tree(legend):
    legend.setAutoUpdateModel(False)
    model = legend.model()
    return model, model.rootGroup()


def test_layer_titles_come_from_the_legends_own_tree(legend_scene):
    from velm._core import VlmLayerTreeModel
    layout, item, legend, near, far = legend_scene
    model, root = own_tree(legend)
    node = root.findLayer(near.id())
    follower = VlmLayoutItemLegend(layout)
    layout.addLayoutItem(follower)
    width = legend.rect().width()
    drawn = ink_width(render(layout, legend.sceneBoundingRect()))

    title = 'Near blocks, with a title much longer than the name'
    node.setCustomProperty('legend/title-label', title)
    assert model.data(model.node2index(node), Qt.DisplayRole) == title
    assert VlmLayerTreeModel.data(model, model.node2index(node)) == 'near'
    # the legend grows to the title and draws it
    assert legend.rect().width() > width + 20
    rect = legend.sceneBoundingRect()
    assert ink_width(render(layout, QRectF(rect.x(), rect.y(), rect.width() * 1.5, rect.height()))) > drawn + 40
    # the project's tree and a legend that follows it keep the layer's name
    project_node = layout.project().layerTreeRoot().findLayer(near.id())
    assert project_node.customProperty('legend/title-label') is None
    fmodel = follower.model()
    assert fmodel.data(fmodel.node2index(project_node), Qt.DisplayRole) == 'near'

    # the title is saved with the legend's tree
    legend.setId('legend')
    doc = QDomDocument()
    doc.appendChild(layout.writeXml(doc, VlmReadWriteContext()))
    copy = VlmLayout(layout.project())
    assert copy.readXml(doc.documentElement(), doc, VlmReadWriteContext())
    restored = copy.itemById('legend').model()
    assert restored.data(restored.node2index(restored.rootGroup().findLayer(near.id())), Qt.DisplayRole) == title


def test_renamed_and_hidden_groups_of_the_own_tree(legend_scene):
    from velm._core import VlmLegendRenderer
    layout, item, legend, near, far = legend_scene
    model, root = own_tree(legend)
    plain_height = legend.rect().height()
    group = root.insertGroup(0, 'g')
    assert legend.rect().height() > plain_height
    group_height, width = legend.rect().height(), legend.rect().width()

    group.setName('A renamed group whose name is long')
    assert model.data(model.node2index(group), Qt.DisplayRole) == 'A renamed group whose name is long'
    assert legend.rect().width() > width + 20
    group.setCustomProperty('legend/title-label', 'G')
    assert model.data(model.node2index(group), Qt.DisplayRole) == 'G'
    assert legend.rect().width() < width + 20

    VlmLegendRenderer.setNodeLegendStyle(group, VlmLegendStyle.Hidden)
    assert legend.rect().height() < group_height
    assert layout.project().layerTreeRoot().findGroup('g') is None


def test_renamed_legend_entries_of_the_own_tree(legend_scene):
    from velm._core import VlmMapLayerLegendUtils
    layout, item, legend, near, far = legend_scene
    model, root = own_tree(legend)
    node = root.findLayer(far.id())
    width = legend.rect().width()
    VlmMapLayerLegendUtils.setLegendNodeUserLabel(node, 0, 'Far blocks, renamed in this legend only')
    assert [n.data(Qt.DisplayRole) for n in model.layerLegendNodes(node)] == ['Far blocks, renamed in this legend only']
    assert legend.rect().width() > width + 20
    assert not VlmMapLayerLegendUtils.hasLegendNodeUserLabel(layout.project().layerTreeRoot().findLayer(far.id()), 0)


READ_BACK = r'''
import sys
from PyQt5.QtCore import Qt
from PyQt5.QtWidgets import QApplication
app = QApplication([])
from velm._core import VlmProject
project = VlmProject()
assert project.read(sys.argv[1])
legend = project.layoutManager().layoutByName('page').itemById('legend')
model = legend.model()
node = model.rootGroup().findLayers()[0]
print(legend.autoUpdateModel())
for n in model.layerLegendNodes(node):
    print(n.data(Qt.DisplayRole))
'''


def test_a_legends_own_tree_keeps_the_classes_in_a_new_process(app, tmp_path):
    """A legend that does not follow the project lists a graduated layer's classes; written and
    read back in a new process, its tree's layer finds its layer and lists them again."""
    import sys
    from osgeo import ogr
    from velm._core import VlmGraduatedSymbolRenderer, VlmPrintLayout, VlmRendererRange
    path = str(tmp_path / 'blocks.gpkg')
    ds = ogr.GetDriverByName('GPKG').CreateDataSource(path)
    lyr = ds.CreateLayer('blocks', geom_type=ogr.wkbPolygon)
    lyr.CreateField(ogr.FieldDefn('v', ogr.OFTReal))
    for i in range(4):
        f = ogr.Feature(lyr.GetLayerDefn())
        f.SetField('v', i * 3.0)
        f.SetGeometry(ogr.CreateGeometryFromWkt('POLYGON((%d 0,%d 0,%d 1,%d 1,%d 0))' % (i, i + 1, i + 1, i, i)))
        lyr.CreateFeature(f)
    ds = None
    layer = VlmVectorLayer(path, 'blocks', 'ogr')
    assert layer.isValid()
    fill = lambda c: VlmFillSymbol.createSimple({'color': c})
    layer.setRenderer(VlmGraduatedSymbolRenderer('v', [VlmRendererRange(0, 4, fill('255,0,0,255'), 'low'),
                                                       VlmRendererRange(4, 8, fill('0,255,0,255'), 'middle'),
                                                       VlmRendererRange(8, 12, fill('0,0,255,255'), 'high')]))
    project = VlmProject()
    project.addMapLayer(layer)
    layout = VlmPrintLayout(project)
    layout.initializeDefaults()
    layout.setName('page')
    legend = VlmLayoutItemLegend(layout)
    legend.setId('legend')
    layout.addLayoutItem(legend)
    legend.setAutoUpdateModel(False)
    model = legend.model()
    labels = [n.data(Qt.DisplayRole) for n in model.layerLegendNodes(model.rootGroup().findLayers()[0])]
    assert labels == ['low', 'middle', 'high']
    project.layoutManager().addLayout(layout)
    project_path = str(tmp_path / 'legend.vlm')
    assert project.write(project_path)

    out = hangwatch.run([sys.executable, '-c', READ_BACK, project_path], capture_output=True, text=True, cpu=120)
    assert out.returncode == 0, out.stderr
    assert out.stdout.split('\n')[:4] == ['False'] + labels
