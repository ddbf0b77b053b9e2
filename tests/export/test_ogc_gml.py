"""OGC filters to and from expressions, GML geometries and boxes, and the GML feature reader
over bytes and over HTTP with credentials."""

import base64
import http.server
import threading
import xml.dom.minidom

import pytest
from PyQt5.QtCore import QVariant
from PyQt5.QtXml import QDomDocument

import hangwatch
from conftest import make_layer
from velm._core import (VlmExpression, VlmExpressionContext, VlmExpressionFunction, VlmFeature, VlmField, VlmFields, VlmGeometry, VlmGml, VlmOgcUtils as O,
                        VlmRectangle, VlmWkbTypes)

ROUND_TRIPS = [
    '"a" = 5',
    '"a" != \'x\'',
    '"a" < 1',
    '"a" > 1.5',
    '"a" <= 2',
    '"a" >= -3',
    '"a" = 1 AND "b" = \'y\'',
    '"a" = 1 OR "b" = 2',
    'NOT ("a" = 1)',
    '"name" LIKE \'al%\'',
    '"name" ILIKE \'_LPHA\'',
    '"value" IS NULL',
    '"value" IS NOT NULL',
    '"count" >= 2 AND "count" <= 3',
    '"count" IN (1, 3)',
    '"count" + 1 = 3',
    "intersects($geometry, geom_from_wkt('POLYGON ((10.5 20.5, 11.5 20.5, 11.5 21.5, 10.5 21.5, 10.5 20.5))'))",
    "contains(geom_from_wkt('POLYGON ((9 19, 13 19, 13 23, 9 23, 9 19))'), $geometry)",
    "within($geometry, geom_from_wkt('POLYGON ((9 19, 11.5 19, 11.5 23, 9 23, 9 19))'))",
    "disjoint($geometry, geom_from_wkt('POINT (10 20)'))",
    "touches($geometry, geom_from_wkt('LINESTRING (12 22, 13 23)'))",
    "crosses($geometry, geom_from_wkt('LINESTRING (0 0, 1 1)'))",
    "overlaps($geometry, geom_from_wkt('POINT (0 0)'))",
]


def matching(layer, expression):
    return sorted(f.attribute(0) for f in layer.getFeatures(expression))


@pytest.mark.parametrize('version', [O.FILTER_OGC_1_0, O.FILTER_OGC_1_1, O.FILTER_FES_2_0])
@pytest.mark.parametrize('text', ROUND_TRIPS)
def test_filter_round_trip_selects_the_same_features(points, text, version):
    doc = QDomDocument()
    element = O.expressionToOgcFilter(VlmExpression(text), doc, O.GML_3_1_0, version, 'geom', 'EPSG:4326', True, False)
    assert not element.isNull(), O.lastErrorMessage()
    doc.appendChild(element)
    reread = QDomDocument()
    assert reread.setContent(doc.toString(), True)
    back = O.expressionFromOgcFilter(reread.documentElement(), version, points)
    assert back is not None, O.lastErrorMessage()
    assert matching(points, back.expression()) == matching(points, text)


def test_filter_elements_per_version():
    doc = QDomDocument()
    e = O.expressionToOgcFilter(VlmExpression('"a" = 1 AND "n" >= 1 AND "n" <= 2'), doc)
    assert e.tagName() == 'ogc:Filter'
    doc.appendChild(e)
    xml = doc.toString()
    assert 'ogc:PropertyIsEqualTo' in xml and 'ogc:PropertyName' in xml and 'ogc:Literal' in xml
    fes = O.expressionToOgcFilter(VlmExpression('"a" IS NULL'), doc, O.GML_3_2_1, O.FILTER_FES_2_0, 'g', '', True, False)
    assert fes.tagName() == 'fes:Filter'
    assert fes.firstChildElement().tagName() == 'fes:PropertyIsNull'
    assert fes.firstChildElement().firstChildElement().tagName() == 'fes:ValueReference'
    between = O.expressionToOgcFilter(VlmExpression('"n" >= 1 AND "n" <= 2'), doc)
    assert between.firstChildElement().tagName() == 'ogc:PropertyIsBetween'
    spatial = O.expressionToOgcFilter(VlmExpression("intersects($geometry, geom_from_wkt('POINT (1 2)'))"), doc,
                                      O.GML_2_1_2, O.FILTER_OGC_1_1, 'the_geom', 'EPSG:4326', True, False)
    inter = spatial.firstChildElement()
    assert inter.tagName() == 'ogc:Intersects'
    assert inter.firstChildElement().text() == 'the_geom'
    point = inter.firstChildElement().nextSiblingElement()
    assert point.tagName() == 'gml:Point' and point.attribute('srsName') == 'EPSG:4326'


def test_unsupported_expression_gives_a_null_element_and_a_readable_message():
    doc = QDomDocument()
    message = 'untouched'
    e = O.expressionToOgcFilter(VlmExpression('"a" ~ \'x\''), doc, message)
    assert isinstance(e, type(doc.createElement('x'))) and e.isNull()
    assert message == 'untouched'
    assert '~' in O.lastErrorMessage()
    assert not O.expressionToOgcFilter(VlmExpression('"a" = 1'), doc).isNull()
    assert O.lastErrorMessage() == ''
    assert O.expressionToOgcExpression(VlmExpression('"a" + 1'), doc).tagName() == 'ogc:Add'


def test_unreadable_filter_gives_none():
    doc = QDomDocument()
    assert doc.setContent('<Filter><Unknown/></Filter>')
    assert O.expressionFromOgcFilter(doc.documentElement()) is None
    assert 'Unknown' in O.lastErrorMessage()
    doc.setContent('<Filter><FeatureId fid="pts.7"/></Filter>')
    assert O.expressionFromOgcFilter(doc.documentElement()).expression() == '$id IN (7)'
    with pytest.raises(TypeError):
        O.expressionFromOgcFilter('<Filter/>')


@pytest.mark.parametrize('wkt', ['POINT (1 2)', 'LINESTRING (0 0, 1 1, 2 0)', 'POLYGON ((0 0, 4 0, 4 4, 0 0), (1 1, 2 1, 2 2, 1 1))',
                                 'MULTIPOINT ((1 1), (2 2))'])
@pytest.mark.parametrize('form', ['GML2', 'GML3'])
def test_gml_geometry_round_trip(wkt, form):
    g = VlmGeometry.fromWkt(wkt)
    doc = QDomDocument()
    element = O.geometryToGML(g, doc, form)
    assert element.tagName().startswith('gml:')
    assert O.geometryFromGML(element).equals(g)
    doc.appendChild(element)
    assert O.geometryFromGML(doc.toString()).equals(g)


def test_gml_precision_axes_and_boxes():
    doc = QDomDocument()
    e = O.geometryToGML(VlmGeometry.fromWkt('POINT (1.23456 2.5)'), doc, 2)
    assert e.text().strip() == '1.23,2.5'
    e = O.geometryToGML(VlmGeometry.fromWkt('POINT (1 2)'), doc, O.GML_3_2_1, 'urn:ogc:def:crs:EPSG::4326', True, 'id')
    assert e.attribute('srsName') == 'urn:ogc:def:crs:EPSG::4326' and e.text().split() == ['2', '1']
    box = O.rectangleToGMLBox(VlmRectangle(1, 2, 3, 4), doc)
    assert box.tagName() == 'gml:Box'
    r = O.rectangleFromGMLBox(box)
    assert (r.xMinimum(), r.yMinimum(), r.xMaximum(), r.yMaximum()) == (1, 2, 3, 4)
    env = O.rectangleToGMLEnvelope(VlmRectangle(1, 2, 3, 4), doc, 'EPSG:3857', False)
    r = O.rectangleFromGMLEnvelope(env)
    assert (r.xMinimum(), r.yMaximum()) == (1, 4) and env.attribute('srsName') == 'EPSG:3857'
    assert O.rectangleToGMLBox(None, doc).isNull()
    fill = QDomDocument()
    fill.setContent('<Fill><CssParameter name="fill">#ff0000</CssParameter><CssParameter name="fill-opacity">0.5</CssParameter></Fill>')
    c = O.colorFromOgcFill(fill.documentElement())
    assert (c.red(), c.green(), c.alpha()) == (255, 0, 128)
    assert O.GML_3_2_1 == 2 and O.FILTER_FES_2_0 == 2


GML = '''<?xml version="1.0" encoding="{enc}"?>
<wfs:FeatureCollection xmlns:wfs="http://www.opengis.net/wfs" xmlns:gml="http://www.opengis.net/gml" xmlns:my="http://example.org/my">
 <gml:featureMember><my:pts fid="pts.1"><my:name>Zürich</my:name><my:n>4</my:n>
  <my:geom><gml:Point srsName="EPSG:4326"><gml:coordinates>8.5,47.4</gml:coordinates></gml:Point></my:geom></my:pts></gml:featureMember>
 <gml:featureMember><my:pts fid="pts.2"><my:name>b</my:name>
  <my:geom><gml:Point srsName="EPSG:4326"><gml:coordinates>3,4</gml:coordinates></gml:Point></my:geom></my:pts></gml:featureMember>
</wfs:FeatureCollection>'''


def gml_fields():
    fs = VlmFields()
    fs.append(VlmField('name', QVariant.String))
    fs.append(VlmField('n', QVariant.Int))
    return fs


def check_reader(reader):
    assert reader.idsMap() == {0: 'pts.1', 1: 'pts.2'}
    features = reader.featuresMap()
    assert features[0].attributes() == ['Zürich', 4]
    assert features[1].attribute(0) == 'b' and features[1].attribute(1) is None or features[1].attribute(1) == QVariant()
    assert features[0].geometry().asWkt() == 'Point (8.5 47.4)'
    assert reader.crs().authid() == 'EPSG:4326'
    features[0].setAttribute(0, 'changed')
    assert reader.featuresMap()[0].attribute(0) == 'Zürich'


@pytest.mark.parametrize('encoding', ['UTF-8', 'ISO-8859-1', 'UTF-16'])
def test_gml_reader_bytes(encoding):
    reader = VlmGml(typeName='my:pts', geometryAttribute='geom', fields=gml_fields())
    assert reader.featuresMap() == {} and reader.idsMap() == {}
    extent = VlmRectangle()
    code, wkb = reader.getFeatures(GML.format(enc=encoding).encode(encoding.lower().replace('-', '')) if encoding == 'UTF-16'
                                   else GML.format(enc=encoding).encode(encoding), extent)
    assert (code, wkb) == (0, VlmWkbTypes.Point)
    assert (extent.xMinimum(), extent.yMinimum(), extent.xMaximum(), extent.yMaximum()) == (3, 4, 8.5, 47.4)
    check_reader(reader)
    with pytest.raises(TypeError):
        VlmGml('pts', 'geom', ['name'])


class Handler(http.server.BaseHTTPRequestHandler):
    seen = []
    redirect_to = None

    def do_GET(self):
        Handler.seen.append((self.server.server_port, self.path, self.headers.get('Authorization')))
        if self.path.startswith('/redirect') and Handler.redirect_to:
            self.send_response(302)
            self.send_header('Location', Handler.redirect_to)
            self.send_header('Content-Length', '0')
            self.end_headers()
            return
        body = GML.format(enc='UTF-8').encode()
        self.send_response(200)
        self.send_header('Content-Type', 'text/xml')
        self.send_header('Content-Length', str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


@pytest.fixture
def servers(qapp):
    started = []
    for _ in range(2):
        s = http.server.ThreadingHTTPServer(('127.0.0.1', 0), Handler)
        threading.Thread(target=s.serve_forever, daemon=True).start()
        started.append(s)
    Handler.seen = []
    yield started
    for s in started:
        s.shutdown()
        s.server_close()


def test_gml_reader_over_http_sends_credentials_to_its_url_only(servers):
    a, b = (s.server_port for s in servers)
    reader = VlmGml('pts', 'geom', gml_fields())
    assert reader.getFeaturesUri(f'http://127.0.0.1:{a}/wfs?x=1', userName='ann', password='s3cret')[0] == 0
    check_reader(reader)
    token = 'Basic ' + base64.b64encode(b'ann:s3cret').decode()
    # Sets: the network layer may send a GET again when the server closes the connection as
    # the answer arrives (a busy machine); what counts is which server saw which credentials.
    assert set(Handler.seen) == {(a, '/wfs?x=1', token)}
    # A redirect to another server is followed without the credentials.
    Handler.seen = []
    Handler.redirect_to = f'http://127.0.0.1:{b}/other'
    assert reader.getFeaturesUri(f'http://127.0.0.1:{a}/redirect', None, 'ann', 's3cret')[0] == 0
    assert set(Handler.seen) == {(a, '/redirect', token), (b, '/other', None)}
    Handler.seen = []
    assert reader.getFeaturesUri(f'http://127.0.0.1:{a}/wfs')[0] == 0
    assert Handler.seen[0][2] is None
    assert reader.getFeaturesUri('http://127.0.0.1:1/nothing')[0] != 0
    assert reader.featuresMap() == {}


def lat_first(srs):
    import pyproj
    return pyproj.CRS.from_user_input(srs).axis_info[0].direction in ('north', 'south')


def positions(doc, element):
    """The coordinates of a filter element, in document order, as QtXml's parser reads them back."""
    doc.appendChild(element)
    reread = QDomDocument()
    assert reread.setContent(doc.toString())
    values = []

    def walk(e):
        if e.tagName().split(':')[-1] in ('pos', 'posList'):
            values.extend(float(v) for v in e.text().split())
        child = e.firstChildElement()
        while not child.isNull():
            walk(child)
            child = child.nextSiblingElement()

    walk(reread.documentElement())
    return [values[i:i + 2] for i in range(0, len(values), 2)]


# the OGC's names of a system mean its own axis order; the short form is easting first, as
# GML readers (OGR's among them) read it
@pytest.mark.parametrize('srs', ['urn:ogc:def:crs:EPSG::4326', 'urn:ogc:def:crs:EPSG::3857', 'urn:ogc:def:crs:EPSG::31468',
                                 'http://www.opengis.net/def/crs/EPSG/0/4326', 'EPSG:4326'])
@pytest.mark.parametrize('honour, invert', [(True, False), (False, False), (False, True), (True, True)])
@pytest.mark.parametrize('method', ['expressionToOgcExpression', 'expressionToOgcFilter'])
def test_expressions_honour_the_axis_order_of_the_reference_system(srs, honour, invert, method):
    exp = VlmExpression("intersects($geometry, geom_from_wkt('POINT (10 45)')) AND "
                        "within($geometry, geom_from_wkt('POLYGON ((1 2, 3 2, 3 4, 1 2))'))")
    doc = QDomDocument()
    element = getattr(O, method)(exp, doc, O.GML_3_2_1, O.FILTER_FES_2_0, 'geom', srs, honour, invert)
    assert not element.isNull()
    swap = (honour and not srs.startswith('EPSG:') and lat_first(srs)) != invert
    written = [[10, 45], [1, 2], [3, 2], [3, 4], [1, 2]]
    assert positions(doc, element) == [p[::-1] if swap else p for p in written]


CURVES = ['CIRCULARSTRING (0 0, 1 1, 2 0)',
          'COMPOUNDCURVE ((0 0, 1 0), CIRCULARSTRING (1 0, 2 1, 3 0))',
          'CURVEPOLYGON (CIRCULARSTRING (0 0, 2 2, 4 0, 2 -2, 0 0))',
          'MULTISURFACE (CURVEPOLYGON (COMPOUNDCURVE (CIRCULARSTRING (0 0, 1 1, 2 0), (2 0, 0 0))), ((10 10, 11 10, 11 11, 10 10)))']


@pytest.mark.parametrize('wkt', CURVES)
def test_gml2_straightens_curves(wkt):
    # GML 2 has no curves: the element holds the lines that approximate them, as OGR's own
    # linear form of the curve has them; GML 3 keeps the arcs
    from osgeo import ogr
    from velm._core import Velm, VlmApplication
    log = []
    VlmApplication.messageLog().messageReceived[str, str, Velm.MessageLevel].connect(lambda *m: log.append(m))
    doc = QDomDocument()
    element = O.geometryToGML(VlmGeometry.fromWkt(wkt), doc, 'GML2')
    assert not element.isNull() and log == []
    doc.appendChild(element)
    text = doc.toString()
    assert 'Curve' not in text and 'Arc' not in text
    got = ogr.CreateGeometryFromGML(text)
    expected = ogr.CreateGeometryFromWkt(wkt).GetLinearGeometry()
    assert got is not None and not got.HasCurveGeometry()
    assert got.GetGeometryType() == expected.GetGeometryType() or \
        ogr.GT_Flatten(got.GetGeometryType()) == ogr.GT_Flatten(expected.GetGeometryType())
    assert got.GetPointCount() == expected.GetPointCount()
    assert abs(got.Length() - expected.Length()) < 1e-9 * max(1, expected.Length())
    assert abs(got.GetArea() - expected.GetArea()) < 1e-9 * max(1, expected.GetArea())
    assert got.Within(expected.Buffer(1e-9)) and expected.Within(got.Buffer(1e-9))
    gml3 = QDomDocument()
    element = O.geometryToGML(VlmGeometry.fromWkt(wkt), gml3, 'GML3')
    gml3.appendChild(element)
    assert ogr.CreateGeometryFromGML(gml3.toString()).HasCurveGeometry()


def test_geometry_that_gml_cannot_hold_is_reported():
    from velm._core import Velm, VlmApplication
    log = []
    VlmApplication.messageLog().messageReceived[str, str, Velm.MessageLevel].connect(lambda *m: log.append(m))
    element = O.geometryToGML(VlmGeometry.fromWkt('TRIANGLE ((0 0, 0 1, 1 0, 0 0))'), QDomDocument(), 'GML2')
    assert element.isNull()
    assert log == [('The geometry cannot be written as GML: Unsupported geometry type Triangle', 'OGC', Velm.Warning)]



# ------------------------------------------------------------- the function an OGC filter names

class Valued(VlmExpressionFunction):
    """A one-argument function that returns its value, known also by its aliases."""

    def __init__(self, name, value, aliases=()):
        super().__init__(name, 1, "Custom")
        self.value, self.names = value, list(aliases)

    def func(self, values, context, parent, node):
        return self.value

    def aliases(self):
        return self.names


def ogc_function_names(expression):
    # read back by an independent XML parser
    doc = QDomDocument()
    element = O.expressionToOgcFilter(expression, doc)
    assert not element.isNull()
    doc.appendChild(element)
    tree = xml.dom.minidom.parseString(doc.toString())
    return [f.getAttribute("name") for f in tree.getElementsByTagName("ogc:Function")]


@pytest.fixture
def functions():
    """Registers functions for a test and unregisters what is left of them afterwards."""
    kept = []

    def register(*args, **kwargs):
        f = Valued(*args, **kwargs)
        assert VlmExpression.registerFunction(f)
        kept.append(f)
        return f

    yield register
    for f in kept:
        VlmExpression.unregisterFunction(f.name())


# After t(1) = 1 is parsed (t gives 1, u 2): what becomes of t, then what the expression gives
# (None for an evaluation error), what dump() writes and the name in the OGC filter: the function
# that evaluation calls is the one that dump() and the filter name.
@pytest.mark.parametrize("after, value, dumped", [
    ("t stays", True, "ogc_t(1)"),
    ("u takes t as an alias", False, "ogc_u(1)"),
    ("u takes t as an alias in other case", False, "ogc_u(1)"),
    ("t goes, none takes it", None, "ogc_t(1)"),
])
def test_ogc_filter_names_the_function_that_evaluation_calls(functions, after, value, dumped):
    functions("ogc_t", 1)
    e = VlmExpression("ogc_t(1) = 1")
    assert not e.hasParserError(), e.parserErrorString()
    if after != "t stays":
        assert VlmExpression.unregisterFunction("ogc_t")
    if after.startswith("u takes"):
        functions("ogc_u", 2, ["OGC_T" if "other case" in after else "ogc_t"])
    result = e.evaluate(VlmExpressionContext())
    assert (None if e.hasEvalError() else bool(result)) is value, e.evalErrorString()
    if value is None:
        assert e.evalErrorString() == "Function 'ogc_t' is no longer registered"
    assert e.dump() == dumped + " = 1"
    assert ogc_function_names(e) == [dumped.split("(")[0]]
    assert e.referencedFunctions() == {dumped.split("(")[0]}


def test_ogc_filter_names_a_built_in_function():
    e = VlmExpression("upper('a') = 'A'")
    assert e.dump() == "upper('a') = 'A'"
    assert ogc_function_names(e) == ["upper"]


def test_ogc_filter_name_stays_while_another_thread_registers(functions):
    """Functions registered and unregistered on another thread move the node's function in the
    list; the node's name, its dump() and the OGC filter still go by the one it calls."""
    functions("ogc_t", 1)
    e = VlmExpression("ogc_t(1) = 1")
    assert VlmExpression.unregisterFunction("ogc_t")
    functions("ogc_u", 2, ["ogc_t"])
    stop, started, rounds = threading.Event(), threading.Event(), [0]

    def churn():
        others = [Valued("ogc_a%d" % i, 0) for i in range(5)]
        while not stop.is_set():
            for f in others:
                VlmExpression.registerFunction(f)
            started.set()
            for f in others:
                VlmExpression.unregisterFunction(f.name())
            rounds[0] += 1

    t = threading.Thread(target=churn)
    t.start()
    seen = set()
    try:
        # read while the churn runs: at least once after it began, until it has gone 20 rounds
        assert hangwatch.wait_event(started, "the churn's first registrations")
        while True:
            seen.add((tuple(ogc_function_names(e)), e.dump()))
            if rounds[0] >= 20:
                break
    finally:
        stop.set()
        t.join()
    assert seen == {(("ogc_u",), "ogc_u(1) = 1")}
