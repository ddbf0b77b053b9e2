"""The world's countries filled into web-map tiles and world views, pixel by pixel against a mask
made without the module.

Every EPSG:3857 tile of zoom levels 0 to 4 (and a seeded sample of zoom 5) of the 1:110m and
the 1:50m countries, 256 x 256 pixels, is drawn by the module and compared with a reference
built by shapely, pyproj and gdal.Rasterize:

- each ring is taken into the map's own frame (longitudes relative to its central meridian) and
  unwrapped, each step the short way round, so that a ring through vertices at 180 and -180
  (Russia, Fiji) is one planar ring; the polygon is made valid there (GEOS MakeValid) and cut
  into whole turns at the map's seam, each piece moved back to its own side of the map;
- a polygon with a ring round the South Pole (Antarctica: in the 1:50m edition a tiny ring at
  -89.999 degrees with the coast as a hole round it) means nothing on the plane of longitudes:
  it is built in the south polar stereographic plane instead, where its rings are plain rings
  round the pole, then cut along the map's seam by a thin wedge and, for a Mercator map, kept
  outside the disc beyond the map's latitude limit;
- the pieces are clipped to the map's latitudes (+-85.0511 degrees for web Mercator) and
  transformed vertex by vertex by pyproj, as the module transforms them.

At least 99.5% of each tile's pixels agree. Pixels within a pixel of a border in the reference
are left out: the module's fill is antialiased and its drawing simplified to the pixel, so the
border pixels fall on either side by design. Away from the borders only a wrong drawing differs:
a lost or doubled piece covers whole runs of pixels (a country missing from a zoom-4 tile is
well over 1% of it, and a band across the map or a missing polar cap is most of a tile), while
the remaining disagreement between two correct drawings is the odd pixel where a narrow strait
or an island smaller than a pixel is rounded either way, 0.01-0.3% of a tile.
"""

import functools
import math
import random

import numpy as np
import pyproj
import pytest
from shapely import affinity, wkb
from osgeo import gdal, ogr, osr
from PyQt5.QtCore import QSize
from PyQt5.QtGui import QColor, QImage
from PyQt5.QtWidgets import QApplication
from shapely.geometry import Point, Polygon, box
from shapely.ops import transform
from shapely.validation import make_valid

from conftest import DATA
from velm._core import (VlmCoordinateReferenceSystem, VlmFeature, VlmFillSymbol, VlmGeometry,
                        VlmMapRendererSequentialJob, VlmMapSettings, VlmMemoryProviderUtils, VlmRectangle,
                        VlmSingleSymbolRenderer, VlmVectorLayer)

APP = QApplication.instance() or QApplication([])
gdal.UseExceptions()

HALF = 20037508.342789244          # half the width of the web-Mercator world
MERCATOR_LIMIT = 85.0511287798066  # the latitude of its top and bottom edges
SIZE = 256
AGREEMENT = 0.995
SOUTH_POLAR = 'EPSG:3031'


class Map:
    """A destination: its system, the meridian it is centred on (its seam lies opposite) and
    the latitudes it keeps."""

    def __init__(self, crs, centre=0.0, south=-90.0, north=90.0):
        self.crs, self.centre, self.south, self.north = crs, centre, south, north


MAPS = {
    'EPSG:3857': Map('EPSG:3857', south=-MERCATOR_LIMIT, north=MERCATOR_LIMIT),
    'EPSG:8857': Map('EPSG:8857'),
    # a Mercator centred on 150 degrees east, cut at 30 degrees west through Greenland and
    # Antarctica, kept to the latitudes where the map is as tall as it is wide
    'EPSG:3832': Map('EPSG:3832', centre=150.0, south=-MERCATOR_LIMIT, north=MERCATOR_LIMIT),
    # the valid area of the south polar stereographic system ends at 60 degrees south
    'EPSG:3031': Map('EPSG:3031', centre=None, north=-60.0),
}


def read_countries(scale):
    ds = ogr.Open('%s/countries-%s.json' % (DATA, scale))
    layer = ds.GetLayerByName('countries')
    return [wkb.loads(bytes(f.GetGeometryRef().ExportToIsoWkb())) for f in layer
            if f.GetGeometryRef() is not None]


def polygons(geometry):
    return list(geometry.geoms) if geometry.geom_type == 'MultiPolygon' else [geometry]


def turned(coords):
    return float(np.sum(np.remainder(np.diff(coords[:, 0]) + 180.0, 360.0) - 180.0))


def unwrap(coords, centre):
    """The ring's longitudes in the map's frame, each step the short way round."""
    lon = np.remainder(coords[:, 0] - centre + 180.0, 360.0) - 180.0
    steps = np.remainder(np.diff(lon) + 180.0, 360.0) - 180.0
    out = np.empty_like(coords)
    out[:, 0] = np.concatenate([[lon[0]], lon[0] + np.cumsum(steps)])
    out[:, 1] = coords[:, 1]
    return out


def planar_pieces(polygon, m):
    """The pieces of a polygon that does not go round a pole, in the source's longitudes, each
    within one side of the map's seam (a hair inside it, where the projection is unambiguous)."""
    if m.centre is None:
        return [make_valid(polygon)]
    shell = unwrap(np.asarray(polygon.exterior.coords), m.centre)
    holes = []
    for ring in polygon.interiors:
        pts = unwrap(np.asarray(ring.coords), m.centre)
        # a hole lies beside its shell, by the whole turns between them
        pts[:, 0] += 360.0 * round((shell[:, 0].mean() - pts[:, 0].mean()) / 360.0)
        holes.append(pts)
    valid = make_valid(Polygon(shell, holes))
    left, _, right, _ = valid.bounds
    pieces = []
    eps = 1e-9
    for turn in range(math.floor((left + 180.0) / 360.0), math.ceil((right - 180.0) / 360.0) + 1):
        window = box(-180.0 + eps + 360.0 * turn, -90.0, 180.0 - eps + 360.0 * turn, 90.0)
        part = valid.intersection(window)
        if not part.is_empty:
            pieces.append(affinity.translate(part, m.centre - 360.0 * turn, 0.0))
    return pieces


def polar_radius(lat):
    """The distance from the pole in the south polar stereographic plane of a latitude."""
    x, y = pyproj.Transformer.from_crs('EPSG:4326', SOUTH_POLAR, always_xy=True).transform(0.0, lat)
    return math.hypot(x, y)


def polar_region(polygon, m):
    """A polygon with rings round the South Pole, as the region its rings bound in the polar
    plane (the land between the coast and the pole), in that plane: for a map cut at a seam, cut
    along the seam by a thin wedge; for a map that cannot draw the pole, without the disc
    beyond its bottom edge."""
    to_polar = pyproj.Transformer.from_crs('EPSG:4326', SOUTH_POLAR, always_xy=True)
    region = None
    for ring in [polygon.exterior] + list(polygon.interiors):
        pts = np.asarray(ring.coords)
        x, y = to_polar.transform(pts[:, 0], pts[:, 1])
        ring_region = make_valid(Polygon(np.column_stack([x, y])))
        region = ring_region if region is None else region.symmetric_difference(ring_region)
    if m.centre is None:
        return region
    seam = math.radians(m.centre + 180.0)
    reach = 2e7
    dx, dy = math.sin(seam), math.cos(seam)        # the seam's direction in the polar plane
    nx, ny = -dy * 0.5, dx * 0.5                   # half a metre across it
    wedge = Polygon([(nx, ny), (nx + dx * reach, ny + dy * reach), (-nx + dx * reach, -ny + dy * reach), (-nx, -ny)])
    region = region.difference(wedge)
    inner = polar_radius(m.south) if m.south > -90.0 else 10.0
    disc = Point(0, 0).buffer(inner, resolution=512)
    return region.difference(disc)


@functools.lru_cache(maxsize=None)
def reference_geometries(scale, crs):
    """The reference drawing of the countries in the map's system, as shapely geometries."""
    m = MAPS[crs]
    to_map = pyproj.Transformer.from_crs('EPSG:4326', m.crs, always_xy=True)
    polar_to_map = pyproj.Transformer.from_crs(SOUTH_POLAR, m.crs, always_xy=True)
    band = box(-360.0 * 3, m.south, 360.0 * 3, m.north)
    out = []
    for country in read_countries(scale):
        for polygon in polygons(country):
            rings = [polygon.exterior] + list(polygon.interiors)
            if any(abs(turned(np.asarray(r.coords))) >= 180.0 for r in rings):
                region = polar_region(polygon, m)
                if m.crs != SOUTH_POLAR:
                    region = transform(polar_to_map.transform, region)
                out.append(region)
                continue
            for piece in planar_pieces(polygon, m):
                piece = piece.intersection(band)
                if piece.is_empty:
                    continue
                out.append(transform(to_map.transform, piece))
    return [g for g in out if not g.is_empty]


def rasterize(geometries, crs, extent, width, height):
    """The geometries burnt into a width x height grid over extent (1 inside, 0 outside)."""
    driver = gdal.GetDriverByName('MEM')
    raster = driver.Create('', width, height, 1, gdal.GDT_Byte)
    xmin, ymin, xmax, ymax = extent
    raster.SetGeoTransform((xmin, (xmax - xmin) / width, 0, ymax, 0, -(ymax - ymin) / height))
    srs = osr.SpatialReference()
    srs.SetFromUserInput(crs)
    raster.SetProjection(srs.ExportToWkt())
    vectors = gdal.GetDriverByName('Memory').Create('', 0, 0, 0, gdal.GDT_Unknown)
    layer = vectors.CreateLayer('ref', srs, ogr.wkbUnknown)
    for g in geometries:
        f = ogr.Feature(layer.GetLayerDefn())
        f.SetGeometry(ogr.CreateGeometryFromWkb(g.wkb))
        layer.CreateFeature(f)
    gdal.Rasterize(raster, vectors, layers=['ref'], burnValues=[1])
    return raster.GetRasterBand(1).ReadAsArray().astype(bool)


def module_layer(scale):
    source = VlmVectorLayer('%s/countries-%s.json|layername=countries' % (DATA, scale), scale, 'ogr')
    assert source.isValid()
    layer = VlmMemoryProviderUtils.createMemoryLayer(scale, source.fields(), source.wkbType(),
                                                     VlmCoordinateReferenceSystem('EPSG:4326'))
    assert layer.dataProvider().addFeatures(list(source.getFeatures()))[0]
    layer.setRenderer(VlmSingleSymbolRenderer(VlmFillSymbol.createSimple({'color': '0,0,0', 'outline_style': 'no'})))
    return layer


def draw(layer, crs, extent, width, height, visible=False):
    """The module's drawing of the layer over extent: True where filled (and the extent drawn,
    the requested one widened to the image's shape, if asked)."""
    ms = VlmMapSettings()
    ms.setDestinationCrs(VlmCoordinateReferenceSystem(crs))
    ms.setOutputSize(QSize(width, height))
    ms.setExtent(VlmRectangle(*extent))
    ms.setBackgroundColor(QColor(255, 255, 255))
    ms.setLayers([layer])
    job = VlmMapRendererSequentialJob(ms)
    job.start()
    job.waitForFinished()
    assert [e.message for e in job.errors()] == []
    image = job.renderedImage().convertToFormat(QImage.Format_RGB32)
    assert (image.width(), image.height()) == (width, height)
    bits = image.constBits()
    bits.setsize(image.sizeInBytes())
    pixels = np.frombuffer(bits, dtype=np.uint32).reshape(height, image.bytesPerLine() // 4)[:, :width]
    filled = (pixels & 0xff) < 128
    if not visible:
        return filled
    e = ms.visibleExtent()
    return filled, (e.xMinimum(), e.yMinimum(), e.xMaximum(), e.yMaximum())


def interior(mask):
    """The pixels whose eight neighbours share their value in the mask (image edges count as
    agreeing)."""
    padded = np.pad(mask, 1, mode='edge')
    same = np.ones(mask.shape, dtype=bool)
    h, w = mask.shape
    for dy in (0, 1, 2):
        for dx in (0, 1, 2):
            same &= padded[dy:dy + h, dx:dx + w] == mask
    return same


def agreement(drawn, reference):
    keep = interior(reference)
    return float(np.mean(drawn[keep] == reference[keep])) if keep.any() else 1.0


def save_pair(path, drawn, reference):
    """The module's drawing beside the reference, as a PNG to look at."""
    h, w = drawn.shape
    image = QImage(2 * w + 4, h, QImage.Format_RGB32)
    image.fill(QColor(255, 0, 0))
    for y in range(h):
        for x in range(w):
            image.setPixel(x, y, 0xff000000 if drawn[y, x] else 0xffffffff)
            image.setPixel(w + 4 + x, y, 0xff000000 if reference[y, x] else 0xffffffff)
    image.save(str(path))


@pytest.fixture(scope='module')
def world(request):
    """scale -> (the module's layer, the reference geometries in web Mercator)."""
    return {scale: (module_layer(scale), reference_geometries(scale, 'EPSG:3857')) for scale in ('110m', '50m')}


def tiles(zoom):
    every = [(x, y) for x in range(2 ** zoom) for y in range(2 ** zoom)]
    if zoom < 5:
        return every
    # zoom 5 as a seeded sample, with the rows along Antarctica's coast and inland always in it
    rng = random.Random(5)
    chosen = set(rng.sample(every, 160))
    chosen.update((x, y) for x in range(0, 32, 3) for y in (25, 26, 27, 28, 29, 30, 31))
    return sorted(chosen)


def tile_extent(zoom, x, y):
    size = 2 * HALF / 2 ** zoom
    return (-HALF + x * size, HALF - (y + 1) * size, -HALF + (x + 1) * size, HALF - y * size)


@pytest.mark.parametrize('scale', ['110m', '50m'])
@pytest.mark.parametrize('zoom', [0, 1, 2, 3, 4, 5])
def test_web_mercator_tiles(world, scale, zoom, tmp_path):
    layer, geometries = world[scale]
    n = 2 ** zoom
    # the level's reference burnt at once: its grid is the tiles' grids side by side
    level = rasterize(geometries, 'EPSG:3857', (-HALF, -HALF, HALF, HALF), n * SIZE, n * SIZE)
    results = []
    for x, y in tiles(zoom):
        reference = level[y * SIZE:(y + 1) * SIZE, x * SIZE:(x + 1) * SIZE]
        drawn = draw(layer, 'EPSG:3857', tile_extent(zoom, x, y), SIZE, SIZE)
        results.append((agreement(drawn, reference), (x, y), drawn, reference))
    results.sort(key=lambda r: r[0])
    worst, where, drawn, reference = results[0]
    if worst < AGREEMENT:
        save_pair(tmp_path / ('tile-%d-%d-%d.png' % (zoom, *where)), drawn, reference)
    bad = [(round(a, 4), t) for a, t, _, _ in results if a < AGREEMENT]
    assert bad == [], 'tiles (z%d) below %.1f%% agreement: %s (pictures in %s)' % (zoom, 100 * AGREEMENT, bad[:10], tmp_path)


def test_antarctic_tiles_are_land(world):
    """The reference itself near the pole: the tiles south of 74 degrees between 0 and 45
    degrees east (zoom 4) are land in the polar plane, and so in the reference and the drawing."""
    for scale in ('110m', '50m'):
        layer, geometries = world[scale]
        for x, y in ((8, 14), (9, 14), (8, 15), (9, 15)):
            extent = tile_extent(4, x, y)
            reference = rasterize(geometries, 'EPSG:3857', extent, SIZE, SIZE)
            assert reference.mean() > 0.999, (scale, x, y, reference.mean())
            assert draw(layer, 'EPSG:3857', extent, SIZE, SIZE).mean() > 0.999, (scale, x, y)


# (system, extent, size): views of the world and of parts of it across the seam and the poles
VIEWS = [
    ('EPSG:8857', (-17243959.06, -8392927.6, 17243959.06, 8392927.6), (512, 248)),
    ('EPSG:8857', (-17243959.06, -8392927.6, -8000000, -5000000), (512, 188)),   # Antarctica at the seam
    ('EPSG:8857', (9000000, 4500000, 17243959.06, 8392927.6), (512, 242)),       # Chukotka and the seam
    ('EPSG:3031', (-3000000, -3000000, 3000000, 3000000), (400, 400)),
    ('EPSG:3031', (-500000, -2600000, 1500000, -600000), (400, 400)),            # across 180 degrees
    ('EPSG:3832', (-20037508.34, -20037508.34, 20037508.34, 20037508.34), (512, 512)),
    ('EPSG:3832', (12000000, -20037508.34, 20037508.34, -12000000), (400, 400)),  # Antarctica at the seam
    ('EPSG:3832', (13000000, 8000000, 20037508.34, 15037508.34), (400, 400)),    # Greenland cut at the seam
]


@pytest.mark.parametrize('scale', ['110m', '50m'])
@pytest.mark.parametrize('crs,extent,size', VIEWS)
def test_other_projections(world, scale, crs, extent, size, tmp_path):
    layer = world[scale][0]
    drawn, visible = draw(layer, crs, extent, *size, visible=True)
    reference = rasterize(reference_geometries(scale, crs), crs, visible, *size)
    a = agreement(drawn, reference)
    if a < AGREEMENT:
        save_pair(tmp_path / 'view.png', drawn, reference)
    assert a >= AGREEMENT, (crs, extent, a, str(tmp_path))
