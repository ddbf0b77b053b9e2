"""Whatever a holder removes while a library call is running below is deleted after that call.

For each kind of object a holder owns (every bound class of layers, layouts, layout items,
guides, multiframes, annotations and layer-tree nodes, found by introspection; a layout's parts
and the undo stacks), the sweep (removal_in_calls_child.py) finds the signals that each public
member of the object's class fires, reading the signals from the class's meta-object, and
then, for every such pair, calls
the member with a slot on the signal that removes the object, removes its holder, clears the
project, removes the object and runs a nested event loop, or drops the script's last
reference to the project (to the store, for a layer in a store of its own). Each step runs in a child whose
freed memory is filled: the object must stay whole under the call that emitted, and be gone
once the script goes on.
"""

import json
import os
import sys
import tempfile

import pytest

import hangwatch

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

from test_handed_out_objects import (PERTURBED, PYTHON, STEP_CPU, STEP_IDLE,  # noqa: E402
                                     run_python, sweep_batch)

CHILD = os.path.join(HERE, "removal_in_calls_child.py")


def listed_kinds():
    """The kinds the child finds in the module; a listing that fails is one failing case."""
    with tempfile.TemporaryDirectory() as cwd:
        run = hangwatch.run([PYTHON, CHILD, "--list"], cwd=cwd, capture_output=True, text=True,
                            cpu=STEP_CPU, idle=STEP_IDLE)
    kinds = [l.split(" ", 1)[1] for l in run.stdout.splitlines() if l.startswith("CLASS ")]
    if run.returncode != 0 or not kinds:
        return ["listing failed (%s): %s" % (run.returncode, run.stderr[-1500:])]
    return kinds


@pytest.mark.parametrize("kind", listed_kinds())
def test_removal_inside_a_call_waits_for_the_call(kind, tmp_path):
    assert not kind.startswith("listing failed"), kind
    outcomes, faults, steps = sweep_batch([kind], tmp_path, CHILD, PERTURBED)
    if os.environ.get("VELM_SWEEP_REPORT"):
        with open("%s.%s.json" % (os.environ["VELM_SWEEP_REPORT"], kind.replace(" ", "_")),
                  "w") as f:
            json.dump({"outcomes": dict(outcomes), "faults": faults, "steps": steps}, f, indent=1)
    assert not faults, "\n".join(faults)
    failed = sorted(label for label, outcome in steps.items()
                    if outcome.startswith("setup") or outcome == "deleted in the slot")
    assert not failed, failed
    # the sweep reaches the removals: members fire signals, and slots delete the object
    assert outcomes["fired"] > 0 and outcomes["deleted"] > 0, dict(outcomes)
    # an object a slot removed, or whose project or store the slot dropped, is never left
    # behind once the script went on
    kept = sorted(label for label, outcome in steps.items()
                  if outcome == "kept" and ("-> project.clear" in label or "-> drop the" in label))
    assert not kept, kept


# ------------------------------------------------------------------ the rule itself
PRELUDE = """
import gc, os, sys
from PyQt5.QtWidgets import QApplication
app = QApplication(["t"])
from PyQt5 import sip
from velm._core import *
from PyQt5.QtCore import QCoreApplication, QEventLoop, QTimer, Qt
project = VlmProject()
layer = VlmVectorLayer("Point?crs=epsg:4326&field=id:integer", "points", "memory")
project.addMapLayer(layer)
layout = VlmPrintLayout(project); layout.initializeDefaults(); layout.setName("l")
project.layoutManager().addLayout(layout)
label = VlmLayoutItemLabel(layout); layout.addLayoutItem(label)
guide = VlmLayoutGuide(Qt.Horizontal, VlmLayoutMeasurement(5), layout.pageCollection().page(0))
layout.guides().addGuide(guide)
annotation = VlmTextAnnotation(); project.annotationManager().addAnnotation(annotation)
group = project.layerTreeRoot().addGroup("g")
"""

# each holder's removal, and the object it deletes
HOLDERS = {
    "layer store": ("project.removeMapLayer(layer)", "layer"),
    "layout manager": ("project.layoutManager().removeLayout(layout)", "layout"),
    "layout items": ("layout.removeLayoutItem(label)", "label"),
    "pages": ("layout.pageCollection().deletePage(0)", "layout.pageCollection().page(0)"),
    "guides": ("layout.guides().removeGuide(guide)", "guide"),
    "annotation manager": ("project.annotationManager().removeAnnotation(annotation)",
                           "annotation"),
    "layer tree": ("project.layerTreeRoot().removeChildNode(group)", "group"),
}


def run_child(code, tmp_path):
    result = run_python(code, tmp_path, cpu=STEP_CPU, prelude=PRELUDE, env=PERTURBED)
    assert result.returncode == 0, (result.returncode, result.stderr[-3000:])
    return result.stdout.strip().splitlines()


@pytest.mark.parametrize("holder", sorted(HOLDERS))
def test_removal_outside_any_call_deletes_at_once(holder, tmp_path):
    removal, obj = HOLDERS[holder]
    out = run_child(f"""
o = {obj}
{removal}
print(sip.isdeleted(o))
""", tmp_path)
    assert out == ["True"]


@pytest.mark.parametrize("holder", sorted(HOLDERS))
def test_removal_in_a_slot_waits_through_nested_event_loops(holder, tmp_path):
    # a slot run by the application's event loop removes the object and runs event loops of
    # its own: the object goes once the slot returned to the outer loop, never inside it
    removal, obj = HOLDERS[holder]
    out = run_child(f"""
o = {obj}
seen = []
def slot():
    {removal}
    QCoreApplication.processEvents()
    loop = QEventLoop(); QTimer.singleShot(0, loop.quit); loop.exec_()
    seen.append(sip.isdeleted(o))
    QTimer.singleShot(0, lambda: (seen.append(sip.isdeleted(o)), app.quit()))
QTimer.singleShot(0, slot)
app.exec_()
print(seen)
""", tmp_path)
    assert out == ["[False, True]"]
