"""The example map service draws a box, a band and a line wider than half the world as they are
stored, as gdal_rasterize burns them: straight edges in the layer's degrees, not the short way
round across the antimeridian (which drew the box's outside, slivers of the band at the map's
edges and two stubs of the line, answered with 200)."""

import numpy
import pytest
from osgeo import gdal, ogr, osr
from PyQt5.QtGui import QImage

from velm import _core as velm

gdal.UseExceptions()
ogr.UseExceptions()

MAPS = {
    'EPSG:4326': (-180, -90, 180, 90),
    'EPSG:8857': (-17243959.06, -8392927.6, 17243959.06, 8392927.6),
}
SIZE = (720, 360)
WIDE = {
    'box': 'POLYGON((-100 -30, 100 -30, 100 30, -100 30, -100 -30))',
    'band': 'POLYGON((-170 -10, 170 -10, 170 10, -170 10, -170 -10))',
    'line': 'LINESTRING(-170 30, 170 30)',
}


def grown(mask):
    out = mask.copy()
    padded = numpy.pad(mask, 1)
    h, w = mask.shape
    for dy in (-1, 0, 1):
        for dx in (-1, 0, 1):
            out |= padded[1 + dy:1 + dy + h, 1 + dx:1 + dx + w]
    return out


@pytest.mark.parametrize('crs', list(MAPS))
@pytest.mark.parametrize('name', list(WIDE))
def test_wide_edges_served_as_gdal_burns_them(iface, handle, example, tmp_path, name, crs):
    wkt = WIDE[name]
    line = wkt.startswith('LINESTRING')
    path = str(tmp_path / 'wide.geojson')
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(4326)
    ds = ogr.GetDriverByName('GeoJSON').CreateDataSource(path)
    layer = ds.CreateLayer('wide', srs, ogr.wkbLineString if line else ogr.wkbPolygon)
    feature = ogr.Feature(layer.GetLayerDefn())
    feature.SetGeometry(ogr.CreateGeometryFromWkt(wkt))
    layer.CreateFeature(feature)
    ds = None

    wide = velm.VlmVectorLayer(path, 'wide', 'ogr')
    assert wide.isValid()
    wide.setRenderer(velm.VlmSingleSymbolRenderer(
        velm.VlmLineSymbol.createSimple({'color': '0,0,0', 'width': '0.3'}) if line
        else velm.VlmFillSymbol.createSimple({'color': '0,0,0', 'outline_style': 'no'})))
    project = velm.VlmProject()
    project.addMapLayer(wide)
    project.setCrs(velm.VlmCoordinateReferenceSystem(crs))
    iface.serviceRegistry().registerService(example.MapService(iface))
    bbox = MAPS[crs]
    response = handle('http://h/?SERVICE=MAP&REQUEST=GetMap&LAYERS=wide&BBOX=%s&WIDTH=%d&HEIGHT=%d'
                      % (','.join(repr(v) for v in bbox), SIZE[0], SIZE[1]), project=project)
    assert response.statusCode() == 200
    image = QImage.fromData(bytes(response.body()))
    assert not image.isNull(), bytes(response.body())[:300]
    image = image.convertToFormat(QImage.Format_ARGB32)
    assert (image.width(), image.height()) == SIZE
    alpha = numpy.frombuffer(image.constBits().asstring(image.sizeInBytes()), numpy.uint8).reshape(SIZE[1], SIZE[0], 4)[..., 3]
    ours = alpha > (15 if line else 128)

    source = path
    if crs != 'EPSG:4326':
        source = str(tmp_path / 'wide-projected.geojson')
        gdal.VectorTranslate(source, path, format='GeoJSON', dstSRS=crs, reproject=True)
    # (the raster must outlive its band)
    raster = gdal.Rasterize('', source, format='MEM', outputBounds=list(bbox), width=SIZE[0], height=SIZE[1],
                            burnValues=[1], outputType=gdal.GDT_Byte)
    burnt = raster.GetRasterBand(1).ReadAsArray() > 0
    if line:
        assert burnt.sum() > 500
        assert (ours & ~grown(burnt)).sum() <= 0.005 * ours.sum()
        assert (burnt & ~grown(ours)).sum() <= 0.01 * burnt.sum()
    else:
        assert burnt.sum() > 10000
        edges = grown(burnt) & grown(~burnt)
        assert ((ours ^ burnt) & ~edges).sum() <= 0.001 * burnt.size
