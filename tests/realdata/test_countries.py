"""The main road on real public data: Natural Earth's countries in seven formats (TopoJSON as
published, and GeoJSON, Shapefile, GeoPackage with a generic GEOMETRY column, FlatGeobuf, KML
and CSV with WKT as ogr2ogr writes them), and the country borders as a line network. Each is
opened and compared with osgeo.ogr, drawn in its own system and in two others, labelled, put
into a layout exported to PDF and PNG, edited, and kept in a project read by a new process."""

import json
import os
import shutil
import subprocess

import pytest
from osgeo import ogr
from pyproj import Geod
from PyQt5.QtCore import QSize
from PyQt5.QtGui import QColor, QImage
from PyQt5.QtWidgets import QApplication

from conftest import CONVERSIONS, FORMATS, TOPOJSON, Source, open_layer, run_child, source, to_crs
from velm._core import (VlmCoordinateReferenceSystem, VlmFeature, VlmFillSymbol,
                        VlmGeometry, VlmLayoutExporter, VlmLayoutItemLegend, VlmLayoutItemMap,
                        VlmLayoutItemScaleBar, VlmLayoutPoint, VlmLayoutSize, VlmLineSymbol,
                        VlmMapRendererParallelJob, VlmMapSettings, VlmPalLayerSettings, VlmPrintLayout,
                        VlmProject, VlmRectangle, VlmSingleSymbolRenderer, VlmTextFormat, VlmUnitTypes,
                        VlmVectorDataProvider, VlmVectorLayer, VlmVectorLayerSimpleLabeling, VlmWkbTypes)

APP = QApplication.instance() or QApplication([])

FILL = (40, 120, 60)
LINE = (200, 30, 30)
BACKGROUND = (250, 250, 255)

# Points well inside large countries, and points in open sea.
LAND = ['Brazil', 'Australia', 'Russia', 'Canada', 'China', 'Algeria', 'Kazakhstan', 'Argentina']
SEA = [(-140, -30), (-30, -30), (75, -30), (-160, 20), (-40, 35), (160, 0)]

# (system, visible extent in its units, output size): the world in each
SYSTEMS = {
    'EPSG:4326': ((-180, -90, 180, 90), (720, 360)),
    'EPSG:3857': ((-20037508.34, -15000000, 20037508.34, 15000000), (720, 539)),
    # Equal Earth, an equal-area world projection
    'EPSG:8857': ((-17243959.06, -8392927.6, 17243959.06, 8392927.6), (720, 350)),
}


def rgb(image, x, y):
    c = QColor(image.pixel(int(x), int(y)))
    return (c.red(), c.green(), c.blue())


def land_points(src):
    """Name -> (lon, lat) of a point inside each country of LAND, found by OGR itself."""
    ds, lyr = src.ogr_layer()
    points = {}
    for f in lyr:
        name = f.GetField(src.name_field)
        if name in LAND:
            p = f.GetGeometryRef().PointOnSurface()
            points[name] = (p.GetX(), p.GetY())
    assert sorted(points) == sorted(LAND)
    return points


def render(layers, crs, labels=False, scale=1):
    extent, size = SYSTEMS[crs]
    size = (size[0] * scale, size[1] * scale)
    ms = VlmMapSettings()
    ms.setDestinationCrs(VlmCoordinateReferenceSystem(crs))
    ms.setOutputSize(QSize(*size))
    ms.setExtent(VlmRectangle(*extent))
    ms.setBackgroundColor(QColor(*BACKGROUND))
    ms.setLayers(layers)
    assert ms.hasValidSettings()
    job = VlmMapRendererParallelJob(ms)
    job.start()
    job.waitForFinished()
    assert [e.message for e in job.errors()] == []
    return job.renderedImage(), ms, job.takeLabelingResults() if labels else None


def pixel_of(ms, x, y):
    e = ms.visibleExtent()
    size = ms.outputSize()
    return ((x - e.xMinimum()) / e.width() * size.width(), (e.yMaximum() - y) / e.height() * size.height())


def styled(src, name='countries'):
    layer = open_layer(src, name)
    layer.setRenderer(VlmSingleSymbolRenderer(VlmFillSymbol.createSimple(
        {'color': '%d,%d,%d' % FILL, 'outline_style': 'no'})))
    return layer


def test_open_count_and_compare_with_ogr(countries):
    layer = open_layer(countries)
    ds, lyr = countries.ogr_layer()
    assert layer.featureCount() == lyr.GetFeatureCount() == 177
    assert layer.wkbType() == VlmWkbTypes.MultiPolygon
    assert layer.geometryType() == VlmWkbTypes.PolygonGeometry and layer.isSpatial()
    defn = lyr.GetLayerDefn()
    ogr_names = [defn.GetFieldDefn(i).GetName() for i in range(defn.GetFieldCount())]
    assert [n for n in layer.fields().names()] == ogr_names
    # the features come in OGR's order, with OGR's values and geometries (single polygons
    # promoted to one-part multi-polygons)
    rows = [(f.GetFID(), [f.GetField(i) for i in range(defn.GetFieldCount())], f.GetGeometryRef().Clone()) for f in lyr]
    mine = list(layer.getFeatures())
    assert [f.id() for f in mine] == [r[0] for r in rows]
    promoted = 0
    for f, (fid, values, geometry) in zip(mine, rows):
        assert [None if v is None or (hasattr(v, 'isNull') and v.isNull()) else v for v in f.attributes()] == values
        g = f.geometry()
        assert g.wkbType() == VlmWkbTypes.MultiPolygon
        if geometry.GetGeometryType() == ogr.wkbPolygon:
            promoted += 1
            geometry = ogr.ForceToMultiPolygon(geometry)
        assert ogr.CreateGeometryFromWkb(bytes(g.asWkb())).Equals(geometry), values
    # the real data mix both forms: most countries are one polygon
    assert 100 < promoted < 177
    e, ref = layer.extent(), lyr.GetExtent()
    assert (e.xMinimum(), e.xMaximum(), e.yMinimum(), e.yMaximum()) == pytest.approx(ref)


@pytest.mark.parametrize('crs', list(SYSTEMS))
def test_draws_in_its_own_system_and_in_others(countries, crs):
    layer = styled(countries)
    image, ms, _ = render([layer], crs)
    for name, (lon, lat) in land_points(countries).items():
        x, y = pixel_of(ms, *to_crs(lon, lat, crs))
        assert rgb(image, x, y) == FILL, (name, crs)
    for lon, lat in SEA:
        x, y = pixel_of(ms, *to_crs(lon, lat, crs))
        assert rgb(image, x, y) == BACKGROUND, ((lon, lat), crs)
    # land is about a third of the drawn world (more in Web Mercator, where the poles grow)
    colours = [rgb(image, x, y) for x in range(0, image.width(), 4) for y in range(0, image.height(), 4)]
    land = colours.count(FILL) / len(colours)
    assert 0.15 < land < 0.5, land
    # nothing but the fill, the background and their blend along the coasts
    assert all(min(c[i] for c in (FILL, BACKGROUND)) <= v <= max(c[i] for c in (FILL, BACKGROUND))
               for c in colours for i, v in enumerate(c))


def test_labels_name_the_countries(countries):
    layer = styled(countries)
    settings = VlmPalLayerSettings()
    settings.fieldName = countries.name_field
    fmt = VlmTextFormat()
    fmt.setSize(8)
    fmt.setSizeUnit(VlmUnitTypes.RenderPoints)
    fmt.setColor(QColor(0, 0, 0))
    settings.setFormat(fmt)
    layer.setLabeling(VlmVectorLayerSimpleLabeling(settings))
    layer.setLabelsEnabled(True)
    image, ms, results = render([layer], 'EPSG:4326', labels=True, scale=2)
    placed = {p.labelText: p for p in results.labelsWithinRect(ms.visibleExtent())}
    for name in ('Brazil', 'Australia', 'Russia', 'China', 'Canada', 'Algeria'):
        assert name in placed, sorted(placed)
        r = placed[name].labelRect
        # the label's own area holds dark text pixels
        x0, y0 = pixel_of(ms, r.xMinimum(), r.yMaximum())
        x1, y1 = pixel_of(ms, r.xMaximum(), r.yMinimum())
        dark = [1 for x in range(int(x0), int(x1) + 1) for y in range(int(y0), int(y1) + 1)
                if 0 <= x < image.width() and 0 <= y < image.height() and max(rgb(image, x, y)) < 80]
        assert len(dark) > 10, name
    assert len(placed) > 80


def page_pixel(mm_x, mm_y, dpi):
    return mm_x / 25.4 * dpi, mm_y / 25.4 * dpi


def test_layout_with_map_legend_and_scale_bar_to_pdf_and_png(countries, tmp_path):
    project = VlmProject()
    project.setCrs(VlmCoordinateReferenceSystem('EPSG:4326'))
    layer = styled(countries)
    project.addMapLayer(layer)
    layout = VlmPrintLayout(project)
    layout.initializeDefaults()
    map_item = VlmLayoutItemMap(layout)
    map_item.attemptMove(VlmLayoutPoint(10, 10))
    map_item.attemptResize(VlmLayoutSize(180, 90))
    layout.addLayoutItem(map_item)
    map_item.setCrs(VlmCoordinateReferenceSystem('EPSG:4326'))
    map_item.setLayers([layer])
    map_item.zoomToExtent(VlmRectangle(-180, -90, 180, 90))
    legend = VlmLayoutItemLegend(layout)
    legend.setTitle('Countries')
    legend.setLinkedMap(map_item)
    legend.attemptMove(VlmLayoutPoint(200, 10))
    layout.addLayoutItem(legend)
    bar = VlmLayoutItemScaleBar(layout)
    bar.attemptMove(VlmLayoutPoint(10, 110))
    layout.addLayoutItem(bar)
    bar.setLinkedMap(map_item)
    bar.applyDefaultSize(bar.guessUnits())
    # a world map's bar is in kilometres, measured on the ellipsoid (not in degrees)
    assert bar.units() == VlmUnitTypes.DistanceKilometers and bar.unitsPerSegment() == 5000
    # ground metres of one millimetre of the map along the equator, by pyproj
    metres_per_mm = Geod(ellps='WGS84').line_length([-0.5, 0.5], [0, 0]) * 360 / 180

    points = land_points(countries)

    def check_page(image, dpi):
        for name, (lon, lat) in points.items():
            x, y = page_pixel(10 + (lon + 180) / 2, 10 + (90 - lat) / 2, dpi)
            c = rgb(image, x, y)
            assert max(abs(a - b) for a, b in zip(c, FILL)) < 30, (name, c)
        for lon, lat in SEA:
            x, y = page_pixel(10 + (lon + 180) / 2, 10 + (90 - lat) / 2, dpi)
            assert min(rgb(image, x, y)) > 200, (lon, lat)
        # the legend's title, symbol and entry and the scale bar are drawn
        def dark_in(mm_rect):
            (x0, y0), (x1, y1) = page_pixel(*mm_rect[:2], dpi), page_pixel(*mm_rect[2:], dpi)
            return sum(1 for x in range(int(x0), int(x1)) for y in range(int(y0), int(y1)) if max(rgb(image, x, y)) < 100)
        assert dark_in((200, 10, 280, 40)) > 5
        assert dark_in((10, 110, 100, 130)) > 5
        green = sum(1 for x in range(*map(int, (page_pixel(200, 10, dpi)[0], page_pixel(280, 10, dpi)[0])))
                    for y in range(*map(int, (page_pixel(0, 10, dpi)[1], page_pixel(0, 40, dpi)[1])))
                    if max(abs(a - b) for a, b in zip(rgb(image, x, y), FILL)) < 30)
        assert green > 5  # the legend's symbol patch
        # the bar's first (filled) segment is 5000 km long on the page
        x_range = range(int(page_pixel(5, 0, dpi)[0]), int(page_pixel(120, 0, dpi)[0]))
        longest = []
        for y in range(int(page_pixel(0, 110, dpi)[1]), int(page_pixel(0, 135, dpi)[1])):
            run = best = 0
            for x in x_range:
                run = run + 1 if max(rgb(image, x, y)) < 60 else 0
                best = max(best, run)
            longest.append(best)
        # the rows through the filled segment (the outline's top and bottom rows run along both)
        filled = [n for n in longest if n > 10]
        expected = 5000e3 / metres_per_mm / 25.4 * dpi
        assert max(set(filled), key=filled.count) == pytest.approx(expected, abs=3)

    png = str(tmp_path / 'page.png')
    s = VlmLayoutExporter.ImageExportSettings()
    s.dpi = 100
    assert VlmLayoutExporter(layout).exportToImage(png, s) == VlmLayoutExporter.Success
    check_page(QImage(png), 100)

    pdf = str(tmp_path / 'page.pdf')
    assert VlmLayoutExporter(layout).exportToPdf(pdf, VlmLayoutExporter.PdfExportSettings()) == VlmLayoutExporter.Success
    subprocess.run(['pdftoppm', '-r', '60', '-png', '-singlefile', pdf, str(tmp_path / 'poppler')], check=True)
    check_page(QImage(str(tmp_path / 'poppler.png')), 60)


# the formats that OGR updates in place
EDITABLE = ['geojson', 'gpkg', 'shapefile', 'csv']


@pytest.mark.parametrize('fmt', ['topojson', 'flatgeobuf'])
def test_formats_without_updates_refuse_edits(data_dir, tmp_path, fmt):
    # a copy: a refused edit must not reach the file either way
    original = TOPOJSON if fmt == 'topojson' else str(data_dir / fmt / CONVERSIONS[fmt][0])
    path = str(tmp_path / os.path.basename(original))
    shutil.copy(original, path)
    layer_name = 'countries' if fmt == 'topojson' else None
    layer = open_layer(Source(fmt, path + ('|layername=countries' if layer_name else ''), path, layer_name))
    caps = layer.dataProvider().capabilities()
    assert not caps & (VlmVectorDataProvider.AddFeatures | VlmVectorDataProvider.DeleteFeatures
                       | VlmVectorDataProvider.ChangeGeometries)
    assert not layer.startEditing()
    assert not layer.dataProvider().deleteFeatures([next(layer.getFeatures()).id()])
    ds, lyr = Source(fmt, path, path, layer_name).ogr_layer()
    assert lyr.GetFeatureCount() == 177


@pytest.mark.parametrize('fmt', EDITABLE)
def test_edit_commit_and_read_back_with_ogr(data_dir, tmp_path, fmt):
    shutil.copytree(str(data_dir / fmt), str(tmp_path / fmt))
    path = str(tmp_path / fmt / CONVERSIONS[fmt][0])
    layer = open_layer(Source(fmt, path, path))
    assert layer.isValid() and layer.wkbType() == VlmWkbTypes.MultiPolygon
    by_name = {f['name']: f for f in layer.getFeatures()}
    ds = ogr.Open(path)
    fiji_type = [f.GetGeometryRef().GetGeometryType() for f in ds.GetLayer(0) if f.GetField('name') == 'Fiji'][0]
    ds = None
    name_index = layer.fields().indexOf('name')
    assert layer.startEditing()
    assert layer.changeAttributeValue(by_name['Fiji'].id(), name_index, 'Viti')
    moved = VlmGeometry(by_name['Chile'].geometry())
    moved.translate(1, 0)
    assert layer.changeGeometry(by_name['Chile'].id(), moved)
    assert layer.deleteFeature(by_name['Antarctica'].id())
    added = VlmFeature(layer.fields())
    added.setAttribute('name', 'Atlantis')
    # a single polygon: written in the layer's multi type
    added.setGeometry(VlmGeometry.fromWkt('POLYGON ((-30 20, -25 20, -25 25, -30 25, -30 20))'))
    assert layer.addFeature(added)
    assert layer.commitChanges(), layer.commitErrors()

    ds = ogr.Open(path)
    lyr = ds.GetLayer(0)
    rows = {f.GetField('name'): f.GetGeometryRef().Clone() for f in lyr}
    assert len(rows) == 177 and 'Antarctica' not in rows and 'Fiji' not in rows
    # a changed attribute leaves the geometry as it was
    assert rows['Viti'].GetGeometryType() == fiji_type
    assert rows['Chile'].GetEnvelope()[0] == pytest.approx(by_name['Chile'].geometry().boundingBox().xMinimum() + 1)
    assert rows['Atlantis'].GetGeometryType() == (ogr.wkbPolygon if fmt == 'shapefile' else ogr.wkbMultiPolygon)
    assert rows['Atlantis'].GetArea() == pytest.approx(25)
    # the file reopens with the edits, in the layer's type
    again = open_layer(Source(fmt, path, path), 'again')
    assert again.featureCount() == 177 and again.wkbType() == VlmWkbTypes.MultiPolygon
    assert {f.geometry().wkbType() for f in again.getFeatures()} == {VlmWkbTypes.MultiPolygon}


CHILD = r'''
import json, sys
from PyQt5.QtCore import QSize
from PyQt5.QtGui import QColor, QGuiApplication
from velm._core import *
app = QGuiApplication([])
project = VlmProject()
assert project.read(sys.argv[1])
out = {}
for layer in project.mapLayers().values():
    out[layer.name()] = [layer.isValid(), layer.featureCount(), layer.wkbType(), layer.crs().authid()]
layer = project.mapLayersByName('gpkg')[0]
ms = VlmMapSettings()
ms.setDestinationCrs(VlmCoordinateReferenceSystem('EPSG:3857'))
ms.setOutputSize(QSize(400, 300))
ms.setExtent(VlmRectangle(-20037508, -15000000, 20037508, 15000000))
ms.setBackgroundColor(QColor(255, 255, 255))
ms.setLayers([layer])
job = VlmMapRendererSequentialJob(ms)
job.start()
job.waitForFinished()
job.renderedImage().save(sys.argv[2])
print(json.dumps(out))
'''


def test_project_with_every_format_reads_back_in_a_new_process(data_dir, tmp_path):
    project = VlmProject()
    project.setCrs(VlmCoordinateReferenceSystem('EPSG:3857'))
    for fmt in FORMATS:
        project.addMapLayer(styled(source(data_dir, fmt), fmt))
    borders = VlmVectorLayer(str(data_dir / 'borders.gpkg'), 'borders', 'ogr')
    assert borders.isValid()
    project.addMapLayer(borders)
    path = str(tmp_path / 'world.vlm')
    assert project.write(path)
    png = str(tmp_path / 'child.png')
    got = json.loads(run_child(CHILD, path, png).strip().splitlines()[-1])
    expected = {fmt: [True, 177, int(VlmWkbTypes.MultiPolygon), 'EPSG:4326'] for fmt in FORMATS}
    expected['borders'] = [True, 177, int(VlmWkbTypes.MultiLineString), 'EPSG:4326']
    assert got == expected
    # the style came along: Brazil in the layer's fill colour, the Pacific white
    image = QImage(png)
    x, y = to_crs(-51, -10, 'EPSG:3857')
    assert rgb(image, (x + 20037508) / 40075016 * 400, (15000000 - y) / 30000000 * 300) == FILL
    x, y = to_crs(-140, -30, 'EPSG:3857')
    assert rgb(image, (x + 20037508) / 40075016 * 400, (15000000 - y) / 30000000 * 300) == (255, 255, 255)


@pytest.mark.parametrize('crs', list(SYSTEMS))
def test_border_lines_open_compare_and_draw(borders, crs):
    layer = VlmVectorLayer(borders.uri, 'borders', 'ogr')
    assert layer.isValid() and layer.wkbType() == VlmWkbTypes.MultiLineString
    ds, lyr = borders.ogr_layer()
    assert layer.featureCount() == lyr.GetFeatureCount()
    lengths = {f.GetField('name'): f.GetGeometryRef().Length() for f in lyr}
    mine = {f['name']: f.geometry() for f in layer.getFeatures()}
    assert {n: g.length() for n, g in mine.items()} == pytest.approx(lengths)
    layer.setRenderer(VlmSingleSymbolRenderer(VlmLineSymbol.createSimple(
        {'line_color': '%d,%d,%d' % LINE, 'line_width': '0.6'})))
    image, ms, _ = render([layer], crs)
    # every vertex of a long border is drawn: a line pixel within one pixel of it
    brazil = mine['Brazil'].constGet()
    hits = total = 0
    for part in range(brazil.numGeometries()):
        line = brazil.geometryN(part)
        for i in range(0, line.numPoints(), 3):
            p = line.pointN(i)
            x, y = pixel_of(ms, *to_crs(p.x(), p.y(), crs))
            total += 1
            near = [rgb(image, x + dx, y + dy) for dx in (-1, 0, 1) for dy in (-1, 0, 1)
                    if 0 <= x + dx < image.width() and 0 <= y + dy < image.height()]
            hits += any(max(abs(a - b) for a, b in zip(c, LINE)) < 60 for c in near)
    assert total > 10 and hits == total
    for lon, lat in SEA:
        x, y = pixel_of(ms, *to_crs(lon, lat, crs))
        assert rgb(image, x, y) == BACKGROUND
