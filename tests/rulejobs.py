"""A small point layer drawn by a rule whose filter is given, in a parallel job: what the children
of the expression-function tests draw while they register and unregister the functions that the
filters call. Imported inside a child, after its application is made."""

from PyQt5.QtCore import QSize

import hangwatch
from velm._core import (VlmFeature, VlmGeometry, VlmMapRendererParallelJob, VlmMapSettings, VlmMarkerSymbol,
                        VlmRectangle, VlmRuleBasedRenderer, VlmVectorLayer)


def point_layer(n, step):
    """A memory layer of n points (i * step, i * step) with the integer field v = i."""
    layer = VlmVectorLayer("Point?crs=EPSG:3857&field=v:integer", "p", "memory")
    features = []
    for i in range(n):
        f = VlmFeature(layer.fields())
        f.setAttributes([i])
        f.setGeometry(VlmGeometry.fromWkt("POINT(%d %d)" % (i * step, i * step)))
        features.append(f)
    layer.dataProvider().addFeatures(features)
    layer.updateExtents()
    return layer


def rule_job(filter_text, layer):
    """(layer, a parallel job of a 50 x 50 map of 0..100 that draws the layer by one rule of the filter)."""
    root = VlmRuleBasedRenderer.Rule(None)
    root.appendChild(VlmRuleBasedRenderer.Rule(VlmMarkerSymbol.createSimple({"size": "2"}), filterExp=filter_text))
    layer.setRenderer(VlmRuleBasedRenderer(root))
    ms = VlmMapSettings()
    ms.setOutputSize(QSize(50, 50))
    ms.setExtent(VlmRectangle(0, 0, 100, 100))
    ms.setLayers([layer])
    return layer, VlmMapRendererParallelJob(ms)


def finish(*jobs):
    # the main thread handles events while the jobs end: a call may wait for it
    hangwatch.process_events_until(lambda: all(not j.isActive() for j in jobs), "the jobs' end")
