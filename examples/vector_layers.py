"""Vector layers on files: a GeoPackage written with osgeo.ogr, opened through the "ogr"
provider, iterated, filtered by expression and by subset string, selected, aggregated and
edited; a memory layer built from fields; a data source URI parsed and rebuilt.

Run with the build tree on the path: scripts/run examples/vector_layers.py
"""

import os
import tempfile

from osgeo import ogr, osr

from velm._core import (VlmAggregateCalculator, VlmDataSourceUri, VlmFeature, VlmFeatureRequest,
                        VlmField, VlmGeometry, VlmPointXY, VlmRectangle, VlmVectorLayer)
from PyQt5.QtCore import QVariant

ogr.UseExceptions()
CITIES = [("Paris", 2148000, 2.35, 48.85), ("London", 8982000, -0.13, 51.51),
          ("Berlin", 3645000, 13.40, 52.52), ("Madrid", 3223000, -3.70, 40.42),
          ("Rome", 2873000, 12.50, 41.90)]


def write_gpkg(path):
    ds = ogr.GetDriverByName("GPKG").CreateDataSource(path)
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(4326)
    lyr = ds.CreateLayer("cities", srs, ogr.wkbPoint)
    lyr.CreateField(ogr.FieldDefn("name", ogr.OFTString))
    lyr.CreateField(ogr.FieldDefn("population", ogr.OFTInteger))
    for name, pop, x, y in CITIES:
        f = ogr.Feature(lyr.GetLayerDefn())
        f.SetField("name", name)
        f.SetField("population", pop)
        f.SetGeometry(ogr.CreateGeometryFromWkt("POINT (%f %f)" % (x, y)))
        lyr.CreateFeature(f)
    ds = None


def main():
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "cities.gpkg")
        write_gpkg(path)

        layer = VlmVectorLayer(path + "|layername=cities", "cities")  # "ogr" is the default provider
        print("valid:", layer.isValid(), "provider:", layer.dataProvider().name(),
              "storage:", layer.storageType())
        print("fields:", layer.fields().names(), "features:", layer.featureCount(),
              "crs:", layer.sourceCrs().authid())
        e = layer.extent()
        print("extent: %.2f %.2f %.2f %.2f" % (e.xMinimum(), e.yMinimum(), e.xMaximum(), e.yMaximum()))

        for f in layer.getFeatures():
            print("  %-7s %8d  %s" % (f["name"], f["population"], f.geometry().asWkt(2)))

        big = VlmFeatureRequest().setFilterExpression('"population" > 3000000')
        print("more than 3 million:", [f["name"] for f in layer.getFeatures(big)])
        print("in a box around the Alps:",
              [f["name"] for f in layer.getFeatures(VlmRectangle(0, 40, 15, 50))])

        layer.selectionChanged.connect(lambda sel, desel, clear: print("  selection changed:", sorted(sel), sorted(desel)))
        layer.selectByExpression('"name" LIKE \'%r%\'')
        print("selected:", sorted(f["name"] for f in layer.selectedFeatures()))
        layer.removeSelection()

        total, ok = layer.aggregate(VlmAggregateCalculator.Sum, "population")
        print("total population:", total, ok, "largest:", layer.maximumValue(1))

        # the subset string is OGR SQL and travels with the layer's source
        layer.setSubsetString("population < 3000000")
        print("subset:", layer.subsetString(), "->", [f["name"] for f in layer.getFeatures()])
        layer.setSubsetString("")

        # a feature written straight through the provider goes to the file: read it back
        # with osgeo.ogr (the layer itself changes only inside an edit session)
        f = VlmFeature(layer.fields())
        f.setAttributes(["Vienna", 1897000])
        f.setGeometry(VlmGeometry.fromPointXY(VlmPointXY(16.37, 48.21)))
        layer.dataProvider().addFeature(f)
        ds = ogr.Open(path)
        print("written, as OGR reads it:", sorted(of.GetField("name") for of in ds.GetLayer(0)))
        ds = None

        # an edit session: the edits stay in the layer's edit buffer (and its undo stack)
        # until commitChanges writes them all in one transaction
        layer.startEditing()
        vienna = max(feature.id() for feature in layer.getFeatures())
        layer.changeAttributeValue(vienna, 1, 1900000)
        layer.addAttribute(VlmField("capital", QVariant.Bool))
        layer.undoStack().undo()
        print("pending:", layer.isModified(), layer.editBuffer().changedAttributeValues(),
              [field.name() for field in layer.fields()])
        if not layer.commitChanges():
            print("commit failed:", layer.commitErrors())
        ds = ogr.Open(path)
        print("committed, as OGR reads it:", ds.GetLayer(0).GetFeature(vienna).GetField("population"))
        ds = None

        memory = VlmVectorLayer("Point?crs=epsg:4326&field=name:string(20)&field=population:integer", "scratch", "memory")
        memory.dataProvider().addFeatures([f])
        print("memory layer:", memory.featureCount(), memory.dataProvider().capabilitiesString())

    uri = VlmDataSourceUri()
    uri.setConnection("db.example", "5432", "gis", "reader", "", VlmDataSourceUri.SslRequire, "ab12cd3")
    uri.setDataSource("public", "roads", "geom", "", "id")
    print("uri:", uri.uri(False))
    print("parsed back:", VlmDataSourceUri(uri.uri(False)).table(), VlmDataSourceUri(uri.uri(False)).authConfigId())


if __name__ == "__main__":
    main()
