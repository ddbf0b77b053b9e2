"""Unary unions of real polygons that GEOS cannot unite: the US counties of states whose
county outlines self-intersect at 1:10m. The union is empty and says why, as shapely fails on
the same input."""

import logging
import os
import re

import pytest

from velm._core import VlmGeometry, VlmVectorLayer

COUNTIES = os.path.join(os.path.dirname(__file__), 'data', 'counties-10m.json')


@pytest.fixture(scope='module')
def counties():
    layer = VlmVectorLayer(COUNTIES + '|layername=counties', 'counties', 'ogr')
    assert layer.isValid()
    by_state = {}
    for feature in layer.getFeatures():
        by_state.setdefault(feature.attribute('id')[:2], []).append(feature.geometry())
    return by_state


def shapely_failure(geometries, caplog):
    """What shapely says when it unites the same polygons: GEOS's message, which it logs, and
    the exception it raises."""
    wkb = pytest.importorskip('shapely.wkb')
    ops = pytest.importorskip('shapely.ops')
    shapes = [wkb.loads(bytes(g.asWkb())) for g in geometries]
    caplog.clear()
    with caplog.at_level(logging.ERROR):
        try:
            result = ops.unary_union(shapes)
        except Exception as error:  # shapely's own error type depends on its version
            return ' '.join([r.getMessage() for r in caplog.records] + [str(error)])
    pytest.fail('shapely unites them into a %s' % result.geom_type)


# California, Louisiana, Virginia (state codes, the first two digits of a county's id)
@pytest.mark.parametrize('state', ['06', '22', '51'], ids=['california', 'louisiana', 'virginia'])
def test_failed_union_says_why(counties, caplog, state):
    geometries = counties[state]
    union = VlmGeometry.unaryUnion(geometries)
    assert union.isNull()
    error = union.lastError()
    # GEOS's own message, word for word as shapely got it
    peer = shapely_failure(geometries, caplog)
    geos_message = re.search(r'TopologyException: [^.]*', peer).group(0)
    assert error.startswith(geos_message)
    # and the input that GEOS finds invalid, with the self-intersection, as combine() names it
    found = re.search(r'Input geometry (\d+) is invalid: (Ring )?Self-intersection\[', error)
    assert found, error
    assert not geometries[int(found.group(1))].isGeosValid()


def test_union_of_valid_counties_has_no_error(counties):
    # Delaware's three counties
    union = VlmGeometry.unaryUnion(counties['10'])
    assert not union.isNull() and union.lastError() == ''
    assert union.isGeosValid()


def test_failed_unions_reach_the_message_log(counties, message_log):
    """GEOS's failures of a union go to the message log under "GEOS", as the union's
    lastError() says them: unaryUnion, combine of two geometries, the engines' combines."""
    logged = message_log('GEOS')
    union = VlmGeometry.unaryUnion(counties['06'])
    assert union.isNull() and logged == [union.lastError()]
    # Alameda and Stanislaus (06001, 06099): both outlines cross themselves where they meet
    by_id = {}
    layer = VlmVectorLayer(COUNTIES + '|layername=counties', 'counties', 'ogr')
    for feature in layer.getFeatures():
        if feature.attribute('id') in ('06001', '06099'):
            by_id[feature.attribute('id')] = feature.geometry()
    alameda, stanislaus = by_id['06001'], by_id['06099']
    assert not stanislaus.isGeosValid()
    combined = stanislaus.combine(alameda)
    assert combined.isNull() and combined.lastError().startswith('TopologyException')
    assert logged[-1] == combined.lastError()
    engine = VlmGeometry.createGeometryEngine(stanislaus.constGet())
    before = len(logged)
    assert engine.combine(alameda.constGet()) is None
    assert engine.combine([alameda]) is None
    assert len(logged) == before + 2 and all(m.startswith('TopologyException') for m in logged[before:])
    # a union that GEOS computes logs nothing
    assert not VlmGeometry.unaryUnion(counties['10']).isNull()
    assert len(logged) == before + 2
