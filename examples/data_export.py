"""Data export: a memory layer written to a GeoPackage and to GeoJSON with the vector file
writer (a field value converter written in Python taking part), exported through the "ogr"
provider in the background, drawn into a DXF file, encoded as GeoJSON, as an OGC filter and
as hstore text, and read back from GML.

Run with the build tree on the path: scripts/run examples/data_export.py
"""

import json
import os
import tempfile

from osgeo import ogr
from PyQt5.QtCore import QCoreApplication, QEventLoop, QFile
from PyQt5.QtXml import QDomDocument

from velm._core import (VlmCoordinateReferenceSystem, VlmDxfExport, VlmExpression, VlmFeature, VlmGeometry,
                        VlmGml, VlmHstoreUtils, VlmJsonExporter, VlmLineSymbol, VlmOgcUtils,
                        VlmSingleSymbolRenderer, VlmTaskManager, VlmVectorFileWriter, VlmVectorLayer,
                        VlmVectorLayerExporterTask)

app = QCoreApplication.instance() or QCoreApplication([])
out = tempfile.mkdtemp()

# A memory layer of three rivers.
rivers = VlmVectorLayer("LineString?crs=EPSG:4326&field=name:string&field=length_km:double", "rivers", "memory")
features = []
for name, length, wkt in [("Rhine", 1233.0, "LINESTRING (8.6 47.6, 7.6 50.3, 6.1 51.9)"),
                          ("Elbe", 1094.0, "LINESTRING (15.5 50.7, 11.7 53.3, 9.9 53.6)"),
                          ("Danube", 2850.0, "LINESTRING (8.2 48.0, 16.4 48.2, 29.6 45.2)")]:
    f = VlmFeature(rivers.fields())
    f.setAttributes([name, length])
    f.setGeometry(VlmGeometry.fromWkt(wkt))
    features.append(f)
rivers.dataProvider().addFeatures(features)
rivers.setRenderer(VlmSingleSymbolRenderer(VlmLineSymbol.createSimple({"line_color": "0,0,255", "line_width": "0.6"})))


class Miles(VlmVectorFileWriter.FieldValueConverter):
    """Writes the length in miles; called by the writer for each value."""

    def convert(self, index, value):
        return round(value * 0.621371, 1) if index == 1 else value


# 1. The whole layer to a GeoPackage (the default driver) and to GeoJSON in web mercator.
gpkg = os.path.join(out, "rivers.gpkg")
print("GeoPackage:", VlmVectorFileWriter.writeAsVectorFormat(rivers, gpkg, "UTF-8", fieldValueConverter=Miles()))
geojson = os.path.join(out, "rivers.geojson")
print("GeoJSON:", VlmVectorFileWriter.writeAsVectorFormat(rivers, geojson, "UTF-8", VlmCoordinateReferenceSystem("EPSG:3857"),
                                                           "GeoJSON"))
ds = ogr.Open(gpkg)
print("read back with ogr:", [(f.GetField("name"), f.GetField("length_km")) for f in ds.GetLayer(0)])
ds = None
print("first drivers:", [d.driverName for d in VlmVectorFileWriter.ogrDriverList()[:4]])

# 2. An export through the "ogr" provider in the background.
done = []
task = VlmVectorLayerExporterTask(rivers, os.path.join(out, "export.gpkg"), "ogr", rivers.crs())
task.exportComplete.connect(lambda: done.append("complete"))
task.errorOccurred.connect(lambda code, message: done.append(message))
manager = VlmTaskManager()
manager.addTask(task)
while not done:
    app.processEvents(QEventLoop.AllEvents, 50)
print("background export:", done[0])

# 3. A DXF drawing with the symbol colours.
dxf = VlmDxfExport()
dxf.addLayers([VlmDxfExport.DxfLayer(rivers, 0)])          # one DXF layer per river name
dxf.setSymbologyExport(VlmDxfExport.FeatureSymbology)
dxf.setDestinationCrs(VlmCoordinateReferenceSystem("EPSG:3857"))
print("DXF status:", dxf.writeToFile(QFile(os.path.join(out, "rivers.dxf")), "UTF-8"))

# 4. Encodings: GeoJSON, an OGC filter, hstore text, GML.
exporter = VlmJsonExporter(rivers, 3)
print("GeoJSON feature:", json.loads(exporter.exportFeature(next(rivers.getFeatures())))["properties"])
doc = QDomDocument()
doc.appendChild(VlmOgcUtils.expressionToOgcFilter(VlmExpression("\"length_km\" > 1100 AND \"name\" LIKE 'D%'"), doc))
back = VlmOgcUtils.expressionFromOgcFilter(doc.documentElement())
print("OGC filter read back:", back.expression(), [f.attribute(0) for f in rivers.getFeatures(back.expression())])
text = VlmHstoreUtils.build({"name": "Rhine", "source": "Alps"})
print("hstore:", text, VlmHstoreUtils.parse(text))
gml = VlmOgcUtils.geometryToGML(VlmGeometry.fromWkt("POINT (7.6 50.3)"), doc, "GML3")
print("GML geometry read back:", VlmOgcUtils.geometryFromGML(gml).asWkt())
reader = VlmGml("rivers", "geom", rivers.fields())
code, wkb_type = reader.getFeatures(b"""<wfs:FeatureCollection xmlns:wfs="http://www.opengis.net/wfs" xmlns:gml="http://www.opengis.net/gml">
<gml:featureMember><rivers fid="rivers.1"><name>Inn</name><length_km>517</length_km>
<geom><gml:LineString><gml:coordinates>9.8,46.4 13.4,48.6</gml:coordinates></gml:LineString></geom></rivers></gml:featureMember>
</wfs:FeatureCollection>""")
print("GML features:", code, [(f.attributes(), f.geometry().asWkt()) for f in reader.featuresMap().values()])
