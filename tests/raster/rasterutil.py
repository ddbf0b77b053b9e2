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


def render_layer(layer, width, height, extent=None, background=(255, 255, 255, 255)):
    """Draws the layer through its map renderer into a new image of width x height pixels
    showing extent (default: the layer's) and returns (pixels as an array of rows of RGBA, the
    renderer, the result of render())."""
    import numpy as np
    from PyQt5.QtGui import QColor, QImage, QPainter
    from velm._core import VlmMapToPixel, VlmRenderContext
    image = QImage(width, height, QImage.Format_ARGB32)
    image.fill(QColor(*background))
    painter = QPainter(image)
    context = VlmRenderContext.fromQPainter(painter)
    ext = extent or layer.extent()
    context.setExtent(ext)
    context.setMapToPixel(VlmMapToPixel(ext.width() / width, (ext.xMinimum() + ext.xMaximum()) / 2,
                                        (ext.yMinimum() + ext.yMaximum()) / 2, width, height, 0))
    renderer = layer.createMapRenderer(context)
    ok = renderer.render()
    painter.end()
    return image_pixels(image), renderer, ok


def image_pixels(image):
    """The pixels of a QImage as an array (rows, columns, RGBA) of uint8."""
    import numpy as np
    from PyQt5.QtGui import QImage
    image = image.convertToFormat(QImage.Format_RGBA8888)
    ptr = image.constBits()
    ptr.setsize(image.sizeInBytes())
    a = np.frombuffer(bytes(ptr), dtype=np.uint8).reshape(image.height(), image.bytesPerLine() // 4, 4)
    return a[:, :image.width(), :].copy()


def block_pixels(block):
    """The colours of an image block as an array (rows, columns, RGBA) of uint8."""
    return image_pixels(block.image())
