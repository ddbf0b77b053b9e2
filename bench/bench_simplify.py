"""Simplification against shapely (both on GEOS) on the same geometries, in one run:
VlmGeometry.simplify (Douglas-Peucker) against shapely's simplify(preserve_topology=False), and
the topology-preserving simplifier against shapely's simplify(preserve_topology=True).

Geometries: the world's seas at 1:10m (about 1.8 million vertices; a fractal polygon of 2
million stands in when the data cannot be had, see heavydata.py) and the 1:50m countries of
tests/realdata.

Run: PYTHONPATH=<build>/python /usr/bin/python3 bench/bench_simplify.py
"""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import shapely.wkb  # noqa: E402
from osgeo import ogr  # noqa: E402

import heavydata  # noqa: E402
from benchlib import compare  # noqa: E402
from velm._core import VlmGeometry, VlmTopologyPreservingSimplifier  # noqa: E402

ogr.UseExceptions()


def load(path, layer_name):
    ds = ogr.Open(path)
    layer = ds.GetLayerByName(layer_name)
    out = []
    for feature in layer:
        g = feature.GetGeometryRef()
        if g is not None:
            out.append(bytes(g.ExportToIsoWkb()))
    return out


def main():
    seas_path, seas_layer, seas_name = heavydata.seas()
    sea_wkb = load(seas_path, seas_layer)[0]
    countries_wkb = load(os.path.join(HERE, '..', 'tests', 'realdata', 'data', 'countries-50m.json'), 'countries')

    sea = VlmGeometry()
    sea.fromWkb(sea_wkb)
    ssea = shapely.wkb.loads(sea_wkb)
    countries = []
    for w in countries_wkb:
        g = VlmGeometry()
        g.fromWkb(w)
        countries.append(g)
    scountries = [shapely.wkb.loads(w) for w in countries_wkb]

    # the same answer as GEOS's Douglas-Peucker simplification
    ours = shapely.wkb.loads(bytes(sea.simplify(0.1).asWkb()))
    peer = ssea.simplify(0.1, preserve_topology=False)
    assert ours.equals_exact(peer, 0), 'simplify differs from GEOS'
    tps = VlmTopologyPreservingSimplifier(0.1)
    assert shapely.wkb.loads(bytes(tps.simplify(sea).asWkb())).equals_exact(ssea.simplify(0.1), 0)

    print('%s: %d vertices' % (seas_name, sum(len(p.exterior.coords) for p in getattr(ssea, 'geoms', [ssea]))))
    ns = dict(sea=sea, ssea=ssea, countries=countries, scountries=scountries, tps=tps)
    ratios = [
        compare('simplify 0.1 (%s)' % seas_name, 'sea.simplify(0.1)', 'ssea.simplify(0.1, preserve_topology=False)',
                ns, number=1, repeat=5, peer_name='shapely'),
        compare('simplify 0.01 (%s)' % seas_name, 'sea.simplify(0.01)', 'ssea.simplify(0.01, preserve_topology=False)',
                ns, number=1, repeat=5, peer_name='shapely'),
        compare('simplify 0.1 (241 countries 1:50m)', '[g.simplify(0.1) for g in countries]',
                '[g.simplify(0.1, preserve_topology=False) for g in scountries]', ns, number=3, repeat=5, peer_name='shapely'),
        compare('topology-preserving 0.1 (%s)' % seas_name, 'tps.simplify(sea)', 'ssea.simplify(0.1)',
                ns, number=1, repeat=3, peer_name='shapely'),
    ]
    print('worst ratio %.2f' % max(ratios))


if __name__ == '__main__':
    main()
