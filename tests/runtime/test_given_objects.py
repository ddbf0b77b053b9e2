"""An object given to a holder is never read after the holder deleted it.

A renderer, symbol, scope ... handed to a holder that takes it over (its wrapper no longer owns
it) is deleted with the holder. Whether the object was made by a Python constructor or by the
library (a factory, clone()), reading it once the holder is gone gives the value it gave
before or raises RuntimeError, never a value read from freed memory or a crash. Each idiom
runs in a child whose freed memory is filled; the sweep (ownership_sweep.py) gives every
argument of every bound class's members to a fresh holder and drops the holder.
"""

import os
import sys

import pytest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

from test_replaced_parts import check_idiom, check_sweep, run_python  # noqa: E402

# Each idiom gives an object away, lets the holder go (or has the library delete it), and
# prints what reading the object gives then.
IDIOMS = {
    "factory renderer, layer dropped": """
        layer = VlmVectorLayer(vector, "n", "ogr")
        r = VlmFeatureRenderer.defaultRenderer(VlmWkbTypes.PolygonGeometry); before = r.type()
        layer.setRenderer(r)
        del layer
        print(outcome(r.type, before))
    """,
    "cloned renderer, layer dropped": """
        layer = VlmVectorLayer(vector, "n", "ogr")
        r = layer.renderer().clone(); before = r.type()
        layer.setRenderer(r)
        del layer
        print(outcome(r.type, before))
    """,
    "cloned renderer, layer removed from its project": """
        project = VlmProject()
        layer = VlmVectorLayer(vector, "n", "ogr")
        project.addMapLayer(layer)
        r = layer.renderer().clone(); before = r.type()
        layer.setRenderer(r)
        lid = layer.id(); del layer
        project.removeMapLayer(lid)
        print(outcome(r.type, before))
    """,
    "factory symbol, renderer dropped": """
        sym = VlmFillSymbol.createSimple({}); before = sym.type()
        r = VlmSingleSymbolRenderer(sym)
        del r
        print(outcome(sym.type, before))
    """,
    "constructed symbol, renderer dropped": """
        sym = VlmFillSymbol(); before = sym.type()
        r = VlmSingleSymbolRenderer(sym)
        del r
        print(outcome(sym.type, before))
    """,
    "factory scope, context dropped": """
        c = VlmExpressionContext()
        s = VlmExpressionContextUtils.globalScope(); before = s.name()
        c.appendScope(s)
        del c
        print(outcome(s.name, before))
    """,
    "constructed scope, context dropped": """
        c = VlmExpressionContext()
        s = VlmExpressionContextScope("mine"); before = s.name()
        c.appendScope(s)
        del c
        print(outcome(s.name, before))
    """,
    "factory scopes, context dropped": """
        layer = VlmVectorLayer(vector, "n", "ogr")
        c = VlmExpressionContext()
        scopes = VlmExpressionContextUtils.globalProjectLayerScopes(layer)
        before = [s.name() for s in scopes]
        c.appendScopes(scopes)
        del c
        print(outcome(lambda: [s.name() for s in scopes], before))
    """,
    "factory sub-symbol, symbol layer dropped": """
        sl = VlmCentroidFillSymbolLayer.create({})
        m = VlmMarkerSymbol.createSimple({}); before = m.type()
        sl.setSubSymbol(m)
        del sl
        print(outcome(m.type, before))
    """,
    "cloned symbol layer, symbol dropped": """
        s = VlmFillSymbol.createSimple({})
        part = s.symbolLayer(0).clone(); before = part.layerType()
        s.appendSymbolLayer(part)
        del s
        print(outcome(part.layerType, before))
    """,
    "cloned ramp, renderer dropped": """
        r = VlmGraduatedSymbolRenderer("pop")
        ramp = VlmGradientColorRamp().clone(); before = ramp.type()
        r.setSourceColorRamp(ramp)
        del r
        print(outcome(ramp.type, before))
    """,
    "layout dropped under a guide that was given it": """
        from PyQt5.QtCore import Qt
        layout = VlmLayout(VlmProject())
        guide = VlmLayoutGuide(Qt.Horizontal, VlmLayoutMeasurement(5), None)
        guide.setLayout(layout)
        before = guide.orientation()
        del layout
        assert outcome(guide.layout, None) == "same"
        result = outcome(guide.orientation, before)
        del guide
        gc.collect()
        print(result)
    """,
}


@pytest.mark.parametrize("name", sorted(IDIOMS))
def test_given_object_gives_its_value_or_raises(name, tmp_path):
    check_idiom(IDIOMS[name], tmp_path)


def test_library_deletes_a_given_object_on_a_worker_thread(tmp_path):
    # A renderer given to a layer and cloned by a render job: the job's copies are deleted on
    # the job's threads, the layer's own renderer is detached on the thread that drops it.
    run = run_python("""
    from PyQt5.QtCore import QSize
    layer = VlmVectorLayer(vector, "n", "ogr")
    r = VlmFeatureRenderer.defaultRenderer(VlmWkbTypes.PolygonGeometry)
    layer.setRenderer(r)
    settings = VlmMapSettings()
    settings.setLayers([layer]); settings.setExtent(layer.extent()); settings.setOutputSize(QSize(60, 30))
    job = VlmMapRendererParallelJob(settings)
    job.start(); job.waitForFinished()
    image = job.renderedImage()
    del job
    before = r.type()
    del settings, layer
    print(image.width(), outcome(r.type, before))
    """, tmp_path)
    assert run.returncode == 0, run.stderr[-2000:]
    assert run.stdout.split()[-2:] in (["60", "detached"], ["60", "same"]), run.stdout


# The sweep runs in halves (every other class), cases of their own that CTest runs side
# by side; each half by itself reaches many objects that the library deletes.
@pytest.mark.parametrize("half", [0, 1])
def test_sweep_of_given_objects(tmp_path, half):
    check_sweep("given", tmp_path, part=(half, 2))


def test_weak_references_are_detached_when_the_owner_deletes_the_layer(tmp_path):
    # A map settings' layers and a tree node's layer do not own it: once the project deletes
    # the layer, what they handed out raises, and the settings no longer list it.
    run = run_python("""
    project = VlmProject()
    project.addMapLayer(VlmVectorLayer(vector, "n", "ogr"))
    lid = list(project.mapLayers())[0]
    settings = VlmMapSettings()
    settings.setLayers(list(project.mapLayers().values()))
    gc.collect()
    held = settings.layers() + [project.layerTreeRoot().findLayer(lid).layer()]
    before = [l.name() for l in held]
    project.removeMapLayer(lid)
    print(before, [outcome(l.name, "n") for l in held], settings.layers())
    """, tmp_path)
    assert run.returncode == 0, run.stderr[-2000:]
    assert run.stdout.strip().splitlines()[-1] == "['n', 'n'] ['detached', 'detached'] []"
