"""Fixtures of the export tests: a small memory layer of points with three attributes."""


import pytest
from PyQt5.QtCore import QCoreApplication

from velm._core import VlmFeature, VlmGeometry, VlmVectorLayer

import hangwatch

POINTS = [('alpha', 1, 0.5, 'POINT (10 20)'),
          ('beta', 2, 1.5, 'POINT (11 21)'),
          ('gämma "q"', 3, None, 'POINT (12 22)')]


def make_layer(crs='EPSG:4326', rows=POINTS, geometry='Point'):
    layer = VlmVectorLayer(f'{geometry}?crs={crs}&field=name:string&field=count:integer&field=value:double',
                           'points', 'memory')
    features = []
    for name, count, value, wkt in rows:
        f = VlmFeature(layer.fields())
        f.setAttributes([name, count, value])
        if wkt:
            f.setGeometry(VlmGeometry.fromWkt(wkt))
        features.append(f)
    assert layer.dataProvider().addFeatures(features)
    return layer


@pytest.fixture
def points():
    return make_layer()


@pytest.fixture
def qapp():
    return QCoreApplication.instance() or QCoreApplication([])


def process_until(condition, timeout=None):
    """Processes events until condition() holds, the wait hung (hangwatch) or `timeout` seconds
    (a time the caller means) went by; returns condition()."""
    hangwatch.process_events_until(condition, timeout=timeout)
    return condition()
