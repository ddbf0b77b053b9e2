"""A render job that reads a shapefile while the main thread commits it: the commit replaces the
file set one file after another, and for a moment the folder holds no .shp. A job's reader opens
the set before or after that replacement, never in its middle, and draws what the reference
picture shows.

The child pauses the commit inside the replacement (the preloaded fault library slows the
removal of the spatial index that the commit drops, which comes after the old .shp has gone and
before the new one is moved in), and a layer drawn before the shapefile, on the job's one worker,
waits until the .shp has gone: the shapefile's reader then opens it in that window."""

import json
import os
import shutil

import pytest
from osgeo import gdal, ogr

import faultinject

gdal.UseExceptions()
ogr.UseExceptions()

STATES = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "realdata", "data", "states-10m.json")

CHILD = r"""
import json, os, sys, threading, time
from PyQt5.QtCore import QSize
from PyQt5.QtGui import QColor, QGuiApplication
app = QGuiApplication([])
from velm._core import (VlmApplication, VlmCoordinateReferenceSystem, VlmFeature, VlmFeatureRenderer, VlmFillSymbol,
                        VlmGeometry, VlmMapRendererParallelJob, VlmMapSettings, VlmRectangle,
                        VlmSingleSymbolRenderer, VlmVectorLayer)

shp = sys.argv[1]
# one worker per job: the layers are drawn one after the other, the lowest first
VlmApplication.setMaxThreads(1)

states = VlmVectorLayer(shp, "states", "ogr")
assert states.isValid()
states.setRenderer(VlmSingleSymbolRenderer(VlmFillSymbol.createSimple({"color": "200,0,0", "outline_style": "no"})))

state = {"armed": False, "window": False}
committed = threading.Event()


class WaitForReplacement(VlmFeatureRenderer):
    # Draws its feature in white once the commit has taken the old .shp away (or has ended).
    def __init__(self):
        super().__init__("waitForReplacement")

    def symbolForFeature(self, feature, context):
        if state["armed"]:
            while not committed.is_set():
                if not os.path.exists(shp):
                    state["window"] = True
                    break
                time.sleep(0.001)
        return VlmFillSymbol.createSimple({"color": "255,255,255", "outline_style": "no"})

    def usedAttributes(self, context):
        return set()

    def clone(self):
        return WaitForReplacement()


below = VlmVectorLayer("Polygon?crs=epsg:4326", "below", "memory")
f = VlmFeature(below.fields())
f.setGeometry(VlmGeometry.fromWkt("POLYGON ((-124 25, -123 25, -123 26, -124 26, -124 25))"))
assert below.dataProvider().addFeatures([f])[0]
below.setRenderer(WaitForReplacement())

ms = VlmMapSettings()
ms.setDestinationCrs(VlmCoordinateReferenceSystem("EPSG:4326"))
ms.setOutputSize(QSize(300, 130))
ms.setExtent(VlmRectangle(-125, 24, -66, 50))
ms.setBackgroundColor(QColor(255, 255, 255))
ms.setLayers([states, below])


def render():
    job = VlmMapRendererParallelJob(ms)
    job.start()
    return job


def red(image):
    return sum(1 for y in range(image.height()) for x in range(image.width()) if image.pixel(x, y) == 0xffc80000)


reference = render()
reference.waitForFinished()
expected = red(reference.renderedImage())

# the same geometries committed again while the job draws
state["armed"] = True
job = render()
feature = next(states.getFeatures())
assert states.startEditing() and states.changeGeometry(feature.id(), feature.geometry())
ok = states.commitChanges()
committed.set()
job.waitForFinished()
print(json.dumps({"expected": expected, "drawn": red(job.renderedImage()), "window": state["window"],
                  "committed": ok, "errors": [e.message for e in job.errors()], "count": states.featureCount()}))
"""


@pytest.fixture
def shapefile(tmp_path):
    """The US states as a shapefile with a spatial index, which a commit of geometries drops."""
    (tmp_path / "data").mkdir()
    path = str(tmp_path / "data" / "states.shp")
    gdal.VectorTranslate(path, STATES, options=["-f", "ESRI Shapefile", "-a_srs", "EPSG:4326", "-nlt", "MULTIPOLYGON", "states"])
    ds = ogr.Open(path, 1)
    ds.ExecuteSQL("CREATE SPATIAL INDEX ON states")
    ds = None
    assert os.path.exists(path[:-4] + ".qix")
    return path


def test_a_job_reading_a_shapefile_in_the_middle_of_its_commit_draws_it_whole(shapefile):
    lib = faultinject.shim_or_skip()
    r = faultinject.run(lib, CHILD, args=(shapefile,), armed=False, delay=("states.qix", 1500),
                        env={"QT_QPA_PLATFORM": "offscreen"})
    assert r.returncode == 0, r.stderr
    out = json.loads(r.stdout.strip().splitlines()[-1])
    # the job's reader came to the shapefile while the commit had taken its .shp away
    assert out["window"] and out["committed"], out
    assert out["errors"] == []
    assert out["expected"] > 1000
    assert out["drawn"] == out["expected"], out
    # the commit is what an independent reader finds
    assert len(ogr.Open(shapefile).GetLayer(0)) == out["count"] == 56
    assert not os.path.exists(shapefile[:-4] + ".qix")


SLOT_READS = faultinject.ARM + r"""
import json, sys
from velm._core import Velm, VlmApplication, VlmVectorLayer

path = sys.argv[1]
layer = VlmVectorLayer(path, "states", "ogr")
reader = VlmVectorLayer(path, "reader", "ogr")
feature = next(layer.getFeatures())
assert layer.startEditing() and layer.deleteFeature(feature.id())
read = []
# a slot of the warning that the commit logs once its files are in place reads them again
VlmApplication.messageLog().messageReceived[str, str, Velm.MessageLevel].connect(
    lambda m, t, l: read.append((m, len(list(reader.getFeatures())))) if "the commit is done" in m else None)
arm()
ok = layer.commitChanges()
print(json.dumps({"ok": ok, "read": read}))
"""


def test_a_slot_of_the_commit_reads_the_files_it_replaces(shapefile, tmp_path):
    lib = faultinject.shim_or_skip()
    counted = str(tmp_path / "counted")
    shutil.copytree(os.path.dirname(shapefile), counted)
    # the folder syncs of such a commit: the last ones come after the new files are in place
    total = faultinject.run(lib, SLOT_READS, path=counted, args=(os.path.join(counted, "states.shp"),), calls="folder",
                            armed=False).count
    folder = os.path.dirname(shapefile)
    r = faultinject.run(lib, SLOT_READS, path=folder, args=(shapefile,), calls="folder", n=total, sticky=True,
                        error="EIO", armed=False)
    assert r.returncode == 0, r.stderr
    out = json.loads(r.stdout.strip().splitlines()[-1])
    # the read inside the replacement finds the new set whole (the feature deleted)
    assert out["ok"] and [count for _, count in out["read"]] == [55], out
    assert len(ogr.Open(shapefile).GetLayer(0)) == 55
