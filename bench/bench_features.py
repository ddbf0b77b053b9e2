"""Features: the spatial index against shapely's STRtree, and iteration of features, in one run."""

import random
import warnings

from shapely.geometry import Point, box
from shapely.strtree import STRtree

from benchlib import compare
from velm._core import (VlmAbstractFeatureIterator, VlmFeature, VlmFeatureIterator, VlmFeatureRequest,
                        VlmPointXY, VlmRectangle, VlmSpatialIndex)

N = 100000


def build_ours(rects):
    index = VlmSpatialIndex()
    add = index.addFeature
    for i, r in enumerate(rects):
        add(i, r)
    index.intersects(VlmRectangle(0, 0, 1, 1))  # the first search packs the tree
    return index


def build_peer(points):
    tree = STRtree(points)
    tree.query(box(0, 0, 1, 1))  # shapely packs its tree on the first search too
    return tree


class RowIterator(VlmAbstractFeatureIterator):
    """A source iterator written in Python over a list of rows."""

    def __init__(self, request, rows):
        super().__init__(request)
        self.rows = rows
        self.pos = 0

    def fetchFeature(self, f):
        if self.pos >= len(self.rows):
            return False
        row = self.rows[self.pos]
        self.pos += 1
        f.setId(row[0])
        f.setAttributes(row[1])
        return True

    def rewind(self):
        self.pos = 0
        return True

    def close(self):
        return True


def iterate_library(rows):
    # every feature is fetched by the library, which calls fetchFeature in Python
    n = 0
    for f in VlmFeatureIterator(RowIterator(VlmFeatureRequest(), rows)):
        n += 1
    return n


def iterate_python(rows):
    # the same fetches driven by a plain Python loop, one new feature each
    it = RowIterator(VlmFeatureRequest(), rows)
    n = 0
    while True:
        f = VlmFeature()
        if not it.fetchFeature(f):
            break
        n += 1
    return n


def main():
    warnings.simplefilter('ignore')  # shapely 1.8 announces its 2.0 STRtree interface
    rnd = random.Random(1)
    xy = [(rnd.uniform(0, 1000), rnd.uniform(0, 1000)) for _ in range(N)]
    rects = [VlmRectangle(x, y, x, y) for x, y in xy]
    points = [Point(x, y) for x, y in xy]
    ns = {'build_ours': build_ours, 'build_peer': build_peer, 'rects': rects, 'points': points}
    compare('spatial index: build over %d points' % N, 'build_ours(rects)', 'build_peer(points)', ns,
            number=1, repeat=3, peer_name='shapely')

    index = build_ours(rects)
    tree = build_peer(points)
    qs = [(rnd.uniform(0, 990), rnd.uniform(0, 990)) for _ in range(1000)]
    ns.update(index=index, tree=tree,
              qrects=[VlmRectangle(x, y, x + 10, y + 10) for x, y in qs],
              qboxes=[box(x, y, x + 10, y + 10) for x, y in qs],
              qpoints=[VlmPointXY(x, y) for x, y in qs],
              qshapes=[Point(x, y) for x, y in qs])
    compare('spatial index: 1000 rectangle searches', '[index.intersects(r) for r in qrects]',
            '[tree.query(b) for b in qboxes]', ns, number=3, repeat=5, peer_name='shapely')
    compare('spatial index: 1000 nearest searches', '[index.nearestNeighbor(p, 1) for p in qpoints]',
            '[tree.nearest(p) for p in qshapes]', ns, number=3, repeat=5, peer_name='shapely')

    rows = [(i, [i, 'name %d' % i, i * 0.5]) for i in range(N)]
    ns.update(rows=rows, iterate_library=iterate_library, iterate_python=iterate_python)
    compare('iterate %d features of a Python source' % N, 'iterate_library(rows)', 'iterate_python(rows)',
            ns, number=1, repeat=3, peer_name='python loop')


if __name__ == '__main__':
    main()
