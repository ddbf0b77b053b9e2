"""Symbol layers drawing a map against python3-mapnik's symbolizers, measured in the same run.

- 100 000 points drawn with a simple marker (a 2 mm circle at 96 dpi) against a markers
  symbolizer of the same size;
- 10 000 polygons drawn with a simple fill, a gradient fill and a line pattern fill against
  mapnik's polygon symbolizer, its gradient-free equivalent (a polygon symbolizer: mapnik has
  no gradient fill) and its polygon pattern symbolizer with a hatching image (ours draws the
  pattern's lines at the layer's angle and distance, mapnik repeats the image).

Both sides hold the features in memory and draw them into a 1024 x 1024 ARGB image with
anti-aliasing; ours draws one multi-part feature per map, mapnik a GeoJSON datasource read
once. Only the drawing is timed.
"""

import json
import os
import random
import tempfile

import mapnik
from PyQt5.QtGui import QColor, QGuiApplication, QImage, QPainter

from velm._core import (VlmFeature, VlmFillSymbol, VlmGeometry, VlmGradientFillSymbolLayer,
                        VlmLinePatternFillSymbolLayer, VlmLineSymbol, VlmMapToPixel, VlmMarkerSymbol,
                        VlmRenderContext)
from benchlib import compare

SIZE = 1024
APP = QGuiApplication.instance() or QGuiApplication([])
PX_PER_MM = 96 / 25.4


def points(n, seed=1):
    rng = random.Random(seed)
    return [(rng.uniform(0, SIZE), rng.uniform(0, SIZE)) for _ in range(n)]


def squares(n, seed=2):
    rng = random.Random(seed)
    out = []
    for _ in range(n):
        x, y, s = rng.uniform(0, SIZE - 12), rng.uniform(0, SIZE - 12), rng.uniform(4, 12)
        out.append([(x, y), (x + s, y), (x + s, y + s), (x, y + s), (x, y)])
    return out


class Ours:
    def __init__(self, symbol, wkt):
        self.symbol = symbol
        self.feature = VlmFeature()
        self.feature.setGeometry(VlmGeometry.fromWkt(wkt))
        self.image = QImage(SIZE, SIZE, QImage.Format_ARGB32_Premultiplied)

    def draw(self):
        self.image.fill(0)
        painter = QPainter(self.image)
        context = VlmRenderContext.fromQPainter(painter)
        context.setScaleFactor(PX_PER_MM)
        context.setMapToPixel(VlmMapToPixel(1.0, SIZE / 2, SIZE / 2, SIZE, SIZE, 0))
        self.symbol.startRender(context)
        self.symbol.renderFeature(self.feature, context)
        self.symbol.stopRender(context)
        painter.end()


class Peer:
    def __init__(self, symbolizer, geojson_path, symbolizer_xml=None):
        self.map = mapnik.Map(SIZE, SIZE)
        self.image = mapnik.Image(SIZE, SIZE)
        if symbolizer_xml:
            # Symbolizers whose file property the Python binding does not set are given as XML.
            mapnik.load_map_from_string(self.map, (
                '<Map><Style name="s"><Rule>%s</Rule></Style><Layer name="l"><StyleName>s</StyleName>'
                '<Datasource><Parameter name="type">geojson</Parameter><Parameter name="file">%s</Parameter>'
                '<Parameter name="cache_features">true</Parameter></Datasource></Layer></Map>') % (symbolizer_xml, geojson_path))
            self.map.zoom_to_box(mapnik.Box2d(0, 0, SIZE, SIZE))
            return
        style = mapnik.Style()
        rule = mapnik.Rule()
        rule.symbols.append(symbolizer)
        style.rules.append(rule)
        self.map.append_style('s', style)
        layer = mapnik.Layer('l')
        layer.datasource = mapnik.Datasource(type='geojson', file=geojson_path, cache_features=True)
        layer.styles.append('s')
        self.map.layers.append(layer)
        self.map.zoom_to_box(mapnik.Box2d(0, 0, SIZE, SIZE))

    def draw(self):
        self.image.fill(mapnik.Color(0, 0, 0, 0))
        mapnik.render(self.map, self.image)


def write_geojson(path, geometries):
    with open(path, 'w') as f:
        json.dump({'type': 'FeatureCollection', 'features': [
            {'type': 'Feature', 'properties': {}, 'geometry': g} for g in geometries]}, f)


def main():
    with tempfile.TemporaryDirectory() as tmp:
        pts = points(100000)
        # Map y grows upwards, image y downwards: the map-to-pixel transform flips it alike on both sides.
        pts_path = os.path.join(tmp, 'points.geojson')
        write_geojson(pts_path, [{'type': 'Point', 'coordinates': [x, y]} for x, y in pts])
        polys = squares(10000)
        poly_path = os.path.join(tmp, 'polygons.geojson')
        write_geojson(poly_path, [{'type': 'Polygon', 'coordinates': [p]} for p in polys])
        hatch = os.path.join(tmp, 'hatch.png')
        h = QImage(14, 14, QImage.Format_ARGB32)
        h.fill(0)
        p = QPainter(h)
        p.setPen(QColor(35, 35, 35))
        p.drawLine(0, 14, 14, 0)
        p.end()
        h.save(hatch)

        points_wkt = 'MULTIPOINT(' + ','.join('(%f %f)' % (x - SIZE / 2, y - SIZE / 2) for x, y in pts) + ')'
        polys_wkt = 'MULTIPOLYGON(' + ','.join(
            '((' + ','.join('%f %f' % (x - SIZE / 2, y - SIZE / 2) for x, y in ring) + '))' for ring in polys) + ')'

        marker = Ours(VlmMarkerSymbol.createSimple({'name': 'circle', 'size': '2', 'color': '255,0,0,255',
                                                    'outline_style': 'no'}), points_wkt)
        ms = mapnik.MarkersSymbolizer()
        ms.width = mapnik.Expression('%f' % (2 * PX_PER_MM))
        ms.height = mapnik.Expression('%f' % (2 * PX_PER_MM))
        ms.fill = mapnik.Color(255, 0, 0)
        ms.stroke_width = 0
        ms.allow_overlap = True
        ms.ignore_placement = True
        peer_marker = Peer(ms, pts_path)

        simple = Ours(VlmFillSymbol.createSimple({'color': '0,0,255,255', 'outline_style': 'no'}), polys_wkt)
        ps = mapnik.PolygonSymbolizer()
        ps.fill = mapnik.Color(0, 0, 255)
        peer_fill = Peer(ps, poly_path)

        gradient = Ours(VlmFillSymbol([VlmGradientFillSymbolLayer(QColor(0, 0, 255), QColor(255, 255, 255))]), polys_wkt)
        pattern_layer = VlmLinePatternFillSymbolLayer()
        pattern_layer.setDistance(1.0)
        pattern = Ours(VlmFillSymbol([pattern_layer]), polys_wkt)
        peer_pattern = Peer(None, poly_path, '<PolygonPatternSymbolizer file="%s"/>' % hatch)

        ns = dict(globals(), marker=marker, peer_marker=peer_marker, simple=simple, peer_fill=peer_fill,
                  gradient=gradient, pattern=pattern, peer_pattern=peer_pattern)
        compare('100000 points, simple marker', 'marker.draw()', 'peer_marker.draw()', ns,
                number=1, repeat=5, peer_name='mapnik')
        compare('10000 polygons, simple fill', 'simple.draw()', 'peer_fill.draw()', ns,
                number=1, repeat=5, peer_name='mapnik')
        compare('10000 polygons, gradient fill (mapnik: plain fill)', 'gradient.draw()', 'peer_fill.draw()', ns,
                number=1, repeat=5, peer_name='mapnik')
        compare('10000 polygons, line pattern fill', 'pattern.draw()', 'peer_pattern.draw()', ns,
                number=1, repeat=5, peer_name='mapnik')
        # Every map drew its features on both sides.
        for ours, peer in [(marker, peer_marker), (simple, peer_fill), (pattern, peer_pattern)]:
            peer_png = os.path.join(tmp, 'peer.png')
            peer.image.save(peer_png, 'png')
            for image in (ours.image, QImage(peer_png)):
                drawn = sum(1 for x in range(0, SIZE, 8) for y in range(0, SIZE, 8) if image.pixelColor(x, y).alpha() > 0)
                assert drawn > 200, drawn


if __name__ == '__main__':
    main()
