"""Paint effects of symbol layers and of feature renderers drawn by the rendering jobs, also on
their worker threads, and kept through the layer's style."""

import pytest
from PyQt5.QtCore import QRectF
from PyQt5.QtGui import QColor, QPainter
from PyQt5.QtXml import QDomDocument

from velm._core import (VlmDropShadowEffect, VlmMapRendererParallelJob, VlmMapRendererSequentialJob,
                        VlmPaintEffect, VlmReadWriteContext, VlmUnitTypes)
from maphelpers import make_layer, fill, settings, rgb, run


def shadowed():
    shadow = VlmDropShadowEffect()
    shadow.setBlurLevel(0)
    shadow.setOffsetAngle(90)          # to the east
    shadow.setOffsetDistance(5)
    shadow.setOffsetUnit(VlmUnitTypes.RenderPixels)
    shadow.setColor(QColor(0, 0, 0))
    shadow.setBlendMode(QPainter.CompositionMode_SourceOver)
    return shadow


@pytest.mark.parametrize('job', [VlmMapRendererSequentialJob, VlmMapRendererParallelJob])
def test_renderer_effect_draws_in_a_rendered_map(job):
    layer = fill(make_layer('Polygon', [('Polygon((20 20, 60 20, 60 60, 20 60, 20 20))', [1])]), '255,0,0')
    layer.renderer().setPaintEffect(shadowed())
    j = job(settings([layer]))
    run(j)
    image = j.renderedImage()
    # only the shadow: the renderer's effect replaces the drawing, moved 5 px east
    assert rgb(image, 62, 60) == (0, 0, 0)
    assert rgb(image, 70, 60) == (255, 255, 255)
    # the effect is part of the layer's style
    doc = QDomDocument()
    node = doc.createElement('maplayer')
    assert layer.writeSymbology(node, doc, '', VlmReadWriteContext())
    other = fill(make_layer('Polygon', []), '0,0,255')
    assert other.readSymbology(node, '', VlmReadWriteContext())
    assert isinstance(other.renderer().paintEffect(), VlmDropShadowEffect)


class Stripe(VlmPaintEffect):
    """Draws the source and a green stripe: a Python effect reached on the worker thread."""

    def type(self):
        return 'stripe'

    def clone(self):
        return Stripe()

    def properties(self):
        return {}

    def readProperties(self, props):
        if not isinstance(props, dict):
            return True

    def draw(self, context):
        self.drawSource(context.painter())
        context.painter().fillRect(QRectF(0, 48, 100, 4), QColor(0, 255, 0))


def test_python_symbol_layer_effect_on_the_parallel_job():
    layer = fill(make_layer('Polygon', [('Polygon((20 20, 60 20, 60 60, 20 60, 20 20))', [1])]), '255,0,0')
    layer.renderer().symbol().symbolLayer(0).setPaintEffect(Stripe())
    j = VlmMapRendererParallelJob(settings([layer]))
    run(j)
    image = j.renderedImage()
    assert j.errors() == []
    assert rgb(image, 30, 60) == (255, 0, 0)
    assert rgb(image, 40, 50) == (0, 255, 0)
