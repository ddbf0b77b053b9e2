"""Styles of a vector layer: drawing settings, the style XML by categories, SLD, and styles
stored in the data source's database (a GeoPackage's "layer_styles" table)."""

import sqlite3

import pytest
from osgeo import ogr, osr
from PyQt5.QtGui import QPainter
from PyQt5.QtXml import QDomDocument

from velm._core import (VlmFeatureRenderer, VlmMapLayer, VlmMapSettings, VlmReadWriteContext,
                        VlmRenderContext, VlmVectorLayer, VlmVectorSimplifyMethod)


def write_gpkg(path, table='pts'):
    ds = ogr.GetDriverByName('GPKG').CreateDataSource(str(path))
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(4326)
    lyr = ds.CreateLayer(table, srs, ogr.wkbLineString)
    lyr.CreateField(ogr.FieldDefn('name', ogr.OFTString))
    f = ogr.Feature(lyr.GetLayerDefn())
    f.SetField('name', 'a')
    f.SetGeometry(ogr.CreateGeometryFromWkt('LINESTRING(0 0, 1 1)'))
    lyr.CreateFeature(f)
    ds = None
    return str(path)


@pytest.fixture
def gpkg_layer(tmp_path):
    path = write_gpkg(tmp_path / 'data.gpkg')
    layer = VlmVectorLayer(path + '|layername=pts', 'pts')
    assert layer.isValid()
    return layer, path


@pytest.fixture
def memory_layer():
    return VlmVectorLayer('LineString?crs=epsg:4326&field=name:string', 'lines', 'memory')


def style_element(layer, categories=VlmMapLayer.AllStyleCategories):
    doc = QDomDocument('velm')
    root = doc.createElement('velm')
    doc.appendChild(root)
    assert layer.writeStyle(root, doc, '', VlmReadWriteContext(), categories)
    return doc, root


def test_drawing_settings_and_their_signals(memory_layer):
    seen = []
    memory_layer.opacityChanged.connect(seen.append)
    memory_layer.featureBlendModeChanged.connect(seen.append)
    memory_layer.mapTipTemplateChanged.connect(lambda: seen.append('tip'))
    memory_layer.displayExpressionChanged.connect(lambda: seen.append('expr'))
    memory_layer.setOpacity(0.4)
    memory_layer.setOpacity(7)
    memory_layer.setFeatureBlendMode(QPainter.CompositionMode_Multiply)
    memory_layer.setMapTipTemplate('[% name %]')
    memory_layer.setMapTipTemplate('[% name %]')
    memory_layer.setDisplayExpression('"name"')
    assert seen == [0.4, 1.0, QPainter.CompositionMode_Multiply, 'tip', 'expr']
    assert memory_layer.opacity() == 1.0
    assert memory_layer.featureBlendMode() == QPainter.CompositionMode_Multiply
    assert (memory_layer.mapTipTemplate(), memory_layer.displayExpression()) == ('[% name %]', '"name"')


def test_simplify_method_is_copied_both_ways(memory_layer):
    method = memory_layer.simplifyMethod()
    method.setSimplifyHints(VlmVectorSimplifyMethod.NoSimplification)
    assert memory_layer.simplifyMethod().simplifyHints() != method.simplifyHints()
    method.setSimplifyHints(VlmVectorSimplifyMethod.GeometrySimplification)
    memory_layer.setSimplifyMethod(method)
    method.setThreshold(9)
    assert memory_layer.simplifyMethod().threshold() != 9
    context = VlmRenderContext()
    context.setFlag(VlmRenderContext.UseRenderingOptimization, True)
    assert memory_layer.simplifyDrawingCanbeApplied(context, VlmVectorSimplifyMethod.GeometrySimplification)
    assert not memory_layer.simplifyDrawingCanbeApplied(context, VlmVectorSimplifyMethod.AntialiasingSimplification)
    context.setFlag(VlmRenderContext.UseRenderingOptimization, False)
    assert not memory_layer.simplifyDrawingCanbeApplied(context, VlmVectorSimplifyMethod.GeometrySimplification)


def test_renderer_ownership(memory_layer):
    renderer = VlmFeatureRenderer.defaultRenderer(memory_layer.geometryType())
    memory_layer.setRenderer(renderer)
    assert memory_layer.renderer() is renderer
    memory_layer.setRenderer(None)
    assert memory_layer.renderer() is None
    settings = VlmMapSettings()
    context = VlmRenderContext.fromMapSettings(settings)
    job = memory_layer.createMapRenderer(context)
    assert job is not None and job.layerId() == memory_layer.id()


def test_style_xml_round_trip_by_category(memory_layer):
    memory_layer.setOpacity(0.3)
    memory_layer.setFeatureBlendMode(QPainter.CompositionMode_Darken)
    method = VlmVectorSimplifyMethod()
    method.setSimplifyHints(VlmVectorSimplifyMethod.GeometrySimplification)
    method.setSimplifyAlgorithm(VlmVectorSimplifyMethod.Visvalingam)
    method.setThreshold(2.5)
    memory_layer.setSimplifyMethod(method)
    memory_layer.setMapTipTemplate('<b>[% name %]</b>')
    memory_layer.setDisplayExpression('upper("name")')
    doc, root = style_element(memory_layer)
    # read independently: the elements and attributes of the written style
    text = doc.toString()
    check = QDomDocument()
    assert check.setContent(text)
    element = check.documentElement()
    assert element.firstChildElement('layerOpacity').text() == '0.29999999999999999'
    assert int(element.firstChildElement('featureBlendMode').text()) == int(QPainter.CompositionMode_Darken)
    assert element.firstChildElement('mapTip').text() == '<b>[% name %]</b>'
    assert element.firstChildElement('previewExpression').text() == 'upper("name")'
    assert element.attribute('simplifyAlgorithm') == str(int(VlmVectorSimplifyMethod.Visvalingam))
    assert element.firstChildElement('renderer-v2').attribute('type') == 'singleSymbol'

    other = VlmVectorLayer('LineString?crs=epsg:4326&field=name:string', 'other', 'memory')
    assert other.readStyle(element, '', VlmReadWriteContext(), VlmMapLayer.MapTips)
    assert other.mapTipTemplate() == '<b>[% name %]</b>' and other.opacity() == 1.0
    assert other.readSymbology(element, '', VlmReadWriteContext())
    assert other.opacity() == pytest.approx(0.3)
    assert other.featureBlendMode() == QPainter.CompositionMode_Darken
    assert other.simplifyMethod().simplifyAlgorithm() == VlmVectorSimplifyMethod.Visvalingam
    assert other.simplifyMethod().threshold() == pytest.approx(2.5)
    assert other.displayExpression() == 'upper("name")'


def test_categories_limit_what_is_written(memory_layer):
    memory_layer.setMapTipTemplate('tip')
    _, root = style_element(memory_layer, VlmMapLayer.Symbology)
    assert root.firstChildElement('mapTip').isNull()
    assert not root.firstChildElement('layerOpacity').isNull()
    assert not root.hasAttribute('simplifyDrawingHints')
    _, root = style_element(memory_layer, VlmMapLayer.MapTips | VlmMapLayer.Rendering)
    assert root.firstChildElement('renderer-v2').isNull() and root.firstChildElement('layerOpacity').isNull()
    assert root.firstChildElement('mapTip').text() == 'tip' and root.hasAttribute('simplifyDrawingHints')


def test_bad_style_values_are_ignored(memory_layer):
    doc = QDomDocument()
    assert doc.setContent('<velm><layerOpacity>abc</layerOpacity><featureBlendMode>9999</featureBlendMode></velm>')
    memory_layer.setFeatureBlendMode(QPainter.CompositionMode_Screen)
    assert memory_layer.readStyle(doc.documentElement(), '', VlmReadWriteContext())
    assert memory_layer.opacity() == 1.0
    assert memory_layer.featureBlendMode() == QPainter.CompositionMode_Screen


def test_layer_xml_of_the_vector_layer(memory_layer):
    doc = QDomDocument('velm')
    node = doc.createElement('maplayer')
    doc.appendChild(node)
    assert memory_layer.writeXml(node, doc, VlmReadWriteContext())
    assert node.attribute('type') == 'vector'
    assert node.firstChildElement('provider').text() == 'memory'


def test_sld_messages_are_input_only(memory_layer):
    doc = QDomDocument()
    named = doc.createElement('NamedLayer')
    doc.appendChild(named)
    message = 'keep me'
    assert memory_layer.writeSld(named, doc, message, {'x': 'y'}) is True
    assert message == 'keep me'
    assert named.firstChildElement('se:Name').text() == 'lines'
    assert not named.firstChildElement('UserStyle').isNull()
    bad = QDomDocument()
    assert bad.setContent('<Other/>')
    assert memory_layer.readSld(bad.documentElement(), message) is False
    assert message == 'keep me'
    with pytest.raises(TypeError):
        memory_layer.writeSld(named, doc, message, {'x': 1})


def test_styles_in_the_geopackage(gpkg_layer):
    layer, path = gpkg_layer
    layer.setOpacity(0.5)
    hostile = "it's \"mine\"); DROP TABLE pts; --"
    assert layer.saveStyleToDatabase(hostile, 'first', True, '<ui/>') == ''
    layer.setOpacity(0.25)
    assert layer.saveStyleToDatabase(name='second', description='d2', useAsDefault=False, uiFileContent='') == ''
    count, ids, names, descriptions, error = layer.listStylesInDatabase()
    assert (count, names, descriptions, error) == (2, ['second', hostile], ['d2', 'first'], '')

    # an independent reader sees the rows, stored as given; the data table is untouched
    con = sqlite3.connect(path)
    rows = con.execute('SELECT f_table_name, f_geometry_column, styleName, useAsDefault, ui FROM layer_styles ORDER BY id').fetchall()
    assert rows == [('pts', 'geom', hostile, 1, '<ui/>'), ('pts', 'geom', 'second', 0, '')]
    assert con.execute('SELECT count(*) FROM pts').fetchone() == (1,)
    assert con.execute("SELECT data_type FROM gpkg_contents WHERE table_name = 'layer_styles'").fetchone() == ('attributes',)
    sld = con.execute('SELECT styleSLD FROM layer_styles WHERE styleName = ?', ('second',)).fetchone()[0]
    con.close()
    assert 'StyledLayerDescriptor' in sld

    style, error = layer.getStyleFromDatabase(ids[1])
    check = QDomDocument()
    assert error == '' and check.setContent(style)
    assert check.documentElement().firstChildElement('layerOpacity').text() == '0.5'
    assert layer.getStyleFromDatabase('999') == ('', 'No style with the id 999')

    fresh = VlmVectorLayer(path + '|layername=pts', 'again')
    message, ok = fresh.loadDefaultStyle()
    assert ok and fresh.opacity() == 0.5, message
    message, ok = fresh.loadNamedStyle('second')
    assert ok and fresh.opacity() == 0.25, message

    assert layer.deleteStyleFromDatabase(ids[0]) == (True, '')
    assert layer.deleteStyleFromDatabase(ids[0])[0] is False
    assert layer.listStylesInDatabase()[2] == [hostile]


def test_saving_a_style_again_replaces_it_and_one_default_remains(gpkg_layer):
    layer, path = gpkg_layer
    assert layer.saveStyleToDatabase('a', '', True, '') == ''
    assert layer.saveStyleToDatabase('b', '', True, '') == ''
    assert layer.saveStyleToDatabase('b', 'new', True, '') == ''
    con = sqlite3.connect(path)
    rows = con.execute('SELECT styleName, useAsDefault, description FROM layer_styles ORDER BY styleName').fetchall()
    con.close()
    assert rows == [('a', 0, ''), ('b', 1, 'new')]


def test_forcing_the_local_database_skips_the_stored_style(gpkg_layer, user_db):
    layer, _ = gpkg_layer
    layer.setOpacity(0.5)
    assert layer.saveStyleToDatabase('stored', '', False, '') == ''
    layer.setOpacity(1.0)
    message, ok = layer.loadNamedStyle('stored', True)
    assert not ok and layer.opacity() == 1.0
    message, ok = layer.loadNamedStyle('stored', False, VlmMapLayer.Symbology)
    assert ok and layer.opacity() == 0.5, message


def test_memory_layer_has_no_style_database(memory_layer):
    result = memory_layer.listStylesInDatabase()
    assert len(result) == 5 and result[0] == -1 and result[4]
    assert memory_layer.saveStyleToDatabase('x', '', False, '') != ''
    assert memory_layer.getStyleFromDatabase('1')[0] == ''
    assert memory_layer.deleteStyleFromDatabase('1')[0] is False


def test_layer_opacity_and_feature_blend_mode_are_drawn(tmp_path):
    import os
    import sys
    sys.path.insert(0, os.path.join(os.path.dirname(__file__), '..', 'rendering'))
    from maphelpers import fill, make_layer, rgb, run, settings
    from velm._core import VlmMapRendererSequentialJob
    # two overlapping red squares at half opacity: the overlap is no darker than the rest
    layer = fill(make_layer('Polygon', [('Polygon((10 10, 60 10, 60 60, 10 60, 10 10))', [1]),
                                        ('Polygon((40 40, 90 40, 90 90, 40 90, 40 40))', [2])]), '255,0,0')
    layer.setOpacity(0.5)
    job = VlmMapRendererSequentialJob(settings([layer]))
    run(job)
    image = job.renderedImage()
    image.save(str(tmp_path / 'opacity.png'))
    single, overlap, outside = rgb(image, 20, 80), rgb(image, 50, 50), rgb(image, 95, 5)
    assert outside == (255, 255, 255)
    assert single[0] == 255 and 120 <= single[1] <= 135 and single == overlap

    # a multiply blend of blue features over the red layer below gives black where they meet
    blue = fill(make_layer('Polygon', [('Polygon((0 0, 50 0, 50 50, 0 50, 0 0))', [1])]), '0,0,255')
    red = fill(make_layer('Polygon', [('Polygon((25 25, 100 25, 100 100, 25 100, 25 25))', [1])]), '255,0,0')
    blue.setFeatureBlendMode(QPainter.CompositionMode_Multiply)
    job = VlmMapRendererSequentialJob(settings([blue, red]))
    run(job)
    image = job.renderedImage()
    # y grows downwards in the image: map y 30..50 is image row 50..70
    assert rgb(image, 40, 60) == (0, 0, 0)
    assert rgb(image, 10, 90) == (0, 0, 255)


@pytest.mark.parametrize('expression, field', [
    ('"name"', 'name'),
    ('name', 'name'),
    ('"with space"', 'with space'),
    ('upper("name")', ''),
    ('"name" || \'x\'', ''),
    ('', ''),
    ('"broken', ''),
])
def test_display_field_is_a_plain_field_expression(memory_layer, expression, field):
    memory_layer.setDisplayExpression(expression)
    assert memory_layer.displayField() == field
