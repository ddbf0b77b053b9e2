"""A part that its holder replaces or deletes is never read after it went.

`old = holder.part(); holder.setPart(new); old.method()` gives what it gave before (the holder
kept it) or raises RuntimeError (the holder deleted it and its wrapper was detached), never a
value read from freed memory or a crash. Each idiom runs in a child whose freed memory is
filled; the sweep (ownership_sweep.py) does the same for every setter of every bound class.
"""

import collections
import os
import sys

import pytest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import ownership_sweep  # noqa: E402
import test_handed_out_objects  # noqa: E402

REALDATA = test_handed_out_objects.REALDATA

PRELUDE = test_handed_out_objects.PRELUDE + """
def outcome(read, before):
    gc.collect()
    try:
        now = read()
    except RuntimeError as e:
        assert "deleted" in str(e), e
        return "detached"
    return "same" if now == before else "changed %r -> %r" % (before, now)
"""


def run_python(code, cwd):
    """Runs the code after the prelude in a child whose freed memory is filled."""
    return test_handed_out_objects.run_python(
        code, cwd, prelude=PRELUDE, env=dict(ownership_sweep.child_env(""), REALDATA=REALDATA))


# Each idiom keeps a part, has its holder replace (or delete) it, and prints what reading the
# kept part gives then.
IDIOMS = {
    "raster renderer replaced": """
        layer = VlmRasterLayer(raster, "r", "gdal")
        x = layer.renderer(); before = x.type()
        layer.setRenderer(x.clone())
        print(outcome(x.type, before))
    """,
    "symbol of a renderer replaced": """
        layer = VlmVectorLayer(vector, "n", "ogr")
        x = layer.renderer().symbol(); before = x.type()
        layer.renderer().setSymbol(VlmFillSymbol.createSimple({}))
        print(outcome(x.type, before))
    """,
    "source symbol replaced": """
        r = VlmGraduatedSymbolRenderer("pop")
        r.setSourceSymbol(VlmFillSymbol.createSimple({}))
        x = r.sourceSymbol(); before = x.type()
        r.setSourceSymbol(VlmFillSymbol.createSimple({}))
        print(outcome(x.type, before))
    """,
    "symbol layer changed": """
        s = VlmFillSymbol.createSimple({})
        x = s.symbolLayer(0); before = x.layerType()
        s.changeSymbolLayer(0, VlmSimpleLineSymbolLayer.create({}))
        print(outcome(x.layerType, before))
    """,
    "symbol layer deleted": """
        s = VlmFillSymbol.createSimple({})
        s.appendSymbolLayer(VlmSimpleLineSymbolLayer.create({}))
        x = s.symbolLayer(0); before = x.layerType()
        s.deleteSymbolLayer(0)
        print(outcome(x.layerType, before))
    """,
    "sub-symbol replaced": """
        sl = VlmCentroidFillSymbolLayer.create({})
        x = sl.subSymbol(); before = x.type()
        sl.setSubSymbol(VlmMarkerSymbol.createSimple({}))
        print(outcome(x.type, before))
    """,
    "paint effect replaced": """
        r = VlmFeatureRenderer.defaultRenderer(VlmWkbTypes.PolygonGeometry)
        r.setPaintEffect(VlmEffectStack())
        x = r.paintEffect(); before = x.type()
        r.setPaintEffect(VlmEffectStack())
        print(outcome(x.type, before))
    """,
    "shader of a dropped layer": """
        layer = VlmRasterLayer(raster, "r", "gdal")
        r = VlmSingleBandPseudoColorRenderer(layer.dataProvider(), 1)
        r.setShader(VlmRasterShader(1.5, 9.5))
        layer.setRenderer(r)
        del r
        x = layer.renderer().shader(); before = x.minimumValue()
        layer.setRenderer(layer.renderer().clone())
        print(outcome(x.minimumValue, before))
    """,
    "labeling settings replaced": """
        s = VlmPalLayerSettings(); s.fieldName = "name"
        labeling = VlmVectorLayerSimpleLabeling(s)
        x = labeling.settings(); before = x.fieldName
        labeling.setSettings(VlmPalLayerSettings())
        print(outcome(lambda: x.fieldName, before))
    """,
    "scope of a dropped context": """
        c = VlmExpressionContext()
        c.appendScope(VlmExpressionContextUtils.globalScope())
        x = c.scope(0); before = x.name()
        del c
        print(outcome(x.name, before))
    """,
}


def check_idiom(code, cwd):
    """The idiom ends normally and its last line says "same" or "detached"."""
    run = run_python(code, cwd)
    assert run.returncode == 0, (run.returncode, run.stderr[-2000:])
    assert run.stdout.strip().splitlines()[-1] in ("same", "detached"), run.stdout


def check_sweep(direction, cwd, part=(0, 1)):
    """The sweep walks the bound classes (the given part of them), reaches objects that
    the library deletes, and none of its steps read a changed value or ended a child."""
    classes, _, faults, steps = test_handed_out_objects.run_sweep(
        cwd, child=ownership_sweep.CHILD, env=ownership_sweep.child_env(direction), part=part)
    counts = collections.Counter(o.split(":", 1)[0] for o in steps.values())
    faults = faults + ["%s: %s" % (label, outcome) for label, outcome in sorted(steps.items())
                       if outcome.startswith("changed")]
    report = "%s: classes %d, steps %d: %s" % (direction, len(classes), len(steps), dict(counts))
    print(report)
    assert counts["detached"] > 20, report
    assert not faults, "\n".join(faults)


@pytest.mark.parametrize("name", sorted(IDIOMS))
def test_replaced_part_gives_its_value_or_raises(name, tmp_path):
    check_idiom(IDIOMS[name], tmp_path)


def test_replaced_renderer_is_detached_and_its_successor_works(tmp_path):
    # The library deletes the old renderer: its wrapper raises, as do the parts it handed out;
    # the new renderer (a clone made by the library) is the layer's and reads as it should.
    run = run_python("""
    layer = VlmVectorLayer(vector, "n", "ogr")
    old = layer.renderer(); symbol = old.symbol(); part = symbol.symbolLayer(0)
    layer.setRenderer(old.clone())
    print(outcome(old.type, None), outcome(symbol.type, None), outcome(part.layerType, None))
    print(layer.renderer().type(), layer.renderer().symbol().symbolLayer(0).layerType())
    """, tmp_path)
    assert run.returncode == 0, run.stderr[-2000:]
    assert run.stdout.split() == ["detached"] * 3 + ["singleSymbol", "SimpleFill"]


def test_sweep_of_replaced_parts(tmp_path):
    check_sweep("replaced", tmp_path)
