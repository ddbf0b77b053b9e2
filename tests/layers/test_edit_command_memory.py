"""Edit commands keep no native memory once their stack let them go.

A script (or a service) that edits a layer without ever running an event loop makes edit
commands (`beginEditCommand` ... `endEditCommand`), undoes and redoes them, and clears the
stack or commits now and then: over a few thousand rounds the layer's undo stack keeps no more
native memory per round than Qt's own QUndoStack driven the same way. Commands that Python took
from the stack in between are detached once the stack deleted them (RuntimeError), also in the
soak. Each case runs in a child, with no event loop.
"""

import json
import os
import sys

import pytest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "runtime"))

import hangwatch  # noqa: E402
import mallocstats  # noqa: E402
from test_handed_out_objects import PYTHON  # noqa: E402

PRELUDE = """
import json, sys
from PyQt5 import sip
from PyQt5.QtWidgets import QApplication, QUndoCommand, QUndoStack
app = QApplication(["t"])
from velm._core import *
import mallocstats

layer = VlmVectorLayer("Point?crs=EPSG:3857&field=v:integer", "t", "memory")
f = VlmFeature(layer.fields())
f.setGeometry(VlmGeometry.fromWkt("Point(1 1)"))
f.setAttributes([0])
assert layer.dataProvider().addFeatures([f])[0]
fid = next(iter(layer.getFeatures())).id()
assert layer.startEditing()
stack = layer.undoStack()
held = []

def let_go():
    # every 25 rounds the stack lets its commands go; those Python took are detached
    stack.clear()
    for command in held:
        try:
            command.text()
            raise AssertionError("a command used after its stack deleted it")
        except RuntimeError:
            pass
    held.clear()

qt = QUndoStack()

def qt_round(i):
    qt.beginMacro("c%d" % i)
    qt.push(QUndoCommand("change"))
    qt.endMacro()
    qt.undo()
    qt.redo()
    if i % 25 == 24:
        qt.clear()
"""

# a round of each case: the edits, and how the stack lets them go
ROUNDS = {
    "edit command, undone and redone": """
        layer.beginEditCommand("c%d" % i)
        layer.changeAttributeValue(fid, 0, i)
        layer.endEditCommand()
        stack.undo()
        stack.redo()
        if i % 25 == 24:
            let_go()
    """,
    "edit command held from Python": """
        layer.beginEditCommand("c%d" % i)
        layer.changeAttributeValue(fid, 0, i)
        layer.endEditCommand()
        held.append(stack.command(stack.count() - 1))
        assert held[-1].text() == "c%d" % i
        stack.undo()
        stack.redo()
        if i % 25 == 24:
            let_go()
    """,
    "empty edit command held from Python": """
        layer.beginEditCommand("c%d" % i)
        layer.endEditCommand()
        layer.changeAttributeValue(fid, 0, i)
        held.extend(stack.command(j) for j in range(stack.count()))
        stack.undo()
        stack.redo()
        if i % 25 == 24:
            let_go()
    """,
    "plain edits undone and redone, committed": """
        layer.changeAttributeValue(fid, 0, i)
        stack.undo()
        stack.redo()
        if i % 25 == 24:
            assert layer.commitChanges(), layer.commitErrors()
            assert layer.startEditing()
    """,
}

SOAK = """
import textwrap
exec("def our_round(i):\\n" + textwrap.indent(textwrap.dedent(sys.argv[1]), "    "))
ours = mallocstats.kept_per_round(our_round, 2000, warmup=100)
theirs = mallocstats.kept_per_round(qt_round, 2000, warmup=100)
layer.commitChanges()
print(json.dumps({"ours": ours, "qt": theirs, "value": next(iter(layer.getFeatures()))["v"]}))
"""


@pytest.mark.skipif(not mallocstats.USABLE, reason="the sanitizer's allocator keeps its own counts")
@pytest.mark.parametrize("name", sorted(ROUNDS))
def test_edit_commands_keep_no_memory(name, tmp_path):
    child = hangwatch.run([PYTHON, "-c", PRELUDE + SOAK, ROUNDS[name]], cwd=tmp_path,
                          capture_output=True, text=True, cpu=300, env=hangwatch.child_env())
    assert child.returncode == 0, child.stderr[-3000:]
    kept = json.loads(child.stdout.strip().splitlines()[-1])
    # the edits were made: the last round's value is the layer's
    assert kept["value"] == 1999, kept
    # Qt's own stack keeps a byte or two a round; a command kept in any list costs hundreds
    assert kept["ours"] < kept["qt"] + 32, kept
