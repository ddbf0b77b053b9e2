"""Layout exports to PDF and SVG with a map whose layer's renderer forces raster output: the
layer is placed as an image at the export resolution, the other layer stays vector, and an
export that forces vector output draws both as vectors."""

import subprocess

import pytest
from PyQt5.QtGui import QImage

from velm._core import (VlmCoordinateReferenceSystem, VlmFeature, VlmFillSymbol, VlmGeometry,
                        VlmLayout, VlmLayoutExporter, VlmLayoutItemMap, VlmLayoutPoint,
                        VlmLayoutSize, VlmProject, VlmRectangle, VlmSingleSymbolRenderer,
                        VlmVectorLayer)
from vectoroutput import PdfContent, svg_elements

DPI = 25.4  # one pixel per millimetre: the 100 mm map is 100 pixels wide


def square_layer(name, wkt, color):
    layer = VlmVectorLayer('Polygon?crs=EPSG:3857', name, 'memory')
    feature = VlmFeature(layer.fields())
    feature.setGeometry(VlmGeometry.fromWkt(wkt))
    layer.dataProvider().addFeatures([feature])
    layer.setRenderer(VlmSingleSymbolRenderer(VlmFillSymbol.createSimple({'color': color, 'outline_style': 'no'})))
    return layer


@pytest.fixture
def scene(app):
    """A 100 x 100 mm map at (10, 10) showing 0..2000 both ways: a red square at 0..1000 whose
    renderer forces raster output, over a blue one at 1000..2000."""
    project = VlmProject()
    project.setCrs(VlmCoordinateReferenceSystem('EPSG:3857'))
    red = square_layer('red', 'POLYGON((0 0, 1000 0, 1000 1000, 0 1000, 0 0))', '255,0,0,255')
    blue = square_layer('blue', 'POLYGON((1000 1000, 2000 1000, 2000 2000, 1000 2000, 1000 1000))', '0,0,255,255')
    red.renderer().setForceRasterRender(True)
    project.addMapLayers([red, blue])
    layout = VlmLayout(project)
    layout.initializeDefaults()
    item = VlmLayoutItemMap(layout)
    item.attemptMove(VlmLayoutPoint(10, 10))
    item.attemptResize(VlmLayoutSize(100, 100))
    layout.addLayoutItem(item)
    item.setLayers([red, blue])
    item.setExtent(VlmRectangle(0, 0, 2000, 2000))
    return project, layout, item


def export(layout, tmp_path, fmt, force_vector):
    exporter = VlmLayoutExporter(layout)
    if fmt == 'PDF':
        settings = VlmLayoutExporter.PdfExportSettings()
        path = str(tmp_path / 'page.pdf')
        settings.dpi = DPI
        settings.forceVectorOutput = force_vector
        assert exporter.exportToPdf(path, settings) == VlmLayoutExporter.Success
    else:
        settings = VlmLayoutExporter.SvgExportSettings()
        path = str(tmp_path / 'page.svg')
        settings.dpi = DPI
        settings.forceVectorOutput = force_vector
        assert exporter.exportToSvg(path, settings) == VlmLayoutExporter.Success
    return path


def test_pdf_places_the_forcing_layer_as_an_image(scene, tmp_path):
    project, layout, item = scene
    path = export(layout, tmp_path, 'PDF', False)
    content = PdfContent(path)
    assert content.images == [(100, 100)]
    colours = content.fill_colours()
    assert (0, 0, 255) in colours and (255, 0, 0) not in colours
    subprocess.run(['pdftoppm', '-r', '25.4', '-png', '-singlefile', path, str(tmp_path / 'poppler')], check=True)
    page = QImage(str(tmp_path / 'poppler.png'))
    red, blue = page.pixelColor(35, 85), page.pixelColor(85, 35)
    assert red.red() > 200 and red.blue() < 60 and blue.blue() > 200 and blue.red() < 60


def test_svg_places_the_forcing_layer_as_an_image(scene, tmp_path):
    project, layout, item = scene
    elements = svg_elements(export(layout, tmp_path, 'SVG', False))
    assert ('path', '#0000ff') in elements and [e for e in elements if e[0] == 'image']
    assert not [e for e in elements if e[1] == '#ff0000']


@pytest.mark.parametrize('fmt', ['PDF', 'SVG'])
def test_forced_vector_output_draws_every_layer_as_vectors(scene, tmp_path, fmt):
    project, layout, item = scene
    path = export(layout, tmp_path, fmt, True)
    if fmt == 'PDF':
        content = PdfContent(path)
        assert content.images == [] and {(255, 0, 0), (0, 0, 255)} <= set(content.fill_colours())
    else:
        elements = svg_elements(path)
        assert not [e for e in elements if e[0] == 'image']
        assert ('path', '#ff0000') in elements and ('path', '#0000ff') in elements
