"""GeoPackage and SQLite tables that declare single geometries (POINT, LINESTRING, POLYGON) and
hold multi-part ones as well, as ogr2ogr writes them with its defaults from a shapefile (whose
records may have several parts whatever its header says). The layer is of the multi type and
hands out every part; its export to GeoPackage, GeoJSON and shapefile, a processing run into a
file and a commit of a moved multi-part feature keep every part. The files are made by ogr2ogr from the counties and states
of tests/realdata and are read back with osgeo.ogr: parts, areas, lengths and points are OGR's."""

import json
import os
import shutil

import pytest
from osgeo import gdal, ogr

from gdaltools import ogr2ogr
from velm._core import (VlmFeature, VlmProcessingContext, VlmProcessingFeatureBasedAlgorithm, VlmProcessingFeedback,
                        VlmVectorFileWriter, VlmVectorLayer, VlmWkbTypes)

ogr.UseExceptions()

DATA = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), 'realdata', 'data')
COUNTIES = os.path.join(DATA, 'counties-10m.json')
STATES = os.path.join(DATA, 'states-10m.json')

# declared kind: (the layer's type, a feature of several parts, a feature of one part)
KINDS = {
    'Point': (VlmWkbTypes.MultiPoint, 'Dare', 'Wake'),
    'LineString': (VlmWkbTypes.MultiLineString, 'North Carolina', 'Colorado'),
    'Polygon': (VlmWkbTypes.MultiPolygon, 'Dare', 'Wake'),
}
FORMATS = {'GPKG': ('GPKG', 'gpkg'), 'SQLite': ('SQLite', 'sqlite')}
OUTPUTS = {'GPKG': 'out.gpkg', 'GeoJSON': 'out.geojson', 'ESRI Shapefile': 'out.shp'}
DECLARED = {'Point': ogr.wkbPoint, 'LineString': ogr.wkbLineString, 'Polygon': ogr.wkbPolygon}


def part_count(g):
    return g.GetGeometryCount() if ogr.GT_IsSubClassOf(g.GetGeometryType(), ogr.wkbGeometryCollection) else 1


def points_of(g):
    if ogr.GT_Flatten(g.GetGeometryType()) == ogr.wkbPoint:
        return [(g.GetX(), g.GetY())]
    return [p for i in range(g.GetGeometryCount()) for p in points_of(g.GetGeometryRef(i))]


def summary(g, dx=0.0, dy=0.0):
    """What must survive: the parts, the area, the length and the points (moved back by dx, dy)."""
    family = ogr.GT_Flatten(g.GetGeometryType())
    parts = part_count(g)
    if family in (ogr.wkbPoint, ogr.wkbMultiPoint):
        return parts, sorted((round(x - dx, 6), round(y - dy, 6)) for x, y in points_of(g))
    if family in (ogr.wkbLineString, ogr.wkbMultiLineString):
        return parts, round(g.Length(), 7)
    return parts, round(g.GetArea(), 7)


def ogr_summaries(path, dx=0.0, dy=0.0):
    ds = ogr.Open(path)
    lyr = ds.GetLayer(0)
    out = {f.GetField('name'): summary(f.GetGeometryRef(), dx, dy) for f in lyr}
    ds = None
    return out


def ogr_types(path):
    ds = ogr.Open(path)
    out = {f.GetField('name'): f.GetGeometryRef().GetGeometryType() for f in ds.GetLayer(0)}
    ds = None
    return out


def shapefile_of(folder, kind):
    """A shapefile made by ogr2ogr whose header declares the kind, and whose records (points: the
    features of a GeoJSON file) have several parts for some features."""
    if kind == 'Polygon':
        path = os.path.join(folder, 'nc.shp')
        ogr2ogr('-a_srs', 'EPSG:4326', '-where', "id LIKE '37%'", path, COUNTIES, 'counties')
    elif kind == 'LineString':
        path = os.path.join(folder, 'outlines.shp')
        ogr2ogr('-a_srs', 'EPSG:4326', '-nlt', 'MULTILINESTRING', path, STATES, 'states')
    else:
        # a shapefile cannot hold points and multi-points in one layer: one point a part of each
        # county, in a GeoJSON file
        counties = shapefile_of(folder, 'Polygon')
        ds = ogr.Open(counties)
        features = []
        for f in ds.GetLayer(0):
            g = f.GetGeometryRef()
            parts = [g.GetGeometryRef(i) for i in range(g.GetGeometryCount())] if part_count(g) > 1 else [g]
            coords = [[round(p.Centroid().GetX(), 6), round(p.Centroid().GetY(), 6)] for p in parts]
            geometry = ({'type': 'Point', 'coordinates': coords[0]} if len(coords) == 1
                        else {'type': 'MultiPoint', 'coordinates': coords})
            features.append({'type': 'Feature', 'properties': {'name': f.GetField('name')}, 'geometry': geometry})
        ds = None
        path = os.path.join(folder, 'points.geojson')
        with open(path, 'w') as out:
            json.dump({'type': 'FeatureCollection', 'features': features}, out)
    return path


@pytest.fixture(scope='module')
def sources(tmp_path_factory):
    """kind -> format -> the file ogr2ogr made with its defaults (points: -nlt POINT)."""
    made = {}
    for kind in KINDS:
        folder = str(tmp_path_factory.mktemp(kind))
        src = shapefile_of(folder, kind)
        made[kind] = {}
        for fmt, (driver, ext) in FORMATS.items():
            path = os.path.join(folder, 'data.' + ext)
            args = ['-nlt', 'POINT'] if kind == 'Point' else []
            ogr2ogr('-f', driver, *args, path, src)
            made[kind][fmt] = path
    return made


def copy_of(sources, kind, fmt, tmp_path):
    path = str(tmp_path / os.path.basename(sources[kind][fmt]))
    shutil.copy(sources[kind][fmt], path)
    return path


def check_setting(path, kind):
    """The file is what the issue is about: declared single, holding multi-part features."""
    ds = ogr.Open(path)
    lyr = ds.GetLayer(0)
    assert lyr.GetGeomType() == DECLARED[kind]
    multi = [f.GetField('name') for f in lyr if part_count(f.GetGeometryRef()) > 1]
    ds = None
    assert KINDS[kind][1] in multi


@pytest.mark.parametrize('fmt', FORMATS)
@pytest.mark.parametrize('kind', KINDS)
def test_layer_hands_out_every_part_in_its_type(sources, kind, fmt):
    path = sources[kind][fmt]
    check_setting(path, kind)
    layer = VlmVectorLayer(path, 'l')
    assert layer.isValid(), layer.error().summary()
    assert layer.wkbType() == KINDS[kind][0]
    assert layer.dataProvider().subLayers()[0].split(layer.dataProvider().SUBLAYER_SEPARATOR)[3] == \
        VlmWkbTypes.displayString(KINDS[kind][0])
    ours = {}
    for f in layer.getFeatures():
        g = f.geometry()
        assert g.wkbType() == layer.wkbType(), f['name']
        ours[f['name']] = summary(ogr.CreateGeometryFromWkb(bytes(g.asWkb())))
    assert ours == ogr_summaries(path)


@pytest.mark.parametrize('driver', OUTPUTS)
@pytest.mark.parametrize('fmt', FORMATS)
@pytest.mark.parametrize('kind', KINDS)
def test_writer_writes_every_part(sources, kind, fmt, driver, tmp_path):
    path = sources[kind][fmt]
    layer = VlmVectorLayer(path, 'l')
    out = str(tmp_path / OUTPUTS[driver])
    assert VlmVectorFileWriter.writeAsVectorFormat(layer, out, 'UTF-8', driverName=driver) == \
        (VlmVectorFileWriter.NoError, '')
    # a shapefile's rings are read by their orientation, as the format defines them (clockwise
    # outer rings, counter-clockwise holes), not by OGR's guess from how they nest
    gdal.SetConfigOption('OGR_ORGANIZE_POLYGONS', 'ONLY_CCW')
    try:
        written = ogr_summaries(out)
    finally:
        gdal.SetConfigOption('OGR_ORGANIZE_POLYGONS', None)
    assert written == ogr_summaries(path)


class Copy(VlmProcessingFeatureBasedAlgorithm):
    def name(self):
        return 'copy'

    def displayName(self):
        return 'Copy'

    def createInstance(self):
        return Copy()

    def outputName(self):
        return 'Copied'

    def processFeature(self, feature, context, feedback):
        return [VlmFeature(feature)]


@pytest.mark.parametrize('fmt', FORMATS)
@pytest.mark.parametrize('kind', KINDS)
def test_processing_file_sink_writes_every_part(sources, kind, fmt, tmp_path, excepthook):
    path = sources[kind][fmt]
    layer = VlmVectorLayer(path, 'l')
    context = VlmProcessingContext()
    context.temporaryLayerStore().addMapLayer(layer)
    out = str(tmp_path / 'copied.gpkg')
    results, ok = Copy().run({'INPUT': layer.id(), 'OUTPUT': out}, context, VlmProcessingFeedback())
    assert ok and results['OUTPUT'] == out
    assert ogr_summaries(out) == ogr_summaries(path)


@pytest.mark.parametrize('fmt', FORMATS)
@pytest.mark.parametrize('kind', KINDS)
def test_commit_of_a_moved_multi_part_feature_writes_every_part(sources, kind, fmt, tmp_path):
    path = copy_of(sources, kind, fmt, tmp_path)
    before = ogr_summaries(path)
    before_types = ogr_types(path)
    _, several, one = KINDS[kind]
    layer = VlmVectorLayer(path, 'l')
    fids = {f['name']: f.id() for f in layer.getFeatures()}
    dx, dy = 0.5, 0.25
    assert layer.startEditing()
    for name in (several, one):
        assert layer.translateFeature(fids[name], dx, dy) == 0
    assert layer.commitChanges(), layer.commitErrors()
    moved = ogr_summaries(path, dx, dy)
    assert moved[several] == before[several] and moved[one] == before[one]
    assert part_count_in(path, several) > 1
    # the others are untouched, and the single-part feature keeps the declared form in the file
    after = ogr_summaries(path)
    assert {k: v for k, v in after.items() if k not in (several, one)} == \
        {k: v for k, v in before.items() if k not in (several, one)}
    assert ogr_types(path)[one] == before_types[one] == DECLARED[kind]
    # and the layer reads them back whole, in its type
    layer = VlmVectorLayer(path, 'l')
    assert layer.wkbType() == KINDS[kind][0]
    for f in layer.getFeatures():
        if f['name'] in (several, one):
            assert f.geometry().wkbType() == layer.wkbType()
            assert summary(ogr.CreateGeometryFromWkb(bytes(f.geometry().asWkb())), dx, dy) == before[f['name']]


def part_count_in(path, name):
    ds = ogr.Open(path)
    counts = [part_count(f.GetGeometryRef()) for f in ds.GetLayer(0) if f.GetField('name') == name]
    ds = None
    return counts[0]


@pytest.mark.parametrize('fmt', FORMATS)
def test_a_multi_part_feature_written_after_the_layer_opened_is_handed_out_whole(sources, fmt, tmp_path):
    """The layer opened on single polygons only (the declared type); another program then adds
    a county of several parts: it is handed out whole, never as one polygon whose other parts
    are holes, and the writer refuses it into the layer's single type rather than merge it."""
    driver, ext = FORMATS[fmt]
    path = str(tmp_path / ('single.' + ext))
    ogr2ogr('-f', driver, '-where', "name <> 'Dare' AND name <> 'Hyde'", path, sources['Polygon'][fmt])
    layer = VlmVectorLayer(path, 'l')
    assert layer.wkbType() == VlmWkbTypes.Polygon
    ds = ogr.Open(sources['Polygon'][fmt])
    dare = next(f.GetGeometryRef().Clone() for f in ds.GetLayer(0) if f.GetField('name') == 'Dare')
    ds = None
    ds = ogr.Open(path, 1)
    lyr = ds.GetLayer(0)
    f = ogr.Feature(lyr.GetLayerDefn())
    f.SetField('name', 'Dare')
    f.SetGeometry(dare)
    lyr.CreateFeature(f)
    ds = None
    got = [f.geometry() for f in layer.getFeatures() if f['name'] == 'Dare']
    assert len(got) == 1
    assert summary(ogr.CreateGeometryFromWkb(bytes(got[0].asWkb()))) == summary(dare)
    err, message = VlmVectorFileWriter.writeAsVectorFormat(layer, str(tmp_path / 'out.gpkg'), 'UTF-8', driverName='GPKG')
    assert err != VlmVectorFileWriter.NoError and 'MultiPolygon' in message.replace(' ', ''), message


@pytest.mark.parametrize('options,where,expected', [
    # geometries as WKT text in a table declared POLYGON
    (['-lco', 'FORMAT=WKT'], None, VlmWkbTypes.MultiPolygon),
    (['-lco', 'FORMAT=WKT'], "name NOT IN ('Dare', 'Hyde')", VlmWkbTypes.Polygon),
    # SpatiaLite blobs (a SpatiaLite table takes only its declared type)
    (['-dsco', 'SPATIALITE=YES'], "name NOT IN ('Dare', 'Hyde')", VlmWkbTypes.Polygon),
    (['-dsco', 'SPATIALITE=YES', '-nlt', 'MULTIPOLYGON'], None, VlmWkbTypes.MultiPolygon),
])
def test_sqlite_geometry_forms(sources, tmp_path, options, where, expected):
    path = str(tmp_path / 'forms.sqlite')
    ogr2ogr('-f', 'SQLite', *options, *(['-where', where] if where else []), path, sources['Polygon']['GPKG'])
    layer = VlmVectorLayer(path, 'l')
    assert layer.isValid() and layer.wkbType() == expected
    ours = {f['name']: summary(ogr.CreateGeometryFromWkb(bytes(f.geometry().asWkb()))) for f in layer.getFeatures()}
    assert ours == ogr_summaries(path)
