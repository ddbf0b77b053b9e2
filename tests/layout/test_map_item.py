"""The layout map item: rendering the project's layers at its extent, scale and rotation, layer
sets and map themes, atlas-driven extents, the component stacks it owns, overviews, XML and undo."""

import gc
import subprocess

import pytest
from PyQt5.QtCore import QPoint, QPointF, QRectF, Qt
from PyQt5.QtGui import QColor, QImage, QPainter
from PyQt5.QtXml import QDomDocument

from velm._core import (VlmCoordinateReferenceSystem, VlmFeature, VlmFillSymbol, VlmGeometry,
                        VlmLayout, VlmLayoutExporter, VlmLayoutItem, VlmLayoutItemMap, VlmLayoutItemMapGrid,
                        VlmLayoutItemMapGridStack, VlmLayoutItemMapItem, VlmLayoutItemMapItemStack,
                        VlmLayoutItemMapOverview, VlmLayoutItemMapOverviewStack, VlmLayoutObject,
                        VlmLayoutPoint, VlmLayoutSize, VlmLayoutUtils, VlmMapThemeCollection,
                        VlmProject, VlmReadWriteContext, VlmRectangle, VlmSingleSymbolRenderer,
                        VlmVectorLayer)

DPI = 25.4  # one pixel per millimetre


def square_layer(name, wkt, color):
    layer = VlmVectorLayer('Polygon?crs=EPSG:3857', name, 'memory')
    feature = VlmFeature(layer.fields())
    feature.setGeometry(VlmGeometry.fromWkt(wkt))
    layer.dataProvider().addFeatures([feature])
    layer.setRenderer(VlmSingleSymbolRenderer(VlmFillSymbol.createSimple({'color': color, 'outline_style': 'no'})))
    return layer


@pytest.fixture
def scene(app):
    """A project with a blue square (0..1000 both ways) and a green one far away, a layout and a
    100 x 100 mm map item at (10, 10) showing 0..2000 both ways."""
    project = VlmProject()
    project.setCrs(VlmCoordinateReferenceSystem('EPSG:3857'))
    blue = square_layer('blue', 'POLYGON((0 0, 1000 0, 1000 1000, 0 1000, 0 0))', '0,0,255,255')
    green = square_layer('green', 'POLYGON((5000 5000, 6000 5000, 6000 6000, 5000 6000, 5000 5000))', '0,255,0,255')
    project.addMapLayers([blue, green])
    layout = VlmLayout(project)
    layout.initializeDefaults()
    layout.renderContext().setDpi(DPI)
    layout.renderContext().setFlag(layout.renderContext().FlagAntialiasing, False)
    item = VlmLayoutItemMap(layout)
    item.attemptMove(VlmLayoutPoint(10, 10))
    item.attemptResize(VlmLayoutSize(100, 100))
    layout.addLayoutItem(item)
    item.setExtent(VlmRectangle(0, 0, 2000, 2000))
    return project, layout, item, blue, green


def render(layout, width=150, height=150):
    image = QImage(width, height, QImage.Format_ARGB32)
    image.fill(Qt.white)
    painter = QPainter(image)
    layout.render(painter, QRectF(0, 0, width, height), QRectF(0, 0, width, height))
    painter.end()
    return image


def rgb(image, x, y):
    c = image.pixelColor(x, y)
    return c.red(), c.green(), c.blue()


def test_map_renders_layers_at_its_extent(scene, tmp_path):
    project, layout, item, blue, green = scene
    image = render(layout)
    image.save(str(tmp_path / 'map.png'))
    # map x 0..1000, y 0..1000 is the item's lower-left quadrant: page x 10..60, y 60..110
    assert rgb(image, 35, 85) == (0, 0, 255)
    assert rgb(image, 85, 35) == (255, 255, 255)
    assert rgb(image, 85, 85) == (255, 255, 255)
    assert item.scale() == pytest.approx(20000.0)
    assert item.type() == 65639 and item.mapUnitsToLayoutUnits() == pytest.approx(0.05)


def test_rotation_turns_the_content_clockwise(scene):
    project, layout, item, blue, green = scene
    item.setMapRotation(90)
    assert item.mapRotation() == 90 and item.mapRotation(VlmLayoutObject.OriginalValue) == 90
    image = render(layout)
    # turned a quarter clockwise, the lower-left quadrant lands upper-left
    assert rgb(image, 35, 35) == (0, 0, 255)
    assert rgb(image, 35, 85) == (255, 255, 255)
    # the item coordinates of the map's (500, 500) agree with the drawing
    p = item.mapToItemCoords(QPointF(500, 500))
    assert (p.x(), p.y()) == pytest.approx((25, 25))
    polygon = item.visibleExtentPolygon()
    assert polygon.count() == 4
    bounds = item.requestedExtent()
    assert (bounds.width(), bounds.height()) == pytest.approx((2000, 2000))


def test_scale_extent_and_zoom(scene):
    project, layout, item, blue, green = scene
    changes = []
    item.extentChanged.connect(lambda: changes.append(1))
    item.setScale(scale=10000.0, forceUpdate=False)
    assert item.scale() == pytest.approx(10000.0)
    assert item.extent().width() == pytest.approx(1000)
    assert item.extent().center().x() == pytest.approx(1000)
    # an extent of another shape changes the item's height, not its width
    item.setExtent(VlmRectangle(0, 0, 2000, 1000))
    assert (item.rect().width(), item.rect().height()) == pytest.approx((100, 50))
    # zoomToExtent keeps the item's size and leaves a margin
    item.zoomToExtent(VlmRectangle(0, 0, 1000, 1000))
    assert item.rect().height() == pytest.approx(50)
    assert (item.extent().width(), item.extent().height()) == pytest.approx((2000, 1000))
    assert len(changes) == 3
    assert item.extent().xMinimum() == pytest.approx(-500)
    # zooming in about the item point (25, 25) keeps the map's (0, 500) under it
    item.zoomContent(2.0, QPoint(25, 25))
    assert item.extent().width() == pytest.approx(1000)
    assert item.extent().xMinimum() == pytest.approx(-250)
    # moving the content 10 mm right shows 100 map units further west
    item.moveContent(10, 0)
    assert item.extent().xMinimum() == pytest.approx(-350)


def test_layer_sets_and_map_themes(scene):
    project, layout, item, blue, green = scene
    assert set(item.layersToRender()) == {blue, green}
    item.setLayers([green])
    assert item.layers() == [green]
    image = render(layout)
    assert rgb(image, 35, 85) == (255, 255, 255)
    with pytest.raises(TypeError):
        item.setLayers([blue, 5])
    assert item.layers() == [green]
    item.setLayers([])
    assert item.layers() == [] and set(item.layersToRender()) == {blue, green}

    # a theme with only the green layer visible wins over the stored layer set
    root = project.layerTreeRoot()
    root.findLayer(blue).setItemVisibilityChecked(False)
    project.mapThemeCollection().insert('green only', VlmMapThemeCollection.createThemeFromCurrentState(root, None))
    root.findLayer(blue).setItemVisibilityChecked(True)
    item.setLayers([blue])
    item.setFollowVisibilityPreset(True)
    item.setFollowVisibilityPresetName('green only')
    assert item.layersToRender() == [green]
    assert rgb(render(layout), 35, 85) == (255, 255, 255)
    item.setFollowVisibilityPreset(False)
    item.invalidateCache()
    assert rgb(render(layout), 35, 85) == (0, 0, 255)


def test_style_overrides_change_the_drawing(scene):
    project, layout, item, blue, green = scene
    item.storeCurrentLayerStyles()
    overrides = item.layerStyleOverrides()
    assert blue.id() in overrides
    blue.setRenderer(VlmSingleSymbolRenderer(VlmFillSymbol.createSimple({'color': '255,0,0,255', 'outline_style': 'no'})))
    item.setKeepLayerStyles(True)
    item.invalidateCache()
    # the stored blue style is drawn, and the layer keeps its own red style afterwards
    assert rgb(render(layout), 35, 85) == (0, 0, 255)
    item.setKeepLayerStyles(False)
    item.invalidateCache()
    assert rgb(render(layout), 35, 85) == (255, 0, 0)


def test_exports_draw_the_layers_current_state(scene, tmp_path):
    project, layout, item, blue, green = scene
    assert rgb(render(layout), 35, 85) == (0, 0, 255)  # a preview fills the item's cache
    blue.setRenderer(VlmSingleSymbolRenderer(VlmFillSymbol.createSimple({'color': '255,0,0,255', 'outline_style': 'no'})))
    settings = VlmLayoutExporter.ImageExportSettings()
    settings.dpi = DPI
    path = str(tmp_path / 'page.png')
    assert VlmLayoutExporter(layout).exportToImage(path, settings) == VlmLayoutExporter.Success
    page = QImage(path)
    assert rgb(page, 35, 85) == (255, 0, 0) and rgb(page, 85, 35) == (255, 255, 255)


@pytest.mark.parametrize('opacity, images', [(1.0, 0), (0.5, 1)])
def test_pdf_map_is_vector_unless_drawn_through_an_image(scene, tmp_path, opacity, images):
    project, layout, item, blue, green = scene
    item.setItemOpacity(opacity)
    settings = VlmLayoutExporter.PdfExportSettings()
    path = str(tmp_path / 'page.pdf')
    assert VlmLayoutExporter(layout).exportToPdf(path, settings) == VlmLayoutExporter.Success
    listing = subprocess.run(['pdfimages', '-list', path], check=True, capture_output=True, text=True).stdout
    # two header lines, then a line per image or mask; the type is the third column
    assert [row.split()[2] for row in listing.splitlines()[2:]].count('image') == images
    subprocess.run(['pdftoppm', '-r', '25.4', '-png', '-singlefile', path, str(tmp_path / 'poppler')], check=True)
    drawn = QImage(str(tmp_path / 'poppler.png')).pixelColor(35, 85)
    assert drawn.blue() > 200 and drawn.red() < 160 and (opacity < 1 or drawn.red() < 40)


def test_atlas_driven_extent_follows_the_feature(scene):
    project, layout, item, blue, green = scene
    report = layout.reportContext()
    report.setLayer(green)
    feature = next(green.getFeatures())
    prepared = []
    item.preparedForAtlas.connect(lambda: prepared.append(1))
    item.setAtlasScalingMode(VlmLayoutItemMap.Auto)
    item.setAtlasMargin(0.5)
    assert item.atlasMargin(VlmLayoutObject.OriginalValue) == 0.5
    item.setAtlasDriven(True)
    report.setFeature(feature)
    assert item.extent().center().x() == pytest.approx(5500)
    assert item.extent().width() == pytest.approx(2000)
    item.setAtlasScalingMode(VlmLayoutItemMap.Fixed)
    item.setScale(50000)
    report.setFeature(feature)
    assert item.scale() == pytest.approx(50000) and item.extent().center().y() == pytest.approx(5500)
    # predefined scales: the largest at which the feature fits (its 1000 units need 1:10000)
    report.setPredefinedScales([5000, 25000, 100000])
    item.setAtlasScalingMode(VlmLayoutItemMap.Predefined)
    report.setFeature(feature)
    assert item.scale() == pytest.approx(25000)
    assert prepared
    assert [VlmLayoutItemMap.Fixed, VlmLayoutItemMap.Predefined, VlmLayoutItemMap.Auto] == [0, 1, 2]


def test_python_subclass_and_library_made_items(scene, app):
    project, layout, item, blue, green = scene

    class Counting(VlmLayoutItemMap):
        drawn = 0

        def draw(self, context):
            Counting.drawn += 1
            super().draw(context)

    counting = Counting(layout)
    counting.attemptResize(VlmLayoutSize(20, 20))
    counting.attemptMove(VlmLayoutPoint(120, 10))
    layout.addLayoutItem(counting)
    render(layout)
    assert Counting.drawn == 1 and counting.type() == 65639
    created = VlmLayoutItemMap.create(layout)
    assert type(created) is VlmLayoutItemMap
    # the registry and the sub-class convertor give library-made maps their type
    item.setId('main')
    assert isinstance(layout.itemById('main'), VlmLayoutItemMap)
    assert layout.referenceMap() is item
    layout.setReferenceMap(counting)
    assert layout.referenceMap() is counting
    context = VlmLayoutUtils.createRenderContextForMap(item, None, 25.4)
    assert context.extent().width() == pytest.approx(2000)


def test_component_stacks_own_their_components(scene):
    project, layout, item, blue, green = scene
    stack = item.grids()
    assert stack is item.grids() and stack.size() == 0
    with pytest.raises(TypeError):
        VlmLayoutItemMapItem('abstract', item)
    first = VlmLayoutItemMapGrid('first', item)
    second = VlmLayoutItemMapGrid(name='second', map=item)
    stack.addGrid(first)
    stack.addGrid(second)
    with pytest.raises(ValueError):
        VlmLayoutItemMapGridStack(item).addGrid(first)
    assert stack.asList() == [first, second] and stack[1] is second and stack.grid(1) is second
    assert stack.grid(first.id()) is first and stack.grid('nope') is None
    assert list(stack) == [first, second]
    with pytest.raises(IndexError):
        stack[2]
    with pytest.raises(IndexError):
        stack[-1]
    with pytest.raises(TypeError):
        stack['x']
    with pytest.raises(TypeError):
        len(stack)
    stack.moveGridDown(second.id())
    assert stack.asList() == [second, first]
    a, b, c, d = stack.calculateMaxGridExtension()
    assert all(isinstance(v, float) for v in (a, b, c, d))

    # a copy refers to the same grids and never deletes them
    copy = VlmLayoutItemMapGridStack(stack)
    assert copy.size() == 2
    del copy
    gc.collect()
    assert stack.size() == 2 and first.name() == 'first'

    # removing deletes the grid; its wrapper reports the deletion
    stack.removeGrid(first.id())
    assert stack.size() == 1
    with pytest.raises(RuntimeError):
        first.name()
    with pytest.raises(TypeError):
        VlmLayoutItemMapItemStack.readXml(stack, QDomDocument().createElement('x'), QDomDocument(), VlmReadWriteContext())


def test_components_do_not_outlive_their_map(scene):
    project, layout, item, blue, green = scene
    grid = VlmLayoutItemMapGrid('orphan-to-be', item)
    item.grids().addGrid(grid)
    loose = VlmLayoutItemMapGrid('loose', item)
    stack = item.grids()
    layout.removeLayoutItem(item)
    gc.collect()
    # the grid went with its map; a grid of no stack only loses its map
    with pytest.raises(RuntimeError):
        grid.name()
    with pytest.raises(RuntimeError):
        stack.size()
    assert loose.map() is None


def test_python_grid_subclass_is_drawn(scene):
    project, layout, item, blue, green = scene
    calls = []

    class Marks(VlmLayoutItemMapGrid):
        def draw(self, painter):
            calls.append(painter is not None)
            painter.fillRect(QRectF(0, 0, 10, 10), QColor('magenta'))

    marks = Marks('marks', item)
    item.grids().addGrid(marks)
    del marks
    gc.collect()
    image = render(layout)
    assert calls == [True]
    assert rgb(image, 15, 15) == (255, 0, 255)


def test_overview_shows_the_other_maps_extent(scene, tmp_path):
    project, layout, item, blue, green = scene
    detail = VlmLayoutItemMap(layout)
    detail.attemptMove(VlmLayoutPoint(120, 10))
    detail.attemptResize(VlmLayoutSize(20, 20))
    layout.addLayoutItem(detail)
    detail.setExtent(VlmRectangle(1000, 1000, 1500, 1500))
    overview = VlmLayoutItemMapOverview('where', item)
    assert overview.linkedMap() is None
    overview.setLinkedMap(detail)
    symbol = VlmFillSymbol.createSimple({'color': '255,0,0,255', 'outline_style': 'no'})
    overview.setFrameSymbol(symbol)
    assert overview.frameSymbol() is symbol
    item.overviews().addOverview(overview)
    assert item.overviews()[0] is overview and item.overviews().overview(0) is overview
    image = render(layout)
    image.save(str(tmp_path / 'overview.png'))
    # map 1000..1500 lies at item x 50..75, y 25..50: page 60..85, 35..60
    assert rgb(image, 72, 47) == (255, 0, 0)
    assert rgb(image, 90, 47) == (255, 255, 255)
    overview.setInverted(True)
    assert overview.inverted()
    item.invalidateCache()
    image = render(layout)
    assert rgb(image, 72, 47) == (255, 255, 255) and rgb(image, 90, 47) == (255, 0, 0)
    # a centred overview recentres the map on the linked extent
    overview.setCentered(True)
    assert item.extent().center().x() == pytest.approx(1250)


def test_xml_round_trip_and_undo(scene):
    project, layout, item, blue, green = scene
    item.setId('main')
    item.setLayers([blue])
    item.setMapRotation(15)
    item.setCrs(VlmCoordinateReferenceSystem('EPSG:3857'))
    grid = VlmLayoutItemMapGrid('g', item)
    grid.setIntervalX(250)
    item.grids().addGrid(grid)
    overview = VlmLayoutItemMapOverview('o', item)
    overview.setLinkedMap(item)
    item.overviews().addOverview(overview)

    doc = QDomDocument()
    doc.appendChild(layout.writeXml(doc, VlmReadWriteContext()))
    extents = doc.elementsByTagName('Extent')
    assert extents.count() == 1 and float(extents.at(0).toElement().attribute('xmax')) == 2000

    copy = VlmLayout(project)
    assert copy.readXml(doc.documentElement(), doc, VlmReadWriteContext())
    restored = copy.itemById('main')
    assert isinstance(restored, VlmLayoutItemMap)
    assert restored.extent().xMaximum() == pytest.approx(2000)
    assert restored.layers() == [blue] and restored.mapRotation() == 15
    assert restored.presetCrs().authid() == 'EPSG:3857'
    assert restored.grids().size() == 1 and restored.grids()[0].intervalX() == 250
    assert restored.overviews().size() == 1

    item.beginCommand('zoom')
    item.setExtent(VlmRectangle(0, 0, 500, 500))
    item.endCommand()
    layout.undoStack().stack().undo()
    assert item.extent().xMaximum() == pytest.approx(2000)
    layout.undoStack().stack().redo()
    assert item.extent().xMaximum() == pytest.approx(500)

    # component changes are undone with their map
    item.beginCommand('grid')
    item.grids()[0].setIntervalX(100)
    item.endCommand()
    layout.undoStack().stack().undo()
    assert item.grids().size() == 1 and item.grids()[0].intervalX() == 250


@pytest.mark.parametrize('setter, getter, value', [
    ('setDrawAnnotations', 'drawAnnotations', False),
    ('setKeepLayerSet', 'keepLayerSet', True),
    ('setKeepLayerStyles', 'keepLayerStyles', True),
    ('setFollowVisibilityPresetName', 'followVisibilityPresetName', 'theme'),
    ('setAtlasScalingMode', 'atlasScalingMode', VlmLayoutItemMap.Predefined),
])
def test_stored_settings_read_back(scene, setter, getter, value):
    item = scene[2]
    getattr(item, setter)(value)
    assert getattr(item, getter)() == value


def test_calling_up_to_an_abstract_member_raises(scene):
    project, layout, item, blue, green = scene

    class Component(VlmLayoutItemMapItem):
        def draw(self, painter):
            super().draw(painter)

    class Stack(VlmLayoutItemMapItemStack):
        def readXml(self, element, doc, context):
            return super().readXml(element, doc, context)

    image = QImage(4, 4, QImage.Format_ARGB32)
    painter = QPainter(image)
    with pytest.raises(TypeError, match='abstract'):
        Component('c', item).draw(painter)
    painter.end()
    doc = QDomDocument()
    with pytest.raises(TypeError, match='abstract'):
        Stack(item).readXml(doc.createElement('x'), doc, VlmReadWriteContext())
    # called through the class on a library component it is abstract too
    grid = item.grid()
    with pytest.raises(TypeError, match='abstract'):
        VlmLayoutItemMapItem.draw(grid, None)


def test_reimplemented_paint_calls_the_base_once(scene):
    project, layout, item, blue, green = scene

    class Painted(VlmLayoutItemMap):
        calls = 0

        def paint(self, painter, style, widget):
            Painted.calls += 1
            super().paint(painter, style, widget)

    painted = Painted(layout)
    painted.attemptResize(VlmLayoutSize(10, 10))
    layout.addLayoutItem(painted)
    render(layout)
    assert Painted.calls == 1


def test_template_with_map_grid_and_legend_reads_back_in_a_new_process(scene, tmp_path, run_script):
    from velm._core import VlmLayoutItemLegend
    project, layout, item, blue, green = scene
    item.setId('main')
    grid = VlmLayoutItemMapGrid('metres', item)
    grid.setIntervalX(400)
    grid.setFrameStyle(VlmLayoutItemMapGrid.Zebra)
    item.grids().addGrid(grid)
    legend = VlmLayoutItemLegend(layout)
    legend.setId('key')
    legend.setTitle('Key')
    legend.setLinkedMap(item)
    layout.addLayoutItem(legend)
    path = str(tmp_path / 'maps.vlt')
    assert layout.saveAsTemplate(path, VlmReadWriteContext())
    out = run_script(f'''
        from PyQt5.QtWidgets import QApplication
        from PyQt5.QtXml import QDomDocument
        app = QApplication([])
        from velm._core import VlmLayout, VlmProject, VlmReadWriteContext
        doc = QDomDocument()
        with open({path!r}) as f:
            assert doc.setContent(f.read())[0]
        layout = VlmLayout(VlmProject())
        items, ok = layout.loadFromTemplate(doc, VlmReadWriteContext())
        m = layout.itemById('main')
        key = layout.itemById('key')
        print(ok, type(m).__name__, m.extent().xMaximum(), m.grids()[0].intervalX(), m.grids()[0].frameStyle())
        print(type(key).__name__, key.title(), key.linkedMap() is m)
    ''')
    lines = out.split('\n')
    assert lines[0] == 'True VlmLayoutItemMap 2000.0 400.0 1'
    assert lines[1] == 'VlmLayoutItemLegend Key True'


def test_scale_of_a_system_in_grads(app):
    from PyQt5.QtCore import QSize
    from velm._core import (VlmCoordinateReferenceSystem as Crs, VlmLayoutItemMap, VlmLayoutPoint, VlmLayoutSize,
                            VlmMapSettings, VlmPrintLayout, VlmProject, VlmRectangle)
    project = VlmProject()
    layout = VlmPrintLayout(project)
    layout.initializeDefaults()
    item = VlmLayoutItemMap(layout)
    item.attemptMove(VlmLayoutPoint(10, 10))
    item.attemptResize(VlmLayoutSize(200, 100))
    layout.addLayoutItem(item)
    for crs_text, extent in (('EPSG:4807', VlmRectangle(0, 40, 10, 45)), ('EPSG:4326', VlmRectangle(0, 36, 9, 40.5))):
        crs = Crs(crs_text)
        item.setCrs(crs)
        item.setExtent(extent)
        settings = VlmMapSettings()
        settings.setDestinationCrs(crs)
        settings.setOutputDpi(25.4)
        settings.setOutputSize(QSize(200, 100))
        settings.setExtent(extent)
        # the layout's map and the map settings of the same view agree
        assert item.scale() == pytest.approx(settings.scale(), rel=0.01)
        if crs_text == 'EPSG:4807':
            grads_scale = item.scale()
        else:
            degrees_scale = item.scale()
    # the same region (grads 0..10 are degrees 0..9) at the same size has the same scale
    assert grads_scale == pytest.approx(degrees_scale, rel=0.01)


def test_a_new_map_shows_layers_whose_extents_have_no_height(app):
    # a line along the x axis from the origin, then a single point: neither extent has an area,
    # and the first zoom of a new map covers both
    project = VlmProject()
    project.setCrs(VlmCoordinateReferenceSystem('EPSG:3857'))
    line = VlmVectorLayer('LineString?crs=EPSG:3857', 'line', 'memory')
    point = VlmVectorLayer('Point?crs=EPSG:3857', 'point', 'memory')
    for layer, wkt in ((line, 'LINESTRING(0 0, 1000 0)'), (point, 'POINT(500 800)')):
        feature = VlmFeature(layer.fields())
        feature.setGeometry(VlmGeometry.fromWkt(wkt))
        assert layer.dataProvider().addFeatures([feature])[0]
    project.addMapLayers([line, point])
    layout = VlmLayout(project)
    layout.initializeDefaults()
    item = VlmLayoutItemMap(layout)
    item.attemptResize(VlmLayoutSize(100, 100))
    item.setLayers([line, point])
    layout.addLayoutItem(item)
    render(layout)
    shown = item.extent()
    assert shown.xMinimum() <= 0 and shown.yMinimum() <= 0
    assert shown.xMaximum() >= 1000 and shown.yMaximum() >= 800
