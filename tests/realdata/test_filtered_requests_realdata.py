"""The US counties (us-atlas, 1:10m) with a layer filter on one column, read and drawn through
requests that ask for other columns, for none, for ids with a rectangle and for an exact
rectangle in another system. Each answer is compared with what osgeo.ogr's own attribute
filter keeps in the same file, with shapely and pyproj for the geometry tests and with
gdal.Rasterize for the drawing."""

import os

import numpy
import pyproj
import pytest
from osgeo import gdal, ogr, osr
from shapely import wkb as shapely_wkb
from shapely.geometry import box
from shapely.ops import transform as shapely_transform

from conftest import DATA, ogr2ogr

ogr.UseExceptions()

FORMATS = {
    'shapefile': ('counties.shp', ['-f', 'ESRI Shapefile', '-lco', 'ENCODING=UTF-8']),
    'flatgeobuf': ('counties.fgb', ['-f', 'FlatGeobuf']),
    'csv': ('counties.csv', ['-f', 'CSV', '-lco', 'GEOMETRY=AS_WKT']),
    'gpkg': ('counties.gpkg', ['-f', 'GPKG']),
}

# the filter reads "name"; the requests below ask for "id" or for nothing
WHERE = "\"name\" LIKE 'W%'"
# the contiguous states, where a single-symbol drawing is compared pixel by pixel
EXTENT = (-125.0, 24.0, -66.0, 50.0)
WIDTH, HEIGHT = 944, 416


@pytest.fixture(scope='module', params=sorted(FORMATS))
def counties(request, tmp_path_factory):
    file_name, args = FORMATS[request.param]
    path = str(tmp_path_factory.mktemp(request.param) / file_name)
    ogr2ogr(*args, '-a_srs', 'EPSG:4326', '-nln', 'counties', '-nlt', 'MULTIPOLYGON', path,
            os.path.join(DATA, 'counties-10m.json'), 'counties')
    return request.param, path


def ogr_kept(path, rect=None):
    """{fid: (id, shapely geometry)} of what OGR's attribute filter (and rectangle) keeps."""
    ds = ogr.Open(path)
    lyr = ds.GetLayer(0)
    lyr.SetAttributeFilter(WHERE)
    if rect:
        lyr.SetSpatialFilterRect(*rect)
    return {f.GetFID(): (f.GetField('id'), shapely_wkb.loads(bytes(f.GetGeometryRef().ExportToIsoWkb())))
            for f in lyr}


def filtered_layer(path, how):
    from velm._core import VlmVectorLayer
    if how == 'uri':
        layer = VlmVectorLayer('%s|subset=%s' % (path, WHERE), 'counties', 'ogr')
    else:
        layer = VlmVectorLayer(path, 'counties', 'ogr')
        assert layer.setSubsetString(WHERE)
    assert layer.isValid()
    if not layer.crs().isValid():
        # a CSV file names no system of its own
        from velm._core import VlmCoordinateReferenceSystem
        layer.setCrs(VlmCoordinateReferenceSystem('EPSG:4326'))
    return layer


@pytest.mark.parametrize('how', ['subset', 'uri'])
def test_requests_for_other_columns_see_what_the_filter_keeps(counties, how):
    from velm._core import VlmFeatureRequest, VlmRectangle
    fmt, path = counties
    layer = filtered_layer(path, how)
    kept = ogr_kept(path)
    assert 200 < len(kept) < 3231
    ids = {fid: value for fid, (value, _) in kept.items()}

    def read(request):
        return {f.id(): f for f in layer.getFeatures(request)}

    only_id = read(VlmFeatureRequest().setSubsetOfAttributes(['id'], layer.fields()))
    assert {fid: f['id'] for fid, f in only_id.items()} == ids
    nothing = read(VlmFeatureRequest().setNoAttributes().setFlags(VlmFeatureRequest.NoGeometry))
    assert set(nothing) == set(kept)
    assert layer.featureCount() == len(kept)
    assert set(layer.allFeatureIds()) == set(kept)
    assert {str(v) for v in layer.uniqueValues(layer.fields().indexOf('id'))} == set(ids.values())

    # some of the kept ids, some the filter drops, with a rectangle over the south-east
    rect = (-92.0, 25.0, -75.0, 37.0)
    in_rect = ogr_kept(path, rect)
    asked = sorted(kept)[::3] + [fid for fid in range(0, 3231, 97) if fid not in kept]
    request = VlmFeatureRequest().setFilterFids(asked).setFilterRect(VlmRectangle(*rect))
    request.setSubsetOfAttributes(['id'], layer.fields())
    got = read(request)
    # OGR's rectangle tests the geometries exactly, a plain filter rectangle their boxes
    exact = {fid for fid in asked if fid in in_rect}
    boxes = {fid for fid in asked if fid in kept and kept[fid][1].envelope.intersects(box(*rect))}
    assert exact <= set(got) <= boxes
    assert all(got[fid]['id'] == ids[fid] for fid in got)
    # one id the filter drops gives nothing
    dropped = next(fid for fid in range(3231) if fid not in kept)
    assert not read(VlmFeatureRequest(dropped).setSubsetOfAttributes(['id'], layer.fields()))


def test_an_exact_rectangle_in_another_system(counties):
    """A rectangle in the Albers equal-area system over the middle of the country: the kept
    counties whose outlines meet it there, as pyproj and shapely find them."""
    from velm._core import VlmCoordinateReferenceSystem, VlmCoordinateTransformContext, VlmFeatureRequest, VlmRectangle
    fmt, path = counties
    layer = filtered_layer(path, 'subset')
    albers = pyproj.Transformer.from_crs('EPSG:4326', 'EPSG:5070', always_xy=True)
    rect = (-600000.0, 1200000.0, 600000.0, 2200000.0)
    expected = {fid for fid, (_, geom) in ogr_kept(path).items()
                if shapely_transform(albers.transform, geom).intersects(box(*rect))}
    assert len(expected) > 10
    request = VlmFeatureRequest().setFilterRect(VlmRectangle(*rect)).setFlags(VlmFeatureRequest.ExactIntersect)
    request.setDestinationCrs(VlmCoordinateReferenceSystem('EPSG:5070'), VlmCoordinateTransformContext())
    request.setSubsetOfAttributes(['id'], layer.fields())
    assert {f.id() for f in layer.getFeatures(request)} == expected


@pytest.mark.parametrize('how', ['subset', 'uri'])
def test_a_filtered_layer_draws_what_ogr_rasterizes(counties, how):
    from PyQt5.QtCore import QSize
    from PyQt5.QtGui import QColor
    from velm._core import (VlmCoordinateReferenceSystem, VlmFillSymbol, VlmMapRendererSequentialJob, VlmMapSettings,
                            VlmRectangle, VlmSingleSymbolRenderer)
    fmt, path = counties
    layer = filtered_layer(path, how)
    layer.setRenderer(VlmSingleSymbolRenderer(VlmFillSymbol.createSimple({'color': '0,0,0', 'outline_style': 'no'})))
    ms = VlmMapSettings()
    ms.setOutputSize(QSize(WIDTH, HEIGHT))
    ms.setExtent(VlmRectangle(*EXTENT))
    ms.setDestinationCrs(VlmCoordinateReferenceSystem('EPSG:4326'))
    ms.setBackgroundColor(QColor(255, 255, 255))
    ms.setFlag(VlmMapSettings.Antialiasing, False)
    ms.setLayers([layer])
    ve = ms.visibleExtent()
    assert (ve.xMinimum(), ve.yMinimum(), ve.xMaximum(), ve.yMaximum()) == pytest.approx(EXTENT)
    job = VlmMapRendererSequentialJob(ms)
    job.start()
    job.waitForFinished()
    image = job.renderedImage().convertToFormat(job.renderedImage().Format_RGB32)
    pixels = numpy.frombuffer(image.constBits().asstring(image.sizeInBytes()), dtype=numpy.uint8)
    drawn = pixels.reshape(HEIGHT, image.bytesPerLine() // 4, 4)[:, :WIDTH, 0] < 128

    raster = gdal.GetDriverByName('MEM').Create('', WIDTH, HEIGHT, 1, gdal.GDT_Byte)
    raster.SetGeoTransform((EXTENT[0], (EXTENT[2] - EXTENT[0]) / WIDTH, 0, EXTENT[3], 0, -(EXTENT[3] - EXTENT[1]) / HEIGHT))
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(4326)
    raster.SetProjection(srs.ExportToWkt())
    gdal.Rasterize(raster, path, layers=['counties'], where=WHERE, burnValues=[1])
    expected = raster.GetRasterBand(1).ReadAsArray().astype(bool)

    assert expected.mean() > 0.02
    # a pixel beside an outline may fall either way; every other pixel is the same
    pad = numpy.pad(expected, 1)
    outline = numpy.zeros_like(expected)
    for dy in (0, 1, 2):
        for dx in (0, 1, 2):
            outline |= pad[dy:dy + HEIGHT, dx:dx + WIDTH] != expected
    differ = numpy.logical_xor(drawn, expected)
    assert (differ & ~outline).sum() <= 0.001 * expected.sum()
    assert differ.sum() < 0.05 * expected.sum()
