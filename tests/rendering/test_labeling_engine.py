"""The labeling engine through the render jobs: candidates around points, along lines and
inside polygons, collisions, show-all, priorities, scale limits, data-defined properties,
failing expressions, and the results queried by position and rectangle."""

import math

import pytest
from PyQt5.QtGui import QColor, QImage

from velm._core import (VlmLabelingEngineSettings, VlmMapRendererParallelJob,
                        VlmMapRendererSequentialJob, VlmPalLayerSettings, VlmPointXY,
                        VlmProperty, VlmRectangle, VlmRuleBasedLabeling, VlmTextFormat,
                        VlmUnitTypes, VlmVectorLayerSimpleLabeling, VlmMapSettings)

from maphelpers import make_layer, settings, run, label_layer, render, dark_pixels


def points_layer(rows, name="pts"):
    return make_layer("Point", rows, fields=("name:string", "prio:integer"), name=name)


def test_point_label_is_drawn_top_right_and_found_in_results():
    layer = points_layer([("POINT(100 100)", ["Hello", 1])])
    layer.setRenderer(None)
    label_layer(layer)
    image, results, errors = render([layer])
    assert not errors
    ink = dark_pixels(image)
    assert ink, "no label drawn"
    # cartographic order: the first candidate is above and right of the point
    assert min(x for x, _ in ink) >= 100 and max(y for _, y in ink) <= 100
    labels = results.labelsWithinRect(VlmRectangle(0, 0, 200, 200))
    assert [p.labelText for p in labels] == ["Hello"]
    pos = labels[0]
    assert pos.layerID == layer.id() and pos.featureId == 1
    r = pos.labelRect
    assert r.xMinimum() >= 100 and r.yMinimum() >= 100 and r.width() > 10
    centre = VlmPointXY((r.xMinimum() + r.xMaximum()) / 2, (r.yMinimum() + r.yMaximum()) / 2)
    assert [p.labelText for p in results.labelsAtPosition(centre)] == ["Hello"]
    assert results.labelsAtPosition(VlmPointXY(20, 20)) == []


def crowd(n, displayAll=False):
    layer = points_layer([("POINT(100 100)", ["Label%d" % i, i]) for i in range(n)])
    layer.setRenderer(None)
    return label_layer(layer, displayAll=displayAll)


def test_collisions_leave_at_most_one_label_per_candidate_and_show_all_keeps_every_label():
    _, results, _ = render([crowd(20)])
    placed = results.labelsWithinRect(VlmRectangle(0, 0, 200, 200))
    assert 1 < len(placed) <= 8
    # no two placed labels overlap
    rects = [p.labelRect for p in placed]
    for i, a in enumerate(rects):
        for b in rects[i + 1:]:
            overlap_w = min(a.xMaximum(), b.xMaximum()) - max(a.xMinimum(), b.xMinimum())
            overlap_h = min(a.yMaximum(), b.yMaximum()) - max(a.yMinimum(), b.yMinimum())
            assert overlap_w <= 0.5 or overlap_h <= 0.5
    _, results, _ = render([crowd(20, displayAll=True)])
    assert len(results.labelsWithinRect(VlmRectangle(0, 0, 200, 200))) == 20
    engine = VlmLabelingEngineSettings()
    engine.setFlag(VlmLabelingEngineSettings.UseAllLabels)
    _, results, _ = render([crowd(20)], engine=engine)
    assert len(results.labelsWithinRect(VlmRectangle(0, 0, 200, 200))) == 20


def test_higher_priority_layer_wins_the_only_position():
    low = points_layer([("POINT(100 100)", ["low", 1])], name="low")
    high = points_layer([("POINT(100 100)", ["high", 1])], name="high")
    for layer, prio in ((low, 1), (high, 9)):
        layer.setRenderer(None)
        label_layer(layer, placement=VlmPalLayerSettings.OverPoint, priority=prio)
    _, results, _ = render([low, high])
    placed = results.labelsWithinRect(VlmRectangle(0, 0, 200, 200))
    assert [p.labelText for p in placed] == ["high"]


@pytest.mark.parametrize("wkt, expected_rotation", [
    ("LINESTRING(20 100, 180 100)", 0.0),
    ("LINESTRING(100 20, 100 180)", math.pi / 2),
])
def test_parallel_line_labels_follow_the_line(wkt, expected_rotation):
    layer = make_layer("LineString", [(wkt, ["Main Street"])], fields=("name:string",))
    layer.setRenderer(None)
    label_layer(layer, placement=VlmPalLayerSettings.Line,
                placementFlags=VlmPalLayerSettings.OnLine)
    _, results, _ = render([layer])
    placed = results.labelsWithinRect(VlmRectangle(0, 0, 200, 200))
    assert len(placed) == 1
    assert abs(abs(placed[0].rotation) - expected_rotation) < 1e-6
    r = placed[0].labelRect
    # on the line: the label box straddles it
    if expected_rotation == 0:
        assert r.yMinimum() < 100 < r.yMaximum()
    else:
        assert r.xMinimum() < 100 < r.xMaximum()


@pytest.mark.parametrize("text, plain", [("Donau\u00addampf", "Donaudampf"), ("well-known", "well-known")])
def test_curved_label_is_one_run_of_text_whatever_the_wrapping(text, plain):
    # a curved label is not wrapped: no space after a hyphen, no soft hyphen drawn
    line = "LINESTRING(10 100, 190 100)"

    def drawn(label, **attrs):
        layer = make_layer("LineString", [(line, [label])], fields=("name:string",))
        layer.setRenderer(None)
        label_layer(layer, placement=VlmPalLayerSettings.Curved,
                    placementFlags=VlmPalLayerSettings.OnLine, **attrs)
        image, results, _ = render([layer])
        assert len(results.labelsWithinRect(VlmRectangle(0, 0, 200, 200))) == 1
        return sorted(dark_pixels(image))

    wrapped = drawn(text, autoWrapLength=3)
    assert wrapped and wrapped == drawn(plain)


@pytest.mark.parametrize("wkt, upside_down, rotation, job_class", [
    # a line that runs west and turns back north-east: its label on the long stretch reads
    # upright, as on that stretch alone and on the same hook ending east of its start
    ("LINESTRING(600 100, 100 100, 500 900)", VlmPalLayerSettings.Upright, 63.43, VlmMapRendererSequentialJob),
    ("LINESTRING(600 100, 100 100, 500 900)", VlmPalLayerSettings.Upright, 63.43, VlmMapRendererParallelJob),
    ("LINESTRING(100 100, 500 900)", VlmPalLayerSettings.Upright, 63.43, VlmMapRendererSequentialJob),
    ("LINESTRING(600 100, 100 100, 700 900)", VlmPalLayerSettings.Upright, 53.13, VlmMapRendererSequentialJob),
    # the hook the other way round, ending west of its start; a line running west on the whole
    ("LINESTRING(500 900, 100 100, 600 100)", VlmPalLayerSettings.Upright, 63.43, VlmMapRendererSequentialJob),
    ("LINESTRING(500 900, 100 100)", VlmPalLayerSettings.Upright, 63.43, VlmMapRendererSequentialJob),
    # labels shown as the line runs keep its direction
    ("LINESTRING(500 900, 100 100)", VlmPalLayerSettings.ShowAll, -116.57, VlmMapRendererSequentialJob),
], ids=["hook", "hook-parallel-job", "stretch", "hook-ending-east", "hook-reversed", "westwards", "show-all"])
def test_curved_label_on_an_open_line_reads_upright_on_its_stretch(wkt, upside_down, rotation, job_class):
    layer = make_layer("LineString", [(wkt, ["Hook label text"])], fields=("name:string",))
    layer.setRenderer(None)
    label_layer(layer, placement=VlmPalLayerSettings.Curved, size=28, upsidedownLabels=upside_down)
    _, results, errors = render([layer], job_class=job_class, extent=(0, 0, 1000, 1000), size=(500, 500))
    assert not errors
    placed = results.labelsWithinRect(VlmRectangle(0, 0, 1000, 1000))
    assert [p.labelText for p in placed] == ["Hook label text"]
    assert placed[0].upsideDown == (upside_down == VlmPalLayerSettings.ShowAll)
    assert math.degrees(placed[0].rotation) == pytest.approx(rotation, abs=0.01)


def test_curved_labels_bend_along_the_line_and_skip_short_lines():
    arc = "LINESTRING(" + ", ".join("%f %f" % (100 + 70 * math.cos(a / 20), 40 + 70 * math.sin(a / 20)) for a in range(0, 63)) + ")"
    layer = make_layer("LineString", [(arc, ["Curved river name"]), ("LINESTRING(10 190, 14 190)", ["too long for me"])],
                       fields=("name:string",))
    layer.setRenderer(None)
    label_layer(layer, placement=VlmPalLayerSettings.Curved, placementFlags=VlmPalLayerSettings.OnLine)
    image, results, _ = render([layer])
    placed = results.labelsWithinRect(VlmRectangle(0, 0, 200, 200))
    assert [p.labelText for p in placed] == ["Curved river name"]
    ink = dark_pixels(image)
    # the glyphs lie near the arc (radius 70 about 100,160 in image rows)
    near = [1 for x, y in ink if abs(math.hypot(x - 100, (200 - y) - 40) - 70) < 12]
    assert len(near) > 0.9 * len(ink)


def test_polygon_labels_inside_and_fit_in_polygon():
    layer = make_layer("Polygon", [("POLYGON((20 20, 180 20, 180 180, 20 180, 20 20))", ["Big"]),
                                   ("POLYGON((190 190, 192 190, 192 192, 190 192, 190 190))", ["Tiny"])],
                       fields=("name:string",))
    layer.setRenderer(None)
    label_layer(layer, placement=VlmPalLayerSettings.Horizontal, fitInPolygonOnly=True)
    _, results, _ = render([layer])
    placed = results.labelsWithinRect(VlmRectangle(0, 0, 200, 200))
    assert [p.labelText for p in placed] == ["Big"]
    r = placed[0].labelRect
    assert 20 < r.xMinimum() and r.xMaximum() < 180 and abs((r.yMinimum() + r.yMaximum()) / 2 - 100) < 10


@pytest.mark.parametrize("scale_visibility, minimum, maximum, shown", [
    (False, 10, 5, True),
    (True, 0, 0, True),
    (True, 100, 0, False),       # the map is at a smaller scale than allowed
    (True, 0, 1e9, False),       # zoomed out past the largest scale
])
def test_scale_visibility(scale_visibility, minimum, maximum, shown):
    layer = points_layer([("POINT(100 100)", ["Hello", 1])])
    layer.setRenderer(None)
    label_layer(layer, scaleVisibility=scale_visibility, minimumScale=minimum, maximumScale=maximum)
    _, results, _ = render([layer])
    assert bool(results.labelsWithinRect(VlmRectangle(0, 0, 200, 200))) is shown


def test_failing_label_expression_draws_nothing_and_reports():
    layer = points_layer([("POINT(100 100)", ["Hello", 1])])
    layer.setRenderer(None)
    label_layer(layer, field="1 + 'x' +", isExpression=True)
    image, results, errors = render([layer])
    assert results.labelsWithinRect(VlmRectangle(0, 0, 200, 200)) == []
    assert not dark_pixels(image)
    assert any(e.layerID == layer.id() and "xpression" in e.message for e in errors)


def test_data_defined_colour_and_show():
    layer = points_layer([("POINT(50 100)", ["red", 1]), ("POINT(150 100)", ["hidden", 0])])
    layer.setRenderer(None)
    label_layer(layer, placement=VlmPalLayerSettings.OverPoint, size=20)
    s = layer.labeling().settings()
    s.dataDefinedProperties().setProperty(VlmPalLayerSettings.Color, VlmProperty.fromValue(QColor(255, 0, 0)))
    s.dataDefinedProperties().setProperty(VlmPalLayerSettings.Show, VlmProperty.fromExpression('"prio" = 1'))
    layer.labeling().setSettings(s)
    image, results, _ = render([layer])
    assert [p.labelText for p in results.labelsWithinRect(VlmRectangle(0, 0, 200, 200))] == ["red"]
    reds = [(x, y) for y in range(200) for x in range(200)
            if QColor(image.pixel(x, y)).red() > 200 and QColor(image.pixel(x, y)).green() < 60]
    assert reds and all(x < 100 for x, _ in reds)


def test_parallel_and_sequential_jobs_place_the_same_labels():
    def layer():
        rows = [("POINT(%d %d)" % (10 + (i * 37) % 180, 10 + (i * 53) % 180), ["n%d" % i, i]) for i in range(60)]
        l = points_layer(rows)
        l.setRenderer(None)
        return label_layer(l)
    _, seq, _ = render([layer()])
    _, par, _ = render([layer()], job_class=VlmMapRendererParallelJob)
    key = lambda r: sorted(p.labelText for p in r.labelsWithinRect(VlmRectangle(0, 0, 200, 200)))
    assert key(seq) == key(par) and len(key(seq)) > 10


def test_rule_based_labels_filter_features():
    layer = points_layer([("POINT(50 100)", ["small", 1]), ("POINT(150 100)", ["big", 5])])
    layer.setRenderer(None)
    s = VlmPalLayerSettings()
    s.fieldName = "name"
    root = VlmRuleBasedLabeling.Rule(None)
    root.appendChild(VlmRuleBasedLabeling.Rule(s, 0, 0, '"prio" > 2'))
    layer.setLabeling(VlmRuleBasedLabeling(root))
    layer.setLabelsEnabled(True)
    _, results, _ = render([layer])
    assert [p.labelText for p in results.labelsWithinRect(VlmRectangle(0, 0, 200, 200))] == ["big"]


def test_labels_disabled_or_not_requested_draw_nothing():
    layer = points_layer([("POINT(100 100)", ["Hello", 1])])
    layer.setRenderer(None)
    label_layer(layer)
    layer.setLabelsEnabled(False)
    image, results, _ = render([layer])
    assert not dark_pixels(image)
    layer.setLabelsEnabled(True)
    ms = settings([layer], extent=(0, 0, 200, 200), size=(200, 200))
    ms.setFlag(VlmMapSettings.DrawLabeling, False)
    job = VlmMapRendererSequentialJob(ms)
    run(job)
    assert job.takeLabelingResults() is None
    assert not dark_pixels(job.renderedImage())


@pytest.mark.parametrize("job_class", [VlmMapRendererSequentialJob, VlmMapRendererParallelJob])
def test_cancelled_labeling_finishes_cleanly(job_class):
    rows = [("POINT(%f %f)" % ((i * 7.3) % 200, (i * 3.1) % 200), ["label %d" % i, i]) for i in range(3000)]
    layer = points_layer(rows)
    layer.setRenderer(None)
    label_layer(layer)
    job = job_class(settings([layer], extent=(0, 0, 200, 200), size=(200, 200)))
    seen = []
    job.finished.connect(lambda: seen.append("finished"))
    job.start()
    job.cancel()
    assert seen == ["finished"] and not job.isActive()
    job.takeLabelingResults()  # whatever was placed, or None: handed over without a crash


def test_repeat_distance_labels_a_line_again_and_again():
    layer = make_layer("LineString", [("LINESTRING(5 100, 195 100)", ["Rd"])], fields=("name:string",))
    layer.setRenderer(None)
    label_layer(layer, placement=VlmPalLayerSettings.Line, placementFlags=VlmPalLayerSettings.OnLine)
    _, once, _ = render([layer])
    assert len(once.labelsWithinRect(VlmRectangle(0, 0, 200, 200))) == 1
    label_layer(layer, placement=VlmPalLayerSettings.Line, placementFlags=VlmPalLayerSettings.OnLine,
                repeatDistance=40, repeatDistanceUnit=VlmUnitTypes.RenderPixels)
    _, repeated, _ = render([layer])
    placed = repeated.labelsWithinRect(VlmRectangle(0, 0, 200, 200))
    assert len(placed) == 4
    xs = sorted(p.labelRect.xMinimum() for p in placed)
    assert all(b - a > 30 for a, b in zip(xs, xs[1:]))


def test_repeated_text_in_data_defined_sizes_gets_each_size():
    # the same name in three sizes, the sizes coming back in turn: each label is as wide as
    # its own size makes it, and equal names in equal sizes are equally wide
    rows = [("POINT(%d %d)" % (30 + 60 * (i % 3), 20 + 60 * (i // 3)), ["Washington", (10, 20, 10, 20, 30, 10)[i]])
            for i in range(6)]
    layer = points_layer(rows)
    layer.setRenderer(None)
    s = label_layer(layer, size=10).labeling().settings()
    s.dataDefinedProperties().setProperty(VlmPalLayerSettings.Size, VlmProperty.fromExpression('"prio"'))
    layer.setLabeling(VlmVectorLayerSimpleLabeling(s))
    _, results, errors = render([layer], extent=(0, 0, 200, 200), size=(200, 200),
                                engine=VlmLabelingEngineSettings())
    assert not errors
    widths = {p.featureId: p.labelRect.width() for p in results.labelsWithinRect(VlmRectangle(0, 0, 200, 200))}
    assert sorted(widths) == [1, 2, 3, 4, 5, 6]
    assert widths[1] == pytest.approx(widths[3]) == pytest.approx(widths[6])
    assert widths[2] == pytest.approx(widths[4])
    assert widths[1] * 1.8 < widths[2] < widths[5] / 1.3


# three L-shaped parts, the first the largest: the centre of each one's bounding box lies
# outside it, in the notch of the L
L_PARTS = ["((10 10, 110 10, 110 40, 40 40, 40 110, 10 110, 10 10))",
           "((130 130, 190 130, 190 145, 145 145, 145 190, 130 190, 130 130))",
           "((130 10, 190 10, 190 25, 145 25, 145 70, 130 70, 130 10))"]


@pytest.mark.parametrize("per_part, labelled", [(False, [0]), (True, [0, 1, 2])])
def test_polygon_labels_over_the_point_inside_each_labelled_part(per_part, labelled):
    from shapely.geometry import Point
    from shapely.wkt import loads
    layer = make_layer("MultiPolygon", [("MULTIPOLYGON(%s)" % ", ".join(L_PARTS), ["A"])], fields=("name:string",))
    layer.setRenderer(None)
    label_layer(layer, placement=VlmPalLayerSettings.OverPoint, size=8, labelPerPart=per_part)
    _, results, errors = render([layer])
    assert not errors
    placed = results.labelsWithinRect(VlmRectangle(0, 0, 200, 200))
    parts = [loads("POLYGON" + p) for p in L_PARTS]
    inside = []
    for pos in placed:
        r = pos.labelRect
        centre = Point((r.xMinimum() + r.xMaximum()) / 2, (r.yMinimum() + r.yMaximum()) / 2)
        inside.append([i for i, part in enumerate(parts) if part.buffer(-2).contains(centre)])
    assert sorted(inside) == [[i] for i in labelled]
