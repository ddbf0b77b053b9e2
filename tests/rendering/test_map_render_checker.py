"""Render checkers: images compared with colour and size tolerances, maps rendered against a
control image, the private output folder, anomalies, and dashboard measurements."""

import math
import os
import stat

import pytest
from PyQt5.QtCore import QSize
from PyQt5.QtGui import QColor, QImage

from velm._core import VlmRenderChecker, VlmMultiRenderChecker, VlmDartMeasurement
from maphelpers import make_layer, fill, settings


def png(path, color, size=(20, 10), spot=None):
    img = QImage(size[0], size[1], QImage.Format_ARGB32)
    img.fill(QColor(*color))
    if spot:
        img.setPixelColor(spot[0], spot[1], QColor(*spot[2]))
    assert img.save(str(path), "PNG")
    return str(path)


@pytest.fixture
def control_dir(tmp_path, monkeypatch):
    monkeypatch.setenv("VELM_TEST_DATA_DIR", str(tmp_path))
    d = tmp_path / "control_images" / "maps" / "square"
    d.mkdir(parents=True)
    return d


def test_new_checker_defaults():
    c = VlmRenderChecker()
    assert (c.mismatchCount(), c.matchTarget(), c.elapsedTime()) == (0, 0, 0)
    assert c.report() == c.renderedImage() == c.expectedImageFile() == ""
    assert c.dartMeasurements() == [] and math.isnan(c.matchPercent())
    c.setControlPathPrefix("maps/")
    assert c.controlImagePath().endswith("control_images/maps//")
    VlmMultiRenderChecker()


@pytest.mark.parametrize("rendered, tolerance, size_tolerance, allowed, passes", [
    (((10, 20, 30), None), 0, (0, 0), 0, True),
    (((10, 20, 30), (3, 3, (200, 20, 30))), 0, (0, 0), 0, False),
    (((10, 20, 30), (3, 3, (200, 20, 30))), 0, (0, 0), 1, True),
    (((12, 18, 33), None), 3, (0, 0), 0, True),
    (((12, 18, 34), None), 3, (0, 0), 0, False),
])
def test_compare_images_with_tolerances(control_dir, tmp_path, rendered, tolerance, size_tolerance, allowed, passes):
    png(control_dir / "square.png", (10, 20, 30))
    color, spot = rendered
    c = VlmRenderChecker()
    c.setControlPathPrefix("maps")
    c.setControlName("square")
    assert c.expectedImageFile() == str(control_dir / "square.png").replace(str(tmp_path), os.environ["VELM_TEST_DATA_DIR"])
    c.setColorTolerance(tolerance)
    c.setSizeTolerance(*size_tolerance)
    c.setRenderedImage(png(tmp_path / "r.png", color, spot=spot))
    assert c.compareImages("cmp", allowed) is passes
    assert c.matchTarget() == 200
    assert c.mismatchCount() == (1 if spot else (0 if passes else 200))
    assert c.matchPercent() == pytest.approx(c.mismatchCount() / 200 * 100)


def test_size_tolerance(control_dir, tmp_path):
    png(control_dir / "square.png", (10, 20, 30))
    c = VlmRenderChecker()
    c.setControlPathPrefix("maps")
    c.setControlName("square")
    bigger = png(tmp_path / "big.png", (10, 20, 30), size=(21, 10))
    assert not c.compareImages("size", 0, bigger)
    c.setSizeTolerance(1, 0)
    assert c.compareImages("size", 0, bigger)


def test_run_test_renders_into_a_private_folder(control_dir):
    square = fill(make_layer("Polygon", [("Polygon((0 0, 50 0, 50 100, 0 100, 0 0))", [1])]), "255,0,0")
    img = QImage(100, 100, QImage.Format_ARGB32)
    img.fill(QColor(255, 255, 255))
    for x in range(50):
        for y in range(100):
            img.setPixelColor(x, y, QColor(255, 0, 0))
    assert img.save(str(control_dir / "square.png"))
    c = VlmRenderChecker()
    c.enableDashBuffering(True)
    c.setControlPathPrefix("maps")
    c.setControlName("square")
    c.setMapSettings(settings([square], extent=(0, 0, 100, 100), size=(100, 100)))
    # edge pixels of the square are antialiased
    c.setColorTolerance(5)
    assert c.runTest("../../escape", 200), c.report()
    out = c.renderedImage()
    folder = os.path.dirname(out)
    assert folder == VlmRenderChecker.outputPath() and os.path.basename(out) == "escape.png"
    assert stat.S_IMODE(os.stat(folder).st_mode) == 0o700
    assert QImage(out).size() == QSize(100, 100)
    names = [m.toString() for m in c.dartMeasurements()]
    assert any("Mismatch Count" in n for n in names)


def test_known_anomaly_and_multi_checker(control_dir, tmp_path):
    png(control_dir / "square.png", (10, 20, 30))
    rendered = png(tmp_path / "r.png", (10, 20, 30), spot=(3, 3, (200, 20, 30)))
    c = VlmRenderChecker()
    c.setControlPathPrefix("maps")
    c.setControlName("square")
    assert not c.compareImages("anomaly", 0, rendered)
    diff = os.path.join(VlmRenderChecker.outputPath(), "anomaly_result_diff.png")
    assert os.path.exists(diff)
    # the difference image kept beside the control image marks the difference as acceptable
    QImage(diff).save(str(control_dir / "anomaly_1.png"))
    assert c.isKnownAnomaly(diff)
    assert c.compareImages("anomaly", 0, rendered)
    assert c.imageToHash(rendered) == c.imageToHash(rendered) != c.imageToHash(str(control_dir / "square.png"))

    # several control images in subfolders: one matching is enough
    multi_dir = control_dir.parent / "multi"
    (multi_dir / "a").mkdir(parents=True)
    (multi_dir / "b").mkdir()
    png(multi_dir / "a" / "multi.png", (0, 0, 0))
    png(multi_dir / "b" / "multi.png", (10, 20, 30))
    m = VlmMultiRenderChecker()
    m.setControlPathPrefix("maps/")
    m.setControlName("multi")
    m.setRenderedImage(png(tmp_path / "m.png", (10, 20, 30)))
    assert m.runTest("multi")
    m.setRenderedImage(png(tmp_path / "m2.png", (90, 20, 30)))
    assert not m.runTest("multi") and "Test failed" in m.report()


def test_dart_measurements():
    m = VlmDartMeasurement()
    assert m.toString() == '<DartMeasurement name="" type="text/text"></DartMeasurement>'
    m = VlmDartMeasurement("count", VlmDartMeasurement.Integer, "5")
    assert m.toString() == '<DartMeasurement name="count" type="numeric/integer">5</DartMeasurement>'
    assert VlmDartMeasurement.typeToString(VlmDartMeasurement.ImagePng) == "image/png"
    copy = VlmDartMeasurement(m)
    assert copy.toString() == m.toString()
    img = QImage(4, 4, QImage.Format_ARGB32)
    img.fill(QColor(0, 0, 0, 0))
    VlmRenderChecker.drawBackground(img)
    assert img.pixelColor(0, 0).alpha() == 255
