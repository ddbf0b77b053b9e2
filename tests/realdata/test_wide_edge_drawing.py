"""Edges wider than half the world, drawn as GDAL draws them.

An edge is straight in the layer's coordinates (the simple-features and GeoJSON definition), so
a box from -100 to 100 degrees, a band from -170 to 170 and a line from -170 to 170 are drawn as
stored, however wide. Only where a ring or line crosses the antimeridian through explicit
vertices on it, as the world files cut their rings there (Fiji, Russia's far east,
Antarctica), do its edges go the shorter way round: such a ring is the same ring as one split
at the antimeridian.

Each case is drawn by the module on a world map in EPSG:4326 (the layer's own system), Equal
Earth (EPSG:8857) and web Mercator (EPSG:3857), and compared pixel by pixel with gdal_rasterize
(gdal.Rasterize) of the same geometry, taken into the map's system by ogr2ogr
(gdal.VectorTranslate) where the map is not in the layer's. The geometries through vertices on
the antimeridian are given to GDAL split there, by OGR: each ring unwrapped (each step the
short way round), a ring round the pole closed along it, and the result cut at 180 degrees; for
web Mercator it is clipped to the map's latitudes, as the map clips rings.

Pixels within a pixel of the reference's edges are left out of the comparison (the module's
fill is antialiased): a polygon drawn inside out, a lost piece or a band across the map covers
whole runs of pixels, far over the 0.1 % allowed. A line's pixels all lie within a pixel of
GDAL's and cover them.
"""

import json
import math

import numpy as np
import pyproj
import pytest
from osgeo import gdal, ogr, osr
from PyQt5.QtCore import QSize
from PyQt5.QtGui import QColor, QImage
from PyQt5.QtWidgets import QApplication

from conftest import DATA
from velm._core import (VlmCoordinateReferenceSystem, VlmFeature, VlmFillSymbol, VlmGeometry, VlmLineSymbol,
                        VlmMapRendererSequentialJob, VlmMapSettings, VlmRectangle, VlmSingleSymbolRenderer,
                        VlmVectorLayer)

APP = QApplication.instance() or QApplication([])
gdal.UseExceptions()
ogr.UseExceptions()

MERCATOR_LIMIT = 85.0511287798066
HALF = 20037508.342789244
# (system, extent, size in pixels)
MAPS = {
    'EPSG:4326': ((-180, -90, 180, 90), (720, 360)),
    'EPSG:8857': ((-17243959.06, -8392927.6, 17243959.06, 8392927.6), (720, 350)),
    'EPSG:3857': ((-HALF, -HALF, HALF, HALF), (512, 512)),
}

# name: (WKT as stored, WKT of the same geometry split at the antimeridian for GDAL, or None
# where it is drawn as stored)
DRAWN_AS_STORED = {
    'box -100..100': 'POLYGON((-100 -30, 100 -30, 100 30, -100 30, -100 -30))',
    'box -179.9..179.9': 'POLYGON((-179.9 -30, 179.9 -30, 179.9 30, -179.9 30, -179.9 -30))',
    'band -170..170': 'POLYGON((-170 -10, 170 -10, 170 10, -170 10, -170 -10))',
    'frame with a wide hole': 'POLYGON((-160 -50, 160 -50, 160 50, -160 50, -160 -50),'
                              ' (-120 -20, 120 -20, 120 20, -120 20, -120 -20))',
    # touching the antimeridian from one side only, and wholly on it
    'box -180..100': 'POLYGON((-180 -30, 100 -30, 100 30, -180 30, -180 -30))',
    'band -180..180': 'POLYGON((-180 -10, 180 -10, 180 10, -180 10, -180 -10))',
    # up one side of the antimeridian and down the other, its other edges densified: a box
    # from -180 to 180, not a ring round a pole
    'band -180..180 densified': 'POLYGON((-180 -60, -90 -60, 0 -60, 90 -60, 180 -60, 180 60, -180 60, -180 -60))',
    'north of 60 south': 'POLYGON((-180 90, 180 90, 180 -60, 90 -60, 0 -60, -90 -60, -180 -60, -180 90))',
    'line -170..170': 'LINESTRING(-170 30, 170 30)',
    'zigzag line': 'LINESTRING(-175 -40, 170 -20, -150 0, 160 25)',
}
ACROSS = {
    'box 100..-100 through 180': 'POLYGON((100 -30, 180 -30, -100 -30, -100 30, 180 30, 100 30, 100 -30))',
    'line 150..-150 through -180': 'LINESTRING(150 50, -180 50, -150 50)',
}
# (file, feature name, drawn as lines too, the views it is drawn in: None for the whole world,
# else a box of longitudes and latitudes on one side of the antimeridian)
FIJI_VIEWS = [(177, -19, 180, -15.5), (-180, -19, -178, -15.5)]
CHUKOTKA_VIEWS = [(170, 62, 180, 72), (-180, 62, -170, 72)]
WORLD = [('countries-110m.json', 'Fiji', True, FIJI_VIEWS), ('countries-50m.json', 'Fiji', False, FIJI_VIEWS),
         ('countries-110m.json', 'Russia', True, [None] + CHUKOTKA_VIEWS),
         ('countries-50m.json', 'Russia', False, [None] + CHUKOTKA_VIEWS),
         ('antarctica.geojson', 'Antarctica', False, [None]), ('countries-50m.json', 'Antarctica', False, [None])]


def world_geometry(name, feature_name):
    ds = ogr.Open('%s/%s' % (DATA, name))
    layer = ds.GetLayerByName('countries') if ds.GetLayerByName('countries') else ds.GetLayer(0)
    for feature in layer:
        if feature.GetField('name') == feature_name:
            return feature.GetGeometryRef().Clone()
    raise LookupError(feature_name)


def parts(g):
    """The polygons or lines of a geometry, as copies (a part OGR hands out dies with its whole)."""
    if g.GetGeometryType() in (ogr.wkbMultiPolygon, ogr.wkbMultiLineString, ogr.wkbGeometryCollection):
        return [g.GetGeometryRef(i).Clone() for i in range(g.GetGeometryCount())]
    return [g]


def unwrapped(points):
    """The points' longitudes, each step the short way round."""
    out = [points[0]]
    for x, y in points[1:]:
        previous = out[-1][0]
        out.append((previous + math.remainder(x - previous, 360.0), y))
    return out


def ring_region(points):
    """The region of a ring unwrapped: a ring that goes once round the pole is closed along it."""
    pts = unwrapped(points)
    turned = pts[-1][0] - pts[0][0]
    if abs(turned) >= 180:
        pole = -90.0 if sum(y for _, y in pts) < 0 else 90.0
        pts = pts + [(pts[-1][0], pole), (pts[0][0], pole), pts[0]]
    ring = ogr.Geometry(ogr.wkbLinearRing)
    for x, y in pts:
        ring.AddPoint_2D(x, y)
    polygon = ogr.Geometry(ogr.wkbPolygon)
    polygon.AddGeometry(ring)
    return polygon.MakeValid()


def shifted(g, dx):
    """A copy of the geometry with its longitudes moved by dx degrees."""
    out = g.Clone()

    def move(geometry):
        for i in range(geometry.GetGeometryCount()):
            move(geometry.GetGeometryRef(i))
        for j in range(geometry.GetPointCount()):
            geometry.SetPoint_2D(j, geometry.GetX(j) + dx, geometry.GetY(j))
    move(out)
    return out


def split_at_antimeridian(g):
    """The geometry split at 180 degrees, by OGR: a polygon the exclusive-or of its rings'
    regions (each hole moved by whole turns beside its shell), a line unwrapped; then cut into
    whole turns of the world, each moved back beside the map's centre."""
    pieces = []
    for part in parts(g):
        if part.GetGeometryType() == ogr.wkbPolygon:
            region = None
            for i in range(part.GetGeometryCount()):
                r = ring_region(part.GetGeometryRef(i).GetPoints())
                if region is not None:
                    r = shifted(r, 360.0 * round((region.Centroid().GetX() - r.Centroid().GetX()) / 360.0))
                region = r if region is None else region.SymDifference(r)
        else:
            region = ogr.Geometry(ogr.wkbLineString)
            for x, y in unwrapped(part.GetPoints()):
                region.AddPoint_2D(x, y)
        west, east = region.GetEnvelope()[:2]
        for turn in range(math.floor((west + 180) / 360), math.ceil((east - 180) / 360) + 1):
            left, right = -180 + 360 * turn, 180 + 360 * turn
            window = ogr.CreateGeometryFromWkt('POLYGON((%r -90, %r -90, %r 90, %r 90, %r -90))' % (left, right, right, left, left))
            piece = region.Intersection(window)
            if piece is not None and not piece.IsEmpty():
                pieces += [p for p in parts(shifted(piece, -360.0 * turn))
                           if p.GetGeometryType() in (ogr.wkbPolygon, ogr.wkbLineString)]
    out = ogr.Geometry(ogr.wkbGeometryCollection)
    for piece in pieces:
        out.AddGeometry(piece)
    return out


def mask_of(image, darker_than):
    """Where the image is drawn: darker than the given green level (the background is white)."""
    image = image.convertToFormat(QImage.Format_RGB32)
    data = np.frombuffer(image.constBits().asstring(image.sizeInBytes()), np.uint8)
    return data.reshape(image.height(), image.bytesPerLine() // 4, 4)[:, :image.width(), 1] < darker_than


def view_of(crs, view):
    """(extent, size) of the world map in `crs`, or of a view of it over a box of longitudes and
    latitudes."""
    if view is None:
        return MAPS[crs]
    extent = pyproj.Transformer.from_crs('EPSG:4326', crs, always_xy=True).transform_bounds(*view, densify_pts=21)
    return extent, (400, 400)


def drawn(wkt, crs, line, view=None):
    """The geometry drawn by the module from a memory layer in EPSG:4326 onto the world map in
    `crs` (or a view of it): (where it is drawn, the map's visible extent, its size)."""
    extent, size = view_of(crs, view)
    layer = VlmVectorLayer(('LineString' if line else 'Polygon') + '?crs=EPSG:4326', 'wide', 'memory')
    feature = VlmFeature(layer.fields())
    feature.setGeometry(VlmGeometry.fromWkt(wkt))
    assert not feature.geometry().isNull()
    assert layer.dataProvider().addFeatures([feature])
    layer.setRenderer(VlmSingleSymbolRenderer(
        VlmLineSymbol.createSimple({'color': '0,0,0', 'width': '0.3'}) if line
        else VlmFillSymbol.createSimple({'color': '0,0,0', 'outline_style': 'no'})))
    ms = VlmMapSettings()
    ms.setDestinationCrs(VlmCoordinateReferenceSystem(crs))
    ms.setOutputSize(QSize(*size))
    ms.setExtent(VlmRectangle(*extent))
    ms.setBackgroundColor(QColor(255, 255, 255))
    ms.setLayers([layer])
    job = VlmMapRendererSequentialJob(ms)
    job.start()
    job.waitForFinished()
    assert [e.message for e in job.errors()] == []
    v = ms.visibleExtent()
    # a fill's pixels half covered or more; a line's antialiased pixels as well
    return (mask_of(job.renderedImage(), 240 if line else 128), (v.xMinimum(), v.yMinimum(), v.xMaximum(), v.yMaximum()),
            size)


def burnt(geometry, crs, extent, size):
    """gdal_rasterize of the geometry (in EPSG:4326), taken into `crs` by ogr2ogr first where
    that is another system; for web Mercator clipped to its latitudes before."""
    if crs == 'EPSG:3857':
        band = ogr.CreateGeometryFromWkt('POLYGON((-180 %r, 180 %r, 180 %r, -180 %r, -180 %r))' % (
            -MERCATOR_LIMIT, -MERCATOR_LIMIT, MERCATOR_LIMIT, MERCATOR_LIMIT, -MERCATOR_LIMIT))
        geometry = geometry.Intersection(band) if geometry.GetDimension() == 2 else geometry
    source = '/vsimem/wide-%d.geojson' % id(geometry)
    gdal.FileFromMemBuffer(source, json.dumps({'type': 'FeatureCollection', 'features': [
        {'type': 'Feature', 'properties': {}, 'geometry': json.loads(geometry.ExportToJson(['COORDINATE_PRECISION=15']))}]}))
    try:
        if crs != 'EPSG:4326':
            projected = source.replace('.geojson', '-projected.geojson')
            gdal.VectorTranslate(projected, source, format='GeoJSON', srcSRS='EPSG:4326', dstSRS=crs, reproject=True)
            gdal.Unlink(source)
            source = projected
        ds = gdal.Rasterize('', source, format='MEM', outputBounds=list(extent), width=size[0], height=size[1],
                            burnValues=[1], outputType=gdal.GDT_Byte)
        return ds.GetRasterBand(1).ReadAsArray() > 0
    finally:
        gdal.Unlink(source)


def grown(mask, by=1):
    out = mask.copy()
    padded = np.pad(mask, by)
    h, w = mask.shape
    for dy in range(-by, by + 1):
        for dx in range(-by, by + 1):
            out |= padded[by + dy:by + dy + h, by + dx:by + dx + w]
    return out


def check(wkt, for_gdal, crs, view=None):
    """The module's drawing of the geometry against GDAL's of `for_gdal`: a polygon's pixels
    away from the reference's edges all agree but 0.1 % of the image; a line's pixels lie within
    a pixel of GDAL's, and cover them within a pixel, but for 0.5 % and 1 %."""
    line = wkt.upper().startswith(('LINESTRING', 'MULTILINESTRING'))
    ours, extent, size = drawn(wkt, crs, line, view)
    reference = burnt(for_gdal, crs, extent, size)
    if line:
        assert reference.sum() > 50
        # (the odd antialiased pixel of a line at the image's edge, or at a line's end, lies further)
        stray = (ours & ~grown(reference)).sum() / max(ours.sum(), 1)
        missed = (reference & ~grown(ours)).sum() / reference.sum()
        assert stray <= 0.005 and missed <= 0.01, (stray, missed)
    else:
        assert reference.sum() > 500
        edges = grown(reference) & grown(~reference)
        wrong = ((ours ^ reference) & ~edges).sum() / reference.size
        assert wrong <= 0.001, wrong


@pytest.mark.parametrize('crs', list(MAPS))
@pytest.mark.parametrize('name', list(DRAWN_AS_STORED))
def test_wide_edges_are_drawn_as_stored(name, crs):
    wkt = DRAWN_AS_STORED[name]
    check(wkt, ogr.CreateGeometryFromWkt(wkt), crs)


@pytest.mark.parametrize('crs', list(MAPS))
@pytest.mark.parametrize('name', list(ACROSS))
def test_edges_through_the_antimeridian_go_the_short_way(name, crs):
    wkt = ACROSS[name]
    check(wkt, split_at_antimeridian(ogr.CreateGeometryFromWkt(wkt)), crs)


@pytest.mark.parametrize('crs', list(MAPS))
@pytest.mark.parametrize('file_name, feature_name, kind, view', [
    (f, n, k, v) for f, n, lines, views in WORLD for k in (('fill', 'line') if lines else ('fill',)) for v in views])
def test_world_rings_across_the_antimeridian(file_name, feature_name, kind, view, crs):
    g = world_geometry(file_name, feature_name)
    if kind == 'line':
        g = g.Boundary()
    check(g.ExportToIsoWkt(), split_at_antimeridian(g), crs, view)
