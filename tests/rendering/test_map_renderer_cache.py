"""The renderer cache: images by key, their dependent layers, parameters, and a job that
reads and fills the cache."""

import pytest
from PyQt5.QtGui import QColor, QImage

from velm._core import VlmMapRendererCache, VlmMapRendererSequentialJob, VlmMapRendererParallelJob, VlmRectangle
from maphelpers import make_layer, fill, settings, rgb, run


def image(color, size=10):
    img = QImage(size, size, QImage.Format_ARGB32)
    img.fill(QColor(color))
    return img


def test_images_by_key():
    cache = VlmMapRendererCache()
    assert cache.cacheImage("no such key").isNull() and not cache.hasCacheImage("no such key")
    img = image("red")
    cache.setCacheImage("a", img)
    assert cache.hasCacheImage("a") and cache.dependentLayers("a") == []
    img.fill(QColor("blue"))
    assert QColor(cache.cacheImage("a").pixel(0, 0)) == QColor("red")
    cache.clearCacheImage("a")
    assert not cache.hasCacheImage("a")
    cache.setCacheImage("b", img)
    cache.clear()
    assert not cache.hasCacheImage("b")


def test_init_keeps_images_for_the_same_parameters():
    cache = VlmMapRendererCache()
    cache.init(VlmRectangle(0, 0, 10, 10), 1000)
    cache.setCacheImage("a", image("red"))
    assert cache.init(VlmRectangle(0, 0, 10, 10), 1000)
    assert cache.hasCacheImage("a")
    assert not cache.init(VlmRectangle(0, 0, 10, 10), 2000)
    assert not cache.hasCacheImage("a")


def test_repaint_of_a_dependent_layer_drops_the_image():
    layer = make_layer("Point", [("Point(1 1)", [1])])
    other = make_layer("Point", [("Point(1 1)", [1])])
    cache = VlmMapRendererCache()
    cache.setCacheImage("a", image("red"), [layer])
    cache.setCacheImage("b", image("red"), [other])
    assert cache.dependentLayers("a") == [layer]
    layer.triggerRepaint()
    assert not cache.hasCacheImage("a") and cache.hasCacheImage("b")
    with pytest.raises(TypeError, match="index 1"):
        cache.setCacheImage("c", image("red"), [layer, 3])


def _edit(layer):
    layer.startEditing()
    layer.changeAttributeValue(1, 0, 5)


def _commit(layer):
    layer.startEditing()
    layer.changeAttributeValue(1, 0, 5)
    layer.commitChanges()


@pytest.mark.parametrize("change", [_edit, _commit, lambda layer: layer.setSubsetString('"v" = 1')])
def test_edits_and_data_changes_of_a_dependent_layer_drop_the_image(change):
    layer = make_layer("Point", [("Point(1 1)", [1])])
    cache = VlmMapRendererCache()
    cache.setCacheImage("a", image("red"), [layer])
    change(layer)
    assert not cache.hasCacheImage("a")
    # the connections went with the image: a new image is dropped once, as before
    cache.setCacheImage("b", image("red"), [layer])
    layer.triggerRepaint()
    assert not cache.hasCacheImage("b")


@pytest.mark.parametrize("cls", [VlmMapRendererSequentialJob, VlmMapRendererParallelJob])
def test_jobs_store_and_reuse_layer_images(cls):
    red = fill(make_layer("Polygon", [("Polygon((10 10, 60 10, 60 60, 10 60, 10 10))", [1])]), "255,0,0")
    cache = VlmMapRendererCache()
    s = settings([red])
    job = cls(s)
    job.setCache(cache)
    run(job)
    assert cache.hasCacheImage(red.id())
    assert cache.dependentLayers(red.id()) == [red]
    assert QColor(cache.cacheImage(red.id()).pixel(20, 80)) == QColor(255, 0, 0)

    # a cached image is drawn instead of the layer: paint the cached image green
    green = image("green", 100)
    cache.setCacheImage(red.id(), green, [red])
    job = cls(s)
    job.setCache(cache)
    run(job)
    assert rgb(job.renderedImage(), 5, 5) == (0, 128, 0)

    # a repaint drops it and the layer is drawn again
    red.triggerRepaint()
    job = cls(s)
    job.setCache(cache)
    run(job)
    assert rgb(job.renderedImage(), 5, 5) == (255, 255, 255)
    assert rgb(job.renderedImage(), 20, 80) == (255, 0, 0)
