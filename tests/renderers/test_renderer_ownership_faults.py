"""Ownership across the boundary of the renderers: jobs held by render levels, and renderer
types written in Python that the library creates by name, clones and replaces. Each crash
case runs in a child interpreter and must exit cleanly."""

import os
import sys
import textwrap

import pytest
from PyQt5.QtXml import QDomDocument

import hangwatch

from velm._core import (VlmApplication, VlmFeature, VlmFeatureRenderer, VlmReadWriteContext,
                        VlmRendererAbstractMetadata, VlmRuleBasedRenderer)
from conftest import make_layer


def run_child(code):
    return hangwatch.run([sys.executable, '-c', textwrap.dedent(code)], env=dict(os.environ),
                         capture_output=True, text=True, cpu=300)


def assert_clean(done):
    assert done.returncode == 0, done.stderr[-2000:]
    assert done.stdout.strip().endswith('done'), done.stdout


CHILD_HEAD = """
    from velm._core import *
    app = VlmApplication([], False)
    layer = VlmVectorLayer('Point?field=a:integer', 'l', 'memory')
    f = VlmFeature(layer.fields(), 1)
    ftr = VlmRuleBasedRenderer.FeatureToRender(f, 0)
"""


@pytest.mark.parametrize('body', [
    # a job made in Python, assigned, then both released
    """
    level = VlmRuleBasedRenderer.RenderLevel(1)
    job = VlmRuleBasedRenderer.RenderJob(ftr, None)
    level.jobs = [job]
    del level
    del job
    """,
    # the level released after its job
    """
    level = VlmRuleBasedRenderer.RenderLevel(1)
    level.jobs = [VlmRuleBasedRenderer.RenderJob(ftr, None), None]
    copy = VlmRuleBasedRenderer.RenderLevel(level)
    del level, copy
    """,
    # the same job assigned to two levels, and a level's own jobs assigned back to it
    """
    job = VlmRuleBasedRenderer.RenderJob(ftr, None)
    a, b = VlmRuleBasedRenderer.RenderLevel(1), VlmRuleBasedRenderer.RenderLevel(2)
    a.jobs = [job, job]
    b.jobs = a.jobs
    a.jobs = a.jobs
    assert len(a.jobs) == 2 and len(b.jobs) == 2
    del a, b, job
    """,
], ids=['job-then-level', 'level-copy', 'shared-and-reassigned'])
def test_level_jobs_are_deleted_once(body):
    assert_clean(run_child(CHILD_HEAD + body + "\n    print('done')\n"))


def test_level_jobs_read_back_what_was_assigned():
    layer = make_layer("Point", ["a:integer"], [("Point(1 1)", [1])])
    ftr = VlmRuleBasedRenderer.FeatureToRender(VlmFeature(layer.fields(), 7), 2)
    level = VlmRuleBasedRenderer.RenderLevel(3)
    job = VlmRuleBasedRenderer.RenderJob(ftr, None)
    level.jobs = [job]
    del job
    (held,) = level.jobs
    assert held.ftr.feat.id() == 7 and held.ftr.flags == 2 and held.symbol is None
    level.jobs = []
    assert level.jobs == []
    with pytest.raises(TypeError):
        level.jobs = [1]


PY_RENDERER = """
    import gc
    import velm._core as velm
    from PyQt5.QtCore import QSize
    from PyQt5.QtXml import QDomDocument
    app = velm.VlmApplication([], False)

    class Dots(velm.VlmFeatureRenderer):
        def __init__(self):
            super().__init__('pyDots')
            self.symbol = velm.VlmMarkerSymbol.createSimple({'color': '255,0,0'})
        def symbolForFeature(self, feature, context):
            return self.symbol
        def symbols(self, context):
            return [self.symbol]
        def usedAttributes(self, context):
            return set()
        def clone(self):
            return Dots()
        def save(self, doc, context):
            e = doc.createElement('renderer-v2')
            e.setAttribute('type', 'pyDots')
            return e

    class DotsMetadata(velm.VlmRendererAbstractMetadata):
        def __init__(self):
            super().__init__('pyDots', 'Dots')
        def createRenderer(self, elem, context):
            return Dots()

    velm.VlmApplication.rendererRegistry().addRenderer(DotsMetadata())
    gc.collect()
    doc = QDomDocument()
    elem = Dots().save(doc, velm.VlmReadWriteContext())
"""


def test_python_renderer_type_loaded_drawn_and_replaced():
    # loaded by name, cloned by the library for drawing, then replaced on the layer
    assert_clean(run_child(PY_RENDERER + """
    r = velm.VlmFeatureRenderer.load(elem, velm.VlmReadWriteContext())
    assert type(r) is Dots, type(r)
    assert type(r.clone()) is Dots
    layer = velm.VlmVectorLayer('Point', 'l', 'memory')
    f = velm.VlmFeature(layer.fields())
    f.setGeometry(velm.VlmGeometry.fromWkt('Point(5 5)'))
    layer.dataProvider().addFeatures([f])
    layer.setRenderer(r)
    del r
    gc.collect()
    s = velm.VlmMapSettings()
    s.setLayers([layer])
    s.setOutputSize(QSize(20, 20))
    s.setExtent(velm.VlmRectangle(0, 0, 10, 10))
    for job in (velm.VlmMapRendererSequentialJob(s), velm.VlmMapRendererParallelJob(s)):
        job.start()
        job.waitForFinished()
        img = job.renderedImage()
        assert img.pixelColor(10, 10).red() > 200 and img.pixelColor(10, 10).green() < 50
    layer.setRenderer(velm.VlmSingleSymbolRenderer(velm.VlmMarkerSymbol.createSimple({})))
    del layer
    gc.collect()
    print('done')
    """))


def test_loaded_python_renderer_is_the_python_object():
    class Plain(VlmFeatureRenderer):
        def __init__(self):
            super().__init__('pyPlain')
            self.tag = 'mine'

        def symbolForFeature(self, feature, context):
            return None

        def symbols(self, context):
            return []

        def usedAttributes(self, context):
            return set()

        def clone(self):
            return Plain()

    class PlainMetadata(VlmRendererAbstractMetadata):
        def __init__(self):
            super().__init__('pyPlain', 'Plain')

        def createRenderer(self, elem, context):
            return Plain()

    registry = VlmApplication.rendererRegistry()
    assert registry.addRenderer(PlainMetadata())
    try:
        doc = QDomDocument()
        elem = doc.createElement('renderer-v2')
        elem.setAttribute('type', 'pyPlain')
        elem.setAttribute('symbollevels', '1')
        r = VlmFeatureRenderer.load(elem, VlmReadWriteContext())
        assert type(r) is Plain and r.tag == 'mine' and r.usingSymbolLevels()
        from PyQt5 import sip
        assert sip.ispyowned(r)
        # the metadata survives the temporary registry wrapper it was added through
        assert isinstance(VlmApplication.rendererRegistry().rendererMetadata('pyPlain'), PlainMetadata)
    finally:
        registry.removeRenderer('pyPlain')
