"""DXF drawings read back by two independent readers, ezdxf (with its audit) and OGR's DXF
driver: heights of every vertex, outline colours and widths, Unicode text and labels."""

import os

import ezdxf
import pytest
from osgeo import ogr
from PyQt5.QtCore import QFile

from conftest import make_layer
from velm._core import VlmDxfExport as D
import hangwatch

ogr.UseExceptions()


def write(tmp_path, layers, codec='UTF-8', name='out.dxf', **settings):
    e = D()
    e.addLayers([D.DxfLayer(vl) for vl in layers])
    for setter, value in settings.items():
        getattr(e, setter)(value)
    path = str(tmp_path / name)
    assert e.writeToFile(QFile(path), codec) == 0
    return path


def read(path):
    """The drawing as ezdxf reads it, after an audit that finds no error."""
    doc = ezdxf.readfile(path)
    auditor = doc.audit()
    assert not auditor.has_errors, [str(x.message) for x in auditor.errors]
    return doc


def ogr_features(path):
    ds = ogr.Open(path)
    return [(f.GetField('Layer'), f.GetGeometryRef().Clone(), f.GetField('Text')) for f in ds.GetLayer(0)]


TRACKS = [('alpha', 1, 1.0, 'LINESTRING Z (500000 4000000 10, 501000 4000500 25.5, 502000 4001500 -3)'),
          ('beta', 2, 2.0, 'LINESTRING Z (510000 4010000 0, 511000 4010000 100)')]


@pytest.mark.parametrize('force2d', [False, True])
def test_lines_keep_the_height_of_every_vertex(tmp_path, force2d):
    tracks = make_layer(crs='EPSG:32633', geometry='LineStringZ', rows=TRACKS)
    tracks.setName('tracks')
    path = write(tmp_path, [tracks], setForce2d=force2d)
    doc = read(path)
    expected = [ogr.CreateGeometryFromWkt(wkt) for *_, wkt in TRACKS]
    if force2d:
        lines = [x for x in doc.modelspace() if x.dxftype() == 'LWPOLYLINE']
        assert sorted(len(x) for x in lines) == [2, 3]
        assert all(x.dxf.elevation == 0 for x in lines)
        return
    polylines = [x for x in doc.modelspace() if x.dxftype() == 'POLYLINE']
    assert len(polylines) == 2 and all(p.is_3d_polyline for p in polylines)
    got = sorted([tuple(v.dxf.location) for v in p.vertices] for p in polylines)
    assert got == sorted([g.GetPoint(i) for i in range(g.GetPointCount())] for g in expected)
    # OGR reads the same lines with their heights
    read_back = sorted((g.ExportToIsoWkt() for _, g, _ in ogr_features(path)))
    assert read_back == sorted(g.ExportToIsoWkt() for g in expected)


def test_rings_with_heights_are_closed_3d_polylines(tmp_path):
    rows = [('roof', 1, 1.0, 'POLYGON Z ((0 0 5, 10 0 6, 10 10 7, 0 10 8, 0 0 5))')]
    roofs = make_layer(crs='EPSG:32633', geometry='PolygonZ', rows=rows)
    doc = read(write(tmp_path, [roofs]))
    (ring,) = [x for x in doc.modelspace() if x.dxftype() == 'POLYLINE']
    assert ring.is_closed and ring.is_3d_polyline
    assert [v.dxf.location.z for v in ring.vertices] == [5, 6, 7, 8]


DATA = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'realdata', 'data')
COUNTRIES = os.path.join(DATA, 'countries-110m.json')


def countries_layer(path=COUNTRIES):
    """Natural Earth's countries (holes, multipart, non-ASCII names); the TopoJSON names no
    reference system, its coordinates are WGS 84."""
    from velm._core import VlmCoordinateReferenceSystem, VlmVectorLayer
    layer = VlmVectorLayer(path + '|layername=countries', 'countries', 'ogr')
    assert layer.isValid()
    layer.setCrs(VlmCoordinateReferenceSystem('EPSG:4326'))
    return layer


@pytest.fixture
def countries():
    return countries_layer()


def ring_count(path):
    ds = ogr.Open(path)
    n = 0
    for f in ds.GetLayer(0):
        g = f.GetGeometryRef()
        for p in range(g.GetGeometryCount()) if g.GetGeometryType() == ogr.wkbMultiPolygon else [None]:
            n += (g if p is None else g.GetGeometryRef(p)).GetGeometryCount()
    return n


@pytest.mark.parametrize('mode', [D.FeatureSymbology, D.SymbolLayerSymbology])
@pytest.mark.parametrize('width, unit, scale, expected', [('1', 'MapUnit', 1.0, 1.0),          # 1 m
                                                          ('0.5', 'MM', 10000.0, 5.0)])      # 0.5 mm at 1:10 000
def test_polygon_outlines_take_the_outline_colour_and_width(tmp_path, countries, mode, width, unit, scale, expected):
    from velm._core import VlmCoordinateReferenceSystem, VlmFillSymbol, VlmSingleSymbolRenderer
    countries.setRenderer(VlmSingleSymbolRenderer(VlmFillSymbol.createSimple(
        {'color': '255,0,0', 'outline_color': '0,0,255', 'outline_width': width, 'outline_width_unit': unit})))
    path = write(tmp_path, [countries], setSymbologyExport=mode, setSymbologyScale=scale,
                 setDestinationCrs=VlmCoordinateReferenceSystem('EPSG:3857'))
    doc = read(path)
    hatches = [x for x in doc.modelspace() if x.dxftype() == 'HATCH']
    rings = [x for x in doc.modelspace() if x.dxftype() == 'LWPOLYLINE']
    assert hatches and {x.dxf.color for x in hatches} == {1}                 # the fill: red
    assert len(rings) == ring_count(COUNTRIES)
    assert {x.dxf.color for x in rings} == {5}                               # the outline: blue
    assert [x.dxf.const_width for x in rings] == pytest.approx([expected] * len(rings))
    assert all(x.closed for x in rings)


def test_outline_of_a_fill_without_a_pen_and_a_fill_without_a_brush(tmp_path, countries):
    from velm._core import VlmFillSymbol, VlmSingleSymbolRenderer
    countries.setRenderer(VlmSingleSymbolRenderer(VlmFillSymbol.createSimple(
        {'color': '255,0,0', 'style': 'no', 'outline_color': '0,0,255', 'outline_width': '2', 'outline_width_unit': 'MapUnit'})))
    doc = read(write(tmp_path, [countries], setSymbologyExport=D.SymbolLayerSymbology))
    assert not [x for x in doc.modelspace() if x.dxftype() == 'HATCH']
    assert {x.dxf.color for x in doc.modelspace() if x.dxftype() == 'LWPOLYLINE'} == {5}
    countries.setRenderer(VlmSingleSymbolRenderer(VlmFillSymbol.createSimple(
        {'color': '255,0,0', 'outline_style': 'no'})))
    doc = read(write(tmp_path, [countries], name='nopen.dxf', setSymbologyExport=D.SymbolLayerSymbology))
    assert {x.dxftype() for x in doc.modelspace()} == {'HATCH'}


@pytest.mark.parametrize('codec', ['UTF-8', 'windows-1252'])
def test_layer_names_with_accents_read_back_in_both_readers(tmp_path, codec):
    countries = countries_layer(os.path.join(DATA, 'countries-50m.json'))
    path = str(tmp_path / 'names.dxf')
    e = D()
    e.addLayers([D.DxfLayer(countries, countries.fields().indexFromName('name'))])
    assert e.writeToFile(QFile(path), codec) == 0
    names = {f['name'] for f in countries.getFeatures()}
    assert {'Curaçao', "Côte d'Ivoire", 'São Tomé and Principe'} <= names
    expected = {D.dxfLayerName(n) for n in names}
    doc = read(path)
    assert expected <= {x.dxf.name for x in doc.layers}
    assert {x.dxf.layer for x in doc.modelspace()} == expected
    assert {layer for layer, _, _ in ogr_features(path)} == expected
    if codec == 'UTF-8':
        assert doc.dxfversion >= 'AC1021'          # the versions whose text is UTF-8


def test_utf8_drawing_holds_any_script(tmp_path):
    rows = [('Ωmega', 1, 1.0, 'POINT (1 2)'), ('東京', 2, 2.0, 'POINT (3 4)'), ('Zürich', 3, 3.0, 'POINT (5 6)')]
    places = make_layer(crs='EPSG:32633', rows=rows)
    e = D()
    e.addLayers([D.DxfLayer(places, 0)])
    path = str(tmp_path / 'scripts.dxf')
    assert e.writeToFile(QFile(path), 'UTF-8') == 0
    doc = read(path)
    assert {x.dxf.layer for x in doc.modelspace()} == {'Ωmega', '東京', 'Zürich'}
    assert sorted(layer for layer, _, _ in ogr_features(path)) == sorted(['Ωmega', '東京', 'Zürich'])


@pytest.fixture(scope='module')
def guiapp():
    """Labels are measured with fonts, which need a QGuiApplication."""
    from PyQt5.QtCore import QCoreApplication
    from PyQt5.QtGui import QGuiApplication
    app = QCoreApplication.instance()
    if app is None:
        app = QGuiApplication([])
    if not isinstance(app, QGuiApplication):
        pytest.skip('another test of this process made a QCoreApplication: fonts cannot be used')
    return app


PLACES = [('Ωmega {x}', 1, 1.0, 'POINT (500000 4000000)'), ('Zürich\\Süd', 2, 2.0, 'POINT (520000 4010000)'),
          ('東京', 3, 3.0, 'POINT (540000 3990000)')]


def labeled(layer, field='name', size=10, color=(0, 0, 255)):
    from PyQt5.QtGui import QColor
    from velm._core import VlmPalLayerSettings, VlmTextFormat, VlmVectorLayerSimpleLabeling
    s = VlmPalLayerSettings()
    s.fieldName = field
    fmt = VlmTextFormat()
    fmt.setSize(size)
    fmt.setColor(QColor(*color))
    s.setFormat(fmt)
    layer.setLabeling(VlmVectorLayerSimpleLabeling(s))
    layer.setLabelsEnabled(True)
    return layer


def texts(doc):
    return [x for x in doc.modelspace() if x.dxftype() in ('TEXT', 'MTEXT')]


@pytest.mark.parametrize('flags, kind', [(0, 'MTEXT'), (D.FlagNoMText, 'TEXT')])
def test_labels_are_written_as_text_entities(tmp_path, guiapp, flags, kind):
    places = labeled(make_layer(crs='EPSG:32633', rows=PLACES))
    places.setName('places')
    path = write(tmp_path, [places], setSymbologyScale=100000.0, setFlags=D.Flags(flags))
    doc = read(path)
    found = texts(doc)
    assert {x.dxftype() for x in found} == {kind}
    text = (lambda x: x.plain_text()) if kind == 'MTEXT' else (lambda x: x.dxf.text)
    assert sorted(text(x) for x in found) == sorted(p[0] for p in PLACES)
    assert {x.dxf.layer for x in found} == {'places'} and {x.dxf.color for x in found} == {5}
    # each label is next to its point: within a few text heights, at 1:100 000
    height = {x.dxf.height if kind == 'TEXT' else x.dxf.char_height for x in found}
    assert len(height) == 1 and 10 < height.pop() < 1000            # a 10 pt text is some 250 m high
    for x in found:
        point = ogr.CreateGeometryFromWkt(next(p[3] for p in PLACES if p[0] == text(x)))
        assert abs(x.dxf.insert.x - point.GetX()) < 3000 and abs(x.dxf.insert.y - point.GetY()) < 1000
    # OGR reads the same texts, with their colour
    read_back = [(t, g.GetX(), g.GetY()) for _, g, t in ogr_features(path) if t]
    assert sorted(t for t, *_ in read_back) == sorted(p[0] for p in PLACES)
    assert sorted((round(x, 3), round(y, 3)) for _, x, y in read_back) == \
        sorted((round(x.dxf.insert.x, 3), round(x.dxf.insert.y, 3)) for x in found)


def test_labels_follow_the_map_settings(tmp_path, guiapp):
    from PyQt5.QtCore import QSize
    from velm._core import VlmMapSettings, VlmRectangle
    places = labeled(make_layer(crs='EPSG:32633', rows=PLACES))
    ms = VlmMapSettings()
    ms.setExtent(VlmRectangle(495000, 3985000, 525000, 4015000))      # the third place is outside
    ms.setOutputSize(QSize(600, 600))
    path = write(tmp_path, [places], setMapSettings=ms)
    assert sorted(x.plain_text() for x in texts(read(path))) == sorted(p[0] for p in PLACES[:2])


def test_country_labels_from_real_data(tmp_path, guiapp, countries):
    from velm._core import VlmCoordinateReferenceSystem
    labeled(countries, color=(255, 0, 0))
    path = write(tmp_path, [countries], setSymbologyScale=50e6, setDestinationCrs=VlmCoordinateReferenceSystem('EPSG:3857'))
    doc = read(path)
    found = [x.plain_text() for x in texts(doc)]
    names = {f['name'] for f in countries.getFeatures()}
    # labels that would overlap are left out, as on a map; each one placed is a country's name, once
    assert len(found) > 50 and len(set(found)) == len(found) and set(found) <= names
    assert {x.dxf.color for x in texts(doc)} == {1}
    assert sorted(t for _, _, t in ogr_features(path) if t) == sorted(found)


def test_labels_in_a_code_page_escape_what_it_lacks(tmp_path, guiapp):
    places = labeled(make_layer(crs='EPSG:32633', rows=PLACES))
    path = write(tmp_path, [places], codec='windows-1252', setSymbologyScale=100000.0)
    # OGR decodes the Unicode escapes of MTEXT
    assert sorted(t for _, _, t in ogr_features(path) if t) == sorted(p[0] for p in PLACES)
    raw = open(path, 'rb').read()
    assert b'\\U+03A9mega' in raw and 'Zürich'.encode('cp1252') in raw


@pytest.mark.parametrize('flags, kind', [(0, 'MTEXT'), (D.FlagNoMText, 'TEXT')])
def test_labels_along_a_line_keep_its_direction(tmp_path, guiapp, flags, kind):
    import math
    from velm._core import VlmPalLayerSettings
    road = labeled(make_layer(crs='EPSG:32633', geometry='LineString',
                              rows=[('Main Road', 1, 1.0, 'LINESTRING (500000 4000000, 530000 4030000)')]))
    settings = road.labeling().settings()
    settings.placement = VlmPalLayerSettings.Line
    road.labeling().setSettings(VlmPalLayerSettings(settings))
    path = write(tmp_path, [road], setSymbologyScale=100000.0, setFlags=D.Flags(flags))
    (label,) = texts(read(path))
    assert label.dxftype() == kind
    assert label.dxf.rotation == pytest.approx(45.0, abs=0.5)
    # on (or just beside) the line: x - y is constant along it
    assert abs((label.dxf.insert.x - 500000) - (label.dxf.insert.y - 4000000)) / math.sqrt(2) < 1000
    ds = ogr.Open(path)
    styles = [f.GetStyleString() for f in ds.GetLayer(0) if f.GetField('Text')]
    assert len(styles) == 1 and 'a:45' in styles[0]


CORE_APP_EXPORT = r'''
import sys
sys.path.insert(0, sys.argv[2])
from PyQt5.QtCore import QCoreApplication, QFile
from conftest import make_layer
from test_dxf_readback import PLACES, labeled
from velm._core import Velm, VlmApplication, VlmDxfExport as D
app = QCoreApplication([])
log = []
VlmApplication.messageLog().messageReceived[str, str, Velm.MessageLevel].connect(lambda *m: log.append(m))
places = labeled(make_layer(crs='EPSG:32633', rows=PLACES))
plain = make_layer(crs='EPSG:32633', rows=PLACES)
e = D()
e.addLayers([D.DxfLayer(places)])
print(e.writeToFile(QFile(sys.argv[1]), 'UTF-8'))
unlabeled = D()
unlabeled.addLayers([D.DxfLayer(plain)])
print(unlabeled.writeToFile(QFile(sys.argv[1] + '.plain.dxf'), 'UTF-8'))
app.processEvents()
for message, tag, level in log:
    print(tag, int(level), message)
'''


def test_labels_under_a_core_application_are_reported(tmp_path):
    # without a QGuiApplication there are no fonts to place labels with: the drawing is written
    # without them, and both the result and the message log say so
    import sys
    path = str(tmp_path / 'core.dxf')
    out = hangwatch.run([sys.executable, '-c', CORE_APP_EXPORT, path, os.path.dirname(os.path.abspath(__file__))],
                        capture_output=True, text=True, cpu=120, env=dict(os.environ))
    assert out.returncode == 0, out.stderr
    lines = out.stdout.splitlines()
    assert lines[:2] == ['3', '0']                   # the layer without labels is a plain success
    from velm._core import Velm
    assert lines[2:] == ['DXF %d The labels were not written to the DXF file: placing labels needs fonts, '
                         'which need a QGuiApplication' % int(Velm.Warning)]
    doc = read(path)
    assert texts(doc) == [] and len([x for x in doc.modelspace() if x.dxftype() == 'POINT']) == len(PLACES)
