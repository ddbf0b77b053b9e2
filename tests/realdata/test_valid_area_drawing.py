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


# World maps whose poles are lines, and maps centred on the Pacific, cut at 30 degrees west: the
# continent's ring at 1:110m goes round the pole and crosses that seam three times.
@pytest.mark.parametrize('scale', ['110m', '50m'])
@pytest.mark.parametrize('crs, extent', [
    ('EPSG:8857', (-17243959.06, -8392927.6, 17243959.06, 8392927.6)),
    ('ESRI:54030', (-17005833.33, -8625154.67, 17005833.33, 8625154.67)),
    ('EPSG:3832', (-20037508.34, -20037508.34, 20037508.34, 20037508.34)),
    ('EPSG:8859', (-17243959.06, -8392927.6, 17243959.06, 8392927.6)),
], ids=['8857', 'robinson', '3832', '8859'])
def test_antarctica_in_world_maps(scale, crs, extent):
    layer = VlmVectorLayer(os.path.join(os.path.dirname(__file__), 'data', 'countries-%s.json' % scale)
                           + '|layername=countries', 'countries', 'ogr')
    layer.setCrs(VlmCoordinateReferenceSystem('EPSG:4326'))
    layer.setSubsetString("name = 'Antarctica'")
    colour = render(layer, crs, extent)
    # (the strip south of 84.5 degrees is a pixel or two high in these maps)
    land = [p for p in ANTARCTIC_LAND if p[1] > -84.5] + [(-32, -82), (-28, -82)]
    assert [p for p in land if colour(*p) != FILL] == []
    assert [p for p in [p for p in SOUTHERN_OCEAN if p[0] != -30] + [(-32, -60), (-28, -60)] if colour(*p) != BACKGROUND] == []


@pytest.mark.parametrize('scale', ['110m', '50m'])
@pytest.mark.parametrize('crs', ['EPSG:8857', 'ESRI:54030', 'EPSG:8859'])
def test_antarctica_reaches_the_pole(scale, crs):
    """Zoomed on the strip south of the coast's southernmost point, beside 0 and 180 degrees."""
    import pyproj
    layer = VlmVectorLayer(os.path.join(os.path.dirname(__file__), 'data', 'countries-%s.json' % scale)
                           + '|layername=countries', 'countries', 'ogr')
    layer.setCrs(VlmCoordinateReferenceSystem('EPSG:4326'))
    layer.setSubsetString("name = 'Antarctica'")
    to_map = pyproj.Transformer.from_crs('EPSG:4326', crs, always_xy=True)
    for west, east, points in ((-20, 20, [(0, -87), (10, -88), (-15, -86)]),
                               (165, 179.9, [(170, -87), (178, -88)])):
        colour = render(layer, crs, to_map.transform_bounds(west, -90, east, -84))
        assert [p for p in points if colour(*p) != FILL] == [], (west, east)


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
