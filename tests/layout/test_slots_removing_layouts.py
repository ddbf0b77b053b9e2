"""Slots that remove a layout, or an annotation, while the layout or its manager is emitting.

A slot of an atlas signal, of the layout's own signals or of an export may remove the layout
from its manager, clear the manager or clear the project. The layout leaves the manager at
once and is deleted once the operation that emitted returned, with no event loop needed. A
slot of a manager's removal signal that removes the same object again, or clears the manager,
leaves the object to the removal that runs. Each case runs in a child process whose freed
memory is filled, so that a use of freed memory shows as a crash.
"""

import os
import sys

import pytest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "runtime"))

from test_handed_out_objects import PERTURBED, STEP_CPU, run_python  # noqa: E402


PRELUDE = """
import gc, os, sys
from PyQt5.QtCore import QCoreApplication
from PyQt5.QtWidgets import QApplication
app = QApplication(["t"])
from PyQt5 import sip
from velm._core import *
E = VlmLayoutExporter

def regions(name="regions", n=4):
    layer = VlmVectorLayer("Polygon?crs=epsg:3857&field=name:string", name, "memory")
    features = []
    for i in range(n):
        f = VlmFeature(layer.fields()); f.setAttributes(["r%d" % i])
        f.setGeometry(VlmGeometry.fromWkt("POLYGON((%d 0, %d 0, %d 1, %d 1, %d 0))" % (i, i + 1, i + 1, i, i)))
        features.append(f)
    layer.dataProvider().addFeatures(features)
    return layer

project = VlmProject()
coverage = regions(); project.addMapLayer(coverage)
layout = VlmPrintLayout(project); layout.initializeDefaults(); layout.setName("atlas")
other = VlmPrintLayout(project); other.initializeDefaults(); other.setName("other")
manager = project.layoutManager()
assert manager.addLayout(layout) and manager.addLayout(other)
atlas = layout.atlas()
atlas.setCoverageLayer(coverage); atlas.setEnabled(True)
atlas.setFilenameExpression("'page_' || @atlas_featurenumber")
settings = E.ImageExportSettings(); settings.dpi = 10

def export(folder="out"):
    os.makedirs(folder, exist_ok=True)
    result, error = E.exportToImage(atlas, os.path.abspath(folder), "png", settings)
    return result, error, sorted(os.listdir(folder))

calls = []
def once(action):
    def slot(*args):
        if not calls:
            calls.append(1)
            action()
    return slot
"""


def child(code, tmp_path):
    """Runs the case in a child with freed memory filled; the lines it printed."""
    result = run_python(code, tmp_path, cpu=STEP_CPU, prelude=PRELUDE, env=PERTURBED)
    assert result.returncode == 0, (result.returncode, result.stderr[-3000:])
    return result.stdout.strip().splitlines()


REMOVALS = {
    "removeLayout": "manager.removeLayout(layout)",
    "manager clear": "manager.clear()",
    "project clear": "project.clear()",
}

# the signal whose slot removes the layout, and the call that emits it
EMITTERS = {
    "featureChanged by next": ("atlas.featureChanged", "atlas.beginRender(); atlas.next()"),
    "featureChanged by an export": ("atlas.featureChanged", "print(export()[0] in (E.Success, E.IteratorError))"),
    "renderBegun by an export": ("atlas.renderBegun", "print(export()[0] in (E.Success, E.IteratorError))"),
    "coverageLayerChanged": ("atlas.coverageLayerChanged", "atlas.setCoverageLayer(regions('second'))"),
    "toggled": ("atlas.toggled", "atlas.setEnabled(False)"),
    "refreshed": ("layout.refreshed", "layout.refresh()"),
    "refreshed by an export": ("layout.refreshed", "print(export()[0] in (E.Success, E.IteratorError))"),
    "nameChanged": ("layout.nameChanged", "layout.setName('renamed')"),
}


@pytest.mark.parametrize("removal", sorted(REMOVALS))
@pytest.mark.parametrize("emitter", sorted(EMITTERS))
def test_layout_removed_by_a_slot_of_its_own_operation(emitter, removal, tmp_path):
    signal, call = EMITTERS[emitter]
    out = child(f"""
layout.destroyed.connect(lambda: calls.append("destroyed"))
{signal}.connect(once(lambda: {REMOVALS[removal]}))
{call}
# out of the manager, and deleted once the call returned: no event loop has run
print(calls, sip.isdeleted(layout), manager.layoutByName("atlas") is None)
gc.collect()
QCoreApplication.processEvents()
print(sip.isdeleted(layout), [l.name() for l in manager.layouts()])
""", tmp_path)
    assert out[-2] == "[1, 'destroyed'] True True"
    assert out[-1] == "True %s" % (["other"] if removal == "removeLayout" else [])
    if "export" in emitter:
        assert out[0] == "True"


def test_export_goes_on_with_a_layout_removed_by_a_slot(tmp_path):
    # the layout leaves the manager, yet the export that runs writes every page
    out = child("""
atlas.featureChanged.connect(once(lambda: manager.removeLayout(layout)))
print(export())
print(sip.isdeleted(layout), manager.layouts() == [other])
""", tmp_path)
    assert out == ["(0, '', ['page_1.png', 'page_2.png', 'page_3.png', 'page_4.png'])", "True True"]


@pytest.mark.parametrize("reentry,inner,names", [
    ("manager.removeLayout(layout)", "False", ["other"]),
    ("manager.clear()", "None", []),
    ("project.clear()", "None", []),
])
def test_layout_removal_reentered_by_a_slot(reentry, inner, names, tmp_path):
    out = child(f"""
removed = []
manager.layoutRemoved.connect(removed.append)
manager.layoutAboutToBeRemoved.connect(once(lambda: calls.append({reentry})))
print(manager.removeLayout(layout), calls, sip.isdeleted(layout))
QCoreApplication.processEvents()
print(sorted(removed), [l.name() for l in manager.layouts()])
""", tmp_path)
    assert out[0] == f"True [1, {inner}] True"
    # each layout leaves once
    assert out[1] == "%s %s" % (sorted({"atlas"} | ({"other"} if not names else set())), names)


ANNOTATIONS = """
m = project.annotationManager()
a, b = VlmTextAnnotation(), VlmTextAnnotation()
assert m.addAnnotation(a) and m.addAnnotation(b)
a.destroyed.connect(lambda: calls.append("destroyed"))
"""


@pytest.mark.parametrize("reentry,inner,left", [
    ("m.removeAnnotation(a)", "False", 1),
    ("m.clear()", "None", 0),
    ("project.clear()", "None", 0),
    # an annotation that the manager still holds is not added again, and goes as asked
    ("m.addAnnotation(a)", "False", 1),
])
def test_annotation_removal_reentered_by_a_slot(reentry, inner, left, tmp_path):
    out = child(ANNOTATIONS + f"""
removed = []
m.annotationRemoved.connect(lambda: removed.append(1))
m.annotationAboutToBeRemoved.connect(once(lambda: calls.append({reentry})))
print(m.removeAnnotation(a), calls, sip.isdeleted(a), len(m.annotations()), len(removed))
""", tmp_path)
    assert out == [f"True [1, {inner}, 'destroyed'] True {left} {3 - left - 1}"]


def test_annotation_given_twice_is_refused(tmp_path):
    out = child(ANNOTATIONS + """
print(m.addAnnotation(a), len(m.annotations()), sip.ispyowned(a))
""", tmp_path)
    assert out == ["False 2 False"]


@pytest.mark.parametrize("action,written,reason", [
    ("project.removeMapLayer(coverage)", 2, "coverage layer was removed"),
    ("project.clear()", 2, "coverage layer was removed"),
    ("layout.pageCollection().deletePage(0)", 1, "no page to export for feature 2 of 4"),
])
def test_atlas_export_cut_short_by_a_slot_is_an_error(action, written, reason, tmp_path):
    # a slot for the second feature ends what the export can write: the result says so
    out = child(f"""
atlas.featureChanged.connect(lambda f: {action} if f.isValid() and f["name"] == "r1" else None)
result, error, files = export()
print(result == E.IteratorError, files)
print(error)
""", tmp_path)
    assert out[0] == "True %s" % ["page_%d.png" % (i + 1) for i in range(written)]
    assert reason in out[1]


@pytest.mark.parametrize("collection,reentry,expected", [
    # a page removed again by a slot of its own removal is left to it; a cleared collection
    # loses every page once
    ("pages", "pc.deletePage(0)", "[1, None] 2"),
    ("pages", "pc.clear()", "[1, None] 0"),
    ("guides", "guides.removeGuide(g[0])", "[1, None] 2 [True, False, False]"),
    ("guides", "guides.clear()", "[1, None] 0 [True, True, True]"),
])
def test_layout_collection_emptied_by_a_slot_of_its_removal(collection, reentry, expected, tmp_path):
    out = child(f"""
from PyQt5.QtCore import Qt, QModelIndex
pc = layout.pageCollection()
for i in range(2):
    p = VlmLayoutItemPage(layout); p.setPageSize("A4"); pc.addPage(p)
guides = layout.guides()
g = [VlmLayoutGuide(Qt.Horizontal, VlmLayoutMeasurement(10 * i), pc.page(0)) for i in range(3)]
for guide in g:
    guides.addGuide(guide)
once_result = lambda: calls.append({reentry})
if "{collection}" == "pages":
    pc.pageAboutToBeRemoved.connect(once(once_result))
    pc.deletePage(0)
    print(calls, pc.pageCount())
else:
    guides.rowsAboutToBeRemoved.connect(once(once_result))
    guides.removeGuide(g[0])
    print(calls, guides.rowCount(QModelIndex()), [sip.isdeleted(x) for x in g])
""", tmp_path)
    assert out == [expected]


# an object of a holder, the signal and call in which a slot removes and adds it again, and
# whether the holder has it
READDED = {
    "layout": ("o = layout", "o.nameChanged", "o.setName('renamed')",
               "manager.removeLayout(o)", "manager.addLayout(o)", "o in manager.layouts()"),
    "item": ("o = VlmLayoutItemLabel(layout); layout.addLayoutItem(o)", "o.rotationChanged",
             "o.setItemRotation(30)", "layout.removeLayoutItem(o)", "layout.addLayoutItem(o)",
             "o.scene() is layout"),
    "annotation": ("o = VlmTextAnnotation(); project.annotationManager().addAnnotation(o)",
                   "o.appearanceChanged", "o.setVisible(False)",
                   "project.annotationManager().removeAnnotation(o)",
                   "project.annotationManager().addAnnotation(o)",
                   "o in project.annotationManager().annotations()"),
}


@pytest.mark.parametrize("what", sorted(READDED))
def test_object_added_again_while_its_deletion_waits_is_kept(what, tmp_path):
    # removed by a slot inside a call, it belongs to no one until it goes: adding it again
    # keeps it, as a layer is kept, instead of saying that it belongs to another owner
    make, signal, call, remove, add, held = READDED[what]
    out = child(f"""
{make}
def again():
    {remove}
    print(sip.isdeleted(o), {add})
{signal}.connect(once(again))
{call}
gc.collect()
QCoreApplication.processEvents()
print(sip.isdeleted(o), {held})
project.clear()
print(sip.isdeleted(o))
""", tmp_path)
    assert out == ["False %s" % ("None" if what == "item" else "True"), "False True", "True"]


def test_deleted_layer_in_a_list_is_a_runtime_error(tmp_path):
    # sip's own error for a deleted object, as a deleted layer given alone raises
    out = child("""
layer = regions("gone"); project.addMapLayer(layer); project.removeMapLayer(layer)
item = VlmLayoutItemMap(layout)
for call in (lambda: item.setLayers([layer]), lambda: item.setLayers([coverage, layer])):
    try:
        call()
    except Exception as e:
        print(type(e).__name__, e)
""", tmp_path)
    assert out == ["RuntimeError wrapped C/C++ object of type VlmVectorLayer has been deleted"] * 2


def test_export_goes_on_with_its_project_dropped_by_a_slot(tmp_path):
    # The script's last reference to the project goes in a slot during the export: the project,
    # its layers and its layouts stay whole until the export returned, and every page shows the
    # map's layer.
    out = child("""
from PyQt5.QtGui import QImage
shown = regions("shown"); project.addMapLayer(shown)
shown.setRenderer(VlmSingleSymbolRenderer(VlmFillSymbol.createSimple({"color": "255,0,0,255", "outline_style": "no"})))
item = VlmLayoutItemMap(layout)
item.attemptMove(VlmLayoutPoint(10, 10)); item.attemptResize(VlmLayoutSize(100, 100))
layout.addLayoutItem(item)
item.setLayers([shown]); item.setExtent(VlmRectangle(0, -1.5, 4, 2.5))
settings.dpi = 25
def drop():
    global project, manager
    project = manager = None
    gc.collect()
    print(sip.isdeleted(shown), sip.isdeleted(layout))
atlas.featureChanged.connect(lambda f: drop() if f.isValid() and f["name"] == "r1" else None)
result, error, files = export()
print(result, error, files)
def red(path):
    image = QImage(os.path.join("out", path))
    return sum(1 for x in range(0, image.width(), 2) for y in range(0, image.height(), 2)
               if image.pixelColor(x, y).red() > 200 and image.pixelColor(x, y).green() < 60)
print([red(f) > 50 for f in files])
vlmDoubleNear(0.0, 0.0)
print(sip.isdeleted(shown), sip.isdeleted(layout))
""", tmp_path)
    assert out == ["False False", "0  ['page_1.png', 'page_2.png', 'page_3.png', 'page_4.png']",
                   "[True, True, True, True]", "True True"]
