"""Renderers drawn through the rendering jobs: a Python renderer type created by name from a
style and called on the job's worker thread, and the library's renderers on a map."""

import threading

import pytest
from PyQt5.QtCore import QSize
from PyQt5.QtGui import QColor
from PyQt5.QtXml import QDomDocument

from velm._core import (VlmMapSettings, VlmRectangle, VlmCoordinateReferenceSystem, VlmMapRendererParallelJob,
                        VlmMapRendererSequentialJob, VlmApplication, VlmReadWriteContext, VlmFeatureRenderer,
                        VlmRendererAbstractMetadata, VlmMarkerSymbol, VlmCategorizedSymbolRenderer,
                        VlmRendererCategory, VlmRuleBasedRenderer, VlmVectorLayer, VlmFeature, VlmGeometry)


def layer(wkts_values):
    lyr = VlmVectorLayer("Point?crs=EPSG:3857&field=kind:string", "pts", "memory")
    feats = []
    for wkt, v in wkts_values:
        f = VlmFeature(lyr.fields())
        f.setGeometry(VlmGeometry.fromWkt(wkt))
        f.setAttributes([v])
        feats.append(f)
    lyr.dataProvider().addFeatures(feats)
    lyr.updateExtents()
    return lyr


def render(lyr, job_class):
    ms = VlmMapSettings()
    ms.setOutputSize(QSize(100, 100))
    ms.setExtent(VlmRectangle(0, 0, 100, 100))
    ms.setDestinationCrs(VlmCoordinateReferenceSystem("EPSG:3857"))
    ms.setBackgroundColor(QColor(255, 255, 255))
    ms.setLayers([lyr])
    job = job_class(ms)
    job.start()
    job.waitForFinished()
    assert not job.errors()
    return job.renderedImage()


def px(img, x, y):
    c = QColor(img.pixel(x, 99 - y))
    return (c.red(), c.green(), c.blue())


class ThreadRenderer(VlmFeatureRenderer):
    calls = []

    def __init__(self):
        super().__init__("pyThreads")
        self.symbol = VlmMarkerSymbol.createSimple({"color": "0,120,0", "size": "5", "outline_style": "no"})

    def startRender(self, context, fields):
        self.symbol.startRender(context, fields)

    def stopRender(self, context):
        self.symbol.stopRender(context)

    def symbolForFeature(self, feature, context):
        ThreadRenderer.calls.append(threading.get_ident())
        return self.symbol

    def symbols(self, context):
        return [self.symbol]

    def usedAttributes(self, context):
        return set()

    def clone(self):
        return ThreadRenderer()

    def save(self, doc, context):
        e = doc.createElement("renderer-v2")
        e.setAttribute("type", "pyThreads")
        return e


class ThreadMetadata(VlmRendererAbstractMetadata):
    def __init__(self):
        super().__init__("pyThreads", "threads")

    def createRenderer(self, elem, context):
        return ThreadRenderer()


def test_python_type_created_by_name_draws_on_the_worker_thread():
    registry = VlmApplication.rendererRegistry()
    assert registry.addRenderer(ThreadMetadata())
    try:
        source = layer([("Point(50 50)", "a")])
        source.setRenderer(ThreadRenderer())
        doc = QDomDocument()
        style = doc.createElement("maplayer")
        doc.appendChild(style)
        assert source.writeStyle(style, doc, "", VlmReadWriteContext())
        target = layer([("Point(30 30)", "a")])
        assert target.readStyle(style, "", VlmReadWriteContext())
        assert isinstance(target.renderer(), ThreadRenderer)
        ThreadRenderer.calls.clear()
        img = render(target, VlmMapRendererParallelJob)
        assert px(img, 30, 30) == (0, 120, 0)
        assert ThreadRenderer.calls and threading.get_ident() not in ThreadRenderer.calls
    finally:
        registry.removeRenderer("pyThreads")


@pytest.mark.parametrize("job", [VlmMapRendererSequentialJob, VlmMapRendererParallelJob])
def test_categorized_and_rule_based_layers_through_the_jobs(job):
    lyr = layer([("Point(20 20)", "a"), ("Point(80 80)", "b")])
    lyr.setRenderer(VlmCategorizedSymbolRenderer("kind", [
        VlmRendererCategory("a", VlmMarkerSymbol.createSimple({"color": "255,0,0", "size": "5", "outline_style": "no"}), "A"),
        VlmRendererCategory("b", VlmMarkerSymbol.createSimple({"color": "0,0,255", "size": "5", "outline_style": "no"}), "B")]))
    img = render(lyr, job)
    assert px(img, 20, 20) == (255, 0, 0) and px(img, 80, 80) == (0, 0, 255) and px(img, 50, 50) == (255, 255, 255)
    lyr.setRenderer(VlmRuleBasedRenderer.convertFromRenderer(lyr.renderer()))
    img = render(lyr, job)
    assert px(img, 20, 20) == (255, 0, 0) and px(img, 80, 80) == (0, 0, 255)
