"""Constructors take their arguments as keywords, and cooperate with Python mixins."""

import pytest

from velm._core import VlmBox3d, VlmPoint, VlmPointXY, VlmRectangle


@pytest.mark.parametrize("make, expected", [
    (lambda: VlmPointXY(x=1, y=2), VlmPointXY(1, 2)),
    (lambda: VlmPointXY(y=2, x=1), VlmPointXY(1, 2)),
    (lambda: VlmPointXY(p=VlmPointXY(3, 4)), VlmPointXY(3, 4)),
    (lambda: VlmPointXY(point=VlmPoint(5, 6)), VlmPointXY(5, 6)),
    (lambda: VlmRectangle(xMin=1, yMin=2, xMax=3, yMax=4), VlmRectangle(1, 2, 3, 4)),
])
def test_keywords_select_their_overload(make, expected):
    assert make() == expected


def test_keywords_of_a_later_overload_with_defaults_before_it():
    # the first overload has only optional arguments; the keywords name the second
    box = VlmBox3d(p1=VlmPoint(1, 2, 3), p2=VlmPoint(0, 0, 0))
    assert (box.xMaximum(), box.zMaximum()) == (1, 3)


def test_unknown_keyword_is_a_type_error():
    with pytest.raises(TypeError, match="'q'"):
        VlmPointXY(q=1)


def test_unknown_keywords_go_to_a_cooperative_mixin():
    class Tagged:
        def __init__(self, tag=None, **kw):
            self.tag = tag
            super().__init__(**kw)

    class TaggedPoint(VlmPointXY, Tagged):
        pass

    p = TaggedPoint(3, 4, tag="t")
    assert p.tag == "t" and p == VlmPointXY(3, 4)
