"""Coordinate transforms against pyproj, in one run: prints one line per case."""

import timeit

import numpy as np
from pyproj import Transformer
from PyQt5.QtCore import QPointF
from PyQt5.QtGui import QPolygonF

from velm._core import (VlmCoordinateReferenceSystem, VlmCoordinateTransform, VlmCoordinateTransformContext,
                        VlmPointXY)


def best(fn, number, repeat=7):
    return min(timeit.repeat(fn, number=number, repeat=repeat)) / number * 1e6


def report(name, ours, peer):
    print('%s: ours %.3f us, peer %.3f us, ratio %.2f' % (name, ours, peer, ours / peer))


def main():
    ours = VlmCoordinateTransform(VlmCoordinateReferenceSystem('EPSG:4326'), VlmCoordinateReferenceSystem('EPSG:3857'),
                                  VlmCoordinateTransformContext())
    peer = Transformer.from_crs('EPSG:4326', 'EPSG:3857', always_xy=True)

    p = VlmPointXY(10, 50)
    ours.transform(p)
    peer.transform(10.0, 50.0)
    report('transform one point', best(lambda: ours.transform(p), 20000), best(lambda: peer.transform(10.0, 50.0), 20000))

    n = 100000
    rng = np.random.default_rng(1)
    lon = rng.uniform(-179, 179, n)
    lat = rng.uniform(-80, 80, n)
    poly = QPolygonF([QPointF(x, y) for x, y in zip(lon, lat)])
    xs, ys = lon.copy(), lat.copy()

    def ours_polygon():
        # there and back, so that every call starts from the same coordinates
        ours.transformPolygon(poly)
        ours.transformPolygon(poly, VlmCoordinateTransform.ReverseTransform)

    def peer_arrays():
        # in place on the arrays, as transformPolygon works in place
        peer.transform(xs, ys, inplace=True)
        peer.transform(xs, ys, inplace=True, direction='INVERSE')

    report('transform 100000-vertex polygon (forward and back)', best(ours_polygon, 3, 5), best(peer_arrays, 3, 5))


if __name__ == '__main__':
    main()
