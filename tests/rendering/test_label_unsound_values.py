"""Labels whose settings or data give values that cannot be drawn (sizes of zero, below zero or
not finite, rotations and positions that are not finite, negative line heights): a label the
results list is a label drawn where they say, on every placement."""

import math

import pytest

from velm._core import VlmPalLayerSettings, VlmProperty, VlmRectangle

from maphelpers import make_layer, label_layer, render, dark_pixels

NAN, INF = float("nan"), float("inf")
VIEW = VlmRectangle(0, 0, 200, 200)
# (geometry type, feature, placement)
PLACEMENTS = [
    ("Point", "POINT(100 100)", VlmPalLayerSettings.AroundPoint),
    ("Point", "POINT(100 100)", VlmPalLayerSettings.OverPoint),
    ("LineString", "LINESTRING(10 100, 190 100)", VlmPalLayerSettings.Line),
    ("LineString", "LINESTRING(10 100, 190 100)", VlmPalLayerSettings.Curved),
    ("Polygon", "POLYGON((30 60, 170 60, 170 140, 30 140, 30 60))", VlmPalLayerSettings.Horizontal),
]
PLACEMENT_IDS = ["around-point", "over-point", "line", "curved", "polygon"]


def labelled(geometry, wkt, placement, value=0.0, size=16, **attrs):
    layer = make_layer(geometry, [(wkt, ["Label", value, 100.0, 100.0])],
                       fields=("name:string", "v:double", "x:double", "y:double"))
    layer.setRenderer(None)
    return label_layer(layer, placement=placement, size=size, **attrs)


def with_property(layer, key, field):
    s = layer.labeling().settings()
    s.dataDefinedProperties().setProperty(key, VlmProperty.fromField(field))
    layer.labeling().setSettings(s)
    return layer


def with_value(layer, key, value):
    """The layer with the data-defined property key given by the field "v" holding value
    (text as an expression of that text)."""
    if isinstance(value, str):
        s = layer.labeling().settings()
        s.dataDefinedProperties().setProperty(key, VlmProperty.fromExpression("'%s'" % value))
        layer.labeling().setSettings(s)
        return layer
    layer.dataProvider().changeAttributeValues({1: {1: value}})
    return with_property(layer, key, "v")


def placed(layer):
    """The labels listed (each with a finite box) and the ink of the image; a label listed is
    drawn inside its box and nothing is drawn without one."""
    image, results, errors = render([layer])
    assert not errors
    labels = results.labelsWithinRect(VlmRectangle(-1e6, -1e6, 1e6, 1e6))
    ink = dark_pixels(image)
    for p in labels:
        r = p.labelRect
        assert all(math.isfinite(v) for v in (r.xMinimum(), r.yMinimum(), r.xMaximum(), r.yMaximum()))
    assert bool(labels) == bool(ink)
    if labels:
        r = labels[0].labelRect
        # (map units are pixels here, y upwards)
        assert all(r.xMinimum() - 3 <= x <= r.xMaximum() + 3 and 200 - r.yMaximum() - 3 <= y <= 200 - r.yMinimum() + 3
                   for x, y in ink)
    return labels


@pytest.mark.parametrize("geometry, wkt, placement", PLACEMENTS, ids=PLACEMENT_IDS)
@pytest.mark.parametrize("size", [0, -10, NAN, INF])
def test_label_of_no_drawable_size_is_not_placed(geometry, wkt, placement, size):
    assert placed(labelled(geometry, wkt, placement, size=size)) == []


def test_feature_whose_label_has_no_size_still_keeps_other_labels_off():
    point = labelled("Point", "POINT(100 100)", VlmPalLayerSettings.AroundPoint)
    # a line across the point label's first place (above and right of the point)
    line = labelled("LineString", "LINESTRING(101 106, 190 106)", VlmPalLayerSettings.Line, size=NAN)
    _, results, _ = render([point, line])
    labels = results.labelsWithinRect(VIEW)
    assert [p.labelText for p in labels] == ["Label"]
    # so it goes above and left of the point
    assert labels[0].labelRect.xMaximum() <= 100.5 and labels[0].labelRect.yMinimum() >= 99.5


@pytest.mark.parametrize("geometry, wkt, placement", PLACEMENTS, ids=PLACEMENT_IDS)
@pytest.mark.parametrize("key, value", [
    (VlmPalLayerSettings.Size, None), (VlmPalLayerSettings.Size, "big"),
    (VlmPalLayerSettings.Size, NAN), (VlmPalLayerSettings.Size, INF),
    (VlmPalLayerSettings.LabelRotation, NAN), (VlmPalLayerSettings.LabelRotation, INF),
], ids=["size-null", "size-text", "size-nan", "size-inf", "rotation-nan", "rotation-inf"])
def test_data_defined_value_that_cannot_be_drawn_leaves_the_label_as_set(geometry, wkt, placement, key, value):
    """The label falls back to its fixed size and to its placement's own angle: the same box
    as without the data-defined value."""
    expected = placed(labelled(geometry, wkt, placement))
    assert len(expected) == 1
    got = placed(with_value(labelled(geometry, wkt, placement), key, value))
    assert len(got) == 1
    assert got[0].labelRect.toString(3) == expected[0].labelRect.toString(3)


@pytest.mark.parametrize("geometry, wkt, placement", PLACEMENTS, ids=PLACEMENT_IDS)
@pytest.mark.parametrize("value", [0.0, -10.0, "0", -1e-9])
def test_data_defined_size_of_zero_or_less_hides_the_label(geometry, wkt, placement, value):
    """As a fixed size of 0 does: no ink and nothing listed (a size wins over the fixed one)."""
    assert placed(with_value(labelled(geometry, wkt, placement), VlmPalLayerSettings.Size, value)) == []


def test_data_defined_size_hides_some_labels_and_sizes_the_others():
    layer = make_layer("Point", [("POINT(%d 100)" % x, [name, size, 0.0, 0.0])
                                 for x, name, size in ((30, "A", 0.0), (90, "B", 20.0), (150, "C", None))],
                       fields=("name:string", "v:double", "x:double", "y:double"))
    layer.setRenderer(None)
    label_layer(layer, size=10)
    with_property(layer, VlmPalLayerSettings.Size, "v")
    image, results, _ = render([layer])
    labels = {p.labelText: p for p in results.labelsWithinRect(VlmRectangle(-1e6, -1e6, 1e6, 1e6))}
    assert sorted(labels) == ["B", "C"]
    # (B at 20 pixels, C at the fixed 10)
    assert labels["B"].labelRect.height() > 1.6 * labels["C"].labelRect.height()
    assert not [x for x, _ in dark_pixels(image) if x < 60]


@pytest.mark.parametrize("geometry, wkt, placement", PLACEMENTS, ids=PLACEMENT_IDS)
@pytest.mark.parametrize("x, y", [(NAN, 40.0), (40.0, NAN), (INF, 40.0)])
def test_data_defined_position_that_is_not_a_point_leaves_the_label_on_its_feature(geometry, wkt, placement, x, y):
    expected = placed(labelled(geometry, wkt, placement))
    layer = labelled(geometry, wkt, placement)
    layer.dataProvider().changeAttributeValues({1: {2: x, 3: y}})
    with_property(layer, VlmPalLayerSettings.PositionX, "x")
    with_property(layer, VlmPalLayerSettings.PositionY, "y")
    got = placed(layer)
    assert len(got) == 1
    assert got[0].labelRect.toString(3) == expected[0].labelRect.toString(3)


@pytest.mark.parametrize("line_height", [-3.0, NAN])
def test_two_line_label_of_an_unsound_line_height_is_drawn_at_the_default_one(line_height):
    def two_lines(height=None):
        layer = labelled("Point", "POINT(100 100)", VlmPalLayerSettings.OverPoint, wrapChar="|")
        layer.dataProvider().changeAttributeValues({1: {0: "Top|Bottom"}})
        s = layer.labeling().settings()
        if height is not None:
            fmt = s.format()
            fmt.setLineHeight(height)
            s.setFormat(fmt)
        layer.labeling().setSettings(s)
        return layer
    expected = placed(two_lines())
    got = placed(two_lines(line_height))
    assert len(got) == 1 and got[0].labelText == "Top|Bottom"
    assert got[0].labelRect.toString(3) == expected[0].labelRect.toString(3)
