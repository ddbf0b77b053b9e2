"""A reference-system string the constructor does not accept, and an ellipsoid name that is
not known, are refused with a reason in the message log; the permissive form of a reference
system (createFromUserInput) takes what pyproj takes, and a refused ellipsoid leaves planar
measures, which the log says."""

import pyproj
import pytest
from shapely import wkt as shapely_wkt

from velm._core import VlmCoordinateReferenceSystem, VlmDistanceArea, VlmGeometry, VlmPointXY


@pytest.mark.parametrize('definition, why', [
    ('WGS84', 'none of the prefixes'),
    ('4326', 'none of the prefixes'),
    ('+proj=longlat +datum=WGS84', 'none of the prefixes'),
    ('EPSG:999999', 'no reference system is known'),
    ('PROJ4:+proj=nosuchprojection', 'PROJ does not accept'),
])
def test_a_refused_definition_says_why(message_log, definition, why):
    logged = message_log('CRS')
    crs = VlmCoordinateReferenceSystem(definition)
    assert not crs.isValid()
    assert len(logged) == 1 and definition in logged[0] and why in logged[0]


@pytest.mark.parametrize('definition', ['WGS84', '+proj=longlat +datum=WGS84 +no_defs'])
def test_the_permissive_form_takes_what_pyproj_takes(message_log, definition):
    logged = message_log('CRS')
    crs = VlmCoordinateReferenceSystem()
    assert crs.createFromUserInput(definition)
    peer = pyproj.CRS.from_user_input(definition)
    assert peer.equals(pyproj.CRS.from_user_input(crs.toWkt()), ignore_axis_order=True)
    # accepted forms say nothing
    assert VlmCoordinateReferenceSystem('EPSG:4326').isValid() and VlmCoordinateReferenceSystem('').isValid() is False
    assert logged == []


def test_the_class_docstring_lists_the_accepted_forms():
    doc = VlmCoordinateReferenceSystem.__doc__
    for form in ('EPSG:<code>', 'POSTGIS:<srid>', 'INTERNAL:<srsid>', 'PROJ4:', 'WKT:<wkt>', 'createFromUserInput'):
        assert form in doc


def test_an_unknown_ellipsoid_is_refused_and_the_log_says_measures_stay_planar(message_log):
    logged = message_log('Measurement')
    d = VlmDistanceArea()
    assert not d.setEllipsoid('NoSuchEllipsoid')
    assert len(logged) == 1 and 'NoSuchEllipsoid' in logged[0] and 'planar' in logged[0]
    assert not d.willUseEllipsoid()
    square = 'POLYGON((0 0, 1 0, 1 1, 0 1, 0 0))'
    # planar: shapely's area; on the ellipsoid it would be pyproj.Geod's
    assert d.measureArea(VlmGeometry.fromWkt(square)) == pytest.approx(shapely_wkt.loads(square).area)
    # after a good ellipsoid, a refused one keeps it, and the log names it
    assert d.setEllipsoid('EPSG:7030')
    assert not d.setEllipsoid('Nope')
    assert len(logged) == 2 and 'EPSG:7030' in logged[1]
    geod = pyproj.Geod(ellps='WGS84')
    expected = geod.inv(0, 0, 1, 1)[2]
    assert d.measureLine(VlmPointXY(0, 0), VlmPointXY(1, 1)) == pytest.approx(expected, rel=1e-9)
