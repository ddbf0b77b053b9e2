"""Polygons whose vertices leave the destination's valid area are drawn clipped to it, not
dropped: Antarctica of the 1:50m world (its shell a ring along -89.999 with the coast as a hole)
in web Mercator, and a polygon reaching both poles in world systems that end short of them.
Pixels are checked at points projected by pyproj."""

import os

import pytest

from conftest import draw
from velm._core import (VlmCoordinateReferenceSystem, VlmFeature, VlmFillSymbol, VlmGeometry,
                        VlmSingleSymbolRenderer, VlmVectorLayer)

WORLD_50M = os.path.join(os.path.dirname(__file__), 'data', 'countries-50m.json')
FILL = (30, 120, 30)
BACKGROUND = (250, 250, 255)
SIZE = 720

# Points deep inside the continent, some in the strip south of 84.3 degrees where its coast is
# closed at the antimeridian, and points in the Southern Ocean.
ANTARCTIC_LAND = [(0, -80), (90, -75), (-120, -80), (140, -72), (45, -72), (-100, -78),
                  (0, -85), (-90, -85), (120, -85), (179, -85), (-179, -85)]
SOUTHERN_OCEAN = [(0, -60), (90, -60), (-150, -65), (160, -62), (-30, -55)]


def render(layer, crs, extent):
    layer.setRenderer(VlmSingleSymbolRenderer(VlmFillSymbol.createSimple(
        {'color': '%d,%d,%d' % FILL, 'outline_style': 'no'})))
    return draw(layer, crs, extent, (SIZE, SIZE), BACKGROUND)


def test_antarctica_in_web_mercator():
    layer = VlmVectorLayer(WORLD_50M + '|layername=countries', 'countries', 'ogr')
    assert layer.isValid()
    layer.setCrs(VlmCoordinateReferenceSystem('EPSG:4326'))
    layer.setSubsetString("name = 'Antarctica'")
    assert layer.featureCount() == 1
    # the whole valid area of web Mercator, 85.06 degrees either way
    colour = render(layer, 'EPSG:3857', (-20037508.34, -20037508.34, 20037508.34, 20037508.34))
    assert [p for p in ANTARCTIC_LAND if colour(*p) != FILL] == []
    assert [p for p in SOUTHERN_OCEAN if colour(*p) != BACKGROUND] == []


# (system, visible extent, latitudes inside its valid area, latitudes beyond it in view)
@pytest.mark.parametrize('crs, extent, inside, beyond', [
    ('EPSG:3857', (-20037508.34, -20037508.34, 20037508.34, 20037508.34), [-85.05, -60, 0, 60, 85.05], []),
    # World Mercator: valid from 80 south to 84 north; the poles do not transform at all
    ('EPSG:3395', (-20037508.34, -18764656.23, 20037508.34, 18764656.23), [-79.9, -60, 0, 60, 83.9], [-80.1]),
    # south polar stereographic, valid south of 60 south; the north pole does not transform
    ('EPSG:3031', (-4e6, -4e6, 4e6, 4e6), [-85, -75, -60.5], [-59]),
], ids=['3857', '3395', '3031'])
def test_polygon_reaching_both_poles(crs, extent, inside, beyond):
    layer = VlmVectorLayer('Polygon?crs=EPSG:4326', 'meridian', 'memory')
    feature = VlmFeature(layer.fields())
    feature.setGeometry(VlmGeometry.fromWkt('POLYGON((-10 -90, 10 -90, 10 90, -10 90, -10 -90))'))
    assert layer.dataProvider().addFeatures([feature])
    colour = render(layer, crs, extent)
    assert [lat for lat in inside if colour(0, lat) != FILL] == []
    # clipped to the valid area, and nothing beside the polygon
    assert [lat for lat in beyond if colour(0, lat) != BACKGROUND] == []
    assert [(lon, lat) for lon in (-30, 30) for lat in inside if colour(lon, lat) != BACKGROUND] == []
