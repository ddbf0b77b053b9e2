"""Coordinates and reference systems: points and rectangles, a transform from WGS 84 to Web
Mercator, a transform failure, and an ellipsoidal distance.

Run with the build tree on the path: scripts/run examples/coordinates.py
"""

from velm._core import (VlmCoordinateReferenceSystem, VlmCoordinateTransform,
                        VlmCoordinateTransformContext, VlmCsException, VlmDistanceArea,
                        VlmPointXY, VlmRectangle, VlmUnitTypes)


def main():
    p = VlmPointXY(10, 50)
    box = VlmRectangle(0, 0, 20, 60)
    print(p, "inside", box.toString(2), ":", box.contains(p))

    wgs84 = VlmCoordinateReferenceSystem("EPSG:4326")
    mercator = VlmCoordinateReferenceSystem("EPSG:3857")
    # a definition the library does not accept gives an invalid system (the message log says why)
    assert wgs84.isValid() and mercator.isValid()
    print(wgs84.authid(), "->", mercator.authid(), "(%s)" % mercator.description())
    xform = VlmCoordinateTransform(wgs84, mercator, VlmCoordinateTransformContext())
    print("transformed:", xform.transform(p))
    print("and back:   ", xform.transform(xform.transform(p), VlmCoordinateTransform.ReverseTransform))

    # A point that the projection cannot take raises the library's exception.
    try:
        xform.transform(VlmPointXY(0, 95))
    except VlmCsException as e:
        print("VlmCsException:", e)

    d = VlmDistanceArea()
    # an unknown ellipsoid is refused, and the measures would then be planar
    if not d.setEllipsoid("WGS84"):
        raise SystemExit("the WGS84 ellipsoid is not known")
    paris, london = VlmPointXY(2.3522, 48.8566), VlmPointXY(-0.1276, 51.5072)
    metres = d.measureLine(paris, london)
    print("Paris - London: %.1f km (%s)" % (
        metres / 1000, VlmUnitTypes.toString(VlmUnitTypes.DistanceKilometers)))


if __name__ == "__main__":
    main()
