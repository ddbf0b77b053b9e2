"""The tracer: its settings, the lazily built graph, the configure hook and path results.

The graph's noding and shortest paths are tested natively (tests/native/test_tracergraph.cpp):
the layers that feed the graph come with the vector layer class.
"""

import pytest
from PyQt5.QtCore import QObject

from velm._core import (VlmCoordinateReferenceSystem, VlmCoordinateTransformContext, VlmPointXY,
                        VlmRectangle, VlmTracer)


def test_settings():
    t = VlmTracer()
    assert isinstance(t, QObject)
    assert not t.isInitialized() and not t.hasTopologyProblem()
    assert t.offset() == 0 and t.maxFeatureCount() == 0 and t.extent().isEmpty()
    t.setOffset(offset=2.5)
    t.setMaxFeatureCount(count=10)
    t.setExtent(extent=VlmRectangle(0, 0, 5, 5))
    assert (t.offset(), t.maxFeatureCount()) == (2.5, 10) and t.extent() == VlmRectangle(0, 0, 5, 5)
    extent = t.extent()
    extent.setXMaximum(50)
    assert t.extent().xMaximum() == 5
    crs = VlmCoordinateReferenceSystem("EPSG:3857")
    t.setDestinationCrs(crs=crs, context=VlmCoordinateTransformContext())
    assert t.destinationCrs() == crs
    assert t.offsetParameters() == (8, 2, 5.0)
    t.setOffsetParameters(quadSegments=4, joinStyle=1, miterLimit=2.0)
    assert t.offsetParameters() == (4, 1, 2.0)
    with pytest.raises(TypeError):
        t.offsetParameters(1)
    with pytest.raises(TypeError):
        t.setExtent(None)


def test_graph_is_built_on_demand_and_invalidated():
    t = VlmTracer()
    assert t.init() is True and t.isInitialized()
    t.setMaxFeatureCount(1)
    assert t.isInitialized()              # the count only counts for the next build
    t.invalidateGraph()
    assert not t.isInitialized()
    result = t.findShortestPath(VlmPointXY(0, 0), VlmPointXY(1, 1))
    assert t.isInitialized()
    t.setExtent(VlmRectangle(0, 0, 1, 1))
    assert not t.isInitialized()          # a new extent needs a new graph


def test_find_shortest_path_always_returns_a_pair():
    t = VlmTracer()
    path, error = t.findShortestPath(p1=VlmPointXY(0, 0), p2=VlmPointXY(1, 1))
    assert path == [] and error == VlmTracer.ErrPoint1 and isinstance(error, VlmTracer.PathError)
    assert not t.isPointSnapped(pt=VlmPointXY(0, 0))
    with pytest.raises(TypeError):
        t.findShortestPath(None, VlmPointXY(1, 1))


def test_path_errors():
    assert [int(e) for e in (VlmTracer.ErrNone, VlmTracer.ErrTooManyFeatures, VlmTracer.ErrPoint1,
                             VlmTracer.ErrPoint2, VlmTracer.ErrNoPath)] == [0, 1, 2, 3, 4]


def test_configure_runs_before_the_graph_is_built():
    calls = []

    class Configured(VlmTracer):
        def configure(self):
            calls.append(self.isInitialized())
            self.setOffset(1.0)

    t = Configured()
    assert calls == []
    t.findShortestPath(VlmPointXY(0, 0), VlmPointXY(1, 1))
    assert calls == [False] and t.offset() == 1.0
    t.init()                               # already built: no second configuration
    assert calls == [False]
    assert VlmTracer.configure(t) is None   # the library's own does nothing
    plain = VlmTracer()
    assert VlmTracer.configure(plain) is None and not plain.isInitialized()


def test_failing_configure_does_not_stop_the_build(excepthook):
    class Failing(VlmTracer):
        def configure(self):
            raise RuntimeError("no setup")

    t = Failing()
    assert t.init() is True
    assert excepthook and excepthook[0][0] is RuntimeError
