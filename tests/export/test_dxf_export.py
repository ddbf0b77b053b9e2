"""DXF export read back with ezdxf: entities, layers, colours of the 256-entry table, units,
extent, attribute-split layers and a Python symbol layer writing its own entities."""

import ezdxf
import pytest
from PyQt5.QtCore import QBuffer, QByteArray, QFile, QIODevice
from PyQt5.QtGui import QColor

from conftest import make_layer
from velm._core import (VlmCoordinateReferenceSystem, VlmDxfExport as D, VlmFeature, VlmFillSymbol,
                        VlmGeometry, VlmLineSymbol, VlmMapSettings, VlmMarkerSymbol, VlmMarkerSymbolLayer,
                        VlmPoint, VlmRectangle, VlmSingleSymbolRenderer, VlmUnitTypes, VlmVectorLayer)


def layer(geometry, rows, crs='EPSG:32633', name='layer'):
    vl = make_layer(crs=crs, geometry=geometry, rows=rows)
    vl.setName(name)
    return vl


@pytest.fixture
def roads():
    vl = layer('LineString', [('main', 1, 1.0, 'LINESTRING (0 0, 100 0, 100 50)'),
                              ('side', 2, 2.0, 'LINESTRING (10 10, 20 20)')], name='roads')
    vl.setRenderer(VlmSingleSymbolRenderer(VlmLineSymbol.createSimple({'line_color': '255,0,0', 'line_width': '0.5'})))
    return vl


@pytest.fixture
def parcels():
    vl = layer('Polygon', [('a', 1, 1.0, 'POLYGON ((0 0, 10 0, 10 10, 0 10, 0 0))'),
                           ('b', 2, 2.0, 'POLYGON ((200 200, 210 200, 210 210, 200 200))')], name='parcels')
    vl.setRenderer(VlmSingleSymbolRenderer(VlmFillSymbol.createSimple({'color': '0,0,255', 'outline_color': '0,0,255'})))
    return vl


def export(tmp_path, layers, **settings):
    e = D()
    e.addLayers(layers)
    for name, value in settings.items():
        getattr(e, name)(value)
    path = str(tmp_path / 'out.dxf')
    f = QFile(path)
    assert e.writeToFile(f, 'UTF-8') == 0
    return ezdxf.readfile(path)


def entities(doc, kind=None):
    return [x for x in doc.modelspace() if kind is None or x.dxftype() == kind]


def test_layers_entities_and_colours(tmp_path, roads, parcels):
    doc = export(tmp_path, [D.DxfLayer(roads), D.DxfLayer(parcels)], setSymbologyExport=D.FeatureSymbology,
                 setSymbologyScale=1000.0)
    assert {'roads', 'parcels'} <= {x.dxf.name for x in doc.layers}
    lines = [x for x in entities(doc, 'LWPOLYLINE') if x.dxf.layer == 'roads']
    assert sorted(len(x) for x in lines) == [2, 3]
    assert {x.dxf.color for x in lines} == {1}                  # red: entry 1 of the table
    main = max(lines, key=len)
    assert [tuple(p[:2]) for p in main.get_points()] == [(0, 0), (100, 0), (100, 50)]
    assert main.dxf.const_width == pytest.approx(0.5)          # 0.5 mm at 1:1000 in metres
    hatches = [x for x in entities(doc, 'HATCH') if x.dxf.layer == 'parcels']
    assert len(hatches) == 2 and {x.dxf.color for x in hatches} == {5}   # blue: entry 5
    rings = [x for x in entities(doc, 'LWPOLYLINE') if x.dxf.layer == 'parcels']
    assert len(rings) == 2 and all(x.closed for x in rings)
    assert doc.header['$INSUNITS'] == 6                          # metres


def test_no_symbology_uses_layer_colours(tmp_path, roads):
    doc = export(tmp_path, [D.DxfLayer(roads)])
    assert {x.dxf.color for x in entities(doc)} == {256}          # by layer


def test_extent_and_destination_crs(tmp_path):
    pts = layer('Point', [('in', 1, 1.0, 'POINT (10 45)'), ('out', 2, 2.0, 'POINT (50 10)')], crs='EPSG:4326', name='pts')
    doc = export(tmp_path, [D.DxfLayer(pts)], setExtent=VlmRectangle(0, 5e6, 2e6, 6.5e6),   # in the destination system
                 setDestinationCrs=VlmCoordinateReferenceSystem('EPSG:3857'))
    points = entities(doc, 'POINT')
    assert len(points) == 1
    assert points[0].dxf.location.x == pytest.approx(1113194.9, abs=1)
    assert doc.header['$INSUNITS'] == 6
    doc = export(tmp_path, [D.DxfLayer(pts)])
    assert len(entities(doc, 'POINT')) == 2 and doc.header['$INSUNITS'] == 0   # degrees: unitless


def test_attribute_splits_layers_and_titles(tmp_path, roads):
    doc = export(tmp_path, [D.DxfLayer(roads, 0)])
    assert {x.dxf.layer for x in entities(doc)} == {'main', 'side'}
    roads.setTitle('Road network')
    doc = export(tmp_path, [D.DxfLayer(roads)], setLayerTitleAsName=True)
    assert {x.dxf.layer for x in entities(doc)} == {'Road network'}
    assert D.dxfLayerName('a/b:c') == 'a_b_c'


def test_python_symbol_layer_writes_its_own_entities(tmp_path):
    calls = []

    class Cross(VlmMarkerSymbolLayer):
        def layerType(self):
            return 'PyCross'

        def properties(self):
            return {}

        def clone(self):
            return Cross()

        def stopRender(self, context):
            pass

        def renderPoint(self, point, context):
            pass

        def writeDxf(self, e, factor, layerName, context, shift):
            calls.append((type(e), layerName))
            e.writeTextV2(layerName, 'X', VlmPoint(1, 2), 3.0, 0.0, QColor(0, 255, 0))
            return True

    pts = layer('Point', [('p', 1, 1.0, 'POINT (5 5)')], name='marks')
    symbol = VlmMarkerSymbol.createSimple({'color': '0,255,0'})
    symbol.appendSymbolLayer(Cross())
    pts.setRenderer(VlmSingleSymbolRenderer(symbol))
    doc = export(tmp_path, [D.DxfLayer(pts)], setSymbologyExport=D.SymbolLayerSymbology)
    assert calls == [(D, 'marks')]
    texts = entities(doc, 'TEXT')
    assert [(t.dxf.text, t.dxf.color, t.dxf.layer) for t in texts] == [('X', 3, 'marks')]
    assert len(entities(doc, 'POINT')) == 1         # the simple marker layer: the geometry itself


def test_low_level_writers_to_a_buffer():
    e = D()
    buf = QBuffer()
    buf.open(QIODevice.WriteOnly)
    e.writeGroup(1, 'text')
    e.writeGroupInt(70, 5)
    e.writeGroup(QColor(255, 0, 0))
    e.writeGroup(QColor(1, 2, 3))
    assert e.writeHandle() > 0 and e.writeHandle(5, 77) == 77
    assert D.closestColorMatch(0xFF0000) == 1 and D.closestColorMatch(0x0000FF) == 5
    assert D.closestColorMatch(0xFEFE00) == 2


def test_record_accessors_and_copies():
    e = D()
    assert e.extent().xMinimum() == 0 and e.extent().xMaximum() == 0
    assert (e.symbologyScale(), e.symbologyExport(), e.layerTitleAsName(), e.force2d()) == (1.0, D.NoSymbology, False, False)
    inverted = VlmRectangle()
    inverted.setXMinimum(5)
    inverted.setXMaximum(1)
    e.setExtent(inverted)
    r = e.extent()
    assert (r.xMinimum(), r.xMaximum()) == (5, 1)
    r.setXMinimum(-3)
    assert e.extent().xMinimum() == 5
    c = D(e)
    c.setSymbologyScale(500)
    assert e.symbologyScale() == 1.0
    e.setFlags(D.FlagNoMText)
    assert e.flags() == D.FlagNoMText
    with pytest.raises(TypeError):
        e.setFlags(2)
    with pytest.raises(TypeError):
        e.addLayers('abc')
    e.addLayers([])
    assert D.DxfLayer(None).layer() is None and D.DxfLayer(None).layerOutputAttributeIndex() == -1
    assert 'UTF-8' in D.encodings() and D.dxfEncoding('UTF-8') == 'UTF-8'
    assert D.mapUnitScaleFactor(1000, VlmUnitTypes.RenderMillimeters, VlmUnitTypes.DistanceMeters) == pytest.approx(1.0)
    with pytest.raises(TypeError, match=r'writeToFile\(self, d: QIODevice, codec: str\)'):
        e.writeToFile(5, 'UTF-8')


def test_write_errors(tmp_path, roads):
    e = D()
    e.addLayers([D.DxfLayer(roads)])
    assert e.writeToFile(QFile(str(tmp_path / 'no' / 'dir' / 'x.dxf')), 'UTF-8') == 1
    assert e.writeToFile(QFile(str(tmp_path / 'x.dxf')), 'no-such-codec') == 2


@pytest.mark.parametrize('call', [
    lambda e: e.writePointV2('l', -2147483648, VlmPoint(0, 0)),
    lambda e: e.writeCircleV2('l', 10 ** 6, VlmPoint(0, 0), 1.0, 'CONTINUOUS', 1.0),
    lambda e: e.writeGroup(-1),
])
def test_colours_outside_the_qt_table_are_refused(call):
    with pytest.raises((TypeError, ValueError)):
        call(D())


def test_a_layer_deleted_before_the_export_is_left_out(tmp_path):
    # the record does not keep its layer: one that Python let go is left out, never read
    import gc
    import ezdxf
    from PyQt5.QtCore import QFile
    from conftest import make_layer
    from velm._core import VlmDxfExport
    kept = make_layer(crs='EPSG:32633', rows=[('a', 1, 1.0, 'POINT (500000 4000000)')])
    kept.setName('kept')
    e = VlmDxfExport()
    e.addLayers([VlmDxfExport.DxfLayer(kept),
                 VlmDxfExport.DxfLayer(make_layer(crs='EPSG:32633', rows=[('b', 2, 2.0, 'POINT (1 2)')]))])
    gc.collect()
    path = str(tmp_path / 'out.dxf')
    assert e.writeToFile(QFile(path), 'UTF-8') == 0
    doc = ezdxf.readfile(path)
    assert [(x.dxftype(), x.dxf.layer) for x in doc.modelspace()] == [('POINT', 'kept')]
