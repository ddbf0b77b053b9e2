"""A first map with velm: a small GeoPackage of countries, rivers and cities made here,
opened as layers, styled, and rendered into a PNG by a rendering job in background threads.

Run it with `scripts/run` (or `scripts/run examples/quickstart.py OUTPUT_FOLDER`); it prints
where it wrote the GeoPackage and the picture.
"""

import os
import sys
import tempfile

from osgeo import ogr, osr
from PyQt5.QtCore import QSize
from PyQt5.QtGui import QColor, QGuiApplication

from velm import _core as velm

# Three made-up countries, two rivers and five cities, in WGS 84 longitude and latitude.
COUNTRIES = [
    ("Aldoria", "POLYGON((0 0, 6 0, 7 4, 5 7, 0 6, 0 0))"),
    ("Belmark", "POLYGON((6 0, 12 0, 12 5, 9 6, 7 4, 6 0))"),
    ("Corvenne", "POLYGON((0 6, 5 7, 7 4, 9 6, 12 5, 12 10, 0 10, 0 6))"),
]
RIVERS = [
    ("Sella", "LINESTRING(0.5 9.5, 2.5 8, 3.5 6.5, 4 4, 3 2, 3.5 0)"),
    ("Maro", "LINESTRING(11.5 9, 10 7.5, 9.5 5.5, 10 3, 9 0.5)"),
]
CITIES = [
    ("Ardo", 120000, "POINT(2.2 2.5)"),
    ("Bex", 45000, "POINT(9.8 2.2)"),
    ("Corva", 300000, "POINT(6 8.4)"),
    ("Dunmere", 20000, "POINT(10.7 7.2)"),
    ("Esk", 80000, "POINT(3.6 6.3)"),
]


def write_geopackage(path):
    """The data, written with GDAL/OGR as any other program would write it."""
    wgs84 = osr.SpatialReference()
    wgs84.ImportFromEPSG(4326)
    ds = ogr.GetDriverByName("GPKG").CreateDataSource(path)
    for name, geom_type, rows, fields in (
            ("countries", ogr.wkbPolygon, COUNTRIES, [("name", ogr.OFTString)]),
            ("rivers", ogr.wkbLineString, RIVERS, [("name", ogr.OFTString)]),
            ("cities", ogr.wkbPoint, CITIES, [("name", ogr.OFTString), ("population", ogr.OFTInteger)])):
        layer = ds.CreateLayer(name, wgs84, geom_type)
        for field, kind in fields:
            layer.CreateField(ogr.FieldDefn(field, kind))
        for row in rows:
            f = ogr.Feature(layer.GetLayerDefn())
            for (field, _), value in zip(fields, row[:-1]):
                f.SetField(field, value)
            f.SetGeometry(ogr.CreateGeometryFromWkt(row[-1]))
            layer.CreateFeature(f)
    ds = None


def styled_layers(path):
    """The three tables as velm layers through the "ogr" provider, each with its renderer."""
    countries = velm.VlmVectorLayer(path + "|layername=countries", "countries", "ogr")
    rivers = velm.VlmVectorLayer(path + "|layername=rivers", "rivers", "ogr")
    cities = velm.VlmVectorLayer(path + "|layername=cities", "cities", "ogr")
    for layer in (countries, rivers, cities):
        assert layer.isValid(), layer.name()

    # one colour for each country
    colours = {"Aldoria": "166,206,120", "Belmark": "253,208,130", "Corvenne": "190,174,212"}
    categories = [velm.VlmRendererCategory(name, velm.VlmFillSymbol.createSimple(
        {"color": colour, "outline_color": "90,90,90", "outline_width": "0.4"}), name)
        for name, colour in colours.items()]
    countries.setRenderer(velm.VlmCategorizedSymbolRenderer("name", categories))

    rivers.setRenderer(velm.VlmSingleSymbolRenderer(velm.VlmLineSymbol.createSimple(
        {"line_color": "40,110,200", "line_width": "0.8"})))
    cities.setRenderer(velm.VlmSingleSymbolRenderer(velm.VlmMarkerSymbol.createSimple(
        {"name": "circle", "color": "200,30,30", "outline_color": "255,255,255", "size": "3"})))
    return [cities, rivers, countries]          # the first layer is drawn on top


def main():
    app = QGuiApplication.instance() or QGuiApplication(sys.argv[:1])
    out_dir = sys.argv[1] if len(sys.argv) > 1 else tempfile.mkdtemp(prefix="velm_quickstart_")
    os.makedirs(out_dir, exist_ok=True)
    gpkg = os.path.join(out_dir, "world.gpkg")
    png = os.path.join(out_dir, "world.png")
    if os.path.exists(gpkg):
        os.remove(gpkg)
    write_geopackage(gpkg)
    layers = styled_layers(gpkg)

    # What to draw: the layers' extent in Web Mercator, 800 x 600 pixels, antialiased.
    settings = velm.VlmMapSettings()
    settings.setLayers(layers)
    settings.setDestinationCrs(velm.VlmCoordinateReferenceSystem("EPSG:3857"))
    settings.setOutputSize(QSize(800, 600))
    settings.setBackgroundColor(QColor(225, 240, 250))
    settings.setFlag(velm.VlmMapSettings.Antialiasing)
    settings.setExtent(settings.fullExtent().buffered(50000))
    print("map scale 1:%d, %.0f m a pixel" % (settings.scale(), settings.mapUnitsPerPixel()))

    # The layers are drawn in parallel on worker threads; waiting releases the interpreter.
    job = velm.VlmMapRendererParallelJob(settings)
    job.start()
    job.waitForFinished()
    for error in job.errors():
        print("error in layer", error.layerID, ":", error.message)
    image = job.renderedImage()
    image.save(png)
    print("rendered %d layers in %d ms" % (len(layers), job.renderingTime()))
    print("GeoPackage:", gpkg)
    print("map image:", png)
    print("more: scripts/run examples/NAME.py with NAME one of the examples listed in README.md")



if __name__ == "__main__":
    main()
