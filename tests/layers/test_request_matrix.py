"""Feature requests in combination, as a generated matrix: every format the suite writes
(shapefile, FlatGeobuf, GeoPackage, GeoJSON, SQLite, CSV, memory) x the layer's filter (none, a
subset string, a subset given in the URI) x the layer's state (clean, edited, with a join, with
an expression field, or its provider asked directly) x the attributes asked for (all, some
without the filter's columns, none) x geometry or none x the request's own filter (ids, one id,
a rectangle, an exact rectangle, ids with a rectangle, an exact rectangle of another system, an
expression, a limit, an order).

Each cell is compared with what the file itself answers: osgeo.ogr reads the features and
applies the subset string (its SetAttributeFilter on the same file), shapely tests the
rectangles and pyproj brings the geometries into the other system. The summaries of a clean
layer are compared with the features the same layer hands out.

A failing test lists the cells that disagree (the first 40)."""

import math

import pytest
from osgeo import ogr, osr
import pyproj
from PyQt5.QtCore import QVariant
from shapely import wkb as shapely_wkb
from shapely.geometry import Polygon, box
from shapely.ops import transform as shapely_transform

from velm._core import (VlmAggregateCalculator, VlmCoordinateReferenceSystem, VlmFeature, VlmFeatureRequest,
                        VlmField, VlmGeometry, VlmProject, VlmRectangle, VlmVectorLayer, VlmVectorLayerJoinInfo)

ogr.UseExceptions()

SUBSET = '"v" < 20'
EXPRESSION = '"v" >= 8 AND "v" < 30'
RECT = (4.3, 45.8, 13.2, 52.7)
# a rectangle of the Lambert equal-area system of Europe, whose outline is curved in degrees
DEST_AUTHID = 'EPSG:3035'
TO_DEST = pyproj.Transformer.from_crs('EPSG:4326', DEST_AUTHID, always_xy=True)
_cx, _cy = TO_DEST.transform(9.0, 49.0)
DEST_RECT = (_cx - 420000.0, _cy - 380000.0, _cx + 400000.0, _cy + 430000.0)
MISSING_ID = 9999

FORMATS = {
    'shapefile': ('ESRI Shapefile', 'grid.shp', []),
    'flatgeobuf': ('FlatGeobuf', 'grid.fgb', []),
    'geopackage': ('GPKG', 'grid.gpkg', []),
    'geojson': ('GeoJSON', 'grid.geojson', []),
    'sqlite': ('SQLite', 'grid.sqlite', []),
    'csv': ('CSV', 'grid.csv', ['GEOMETRY=AS_WKT', 'CREATE_CSVT=YES']),
    'memory': (None, None, None),
}
LAYER_FILTERS = ['none', 'subset', 'uri subset']
# 'provider': the clean layer's provider asked directly (its iterator then evaluates expressions and orders)
STATES = ['clean', 'edited', 'join', 'expression field', 'provider']
ATTRIBUTES = ['all', 'some', 'none']
GEOMETRY = [True, False]
KINDS = ['ids', 'one id', 'rect', 'exact rect', 'ids and rect', 'destination system', 'expression', 'limit', 'order']
JOINED = {'a': 1, 'b': 2, 'c': 3}  # 'd' has no joined row


def grid_rows():
    """40 right triangles over Europe: (v, name, cat, w, shapely polygon). A triangle's bounding box
    holds a corner that the triangle does not, so box and exact tests tell them apart."""
    rows = []
    for j in range(5):
        for i in range(8):
            v = j * 8 + i
            x, y = 2.5 * i, 40.0 + 4.0 * j
            rows.append((v, 'n%d' % v, 'abcd'[v % 4], v / 4.0, Polygon([(x, y), (x + 2, y), (x, y + 2)])))
    return rows


def write_file(folder, fmt):
    driver_name, file_name, options = FORMATS[fmt]
    path = str(folder / file_name)
    ds = ogr.GetDriverByName(driver_name).CreateDataSource(path)
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(4326)
    srs.SetAxisMappingStrategy(osr.OAMS_TRADITIONAL_GIS_ORDER)
    lyr = ds.CreateLayer('grid', srs, ogr.wkbPolygon, options=options)
    for name, kind in (('v', ogr.OFTInteger), ('name', ogr.OFTString), ('cat', ogr.OFTString), ('w', ogr.OFTReal)):
        lyr.CreateField(ogr.FieldDefn(name, kind))
    for v, name, cat, w, geom in grid_rows():
        f = ogr.Feature(lyr.GetLayerDefn())
        f['v'], f['name'], f['cat'], f['w'] = v, name, cat, w
        f.SetGeometry(ogr.CreateGeometryFromWkb(geom.wkb))
        lyr.CreateFeature(f)
    ds = None
    return path


def ogr_features(path, where=None, names=('v', 'name', 'cat', 'w')):
    """{fid: (attributes, shapely geometry)} as osgeo.ogr reads the file, with its attribute filter."""
    ds = ogr.Open(path)
    lyr = ds.GetLayer(0)
    if where:
        lyr.SetAttributeFilter(where)
    out = {}
    for f in lyr:
        attrs = {k: f.GetField(k) for k in names}
        out[f.GetFID()] = (attrs, shapely_wkb.loads(bytes(f.GetGeometryRef().ExportToIsoWkb())))
    return out


def memory_layer():
    layer = VlmVectorLayer('Polygon?crs=EPSG:4326&field=v:integer&field=name:string&field=cat:string&field=w:double',
                           'grid', 'memory')
    features = []
    for v, name, cat, w, geom in grid_rows():
        f = VlmFeature(layer.fields())
        f.setAttributes([v, name, cat, w])
        f.setGeometry(VlmGeometry.fromWkt(geom.wkt))
        features.append(f)
    assert layer.dataProvider().addFeatures(features)[0]
    return layer


def plain(value):
    if isinstance(value, QVariant):
        return None if value.isNull() else value.value()
    return value


def same_value(a, b):
    if isinstance(a, float) or isinstance(b, float):
        return a is not None and b is not None and math.isclose(a, b, rel_tol=1e-12, abs_tol=1e-12)
    return a == b


class Case:
    """One layer (format, layer filter, state) with the model of the features it must hand out."""

    def __init__(self, fmt, layer_filter, state, folder):
        self.fmt, self.layer_filter, self.state = fmt, layer_filter, state
        if fmt == 'memory':
            self.layer = memory_layer()
            rows = {f.id(): f for f in self.layer.dataProvider().getFeatures()}
            self.written = set(rows)
            if layer_filter == 'subset':
                assert self.layer.setSubsetString(SUBSET)
            self.model = {}
            for fid, f in rows.items():
                attrs = {k: plain(f[k]) for k in ('v', 'name', 'cat', 'w')}
                if layer_filter == 'none' or attrs['v'] < 20:
                    self.model[fid] = (attrs, shapely_wkb.loads(bytes(f.geometry().asWkb())))
        else:
            path = write_file(folder, fmt)
            uri = path + '|subset=' + SUBSET if layer_filter == 'uri subset' else path
            self.layer = VlmVectorLayer(uri, 'grid', 'ogr')
            assert self.layer.isValid()
            if layer_filter == 'subset':
                assert self.layer.setSubsetString(SUBSET)
            self.model = ogr_features(path, SUBSET if layer_filter != 'none' else None)
            self.written = set(ogr_features(path))
        self.extra = None
        if state == 'edited':
            self.edit()
        elif state == 'join':
            self.join()
        elif state == 'expression field':
            self.layer.addExpressionField('"v" * 2', VlmField('dbl', QVariant.Int))
            self.extra = 'dbl'
            for attrs, _ in self.model.values():
                attrs['dbl'] = attrs['v'] * 2
        self.fields = self.layer.fields()

    def fid_of(self, v):
        return [fid for fid, (attrs, _) in self.model.items() if attrs['v'] == v][0]

    def edit(self):
        layer = self.layer
        assert layer.startEditing()
        renamed, moved, deleted = self.fid_of(3), self.fid_of(9), self.fid_of(10)
        assert layer.changeAttributeValue(renamed, layer.fields().indexOf('name'), 'edited')
        self.model[renamed][0]['name'] = 'edited'
        # a triangle moved from outside the rectangle into it
        geom = Polygon([(6.0, 47.0), (8.0, 47.0), (6.0, 49.0)])
        assert layer.changeGeometry(moved, VlmGeometry.fromWkt(geom.wkt))
        self.model[moved] = (self.model[moved][0], geom)
        assert layer.deleteFeature(deleted)
        del self.model[deleted]
        added = VlmFeature(layer.fields())
        for name, value in (('v', -1), ('name', 'added'), ('cat', 'b'), ('w', -0.25)):
            added[name] = value
        geom = Polygon([(10.0, 50.0), (11.0, 50.0), (10.0, 51.0)])
        added.setGeometry(VlmGeometry.fromWkt(geom.wkt))
        assert layer.addFeature(added)
        added_ids = [f.id() for f in layer.getFeatures() if plain(f['name']) == 'added']
        assert len(added_ids) == 1
        self.model[added_ids[0]] = ({'v': -1, 'name': 'added', 'cat': 'b', 'w': -0.25}, geom)

    def join(self):
        joined = VlmVectorLayer('None?field=cat:string&field=jval:integer', 'info', 'memory')
        for cat, value in JOINED.items():
            f = VlmFeature(joined.fields())
            f.setAttributes([cat, value])
            assert joined.dataProvider().addFeature(f)
        self.joined = joined  # kept alive with the case
        info = VlmVectorLayerJoinInfo()
        info.setJoinLayer(joined)
        info.setTargetFieldName('cat')
        info.setJoinFieldName('cat')
        info.setPrefix('')
        assert self.layer.addJoin(info)
        self.extra = 'jval'
        for attrs, _ in self.model.values():
            attrs['jval'] = JOINED.get(attrs['cat'])

    # ------------------------------------------------------------------ the model's answers

    def names(self, attributes):
        base = ['v', 'name', 'cat', 'w'] + ([self.extra] if self.extra else [])
        if attributes == 'all':
            return base
        if attributes == 'some':
            # none of the columns that the layer's filter or the request's expression reads
            return ['name'] + ([self.extra] if self.extra else [])
        return []

    def ids(self):
        ids = sorted(self.model)
        return ids[::3] + [self.fid_of_any_failing(), MISSING_ID]

    def fid_of_any_failing(self):
        """An id of the file that the layer's filter leaves out (or the last one, without a filter)."""
        left_out = sorted(self.written - set(self.model))
        return left_out[0] if left_out else max(self.written)

    def exact(self, rect):
        r = box(*rect)
        return {fid for fid, (_, g) in self.model.items() if g.intersects(r)}

    def by_box(self, rect):
        r = box(*rect)
        return {fid for fid, (_, g) in self.model.items() if box(*g.bounds).intersects(r)}

    def exact_in_dest(self):
        r = box(*DEST_RECT)
        return {fid for fid, (_, g) in self.model.items() if shapely_transform(TO_DEST.transform, g).intersects(r)}

    def matching_expression(self):
        return {fid for fid, (attrs, _) in self.model.items() if 8 <= attrs['v'] < 30}


def dest_crs():
    return VlmCoordinateReferenceSystem(DEST_AUTHID)


def build_request(case, kind, attributes, geometry):
    request = VlmFeatureRequest()
    flags = VlmFeatureRequest.NoFlags if geometry else VlmFeatureRequest.NoGeometry
    if kind in ('exact rect', 'destination system'):
        flags = flags | VlmFeatureRequest.ExactIntersect
    if kind == 'ids':
        request.setFilterFids(case.ids())
    elif kind == 'one id':
        request.setFilterFid(case.fid_of(4))
    elif kind in ('rect', 'exact rect'):
        request.setFilterRect(VlmRectangle(*RECT))
    elif kind == 'ids and rect':
        request.setFilterFids(case.ids()).setFilterRect(VlmRectangle(*RECT))
    elif kind == 'destination system':
        request.setFilterRect(VlmRectangle(*DEST_RECT))
        request.setDestinationCrs(dest_crs(), VlmProject.instance().transformContext())
    elif kind == 'expression':
        request.setFilterExpression(EXPRESSION)
    elif kind == 'limit':
        request.setLimit(5)
    elif kind == 'order':
        request.addOrderBy('"v"', False)
    request.setFlags(flags)
    names = case.names(attributes)
    if attributes == 'none':
        request.setNoAttributes()
    elif attributes == 'some':
        request.setSubsetOfAttributes(names, case.fields)
    return request


def check_cell(case, kind, attributes, geometry, rect_answers):
    """The disagreements of one cell, as texts (empty when it agrees)."""
    request = build_request(case, kind, attributes, geometry)
    source = case.layer.dataProvider() if case.state == 'provider' else case.layer
    got = list(source.getFeatures(request))
    ids = [f.id() for f in got]
    problems = []
    if len(set(ids)) != len(ids):
        problems.append('ids handed out twice: %s' % ids)
    chosen = set(ids)
    everything = set(case.model)
    if kind == 'ids':
        expected = everything & set(case.ids())
    elif kind == 'one id':
        expected = {case.fid_of(4)}
    elif kind == 'exact rect':
        expected = case.exact(RECT)
    elif kind == 'destination system':
        expected = case.exact_in_dest()
    elif kind == 'expression':
        expected = case.matching_expression()
    elif kind in ('limit', 'rect', 'ids and rect'):
        expected = None
    else:
        expected = everything
    if kind == 'rect':
        # a rectangle by bounding box: at least what meets it, at most what its box meets; the
        # same answer with or without attributes and geometry
        if not (case.exact(RECT) <= chosen <= case.by_box(RECT)):
            problems.append('rectangle: %s, exact %s, boxes %s' % (sorted(chosen), sorted(case.exact(RECT)),
                                                                    sorted(case.by_box(RECT))))
        rect_answers.setdefault('rect', chosen)
        if rect_answers['rect'] != chosen:
            problems.append('rectangle answers differ with the attributes or geometry asked for')
    elif kind == 'ids and rect':
        wanted = set(case.ids())
        if not (case.exact(RECT) & wanted <= chosen <= case.by_box(RECT) & wanted):
            problems.append('ids and rectangle: %s' % sorted(chosen))
        if 'rect' in rect_answers and chosen != rect_answers['rect'] & wanted:
            problems.append('ids and rectangle %s is not the rectangle\'s %s among the ids'
                            % (sorted(chosen), sorted(rect_answers['rect'] & wanted)))
    elif kind == 'limit':
        if len(chosen) != min(5, len(everything)) or not chosen <= everything:
            problems.append('limit: %s' % ids)
    elif chosen != expected:
        problems.append('features %s, expected %s' % (sorted(chosen), sorted(expected)))
    if kind == 'order':
        order = sorted(everything, key=lambda fid: -case.model[fid][0]['v'])
        if ids != order:
            problems.append('order %s, expected %s' % (ids, order))
    names = case.names(attributes)
    for f in got:
        if f.id() not in case.model:
            continue
        attrs, geom = case.model[f.id()]
        for name in names:
            value = plain(f[name])
            if not same_value(value, attrs.get(name)):
                problems.append('feature %d: %s is %r, expected %r' % (f.id(), name, value, attrs.get(name)))
        if geometry:
            if not f.hasGeometry():
                problems.append('feature %d has no geometry' % f.id())
                continue
            ours = shapely_wkb.loads(bytes(f.geometry().asWkb()))
            if kind == 'destination system':
                reference = shapely_transform(TO_DEST.transform, geom)
                if ours.hausdorff_distance(reference) > 1e-3:
                    problems.append('feature %d: geometry in the destination system is off' % f.id())
            elif not ours.equals(geom):
                problems.append('feature %d: geometry %s, expected %s' % (f.id(), ours.wkt, geom.wkt))
    return ['%s/%s/%s/%s/%s/%s: %s' % (case.fmt, case.layer_filter, case.state, kind, attributes,
                                       'geometry' if geometry else 'no geometry', p) for p in problems]


# a memory layer takes no URI subset; a FlatGeobuf file is written once and not edited
CASES = [(fmt, layer_filter, state) for fmt in FORMATS for layer_filter in LAYER_FILTERS for state in STATES
         if not (fmt == 'memory' and layer_filter == 'uri subset') and not (fmt == 'flatgeobuf' and state == 'edited')]


@pytest.mark.parametrize('fmt, layer_filter, state', CASES, ids=['-'.join(c).replace(' ', '_') for c in CASES])
def test_request_matrix(fmt, layer_filter, state, tmp_path):
    case = Case(fmt, layer_filter, state, tmp_path)
    problems = []
    cells = 0
    rect_answers = {}
    for kind in KINDS:
        for attributes in ATTRIBUTES:
            for geometry in GEOMETRY:
                problems += check_cell(case, kind, attributes, geometry, rect_answers)
                cells += 1
    assert cells == len(KINDS) * len(ATTRIBUTES) * len(GEOMETRY)
    assert not problems, '\n'.join(problems[:40])


@pytest.mark.parametrize('fmt, layer_filter', [(fmt, lf) for fmt in FORMATS for lf in LAYER_FILTERS
                                                if not (fmt == 'memory' and lf == 'uri subset')])
def test_summaries_of_a_filtered_layer_answer_for_its_features(fmt, layer_filter, tmp_path):
    case = Case(fmt, layer_filter, 'clean', tmp_path)
    layer = case.layer
    handed_out = {f.id(): f for f in layer.getFeatures()}
    assert set(handed_out) == set(case.model)
    values = [case.model[fid][0]['v'] for fid in case.model]
    names = {case.model[fid][0]['name'] for fid in case.model}
    assert layer.featureCount() == len(case.model)
    assert set(layer.allFeatureIds()) == set(case.model)
    name_index = layer.fields().indexOf('name')
    v_index = layer.fields().indexOf('v')
    assert {plain(v) for v in layer.uniqueValues(name_index)} == names
    assert sorted(layer.uniqueStringsMatching(name_index, 'n1')) == sorted(n for n in names if 'n1' in n)
    assert plain(layer.minimumValue(v_index)) == min(values)
    assert plain(layer.maximumValue(v_index)) == max(values)
    count, ok = layer.aggregate(VlmAggregateCalculator.Count, 'v')
    assert ok and plain(count) == len(values)
    total, ok = layer.aggregate(VlmAggregateCalculator.Sum, 'v')
    assert ok and plain(total) == sum(values)
    layer.updateExtents()
    bounds = [case.model[fid][1].bounds for fid in case.model]
    extent = layer.extent()
    assert (extent.xMinimum(), extent.yMinimum(), extent.xMaximum(), extent.yMaximum()) == pytest.approx(
        (min(b[0] for b in bounds), min(b[1] for b in bounds), max(b[2] for b in bounds), max(b[3] for b in bounds)))


@pytest.mark.parametrize('fmt', ['shapefile', 'flatgeobuf', 'csv', 'geopackage'])
@pytest.mark.parametrize('layer_filter', ['subset', 'uri subset'])
def test_a_filtered_layer_draws_what_the_filter_keeps(fmt, layer_filter, tmp_path):
    """A single-symbol map reads no attributes: the features the subset keeps are drawn all the same."""
    from PyQt5.QtCore import QSize
    from PyQt5.QtGui import QColor
    from velm._core import VlmFillSymbol, VlmMapRendererSequentialJob, VlmMapSettings, VlmSingleSymbolRenderer

    case = Case(fmt, layer_filter, 'clean', tmp_path)
    layer = case.layer
    layer.setRenderer(VlmSingleSymbolRenderer(VlmFillSymbol.createSimple({'color': '200,0,0', 'outline_style': 'no'})))
    ms = VlmMapSettings()
    ms.setOutputSize(QSize(400, 400))
    ms.setExtent(VlmRectangle(0.0, 40.0, 20.0, 60.0))
    ms.setDestinationCrs(VlmCoordinateReferenceSystem('EPSG:4326'))
    ms.setBackgroundColor(QColor(255, 255, 255))
    ms.setLayers([layer])
    job = VlmMapRendererSequentialJob(ms)
    job.start()
    job.waitForFinished()
    image = job.renderedImage()
    ve, mupp = ms.visibleExtent(), ms.mapUnitsPerPixel()
    kept = set(case.model)
    drawn, missing, extra = 0, [], []
    for fid, (attrs, geom) in ogr_features(case_path(tmp_path, fmt)).items():
        c = geom.centroid
        colour = QColor(image.pixel(int((c.x - ve.xMinimum()) / mupp), int((ve.yMaximum() - c.y) / mupp)))
        filled = (colour.red(), colour.green(), colour.blue()) == (200, 0, 0)
        if fid in kept:
            drawn += filled
            if not filled:
                missing.append(attrs['v'])
        elif filled:
            extra.append(attrs['v'])
    assert not missing and not extra, (missing, extra)
    assert drawn == len(kept) == 20


def case_path(folder, fmt):
    return str(folder / FORMATS[fmt][1])


def test_exact_rectangle_in_a_polar_system_selects_the_countries_that_meet_it(tmp_path):
    """The world's countries read for a square round the North Pole in the NSIDC polar
    stereographic system: the countries that meet it there, as shapely finds them on the
    geometries that pyproj brings into that system (those whose reprojected form is invalid,
    Antarctica round the other pole, are judged by no peer)."""
    import os
    import subprocess
    data = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'realdata', 'data', 'countries-110m.json')
    path = str(tmp_path / 'countries.gpkg')
    subprocess.run(['ogr2ogr', '-q', '-f', 'GPKG', '-a_srs', 'EPSG:4326', '-nln', 'countries', path, data, 'countries'],
                   check=True)
    polar = pyproj.Transformer.from_crs('EPSG:4326', 'EPSG:3413', always_xy=True)
    geometries = {fid: shapely_transform(polar.transform, g) for fid, (_, g) in ogr_features(path, names=()).items()}
    layer = VlmVectorLayer(path, 'countries', 'ogr')
    # the TopoJSON names no system: its layer is given one, in which the request is answered
    chosen = VlmVectorLayer(data + '|layername=countries', 'countries', 'ogr')
    chosen.setCrs(VlmCoordinateReferenceSystem('EPSG:4326'))
    for half in (3.0e6, 4.0e6):
        square = box(-half, -half, half, half)
        expected = {fid for fid, g in geometries.items() if g.is_valid and g.intersects(square)}
        unjudged = {fid for fid, g in geometries.items() if not g.is_valid}
        request = VlmFeatureRequest().setFilterRect(VlmRectangle(-half, -half, half, half))
        request.setFlags(VlmFeatureRequest.ExactIntersect)
        request.setDestinationCrs(VlmCoordinateReferenceSystem('EPSG:3413'), VlmProject.instance().transformContext())
        got = {f.id() for f in layer.getFeatures(request)}
        assert got - unjudged == expected
        # the GeoPackage's ids start at 1, the TopoJSON's at 0
        assert {f.id() + 1 for f in chosen.getFeatures(request)} == got
        # the same request without geometry selects the same countries
        request.setFlags(VlmFeatureRequest.ExactIntersect | VlmFeatureRequest.NoGeometry)
        assert {f.id() for f in layer.getFeatures(request)} == got
