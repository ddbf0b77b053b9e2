"""Items wired to a layout map item: north arrows that turn with the map, scale bars measured on
the map, attribute tables limited to the map's visible region, exports georeferenced through
the map, and atlas maps that follow the atlas feature into the exported files."""

import os

import pytest
from PyQt5.QtCore import QRectF, Qt
from PyQt5.QtGui import QColor, QImage, QPainter
from PyQt5.QtXml import QDomDocument

from velm._core import (VlmCoordinateReferenceSystem, VlmFeature, VlmFillSymbol, VlmGeometry,
                        VlmLayoutExporter, VlmLayoutFrame, VlmLayoutItemAttributeTable,
                        VlmLayoutItemMap, VlmLayoutItemPicture, VlmLayoutItemScaleBar,
                        VlmLayoutPoint, VlmLayoutSize, VlmPrintLayout, VlmProject,
                        VlmReadWriteContext, VlmRectangle, VlmScaleBarSettings,
                        VlmSingleSymbolRenderer, VlmUnitTypes, VlmVectorLayer)

E = VlmLayoutExporter
DPI = 25.4  # one pixel per millimetre

# An arrow that is black in its upper half only: which half is dark tells where "up" went.
ARROW_SVG = ('<svg xmlns="http://www.w3.org/2000/svg" width="100" height="100" viewBox="0 0 100 100">'
             '<rect x="0" y="0" width="100" height="50" fill="#000000"/></svg>')


def square_layer(name, squares, crs='EPSG:3857'):
    """A polygon layer with one square (x, y, size, colour) a feature, drawn in its colour."""
    layer = VlmVectorLayer('Polygon?crs=%s&field=name:string&field=color:string' % crs, name, 'memory')
    features = []
    for label, x, y, size, color in squares:
        f = VlmFeature(layer.fields())
        f.setAttributes([label, color])
        f.setGeometry(VlmGeometry.fromWkt('POLYGON((%g %g, %g %g, %g %g, %g %g, %g %g))' % (
            x, y, x + size, y, x + size, y + size, x, y + size, x, y)))
        features.append(f)
    assert layer.dataProvider().addFeatures(features)[0]
    symbol = VlmFillSymbol.createSimple({'color': '0,0,255,255', 'outline_style': 'no'})
    layer.setRenderer(VlmSingleSymbolRenderer(symbol))
    return layer


@pytest.fixture
def scene(app):
    """A print layout with a 100 x 100 mm map at (10, 10) showing 0..2000 m both ways."""
    project = VlmProject()
    project.setCrs(VlmCoordinateReferenceSystem('EPSG:3857'))
    layer = square_layer('blue', [('a', 0, 0, 1000, 'blue')])
    project.addMapLayer(layer)
    layout = VlmPrintLayout(project)
    layout.initializeDefaults()
    layout.renderContext().setDpi(DPI)
    layout.renderContext().setFlag(layout.renderContext().FlagAntialiasing, False)
    map_item = VlmLayoutItemMap(layout)
    map_item.attemptMove(VlmLayoutPoint(10, 10))
    map_item.attemptResize(VlmLayoutSize(100, 100))
    layout.addLayoutItem(map_item)
    map_item.setExtent(VlmRectangle(0, 0, 2000, 2000))
    return project, layout, map_item


def render(layout, rect, dpi=DPI):
    """Renders a layout rectangle (millimetres) at dpi onto white."""
    scale = dpi / 25.4
    image = QImage(int(round(rect.width() * scale)), int(round(rect.height() * scale)), QImage.Format_ARGB32)
    image.fill(Qt.white)
    painter = QPainter(image)
    layout.render(painter, QRectF(0, 0, image.width(), image.height()), rect)
    painter.end()
    return image


def dark(image, x, y):
    c = image.pixelColor(x, y)
    return c.red() < 80 and c.green() < 80 and c.blue() < 80


def round_trip(layout, project):
    doc = QDomDocument()
    doc.appendChild(layout.writeXml(doc, VlmReadWriteContext()))
    copy = VlmPrintLayout(project)
    assert copy.readXml(doc.documentElement(), doc, VlmReadWriteContext())
    return copy


# ---- north arrows

@pytest.fixture
def arrow(scene, tmp_path):
    project, layout, map_item = scene
    path = tmp_path / 'arrow.svg'
    path.write_text(ARROW_SVG)
    picture = VlmLayoutItemPicture(layout)
    picture.attemptMove(VlmLayoutPoint(120, 10))
    picture.attemptResize(VlmLayoutSize(40, 40))
    picture.setResizeMode(VlmLayoutItemPicture.Zoom)
    picture.setPicturePath(str(path))
    layout.addLayoutItem(picture)
    return picture


@pytest.mark.parametrize('rotation, dark_half', [
    (0, 'top'), (90, 'right'), (180, 'bottom'), (270, 'left')])
def test_north_arrow_turns_with_its_map(scene, arrow, rotation, dark_half):
    project, layout, map_item = scene
    arrow.setLinkedMap(map_item)
    assert arrow.linkedMap() is map_item
    map_item.setMapRotation(rotation)
    assert arrow.pictureRotation() == pytest.approx(rotation)
    image = render(layout, QRectF(120, 10, 40, 40))
    # probe points 10 px inside each half along the arrow's centre lines
    probes = {'top': (20, 8), 'bottom': (20, 32), 'left': (8, 20), 'right': (32, 20)}
    opposite = {'top': 'bottom', 'bottom': 'top', 'left': 'right', 'right': 'left'}
    assert dark(image, *probes[dark_half])
    assert not dark(image, *probes[opposite[dark_half]])


def test_north_offset_unlinking_and_the_map_going_away(scene, arrow):
    project, layout, map_item = scene
    arrow.setNorthOffset(10)
    arrow.setLinkedMap(map_item)
    map_item.setMapRotation(30)
    assert arrow.pictureRotation() == pytest.approx(40)
    arrow.setLinkedMap(None)
    assert arrow.linkedMap() is None
    map_item.setMapRotation(60)
    assert arrow.pictureRotation() == pytest.approx(40)
    # a removed map leaves no dangling link behind
    arrow.setLinkedMap(map_item)
    layout.removeLayoutItem(map_item)
    del map_item
    assert arrow.linkedMap() is None
    arrow.setPictureRotation(5)
    assert render(layout, QRectF(120, 10, 40, 40)).width() == 40


def test_true_north_adds_the_meridian_convergence(app, tmp_path):
    from velm._core import VlmCoordinateTransform, VlmPointXY
    project = VlmProject()
    utm = VlmCoordinateReferenceSystem('EPSG:32633')  # central meridian 15 degrees east
    project.setCrs(utm)
    layout = VlmPrintLayout(project)
    layout.initializeDefaults()
    map_item = VlmLayoutItemMap(layout)
    map_item.attemptResize(VlmLayoutSize(100, 100))
    layout.addLayoutItem(map_item)
    # centred on 9 E 60 N: west of the central meridian true north leans right of grid north
    to_utm = VlmCoordinateTransform(VlmCoordinateReferenceSystem('EPSG:4326'), utm, project)
    centre = to_utm.transform(VlmPointXY(9, 60))
    map_item.setExtent(VlmRectangle(centre.x() - 5000, centre.y() - 5000, centre.x() + 5000, centre.y() + 5000))
    picture = VlmLayoutItemPicture(layout)
    layout.addLayoutItem(picture)
    picture.setLinkedMap(map_item)
    map_item.setMapRotation(10)
    assert picture.pictureRotation() == pytest.approx(10)
    picture.setNorthMode(VlmLayoutItemPicture.TrueNorth)
    # convergence: atan(tan(6 degrees) * sin(60 degrees))
    assert picture.pictureRotation() == pytest.approx(10 + 5.20, abs=0.05)


def test_true_north_without_a_reference_system_keeps_grid_north(app):
    project = VlmProject()
    project.setCrs(VlmCoordinateReferenceSystem())  # no reference system anywhere
    assert not project.crs().isValid()
    layout = VlmPrintLayout(project)
    layout.initializeDefaults()
    map_item = VlmLayoutItemMap(layout)
    map_item.attemptResize(VlmLayoutSize(100, 100))
    layout.addLayoutItem(map_item)
    map_item.setExtent(VlmRectangle(0, 0, 10, 10))
    picture = VlmLayoutItemPicture(layout)
    layout.addLayoutItem(picture)
    picture.setNorthMode(VlmLayoutItemPicture.TrueNorth)
    picture.setLinkedMap(map_item)
    map_item.setMapRotation(30)
    assert picture.pictureRotation() == pytest.approx(30)


# ---- scale bars

@pytest.fixture
def scalebar(scene):
    project, layout, map_item = scene
    bar = VlmLayoutItemScaleBar(layout)
    bar.attemptMove(VlmLayoutPoint(10, 130))
    layout.addLayoutItem(bar)
    bar.setStyle('Single Box')
    bar.setLinkedMap(map_item)
    bar.setUnits(VlmUnitTypes.DistanceMeters)
    bar.setSegmentSizeMode(VlmScaleBarSettings.SegmentSizeFixed)
    bar.setNumberOfSegments(2)
    bar.setNumberOfSegmentsLeft(0)
    bar.setUnitsPerSegment(200)
    bar.setHeight(4)
    bar.setLineWidth(0.05)  # a hairline outline, so that the dark run is the segment's own
    bar.update()
    return bar


def first_segment_pixels(layout, bar, dpi):
    """The length of the first (dark) segment of a single-box bar in pixels: the longest dark
    run that most rows share (the rows inside the box; its outline and the labels are few)."""
    r = bar.sceneBoundingRect()
    image = render(layout, QRectF(r.x(), r.y(), r.width(), r.height()), dpi)
    runs = []
    for y in range(image.height()):
        run = longest = 0
        for x in range(image.width()):
            run = run + 1 if dark(image, x, y) else 0
            longest = max(longest, run)
        if longest:
            runs.append(longest)
    return max(set(runs), key=runs.count)


def test_scale_bar_segments_follow_the_map_scale(scene, scalebar):
    project, layout, map_item = scene
    assert scalebar.linkedMap() is map_item
    # 2000 m over 100 mm: 200 m is 10 mm, 100 px at 254 dpi
    assert first_segment_pixels(layout, scalebar, 254) == pytest.approx(100, abs=2)
    # the map shows twice the ground: the same 200 m take half the paper
    map_item.zoomToExtent(VlmRectangle(0, 0, 4000, 4000))
    scalebar.update()
    assert first_segment_pixels(layout, scalebar, 254) == pytest.approx(50, abs=2)
    # kilometres on the same map
    scalebar.setUnits(VlmUnitTypes.DistanceKilometers)
    scalebar.setUnitsPerSegment(1)
    scalebar.update()
    assert first_segment_pixels(layout, scalebar, 254) == pytest.approx(250, abs=2)


def test_scale_bar_on_a_geographic_map_measures_metres(app):
    project = VlmProject()
    project.setCrs(VlmCoordinateReferenceSystem('EPSG:4326'))
    project.setEllipsoid('EPSG:7030')
    layout = VlmPrintLayout(project)
    layout.initializeDefaults()
    map_item = VlmLayoutItemMap(layout)
    map_item.attemptResize(VlmLayoutSize(100, 100))
    layout.addLayoutItem(map_item)
    map_item.setExtent(VlmRectangle(0, -0.5, 1, 0.5))  # one degree at the equator: about 111 km
    bar = VlmLayoutItemScaleBar(layout)
    layout.addLayoutItem(bar)
    bar.setLinkedMap(map_item)
    bar.setUnits(VlmUnitTypes.DistanceKilometers)
    bar.setSegmentSizeMode(VlmScaleBarSettings.SegmentSizeFixed)
    bar.setUnitsPerSegment(10)
    bar.setStyle('Single Box')
    bar.setLineWidth(0.05)
    bar.update()
    # 10 km of the 111.32 km shown over 100 mm, at 254 dpi
    assert first_segment_pixels(layout, bar, 254) == pytest.approx(1000 * 10 / 111.32, abs=2)


def test_links_survive_an_xml_round_trip(scene, arrow, scalebar):
    project, layout, map_item = scene
    map_item.setId('main')
    second = VlmLayoutItemMap(layout)
    second.attemptResize(VlmLayoutSize(50, 50))
    layout.addLayoutItem(second)
    second.setId('second')
    second.setExtent(VlmRectangle(0, 0, 500, 500))
    arrow.setLinkedMap(second)
    map_item.setMapRotation(20)
    second.setMapRotation(45)
    scalebar.setLinkedMap(second)
    scalebar.setLinkedMap(map_item)
    size = scalebar.rect().size()

    copy = round_trip(layout, project)
    maps = {m.id(): m for m in copy.items() if isinstance(m, VlmLayoutItemMap)}
    pictures = [i for i in copy.items() if isinstance(i, VlmLayoutItemPicture)]
    bars = [i for i in copy.items() if isinstance(i, VlmLayoutItemScaleBar)]
    assert len(pictures) == 1 and len(bars) == 1
    assert pictures[0].linkedMap() is maps['second']
    assert bars[0].linkedMap() is maps['main']
    assert maps['main'].uuid() == map_item.uuid()
    assert pictures[0].pictureRotation() == pytest.approx(45)
    assert first_segment_pixels(copy, bars[0], 254) == pytest.approx(100, abs=2)
    assert bars[0].rect().size().width() == pytest.approx(size.width())
    # the restored link is live
    maps['second'].setMapRotation(10)
    assert pictures[0].pictureRotation() == pytest.approx(10)


# ---- attribute tables limited to the map

@pytest.fixture
def places(scene):
    project, layout, map_item = scene
    layer = VlmVectorLayer('Point?crs=epsg:3857&field=name:string', 'places', 'memory')
    features = []
    for name, x, y in [('inside', 500, 500), ('corner', 1950, 1950), ('edge', 1000, 1990),
                       ('outside', 2500, 500), ('far', -3000, -3000)]:
        f = VlmFeature(layer.fields())
        f.setAttributes([name])
        f.setGeometry(VlmGeometry.fromWkt('POINT(%d %d)' % (x, y)))
        features.append(f)
    assert layer.dataProvider().addFeatures(features)[0]
    project.addMapLayer(layer)
    table = VlmLayoutItemAttributeTable.create(layout)
    layout.addMultiFrame(table)
    frame = VlmLayoutFrame(layout, table)
    frame.attemptSetSceneRect(QRectF(120, 60, 80, 60))
    table.addFrame(frame)
    table.setVectorLayer(layer)
    return layer, table


def names(table):
    return sorted(row[0] for row in table.contents())


def test_table_shows_only_features_in_the_visible_map(scene, places):
    project, layout, map_item = scene
    layer, table = places
    every = ['corner', 'edge', 'far', 'inside', 'outside']
    assert table.map() is None
    table.setMap(map_item)
    assert table.map() is map_item
    assert names(table) == every  # the map only limits once asked
    table.setDisplayOnlyVisibleFeatures(True)
    assert names(table) == ['corner', 'edge', 'inside']
    # the rows follow the map: rotated by 45 degrees its corners fall off the region
    map_item.setMapRotation(45)
    assert names(table) == ['edge', 'inside']
    map_item.setMapRotation(0)
    map_item.zoomToExtent(VlmRectangle(-4000, -4000, 4000, 4000))
    assert names(table) == every
    table.setMap(None)
    assert table.map() is None and names(table) == every


def test_visible_region_in_another_reference_system(scene, places, app):
    project, layout, map_item = scene
    _, table = places
    geographic = VlmVectorLayer('Point?crs=epsg:4326&field=name:string', 'geo', 'memory')
    features = []
    # 0.01 degree east at the equator is about 1113 m: inside the map's 0..2000 m; 0.05 is not
    for name, lon in [('near', 0.01), ('away', 0.05)]:
        f = VlmFeature(geographic.fields())
        f.setAttributes([name])
        f.setGeometry(VlmGeometry.fromWkt('POINT(%g 0.001)' % lon))
        features.append(f)
    assert geographic.dataProvider().addFeatures(features)[0]
    project.addMapLayer(geographic)
    table.setVectorLayer(geographic)
    table.setMap(map_item)
    table.setDisplayOnlyVisibleFeatures(True)
    assert names(table) == ['near']


def test_table_map_link_round_trip(scene, places):
    project, layout, map_item = scene
    layer, table = places
    table.setMap(map_item)
    table.setDisplayOnlyVisibleFeatures(True)
    copy = round_trip(layout, project)
    restored = copy.multiFrames()[0]
    assert isinstance(restored, VlmLayoutItemAttributeTable)
    assert restored.map() is not None and restored.map().uuid() == map_item.uuid()
    assert restored.displayOnlyVisibleFeatures()
    assert names(restored) == ['corner', 'edge', 'inside']


# ---- georeferenced exports

def test_world_file_follows_the_reference_map(scene, tmp_path):
    project, layout, map_item = scene
    map_item.setExtent(VlmRectangle(1000, 2000, 1200, 2200))  # 200 m over 100 mm: 2 m a pixel
    exporter = VlmLayoutExporter(layout)
    s = E.ImageExportSettings()
    s.dpi = DPI
    s.generateWorldFile = True
    assert exporter.exportToImage(str(tmp_path / 'geo.png'), s) == E.Success
    a, d, b, e, c, f = map(float, (tmp_path / 'geo.pgw').read_text().split())
    assert (a, d, b, e) == pytest.approx((2, 0, 0, -2), abs=1e-9)
    # the centre of the first pixel is 9.5 mm left of and above the map's corner
    assert (c, f) == pytest.approx((1000 - 9.5 * 2, 2200 + 9.5 * 2))
    assert exporter.computeWorldFileParameters(DPI) == pytest.approx((a, b, c, d, e, f))
    # a map turned by 90 degrees: north points right, so columns run north and rows east
    map_item.setMapRotation(90)
    a, b, c, d, e, f = exporter.computeWorldFileParameters(DPI)
    assert (a, b, d, e) == pytest.approx((0, 2, 2, 0), abs=1e-9)
    # the layout's chosen reference map wins over the first map
    other = VlmLayoutItemMap(layout)
    other.attemptResize(VlmLayoutSize(50, 50))
    layout.addLayoutItem(other)
    other.setExtent(VlmRectangle(0, 0, 50, 50))
    layout.setReferenceMap(other)
    a, b, c, d, e, f = exporter.computeWorldFileParameters(DPI)
    assert (a, e) == pytest.approx((1, -1))


def test_no_map_means_no_world_file(app, tmp_path):
    layout = VlmPrintLayout(VlmProject())
    layout.initializeDefaults()
    s = E.ImageExportSettings()
    s.dpi = DPI
    s.generateWorldFile = True
    exporter = VlmLayoutExporter(layout)
    assert exporter.exportToImage(str(tmp_path / 'plain.png'), s) == E.Success
    assert os.listdir(tmp_path) == ['plain.png']
    assert not exporter.georeferenceOutput(str(tmp_path / 'plain.png'))


def test_georeference_output_of_images_and_pdf(scene, tmp_path):
    gdal = pytest.importorskip('osgeo.gdal')
    osr = pytest.importorskip('osgeo.osr')
    project, layout, map_item = scene
    map_item.setCrs(VlmCoordinateReferenceSystem('EPSG:3857'))
    map_item.setExtent(VlmRectangle(1000, 2000, 1200, 2200))
    exporter = VlmLayoutExporter(layout)
    s = E.ImageExportSettings()
    s.dpi = DPI
    image = str(tmp_path / 'page.png')
    assert exporter.exportToImage(image, s) == E.Success
    assert exporter.georeferenceOutput(image, dpi=DPI)
    dataset = gdal.Open(image)
    gt = dataset.GetGeoTransform()
    # the page's corner is 10 mm left of and above the map's corner, 2 m a pixel
    assert gt == pytest.approx((1000 - 20, 2, 0, 2200 + 20, 0, -2))
    srs = osr.SpatialReference(wkt=dataset.GetProjection())
    assert srs.GetAuthorityCode(None) == '3857'
    dataset = None

    # a region export: the map's own rectangle, with a map passed explicitly
    s.cropToContents = False
    region_image = str(tmp_path / 'region.png')
    exporter.renderRegionToImage(QRectF(10, 10, 100, 100), dpi=DPI).save(region_image)
    assert exporter.georeferenceOutput(region_image, map_item, QRectF(10, 10, 100, 100), DPI)
    assert gdal.Open(region_image).GetGeoTransform() == pytest.approx((1000, 2, 0, 2200, 0, -2))

    pdf = str(tmp_path / 'page.pdf')
    assert exporter.exportToPdf(pdf, E.PdfExportSettings()) == E.Success
    assert exporter.georeferenceOutput(pdf, dpi=DPI)
    dataset = gdal.OpenEx(pdf, open_options=['DPI=25.4'])
    assert dataset.GetGeoTransform() == pytest.approx((980, 2, 0, 2220, 0, -2), rel=1e-3)
    dataset = None
    assert not exporter.georeferenceOutput(str(tmp_path / 'missing.png'))


# ---- atlas maps

def test_atlas_map_follows_each_feature_into_the_export(app, tmp_path):
    project = VlmProject()
    project.setCrs(VlmCoordinateReferenceSystem('EPSG:3857'))
    squares = [('red', 0, 0, 100, '255,0,0,255'), ('green', 5000, 0, 100, '0,255,0,255'),
               ('blue', 0, 8000, 400, '0,0,255,255')]
    coverage = square_layer('regions', squares)
    # each square in its own colour
    from velm._core import VlmCategorizedSymbolRenderer, VlmRendererCategory
    categories = [VlmRendererCategory(label, VlmFillSymbol.createSimple({'color': color, 'outline_style': 'no'}), label)
                  for label, _, _, _, color in squares]
    coverage.setRenderer(VlmCategorizedSymbolRenderer('name', categories))
    project.addMapLayer(coverage)
    layout = VlmPrintLayout(project)
    layout.initializeDefaults()
    map_item = VlmLayoutItemMap(layout)
    map_item.attemptMove(VlmLayoutPoint(10, 10))
    map_item.attemptResize(VlmLayoutSize(100, 100))
    layout.addLayoutItem(map_item)
    map_item.setExtent(VlmRectangle(-10000, -10000, 10000, 10000))
    map_item.setAtlasDriven(True)
    map_item.setAtlasScalingMode(VlmLayoutItemMap.Auto)
    map_item.setAtlasMargin(1.0)
    atlas = layout.atlas()
    atlas.setCoverageLayer(coverage)
    atlas.setEnabled(True)
    assert atlas.setFilenameExpression("'page_' || name") == (True, '')
    s = E.ImageExportSettings()
    s.dpi = DPI
    result, error = E.exportToImage(atlas, str(tmp_path), 'png', s)
    assert (result, error) == (E.Success, '')
    assert sorted(os.listdir(tmp_path)) == ['page_blue.png', 'page_green.png', 'page_red.png']
    expected = {'red': QColor(255, 0, 0), 'green': QColor(0, 255, 0), 'blue': QColor(0, 0, 255)}
    for name, color in expected.items():
        image = QImage(str(tmp_path / ('page_%s.png' % name)))
        # the feature fills the middle of the map with a margin of its own size around it
        assert image.pixelColor(60, 60) == color, name
        assert image.pixelColor(15, 60) != color, name
    # the map keeps the last feature's extent: the blue square with its margin
    assert map_item.extent().width() == pytest.approx(1200)


def test_georeferencing_needs_no_gdal_import_by_the_caller(tmp_path, run_script):
    gdal = pytest.importorskip('osgeo.gdal')
    image = tmp_path / 'fresh.png'
    out = run_script('''
        import sys
        from PyQt5.QtWidgets import QApplication
        from velm._core import (VlmCoordinateReferenceSystem, VlmLayoutExporter, VlmLayoutItemMap,
                                VlmLayoutPoint, VlmLayoutSize, VlmPrintLayout, VlmProject, VlmRectangle)
        app = QApplication([])
        project = VlmProject()
        project.setCrs(VlmCoordinateReferenceSystem('EPSG:3857'))
        layout = VlmPrintLayout(project)
        layout.initializeDefaults()
        layout.renderContext().setDpi(25.4)  # the resolution georeferenceOutput assumes by default
        item = VlmLayoutItemMap(layout)
        item.attemptMove(VlmLayoutPoint(10, 10))
        item.attemptResize(VlmLayoutSize(100, 100))
        layout.addLayoutItem(item)
        item.setExtent(VlmRectangle(0, 0, 100, 100))
        exporter = VlmLayoutExporter(layout)
        s = VlmLayoutExporter.ImageExportSettings()
        assert exporter.exportToImage(%r, s) == VlmLayoutExporter.Success
        print(exporter.georeferenceOutput(%r), 'osgeo' in sys.modules)
    ''' % (str(image), str(image)))
    assert out.split() == ['True', 'False']
    assert gdal.Open(str(image)).GetGeoTransform() == pytest.approx((-10, 1, 0, 110, 0, -1))
