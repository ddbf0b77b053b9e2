"""Labeling: towns labelled around their points with a halo, a river labelled along its curve,
a park labelled inside its polygon with a background shape and shadow, rule-based labels
for big towns only, the labels that the engine placed looked up by position, and the
labeling written into the layer's style and read back. The maps are written as PNGs."""

import math
import os
import sys
import tempfile

from PyQt5.QtCore import QSize, QSizeF
from PyQt5.QtGui import QColor, QGuiApplication
from PyQt5.QtXml import QDomDocument

from velm import _core as velm

APP = QGuiApplication.instance() or QGuiApplication(sys.argv)


def memory_layer(geom_type, fields, rows, name):
    layer = velm.VlmVectorLayer(geom_type + "?crs=EPSG:3857&" + "&".join("field=" + f for f in fields), name, "memory")
    features = []
    for wkt, values in rows:
        f = velm.VlmFeature(layer.fields())
        f.setGeometry(velm.VlmGeometry.fromWkt(wkt))
        f.setAttributes(values)
        features.append(f)
    layer.dataProvider().addFeatures(features)
    layer.updateExtents()
    return layer


def text_format(size, color):
    fmt = velm.VlmTextFormat()
    fmt.setSize(size)
    fmt.setSizeUnit(velm.VlmUnitTypes.RenderPoints)
    fmt.setColor(color)
    return fmt


def render(layers, path):
    settings = velm.VlmMapSettings()
    settings.setOutputSize(QSize(500, 500))
    settings.setExtent(velm.VlmRectangle(0, 0, 1000, 1000))
    settings.setDestinationCrs(velm.VlmCoordinateReferenceSystem("EPSG:3857"))
    settings.setBackgroundColor(QColor(255, 255, 255))
    settings.setFlag(velm.VlmMapSettings.Antialiasing)
    settings.setLayers(layers)
    job = velm.VlmMapRendererParallelJob(settings)
    job.start()
    job.waitForFinished()
    velm.VlmPngWriter.write(job.renderedImage(), path)
    for error in job.errors():
        print("error:", error.layerID, error.message)
    return job.takeLabelingResults()


def main():
    out = tempfile.mkdtemp(prefix="velm_labeling_")

    towns = memory_layer("Point", ["name:string", "people:integer"],
                         [("Point(%d %d)" % (120 + (i * 137) % 760, 120 + (i * 251) % 760), ["Town %d" % i, 1000 * (i % 7)])
                          for i in range(25)], "towns")
    towns.setRenderer(velm.VlmSingleSymbolRenderer(velm.VlmMarkerSymbol.createSimple({"color": "200,30,30", "size": "2"})))
    settings = velm.VlmPalLayerSettings()
    settings.fieldName = "name"
    fmt = text_format(9, QColor(20, 20, 20))
    fmt.buffer().setEnabled(True)
    fmt.buffer().setSize(0.8)
    fmt.buffer().setColor(QColor(255, 255, 255))
    settings.setFormat(fmt)
    settings.priority = 8
    towns.setLabeling(velm.VlmVectorLayerSimpleLabeling(settings))
    towns.setLabelsEnabled(True)

    arc = "LineString(" + ", ".join("%f %f" % (500 + 380 * math.cos(a / 40), 80 + 380 * math.sin(a / 40)) for a in range(0, 126)) + ")"
    river = memory_layer("LineString", ["name:string"], [(arc, ["The Long Winding River"])], "river")
    river.setRenderer(velm.VlmSingleSymbolRenderer(velm.VlmLineSymbol.createSimple({"line_color": "60,110,220", "line_width": "0.8"})))
    along = velm.VlmPalLayerSettings()
    along.fieldName = "name"
    along.placement = velm.VlmPalLayerSettings.Curved
    along.placementFlags = velm.VlmPalLayerSettings.AboveLine
    along.setFormat(text_format(10, QColor(30, 70, 180)))
    river.setLabeling(velm.VlmVectorLayerSimpleLabeling(along))
    river.setLabelsEnabled(True)

    park = memory_layer("Polygon", ["name:string"], [("Polygon((620 620, 940 620, 940 940, 620 940, 620 620))", ["Central Park"])], "park")
    park.setRenderer(velm.VlmSingleSymbolRenderer(velm.VlmFillSymbol.createSimple({"color": "190,235,190", "outline_color": "90,160,90"})))
    inside = velm.VlmPalLayerSettings()
    inside.fieldName = "upper(\"name\")"
    inside.isExpression = True
    inside.placement = velm.VlmPalLayerSettings.Horizontal
    pfmt = text_format(11, QColor(20, 90, 20))
    pfmt.background().setEnabled(True)
    pfmt.background().setType(velm.VlmTextBackgroundSettings.ShapeRectangle)
    pfmt.background().setSize(QSizeF(1.5, 1))
    pfmt.background().setRadii(QSizeF(1, 1))
    pfmt.background().setFillColor(QColor(255, 255, 230))
    pfmt.background().setStrokeColor(QColor(90, 160, 90))
    pfmt.background().setStrokeWidth(0.3)
    pfmt.shadow().setEnabled(True)
    pfmt.shadow().setOffsetDistance(0.8)
    inside.setFormat(pfmt)
    park.setLabeling(velm.VlmVectorLayerSimpleLabeling(inside))
    park.setLabelsEnabled(True)

    results = render([towns, river, park], os.path.join(out, "labels.png"))
    placed = results.labelsWithinRect(velm.VlmRectangle(0, 0, 1000, 1000))
    print("labels placed:", len(placed))
    label = placed[0]
    middle = velm.VlmPointXY(label.labelRect.center().x(), label.labelRect.center().y())
    print("label at", middle.toString(1), "->", [p.labelText for p in results.labelsAtPosition(middle)])

    # rule-based labels: only towns with many people
    root = velm.VlmRuleBasedLabeling.Rule(None)
    big = velm.VlmPalLayerSettings(settings)
    root.appendChild(velm.VlmRuleBasedLabeling.Rule(big, 0, 0, '"people" >= 4000', "big towns"))
    towns.setLabeling(velm.VlmRuleBasedLabeling(root))
    results = render([towns], os.path.join(out, "big_towns.png"))
    print("big towns labelled:", sorted(p.labelText for p in results.labelsWithinRect(velm.VlmRectangle(0, 0, 1000, 1000))))

    # the labeling travels with the layer's style
    doc = QDomDocument()
    towns.exportNamedStyle(doc)
    copy = memory_layer("Point", ["name:string", "people:integer"], [], "copy")
    copy.importNamedStyle(doc)
    print("labeling read from the style:", type(copy.labeling()).__name__, "enabled:", copy.labelsEnabled())
    print("pictures in", out)


if __name__ == "__main__":
    main()
