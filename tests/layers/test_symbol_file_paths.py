"""The files that symbols use (an SVG marker's picture, a raster fill's image) follow the
project and style files when their folder moves: they are stored through the path resolver."""

import os
import shutil

import pytest
from PyQt5.QtGui import QColor, QImage
from PyQt5.QtXml import QDomDocument

from velm._core import (VlmFillSymbol, VlmMarkerSymbol, VlmProject, VlmRasterFillSymbolLayer,
                        VlmSingleSymbolRenderer, VlmSvgMarkerSymbolLayer, VlmVectorLayer)

SVG = ('<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10">'
       '<rect width="10" height="10" fill="#00ff00"/></svg>')


def stored_props(path, key):
    doc = QDomDocument()
    with open(path, 'rb') as f:
        assert doc.setContent(f.read())[0]
    props = doc.elementsByTagName('prop')
    return [props.at(i).toElement().attribute('v') for i in range(props.count())
            if props.at(i).toElement().attribute('k') == key]


@pytest.fixture
def folder(tmp_path):
    """A user's folder: maps/, styles/, symbols/star.svg and images/tile.png."""
    top = tmp_path / 'før flytning'
    for sub in ('maps', 'styles', 'symbols', 'images'):
        (top / sub).mkdir(parents=True)
    (top / 'symbols' / 'star.svg').write_text(SVG)
    image = QImage(4, 4, QImage.Format_ARGB32)
    image.fill(QColor('#0000ff'))
    assert image.save(str(top / 'images' / 'tile.png'))
    return top


def styled_layers(top):
    points = VlmVectorLayer('Point?crs=epsg:4326', 'points', 'memory')
    marker = VlmMarkerSymbol([VlmSvgMarkerSymbolLayer(str(top / 'symbols' / 'star.svg'))])
    points.setRenderer(VlmSingleSymbolRenderer(marker))
    areas = VlmVectorLayer('Polygon?crs=epsg:4326', 'areas', 'memory')
    fill = VlmFillSymbol([VlmRasterFillSymbolLayer(str(top / 'images' / 'tile.png'))])
    areas.setRenderer(VlmSingleSymbolRenderer(fill))
    return points, areas


def svg_path(layer):
    return layer.renderer().symbol().symbolLayer(0).path()


def image_path(layer):
    return layer.renderer().symbol().symbolLayer(0).imageFilePath()


def test_project_stores_symbol_files_relative_and_finds_them_after_a_move(folder, tmp_path):
    project = VlmProject()
    project.addMapLayers(list(styled_layers(folder)))
    path = folder / 'maps' / 'city.vlm'
    assert project.write(str(path))
    assert stored_props(path, 'name') == ['../symbols/star.svg']
    assert stored_props(path, 'imageFile') == ['../images/tile.png']
    moved = tmp_path / 'after the move'
    shutil.move(str(folder), str(moved))
    again = VlmProject()
    assert again.read(str(moved / 'maps' / 'city.vlm')), again.error()
    points, areas = (again.mapLayersByName(name)[0] for name in ('points', 'areas'))
    assert svg_path(points) == str(moved / 'symbols' / 'star.svg')
    assert image_path(areas) == str(moved / 'images' / 'tile.png')


def test_absolute_paths_stay_absolute(folder):
    project = VlmProject()
    project.writeEntry('Paths', '/Absolute', True)
    project.addMapLayers(list(styled_layers(folder)))
    path = folder / 'maps' / 'city.vlm'
    assert project.write(str(path))
    assert stored_props(path, 'name') == [str(folder / 'symbols' / 'star.svg')]
    assert stored_props(path, 'imageFile') == [str(folder / 'images' / 'tile.png')]


def test_style_file_stores_symbol_files_relative_to_itself(folder, tmp_path):
    points, areas = styled_layers(folder)
    for layer, name in ((points, 'points.vst'), (areas, 'areas.vst')):
        message, ok = layer.saveNamedStyle(str(folder / 'styles' / name))
        assert ok, message
    assert stored_props(folder / 'styles' / 'points.vst', 'name') == ['../symbols/star.svg']
    assert stored_props(folder / 'styles' / 'areas.vst', 'imageFile') == ['../images/tile.png']
    moved = tmp_path / 'moved'
    shutil.move(str(folder), str(moved))
    fresh_points, fresh_areas = (VlmVectorLayer(kind + '?crs=epsg:4326', kind, 'memory') for kind in ('Point', 'Polygon'))
    message, ok = fresh_points.loadNamedStyle(str(moved / 'styles' / 'points.vst'))
    assert ok, message
    message, ok = fresh_areas.loadNamedStyle(str(moved / 'styles' / 'areas.vst'))
    assert ok, message
    assert svg_path(fresh_points) == str(moved / 'symbols' / 'star.svg')
    assert os.path.exists(svg_path(fresh_points))
    assert image_path(fresh_areas) == str(moved / 'images' / 'tile.png')


def test_a_missing_svg_file_is_logged_once(tmp_path):
    from velm._core import Velm, VlmApplication
    seen = []
    signal = VlmApplication.messageLog().messageReceived[str, str, Velm.MessageLevel]
    slot = lambda message, tag, level: seen.append((message, tag))
    signal.connect(slot)
    try:
        missing = str(tmp_path / 'gone' / 'star.svg')
        for size in (10, 20):
            image, fits = VlmApplication.svgCache().svgAsImage(missing, size, QColor('red'), QColor('black'), 1, 1)
            assert not image.isNull()  # the placeholder
    finally:
        signal.disconnect(slot)
    assert [m for m in seen if missing in m[0]] == [
        ('The SVG file %s cannot be read: a placeholder is drawn in its place' % missing, 'SVG')]


def test_named_styles_of_a_layer_follow_the_move_too(folder, tmp_path):
    points, _ = styled_layers(folder)
    manager = points.styleManager()
    assert manager.addStyleFromLayer('with star')
    points.setRenderer(VlmSingleSymbolRenderer(VlmMarkerSymbol.createSimple({'color': 'red'})))
    project = VlmProject()
    project.addMapLayer(points)
    path = folder / 'maps' / 'city.vlm'
    assert project.write(str(path))
    # the star is only in the kept named style now (the current marker is a simple circle)
    assert [v for v in stored_props(path, 'name') if v.endswith('star.svg')] == ['../symbols/star.svg']
    moved = tmp_path / 'moved'
    shutil.move(str(folder), str(moved))
    again = VlmProject()
    assert again.read(str(moved / 'maps' / 'city.vlm')), again.error()
    restored = again.mapLayersByName('points')[0]
    assert restored.styleManager().setCurrentStyle('with star')
    assert svg_path(restored) == str(moved / 'symbols' / 'star.svg')
