"""A layer that a project holds is not taken by a second project or store: the add answers
None (or leaves it out of the list), the first project keeps the layer and its Python object,
and deleting the second project leaves both alone. Moving the layer goes through takeMapLayer.
Each idiom runs in a child whose freed memory is filled (MALLOC_PERTURB_, glibc's cache of
small blocks off), so that a layer deleted from under its project shows as a crash or a lost
layer; the first project is written afterwards and read back with QtXml."""

import os
import sys
import textwrap

import pytest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "runtime"))

from test_handed_out_objects import PERTURBED, STEP_CPU, run_python  # noqa: E402

PRELUDE = """
import gc, os
from PyQt5.QtCore import QCoreApplication, QFile
from PyQt5.QtWidgets import QApplication
from PyQt5.QtXml import QDomDocument
app = QApplication(["t"])
from velm._core import *

class Points(VlmVectorLayer):
    pass

def written_layers(project):
    path = os.path.abspath("p1.vlm")
    assert project.write(path)
    doc = QDomDocument(); f = QFile(path); f.open(QFile.ReadOnly); assert doc.setContent(f)[0]
    nodes = doc.elementsByTagName("maplayer")
    return sorted(nodes.item(i).firstChildElement("layername").text() for i in range(nodes.count()))

p1, p2 = VlmProject(), VlmProject()
layer = Points("Point?crs=EPSG:4326&field=id:integer", "pts", "memory")
layer.extra = "python state"
lid = layer.id()
assert p1.addMapLayer(layer) is layer
del layer; gc.collect()
layer = p1.mapLayer(lid)
"""

# idiom: the second add, and what it printed; the second project is deleted after it
IDIOMS = {
    "project addMapLayer": ("print(p2.addMapLayer(layer), p2.count())", "None 0"),
    "project addMapLayers": ("print(p2.addMapLayers([layer]), p2.count())", "[] 0"),
    "project's layer store": ("print(p2.layerStore().addMapLayer(layer), p2.layerStore().addMapLayers([layer]))", "None []"),
    "plain store": ("s = VlmMapLayerStore(); print(s.addMapLayer(layer), len(s)); del s; gc.collect()", "None 0"),
}


@pytest.mark.parametrize("name", sorted(IDIOMS))
def test_second_project_does_not_take_the_layer(name, tmp_path):
    add, refused = IDIOMS[name]
    code = add + """
del layer, p2; gc.collect()
QCoreApplication.processEvents()
back = p1.mapLayer(lid)
print(p1.count(), type(back).__name__, back.extra, back.name(), written_layers(p1))
"""
    result = run_python(textwrap.dedent(code), tmp_path, cpu=STEP_CPU, prelude=PRELUDE, env=PERTURBED)
    assert result.returncode == 0, (result.returncode, result.stderr[-3000:])
    lines = result.stdout.strip().splitlines()
    assert lines[0] == refused
    assert lines[-1] == "1 Points python state pts ['pts']"


def test_taken_layer_moves_to_the_second_project(tmp_path):
    code = """
assert p1.takeMapLayer(layer) is layer and p1.count() == 0
assert p2.addMapLayer(layer) is layer
del layer, p1; gc.collect()
QCoreApplication.processEvents()
back = p2.mapLayer(lid)
print(p2.count(), back.extra, written_layers(p2))
"""
    result = run_python(textwrap.dedent(code), tmp_path, cpu=STEP_CPU, prelude=PRELUDE, env=PERTURBED)
    assert result.returncode == 0, (result.returncode, result.stderr[-3000:])
    assert result.stdout.strip().splitlines()[-1] == "1 python state ['pts']"
