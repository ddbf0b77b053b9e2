"""Annotations: a text note pinned to a map position with a marker, an SVG picture and an HTML
note placed relative to the map frame, an annotation kind written in Python, all kept in a
project's annotation manager, saved in the project file, read back and drawn over a map by the
renderer task. The map is written as a PNG."""

import math
import os
import sys
import tempfile

from PyQt5.QtCore import QPointF, QSize, QSizeF
from PyQt5.QtGui import QColor, QGuiApplication, QTextDocument

from velm import _core as velm

APP = QGuiApplication.instance() or QGuiApplication(sys.argv)


class Stamp(velm.VlmAnnotation):
    """An annotation kind of our own: a coloured stamp."""

    def clone(self):
        c = Stamp()
        self.copyCommonProperties(c)
        return c

    def writeXml(self, elem, doc, context):
        e = doc.createElement("StampAnnotation")
        self._writeXml(e, doc, context)
        elem.appendChild(e)

    def readXml(self, elem, context):
        self._readXml(elem.firstChildElement("AnnotationItem"), context)

    def renderAnnotation(self, context, size):
        context.painter().fillRect(0, 0, int(size.width()), int(size.height()), QColor(200, 0, 120))


def main():
    out = tempfile.mkdtemp(prefix="velm-annotations-")
    svg = os.path.join(out, "sun.svg")
    with open(svg, "w") as f:
        f.write('<svg xmlns="http://www.w3.org/2000/svg" width="20" height="20">'
                '<circle cx="10" cy="10" r="9" fill="#ffb000"/></svg>')
    html = os.path.join(out, "note.html")
    with open(html, "w") as f:
        f.write('<table bgcolor="#ddeeff" width="100%"><tr><td><b>Park</b>: [%name%]</td></tr></table>')

    project = velm.VlmProject()
    layer = velm.VlmVectorLayer("Polygon?crs=EPSG:3857&field=name:string", "parks", "memory")
    park = velm.VlmFeature(layer.fields())
    park.setGeometry(velm.VlmGeometry.fromWkt("Polygon((20 20, 80 20, 80 60, 20 60, 20 20))"))
    park.setAttributes(["Riverside"])
    layer.dataProvider().addFeatures([park])
    layer.updateExtents()
    project.addMapLayer(layer)
    manager = project.annotationManager()
    manager.annotationAdded.connect(lambda a: print("added", type(a).__name__))

    text = velm.VlmTextAnnotation()
    doc = QTextDocument()
    doc.setHtml("<p>Meeting point</p>")
    text.setDocument(doc)
    text.setMapPosition(velm.VlmPointXY(50, 40))
    text.setMapPositionCrs(velm.VlmCoordinateReferenceSystem("EPSG:3857"))
    text.setFrameOffsetFromReferencePoint(QPointF(15, -45))
    # the frame fits the text on one line: the document's own size (pixels at 96 dpi, as the
    # frame's size is given), margins included
    doc.setTextWidth(-1)
    natural = doc.size()
    text.setFrameSize(QSizeF(math.ceil(natural.width()) + 2, math.ceil(natural.height()) + 2))
    manager.addAnnotation(text)

    picture = velm.VlmSvgAnnotation()
    picture.setFilePath(svg)
    picture.setHasFixedMapPosition(False)
    picture.setRelativePosition(QPointF(0.8, 0.05))
    picture.setFrameSize(QSizeF(40, 40))
    manager.addAnnotation(picture)

    note = velm.VlmHtmlAnnotation()
    note.setSourceFile(html)
    note.setAssociatedFeature(park)
    note.setMapLayer(layer)          # shown while the layer is on the map
    note.setHasFixedMapPosition(False)
    note.setRelativePosition(QPointF(0.05, 0.8))
    note.setFrameSize(QSizeF(150, 40))
    manager.addAnnotation(note)

    stamp = Stamp()
    stamp.setHasFixedMapPosition(False)
    stamp.setRelativePosition(QPointF(0.85, 0.85))
    stamp.setFrameSize(QSizeF(25, 25))
    manager.addAnnotation(stamp)

    path = os.path.join(out, "annotated.vlm")
    project.write(path)
    again = velm.VlmProject()
    again.read(path)
    print("read back:", [type(a).__name__ for a in again.annotationManager().annotations()],
          "(the Python kind is not known to the file reader)")

    settings = velm.VlmMapSettings()
    settings.setOutputSize(QSize(300, 250))
    settings.setExtent(velm.VlmRectangle(0, 0, 100, 80))
    settings.setDestinationCrs(velm.VlmCoordinateReferenceSystem("EPSG:3857"))
    settings.setBackgroundColor(QColor(255, 255, 255))
    settings.setLayers([layer])
    png = os.path.join(out, "annotations.png")
    task = velm.VlmMapRendererTask(settings, png)
    task.addAnnotations(manager.annotations())
    print("rendered:", task.run(), png)


if __name__ == "__main__":
    main()
