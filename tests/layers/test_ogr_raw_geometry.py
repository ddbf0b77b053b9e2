"""Whole-layer reads of GeoPackage tables, FlatGeobuf files and shapefiles, whose geometries the
OGR iterator reads from the file instead of taking OGR's geometries: every feature equals what
the general path (features read by id) hands out and what OGR reads from the file, on real data
and on tables holding every kind of geometry and blob (empty, NULL, curved, 3D, big-endian, not a
GeoPackage blob at all) and shapefiles of every kind of record (rings in every order and
orientation, null shapes, deleted records, broken records and files)."""

import contextlib
import os
import shutil
import sqlite3
import struct
import subprocess

import pytest
from osgeo import gdal, ogr
from PyQt5.QtCore import QVariant

from velm._core import VlmFeatureRequest, VlmGeometry, VlmRectangle, VlmVectorLayer

ogr.UseExceptions()

HERE = os.path.dirname(os.path.abspath(__file__))
REALDATA = os.path.join(HERE, '..', 'realdata', 'data')


def wkb_of(geometry):
    return None if geometry.isNull() else bytes(geometry.asWkb())


def read(layer, request=None):
    return [(f.id(), list(f.attributes()), wkb_of(f.geometry()))
            for f in layer.getFeatures(request or VlmFeatureRequest())]


def by_id(layer, request=None):
    """The general path: every feature read by id through OGR's own geometries."""
    ids = [f.id() for f in layer.getFeatures(VlmFeatureRequest().setNoAttributes().setFlags(VlmFeatureRequest.NoGeometry))]
    request = request or VlmFeatureRequest()
    return read(layer, request.setFilterFids(ids))


def ogr_wkb(geometry, ours):
    """OGR's geometry as the layer hands it out: in the layer's dimensions, and a single part in a
    layer of its multi type wrapped in a collection of one part, others converted by OGR."""
    if geometry is None:
        return None
    if ours is not None and not ours.isNull():
        ours_type = ogr.CreateGeometryFromWkb(bytes(ours.asWkb())).GetGeometryType()
        geometry = geometry.Clone()
        geometry.Set3D(ogr.GT_HasZ(ours_type))
        geometry.SetMeasured(ogr.GT_HasM(ours_type))
        if geometry.GetGeometryType() != ours_type and ogr.GT_GetCollection(geometry.GetGeometryType()) == ours_type:
            multi = ogr.Geometry(ours_type)
            multi.AddGeometry(geometry)
            geometry = multi
        elif geometry.GetGeometryType() != ours_type:
            geometry = ogr.ForceTo(geometry, ours_type)
    return bytes(geometry.ExportToIsoWkb())


@contextlib.contextmanager
def quiet_gdal():
    """GDAL's messages about the broken records a test writes on purpose kept off the output."""
    gdal.PushErrorHandler('CPLQuietErrorHandler')
    try:
        yield
    finally:
        gdal.PopErrorHandler()


def assert_as_ogr_reads(path, name):
    layer = VlmVectorLayer('%s|layername=%s' % (path, name), name, 'ogr')
    assert layer.isValid()
    features = read(layer)
    # the general path gives the same features (in the order of their ids)
    assert sorted(features, key=lambda f: f[0]) == by_id(layer)
    ds = ogr.Open(path)
    lyr = ds.GetLayerByName(name)
    # OGR reports the blobs it cannot read, and reads the features without their geometry
    ogr.DontUseExceptions()
    gdal.PushErrorHandler('CPLQuietErrorHandler')
    try:
        peer = {f.GetFID(): f for f in lyr}
    finally:
        gdal.PopErrorHandler()
        ogr.UseExceptions()
    # in the order OGR reads them
    assert [fid for fid, _, _ in features] == list(peer)
    for f in layer.getFeatures():
        expected = ogr_wkb(peer[f.id()].GetGeometryRef(), f.geometry())
        assert wkb_of(f.geometry()) == expected, (name, f.id())
    # a rectangle covering the layer, and one over most of it (which the iterator tests itself,
    # reading the layer in order), with and without the exact test
    e = layer.extent()
    rects = [(-1e9, -1e9, 1e9, 1e9)]
    if e.width() > 0 and e.height() > 0:
        rects.append((e.xMinimum() - 1, e.yMinimum() - 1, e.xMinimum() + 0.8 * e.width(), e.yMaximum() + 1))
    for rect in rects:
        for flags in (VlmFeatureRequest.NoFlags, VlmFeatureRequest.ExactIntersect):
            request = VlmFeatureRequest().setFilterRect(VlmRectangle(*rect)).setFlags(flags)
            expected = by_id(layer, VlmFeatureRequest().setFilterRect(VlmRectangle(*rect)).setFlags(flags))
            assert sorted(read(layer, request), key=lambda f: f[0]) == expected
    return len(features)


def realdata_files(folder, driver, suffix):
    paths = []
    for source in sorted(os.listdir(REALDATA)):
        if not source.endswith(('.json', '.geojson')):
            continue
        target = str(folder / (os.path.splitext(source)[0] + suffix))
        subprocess.run([shutil.which('ogr2ogr'), '-q', '-f', driver, target, os.path.join(REALDATA, source)], check=True)
        paths.append(target)
    return paths


@pytest.mark.skipif(not shutil.which('ogr2ogr'), reason='ogr2ogr (gdal-bin) is needed')
@pytest.mark.parametrize('driver,suffix', [('GPKG', '.gpkg'), ('FlatGeobuf', ''), ('ESRI Shapefile', '')])
def test_real_data_reads_as_ogr_and_the_general_path(tmp_path, driver, suffix):
    total = 0
    for source in realdata_files(tmp_path, driver, suffix):
        # FlatGeobuf, shapefiles: a folder of one file for each layer
        paths = [source] if os.path.isfile(source) else [os.path.join(source, f) for f in sorted(os.listdir(source))
                                                         if driver != 'ESRI Shapefile' or f.endswith('.shp')]
        for path in paths:
            ds = ogr.Open(path)
            names = [ds.GetLayer(i).GetName() for i in range(ds.GetLayerCount())]
            ds = None
            for name in names:
                total += assert_as_ogr_reads(path, name)
    assert total > 1000


def gp_blob(wkb, big_endian_header=False, envelope=None, empty=False):
    flags = (0 if big_endian_header else 1) | (0x10 if empty else 0)
    env = b''
    if envelope:
        flags |= 2
        env = struct.pack('>4d' if big_endian_header else '<4d', *envelope)
    return b'GP' + bytes([0, flags]) + struct.pack('>i' if big_endian_header else '<i', 4326) + env + wkb


def write_table(path, name, geometry_type, wkts, options=(), driver='GPKG'):
    ds = ogr.GetDriverByName(driver).CreateDataSource(path) if not os.path.exists(path) else ogr.Open(path, 1)
    lyr = ds.CreateLayer(name, geom_type=geometry_type, options=list(options))
    lyr.CreateField(ogr.FieldDefn('label', ogr.OFTString))
    for i, wkt in enumerate(wkts):
        f = ogr.Feature(lyr.GetLayerDefn())
        f.SetField('label', 'f%d' % i)
        if isinstance(wkt, bytes):
            f.SetGeometry(ogr.CreateGeometryFromWkb(wkt))
        elif wkt is not None:
            f.SetGeometry(ogr.CreateGeometryFromWkt(wkt))
        lyr.CreateFeature(f)
    ds = None


MIXED = [
    'POLYGON ((0 0, 10 0, 10 10, 0 10, 0 0), (2 2, 2 4, 4 4, 4 2, 2 2))',
    'MULTIPOLYGON (((20 0, 30 0, 30 10, 20 0)), ((40 0, 50 0, 50 10, 40 0)))',
    None,
    'POLYGON EMPTY',
    'MULTIPOLYGON EMPTY',
    'POLYGON ((1 1, 2 1, 2 2, 1 1))',
    # a vertex of NaN
    struct.pack('<BIII', 1, 3, 1, 4) + struct.pack('<8d', 0, 0, float('nan'), 0, 1, 1, 0, 0),
]


def test_tables_of_every_kind_of_blob(tmp_path):
    path = str(tmp_path / 'kinds.gpkg')
    write_table(path, 'mixed', ogr.wkbUnknown, MIXED)
    write_table(path, 'lines', ogr.wkbMultiLineString,
                ['LINESTRING (0 0, 1 1, 2 0)', 'MULTILINESTRING ((0 0, 1 1), (5 5, 6 6, 7 5))', 'LINESTRING (3 3, 4 4)'])
    write_table(path, 'points', ogr.wkbPoint, ['POINT (1 2)', 'POINT EMPTY', None, 'POINT (3 4)'])
    write_table(path, 'zm', ogr.wkbUnknown,
                ['POLYGON Z ((0 0 1, 1 0 2, 1 1 3, 0 0 1))', 'MULTIPOLYGON M (((0 0 5, 1 0 6, 1 1 7, 0 0 5)))',
                 'POLYGON ((0 0, 1 0, 1 1, 0 0))'])
    write_table(path, 'linesz', ogr.wkbUnknown, ['LINESTRING Z (0 0 1, 1 1 2)', 'LINESTRING (0 0, 1 1)', 'MULTILINESTRING ZM ((0 0 1 2, 1 1 3 4))'])
    write_table(path, 'curves', ogr.wkbUnknown,
                ['CURVEPOLYGON (CIRCULARSTRING (0 0, 1 1, 2 0, 1 -1, 0 0))', 'POLYGON ((0 0, 1 0, 1 1, 0 0))',
                 'MULTISURFACE (CURVEPOLYGON (CIRCULARSTRING (5 5, 6 6, 7 5, 6 4, 5 5)))'])
    write_table(path, 'arcs', ogr.wkbUnknown,
                ['COMPOUNDCURVE ((0 0, 1 1), CIRCULARSTRING (1 1, 2 2, 3 1))', 'LINESTRING (0 0, 1 1)', 'CIRCULARSTRING (0 0, 1 1, 2 0)'])
    # (without the spatial index, whose triggers need functions of OGR's)
    write_table(path, 'blobs', ogr.wkbUnknown, ['POLYGON ((0 0, 1 0, 1 1, 0 0))'] * 7, ['SPATIAL_INDEX=NO'])
    # blobs that ogr2ogr does not write: big-endian WKB and header, an envelope, the empty flag
    # on a non-empty body, a blob of another format, text in the geometry column; ids not in
    # the order the rows were written, with gaps
    db = sqlite3.connect(path)
    square_xdr = struct.pack('>BII', 0, 3, 1) + struct.pack('>I', 4) + struct.pack('>8d', 0, 0, 5, 0, 5, 5, 0, 0)
    square_ndr = struct.pack('<BII', 1, 3, 1) + struct.pack('<I', 4) + struct.pack('<8d', 0, 0, 5, 0, 5, 5, 0, 0)
    blobs = [gp_blob(square_xdr, big_endian_header=True), gp_blob(square_ndr, envelope=(0, 5, 0, 5)),
             gp_blob(square_ndr, empty=True), b'XY' + square_ndr, gp_blob(square_ndr[:20]), 'POLYGON ((0 0, 1 0, 1 1, 0 0))']
    for fid, blob in enumerate(blobs, start=1):
        db.execute('UPDATE blobs SET geom = ? WHERE fid = ?', (blob, fid))
    db.execute('UPDATE blobs SET fid = 100 WHERE fid = 2')
    db.execute('DELETE FROM blobs WHERE fid = 4')
    db.commit()
    db.close()
    counts = {name: assert_as_ogr_reads(path, name) for name in ('mixed', 'lines', 'points', 'zm', 'linesz', 'curves', 'arcs', 'blobs')}
    assert counts == {'mixed': 7, 'lines': 3, 'points': 4, 'zm': 3, 'linesz': 3, 'curves': 3, 'arcs': 3, 'blobs': 6}


@pytest.mark.parametrize('declared,wkts', [
    (ogr.wkbUnknown, MIXED),
    (ogr.wkbMultiPolygon, ['MULTIPOLYGON (((0 0, 10 0, 10 10, 0 10, 0 0), (2 2, 2 4, 4 4, 4 2, 2 2)))', None,
                           'MULTIPOLYGON (((0 0, 1 0, 1 1, 0 0)), ((5 5, 6 5, 6 6, 5 5), (5.1 5.1, 5.2 5.1, 5.2 5.2, 5.1 5.1)))']),
    (ogr.wkbPolygon, ['POLYGON ((0 0, 1 0, 1 1, 0 0))', 'POLYGON ((0 0, 10 0, 10 10, 0 0), (1 1, 2 1, 2 2, 1 1))']),
    (ogr.wkbLineString, ['LINESTRING (0 0, 1 1, 2 0)', 'LINESTRING (3 3, 4 4)']),
    (ogr.wkbMultiLineString, ['MULTILINESTRING ((0 0, 1 1, 2 0))', 'MULTILINESTRING ((0 0, 1 1), (5 5, 6 6, 7 5))', None]),
    (ogr.wkbUnknown, ['LINESTRING (0 0, 1 1)', 'MULTILINESTRING ((0 0, 1 1), (5 5, 6 6, 7 5))']),
    (ogr.wkbPolygon25D, ['POLYGON Z ((0 0 1, 1 0 2, 1 1 3, 0 0 1))', 'POLYGON Z ((0 0 0, 1 0 0, 1 1 0, 0 0 0))']),
    (ogr.wkbMultiPoint, ['MULTIPOINT ((0 0), (1 1))', 'MULTIPOINT ((2 2))']),
    (ogr.wkbUnknown, ['POINT (1 1)', 'POINT (2 3)']),
])
def test_flatgeobuf_files_of_every_kind(tmp_path, declared, wkts):
    path = str(tmp_path / 't.fgb')
    write_table(path, 't', declared, wkts, driver='FlatGeobuf')
    with quiet_gdal():
        count = assert_as_ogr_reads(path, 't')
    assert count > 0


def test_a_view_and_a_subset_read_as_the_general_path(tmp_path):
    path = str(tmp_path / 'view.gpkg')
    write_table(path, 't', ogr.wkbUnknown, MIXED)
    ds = ogr.Open(path, 1)
    ds.ExecuteSQL("CREATE VIEW v AS SELECT fid AS fid, geom AS geom, label FROM t ORDER BY fid DESC")
    ds.ExecuteSQL("INSERT INTO gpkg_contents (table_name, identifier, data_type, srs_id) VALUES ('v', 'v', 'features', 0)")
    ds.ExecuteSQL("INSERT INTO gpkg_geometry_columns (table_name, column_name, geometry_type_name, srs_id, z, m) "
                  "VALUES ('v', 'geom', 'GEOMETRY', 0, 0, 0)")
    ds = None
    assert assert_as_ogr_reads(path, 'v') == len(MIXED)
    layer = VlmVectorLayer(path + '|layername=t', 't', 'ogr')
    assert layer.setSubsetString("label <> 'f0'")
    features = read(layer)
    assert [fid for fid, _, _ in features] == [2, 3, 4, 5, 6, 7]
    assert features == by_id(layer)


@pytest.mark.parametrize('suffix', ['.gpkg', '.fgb'])
def test_a_read_started_again_and_two_reads_at_once(tmp_path, suffix):
    path = str(tmp_path / 'again.gpkg')
    write_table(path, 't', ogr.wkbUnknown, MIXED * 3)
    if suffix == '.fgb':
        gpkg, path = path, str(tmp_path / 't.fgb')
        subprocess.run([shutil.which('ogr2ogr'), '-q', '-f', 'FlatGeobuf', path, gpkg, 't'], check=True)
    layer = VlmVectorLayer(path + '|layername=t', 't', 'ogr')
    expected = by_id(layer)
    it = layer.getFeatures()
    first = [next(it) for _ in range(4)]
    other = read(layer)
    assert it.rewind()
    again = [(f.id(), list(f.attributes()), wkb_of(f.geometry())) for f in it]
    assert again == expected == other
    assert [f.id() for f in first] == [fid for fid, _, _ in expected[:4]]


def test_edits_are_seen_by_the_next_read(tmp_path):
    path = str(tmp_path / 'edits.gpkg')
    write_table(path, 't', ogr.wkbUnknown, MIXED)
    layer = VlmVectorLayer(path + '|layername=t', 't', 'ogr')
    before = read(layer)
    assert layer.startEditing()
    assert layer.changeGeometry(1, VlmGeometry.fromWkt('POLYGON ((7 7, 8 7, 8 8, 7 7))'))
    assert layer.commitChanges()
    after = read(layer)
    assert after == by_id(layer)
    assert after[0][2] != before[0][2]
    changed = VlmGeometry()
    changed.fromWkb(after[0][2])
    assert changed.asWkt() in ('MultiPolygon (((7 7, 8 7, 8 8, 7 7)))', 'Polygon ((7 7, 8 7, 8 8, 7 7))')


def clockwise(ring):
    return ring[::-1]


SQUARE = [(0, 0), (0, 10), (10, 10), (10, 0), (0, 0)]  # clockwise, as shapefiles store outer rings
SMALL = [(20, 0), (20, 1), (21, 1), (21, 0), (20, 0)]
INNER = [(40, 0), (40, 2), (42, 2), (42, 0), (40, 0)]
HOLE = [(2, 2), (4, 2), (4, 4), (2, 4), (2, 2)]  # counter-clockwise
HOLE2 = [(6, 6), (8, 6), (8, 8), (6, 8), (6, 6)]
BIG = [(30, 0), (30, 50), (80, 50), (80, 0), (30, 0)]


def shp_record(shape_type, parts):
    if parts is None:
        return struct.pack('<i', 0)
    points = [p for part in parts for p in part]
    xs, ys = [p[0] for p in points] or [0], [p[1] for p in points] or [0]
    starts, n = [], 0
    for part in parts:
        starts.append(n)
        n += len(part)
    return (struct.pack('<i4d2i', shape_type, min(xs), min(ys), max(xs), max(ys), len(parts), len(points))
            + struct.pack('<%di' % len(parts), *starts) + b''.join(struct.pack('<2d', *p) for p in points))


def write_shapefile(path, shape_type, records, raw=None):
    """A shapefile of \a records (None for a null shape, else a list of parts, each a list of
    points) written byte by byte, so that the rings keep the order and orientation given; \a raw
    replaces the content of some records."""
    ogr_type = {3: ogr.wkbLineString, 5: ogr.wkbPolygon, 1: ogr.wkbPoint, 15: ogr.wkbPolygon25D}[shape_type]
    ds = ogr.GetDriverByName('ESRI Shapefile').CreateDataSource(path)
    lyr = ds.CreateLayer('t', geom_type=ogr_type)
    lyr.CreateField(ogr.FieldDefn('label', ogr.OFTString))
    for i in range(len(records)):
        f = ogr.Feature(lyr.GetLayerDefn())
        f.SetField('label', 'f%d' % i)
        lyr.CreateFeature(f)
    ds = None
    contents = [(raw or {}).get(i) or shp_record(shape_type, parts) for i, parts in enumerate(records)]
    body, index, offset = b'', b'', 100
    for i, content in enumerate(contents):
        body += struct.pack('>2i', i + 1, len(content) // 2) + content
        index += struct.pack('>2i', offset // 2, len(content) // 2)
        offset += 8 + len(content)

    points = [p for parts in records if parts for part in parts for p in part] or [(0, 0)]
    bounds = (min(p[0] for p in points), min(p[1] for p in points), max(p[0] for p in points), max(p[1] for p in points))

    def header(length):
        return struct.pack('>7i', 9994, 0, 0, 0, 0, 0, length // 2) + struct.pack('<2i4d4d', 1000, shape_type, *bounds, 0, 0, 0, 0)
    base = os.path.splitext(path)[0]
    with open(base + '.shp', 'wb') as f:
        f.write(header(100 + len(body)) + body)
    with open(base + '.shx', 'wb') as f:
        f.write(header(100 + len(index)) + index)


def mark_deleted(path, records):
    with open(os.path.splitext(path)[0] + '.dbf', 'r+b') as f:
        head = f.read(12)
        header_size, record_size = struct.unpack('<HH', head[8:12])
        for i in records:
            f.seek(header_size + i * record_size)
            f.write(b'*')


POLYGON_RECORDS = [
    [SQUARE],                               # one ring
    [clockwise(SQUARE)],                    # one ring, counter-clockwise
    [SMALL, SQUARE],                        # outer rings only: a polygon each, in the record's order
    [BIG, INNER],                           # an outer ring inside another (both clockwise)
    [SQUARE, HOLE, HOLE2],                  # one outer ring and its holes
    [HOLE, SQUARE],                         # the hole first
    [SQUARE, HOLE, BIG, [(50, 10), (60, 10), (60, 20), (50, 20), (50, 10)]],  # two outers with holes
    [clockwise(SQUARE), clockwise(SMALL)],  # two counter-clockwise rings
    None,                                   # null shape
    [SQUARE[:-1]],                          # a ring not closed
    [SQUARE, [(1, 1), (2, 2), (3, 3), (1, 1)]],  # a ring of no area
    [SQUARE, [(2, 2), (4, 2), (4, 4), (2, 4), (2, 2)][::-1], [(9, 9), (9, 9.000001), (9.000001, 9), (9, 9)]],
    [SQUARE, SQUARE],                       # the same ring twice
    [SMALL, SQUARE, BIG],                   # three outer rings
]


@pytest.mark.parametrize('deleted', [(), (0, 4, 8)])
def test_shapefile_polygons_of_every_kind_of_record(tmp_path, deleted):
    path = str(tmp_path / 't.shp')
    write_shapefile(path, 5, POLYGON_RECORDS)
    mark_deleted(path, deleted)
    with quiet_gdal():
        count = assert_as_ogr_reads(path, 't')
    assert count == len(POLYGON_RECORDS) - len(deleted)
    # the rings made into polygons as OGR does
    layer = VlmVectorLayer(path, 't', 'ogr')
    wkts = {f.id(): f.geometry().asWkt() for f in layer.getFeatures()}
    if 2 not in deleted:
        assert wkts[2] == ('MultiPolygon (((20 0, 20 1, 21 1, 21 0, 20 0)), ((0 0, 0 10, 10 10, 10 0, 0 0)))')
    if 4 not in deleted:
        assert wkts[4] == ('MultiPolygon (((0 0, 0 10, 10 10, 10 0, 0 0), (2 2, 4 2, 4 4, 2 4, 2 2), (6 6, 8 6, 8 8, 6 8, 6 6)))')
    assert wkts.get(8, '') == ''


def broken_records():
    square = shp_record(5, [SQUARE, HOLE])
    starts_at_one = square[:44] + struct.pack('<2i', 1, 5) + square[52:]
    decreasing = square[:44] + struct.pack('<2i', 0, 0) + square[52:]
    too_many_points = square[:40] + struct.pack('<i', 1000) + square[44:]
    negative_parts = square[:36] + struct.pack('<i', -1) + square[40:]
    other_type = shp_record(3, [SQUARE])
    short = square[:30]
    return {1: starts_at_one, 2: decreasing, 3: too_many_points, 4: negative_parts, 5: other_type, 6: short}


@pytest.mark.parametrize('case', ['records', 'short shp', 'short shp and header', 'long shx', 'lines', 'points', 'polygon z'])
def test_shapefiles_broken_or_not_read_directly(tmp_path, case):
    path = str(tmp_path / 't.shp')
    base = os.path.splitext(path)[0]
    if case == 'lines':
        write_shapefile(path, 3, [[[(0, 0), (1, 1)]], [[(0, 0), (1, 1)], [(5, 5), (6, 6), (7, 5)]], None, [[(3, 3)]],
                                  [[(0, 0), (1, 1)], [(2, 2)]], [[(0, 0), (1, 1), (0, 0)]]])
    elif case == 'points':
        write_shapefile(path, 1, [None], raw={0: struct.pack('<i2d', 1, 1, 2)})
    elif case == 'polygon z':
        write_shapefile(path, 15, [None], raw={0: shp_record(5, [SQUARE])[:4].replace(struct.pack('<i', 5), struct.pack('<i', 15))
                                              + shp_record(5, [SQUARE])[4:] + struct.pack('<2d5d', 0, 1, 0, 0, 1, 1, 0)})
    else:
        records = [[SQUARE, HOLE]] * 8
        write_shapefile(path, 5, records, raw=broken_records() if case == 'records' else None)
        if case.startswith('short shp'):
            size = os.path.getsize(base + '.shp')
            with open(base + '.shp', 'r+b') as f:
                f.truncate(size - 40)
                if case == 'short shp and header':
                    f.seek(24)
                    f.write(struct.pack('>i', (size - 40) // 2))
        elif case == 'long shx':
            # the index names a record more than the table holds
            with open(base + '.shx', 'r+b') as f:
                f.seek(0, 2)
                f.write(struct.pack('>2i', 50, 10))
                f.seek(24)
                f.write(struct.pack('>i', os.path.getsize(base + '.shx') // 2))
    with quiet_gdal():
        count = assert_as_ogr_reads(path, 't')
    assert count > 0


def test_shapefile_read_again_after_a_commit(tmp_path):
    path = str(tmp_path / 't.shp')
    write_shapefile(path, 5, POLYGON_RECORDS)
    layer = VlmVectorLayer(path, 't', 'ogr')
    before = read(layer)
    assert layer.startEditing()
    assert layer.changeGeometry(0, VlmGeometry.fromWkt('POLYGON ((7 7, 7 8, 8 8, 7 7))'))
    assert layer.deleteFeature(3)
    assert layer.commitChanges()
    after = read(layer)
    assert after == by_id(layer)
    assert after[0][2] != before[0][2]
    assert assert_as_ogr_reads(path, 't') == len(after)


def test_shapefile_replaced_under_an_open_layer(tmp_path):
    """Files moved in place of an open layer's (as a commit writing a staged copy does) are not
    mixed with the geometries of the files OGR holds open: every read agrees with the general path."""
    path = str(tmp_path / 't.shp')
    write_shapefile(path, 5, POLYGON_RECORDS)
    layer = VlmVectorLayer(path, 't', 'ogr')
    before = read(layer)
    staged = tmp_path / 'staged'
    staged.mkdir()
    moved = [[[(x + 100, y) for x, y in part] for part in parts] if parts else parts for parts in POLYGON_RECORDS]
    write_shapefile(str(staged / 't.shp'), 5, moved)
    for suffix in ('.shp', '.shx', '.dbf'):
        os.replace(str(staged / ('t' + suffix)), str(tmp_path / ('t' + suffix)))
    after = read(layer)
    assert after == by_id(layer)
    assert [fid for fid, _, _ in after] == [fid for fid, _, _ in before]


@pytest.mark.parametrize('method', ['SKIP', 'ONLY_CCW', 'CCW_INNER_JUST_AFTER_CW_OUTER', 'DEFAULT'])
def test_shapefile_rings_organised_as_configured(tmp_path, method):
    path = str(tmp_path / 't.shp')
    write_shapefile(path, 5, POLYGON_RECORDS)
    gdal.SetConfigOption('OGR_ORGANIZE_POLYGONS', method)
    try:
        with quiet_gdal():
            assert assert_as_ogr_reads(path, 't') == len(POLYGON_RECORDS)
    finally:
        gdal.SetConfigOption('OGR_ORGANIZE_POLYGONS', None)


@pytest.mark.parametrize('suffix', ['.gpkg', '.fgb'])
def test_parts_kept_from_a_read_outlive_its_features(tmp_path, suffix):
    # the iterator's geometries are its own until Python reaches into them: a ring or part
    # taken from one stays valid after the feature, the iterator and the layer are gone, and a
    # geometry changed through Python is measured as changed
    path = str(tmp_path / 'parts.gpkg')
    write_table(path, 't', ogr.wkbMultiPolygon, [MIXED[1], 'MULTIPOLYGON (' + MIXED[0][len('POLYGON '):] + ')'])
    if suffix == '.fgb':
        gpkg, path = path, str(tmp_path / 't.fgb')
        subprocess.run([shutil.which('ogr2ogr'), '-q', '-f', 'FlatGeobuf', path, gpkg, 't'], check=True)
    layer = VlmVectorLayer(path + '|layername=t', 't', 'ogr')
    it = layer.getFeatures()
    first, second = next(it), next(it)
    part = first.geometry().constGet().geometryN(1)
    ring = second.geometry().constGet().geometryN(0).interiorRing(0)
    changed = second.geometry()
    assert changed.intersects(VlmGeometry.fromWkt('POINT (3 3)')) is False
    changed.get().geometryN(0).removeInteriorRing(0)
    assert changed.intersects(VlmGeometry.fromWkt('POINT (3 3)')) is True
    del first, second, it, layer
    assert part.asWkt() == 'Polygon ((40 0, 50 0, 50 10, 40 0))'
    assert ring.asWkt() == 'LineString (2 2, 2 4, 4 4, 4 2, 2 2)'


FIELD_TYPES = [
    ('i', ogr.OFTInteger, ogr.OFSTNone), ('b', ogr.OFTInteger, ogr.OFSTBoolean), ('s16', ogr.OFTInteger, ogr.OFSTInt16),
    ('i64', ogr.OFTInteger64, ogr.OFSTNone), ('r', ogr.OFTReal, ogr.OFSTNone), ('f32', ogr.OFTReal, ogr.OFSTFloat32),
    ('s', ogr.OFTString, ogr.OFSTNone), ('j', ogr.OFTString, ogr.OFSTJSON), ('d', ogr.OFTDate, ogr.OFSTNone),
    ('dt', ogr.OFTDateTime, ogr.OFSTNone), ('bin', ogr.OFTBinary, ogr.OFSTNone), ('a "q" ü', ogr.OFTString, ogr.OFSTNone),
]
# Rows of each field's column, SQLite's own typing allowing any value in any column: NULLs,
# values beyond a field's width, text in numeric columns and numbers and blobs in text ones,
# texts beyond ASCII, a NUL inside a text, booleans other than 0 and 1
ROWS = [
    (None,) * 12,
    (7, 1, -5, 2 ** 40, 0.1, 1.5, 'Zürich — 東京', '{"a": [1, 2]}', '2024-02-29', '2024-02-29T12:34:56.789Z', b'\x00\x01', 'x'),
    (2 ** 40 + 7, 5, 100000, '12abc', '3.5x', 1e300, 12345678901234567, 'ab\x00cd', '1999-12-31', '2000-01-01T00:00:00+02:00', b'',
     None),
    ('77', -3, -40000, 2.7, 'nan', 7, 0.25, b'x\x00y', None, None, 'text', 'ß'),
    (2.9, 0, 0, -(2 ** 63), -0.0, None, '', 'é', '2024-01-01', '2024-01-01 10:00:00', None, ''),
]


def test_attributes_read_beside_the_geometry_as_ogr_reads_them(tmp_path):
    path = str(tmp_path / 'fields.gpkg')
    ds = ogr.GetDriverByName('GPKG').CreateDataSource(path)
    # (an id column and a field whose names need quoting)
    lyr = ds.CreateLayer('t', geom_type=ogr.wkbPolygon, options=['SPATIAL_INDEX=NO', 'FID=the "id"'])
    for name, field_type, sub_type in FIELD_TYPES:
        fd = ogr.FieldDefn(name, field_type)
        fd.SetSubType(sub_type)
        lyr.CreateField(fd)
    ds = None
    db = sqlite3.connect(path)
    square = gp_blob(struct.pack('<BII', 1, 3, 1) + struct.pack('<I', 4) + struct.pack('<8d', 0, 0, 5, 0, 5, 5, 0, 0))
    names = [name for name, _, _ in FIELD_TYPES]
    columns = ', '.join('"%s"' % name.replace('"', '""') for name in ['the "id"', 'geom'] + names)
    for fid, row in zip((3, 1, 8, 2, 5), ROWS):
        db.execute('INSERT INTO t (%s) VALUES (%s)' % (columns, ', '.join('?' * (len(names) + 2))), (fid, square, *row))
    db.commit()
    db.close()
    ds = ogr.Open(path)
    peer = {}
    for f in ds.GetLayer(0):
        peer[f.GetFID()] = [None if f.IsFieldNull(i) else f.GetField(i) for i in range(len(names))]
    ds = None
    layer = VlmVectorLayer(path + '|layername=t', 't', 'ogr')
    exact = [names.index(n) for n in ('i', 'b', 's16', 'i64', 'r', 'f32', 's', 'j', 'a "q" ü')]
    for subset in (None, exact, [names.index('s'), names.index('d')], [names.index('b'), names.index('i64')], []):
        request = VlmFeatureRequest()
        if subset is not None:
            request.setSubsetOfAttributes(subset)
        features = read(layer, request)
        assert [fid for fid, _, _ in features] == [1, 2, 3, 5, 8]
        # the general path (OGR's features, read by id) hands out the same values
        request = VlmFeatureRequest()
        if subset is not None:
            request.setSubsetOfAttributes(subset)
        assert features == by_id(layer, request)
        for fid, attributes, _ in features:
            for i in (range(len(names)) if subset is None else subset):
                if names[i] in ('d', 'dt'):
                    continue
                expected = peer[fid][i]
                if names[i] == 'bin' and expected is not None:
                    expected = bytes.fromhex(expected) if isinstance(expected, str) else bytes(expected)
                value = attributes[i]
                if isinstance(value, QVariant):
                    # NULL: a null value of the field's type
                    assert value.isNull() and expected is None, (fid, names[i], expected)
                    continue
                if names[i] == 'bin':
                    # a NULL blob comes to Python as an empty one
                    value, expected = bytes(value), b'' if expected is None else expected
                assert value == expected and type(value) is type(expected), (fid, names[i], value, expected)
