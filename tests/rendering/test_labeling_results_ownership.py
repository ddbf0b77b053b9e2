"""The labeling results that a render job hands over belong to whoever takes them.

Taken from a job (`job.takeLabelingResults()`, the idiom of the examples), they are Python's
and are freed once the caller drops them: a few hundred renders of the world's countries
labelled by name keep no more native memory when their results are taken and dropped than
when nobody takes them, while each result held costs tens of kilobytes (the measure would
see results left behind). A job written in Python that reimplements `takeLabelingResults`
hands its results to the library, which owns them from then on: the Python object stays whole
for as long as the library holds it, whether the override keeps a reference or not, and it is
detached (RuntimeError) once the library deleted it, never freed twice.

No member of the library takes the results of a job written in Python, so the test calls the
job's virtual member as the library would, through the job's virtual table (QObject's twelve
slots, then the job's own in the order of their declaration), and deletes what it got through
the results' own (the deleting destructor). Each case runs in a child; the ownership cases with
freed memory filled (MALLOC_PERTURB_, glibc's cache of small blocks off).
"""

import json
import os
import sys

import pytest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "runtime"))

import hangwatch  # noqa: E402
import mallocstats  # noqa: E402
from test_handed_out_objects import PERTURBED, PYTHON  # noqa: E402

JOBS = ["VlmMapRendererParallelJob", "VlmMapRendererSequentialJob", "VlmMapRendererCustomPainterJob"]

PRELUDE = """
import gc, json, os, sys
from PyQt5 import sip
from PyQt5.QtCore import QSize
from PyQt5.QtGui import QColor, QImage, QPainter
from PyQt5.QtWidgets import QApplication
app = QApplication(["t"])
from velm._core import *
import mallocstats

sys.path.insert(0, os.environ["RENDERING_TESTS"])
import maphelpers

layer = maphelpers.label_layer(maphelpers.countries_layer(os.environ["COUNTRIES"]), field="name", size=9)
settings = VlmMapSettings()
settings.setDestinationCrs(VlmCoordinateReferenceSystem("EPSG:4326"))
settings.setOutputSize(QSize(720, 360))
settings.setExtent(VlmRectangle(-180, -90, 180, 90))
settings.setLayers([layer])
WORLD = VlmRectangle(-180, -90, 180, 90)

def rendered(cls):
    # a finished job of the class (a Python subclass too)
    if issubclass(cls, VlmMapRendererCustomPainterJob):
        image = QImage(720, 360, QImage.Format_ARGB32_Premultiplied)
        painter = QPainter(image)
        job = cls(settings, painter)
        job.renderSynchronously()
        painter.end()
    else:
        job = cls(settings)
        job.start()
        job.waitForFinished()
    return job
"""

SOAK = """
cls = globals()[sys.argv[1]]
held = []
def taken(i):
    n = len(rendered(cls).takeLabelingResults().labelsWithinRect(WORLD))
    assert n > 100, n
def not_taken(i):
    rendered(cls)
def kept(i):
    held.append(rendered(cls).takeLabelingResults())
print(json.dumps({name: mallocstats.kept_per_round(step, 40, warmup=8)
                  for name, step in (("taken", taken), ("not taken", not_taken), ("held", kept))}))
"""


def child_env(env=None):
    env = hangwatch.child_env(env)
    env["RENDERING_TESTS"] = HERE
    env["COUNTRIES"] = os.path.join(os.path.dirname(HERE), "realdata", "data", "countries-110m.json")
    return env


@pytest.mark.skipif(not mallocstats.USABLE, reason="the sanitizer's allocator keeps its own counts")
@pytest.mark.parametrize("job", JOBS)
def test_taken_results_are_freed_once_dropped(job, tmp_path):
    child = hangwatch.run([PYTHON, "-c", PRELUDE + SOAK, job], cwd=tmp_path, capture_output=True, text=True,
                          cpu=300, env=child_env())
    assert child.returncode == 0, child.stderr[-3000:]
    kept = json.loads(child.stdout.strip().splitlines()[-1])
    # a result held costs its labels' search tree: the measure sees one left behind
    assert kept["held"] > 20000, kept
    # taken and dropped, or never taken: nothing a render
    assert kept["taken"] < kept["held"] / 50, kept
    assert kept["not taken"] < kept["held"] / 50, kept


# Python jobs that reimplement takeLabelingResults: how the override makes its results, and
# whether it keeps a reference of its own
OVERRIDES = {
    "the library's results, kept by the job": """
        def takeLabelingResults(self):
            self.kept = super().takeLabelingResults()
            return self.kept
    """,
    "the library's results, not kept": """
        def takeLabelingResults(self):
            return super().takeLabelingResults()
    """,
    "results made in Python, not kept": """
        def takeLabelingResults(self):
            results = Results()
            results.tag = "made in Python"
            return results
    """,
    "results made in Python, kept by the job": """
        def takeLabelingResults(self):
            self.kept = Results()
            self.kept.tag = "made in Python"
            return self.kept
    """,
    "none": """
        def takeLabelingResults(self):
            return None
    """,
    "an override that raises": """
        def takeLabelingResults(self):
            raise ValueError("no results")
    """,
}

OWNERSHIP = """
import ctypes, textwrap
sys.excepthook = lambda *args: None

class Results(VlmLabelingResults):
    pass

# the virtual table's slots: QObject's twelve, then start, cancel, cancelWithoutBlocking,
# waitForFinished, isActive, usedCachedLabels, takeLabelingResults
TAKE, DELETING_DESTRUCTOR = 18, 1

def virtual_call(obj, slot, restype=ctypes.c_void_p):
    this = sip.unwrapinstance(obj)
    table = ctypes.cast(this, ctypes.POINTER(ctypes.POINTER(ctypes.c_void_p)))[0]
    return ctypes.CFUNCTYPE(restype, ctypes.c_void_p)(table[slot])(this)

seen = []
for round in range(5):
    for base in (VlmMapRendererParallelJob, VlmMapRendererSequentialJob, VlmMapRendererCustomPainterJob):
        exec("class Job(base):\\n" + textwrap.indent(textwrap.dedent(sys.argv[1]), "    "), globals(), ns := {"base": base})
        cls = ns["Job"]
        job = rendered(cls)
        address = virtual_call(job, TAKE)
        gc.collect()
        if not address:
            seen.append("null")
            continue
        # the library holds them now, whatever Python dropped: the same object, whole
        results = sip.wrapinstance(address, VlmLabelingResults)
        kept = getattr(job, "kept", None)
        assert kept is None or kept is results
        assert not sip.ispyowned(results)
        count = len(results.labelsWithinRect(WORLD))
        seen.append((type(results).__name__, getattr(results, "tag", None), count > 100))
        del results; gc.collect()
        # the library deletes them: a reference that Python kept is detached
        virtual_call(sip.wrapinstance(address, VlmLabelingResults), DELETING_DESTRUCTOR, None)
        if kept is not None:
            assert sip.isdeleted(kept)
            try:
                kept.labelsWithinRect(WORLD)
                raise AssertionError("results used after the library deleted them")
            except RuntimeError as e:
                assert "has been deleted" in str(e)
        del kept, job; gc.collect()
print(json.dumps(sorted(set(map(str, seen)))))
"""

HANDED_OVER = {
    "the library's results, kept by the job": "('VlmLabelingResults', None, True)",
    "the library's results, not kept": "('VlmLabelingResults', None, True)",
    "results made in Python, not kept": "('Results', 'made in Python', False)",
    "results made in Python, kept by the job": "('Results', 'made in Python', False)",
    "none": "null",
    "an override that raises": "null",
}


@pytest.mark.parametrize("name", sorted(OVERRIDES))
def test_python_job_hands_its_results_to_the_library(name, tmp_path):
    child = hangwatch.run([PYTHON, "-c", PRELUDE + OWNERSHIP, OVERRIDES[name]], cwd=tmp_path,
                          capture_output=True, text=True, cpu=300 * hangwatch.SCALE,
                          env=child_env(PERTURBED))
    assert child.returncode == 0, child.stderr[-3000:]
    assert json.loads(child.stdout.strip().splitlines()[-1]) == [HANDED_OVER[name]]
