"""Spatial predicates on the countries of the 1:50m world, some of which (Russia, Fiji) are
stored slightly invalid: where GEOS answers (shapely answers) the answer is GEOS's; where GEOS
fails (shapely raises) the predicate is false, lastError() holds GEOS's message and the message
log gets it; a prepared engine never contradicts the plain predicate."""

import os

import pytest

from velm._core import VlmGeometry, VlmVectorLayer

shapely_wkb = pytest.importorskip('shapely.wkb')

WORLD = os.path.join(os.path.dirname(__file__), 'data', 'countries-50m.json')
PREDICATES = ['intersects', 'disjoint', 'touches', 'within', 'contains', 'overlaps', 'crosses']


@pytest.fixture(scope='module')
def world():
    layer = VlmVectorLayer(WORLD + '|layername=countries', 'countries', 'ogr')
    assert layer.isValid()
    return {f.attribute('name'): f.geometry() for f in layer.getFeatures() if f.hasGeometry()}


def shapely_answer(a, b, name):
    try:
        return getattr(a, name)(b), None
    except Exception as error:  # shapely's error type differs between its versions
        return None, str(error)


def pairs_of(world, names):
    """Each country of names with every country whose box meets its box."""
    out = []
    for n in names:
        box = world[n].boundingBox()
        out += [(n, m) for m in sorted(world) if m != n and world[m].boundingBox().intersects(box)]
    return out


def test_predicates_as_geos_answers(world, message_log):
    logged = message_log('GEOS')
    shapes = {}

    def shape(n):
        if n not in shapes:
            shapes[n] = shapely_wkb.loads(bytes(world[n].asWkb()))
        return shapes[n]

    pairs = pairs_of(world, ['Russia', 'Fiji', 'Finland']) + [('Fiji', 'Fiji'), ('Russia', 'Russia')]
    failures = 0
    for a_name, b_name in pairs:
        a, b = world[a_name], world[b_name]
        engine = VlmGeometry.createGeometryEngine(a.constGet())
        engine.prepareGeometry()
        for name in PREDICATES:
            expected, error = shapely_answer(shape(a_name), shape(b_name), name)
            got = getattr(a, name)(b)
            where = (a_name, name, b_name)
            if error is None:
                assert got == expected and a.lastError() == '', where
            else:
                failures += 1
                assert got is False, where
                assert a.lastError().startswith('TopologyException'), where
                assert logged and logged[-1] == a.lastError(), where
            # the prepared engine agrees with the plain predicate, also where GEOS fails
            assert getattr(engine, name)(b.constGet()) == got, where
    # the pairs include GEOS's failures: Finland and Russia, Fiji with itself
    assert failures > 10


def test_intersects_and_disjoint_never_both_false_without_error(world):
    fiji, finland, russia = world['Fiji'], world['Finland'], world['Russia']
    for a, b in ((finland, russia), (fiji, fiji)):
        i, i_error = a.intersects(b), a.lastError()
        d, d_error = a.disjoint(b), a.lastError()
        assert i != d or (i_error and d_error)
