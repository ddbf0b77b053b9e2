"""Helpers of the raster tests: small rasters written with osgeo.gdal."""

from osgeo import gdal, osr

gdal.UseExceptions()


def srs_wkt(epsg):
    s = osr.SpatialReference()
    s.ImportFromEPSG(epsg)
    return s.ExportToWkt()


def write_tif(path, arrays, gdal_type=gdal.GDT_Float32, geotransform=(1000.0, 10.0, 0.0, 2000.0, 0.0, -10.0),
              epsg=32633, nodata=None, driver='GTiff', options=()):
    """Writes the 2-D arrays as the bands of a new raster and returns its path."""
    rows, cols = arrays[0].shape
    ds = gdal.GetDriverByName(driver).Create(str(path), cols, rows, len(arrays), gdal_type, list(options))
    ds.SetGeoTransform(geotransform)
    if epsg:
        ds.SetProjection(srs_wkt(epsg))
    for i, a in enumerate(arrays):
        band = ds.GetRasterBand(i + 1)
        band.WriteArray(a)
        if nodata is not None:
            band.SetNoDataValue(nodata)
    ds.FlushCache()
    ds = None
    return str(path)


def data_layer(path, name='r'):
    """A raster layer whose pipe keeps only its provider (the drawing stages are removed), so that
    its last stage delivers band values."""
    from velm._core import VlmRasterLayer
    layer = VlmRasterLayer(path, name)
    pipe = layer.pipe()
    while pipe.size() > 1:
        assert pipe.remove(pipe.size() - 1)
    return layer
