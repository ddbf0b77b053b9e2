"""The snapping fields of the CAD alignment records: the snapping utilities a context
refers to and the edge match an output carries."""

import gc
import sys

import pytest
from PyQt5.QtCore import QObject

from velm._core import (VlmCadUtils as C, VlmPointLocator, VlmPointXY, VlmSnappingUtils,
                        VlmVectorLayer)

Match = VlmPointLocator.Match


def test_snapping_utils_is_a_qobject_owned_as_constructed():
    u = VlmSnappingUtils()
    assert isinstance(u, QObject)
    u2 = VlmSnappingUtils(None, False)
    parent = QObject()
    child = VlmSnappingUtils(parent=parent, enableSnappingForInvisibleFeature=True)
    assert child.parent() is parent
    assert parent.findChildren(VlmSnappingUtils) == [child]
    with pytest.raises(TypeError):
        VlmSnappingUtils('parent')
    del u, u2


def test_context_snapping_utils_pointer_not_owned():
    ctx = C.AlignMapPointContext()
    assert ctx.snappingUtils is None
    utils = VlmSnappingUtils()
    before = sys.getrefcount(utils)
    ctx.snappingUtils = utils
    # The context stores the pointer only; the runtime keeps no reference.
    assert sys.getrefcount(utils) == before
    assert ctx.snappingUtils is utils
    # Copies refer to the same utilities.
    assert C.AlignMapPointContext(ctx).snappingUtils is utils
    ctx.snappingUtils = None
    assert ctx.snappingUtils is None
    with pytest.raises(TypeError):
        ctx.snappingUtils = QObject()
    with pytest.raises(TypeError):
        ctx.snappingUtils = 1
    assert ctx.snappingUtils is None


def test_alignment_with_snapping_utils_set():
    ctx = C.AlignMapPointContext()
    utils = VlmSnappingUtils()
    ctx.snappingUtils = utils
    ctx.cadPointList = [VlmPointXY(0, 0), VlmPointXY(0, 0)]
    out = C.alignMapPoint(VlmPointXY(3, 4), ctx)
    assert out.valid
    assert (out.finalMapPoint.x(), out.finalMapPoint.y()) == (3, 4)
    assert not out.edgeMatch.isValid()


def test_new_output_has_empty_edge_match():
    m = C.AlignMapPointOutput().edgeMatch
    assert isinstance(m, Match)
    assert m == Match()
    assert m.type() == VlmPointLocator.Invalid and m.layer() is None
    assert m.distance() == 0.0 and m.featureId() == 0 and m.vertexIndex() == 0
    assert [(p.x(), p.y()) for p in m.edgePoints()] == [(0, 0), (0, 0)]


def test_edge_match_is_copied_in_and_with_the_output():
    layer = VlmVectorLayer('LineString', 'lines', 'memory')
    out = C.AlignMapPointOutput()
    m = Match(VlmPointLocator.Edge, layer, 5, 0.25, VlmPointXY(1, 2), 3, VlmPointXY(7, 8))
    out.edgeMatch = m
    assert out.edgeMatch == m and out.edgeMatch is not m
    del m
    gc.collect()
    assert out.edgeMatch.hasEdge() and out.edgeMatch.featureId() == 5
    copy = C.AlignMapPointOutput(out)
    assert copy.edgeMatch == out.edgeMatch
    assert copy.edgeMatch.layer() is layer
    out.edgeMatch = Match()
    assert not out.edgeMatch.isValid() and copy.edgeMatch.isValid()
    with pytest.raises(TypeError):
        out.edgeMatch = None
    assert copy.edgeMatch.hasEdge()


def test_snapping_utils_python_subclass_signals_and_virtuals():
    from PyQt5.QtCore import QCoreApplication, QEvent, pyqtSignal

    class Utils(VlmSnappingUtils):
        done = pyqtSignal(int)

        def __init__(self):
            super().__init__()
            self.events = []

        def customEvent(self, event):
            self.events.append(event.type())

    app = QCoreApplication.instance() or QCoreApplication([])
    u = Utils()
    got = []
    u.done.connect(got.append)
    u.done.emit(4)
    assert got == [4]
    QCoreApplication.sendEvent(u, QEvent(QEvent.User))
    assert u.events == [QEvent.User]
    ctx = C.AlignMapPointContext()
    ctx.snappingUtils = u
    assert ctx.snappingUtils is u and ctx.snappingUtils.events == [QEvent.User]
    del app
