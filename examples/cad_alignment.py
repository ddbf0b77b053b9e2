"""Align a map point to CAD constraints and read the snapping records."""

from velm._core import VlmCadUtils, VlmPointLocator, VlmPointXY, VlmSnappingUtils, VlmVectorLayer

# The context of an alignment: the recent CAD points and the snapping utilities of the map.
utils = VlmSnappingUtils()
ctx = VlmCadUtils.AlignMapPointContext()
ctx.snappingUtils = utils
ctx.cadPointList = [VlmPointXY(0, 0), VlmPointXY(0, 0)]
ctx.xConstraint = VlmCadUtils.AlignMapPointConstraint(locked=True, value=10)

out = VlmCadUtils.alignMapPoint(VlmPointXY(3, 4), ctx)
print('valid:', out.valid, 'point:', out.finalMapPoint.x(), out.finalMapPoint.y())
print('edge match valid:', out.edgeMatch.isValid())

# A match records what a snap hit: here an edge of feature 1 of a line layer.
lines = VlmVectorLayer('LineString', 'lines', 'memory')
m = VlmPointLocator.Match(VlmPointLocator.Edge, lines, 1, 0.5, VlmPointXY(10, 4), 0, VlmPointXY(10, 0))
out.edgeMatch = m
print('has edge:', out.edgeMatch.hasEdge(), 'layer:', out.edgeMatch.layer().name(),
      'distance:', out.edgeMatch.distance(), 'equal to the original:', out.edgeMatch == m)
