"""The renderer task: a map rendered to a PNG with its world file by the task manager, onto
a painter, with decorations, and its failures."""

import gc
import os
import threading

import pytest
from PIL import Image
from PyQt5.QtCore import QCoreApplication, QEventLoop
from PyQt5.QtGui import QColor, QImage, QPainter

from velm._core import VlmMapRendererTask, VlmMapDecoration, VlmApplication, VlmTask, VlmTaskManager
from maphelpers import make_layer, fill, settings, rgb

import hangwatch


@pytest.fixture
def square():
    return fill(make_layer("Polygon", [("Polygon((1000 2000, 1050 2000, 1050 2050, 1000 2050, 1000 2000))", [1])]), "255,0,0")


class Frame(VlmMapDecoration):
    def __init__(self):
        super().__init__()
        self.threads = []

    def render(self, mapSettings, context):
        self.threads.append(threading.get_ident())
        p = context.painter()
        p.fillRect(0, 0, mapSettings.outputSize().width(), 3, QColor(0, 0, 255))


def wait_for(task):
    loop = QEventLoop()
    done = []
    task.taskCompleted.connect(lambda: (done.append("completed"), loop.quit()))
    task.taskTerminated.connect(lambda: (done.append("terminated"), loop.quit()))
    return loop, done


def test_png_and_world_file_through_the_task_manager(tmp_path, square):
    s = settings([square], extent=(1000, 2000, 1100, 2050), size=(200, 100))
    path = str(tmp_path / "map.png")
    task = VlmMapRendererTask(s, path)
    task.setSaveWorldFile(True)
    frame = Frame()
    task.addDecorations([frame])
    del frame
    gc.collect()
    complete = []
    task.renderingComplete.connect(lambda: complete.append(True))
    loop, done = wait_for(task)
    manager = VlmTaskManager()
    manager.addTask(task)
    hangwatch.exec_loop(loop)
    # finished() (which emits renderingComplete) runs on the main thread around the status change
    hangwatch.process_events_until(lambda: complete, slice_ms=50)
    assert done == ["completed"] and complete == [True]
    with Image.open(path) as img:
        assert img.size == (200, 100)
        rgb_img = img.convert("RGB")
        assert rgb_img.getpixel((10, 90)) == (255, 0, 0)      # map (1005, 2005)
        assert rgb_img.getpixel((150, 50)) == (255, 255, 255)
        assert rgb_img.getpixel((150, 1)) == (0, 0, 255)      # the decoration
    with open(str(tmp_path / "map.pgw")) as f:
        values = [float(v) for v in f.read().split()]
    assert values == pytest.approx([0.5, 0, 0, -0.5, 1000.25, 2049.75])


def test_render_onto_a_painter_and_failures(tmp_path, square, excepthook):
    s = settings([square], extent=(1000, 2000, 1100, 2050), size=(200, 100))
    image = QImage(200, 100, QImage.Format_ARGB32)
    image.fill(QColor(255, 255, 255))
    painter = QPainter(image)
    task = VlmMapRendererTask(s, painter)
    assert task.run()
    painter.end()
    assert rgb(image, 10, 90) == (255, 0, 0)

    errors = []
    bad = VlmMapRendererTask(s, str(tmp_path / "no such folder" / "map.png"), fileFormat="PNG", forceRaster=True)
    bad.errorOccurred.connect(errors.append)
    assert not bad.run()
    QCoreApplication.processEvents()
    assert errors == [VlmMapRendererTask.ImageSaveFail]

    errors = []
    empty = VlmMapRendererTask(settings([square], size=(0, 0)), str(tmp_path / "x.png"))
    empty.errorOccurred.connect(errors.append)
    assert not empty.run()
    QCoreApplication.processEvents()
    assert errors == [VlmMapRendererTask.ImageAllocationFail]
    assert (VlmMapRendererTask.ImageAllocationFail, VlmMapRendererTask.ImageSaveFail) == (1, 2)
    with pytest.raises(TypeError, match="index 1"):
        empty.addDecorations([Frame(), "x"])


def test_python_subclass_run(tmp_path, square, excepthook):
    class Failing(VlmMapRendererTask):
        def run(self):
            raise RuntimeError("no")

    class Wrapped(VlmMapRendererTask):
        def run(self):
            self.ran = True
            return super().run()

    s = settings([square], extent=(1000, 2000, 1100, 2050), size=(20, 10))
    manager = VlmTaskManager()
    failing = Failing(s, str(tmp_path / "f.png"))
    loop, done = wait_for(failing)
    manager.addTask(failing)
    hangwatch.exec_loop(loop)
    assert done == ["terminated"]
    wrapped = Wrapped(s, str(tmp_path / "w.png"))
    loop, done = wait_for(wrapped)
    manager.addTask(wrapped)
    hangwatch.exec_loop(loop)
    assert done == ["completed"] and os.path.exists(str(tmp_path / "w.png"))
