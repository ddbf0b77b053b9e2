"""Python layer classes and file helpers shared by the layer tests."""

from velm._core import VlmMapLayer


class PyLayer(VlmMapLayer):
    """The least Python layer: the four abstract operations, its style in the layer element."""

    def clone(self):
        return None

    def createMapRenderer(self, rendererContext):
        return None

    def readSymbology(self, node, errorMessage, context, categories=VlmMapLayer.AllStyleCategories):
        self.readCommonStyle(node.toElement(), context, categories)
        return True

    def writeSymbology(self, node, doc, errorMessage, context, categories=VlmMapLayer.AllStyleCategories):
        self.writeCommonStyle(node.toElement(), doc, context, categories)
        return True


def ogr_point_file(path, driver, fields, rows, layer_name='pts'):
    """Writes a point layer with OGR: fields are (name, OGR type) pairs, rows are (values, (x, y));
    returns the file opened as an "ogr" layer."""
    from osgeo import ogr
    from velm._core import VlmVectorLayer
    ds = ogr.GetDriverByName(driver).CreateDataSource(path)
    lyr = ds.CreateLayer(layer_name, geom_type=ogr.wkbPoint)
    for name, kind in fields:
        lyr.CreateField(ogr.FieldDefn(name, kind))
    for values, (x, y) in rows:
        f = ogr.Feature(lyr.GetLayerDefn())
        for (name, _), value in zip(fields, values):
            f.SetField(name, value)
        f.SetGeometry(ogr.CreateGeometryFromWkt('POINT (%r %r)' % (x, y)))
        lyr.CreateFeature(f)
    ds = None
    layer = VlmVectorLayer(path, layer_name, 'ogr')
    assert layer.isValid()
    return layer
