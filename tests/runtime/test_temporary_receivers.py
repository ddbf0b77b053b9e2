"""Nothing read through a temporary receiver outlives what it reads.

A geometry's iterators walk the geometry after the geometry's value or wrapper went; a rule of
a temporary labeling, the parameters of a temporary model's instance, the layout project of a
report: each is used after its receiver's last reference went, with freed memory filled
(MALLOC_PERTURB_), and gives a value or raises RuntimeError, never a crash. The sweep calls
every method of every bound class on a temporary receiver and uses the result all the way,
iterators to their end (temporary_receiver_child.py).
"""

import gc
import json
import os
import sys
import weakref

import pytest

import hangwatch

from velm._core import (VlmGeometry, VlmLineString, VlmMultiPoint, VlmPoint,
                        VlmGeometryPartIterator, VlmVertexIterator)

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

from test_handed_out_objects import PERTURBED, REALDATA, check_idiom, run_sweep  # noqa: E402

CHILD = os.path.join(HERE, "temporary_receiver_child.py")

PRELUDE = """
import gc, os, sys
from PyQt5.QtWidgets import QApplication
app = QApplication(["t"])
from velm._core import *
vector = os.path.join(os.environ["REALDATA"], "countries-110m.json")
def gives(use):
    try:
        return use()
    except RuntimeError:
        return "detached"
"""

# Each idiom prints what it reads; the receiver is gone by the time the result is used.
IDIOMS = {
    "parts of a feature's geometry": (
        'f = VlmFeature(); f.setGeometry(VlmGeometry.fromWkt("MultiPoint ((1 2), (3 4))"))\n'
        'print([p.asWkt() for p in f.geometry().parts()])',
        "['Point (1 2)', 'Point (3 4)']"),
    "vertices of a temporary value": (
        'print([v.x() for v in VlmGeometry.fromWkt("LineString (1 2, 3 4)").vertices()])',
        "[1.0, 3.0]"),
    "parts of a buffer": (
        'print(len([p.area() for p in VlmGeometry.fromWkt("Point (0 0)").buffer(1, 2).parts()]))',
        "1"),
    "const parts of a centroid": (
        'print([p.asWkt() for p in VlmGeometry.fromWkt("LineString (0 0, 2 0)").centroid()'
        '.constParts()])', "['Point (1 0)']"),
    "iterator kept after its value went": (
        'g = VlmGeometry.fromWkt("LineString (1 2, 3 4)"); it = g.vertices(); del g; gc.collect()\n'
        'print([v.y() for v in it])', "[2.0, 4.0]"),
    "part kept after its iterator and value went": (
        'p = next(VlmGeometry.fromWkt("MultiPoint ((5 6), (7 8))").parts()); gc.collect()\n'
        'print(p.asWkt())', "Point (5 6)"),
    "vertices of a temporary abstract geometry": (
        'print([v.x() for v in VlmGeometry.fromWkt("LineString (1 2, 3 4)").constGet().vertices()])',
        "[1.0, 3.0]"),
    "parts of a temporary collection": (
        'm = VlmMultiPoint(); m.fromWkt("MultiPoint ((1 2), (3 4))"); it = m.parts(); del m\n'
        'gc.collect(); print([p.x() for p in it])', "[1.0, 3.0]"),
    "rules of a temporary rule-based labeling": (
        'root = VlmRuleBasedLabeling.Rule(None)\n'
        'root.appendChild(VlmRuleBasedLabeling.Rule(VlmPalLayerSettings(), description="one"))\n'
        'rules = VlmRuleBasedLabeling(root).rootRule().children(); gc.collect()\n'
        'print([gives(r.description) for r in rules])', "['one']"),
    "parameters of a temporary model instance": (
        'm = VlmProcessingModelAlgorithm("m", "g")\n'
        'm.addModelParameter(VlmProcessingParameterNumber("n", "N"), '
        'VlmProcessingModelParameter("n"))\n'
        'defs = m.createInstance().parameterDefinitions(); gc.collect()\n'
        'print([gives(d.name) for d in defs])', "['n']"),
    "layout project of a temporary report": (
        'p = VlmReport(VlmProject()).layoutProject(); gc.collect()\n'
        'print(repr(gives(lambda: p is None or p.fileName())))', "''"),
    "layout project of a held report": (
        'r = VlmReport(VlmProject()); p = r.layoutProject(); gc.collect()\n'
        'print(repr(gives(lambda: p is None or p.fileName())))', "''"),
}


@pytest.mark.parametrize("name", sorted(IDIOMS))
def test_idiom_gives_a_value_or_detaches(name, tmp_path):
    check_idiom(*IDIOMS[name], tmp_path, cpu=300 * hangwatch.SCALE, prelude=PRELUDE, env=PERTURBED)


# ------------------------------------------------------------ the iterators' own behaviour
def multipoint(wkt="MultiPoint ((1 2), (3 4))"):
    m = VlmMultiPoint()
    assert m.fromWkt(wkt)
    return m


def test_iterator_holds_the_geometry_and_not_its_wrapper():
    # the wrapper goes while its iterators still walk the geometry
    line = VlmLineString([0, 1, 2], [5, 6, 7])
    gone = weakref.ref(line)
    vertices, parts = line.vertices(), line.parts()
    del line
    gc.collect()
    assert gone() is None
    assert [(p.x(), p.y()) for p in vertices] == [(0, 5), (1, 6), (2, 7)]
    assert [p.asWkt() for p in parts] == ["LineString (0 5, 1 6, 2 7)"]


def test_python_geometry_is_its_wrappers_again_once_the_iterators_went():
    from PyQt5 import sip
    m = multipoint()
    it = m.parts()
    again = m.vertices()
    first = next(it)
    first.setX(10)
    # a part changed through the iterator is the geometry's own part
    assert m.asWkt() == "MultiPoint ((10 2), (3 4))" and [v.x() for v in again] == [10, 3]
    del it, again, first
    gc.collect()
    assert sip.ispyowned(m)
    # Python owns it again: a collection takes it over rather than a copy
    holder = VlmMultiPoint()
    point = VlmPoint(5, 6)
    walk = point.vertices()
    del walk
    gc.collect()
    assert holder.addGeometry(point) and not sip.ispyowned(point)
    point.setX(8)
    assert holder.asWkt() == "MultiPoint ((8 6))"


def test_part_iterator_of_a_value_changes_the_value():
    g = VlmGeometry.fromWkt("MultiPoint ((1 1), (2 2))")
    parts = list(g.parts())
    for p in parts:
        p.setY(p.y() + 5)
    # a change of the value while the parts are held does not cut them off from it
    g.translate(1, 0)
    parts[0].setX(100)
    assert g.asWkt() == "MultiPoint ((100 6), (3 7))"


def test_read_iterators_of_a_value_walk_it_as_it_was():
    g = VlmGeometry.fromWkt("LineString (0 0, 1 1)")
    vertices, parts = g.vertices(), g.constParts()
    g.translate(10, 0)
    assert [v.x() for v in vertices] == [0, 1]
    assert [p.asWkt() for p in parts] == ["LineString (0 0, 1 1)"]
    assert g.asWkt() == "LineString (10 0, 11 1)"


@pytest.mark.parametrize("make", [
    lambda: VlmGeometry.fromWkt("MultiPoint ((1 1), (2 2))").vertices(),
    lambda: VlmGeometry.fromWkt("MultiPoint ((1 1), (2 2))").parts(),
    lambda: VlmGeometry.fromWkt("MultiPoint ((1 1), (2 2))").constParts(),
    lambda: VlmGeometry.fromWkt("MultiPoint ((1 1), (2 2))").constGet().vertices(),
    lambda: multipoint("MultiPoint ((1 1), (2 2))").parts(),
])
def test_copy_of_a_half_walked_iterator_goes_on_alone(make):
    it = make()
    first = next(it)
    copy = type(it)(it)
    del it
    gc.collect()
    rest = [p.asWkt() for p in copy]
    assert first.asWkt() == "Point (1 1)" and rest == ["Point (2 2)"]


def test_null_and_empty_geometries_give_empty_iterators():
    assert list(VlmGeometry().vertices()) == [] and list(VlmGeometry().parts()) == []
    assert list(VlmGeometry().constParts()) == []
    assert not VlmGeometryPartIterator().hasNext() and list(VlmVertexIterator()) == []


def test_report_keeps_its_project_and_forgets_a_deleted_one():
    from PyQt5 import sip
    from velm._core import VlmProject, VlmReport
    report = VlmReport(VlmProject())
    gc.collect()
    project = report.layoutProject()
    assert project is not None and project.fileName() == ""
    # deleted under the report (as its owner may): the report has no project from then on
    sip.delete(project)
    assert report.layoutProject() is None and report.project() is None


# ------------------------------------------------------------------ the sweep
# The sweep runs in parts (every PARTS-th class), cases of their own that CTest runs
# side by side (tests/CMakeLists.txt splits this file as many ways); each part by itself reaches
# hundreds of used results.
PARTS = 16


@pytest.mark.parametrize("part", range(PARTS))
def test_sweep_of_temporary_receivers(tmp_path, part):
    classes, totals, faults, _ = run_sweep(tmp_path, CHILD, PERTURBED, part=(part, PARTS))
    report = {"classes": len(classes), "part": part, "steps": sum(totals.values()),
              "outcomes": dict(totals), "faults": faults}
    if os.environ.get("VELM_SWEEP_REPORT"):
        with open("%s.%d" % (os.environ["VELM_SWEEP_REPORT"], part), "w") as f:
            json.dump(report, f, indent=1)
    # the sweep reaches the results: most calls give something that is used after its receiver
    # (the whole sweep uses about 3 200; a part's share varies with the classes it was dealt)
    assert totals["used"] > 1600 // PARTS, report
    assert not faults, "\n".join(faults)
