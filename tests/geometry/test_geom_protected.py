"""The protected members of the geometry classes are callable on every instance, those that the
library made included (not only on objects created from Python)."""

import pytest

from velm import _core
from velm._core import (VlmAbstractGeometry, VlmGeometry, VlmPoint, VlmRectangle, VlmWkbTypes)

# one geometry of each concrete class, as the library reads it
WKT = {
    'VlmPoint': "Point (1 2)",
    'VlmLineString': "LineString (0 0, 1 1)",
    'VlmCircularString': "CircularString (0 0, 1 1, 2 0)",
    'VlmCompoundCurve': "CompoundCurve ((0 0, 1 1), CircularString (1 1, 2 2, 3 1))",
    'VlmCurvePolygon': "CurvePolygon (CircularString (0 0, 2 0, 0 0))",
    'VlmPolygon': "Polygon ((0 0, 4 0, 4 4, 0 0))",
    'VlmTriangle': "Triangle ((0 0, 0 5, 5 5, 0 0))",
    'VlmGeometryCollection': "GeometryCollection (Point (1 2), LineString (0 0, 1 1))",
    'VlmMultiPoint': "MultiPoint ((1 2), (3 4))",
    'VlmMultiCurve': "MultiCurve ((0 0, 1 1), CircularString (0 0, 1 1, 2 0))",
    'VlmMultiLineString': "MultiLineString ((0 0, 1 1), (2 2, 3 3))",
    'VlmMultiSurface': "MultiSurface (((0 0, 1 0, 1 1, 0 0)))",
    'VlmMultiPolygon': "MultiPolygon (((0 0, 1 0, 1 1, 0 0)), ((5 5, 6 5, 6 6, 5 5)))",
}

# the protected members of the geometry classes, each with arguments that it accepts
PROTECTED = {
    'childCount': (), 'hasChildGeometries': (), 'calculateBoundingBox': (), 'clearCache': (),
    'childGeometry': (0,), 'childPoint': (0,), 'wktOmitChildType': (),
    'setZMTypeFromSubGeometry': (None, VlmWkbTypes.Unknown),
    'fromCollectionWkt': ("GeometryCollection (Point (1 2))", [], "Point"),
}


def geometry_classes():
    return [c for c in vars(_core).values()
            if isinstance(c, type) and issubclass(c, VlmAbstractGeometry)]


def library_made(name):
    holder = VlmGeometry.fromWkt(WKT[name])
    g = holder.constGet()
    assert type(g).__name__ == name
    return holder, g


def test_every_geometry_class_has_a_library_made_sample():
    concrete = {c.__name__ for c in geometry_classes()} - {'VlmAbstractGeometry', 'VlmCurve', 'VlmSurface'}
    assert concrete == set(WKT)


@pytest.mark.parametrize("cls", geometry_classes(), ids=lambda c: c.__name__)
def test_protected_members_accept_library_objects(cls):
    # an abstract class is tried with a library object of each of its concrete subclasses
    samples = [n for n in WKT if issubclass(getattr(_core, n), cls)]
    called = 0
    for name in samples:
        for member, args in PROTECTED.items():
            if member not in vars(cls):
                continue
            holder, g = library_made(name)
            # bound to the object and through the class
            getattr(g, member)(*args)
            getattr(cls, member)(g, *args)
            called += 1
    assert called


def test_results_on_library_objects():
    holder, g = library_made('VlmMultiPoint')
    assert g.childCount() == 2 and g.hasChildGeometries()
    assert type(g.childGeometry(1)) is VlmPoint and g.childGeometry(1) == VlmPoint(3, 4)
    assert g.calculateBoundingBox() == VlmRectangle(1, 2, 3, 4)
    assert isinstance(g.wktOmitChildType(), bool)
    holder, poly = library_made('VlmPolygon')
    assert poly.childCount() == 1 and poly.childGeometry(0) == poly.exteriorRing()
    assert poly.calculateBoundingBox() == VlmRectangle(0, 0, 4, 4)
    holder, line = library_made('VlmLineString')
    assert line.childCount() == 2 and line.childPoint(1) == VlmPoint(1, 1)
    assert not line.hasChildGeometries()
