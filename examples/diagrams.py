"""Diagrams: a pie chart of the land use at each town, histograms of the same values, pies sized
by the population (linearly interpolated), and the diagrams written into the layer's style and
read back. The maps are written as PNGs."""

import os
import sys
import tempfile

from PyQt5.QtCore import QSize, QSizeF
from PyQt5.QtGui import QColor, QGuiApplication
from PyQt5.QtXml import QDomDocument

from velm import _core as velm

APP = QGuiApplication.instance() or QGuiApplication(sys.argv)


def towns():
    layer = velm.VlmVectorLayer("Point?crs=EPSG:3857&field=farm:double&field=wood:double&field=city:double&field=people:integer",
                                "towns", "memory")
    rows = [("POINT(200 250)", [50, 30, 20, 1000]), ("POINT(700 300)", [10, 60, 30, 8000]),
            ("POINT(450 750)", [20, 20, 60, 4000])]
    features = []
    for wkt, values in rows:
        f = velm.VlmFeature(layer.fields())
        f.setGeometry(velm.VlmGeometry.fromWkt(wkt))
        f.setAttributes(values)
        features.append(f)
    layer.dataProvider().addFeatures(features)
    layer.updateExtents()
    return layer


def diagram_settings():
    s = velm.VlmDiagramSettings()
    s.categoryAttributes = ['"farm"', '"wood"', '"city"']
    s.categoryColors = [QColor(230, 200, 60), QColor(40, 140, 60), QColor(120, 120, 120)]
    s.categoryLabels = ["farm land", "woods", "built up"]
    s.size = QSizeF(15, 15)  # millimetres
    s.barWidth = 4
    s.penColor = QColor(0, 0, 0)
    s.penWidth = 0.2
    return s


def render(layer, path):
    ms = velm.VlmMapSettings()
    ms.setOutputSize(QSize(400, 400))
    ms.setExtent(velm.VlmRectangle(0, 0, 1000, 1000))
    ms.setDestinationCrs(velm.VlmCoordinateReferenceSystem("EPSG:3857"))
    ms.setBackgroundColor(QColor(255, 255, 255))
    ms.setLayers([layer])
    job = velm.VlmMapRendererSequentialJob(ms)
    job.start()
    job.waitForFinished()
    velm.VlmPngWriter.write(job.renderedImage(), path)


def main():
    out = tempfile.mkdtemp(prefix="velm-diagrams-")
    layer = towns()
    placement = velm.VlmDiagramLayerSettings()
    placement.setPlacement(velm.VlmDiagramLayerSettings.OverPoint)
    layer.setDiagramLayerSettings(placement)

    # the same pie at every town
    pies = velm.VlmSingleCategoryDiagramRenderer()
    pies.setDiagramSettings(diagram_settings())
    pies.setDiagram(velm.VlmPieDiagram())
    layer.setDiagramRenderer(pies)
    render(layer, os.path.join(out, "pies.png"))

    # histograms of the same values
    bars = velm.VlmSingleCategoryDiagramRenderer()
    bars.setDiagramSettings(diagram_settings())
    bars.setDiagram(velm.VlmHistogramDiagram())
    layer.setDiagramRenderer(bars)
    render(layer, os.path.join(out, "histograms.png"))

    # pies sized by the population: 5 mm at 1000 people up to 25 mm at 8000
    sized = velm.VlmLinearlyInterpolatedDiagramRenderer()
    sized.setDiagramSettings(diagram_settings())
    sized.setDiagram(velm.VlmPieDiagram())
    sized.setClassificationField("people")
    sized.setLowerValue(1000)
    sized.setUpperValue(8000)
    sized.setLowerSize(QSizeF(5, 5))
    sized.setUpperSize(QSizeF(25, 25))
    layer.setDiagramRenderer(sized)
    render(layer, os.path.join(out, "sized_pies.png"))

    # the diagrams travel with the layer's style
    doc = QDomDocument()
    layer.exportNamedStyle(doc)
    copy = towns()
    copy.importNamedStyle(doc)
    r = copy.diagramRenderer()
    print("diagram renderer read from the style:", type(r).__name__, r.diagram().diagramName(),
          "interpolated by", r.classificationField())
    print("pictures in", out)


if __name__ == "__main__":
    main()
