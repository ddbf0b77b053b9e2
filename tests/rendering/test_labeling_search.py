"""The labeling engine's search methods: on small maps built to have one best placement each
method finds it, no two placed labels overlap, the same map gives the same labels again, and a
label of a higher priority is not left out for one of a lower priority where that lowers the
objective."""

import math
import random

import pytest

from velm._core import VlmLabelingEngineSettings, VlmPalLayerSettings, VlmRectangle

from maphelpers import make_layer
from test_labeling_engine import label_layer, render

METHODS = ["Falp", "Chain", "Popmusic_Tabu", "Popmusic_Chain", "Popmusic_Tabu_Chain"]
# the methods that improve the fast greedy start
IMPROVING = METHODS[1:]
VIEW = VlmRectangle(0, 0, 200, 200)


def engine(method, candidates=8):
    s = VlmLabelingEngineSettings()
    s.setSearchMethod(getattr(VlmLabelingEngineSettings, method))
    s.setNumCandidatePositions(candidates, candidates, candidates)
    return s


def layer_of(points, name, **label):
    layer = make_layer("Point", [("POINT(%r %r)" % p, [t]) for p, t in points], fields=("name:string",), name=name)
    layer.setRenderer(None)
    return label_layer(layer, size=10, obstacle=False, **label)


def placed(results):
    return results.labelsWithinRect(VIEW)


def assert_no_overlap(positions):
    rects = [p.labelRect for p in positions]
    for i, a in enumerate(rects):
        for b in rects[i + 1:]:
            w = min(a.xMaximum(), b.xMaximum()) - max(a.xMinimum(), b.xMinimum())
            h = min(a.yMaximum(), b.yMaximum()) - max(a.yMinimum(), b.yMinimum())
            assert w <= 1e-6 or h <= 1e-6, (a.toString(), b.toString())


def ring(n=4, radius=55):
    """A ring of n long labels, each with two places above its point: to its right (the
    cheaper place) and to its left. Two short labels that have one place only sit in each
    long label's right place, so the one best placement puts every long label on its left
    and shows all 3n labels."""
    longs, shorts = [], []
    for k in range(n):
        a = 2 * math.pi * k / n
        x, y = 95 + radius * math.cos(a), 100 + radius * math.sin(a)
        longs.append(((x, y), "LLLLLL%d" % k))
        # the right place spans about x .. x + 48 and y .. y + 12 (map units are pixels, y up)
        shorts.append(((x + 10, y + 8), "s"))
        shorts.append(((x + 38, y + 8), "t"))
    return longs, shorts


@pytest.mark.parametrize("method", METHODS)
def test_each_method_finds_the_one_best_placement_of_a_ring(method):
    longs, shorts = ring()
    long_layer = layer_of(longs, "long")
    short_layer = layer_of(shorts, "short", placement=VlmPalLayerSettings.OverPoint)
    # the long labels come first: a greedy pass in feature order takes their right places
    _, results, errors = render([long_layer, short_layer], engine=engine(method, 2))
    assert not errors
    positions = placed(results)
    assert_no_overlap(positions)
    assert len(positions) == 3 * len(longs)
    anchors = {"LLLLLL%d" % k: p for k, (p, _) in enumerate(longs)}
    for pos in positions:
        if pos.labelText in anchors:
            # on the left of its point, above it
            x, y = anchors[pos.labelText]
            assert pos.labelRect.xMaximum() <= x and pos.labelRect.yMinimum() >= y, pos.labelText


def random_points(n, seed=3):
    rng = random.Random(seed)
    return [((rng.uniform(5, 195), rng.uniform(5, 195)), "P%d" % i) for i in range(n)]


def positions_of(results):
    return sorted((p.layerID, p.featureId, round(p.labelRect.xMinimum(), 6), round(p.labelRect.yMinimum(), 6))
                  for p in placed(results))


def test_dense_map_no_overlaps_same_result_twice_and_improvers_keep_every_fast_greedy_label():
    layer = layer_of(random_points(400), "dense")
    counts = {}
    for method in METHODS:
        _, first, _ = render([layer], engine=engine(method))
        _, second, _ = render([layer], engine=engine(method))
        assert positions_of(first) == positions_of(second), method
        assert_no_overlap(placed(first))
        counts[method] = len(placed(first))
    assert 0 < counts["Falp"] < 400
    # the improving methods start from the fast greedy placement and accept only lower objectives;
    # one label more outweighs any change of position costs
    for method in IMPROVING:
        assert counts[method] >= counts["Falp"], counts


def priority_map(lows):
    """One label of priority 9 over one point; `lows` labels of priority 1 around it, each
    overlapping the high label only."""
    high = layer_of([((100, 100), "HIGHPRIORITY")], "high", placement=VlmPalLayerSettings.OverPoint, priority=9)
    points = [((100 - 20 + 40 * i, 100), "w") for i in range(lows)]
    low = layer_of(points, "low", placement=VlmPalLayerSettings.OverPoint, priority=1)
    return high, low


@pytest.mark.parametrize("method, lows", [(m, 1) for m in METHODS] + [(m, 2) for m in IMPROVING])
def test_higher_priority_label_is_not_left_out_for_lower_ones(method, lows):
    high, low = priority_map(lows)
    # the low layer first: without the search it would be placed first
    _, results, _ = render([low, high], engine=engine(method))
    texts = [p.labelText for p in placed(results)]
    assert texts == ["HIGHPRIORITY"]


@pytest.mark.parametrize("method", METHODS)
def test_show_all_and_always_shown_labels_still_place_every_label(method):
    crowd = layer_of([((100, 100), "Label%d" % i) for i in range(12)], "crowd")
    s = engine(method)
    s.setFlag(VlmLabelingEngineSettings.UseAllLabels)
    _, results, _ = render([crowd], engine=s)
    assert len(placed(results)) == 12
    always = layer_of([((100, 100), "Label%d" % i) for i in range(12)], "always", displayAll=True)
    _, results, _ = render([always], engine=engine(method))
    assert len(placed(results)) == 12
