"""The example map service draws BBOX in the reference system the request names: SRS with x, y
(WMS 1.1.1), CRS in the system's own axis order (WMS 1.3.0: latitude first for EPSG:4326), in
degrees, web Mercator and a UTM zone, each as the map job draws the same box; a system it does
not know is answered with an OGC exception report."""

import os
import urllib.parse
from xml.etree import ElementTree

import numpy
import pytest
from osgeo import osr
from PyQt5.QtCore import QSize
from PyQt5.QtGui import QColor, QImage

from velm import _core as velm

COUNTIES = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                        'realdata', 'data', 'counties-10m.json')
SIZE = (400, 300)
# the middle of North Carolina, the box 4 degrees or 400 km wide, of the image's shape: reaching
# into Virginia to the north and South Carolina to the south
CENTRE = (-79.0, 35.8)
HALF = {'degrees': 2.0, 'metres': 200000.0}


@pytest.fixture
def counties(iface, example):
    """The North Carolina counties (in degrees) in black, in a project in US Albers (EPSG:5070),
    a system no request names; the example's map service registered."""
    layer = velm.VlmVectorLayer(COUNTIES + '|layername=counties', 'counties', 'ogr')
    assert layer.isValid()
    layer.setCrs(velm.VlmCoordinateReferenceSystem('EPSG:4326'))
    assert layer.setSubsetString("id LIKE '37%'")
    layer.setRenderer(velm.VlmSingleSymbolRenderer(velm.VlmFillSymbol.createSimple(
        {'color': '0,0,0', 'outline_style': 'no'})))
    project = velm.VlmProject()
    project.addMapLayer(layer)
    project.setCrs(velm.VlmCoordinateReferenceSystem('EPSG:5070'))
    iface.serviceRegistry().registerService(example.MapService(iface))
    return project, layer


def box_in(authid):
    """The box about CENTRE in the system, x (east) and y (north), projected by OSR."""
    srs = osr.SpatialReference()
    srs.SetFromUserInput(authid)
    srs.SetAxisMappingStrategy(osr.OAMS_TRADITIONAL_GIS_ORDER)
    if srs.IsGeographic():
        x, y, half = CENTRE[0], CENTRE[1], HALF['degrees']
    else:
        wgs84 = osr.SpatialReference()
        wgs84.ImportFromEPSG(4326)
        wgs84.SetAxisMappingStrategy(osr.OAMS_TRADITIONAL_GIS_ORDER)
        x, y, _ = osr.CoordinateTransformation(wgs84, srs).TransformPoint(*CENTRE)
        half = HALF['metres']
    return x - half, y - half * SIZE[1] / SIZE[0], x + half, y + half * SIZE[1] / SIZE[0]


def alpha_of(image):
    image = image.convertToFormat(QImage.Format_ARGB32)
    assert (image.width(), image.height()) == SIZE
    return numpy.frombuffer(image.constBits().asstring(image.sizeInBytes()), numpy.uint8).reshape(SIZE[1], SIZE[0], 4)[..., 3]


def job_image(project, layer, authid, box):
    settings = velm.VlmMapSettings()
    settings.setLayers([layer])
    settings.setDestinationCrs(velm.VlmCoordinateReferenceSystem(authid))
    settings.setTransformContext(project.transformContext())
    settings.setExtent(velm.VlmRectangle(*box))
    settings.setOutputSize(QSize(*SIZE))
    settings.setBackgroundColor(QColor(255, 255, 255, 0))
    job = velm.VlmMapRendererSequentialJob(settings)
    job.start()
    job.waitForFinished()
    return job.renderedImage()


def get_map(handle, project, parameters):
    query = urllib.parse.urlencode(parameters)
    return handle('http://h/?SERVICE=MAP&REQUEST=GetMap&LAYERS=counties&WIDTH=%d&HEIGHT=%d&%s' % (SIZE + (query,)),
                  project=project)


@pytest.mark.parametrize('version, key, authid, swapped', [
    ('1.1.1', 'SRS', 'EPSG:4326', False),
    ('1.3.0', 'CRS', 'EPSG:4326', True),
    ('1.3.0', 'CRS', 'CRS:84', False),
    ('1.3.0', 'CRS', 'EPSG:3857', False),
    ('1.1.1', 'SRS', 'EPSG:3857', False),
    ('1.3.0', 'CRS', 'EPSG:32617', False),
    ('1.1.1', 'SRS', 'EPSG:32617', False),
])
def test_box_drawn_in_the_system_named(counties, handle, version, key, authid, swapped):
    project, layer = counties
    box = box_in('EPSG:4326' if authid == 'CRS:84' else authid)
    written = (box[1], box[0], box[3], box[2]) if swapped else box
    response = get_map(handle, project, {'VERSION': version, key: authid,
                                         'BBOX': ','.join(repr(v) for v in written)})
    assert response.statusCode() == 200, bytes(response.body())[:300]
    served = alpha_of(QImage.fromData(bytes(response.body()))) > 128
    expected = alpha_of(job_image(project, layer, authid, box)) > 128
    # the counties fill most of the box, not all of it (the coast, the state line)
    assert 0.3 < expected.mean() < 0.99
    assert (served != expected).sum() <= 0.002 * served.size


@pytest.mark.parametrize('version, key, value', [
    ('1.3.0', 'CRS', 'EPSG:999999'),
    ('1.1.1', 'SRS', 'EPSG:999999'),
    ('1.3.0', 'CRS', 'NOSUCH:4326'),
    # a definition is not an identifier: the service never parses one
    ('1.3.0', 'CRS', '+proj=longlat'),
])
def test_unknown_system_answered_with_an_exception(counties, handle, version, key, value):
    project, _ = counties
    response = get_map(handle, project, {'VERSION': version, key: value, 'BBOX': '-80,35,-78,36'})
    assert response.statusCode() == 400
    report = ElementTree.fromstring(bytes(response.body()))
    error = report.find('{http://www.opengis.net/ogc}ServiceException')
    assert (error.get('code'), error.get('locator')) == ('Invalid' + key, key)


def test_without_a_system_the_box_is_in_the_projects(counties, handle):
    project, layer = counties
    box = box_in('EPSG:5070')
    response = get_map(handle, project, {'BBOX': ','.join(repr(v) for v in box)})
    assert response.statusCode() == 200
    served = alpha_of(QImage.fromData(bytes(response.body()))) > 128
    expected = alpha_of(job_image(project, layer, 'EPSG:5070', box)) > 128
    assert 0.3 < expected.mean() < 0.99
    assert (served != expected).sum() <= 0.002 * served.size
