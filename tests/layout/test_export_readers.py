"""Layout exports of real data read back by independent readers: GDAL for world files and the
georeference of PDF pages, poppler's pdfinfo and pdftotext, Pillow for the PNG's resolution and an
XML parser for SVG documents."""

import os
import re
import subprocess
import xml.etree.ElementTree as ET

import numpy as np
import pytest
from osgeo import gdal, ogr, osr
from PIL import Image
from PyQt5.QtCore import QSize
from PyQt5.QtGui import QFont

from velm._core import (VlmCoordinateReferenceSystem, VlmFillSymbol, VlmLayoutExporter,
                        VlmLayoutItemLabel, VlmLayoutItemMap, VlmLayoutItemPage, VlmLayoutPoint,
                        VlmLayoutSize, VlmPrintLayout, VlmRectangle, VlmRenderContext, VlmSingleSymbolRenderer,
                        VlmUnitTypes, VlmVectorLayer)

gdal.UseExceptions()
ogr.UseExceptions()

E = VlmLayoutExporter
COUNTIES = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                        'realdata', 'data', 'counties-10m.json')
NC = "id LIKE '37%'"
WAKE = "id = '37183'"
MM_PER_PT = 25.4 / 72


def counties_layer(name, subset, color):
    layer = VlmVectorLayer(COUNTIES + '|layername=counties', name, 'ogr')
    assert layer.isValid()
    layer.setCrs(VlmCoordinateReferenceSystem('EPSG:4326'))
    assert layer.setSubsetString(subset)
    layer.setRenderer(VlmSingleSymbolRenderer(VlmFillSymbol.createSimple({'color': color, 'outline_style': 'no'})))
    return layer


def wake_from_ogr():
    """Wake county's centroid, read by OGR."""
    source = ogr.Open(COUNTIES)
    layer = source.GetLayerByName('counties')
    layer.SetAttributeFilter(WAKE)
    feature = layer.GetNextFeature()
    centroid = feature.GetGeometryRef().Centroid()
    return centroid.GetX(), centroid.GetY()


@pytest.fixture
def nc_layout(project):
    """An A4 landscape layout whose map (277 x 190 mm at 10, 10) shows the North Carolina
    counties in grey with Wake county in red on top."""
    counties = counties_layer('counties', NC, '200,200,200,255')
    wake = counties_layer('wake', WAKE, '255,0,0,255')
    project.addMapLayers([counties, wake])
    layout = VlmPrintLayout(project)
    layout.initializeDefaults()
    layout.setName('nc')
    item = VlmLayoutItemMap(layout)
    item.attemptMove(VlmLayoutPoint(10, 10))
    item.attemptResize(VlmLayoutSize(277, 190))
    item.setFrameEnabled(False)
    layout.addLayoutItem(item)
    item.setCrs(VlmCoordinateReferenceSystem('EPSG:4326'))
    item.setLayers([wake, counties])
    item.zoomToExtent(counties.extent())
    layout.setReferenceMap(item)
    layout.keep = (counties, wake)
    return layout, item


def add_page(layout, w=297, h=210):
    page = VlmLayoutItemPage(layout)
    page.setPageSize(VlmLayoutSize(w, h))
    layout.pageCollection().addPage(page)
    return page


def red_centroid(pixels):
    """The centre of the red pixels of an RGB(A) array (rows, columns, bands), in pixel units
    (0.5 is the centre of the first pixel)."""
    red = (pixels[:, :, 0] > 200) & (pixels[:, :, 1] < 60) & (pixels[:, :, 2] < 60)
    rows, cols = np.nonzero(red)
    assert len(rows) > 100
    return cols.mean() + 0.5, rows.mean() + 0.5


def pixel_of(transform, x, y):
    inverse = gdal.InvGeoTransform(transform)
    return gdal.ApplyGeoTransform(inverse, x, y)


# ---- failed exports leave nothing behind

@pytest.mark.parametrize('kind', ['png', 'svg'])
def test_failed_multi_page_export_removes_the_pages_it_wrote(nc_layout, tmp_path, kind):
    layout, _ = nc_layout
    add_page(layout)
    add_page(layout)
    # the third page's file cannot be written: a folder of its name is in the way
    (tmp_path / ('out_2.' + kind)).mkdir()
    (tmp_path / 'other.txt').write_text('kept')
    exporter = E(layout)
    if kind == 'png':
        settings = E.ImageExportSettings()
        settings.dpi = 30
        settings.generateWorldFile = True
        result = exporter.exportToImage(str(tmp_path / 'out.png'), settings)
    else:
        settings = E.SvgExportSettings()
        settings.dpi = 30
        result = exporter.exportToSvg(str(tmp_path / 'out.svg'), settings)
    assert result == E.FileError
    assert exporter.errorFile() == str(tmp_path / ('out_2.' + kind))
    assert sorted(os.listdir(tmp_path)) == ['other.txt', 'out_2.' + kind]

    # with the way clear, all three pages (and their world files) are written
    (tmp_path / ('out_2.' + kind)).rmdir()
    written = (exporter.exportToImage(str(tmp_path / 'out.png'), settings) if kind == 'png'
               else exporter.exportToSvg(str(tmp_path / 'out.svg'), settings))
    assert written == E.Success
    expected = {'out.' + kind, 'out_1.' + kind, 'out_2.' + kind}
    if kind == 'png':
        expected |= {'out.pgw'}  # the page of the map
    assert set(os.listdir(tmp_path)) == expected | {'other.txt'}


# ---- world files and resolution of the images written

@pytest.mark.parametrize('image_size', [None, (2000, 1414), (1500, 1500)])
def test_world_file_and_resolution_describe_the_pixels_written(nc_layout, tmp_path, image_size):
    layout, item = nc_layout
    settings = E.ImageExportSettings()
    settings.dpi = 100
    settings.generateWorldFile = True
    if image_size:
        settings.imageSize = QSize(*image_size)
    path = tmp_path / 'nc.png'
    assert E(layout).exportToImage(str(path), settings) == E.Success

    dataset = gdal.Open(str(path))
    width, height = dataset.RasterXSize, dataset.RasterYSize
    assert (width, height) == (image_size or (1169, 827))
    transform = dataset.GetGeoTransform()
    # the map item's corners, from its extent, land on its frame's pixels
    extent = item.extent()
    sx, sy = width / 297.0, height / 210.0
    for (x, y), (col, row) in [((extent.xMinimum(), extent.yMaximum()), (10 * sx, 10 * sy)),
                               ((extent.xMaximum(), extent.yMinimum()), (287 * sx, 200 * sy))]:
        got = pixel_of(transform, x, y)
        assert got == pytest.approx((col, row), abs=0.01)
    # Wake county where GDAL puts its pixels is where OGR has it
    pixels = np.dstack([dataset.GetRasterBand(b).ReadAsArray() for b in (1, 2, 3)])
    col, row = red_centroid(pixels)
    ogr_col, ogr_row = pixel_of(transform, *wake_from_ogr())
    assert abs(col - ogr_col) < 1.0 and abs(row - ogr_row) < 1.0

    # the resolution stored is that of the pixels
    dpi = Image.open(str(path)).info['dpi']
    assert dpi[0] == pytest.approx(width / (297 / 25.4), abs=0.03)
    assert dpi[1] == pytest.approx(height / (210 / 25.4), abs=0.03)


@pytest.mark.parametrize('map_page', [0, 1])
def test_world_file_only_for_the_page_of_the_map(nc_layout, tmp_path, map_page):
    """The NC counties' attribute table runs on over pages of its own; with world files on, only
    the page holding the reference map gets one."""
    from PyQt5.QtCore import QRectF
    from velm._core import VlmLayoutFrame, VlmLayoutItemAttributeTable, VlmLayoutMultiFrame
    layout, item = nc_layout
    if map_page:
        add_page(layout)
        item.attemptMove(VlmLayoutPoint(10, 10), page=map_page)
    item.attemptResize(VlmLayoutSize(180, 190))
    counties = layout.keep[0]
    table = VlmLayoutItemAttributeTable.create(layout)
    layout.addMultiFrame(table)
    table.setVectorLayer(counties)
    table.setMaximumNumberOfFeatures(100)
    table.setResizeMode(VlmLayoutMultiFrame.ExtendToNextPage)
    frame = VlmLayoutFrame(layout, table)
    frame.attemptSetSceneRect(QRectF(200, 10, 90, 190))
    table.addFrame(frame)
    table.refreshAttributes()
    pages = layout.pageCollection().pageCount()
    assert pages >= 3

    settings = E.ImageExportSettings()
    settings.dpi = 30
    settings.generateWorldFile = True
    exporter = E(layout)
    assert exporter.exportToImage(str(tmp_path / 'out.png'), settings) == E.Success
    images = {'out.png'} | {'out_%d.png' % i for i in range(1, pages)}
    world = 'out.pgw' if map_page == 0 else 'out_%d.pgw' % map_page
    assert set(os.listdir(tmp_path)) == images | {world}
    a, b, c, d, e, f = exporter.computeWorldFileParameters(30)
    values = [float(v) for v in (tmp_path / world).read_text().split()]
    assert values == pytest.approx([a, d, b, e, c, f], rel=1e-9)


# ---- georeferenced PDF pages

@pytest.mark.parametrize('map_page, pages', [(0, 1), (1, 2), (2, 3)])
def test_pdf_georeference_goes_on_the_page_of_the_map(nc_layout, tmp_path, map_page, pages):
    layout, item = nc_layout
    for _ in range(pages - 1):
        add_page(layout)
    item.attemptMove(VlmLayoutPoint(10, 10), page=map_page)
    assert layout.pageCollection().pageNumberForPoint(item.pos()) == map_page
    path = str(tmp_path / 'nc.pdf')
    exporter = E(layout)
    settings = E.PdfExportSettings()
    settings.dpi = 72
    assert exporter.exportToPdf(path, settings) == E.Success
    assert exporter.georeferenceOutput(path, dpi=72)

    for page in range(pages):
        dataset = gdal.OpenEx(path if page == 0 else 'PDF:%d:%s' % (page + 1, path), open_options=['DPI=72'])
        srs = dataset.GetSpatialRef()
        if page != map_page:
            assert srs is None, page
            continue
        assert srs is not None and srs.IsGeographic()
        assert srs.IsSameGeogCS(osr.SpatialReference(wkt=item.crs().toWkt()))
        transform = dataset.GetGeoTransform()
        # the map's corners read back within half a pixel
        extent = item.extent()
        sx, sy = dataset.RasterXSize / 297.0, dataset.RasterYSize / 210.0
        assert pixel_of(transform, extent.xMinimum(), extent.yMaximum()) == pytest.approx((10 * sx, 10 * sy), abs=0.5)
        assert pixel_of(transform, extent.xMaximum(), extent.yMinimum()) == pytest.approx((287 * sx, 200 * sy), abs=0.5)


# ---- georeferenced PDF pages of world maps

COUNTRIES = os.path.join(os.path.dirname(COUNTIES), 'countries-110m.json')
LAND_GREEN = (40, 120, 60)
# Points well inside large countries, found by OGR, and the systems and extents of the maps
WORLD_LAND = ['Brazil', 'Australia', 'Russia', 'Canada', 'China', 'Algeria']
# name: (system, extent, how many of WORLD_LAND the map shows)
WORLD_MAPS = {
    'equal-earth': ('EPSG:8857', (-17243959.06, -8392927.6, 17243959.06, 8392927.6), 6),
    'web-mercator': ('EPSG:3857', (-20037508.34, -15000000, 20037508.34, 15000000), 6),
    'lon-lat': ('EPSG:4326', (-180, -90, 180, 90), 6),
    'europe-equal-earth': ('EPSG:8857', (-1500000, 3500000, 3500000, 7000000), 1),
    'north-carolina-state-plane': ('EPSG:32119', (100000, -50000, 950000, 350000), 0),
}


def world_layout(project, crs, extent):
    """An A3 landscape layout whose map (380 x 257 mm at 20, 20) shows the countries in green on
    white in the given system, zoomed to the extent."""
    layer = VlmVectorLayer(COUNTRIES + '|layername=countries', 'countries', 'ogr')
    assert layer.isValid()
    layer.setCrs(VlmCoordinateReferenceSystem('EPSG:4326'))
    layer.setRenderer(VlmSingleSymbolRenderer(VlmFillSymbol.createSimple(
        {'color': '%d,%d,%d,255' % LAND_GREEN, 'outline_style': 'no'})))
    project.addMapLayers([layer])
    layout = VlmPrintLayout(project)
    layout.initializeDefaults()
    layout.pageCollection().page(0).setPageSize('A3', VlmLayoutItemPage.Landscape)
    item = VlmLayoutItemMap(layout)
    item.attemptMove(VlmLayoutPoint(20, 20))
    item.attemptResize(VlmLayoutSize(380, 257))
    item.setFrameEnabled(False)
    layout.addLayoutItem(item)
    item.setCrs(VlmCoordinateReferenceSystem(crs))
    item.setLayers([layer])
    item.zoomToExtent(VlmRectangle(*extent))
    layout.setReferenceMap(item)
    layout.keep = layer
    return layout, item


def land_points(crs):
    """Name -> (x, y) in `crs` of a point inside each country of WORLD_LAND, by OGR."""
    source = ogr.Open(COUNTRIES)
    layer = source.GetLayerByName('countries')
    wgs84 = osr.SpatialReference()
    wgs84.ImportFromEPSG(4326)
    target = osr.SpatialReference()
    target.SetFromUserInput(crs)
    for srs in (wgs84, target):
        srs.SetAxisMappingStrategy(osr.OAMS_TRADITIONAL_GIS_ORDER)
    transform = osr.CoordinateTransformation(wgs84, target)
    points = {}
    for feature in layer:
        if feature.GetField('name') in WORLD_LAND:
            p = feature.GetGeometryRef().PointOnSurface()
            points[feature.GetField('name')] = transform.TransformPoint(p.GetX(), p.GetY())[:2]
    assert sorted(points) == sorted(WORLD_LAND)
    return points


def world_file_transform(exporter, dpi):
    a, b, c, d, e, f = exporter.computeWorldFileParameters(dpi)
    return (c - a / 2 - b / 2, a, b, f - d / 2 - e / 2, d, e)


@pytest.mark.parametrize('dpi', [72, 150])
@pytest.mark.parametrize('name', sorted(WORLD_MAPS))
def test_pdf_georeference_of_world_maps_reads_back_as_the_world_file(project, tmp_path, name, dpi):
    crs, extent, shown = WORLD_MAPS[name]
    layout, item = world_layout(project, crs, extent)
    path = str(tmp_path / 'world.pdf')
    exporter = E(layout)
    settings = E.PdfExportSettings()
    settings.dpi = dpi
    assert exporter.exportToPdf(path, settings) == E.Success
    assert exporter.georeferenceOutput(path, dpi=dpi)

    dataset = gdal.OpenEx(path, open_options=['DPI=%d' % dpi])
    srs = dataset.GetSpatialRef()
    assert srs is not None and srs.IsSame(osr.SpatialReference(wkt=item.crs().toWkt()),
                                          ['IGNORE_DATA_AXIS_TO_SRS_AXIS_MAPPING=YES',
                                           'CRITERION=EQUIVALENT_EXCEPT_AXIS_ORDER_GEOGCRS'])
    # GDAL divides the page into the whole pixels of an image of it: it reads the world file
    got, want = dataset.GetGeoTransform(), world_file_transform(exporter, dpi)
    pixel = abs(want[1])
    assert got[1] == pytest.approx(want[1], rel=1e-7) and got[5] == pytest.approx(want[5], rel=1e-7)
    assert got[2] == got[4] == 0
    assert abs(got[0] - want[0]) < pixel / 100 and abs(got[3] - want[3]) < pixel / 100

    # where GDAL puts its pixels, the countries are: GDAL draws the page and OGR places them
    pixels = np.dstack([dataset.GetRasterBand(i).ReadAsArray() for i in (1, 2, 3)]).astype(int)
    px_per_mm = dpi / 25.4
    checked = 0
    for country, (x, y) in land_points(crs).items():
        col, row = pixel_of(got, x, y)
        if not (20 * px_per_mm < col < 400 * px_per_mm and 20 * px_per_mm < row < 277 * px_per_mm):
            continue  # outside the window shown
        colour = pixels[int(row), int(col)]
        assert np.abs(colour - LAND_GREEN).max() < 30, (country, colour)
        checked += 1
    assert checked == shown

    # the page's geographic points lie inside the map frame: a neatline within it
    neatline = ogr.CreateGeometryFromWkt(dataset.GetMetadataItem('NEATLINE'))
    e = item.extent()
    frame = ogr.CreateGeometryFromWkt('POLYGON (({0} {1}, {2} {1}, {2} {3}, {0} {3}, {0} {1}))'.format(
        repr(e.xMinimum()), repr(e.yMinimum()), repr(e.xMaximum()), repr(e.yMaximum())))
    assert frame.Buffer(pixel).Contains(neatline)
    assert neatline.Area() > 0.2 * frame.Area()


def test_pdf_georeference_refused_without_a_point_inside_the_domain(project, tmp_path):
    """An Equal Earth map of the empty corner beyond the map of the world: no point of it has a
    longitude and latitude. The call answers False with the reason, and the file is unchanged."""
    from velm._core import Velm, VlmApplication
    layout, item = world_layout(project, 'EPSG:8857', (16500000, 8000000, 19500000, 10000000))
    path = tmp_path / 'corner.pdf'
    exporter = E(layout)
    assert exporter.exportToPdf(str(path), E.PdfExportSettings()) == E.Success
    before = path.read_bytes()
    messages = []
    log = VlmApplication.messageLog()
    log.messageReceived[str, str, Velm.MessageLevel].connect(lambda *m: messages.append(m))
    assert not exporter.georeferenceOutput(str(path), dpi=72)
    assert path.read_bytes() == before
    assert sorted(os.listdir(tmp_path)) == ['corner.pdf']
    assert any('corner.pdf' in text and 'domain' in text for text, _, _ in messages), messages


# ---- exact page sizes, content at true scale

def pdf_page_sizes(path):
    out = subprocess.run(['pdfinfo', '-f', '1', '-l', '99', path], check=True, capture_output=True, text=True).stdout
    return [tuple(float(v) for v in m) for m in re.findall(r'Page\s+\d+ size:\s+([\d.]+) x ([\d.]+) pts', out)]


def corner_labels(layout, w, h):
    """Two labels with the same text: one at (5, 5) mm and one 20 mm in from the far corner."""
    font = QFont()
    font.setPointSizeF(10)
    for x, y in [(5, 5), (w - 20, h - 20)]:
        label = VlmLayoutItemLabel(layout)
        label.setText('Edge')
        label.setFont(font)
        label.attemptResize(VlmLayoutSize(15, 8))
        label.attemptMove(VlmLayoutPoint(x, y))
        layout.addLayoutItem(label)


def words(path, page=1):
    """The words of a PDF page with their boxes in points, read by pdftotext."""
    out = subprocess.run(['pdftotext', '-f', str(page), '-l', str(page), '-bbox', path, '-'],
                         check=True, capture_output=True, text=True).stdout
    root = ET.fromstring(re.sub(r'<!DOCTYPE[^>]*>', '', out).replace('xmlns="http://www.w3.org/1999/xhtml"', ''))
    return [(w.text, float(w.get('xMin')), float(w.get('yMin')), float(w.get('xMax')), float(w.get('yMax')))
            for w in root.iter('word')]


@pytest.mark.parametrize('size', [(297, 210), (210, 297), (123.4, 87.6), (215.9, 279.4)])
def test_pdf_pages_exact_and_content_at_true_scale(project, tmp_path, size):
    layout = VlmPrintLayout(project)
    layout.initializeDefaults()
    layout.pageCollection().page(0).setPageSize(VlmLayoutSize(*size))
    corner_labels(layout, *size)
    add_page(layout, 100.5, 50.3)
    path = str(tmp_path / 'pages.pdf')
    settings = E.PdfExportSettings()
    settings.textRenderFormat = VlmRenderContext.TextFormatAlwaysText
    assert E(layout).exportToPdf(path, settings) == E.Success
    sizes = pdf_page_sizes(path)
    assert len(sizes) == 2
    for (w, h), (got_w, got_h) in zip([size, (100.5, 50.3)], sizes):
        assert got_w == pytest.approx(w / MM_PER_PT, abs=0.002)
        assert got_h == pytest.approx(h / MM_PER_PT, abs=0.002)

    first, second = [w for w in words(path) if w[0] == 'Edge']
    # the labels stand where they were put: 5 mm from the top left, and their distance is true
    assert first[1] * MM_PER_PT == pytest.approx(5, abs=1.5)
    assert (second[1] - first[1]) * MM_PER_PT == pytest.approx(size[0] - 25, abs=0.005)
    assert (second[2] - first[2]) * MM_PER_PT == pytest.approx(size[1] - 25, abs=0.005)
    # the file reads back whole: GDAL renders the second page at its size
    dataset = gdal.OpenEx('PDF:2:' + path, open_options=['DPI=254'])
    assert (dataset.RasterXSize, dataset.RasterYSize) == (1005, 503)


@pytest.mark.parametrize('size', [(297, 210), (123.4, 87.6), (215.9, 279.4)])
@pytest.mark.parametrize('dpi', [72, 96, 300])
def test_svg_sizes_exact(project, tmp_path, size, dpi):
    layout = VlmPrintLayout(project)
    layout.initializeDefaults()
    layout.pageCollection().page(0).setPageSize(VlmLayoutSize(*size))
    settings = E.SvgExportSettings()
    settings.dpi = dpi
    path = tmp_path / 'page.svg'
    assert E(layout).exportToSvg(str(path), settings) == E.Success
    root = ET.parse(str(path)).getroot()
    assert root.get('width') .endswith('mm') and root.get('height').endswith('mm')
    assert float(root.get('width')[:-2]) == pytest.approx(size[0], abs=1e-6)
    assert float(root.get('height')[:-2]) == pytest.approx(size[1], abs=1e-6)
    # the view box is the page at the export resolution, not rounded to whole pixels
    box = [float(v) for v in root.get('viewBox').split()]
    assert box[2] / box[3] == pytest.approx(size[0] / size[1], rel=1e-9)


# ---- grid annotations

def side_of(word, frame):
    """The side of the map frame (in points) that an annotation stands beyond, or None."""
    _, x0, y0, x1, y1 = word
    left, top, right, bottom = frame
    cx, cy = (x0 + x1) / 2, (y0 + y1) / 2
    if x1 <= left and top <= cy <= bottom:
        return 'left'
    if x0 >= right and top <= cy <= bottom:
        return 'right'
    if y1 <= top and left <= cx <= right:
        return 'top'
    if y0 >= bottom and left <= cx <= right:
        return 'bottom'
    return None


def multiples(lo, hi, step):
    first = int(np.ceil(lo / step - 1e-9))
    last = int(np.floor(hi / step + 1e-9))
    return [k * step for k in range(first, last + 1)]


@pytest.mark.parametrize('crs, interval, precision', [
    ('EPSG:4326', 0.25, 2),
    ('EPSG:4326', 1.0, 0),
    ('EPSG:26917', 100000.0, 0),
])
def test_grid_annotations_on_every_side(nc_layout, tmp_path, crs, interval, precision):
    from velm._core import VlmCoordinateTransform, VlmLayoutItemMapGrid as G, VlmPointXY, VlmProject
    layout, item = nc_layout
    item.attemptMove(VlmLayoutPoint(30, 25))
    item.attemptResize(VlmLayoutSize(237, 160))
    item.zoomToExtent(item.extent())
    grid = G('grid', item)
    grid.setCrs(VlmCoordinateReferenceSystem(crs))
    grid.setIntervalX(interval)
    grid.setIntervalY(interval)
    grid.setAnnotationEnabled(True)
    grid.setAnnotationPrecision(precision)
    for side in (G.Left, G.Right, G.Top, G.Bottom):
        grid.setAnnotationPosition(G.OutsideMapFrame, side)
    item.grids().addGrid(grid)
    path = str(tmp_path / 'grid.pdf')
    settings = E.PdfExportSettings()
    settings.textRenderFormat = VlmRenderContext.TextFormatAlwaysText
    assert E(layout).exportToPdf(path, settings) == E.Success

    frame = [v / MM_PER_PT for v in (30, 25, 267, 185)]
    found = {'left': [], 'right': [], 'top': [], 'bottom': []}
    for word in words(path):
        side = side_of(word, frame)
        if side:
            found[side].append(word)

    # where the grid's lines cross each side, computed with the map's extent and PROJ
    extent = item.extent()
    to_grid = VlmCoordinateTransform(item.crs(), VlmCoordinateReferenceSystem(crs), VlmProject.instance())
    to_map = VlmCoordinateTransform(VlmCoordinateReferenceSystem(crs), item.crs(), VlmProject.instance())
    def expected(side):
        n = 400
        if side in ('top', 'bottom'):
            y = extent.yMaximum() if side == 'top' else extent.yMinimum()
            pts = [to_grid.transform(VlmPointXY(extent.xMinimum() + extent.width() * i / n, y)) for i in range(n + 1)]
            values = multiples(min(p.x() for p in pts), max(p.x() for p in pts), interval)
        else:
            x = extent.xMinimum() if side == 'left' else extent.xMaximum()
            pts = [to_grid.transform(VlmPointXY(x, extent.yMinimum() + extent.height() * i / n)) for i in range(n + 1)]
            values = multiples(min(p.y() for p in pts), max(p.y() for p in pts), interval)
        return values
    for side in found:
        values = expected(side)
        assert len(values) >= 2, side
        texts = sorted(float(w[0]) for w in found[side])
        assert texts == pytest.approx(sorted(values)), side
        if crs != 'EPSG:4326':
            continue
        # each annotation is centred on where its value lies along the side (across a
        # horizontal text, the box pdftotext gives holds the descent the text is not centred by)
        offsets = []
        for word in found[side]:
            value = float(word[0])
            if side in ('top', 'bottom'):
                at = 30 + (value - extent.xMinimum()) / extent.width() * 237
                centre = (word[1] + word[3]) / 2 * MM_PER_PT
            else:
                at = 25 + (extent.yMaximum() - value) / extent.height() * 160
                centre = (word[2] + word[4]) / 2 * MM_PER_PT
            offsets.append(centre - at)
        assert max(offsets) - min(offsets) < 0.02, side
        assert abs(np.mean(offsets)) < (0.2 if side in ('top', 'bottom') else 0.5), side


# ---- text of the layout's items: as text or as outlines

@pytest.fixture
def texts_layout(nc_layout):
    """The map with a grid annotated in degrees, a label, a text table, a scale bar and a legend."""
    from velm._core import (VlmLayoutFrame, VlmLayoutItemHtml, VlmLayoutItemMapGrid as G,
                            VlmLayoutItemScaleBar, VlmLayoutItemTextTable, VlmLayoutTableColumn)
    from PyQt5.QtCore import QRectF
    layout, item = nc_layout
    item.attemptResize(VlmLayoutSize(180, 110))
    item.attemptMove(VlmLayoutPoint(20, 20))
    grid = G('grid', item)
    grid.setIntervalX(1)
    grid.setIntervalY(1)
    grid.setAnnotationEnabled(True)
    grid.setAnnotationPrecision(0)
    item.grids().addGrid(grid)
    label = VlmLayoutItemLabel(layout)
    label.setText('Raleigh Durham')
    label.attemptResize(VlmLayoutSize(60, 10))
    label.attemptMove(VlmLayoutPoint(210, 20))
    layout.addLayoutItem(label)
    table = VlmLayoutItemTextTable(layout)
    layout.addMultiFrame(table)
    frame = VlmLayoutFrame(layout, table)
    frame.attemptSetSceneRect(QRectF(210, 40, 70, 40))
    table.addFrame(frame)
    table.setColumns([VlmLayoutTableColumn('County'), VlmLayoutTableColumn('Seat')])
    table.setContents([['Orange', 'Hillsborough']])
    bar = VlmLayoutItemScaleBar(layout)
    bar.setStyle('Single Box')
    bar.setLinkedMap(item)
    bar.applyDefaultSize(VlmUnitTypes.DistanceKilometers)
    bar.attemptMove(VlmLayoutPoint(20, 150))
    layout.addLayoutItem(bar)
    from velm._core import VlmLayoutItemLegend
    legend = VlmLayoutItemLegend(layout)
    legend.setTitle('Key')
    legend.attemptMove(VlmLayoutPoint(210, 90))
    layout.addLayoutItem(legend)
    legend.adjustBoxSize()
    # HTML: a label in HTML mode and an HTML frame
    html_label = VlmLayoutItemLabel(layout)
    html_label.setMode(VlmLayoutItemLabel.ModeHtml)
    html_label.setText('<b>Chapel</b> <i>Hill</i>')
    html_label.attemptResize(VlmLayoutSize(60, 10))
    html_label.attemptMove(VlmLayoutPoint(210, 150))
    layout.addLayoutItem(html_label)
    html = VlmLayoutItemHtml(layout)
    layout.addMultiFrame(html)
    html.setContentMode(VlmLayoutItemHtml.ManualHtml)
    html_frame = VlmLayoutFrame(layout, html)
    html_frame.attemptSetSceneRect(QRectF(210, 165, 70, 20))
    html.addFrame(html_frame)
    html.setHtml('<p>Research <span style="color:#c00000">Triangle</span></p>')
    html.loadHtml()
    layout.keep_items = (table, frame, html, html_frame)
    return layout, bar


ITEM_WORDS = {'Raleigh', 'Durham', 'County', 'Seat', 'Orange', 'Hillsborough', '-80', '35', 'Key', 'counties', 'wake',
              'Chapel', 'Hill', 'Research', 'Triangle'}


def export_texts(layout, tmp_path, kind, text_format):
    if kind == 'pdf':
        settings = E.PdfExportSettings()
        path = str(tmp_path / 'texts.pdf')
        if text_format is not None:
            settings.textRenderFormat = text_format
        assert E(layout).exportToPdf(path, settings) == E.Success
        return [w[0] for w in words(path)], path
    settings = E.SvgExportSettings()
    path = str(tmp_path / 'texts.svg')
    if text_format is not None:
        settings.textRenderFormat = text_format
    assert E(layout).exportToSvg(path, settings) == E.Success
    found = []
    for element in ET.parse(path).getroot().iter('{http://www.w3.org/2000/svg}text'):
        found.extend(''.join(element.itertext()).split())
    return found, path


@pytest.mark.parametrize('kind', ['pdf', 'svg'])
def test_layout_items_follow_the_text_export_setting(texts_layout, tmp_path, kind):
    layout, bar = texts_layout
    as_text, _ = export_texts(layout, tmp_path, kind, VlmRenderContext.TextFormatAlwaysText)
    assert ITEM_WORDS <= set(as_text)
    # the scale bar's numbers are text as well
    assert {'0', '%g' % bar.unitsPerSegment()} <= set(as_text)
    for text_format in (VlmRenderContext.TextFormatAlwaysOutlines, None):
        outlined, path = export_texts(layout, tmp_path, kind, text_format)
        assert outlined == []
        if kind == 'pdf':
            # no font is embedded: every text is drawn
            fonts = subprocess.run(['pdffonts', path], check=True, capture_output=True, text=True).stdout
            assert fonts.splitlines()[2:] == []
        # the letters are there, drawn: the label's box is no longer blank
        pages = tmp_path / 'render'
        pages.mkdir(exist_ok=True)
        if kind == 'pdf':
            subprocess.run(['pdftoppm', '-r', '100', '-png', '-singlefile', path, str(pages / 'p')], check=True)
            image = np.asarray(Image.open(str(pages / 'p.png')).convert('L'))
        else:
            from PyQt5.QtGui import QImage, QPainter
            from PyQt5.QtSvg import QSvgRenderer
            qimage = QImage(1169, 827, QImage.Format_RGB32)
            qimage.fill(0xffffffff)
            painter = QPainter(qimage)
            QSvgRenderer(path).render(painter)
            painter.end()
            qimage.save(str(pages / 'p.png'))
            image = np.asarray(Image.open(str(pages / 'p.png')).convert('L'))
        label_box = image[79:118, 827:1063]  # 210..270 x 20..30 mm at 100 dpi
        assert (label_box < 128).sum() > 200
        # the HTML label's and frame's letters too, the frame's span in its own red
        mm = 100 / 25.4
        html_label_box = image[int(150 * mm):int(160 * mm), int(210 * mm):int(270 * mm)]
        assert (html_label_box < 128).sum() > 100
        colour = np.asarray(Image.open(str(pages / 'p.png')).convert('RGB')).astype(int)
        html_box = colour[int(165 * mm):int(185 * mm), int(210 * mm):int(280 * mm)]
        red = (html_box[:, :, 0] > 150) & (html_box[:, :, 1] < 80) & (html_box[:, :, 2] < 80)
        dark = html_box.max(axis=2) < 100
        assert red.sum() > 30 and dark.sum() > 30


# ---- scale bar labels

@pytest.mark.parametrize('style', ['Single Box', 'Double Box', 'Line Ticks Up', 'Line Ticks Middle', 'Line Ticks Down'])
def test_scale_bar_numbers_centred_on_their_ticks_and_unit_after_the_last(nc_layout, tmp_path, style):
    """Segments narrower than the last label with its unit: each number sits centred on its tick,
    and the unit follows the last number instead of pushing it into the one before."""
    from velm._core import VlmLayoutItemScaleBar
    layout, item = nc_layout
    bar = VlmLayoutItemScaleBar(layout)
    bar.setStyle(style)
    bar.setLinkedMap(item)
    bar.applyDefaultSize(VlmUnitTypes.DistanceKilometers)
    bar.setNumberOfSegmentsLeft(0)
    bar.setNumberOfSegments(4)
    bar.setUnitsPerSegment(25)
    bar.setUnitLabel('km')
    bar.attemptMove(VlmLayoutPoint(20, 150))
    layout.addLayoutItem(bar)
    bar.update()
    path = str(tmp_path / 'bar.pdf')
    settings = E.PdfExportSettings()
    settings.textRenderFormat = VlmRenderContext.TextFormatAlwaysText
    assert E(layout).exportToPdf(path, settings) == E.Success

    top, height = bar.pos().y(), bar.rect().height()
    found = [(w[0], w[1] * MM_PER_PT, w[2] * MM_PER_PT, w[3] * MM_PER_PT, w[4] * MM_PER_PT)
             for w in words(path) if top <= w[2] * MM_PER_PT <= top + height]
    assert [w[0] for w in found] == ['0', '25', '50', '75', '100', 'km']
    for a, b in zip(found, found[1:]):
        assert a[3] < b[1], (a, b)  # no two labels touch
    assert found[-1][1] - found[-2][3] > 0.5  # a space before the unit

    # the ticks: the bar runs from the first to the last one, below the labels
    subprocess.run(['pdftoppm', '-r', '254', '-png', '-singlefile', path, str(tmp_path / 'bar')], check=True)
    image = np.asarray(Image.open(str(tmp_path / 'bar.png')).convert('L'))
    band = image[int((max(w[4] for w in found) + 0.5) * 10):int((top + height) * 10),
                 int(bar.pos().x() * 10):int((bar.pos().x() + bar.rect().width()) * 10)]
    columns = np.nonzero((band < 128).any(axis=0))[0]
    start = bar.pos().x() + (columns.min() + 0.5) / 10
    end = bar.pos().x() + (columns.max() + 0.5) / 10
    assert end - start > 20
    for k, word in enumerate(found[:5]):
        assert (word[1] + word[3]) / 2 == pytest.approx(start + k * (end - start) / 4, abs=0.35), word
    # the box holds the unit
    assert found[-1][3] <= bar.pos().x() + bar.rect().width() + 0.1


# ---- legend patches

@pytest.mark.parametrize('kind', ['pdf', 'svg'])
def test_legend_patches_are_vectors(nc_layout, tmp_path, kind):
    from velm._core import VlmLayoutItemLegend
    layout, item = nc_layout
    item.attemptResize(VlmLayoutSize(150, 100))
    legend = VlmLayoutItemLegend(layout)
    legend.attemptMove(VlmLayoutPoint(200, 20))
    layout.addLayoutItem(legend)
    legend.adjustBoxSize()
    if kind == 'pdf':
        settings = E.PdfExportSettings()
        settings.forceVectorOutput = True
        path = str(tmp_path / 'legend.pdf')
        assert E(layout).exportToPdf(path, settings) == E.Success
        listing = subprocess.run(['pdfimages', '-list', path], check=True, capture_output=True, text=True).stdout
        assert listing.strip().splitlines()[2:] == []
        subprocess.run(['pdftoppm', '-r', '100', '-png', '-singlefile', path, str(tmp_path / 'p')], check=True)
        image = np.asarray(Image.open(str(tmp_path / 'p.png')).convert('RGB'))
    else:
        settings = E.SvgExportSettings()
        settings.forceVectorOutput = True
        path = str(tmp_path / 'legend.svg')
        assert E(layout).exportToSvg(path, settings) == E.Success
        root = ET.parse(path).getroot()
        assert list(root.iter('{http://www.w3.org/2000/svg}image')) == []
        from PyQt5.QtGui import QImage, QPainter
        from PyQt5.QtSvg import QSvgRenderer
        qimage = QImage(1169, 827, QImage.Format_RGB32)
        qimage.fill(0xffffffff)
        painter = QPainter(qimage)
        QSvgRenderer(path).render(painter)
        painter.end()
        qimage.save(str(tmp_path / 'p.png'))
        image = np.asarray(Image.open(str(tmp_path / 'p.png')).convert('RGB'))
    # the legend (right of the map) shows the red patch of Wake county and the grey one
    box = image[:, int(195 / 25.4 * 100):]
    red = (box[:, :, 0] > 200) & (box[:, :, 1] < 60) & (box[:, :, 2] < 60)
    grey = (abs(box.astype(int) - 200) < 8).all(axis=2)
    assert red.sum() > 100 and grey.sum() > 100


# ---- map labels as text

STATES = os.path.join(os.path.dirname(COUNTIES), 'states-10m.json')
LOWER_48 = "name NOT IN ('Alaska', 'Hawaii', 'Puerto Rico', 'American Samoa', 'Guam', " \
           "'Commonwealth of the Northern Mariana Islands', 'United States Virgin Islands')"


@pytest.fixture
def states_layout(project):
    """A Letter landscape layout whose map shows the lower 48 states labelled with their names
    in a small font, so that every name finds room."""
    from velm._core import VlmPalLayerSettings, VlmTextFormat, VlmVectorLayerSimpleLabeling
    layer = VlmVectorLayer(STATES + '|layername=states', 'states', 'ogr')
    assert layer.isValid()
    layer.setCrs(VlmCoordinateReferenceSystem('EPSG:4326'))
    assert layer.setSubsetString(LOWER_48)
    layer.setRenderer(VlmSingleSymbolRenderer(VlmFillSymbol.createSimple({'color': '240,240,240,255'})))
    settings = VlmPalLayerSettings()
    settings.fieldName = 'name'
    text = VlmTextFormat()
    font = QFont()
    font.setPointSizeF(4)
    text.setFont(font)
    text.setSize(4)
    settings.setFormat(text)
    layer.setLabeling(VlmVectorLayerSimpleLabeling(settings))
    layer.setLabelsEnabled(True)
    project.addMapLayer(layer)
    layout = VlmPrintLayout(project)
    layout.initializeDefaults()
    layout.pageCollection().page(0).setPageSize(VlmLayoutSize(279.4, 215.9))
    item = VlmLayoutItemMap(layout)
    item.attemptMove(VlmLayoutPoint(5, 5))
    item.attemptResize(VlmLayoutSize(269.4, 205.9))
    layout.addLayoutItem(item)
    item.setCrs(VlmCoordinateReferenceSystem('EPSG:5070'))
    item.setLayers([layer])
    item.zoomToExtent(item.mapSettings(item.extent(), item.rect().size(), 72, True).layerExtentToOutputExtent(layer, layer.extent()))
    layout.keep = layer
    names = set()
    source = ogr.Open(STATES)
    states = source.GetLayerByName('states')
    states.SetAttributeFilter(LOWER_48)
    for feature in states:
        names.add(feature.GetField('name'))
    return layout, names


def label_words(names):
    return {word for name in names for word in name.split()}


@pytest.mark.parametrize('kind', ['pdf', 'svg'])
def test_map_labels_exported_as_text_when_asked(states_layout, tmp_path, kind):
    layout, names = states_layout
    assert len(names) == 49  # the lower 48 and the District of Columbia
    found, _ = export_texts(layout, tmp_path, kind, VlmRenderContext.TextFormatAlwaysText)
    present = label_words(names) & set(found)
    whole = [n for n in names if set(n.split()) <= present]
    # every state's name is placed, and is text
    assert set(whole) == names, sorted(names - set(whole))
    assert set(found) <= label_words(names)
    # with outlines asked for, and the project's labeling left at outlines, no label is text
    found, _ = export_texts(layout, tmp_path, kind, VlmRenderContext.TextFormatAlwaysOutlines)
    assert found == []
    # the project's labeling settings asking for text are followed by its layouts' maps
    engine = layout.project().labelingEngineSettings()
    engine.setDefaultTextRenderFormat(VlmRenderContext.TextFormatAlwaysText)
    layout.project().setLabelingEngineSettings(engine)
    found, _ = export_texts(layout, tmp_path, kind, VlmRenderContext.TextFormatAlwaysOutlines)
    assert set(found) == label_words(names)


@pytest.mark.parametrize('kind', ['pdf', 'svg'])
@pytest.mark.parametrize('text', ['ירושלים', 'القاهرة', 'Durham'])
def test_curved_map_labels_exported_as_text(project, tmp_path, kind, text):
    """A river's curved label is text in a layout's PDF and SVG as its parallel label is:
    pdftotext reads both alike, and the SVG's texts give the name in order."""
    from velm._core import (VlmFeature, VlmGeometry, VlmPalLayerSettings, VlmTextFormat,
                            VlmVectorLayerSimpleLabeling)

    def layout_with(placement):
        layer = VlmVectorLayer('LineString?crs=EPSG:3857&field=name:string', 'river', 'memory')
        feature = VlmFeature(layer.fields())
        feature.setGeometry(VlmGeometry.fromWkt('LINESTRING(0 0, 1000 20, 2000 0)'))
        feature.setAttributes([text])
        assert layer.dataProvider().addFeatures([feature])[0]
        layer.updateExtents()
        settings = VlmPalLayerSettings()
        settings.fieldName = 'name'
        settings.placement = placement
        fmt = VlmTextFormat()
        fmt.setFont(QFont('DejaVu Sans'))
        fmt.setSize(14)
        settings.setFormat(fmt)
        layer.setLabeling(VlmVectorLayerSimpleLabeling(settings))
        layer.setLabelsEnabled(True)
        project.addMapLayer(layer)
        layout = VlmPrintLayout(project)
        layout.initializeDefaults()
        item = VlmLayoutItemMap(layout)
        item.attemptMove(VlmLayoutPoint(10, 10))
        item.attemptResize(VlmLayoutSize(200, 100))
        layout.addLayoutItem(item)
        item.setCrs(VlmCoordinateReferenceSystem('EPSG:3857'))
        item.setLayers([layer])
        item.zoomToExtent(VlmRectangle(-100, -500, 2100, 500))
        layout.keep = layer
        return layout

    def read(layout):
        if kind == 'pdf':
            path = str(tmp_path / 'river.pdf')
            settings = E.PdfExportSettings()
            settings.textRenderFormat = VlmRenderContext.TextFormatAlwaysText
            assert E(layout).exportToPdf(path, settings) == E.Success
            return [w[0] for w in words(path)]
        path = str(tmp_path / 'river.svg')
        settings = E.SvgExportSettings()
        settings.textRenderFormat = VlmRenderContext.TextFormatAlwaysText
        assert E(layout).exportToSvg(path, settings) == E.Success
        return [''.join(e.itertext()) for e in ET.parse(path).getroot().iter('{http://www.w3.org/2000/svg}text')]

    curved = read(layout_with(VlmPalLayerSettings.Curved))
    assert curved, 'the curved label is not text'
    if kind == 'pdf':
        assert curved == read(layout_with(VlmPalLayerSettings.Line))
    else:
        assert ''.join(curved) == text
