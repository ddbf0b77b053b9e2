"""A choropleth of the counties of the lower 48 states, as a new user builds it from the shipped
US atlas: the counties copied into a memory layer, coloured by state, drawn in the Albers
projection over the map's full extent. The atlas stores Falls Church, Virginia, as an empty
polygon, which has no box: the map must show the states and fill its image."""

import os

import pytest
from osgeo import ogr
from PyQt5.QtCore import QSize
from PyQt5.QtGui import QColor, QImage, QPainter

from velm._core import (VlmCoordinateReferenceSystem, VlmFeatureRequest, VlmFillSymbol,
                        VlmGraduatedSymbolRenderer, VlmMapRendererCustomPainterJob, VlmMapSettings,
                        VlmRendererRange, VlmVectorLayer)

ogr.UseExceptions()

COUNTIES = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'data', 'counties-10m.json')
# the lower 48: no Alaska (02), no Hawaii (15), no territories (60 and above)
LOWER_48 = ('to_int("id") < 60000 AND (to_int("id") < 2000 OR to_int("id") >= 3000)'
            ' AND (to_int("id") < 15000 OR to_int("id") >= 16000)')
COLOURS = ['228,26,28', '55,126,184', '77,175,74', '152,78,163', '255,127,0', '166,86,40']
BACKGROUND = QColor(255, 255, 255)


def ogr_lower_48():
    """(count, number of empty geometries, envelope (xmin, ymin, xmax, ymax)) by OGR."""
    ds = ogr.Open(COUNTIES)
    layer = ds.GetLayerByName('counties')
    count = empty = 0
    box = None
    for f in layer:
        fips = int(f.GetField('id'))
        if not (fips < 60000 and not 2000 <= fips < 3000 and not 15000 <= fips < 16000):
            continue
        count += 1
        g = f.GetGeometryRef()
        if g is None or g.IsEmpty():
            empty += 1
            continue
        xmin, xmax, ymin, ymax = g.GetEnvelope()
        box = (xmin, ymin, xmax, ymax) if box is None else (
            min(box[0], xmin), min(box[1], ymin), max(box[2], xmax), max(box[3], ymax))
    return count, empty, box


@pytest.fixture(scope='module')
def choropleth():
    source = VlmVectorLayer(COUNTIES + '|layername=counties', 'counties', 'ogr')
    assert source.isValid()
    counties = source.materialize(VlmFeatureRequest().setFilterExpression(LOWER_48))
    assert counties.dataProvider().name() == 'memory'
    ranges = [VlmRendererRange(10 * i, 10 * (i + 1), VlmFillSymbol.createSimple(
        {'color': colour, 'outline_color': '255,255,255', 'outline_width': '0.05'}), str(i))
        for i, colour in enumerate(COLOURS)]
    counties.setRenderer(VlmGraduatedSymbolRenderer('to_int("id") / 1000', ranges))
    return counties


def test_the_layer_extent_is_that_of_the_counties(choropleth):
    count, empty, box = ogr_lower_48()
    assert empty == 1  # Falls Church
    assert choropleth.featureCount() == count
    extent = choropleth.extent()
    assert (extent.xMinimum(), extent.yMinimum(), extent.xMaximum(), extent.yMaximum()) == pytest.approx(box)


def test_the_choropleth_fills_its_image(choropleth, tmp_path):
    settings = VlmMapSettings()
    settings.setDestinationCrs(VlmCoordinateReferenceSystem('EPSG:5070'))
    settings.setLayers([choropleth])
    settings.setBackgroundColor(BACKGROUND)
    full = settings.fullExtent()
    # an image of the full extent's shape, as a page laid out for the map
    width = 480
    height = max(40, min(960, round(width * full.height() / full.width())))
    settings.setOutputSize(QSize(width, height))
    settings.setExtent(full)
    image = QImage(width, height, QImage.Format_ARGB32_Premultiplied)
    image.fill(BACKGROUND)
    painter = QPainter(image)
    job = VlmMapRendererCustomPainterJob(settings, painter)
    job.start()
    job.waitForFinished()
    painter.end()
    image.save(str(tmp_path / 'counties.png'))

    background = BACKGROUND.rgb() & 0xffffff
    columns, rows = set(), set()
    for y in range(height):
        for x in range(width):
            if image.pixel(x, y) & 0xffffff != background:
                columns.add(x)
                rows.add(y)
    # the full extent is the states' box: they reach every edge of the image
    assert min(columns) <= 0.03 * width and max(columns) >= 0.97 * width - 1
    assert min(rows) <= 0.03 * height and max(rows) >= 0.97 * height - 1
    # and the states are drawn in their colours across the image, not a corner of it
    centre = QColor(image.pixel(width // 2, height // 2))
    assert centre.rgb() & 0xffffff != background
