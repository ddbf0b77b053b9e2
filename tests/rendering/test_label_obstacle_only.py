"""A layer set as an obstacle keeps other labels off its features whether or not it draws
labels of its own; one that is not an obstacle does not."""

import pytest

from velm._core import VlmPalLayerSettings, VlmRectangle

from maphelpers import make_layer
from test_labeling_engine import label_layer, render

# the obstacle covers the right half of the map; the point sits on its left edge, so that the
# label's first choice (above right of the point) lies over it
OBSTACLE = "POLYGON((100 0, 200 0, 200 200, 100 200, 100 0))"
POINT = "POINT(98 100)"


def scene(draw_labels, obstacle):
    blocker = make_layer("Polygon", [(OBSTACLE, ["block"])], fields=("name:string",), name="blocker")
    blocker.setRenderer(None)
    label_layer(blocker, size=10, placement=VlmPalLayerSettings.OverPoint,
                drawLabels=draw_labels, obstacle=obstacle,
                obstacleType=VlmPalLayerSettings.PolygonInterior)
    points = make_layer("Point", [(POINT, ["Label"])], fields=("name:string",), name="pts")
    points.setRenderer(None)
    label_layer(points, size=10, placement=VlmPalLayerSettings.AroundPoint, obstacle=False)
    return [points, blocker]


@pytest.mark.parametrize("draw_labels", [False, True])
def test_obstacle_keeps_labels_off_with_or_without_its_own(draw_labels):
    _, results, errors = render(scene(draw_labels, obstacle=True))
    assert not errors
    mine = [p for p in results.labelsWithinRect(VlmRectangle(0, 0, 200, 200)) if p.labelText == "Label"]
    assert len(mine) == 1
    assert mine[0].labelRect.xMaximum() <= 100
    own = [p for p in results.labelsWithinRect(VlmRectangle(0, 0, 200, 200)) if p.labelText == "block"]
    assert len(own) == (1 if draw_labels else 0)


def test_a_layer_that_is_no_obstacle_is_labelled_over():
    _, results, errors = render(scene(False, obstacle=False))
    assert not errors
    mine = [p for p in results.labelsWithinRect(VlmRectangle(0, 0, 200, 200)) if p.labelText == "Label"]
    assert len(mine) == 1 and mine[0].labelRect.xMaximum() > 100
