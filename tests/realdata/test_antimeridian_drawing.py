"""Rings across the antimeridian are drawn as the rings split there: the world countries (Russia's
far east and Fiji have rings through explicit vertices at 180 and -180) filled and drawn as
outlines in world systems cut at 180 degrees leave the sea at those latitudes empty, while the
land on both sides of 180 degrees is drawn. Pixels are placed by pyproj."""

import pytest
import pyproj
from PyQt5.QtWidgets import QApplication

from conftest import DATA, draw, ogr2ogr
from velm._core import (VlmCoordinateReferenceSystem, VlmFeature, VlmFillSymbol, VlmGeometry, VlmLineSymbol,
                        VlmSingleSymbolRenderer, VlmVectorLayer)

APP = QApplication.instance() or QApplication([])

FILL = (30, 120, 30)
LINE = (200, 30, 30)
BACKGROUND = (250, 250, 255)

# The latitudes between the vertices where the rings of Fiji and of Russia's far east jump from
# one side of 180 degrees to the other, and sea longitudes at those latitudes, over a degree
# away from any land: the Atlantic, the eastern and central Pacific, the Indian Ocean, the
# Norwegian Sea and the Greenland Sea.
BANDS = [((-16.9, -16.0), [-30, -120, -150, 80]),
         ((64.9, 69.5), [0, 3]),
         ((70.7, 71.6), [-3, 2])]
# Chukotka, east of 180 degrees
CHUKOTKA = [(-176, 66), (-178, 67), (-175, 65.5), (-177, 66.5)]
# Points on Fiji's islands on either side of 180 degrees at each scale, and beside those east of
# it a point in the sea at the latitudes where the island's ring jumps across 180 degrees
FIJI = {'110m': [((-179.93, -16.2), (-179.72, -16.2)), ((179.5, -16.5), None)],
        '50m': [((-179.96, -16.49), (-179.75, -16.5)), ((179.3, -16.6), None)]}

# (system, the world's extent in it)
WORLD = {
    'EPSG:3857': (-20037508.34, -15000000, 20037508.34, 15000000),
    'EPSG:8857': (-17243959.06, -8392927.6, 17243959.06, 8392927.6),
    # the map in the layer's own degrees
    'EPSG:4326': (-180, -90, 180, 90),
    # centred on the Pacific: cut at 30 degrees west, through Greenland and Antarctica, not at 180
    'EPSG:3832': (-20037508.34, -15000000, 20037508.34, 15000000),
    'EPSG:8859': (-17243959.06, -8392927.6, 17243959.06, 8392927.6),
}


@pytest.fixture(scope='module')
def layers(tmp_path_factory):
    """(scale, kind) -> the countries at that scale as polygons or as their outlines in lines."""
    out = tmp_path_factory.mktemp('antimeridian')
    result = {}
    for scale in FIJI:
        topojson = '%s/countries-%s.json' % (DATA, scale)
        lines = str(out / ('outlines-%s.gpkg' % scale))
        ogr2ogr('-f', 'GPKG', '-nlt', 'MULTILINESTRING', '-a_srs', 'EPSG:4326', '-nln', 'outlines',
                lines, topojson, 'countries')
        for kind, uri in (('fill', topojson + '|layername=countries'), ('line', lines)):
            layer = VlmVectorLayer(uri, kind, 'ogr')
            assert layer.isValid()
            if not layer.crs().isValid():
                layer.setCrs(VlmCoordinateReferenceSystem('EPSG:4326'))
            colour = '%d,%d,%d' % (FILL if kind == 'fill' else LINE)
            layer.setRenderer(VlmSingleSymbolRenderer(
                VlmFillSymbol.createSimple({'color': colour, 'outline_style': 'no'}) if kind == 'fill'
                else VlmLineSymbol.createSimple({'color': colour, 'width': '0.3'})))
            result[scale, kind] = layer
    return result


def column(lon, south, north, steps=400):
    return [(lon, south + (north - south) * i / steps) for i in range(steps + 1)]


@pytest.mark.parametrize('crs', list(WORLD))
@pytest.mark.parametrize('scale', list(FIJI))
@pytest.mark.parametrize('kind', ['fill', 'line'])
def test_no_band_across_the_map(layers, crs, scale, kind):
    colour = draw(layers[scale, kind], crs, WORLD[crs], (1440, 720), BACKGROUND)
    # every pixel of each sea column through the band stays background
    drawn = [(lon, lat) for (south, north), longitudes in BANDS for lon in longitudes
             for lon_, lat in column(lon, south, north) if colour(lon_, lat) != BACKGROUND]
    assert drawn == []
    if kind == 'fill':
        assert [p for p in CHUKOTKA if colour(*p) != FILL] == []
    else:
        # Chukotka's coasts east of 180 degrees are drawn
        assert any(colour(*p) != BACKGROUND for p in column(-175, 64, 69))


@pytest.mark.parametrize('crs', list(WORLD))
@pytest.mark.parametrize('scale', list(FIJI))
def test_fiji_on_both_sides(layers, crs, scale):
    to_map = pyproj.Transformer.from_crs('EPSG:4326', crs, always_xy=True)
    for (lon, lat), sea in FIJI[scale]:
        # a window of 0.3 degrees beside the point, on its own side of 180 degrees
        west, east = (lon - 0.15, lon + 0.15) if abs(lon) < 179.8 else ((179.7, 180) if lon > 0 else (-180, -179.7))
        extent = to_map.transform_bounds(west, lat - 0.15, east, lat + 0.15)
        colour = draw(layers[scale, 'fill'], crs, extent, (300, 300), BACKGROUND)
        assert colour(lon, lat) == FILL, (lon, lat)
        assert sea is None or colour(*sea) == BACKGROUND, sea


def test_holes_beside_their_shell():
    """A polygon across 180 degrees with one hole across it and one wholly east of it, their
    rings through vertices at 180 degrees as the world files cut theirs: the holes stay empty
    on their own sides and the shell is filled on both."""
    layer = VlmVectorLayer('Polygon?crs=EPSG:4326', 'holes', 'memory')
    feature = VlmFeature(layer.fields())
    feature.setGeometry(VlmGeometry.fromWkt(
        'POLYGON((170 0, 180 0, -170 0, -170 20, 180 20, 170 20, 170 0),'
        '(175 5, 175 15, 180 15, -175 15, -175 5, -180 5, 175 5), (-178 16, -176 16, -176 18, -178 18, -178 16))'))
    assert layer.dataProvider().addFeatures([feature])
    layer.setRenderer(VlmSingleSymbolRenderer(VlmFillSymbol.createSimple(
        {'color': '%d,%d,%d' % FILL, 'outline_style': 'no'})))
    colour = draw(layer, 'EPSG:3857', WORLD['EPSG:3857'], (1440, 720), BACKGROUND)
    assert [p for p in [(172, 2), (-172, 2), (179, 18), (-174, 18), (172, 10)] if colour(*p) != FILL] == []
    assert [p for p in [(178, 10), (-178, 10), (-177, 17), (0, 10), (-120, 10), (100, 10)]
            if colour(*p) != BACKGROUND] == []
