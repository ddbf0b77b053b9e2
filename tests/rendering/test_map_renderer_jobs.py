"""Rendering jobs: the three concrete jobs drawing real layers, their signals, errors and
cancellation, Python layer renderers and feature renderers reached on worker threads, Python
jobs, and objects handed to a job without a reference."""

import gc
import threading
import time

import pytest
from PyQt5.QtCore import QEventLoop, QSize, QTimer
from PyQt5.QtGui import QColor, QImage, QPainter

from velm._core import (VlmMapRendererJob, VlmMapRendererQImageJob, VlmMapRendererSequentialJob,
                        VlmMapRendererParallelJob, VlmMapRendererCustomPainterJob, VlmMapLayerRenderer,
                        VlmPluginLayer, VlmMapLayer, VlmRectangle, VlmFeatureFilterProvider,
                        VlmFeatureRenderer, VlmMarkerSymbol, VlmMapSettings, VlmRenderContext)
from maphelpers import make_layer, fill, settings, rgb, run

import hangwatch

IMAGE_JOBS = [VlmMapRendererSequentialJob, VlmMapRendererParallelJob]


@pytest.fixture
def two_squares():
    """A red square under a blue one (the blue layer is first: on top)."""
    red = fill(make_layer("Polygon", [("Polygon((10 10, 60 10, 60 60, 10 60, 10 10))", [1])]), "255,0,0")
    blue = fill(make_layer("Polygon", [("Polygon((40 40, 90 40, 90 90, 40 90, 40 40))", [2])]), "0,0,255")
    return red, blue


def check_squares(image):
    # map y grows upwards, image rows downwards: map (20, 20) is pixel (20, 80)
    assert rgb(image, 20, 80) == (255, 0, 0)
    assert rgb(image, 80, 20) == (0, 0, 255)
    assert rgb(image, 50, 50) == (0, 0, 255)      # overlap: the top layer wins
    assert rgb(image, 5, 5) == (255, 255, 255)
    assert rgb(image, 95, 95) == (255, 255, 255)


@pytest.mark.parametrize("cls", IMAGE_JOBS)
def test_image_jobs_draw_layers_in_order(two_squares, cls):
    red, blue = two_squares
    job = cls(settings([blue, red]))
    assert run(job) == ["layers", "finished"]
    assert not job.isActive() and job.errors() == []
    image = job.renderedImage()
    assert image.size() == QSize(100, 100)
    check_squares(image)
    assert job.renderingTime() >= 0
    assert job.mapSettings().layers() == [blue, red]


def test_custom_painter_job_draws_on_the_callers_painter(two_squares):
    red, blue = two_squares
    image = QImage(100, 100, QImage.Format_ARGB32)
    image.fill(QColor(255, 255, 255))
    painter = QPainter(image)
    job = VlmMapRendererCustomPainterJob(settings([blue, red]), painter)
    assert not hasattr(job, "renderedImage")
    job.renderSynchronously()
    painter.end()
    check_squares(image)
    assert not hasattr(VlmMapRendererParallelJob(VlmMapSettings()), "internalFinished")


def test_reprojected_layer_lands_where_pyproj_puts_it():
    from pyproj import Transformer
    square = fill(make_layer("Polygon", [("Polygon((9 44, 11 44, 11 46, 9 46, 9 44))", [1])], crs="EPSG:4326"), "0,128,0")
    t = Transformer.from_crs("EPSG:4326", "EPSG:3857", always_xy=True)
    x0, y0 = t.transform(8, 43)
    x1, y1 = t.transform(12, 47)
    s = settings([square], extent=(x0, y0, x1, y1), size=(200, 200), crs="EPSG:3857")
    job = VlmMapRendererParallelJob(s)
    run(job)
    image = job.renderedImage()
    m2p = s.mapToPixel()
    inside = m2p.transform(*t.transform(10, 45))
    outside = m2p.transform(*t.transform(8.5, 43.5))
    assert rgb(image, int(inside.x()), int(inside.y())) == (0, 128, 0)
    assert rgb(image, int(outside.x()), int(outside.y())) == (255, 255, 255)


def test_finished_is_delivered_through_the_event_loop(two_squares):
    red, blue = two_squares
    job = VlmMapRendererSequentialJob(settings([red]))
    loop = QEventLoop()
    seen = []
    job.renderingLayersFinished.connect(lambda: seen.append("layers"))
    job.finished.connect(lambda: (seen.append("finished"), loop.quit()))
    QTimer.singleShot(120000, loop.quit)
    job.start()
    loop.exec_()
    assert seen == ["layers", "finished"]
    assert rgb(job.renderedImage(), 20, 80) == (255, 0, 0)


class RenderLog(list):
    """What a slow renderer did, and an event set when it has started."""

    def __init__(self):
        super().__init__()
        self.started = threading.Event()

    def wait_started(self):
        # a generous bound: only a job that never reaches the renderer runs into it
        assert hangwatch.wait_event(self.started), "the renderer never started"


class SlowRenderer(VlmMapLayerRenderer):
    """Waits on the worker thread until the context says stop (or gives up after 120 s)."""

    def __init__(self, layer_id, context, log):
        super().__init__(layer_id, context)
        self.context = context
        self.log = log

    def render(self):
        self.log.append(("start", threading.get_ident()))
        self.log.started.set()
        hangwatch.wait_until(self.context.renderingStopped, pause=0.005)
        self.log.append(("stop", self.context.renderingStopped()))
        return True


class PyLayer(VlmPluginLayer):
    """A plug-in layer whose renderer is made by make(id, context)."""

    def __init__(self, make, name="py"):
        super().__init__("pylayer", name)
        self.make = make
        self.setValid(True)
        self.setExtent(VlmRectangle(0, 0, 100, 100))

    def clone(self):
        return PyLayer(self.make, self.name())

    def createMapRenderer(self, rendererContext):
        return self.make(self.id(), rendererContext)

    def readSymbology(self, node, errorMessage, context, categories=VlmMapLayer.AllStyleCategories):
        return True

    def writeSymbology(self, node, doc, errorMessage, context, categories=VlmMapLayer.AllStyleCategories):
        return True


@pytest.mark.parametrize("cls", IMAGE_JOBS)
def test_cancel_stops_a_python_renderer_on_a_worker_thread(cls):
    log = RenderLog()
    layer = PyLayer(lambda i, c: SlowRenderer(i, c, log))
    job = cls(settings([layer]))
    seen = []
    job.finished.connect(lambda: seen.append("finished"))
    job.start()
    assert job.isActive()
    log.wait_started()
    job.cancel()
    assert not job.isActive() and seen == ["finished"]
    assert log[0][0] == "start" and log[0][1] != threading.get_ident()
    assert log[-1] == ("stop", True)


def test_cancel_without_blocking_then_wait():
    log = RenderLog()
    layer = PyLayer(lambda i, c: SlowRenderer(i, c, log))
    job = VlmMapRendererSequentialJob(settings([layer]))
    job.start()
    job.cancelWithoutBlocking()
    job.waitForFinished()
    assert not job.isActive()
    assert not log or log[-1] == ("stop", True)
    job.cancel()  # not active: nothing to do


def test_parallel_job_renders_layers_at_the_same_time():
    # each renderer waits for the other one: only concurrent rendering passes the barrier
    barrier = hangwatch.Meeting(2)
    threads = []

    class Meeting(VlmMapLayerRenderer):
        def render(self):
            threads.append(threading.get_ident())
            barrier.wait()
            return True

    layers = [PyLayer(lambda i, c: Meeting(i, c), name=n) for n in "ab"]
    job = VlmMapRendererParallelJob(settings(layers))
    run(job)
    assert job.errors() == []
    assert len(set(threads)) == 2 and threading.get_ident() not in threads


def test_parallel_job_places_labels_while_the_layers_draw(excepthook):
    # the labels' expression and a layer's renderer wait for each other: only labels placed
    # beside the layers, not after them, pass the barrier
    from velm._core import (VlmExpression, VlmExpressionFunction, VlmPalLayerSettings, VlmTextFormat,
                            VlmUnitTypes, VlmVectorLayerSimpleLabeling)
    barrier = hangwatch.Meeting(2)
    met = []

    class Meet(VlmExpressionFunction):
        def __init__(self):
            super().__init__("meet_the_layer", 0, "Custom")

        def func(self, values, context, parent, node):
            if not met:
                barrier.wait()
                met.append("labels")
            return "label"

    class Meeting(VlmMapLayerRenderer):
        def render(self):
            barrier.wait()
            return True

    labelled = make_layer("Point", [("Point(50 50)", [1])])
    s = VlmPalLayerSettings()
    s.fieldName = "meet_the_layer()"
    s.isExpression = True
    fmt = VlmTextFormat()
    fmt.setSize(10)
    fmt.setSizeUnit(VlmUnitTypes.RenderPixels)
    s.setFormat(fmt)
    labelled.setLabeling(VlmVectorLayerSimpleLabeling(s))
    labelled.setLabelsEnabled(True)
    function = Meet()
    assert VlmExpression.registerFunction(function)
    drawn = PyLayer(lambda i, c: Meeting(i, c))
    try:
        job = VlmMapRendererParallelJob(settings([drawn, labelled]))
        run(job)
    finally:
        VlmExpression.unregisterFunction("meet_the_layer")
    assert job.errors() == [] and met == ["labels"]
    assert [p.labelText for p in job.takeLabelingResults().labelsWithinRect(VlmRectangle(0, 0, 100, 100))] == ["label"]


@pytest.mark.parametrize("max_threads", [1, 2])
def test_parallel_job_uses_at_most_the_application_thread_count(max_threads):
    from velm._core import VlmApplication
    threads = []

    class Recording(VlmMapLayerRenderer):
        def render(self):
            threads.append(threading.get_ident())
            time.sleep(0.01)  # long enough for every worker to take a layer
            return True

    layers = [PyLayer(lambda i, c: Recording(i, c), name=n) for n in "abcdef"]
    VlmApplication.setMaxThreads(max_threads)
    try:
        job = VlmMapRendererParallelJob(settings(layers))
        run(job)
    finally:
        VlmApplication.setMaxThreads(-1)
    assert job.errors() == [] and len(threads) == 6
    assert 1 <= len(set(threads)) <= max_threads


def test_failing_python_renderer_is_reported_and_others_are_drawn(two_squares, excepthook):
    red, _ = two_squares

    class Broken(VlmMapLayerRenderer):
        def render(self):
            raise ValueError("broken renderer")

    class Unimplemented(VlmMapLayerRenderer):
        pass

    broken = PyLayer(lambda i, c: Broken(i, c), name="broken")
    empty = PyLayer(lambda i, c: Unimplemented(i, c), name="empty")
    for cls in IMAGE_JOBS:
        excepthook.clear()
        job = cls(settings([broken, empty, red]))
        run(job)
        ids = sorted(e.layerID for e in job.errors())
        assert ids == sorted([broken.id(), empty.id()])
        assert any("broken renderer" in str(e[1]) for e in excepthook)
        assert rgb(job.renderedImage(), 20, 80) == (255, 0, 0)


class ThreadRecordingRenderer(VlmFeatureRenderer):
    def __init__(self, threads):
        super().__init__("threadRecording")
        self.threads = threads

    def symbolForFeature(self, feature, context):
        self.threads.add(threading.get_ident())
        return VlmMarkerSymbol.createSimple({"color": "0,160,0", "size": "4", "outline_style": "no"})

    def usedAttributes(self, context):
        return set()

    def clone(self):
        return ThreadRecordingRenderer(self.threads)


@pytest.mark.parametrize("cls", IMAGE_JOBS)
def test_python_feature_renderer_is_called_on_worker_threads(cls):
    threads = set()
    points = make_layer("Point", [("Point(25 25)", [1]), ("Point(75 75)", [2])])
    points.setRenderer(ThreadRecordingRenderer(threads))
    job = cls(settings([points]))
    run(job)
    image = job.renderedImage()
    assert rgb(image, 25, 75) == (0, 160, 0) and rgb(image, 75, 25) == (0, 160, 0)
    assert rgb(image, 50, 50) == (255, 255, 255)
    assert threads and threading.get_ident() not in threads


def test_feature_filter_provider_is_kept_alive_and_applied():
    points = make_layer("Point", [("Point(25 25)", [1]), ("Point(75 75)", [2])])
    points.setRenderer(ThreadRecordingRenderer(set()))

    class OnlyOne(VlmFeatureFilterProvider):
        def filterFeatures(self, layer, request):
            request.setFilterExpression('"v" = 2')

        def clone(self):
            return OnlyOne()

    job = VlmMapRendererSequentialJob(settings([points]))
    job.setFeatureFilterProvider(OnlyOne())
    gc.collect()
    assert isinstance(job.featureFilterProvider(), OnlyOne)
    run(job)
    image = job.renderedImage()
    assert rgb(image, 75, 25) == (0, 160, 0)
    assert rgb(image, 25, 75) == (255, 255, 255)
    job.setFeatureFilterProvider(None)
    assert job.featureFilterProvider() is None


class SlowFill(VlmFeatureRenderer):
    """Fills features in one colour, taking its time over each, as on a loaded machine."""

    def __init__(self, color):
        super().__init__("slowFill")
        self.color = color

    def symbolForFeature(self, feature, context):
        time.sleep(0.2)
        from velm._core import VlmFillSymbol
        return VlmFillSymbol.createSimple({"color": self.color, "outline_style": "no"})

    def usedAttributes(self, context):
        return set()

    def clone(self):
        return SlowFill(self.color)


def test_painter_deleted_by_python_during_a_render_stays_alive(two_squares):
    red, blue = two_squares
    red.setRenderer(SlowFill("255,0,0"))
    image = QImage(100, 100, QImage.Format_ARGB32)
    image.fill(QColor(255, 255, 255))
    painter = QPainter(image)
    log = RenderLog()
    slow = PyLayer(lambda i, c: SlowRenderer(i, c, log))
    job = VlmMapRendererCustomPainterJob(settings([slow, blue, red]), painter)
    job.start()
    del painter
    gc.collect()
    # the layers under the slow one are drawn before it starts: cancel once it has
    log.wait_started()
    job.cancel()
    assert not job.isActive()
    # the job held the painter: it goes with the job, while its image still exists
    del job
    gc.collect()
    assert rgb(image, 20, 80) == (255, 0, 0)


def test_custom_painter_job_without_painter_reports_an_error():
    job = VlmMapRendererCustomPainterJob(settings([]), None)
    seen = run(job)
    assert seen == ["layers", "finished"] and job.errors()
    job.waitForFinishedWithEventLoop()
    job.waitForFinishedWithEventLoop(flags=QEventLoop.AllEvents)


def test_error_records():
    e = VlmMapRendererJob.Error("a", "b")
    assert (e.layerID, e.message) == ("a", "b")
    with pytest.raises(TypeError):
        e.message = None
    assert e.message == "b"
    c = VlmMapRendererJob.Error(e)
    c.message = "c"
    assert e.message == "b"


def test_abstract_jobs_and_python_jobs(excepthook):
    with pytest.raises(TypeError):
        VlmMapRendererJob(VlmMapSettings())
    with pytest.raises(TypeError):
        VlmMapRendererQImageJob(VlmMapSettings())

    class OnlyStart(VlmMapRendererJob):
        def start(self):
            self.started = True

    job = OnlyStart(settings=VlmMapSettings())
    job.start()
    assert job.started
    with pytest.raises(TypeError):
        VlmMapRendererJob.start(job)


def test_python_subclass_start_calls_the_library_without_recursion(two_squares):
    red, _ = two_squares
    calls = []

    class Counted(VlmMapRendererSequentialJob):
        def start(self):
            calls.append(1)
            super().start()

    job = Counted(settings([red]))
    run(job)
    assert calls == [1]
    assert rgb(job.renderedImage(), 20, 80) == (255, 0, 0)
    assert job.takeLabelingResults() is None and not job.usedCachedLabels()


def test_rendered_image_of_a_running_job_is_a_preview():
    log = RenderLog()
    red = fill(make_layer("Polygon", [("Polygon((10 10, 60 10, 60 60, 10 60, 10 10))", [1])]), "255,0,0")
    slow = PyLayer(lambda i, c: SlowRenderer(i, c, log))
    job = VlmMapRendererParallelJob(settings([slow, red]))
    job.start()
    log.wait_started()
    preview = job.renderedImage()
    assert preview.size() == QSize(100, 100)
    job.cancel()
    assert not job.renderedImage().isNull()


@pytest.mark.parametrize("cls", IMAGE_JOBS)
def test_deleting_an_active_job_stops_its_python_renderer(cls):
    log = RenderLog()
    layer = PyLayer(lambda i, c: SlowRenderer(i, c, log))
    job = cls(settings([layer]))
    job.start()
    log.wait_started()
    del job
    gc.collect()
    assert log[-1] == ("stop", True)


@pytest.mark.parametrize("extent, crs", [
    ((-1e12, -1e12, 1e12, 1e12), "EPSG:4326"),      # metres taken for degrees
    ((1e300, 1e300, 2e300, 2e300), "EPSG:3857"),
    ((170, 80, 190, 95), "EPSG:4326"),               # past the pole and the antimeridian
])
def test_extent_in_the_wrong_system_renders_without_crash(extent, crs):
    square = fill(make_layer("Polygon", [("Polygon((0 0, 1000 0, 1000 1000, 0 1000, 0 0))", [1])], crs="EPSG:32632"), "255,0,0")
    for cls in IMAGE_JOBS:
        job = cls(settings([square], extent=extent, size=(64, 64), crs=crs))
        run(job)
        image = job.renderedImage()
        assert image.isNull() or image.size() == QSize(64, 64)
        assert not job.isActive()


def test_cache_given_to_a_job_stays_alive():
    from velm._core import VlmMapRendererCache
    red = fill(make_layer("Polygon", [("Polygon((10 10, 60 10, 60 60, 10 60, 10 10))", [1])]), "255,0,0")
    job = VlmMapRendererParallelJob(settings([red]))
    job.setCache(VlmMapRendererCache())
    gc.collect()
    run(job)
    assert rgb(job.renderedImage(), 20, 80) == (255, 0, 0)


def test_geometries_kept_by_python_on_a_worker_thread_stay_valid():
    # features are released on the worker thread; what Python wrapped there is handed over
    kept = []

    class Keeping(ThreadRecordingRenderer):
        def symbolForFeature(self, feature, context):
            kept.append(feature.geometry().constGet())
            return super().symbolForFeature(feature, context)

        def clone(self):
            return Keeping(self.threads)

    points = make_layer("Point", [("Point(25 25)", [1]), ("Point(75 75)", [2])])
    points.setRenderer(Keeping(set()))
    for cls in IMAGE_JOBS:
        kept.clear()
        run(cls(settings([points])))
        gc.collect()
        assert sorted(g.asWkt() for g in kept) == ["Point (25 25)", "Point (75 75)"]
