"""Raster output forced inside vector files: the renderer task writing PDF and SVG, a layer
whose renderer forces raster output placed as an image at the output's resolution in its
place among the layers, and the task's forceRaster switch placing the whole map as one image.
The files are read back by independent readers (content streams, SVG elements, poppler's and
Qt's rasterisers)."""

import subprocess

import pytest
from PyQt5.QtCore import QRectF, Qt
from PyQt5.QtGui import QColor, QImage, QPainter
from PyQt5.QtSvg import QSvgRenderer

from velm._core import VlmMapRendererTask, VlmMapSettings
from maphelpers import make_layer, fill, settings
from vectoroutput import PdfContent, svg_elements

RED, BLUE, WHITE = (255, 0, 0), (0, 0, 255), (255, 255, 255)


@pytest.fixture
def layers():
    """A red square (top layer) at 10..40 and a blue one at 50..90 of a 100 x 100 map."""
    red = fill(make_layer("Polygon", [("Polygon((10 10, 40 10, 40 40, 10 40, 10 10))", [1])]), "255,0,0")
    blue = fill(make_layer("Polygon", [("Polygon((50 50, 90 50, 90 90, 50 90, 50 50))", [1])]), "0,0,255")
    return red, blue


def rasterise(path, fmt, tmp_path, size=(200, 200)):
    """The file drawn at the map's output size by a reader of its own."""
    if fmt == "PDF":
        subprocess.run(["pdftoppm", "-r", "96", "-png", "-singlefile", path, str(tmp_path / "poppler")], check=True)
        return QImage(str(tmp_path / "poppler.png"))
    image = QImage(*size, QImage.Format_ARGB32)
    image.fill(Qt.white)
    painter = QPainter(image)
    QSvgRenderer(path).render(painter, QRectF(0, 0, *size))
    painter.end()
    return image


def near(image, x, y, colour, tolerance=40):
    c = image.pixelColor(x, y)
    return all(abs(a - b) <= tolerance for a, b in zip((c.red(), c.green(), c.blue()), colour))


def check_pixels(image):
    # map (25, 25) -> pixel (50, 150): red; map (70, 70) -> pixel (140, 60): blue
    assert near(image, 50, 150, RED) and near(image, 140, 60, BLUE)
    assert near(image, 150, 150, WHITE) and near(image, 50, 50, WHITE)


def write(layers, tmp_path, fmt, force_layer=False, force_task=False):
    red, blue = layers
    red.renderer().setForceRasterRender(force_layer)
    ms = settings([red, blue], size=(200, 200))
    path = str(tmp_path / ("map." + fmt.lower()))
    assert VlmMapRendererTask(ms, path, fmt, force_task).run()
    return path


@pytest.mark.parametrize("fmt", ["PDF", "SVG"])
def test_layers_are_vectors_without_forcing(layers, tmp_path, fmt):
    path = write(layers, tmp_path, fmt)
    if fmt == "PDF":
        content = PdfContent(path)
        assert content.images == [] and content.count("Do") == 0
        assert {RED, BLUE} <= set(content.fill_colours())
    else:
        elements = svg_elements(path)
        assert not [e for e in elements if e[0] == "image"]
        assert ("path", "#ff0000") in elements and ("path", "#0000ff") in elements
    check_pixels(rasterise(path, fmt, tmp_path))


@pytest.mark.parametrize("fmt", ["PDF", "SVG"])
def test_a_renderer_forcing_raster_places_its_layer_as_an_image(layers, tmp_path, fmt):
    path = write(layers, tmp_path, fmt, force_layer=True)
    if fmt == "PDF":
        content = PdfContent(path)
        # one image at the output's resolution, drawn after the blue layer below it
        assert content.images == [(200, 200)]
        assert content.placements()[-1] == "image"
        colours = content.fill_colours()
        assert BLUE in colours and RED not in colours
    else:
        elements = svg_elements(path)
        assert [e[0] for e in elements if e[0] in ("image", "path")] == ["path", "image"]
        assert ("path", "#0000ff") in elements
        assert not [e for e in elements if e[1] == "#ff0000"]
    check_pixels(rasterise(path, fmt, tmp_path))


@pytest.mark.parametrize("fmt", ["PDF", "SVG"])
def test_the_task_forcing_raster_places_the_whole_map_as_one_image(layers, tmp_path, fmt):
    path = write(layers, tmp_path, fmt, force_task=True)
    if fmt == "PDF":
        content = PdfContent(path)
        assert content.images == [(200, 200)] and content.placements() == ["image"]
    else:
        assert [e[0] for e in svg_elements(path)] == ["image"]
    check_pixels(rasterise(path, fmt, tmp_path))


def test_forced_vector_output_wins_over_the_renderer(layers, tmp_path):
    red, blue = layers
    red.renderer().setForceRasterRender(True)
    ms = settings([red, blue], size=(200, 200))
    ms.setFlag(VlmMapSettings.ForceVectorOutput, True)
    path = str(tmp_path / "map.pdf")
    assert VlmMapRendererTask(ms, path, "PDF").run()
    content = PdfContent(path)
    assert content.images == [] and RED in content.fill_colours()


def test_an_image_format_ignores_the_switches(layers, tmp_path):
    path = write(layers, tmp_path, "PNG", force_layer=True, force_task=True)
    check_pixels(QImage(path))


def test_a_painter_on_a_vector_device_rasterises_the_forcing_layer(layers, tmp_path):
    from PyQt5.QtSvg import QSvgGenerator
    from PyQt5.QtCore import QSize, QRect
    red, blue = layers
    red.renderer().setForceRasterRender(True)
    path = str(tmp_path / "painter.svg")
    generator = QSvgGenerator()
    generator.setFileName(path)
    generator.setSize(QSize(200, 200))
    generator.setViewBox(QRect(0, 0, 200, 200))
    painter = QPainter(generator)
    assert VlmMapRendererTask(settings([red, blue], size=(200, 200)), painter).run()
    painter.end()
    elements = svg_elements(path)
    assert [e[0] for e in elements if e[0] in ("image", "path")] == ["path", "image"]
    check_pixels(rasterise(path, "SVG", tmp_path))


def test_an_unwritable_vector_file_reports_the_save_failure(layers, tmp_path, excepthook):
    red, blue = layers
    errors = []
    task = VlmMapRendererTask(settings([red, blue]), str(tmp_path / "missing" / "map.pdf"), "PDF")
    task.errorOccurred.connect(errors.append)
    assert not task.run()
    assert errors == [VlmMapRendererTask.ImageSaveFail]
