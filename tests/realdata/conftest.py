"""Real public data for the main-road tests: Natural Earth's countries (1:110m) as published
in TopoJSON, converted once a session with GDAL's own ogr2ogr into the formats people have.

Each format entry gives the layer's data source, the path that osgeo.ogr opens to compare, the
name of its country-name field and whether the file declares a geometry type of its own.
"""

import os
import sys

import pytest
from osgeo import ogr, osr

from gdaltools import ogr2ogr
import hangwatch

ogr.UseExceptions()

DATA = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'data')
TOPOJSON = os.path.join(DATA, 'countries-110m.json')

# name: (file name, ogr2ogr arguments)
CONVERSIONS = {
    'geojson': ('countries.geojson', ['-f', 'GeoJSON']),
    'shapefile': ('countries.shp', ['-f', 'ESRI Shapefile', '-lco', 'ENCODING=UTF-8']),
    # a generic GEOMETRY column, as many GeoPackages have
    'gpkg': ('countries.gpkg', ['-f', 'GPKG', '-nlt', 'GEOMETRY']),
    'flatgeobuf': ('countries.fgb', ['-f', 'FlatGeobuf']),
    'kml': ('countries.kml', ['-f', 'KML']),
    'csv': ('countries.csv', ['-f', 'CSV', '-lco', 'GEOMETRY=AS_WKT']),
}
FORMATS = ['topojson'] + list(CONVERSIONS)


class Source:
    def __init__(self, name, uri, path, layer_name=None, name_field='name'):
        self.name = name
        self.uri = uri                  # what a velm layer opens
        self.path = path                # what osgeo.ogr opens
        self.layer_name = layer_name    # the OGR layer, None for the first
        self.name_field = name_field

    def ogr_layer(self):
        """(dataset, layer) read by osgeo.ogr: the data set must outlive its layer."""
        ds = ogr.Open(self.path)
        return ds, (ds.GetLayerByName(self.layer_name) if self.layer_name else ds.GetLayer(0))

    def __repr__(self):
        return self.name


@pytest.fixture(scope='session')
def data_dir(tmp_path_factory):
    """The countries in every format of the suite, and their borders as lines."""
    out = tmp_path_factory.mktemp('realdata')
    for name, (file_name, args) in CONVERSIONS.items():
        # a folder each: no format reads another's sidecar files (a .prj beside the CSV)
        (out / name).mkdir()
        # the TopoJSON names no reference system: its coordinates are WGS 84 degrees
        ogr2ogr(*args, '-a_srs', 'EPSG:4326', '-nln', 'countries', str(out / name / file_name), TOPOJSON, 'countries')
    # a real line network: the country outlines as lines
    ogr2ogr('-f', 'GPKG', '-nlt', 'MULTILINESTRING', '-a_srs', 'EPSG:4326', '-nln', 'borders',
            str(out / 'borders.gpkg'), TOPOJSON, 'countries')
    return out


def source(data_dir, name):
    if name == 'topojson':
        return Source(name, TOPOJSON + '|layername=countries', TOPOJSON, 'countries')
    file_name = CONVERSIONS[name][0]
    path = str(data_dir / name / file_name)
    # KML keeps a placemark's name in its own element, which OGR reads as "Name"
    return Source(name, path, path, name_field='Name' if name == 'kml' else 'name')


@pytest.fixture(scope='session', params=FORMATS)
def countries(request, data_dir):
    return source(data_dir, request.param)


@pytest.fixture(scope='session')
def borders(data_dir):
    path = str(data_dir / 'borders.gpkg')
    return Source('borders', path, path)


def open_layer(src, name='countries'):
    """The source as a velm layer, valid, in WGS 84."""
    from velm._core import VlmCoordinateReferenceSystem, VlmVectorLayer
    layer = VlmVectorLayer(src.uri, name, 'ogr')
    assert layer.isValid(), layer.error().summary()
    if not layer.crs().isValid():
        # a file without a reference system (the TopoJSON): its user says what it is
        layer.setCrs(VlmCoordinateReferenceSystem('EPSG:4326'))
    return layer


def to_crs(lon, lat, authid):
    """(x, y) of a WGS 84 point in another system, by osr (not the library under test)."""
    src = osr.SpatialReference()
    src.ImportFromEPSG(4326)
    dst = osr.SpatialReference()
    dst.SetFromUserInput(authid)
    for s in (src, dst):
        s.SetAxisMappingStrategy(osr.OAMS_TRADITIONAL_GIS_ORDER)
    x, y, _ = osr.CoordinateTransformation(src, dst).TransformPoint(lon, lat)
    return x, y


def run_child(script, *args):
    """Runs a Python script in a new interpreter with the test environment; returns stdout."""
    env = dict(os.environ)
    result = hangwatch.run([sys.executable, '-c', script, *args], env=env, capture_output=True, text=True, cpu=300)
    assert result.returncode == 0, result.stderr
    return result.stdout


def draw(layer, crs, extent, size, background=(250, 250, 255)):
    """The layer drawn into `crs` over `extent` (in its units) at `size` pixels. Returns a
    function giving the (r, g, b) colour of the pixel at a WGS 84 point, placed by pyproj."""
    import pyproj
    from PyQt5.QtCore import QSize
    from PyQt5.QtGui import QColor
    from velm._core import (VlmCoordinateReferenceSystem, VlmMapRendererSequentialJob, VlmMapSettings,
                            VlmRectangle)
    ms = VlmMapSettings()
    ms.setDestinationCrs(VlmCoordinateReferenceSystem(crs))
    ms.setOutputSize(QSize(*size))
    ms.setExtent(VlmRectangle(*extent))
    ms.setBackgroundColor(QColor(*background))
    ms.setLayers([layer])
    job = VlmMapRendererSequentialJob(ms)
    job.start()
    job.waitForFinished()
    assert [e.message for e in job.errors()] == []
    image = job.renderedImage()
    e = ms.visibleExtent()
    to_map = pyproj.Transformer.from_crs('EPSG:4326', crs, always_xy=True)

    def colour(lon, lat):
        x, y = to_map.transform(lon, lat)
        px = (x - e.xMinimum()) / e.width() * image.width()
        py = (e.yMaximum() - y) / e.height() * image.height()
        assert 0 <= px < image.width() and 0 <= py < image.height(), (lon, lat)
        c = QColor(image.pixel(int(px), int(py)))
        return (c.red(), c.green(), c.blue())

    colour.image = image
    return colour
