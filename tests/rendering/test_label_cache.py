"""The label solution kept in the renderer cache: a job with a cache keeps the image of its
placed labels, the next job with the same settings draws it again without running the engine
(usedCachedLabels() is True, no new labeling results) and gets the same pixels; a repaint
request, an edit of a layer, another labeling or other map or engine settings place the labels
afresh."""

import pytest
from PyQt5.QtGui import QColor, QImage, QPainter

from velm._core import (VlmFeature, VlmGeometry, VlmLabelingEngineSettings, VlmMapRendererCache,
                        VlmMapRendererCustomPainterJob, VlmMapRendererParallelJob,
                        VlmMapRendererSequentialJob, VlmRectangle)
from maphelpers import make_layer, settings, run
from test_labeling_engine import label_layer, points_layer, dark_pixels


def render(ms, job_class, cache=None):
    """(image, usedCachedLabels, labeling results) of one job."""
    if job_class is VlmMapRendererCustomPainterJob:
        image = QImage(ms.outputSize(), QImage.Format_ARGB32_Premultiplied)
        image.fill(QColor(255, 255, 255))
        painter = QPainter(image)
        job = VlmMapRendererCustomPainterJob(ms, painter)
        if cache is not None:
            job.setCache(cache)
        job.renderSynchronously()
        painter.end()
    else:
        job = job_class(ms)
        if cache is not None:
            job.setCache(cache)
        run(job)
        image = job.renderedImage()
    assert not job.errors()
    return image.convertToFormat(QImage.Format_ARGB32), job.usedCachedLabels(), job.takeLabelingResults()


@pytest.fixture
def layer():
    towns = points_layer([("POINT(100 100)", ["Hello", 1]), ("POINT(40 40)", ["World", 2])])
    towns.setRenderer(None)
    return label_layer(towns)


def max_difference(a, b):
    return max(abs(ca - cb) for y in range(a.height()) for x in range(a.width())
               for ca, cb in zip(QColor(a.pixel(x, y)).getRgb(), QColor(b.pixel(x, y)).getRgb()))


JOBS = [VlmMapRendererSequentialJob, VlmMapRendererParallelJob, VlmMapRendererCustomPainterJob]


@pytest.mark.parametrize("job_class", JOBS)
def test_the_next_job_draws_the_cached_labels(layer, job_class):
    ms = settings([layer], extent=(0, 0, 200, 200), size=(200, 200))
    cache = VlmMapRendererCache()
    first, used_first, results_first = render(ms, job_class, cache)
    second, used_second, results_second = render(ms, job_class, cache)
    assert not used_first and results_first is not None
    assert [p.labelText for p in results_first.labelsWithinRect(VlmRectangle(0, 0, 200, 200))] != []
    # the engine did not run again: no new results, and the very same pixels
    assert used_second and results_second is None
    assert second == first and len(dark_pixels(second)) > 20
    # and what a job without a cache draws, up to the rounding of the label image's blending
    plain, used_plain, _ = render(ms, job_class)
    assert not used_plain and max_difference(plain, second) <= 8


def test_jobs_without_a_cache_never_report_cached_labels(layer):
    ms = settings([layer], extent=(0, 0, 200, 200), size=(200, 200))
    assert [render(ms, VlmMapRendererParallelJob)[1] for _ in range(2)] == [False, False]


def add_town(layer):
    layer.startEditing()
    feature = VlmFeature(layer.fields())
    feature.setGeometry(VlmGeometry.fromWkt("POINT(150 160)"))
    feature.setAttributes(["Added", 3])
    layer.addFeature(feature)


def bigger_labels(layer):
    label_layer(layer, size=20)


CHANGES = {
    "repaint": lambda layer, ms: layer.triggerRepaint(),
    "edit": lambda layer, ms: add_town(layer),
    "labeling": lambda layer, ms: bigger_labels(layer),
    "labels off": lambda layer, ms: layer.setLabelsEnabled(False),
    "extent": lambda layer, ms: ms.setExtent(VlmRectangle(-10, -10, 190, 190)),
    "engine": lambda layer, ms: ms.setLabelingEngineSettings(engine_with_one_candidate()),
}


def engine_with_one_candidate():
    engine = VlmLabelingEngineSettings()
    engine.setNumCandidatePositions(1, 1, 1)
    return engine


@pytest.mark.parametrize("change", sorted(CHANGES))
def test_a_change_places_the_labels_afresh(layer, change):
    ms = settings([layer], extent=(0, 0, 200, 200), size=(200, 200))
    cache = VlmMapRendererCache()
    render(ms, VlmMapRendererSequentialJob, cache)
    CHANGES[change](layer, ms)
    image, used, results = render(ms, VlmMapRendererSequentialJob, cache)
    assert not used
    plain, _, plain_results = render(ms, VlmMapRendererSequentialJob)
    assert max_difference(plain, image) <= 8
    if change != "labels off":
        texts = sorted(p.labelText for p in results.labelsWithinRect(VlmRectangle(-50, -50, 250, 250)))
        assert texts == sorted(p.labelText for p in plain_results.labelsWithinRect(VlmRectangle(-50, -50, 250, 250)))
    # the fresh solution is cached again for the job after
    assert render(ms, VlmMapRendererSequentialJob, cache)[1] is (change != "labels off")


def test_labels_for_a_vector_device_are_placed_afresh(layer, tmp_path):
    from PyQt5.QtCore import QRect, QSize
    from PyQt5.QtSvg import QSvgGenerator
    from vectoroutput import svg_elements
    ms = settings([layer], extent=(0, 0, 200, 200), size=(200, 200))
    cache = VlmMapRendererCache()
    render(ms, VlmMapRendererSequentialJob, cache)
    path = str(tmp_path / "labels.svg")
    generator = QSvgGenerator()
    generator.setFileName(path)
    generator.setSize(QSize(200, 200))
    generator.setViewBox(QRect(0, 0, 200, 200))
    painter = QPainter(generator)
    job = VlmMapRendererCustomPainterJob(ms, painter)
    job.setCache(cache)
    job.renderSynchronously()
    painter.end()
    # the cached label image is not pasted into the vector file: the labels are outlines there
    assert not job.usedCachedLabels() and job.takeLabelingResults() is not None
    assert [e for e in svg_elements(path) if e[0] == "path"]
    # and the raster jobs still find their labels in the cache
    assert render(ms, VlmMapRendererSequentialJob, cache)[1]


def test_a_feature_filter_reaches_the_labels_and_keeps_them_out_of_the_cache(layer):
    from velm._core import VlmFeatureFilterProvider

    class OnlyHello(VlmFeatureFilterProvider):
        def filterFeatures(self, layer, request):
            request.setFilterExpression("\"name\" = 'Hello'")

        def clone(self):
            return OnlyHello()

    ms = settings([layer], extent=(0, 0, 200, 200), size=(200, 200))
    cache = VlmMapRendererCache()
    render(ms, VlmMapRendererSequentialJob, cache)
    only_hello = OnlyHello()
    job = VlmMapRendererSequentialJob(ms)
    job.setCache(cache)
    job.setFeatureFilterProvider(only_hello)
    run(job)
    # the filtered job places its own labels, and the feature it hides gets none
    assert not job.usedCachedLabels()
    texts = [p.labelText for p in job.takeLabelingResults().labelsWithinRect(VlmRectangle(0, 0, 200, 200))]
    assert texts == ["Hello"]
