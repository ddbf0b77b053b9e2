"""Equality of reference systems: the same system compares equal however its definition was
written (an authority code, WKT2, WKT1, a PROJ string, ESRI WKT, a file read through GDAL),
different systems do not, exactly where pyproj's `==` says so; equal systems transform as a
no-op, and a raster in the map's own system is drawn cell for cell as its provider reads it."""

import warnings

import numpy as np
import pytest
from osgeo import gdal, ogr, osr
from PyQt5.QtCore import QSize
from PyQt5.QtGui import QColor, QGuiApplication, QImage

from velm._core import (VlmCoordinateReferenceSystem as Crs, VlmCoordinateTransform as Ct,
                        VlmCoordinateTransformContext, VlmMapRendererSequentialJob, VlmMapSettings, VlmPointXY,
                        VlmRasterLayer, VlmRectangle, VlmVectorLayer)

pyproj = pytest.importorskip('pyproj')
gdal.UseExceptions()
ogr.UseExceptions()

# geographic and projected, metres and US feet, northing-first axes (3035, 2154's base),
# polar, systems whose PROJ string loses the datum (27700, 3035)
CODES = [4326, 4258, 3857, 2154, 27700, 32633, 5070, 3035, 3413, 3031, 2249]


def gdal_srs(code):
    s = osr.SpatialReference()
    s.ImportFromEPSG(code)
    return s


@pytest.fixture(scope='module')
def systems(tmp_path_factory):
    """{(code, way): (the definition pyproj reads, our system)} for every system built every way;
    the file ways are a GeoTIFF read by the "gdal" raster provider and a shapefile's .prj read by
    the "ogr" provider, and pyproj reads the WKT that GDAL reports for the same file."""
    app = QGuiApplication.instance() or QGuiApplication([])
    folder = tmp_path_factory.mktemp('crs')
    out = {}
    for code in CODES:
        ours = Crs('EPSG:%d' % code)
        esri = gdal_srs(code)
        esri.MorphToESRI()
        texts = {
            'epsg': ('EPSG:%d' % code, Crs('EPSG:%d' % code)),
            'urn': ('urn:ogc:def:crs:EPSG::%d' % code, Crs.fromOgcWmsCrs('urn:ogc:def:crs:EPSG::%d' % code)),
            'wkt2': (ours.toWkt(), Crs.fromWkt(ours.toWkt())),
            'wkt1': (gdal_srs(code).ExportToWkt(), Crs.fromWkt(gdal_srs(code).ExportToWkt())),
            'proj': (ours.toProj4(), Crs.fromProj4(ours.toProj4())),
            'esri': (esri.ExportToWkt(), Crs.fromWkt(esri.ExportToWkt())),
        }
        tif = str(folder / ('r%d.tif' % code))
        ds = gdal.GetDriverByName('GTiff').Create(tif, 2, 2, 1, gdal.GDT_Byte)
        ds.SetGeoTransform((0, 1, 0, 0, 0, -1))
        ds.SetProjection(gdal_srs(code).ExportToWkt())
        ds = None
        raster = VlmRasterLayer(tif, 'r')
        texts['geotiff'] = (gdal.Open(tif).GetProjection(), raster.crs())

        shp = str(folder / ('v%d.shp' % code))
        ds = ogr.GetDriverByName('ESRI Shapefile').CreateDataSource(shp)
        ds.CreateLayer('v', gdal_srs(code), ogr.wkbPoint)
        ds = None
        vector = VlmVectorLayer(shp, 'v', 'ogr')
        read = ogr.Open(shp)
        texts['shapefile'] = (read.GetLayer(0).GetSpatialRef().ExportToWkt(), vector.crs())
        read = None
        for way, (text, crs) in texts.items():
            assert crs.isValid(), (code, way)
            out[(code, way)] = (text, crs)
    yield out
    del app


def pyproj_crs(text, cache={}):
    if text not in cache:
        with warnings.catch_warnings():
            warnings.simplefilter('ignore')
            cache[text] = pyproj.CRS(text)
    return cache[text]


def test_equality_agrees_with_pyproj(systems):
    """Every way of one system against every other way of it, and every way of every system
    against the authority form of all the others: our == and != are pyproj's ==."""
    pairs = [(a, b) for a in systems for b in systems if a[0] == b[0] or b[1] == 'epsg']
    disagree = []
    equal_forms = 0
    for a, b in pairs:
        expected = pyproj_crs(systems[a][0]) == pyproj_crs(systems[b][0])
        ours = systems[a][1] == systems[b][1]
        assert (systems[a][1] != systems[b][1]) is (not ours)
        if ours != expected:
            disagree.append((a, b, ours, expected))
        if expected and a[1] != b[1] and not pyproj_crs(systems[a][0]).is_exact_same(pyproj_crs(systems[b][0])):
            equal_forms += 1
    assert not disagree
    # the table holds equal systems whose definitions are not the same text
    assert equal_forms > 200


@pytest.mark.parametrize('a, b', [
    ('EPSG:4326', 'OGC:CRS84'),                                  # the same datum, the other axis order
    ('EPSG:4326', 'EPSG:4258'),                                  # another datum, coordinates within a metre
    ('PROJ4:+proj=longlat +ellps=GRS80 +towgs84=0,0,0 +no_defs', 'PROJ4:+proj=longlat +ellps=GRS80 +no_defs'),
    ('EPSG:27700', 'PROJ4:' + Crs('EPSG:27700').toProj4()),      # the PROJ string has no datum
    ('EPSG:3857', 'WKT:' + Crs('EPSG:3857').toWkt()),             # read back from its own WKT
    ('EPSG:3857', 'ESRI:102100'),                                 # the same system under another authority
    ('EPSG:32633', 'PROJ4:+proj=utm +zone=33 +datum=WGS84 +units=m +no_defs'),
    ('EPSG:2249', 'EPSG:2249'),
    ('EPSG:2249', 'EPSG:26986'),                                  # the same projection in metres
], ids=['crs84', '4258', 'towgs84', 'proj-no-datum', '3857-own-wkt', 'esri-102100', 'utm-proj', 'same', 'feet-metres'])
def test_border_cases_and_the_no_op_transform(a, b):
    crs_a, crs_b = Crs(a), Crs(b)
    assert crs_a.isValid() and crs_b.isValid()
    strip = lambda t: t.split(':', 1)[1] if t.startswith(('PROJ4:', 'WKT:')) else t
    expected = pyproj_crs(strip(a)) == pyproj_crs(strip(b))
    assert (crs_a == crs_b) is expected and (crs_b == crs_a) is expected
    ct = Ct(crs_a, crs_b, VlmCoordinateTransformContext())
    assert ct.isShortCircuited() is expected
    if expected:
        x, y = crs_a.bounds().center().x(), crs_a.bounds().center().y()
        p = Ct(Crs('EPSG:4326'), crs_a, VlmCoordinateTransformContext()).transform(VlmPointXY(x, y))
        q = ct.transform(p)
        assert (q.x(), q.y()) == (p.x(), p.y())


def test_equality_of_invalid_and_copied_systems():
    assert Crs() == Crs() and Crs() != Crs('EPSG:4326') and Crs('EPSG:4326') != Crs()
    c = Crs('EPSG:4326')
    c.setValidationHint('a hint')
    assert c == Crs('EPSG:4326')


def test_a_geotiff_in_the_maps_own_system_is_drawn_as_the_provider_reads_it(tmp_path):
    """A grid in EPSG:4326 whose cells are all different greys, drawn in a map whose system is
    built from "EPSG:4326": every pixel is the provider's cell, at native and at triple size."""
    app = QGuiApplication.instance() or QGuiApplication([])
    rows, cols = 23, 37
    grid = ((np.arange(rows)[:, None] * 37 + np.arange(cols)[None, :]) % 251 + 1).astype(np.uint8)
    path = str(tmp_path / 'g.tif')
    ds = gdal.GetDriverByName('GTiff').Create(path, cols, rows, 1, gdal.GDT_Byte)
    ds.SetGeoTransform((5.0, 0.25, 0, 48.0, 0, -0.25))
    ds.SetProjection(gdal_srs(4326).ExportToWkt())
    ds.GetRasterBand(1).WriteArray(grid)
    ds = None
    layer = VlmRasterLayer(path, 'g')
    assert layer.isValid() and layer.crs() == Crs('EPSG:4326')
    layer.renderer().setContrastEnhancement(None)     # grey = value
    provider = layer.dataProvider()
    for extent, (w, h) in [(layer.extent(), (cols, rows)),
                           (VlmRectangle(6.0, 44.0, 12.0, 47.0), (72, 36))]:
        ms = VlmMapSettings()
        ms.setOutputSize(QSize(w, h))
        ms.setExtent(extent)
        ms.setDestinationCrs(Crs('EPSG:4326'))
        ms.setBackgroundColor(QColor(255, 0, 255))
        ms.setLayers([layer])
        assert not ms.layerTransform(layer).isValid()     # no transform: the layer is in the map's system
        job = VlmMapRendererSequentialJob(ms)
        job.start()
        job.waitForFinished()
        image = job.renderedImage().convertToFormat(QImage.Format_RGB888)
        block = provider.block(1, extent, w, h)
        drawn = np.array([[QColor(image.pixel(c, r)).red() for c in range(w)] for r in range(h)])
        read = np.array([[block.value(r, c) for c in range(w)] for r in range(h)])
        assert np.array_equal(drawn, read), np.argwhere(drawn != read)[:5]
    del app
