"""Feature renderers: a layer drawn by categories of a field, by graduated classes (quantiles)
and by rules, a heatmap, the outside of polygons, points displaced around their place, a
renderer written in Python registered by name, and a style written to XML and read back.
The maps are rendered by the rendering job into PNGs."""

import os
import random
import sys
import tempfile

from PyQt5.QtCore import QSize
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


def render(layer, path):
    settings = velm.VlmMapSettings()
    settings.setOutputSize(QSize(400, 400))
    settings.setExtent(velm.VlmRectangle(0, 0, 1000, 1000))
    settings.setDestinationCrs(velm.VlmCoordinateReferenceSystem("EPSG:3857"))
    settings.setBackgroundColor(QColor(255, 255, 255))
    settings.setLayers([layer])
    job = velm.VlmMapRendererSequentialJob(settings)
    job.start()
    job.waitForFinished()
    velm.VlmPngWriter.write(job.renderedImage(), path)
    print("wrote", path)


def marker(color, size="3"):
    return velm.VlmMarkerSymbol.createSimple({"color": color, "size": size, "outline_style": "no"})


class DistanceRenderer(velm.VlmFeatureRenderer):
    """A renderer written in Python: points nearer the centre are drawn larger."""

    def __init__(self):
        super().__init__("pyDistance")
        self.near, self.far = marker("200,0,0", "4"), marker("0,0,200", "2")

    def startRender(self, context, fields):
        self.near.startRender(context, fields)
        self.far.startRender(context, fields)

    def stopRender(self, context):
        self.near.stopRender(context)
        self.far.stopRender(context)

    def symbolForFeature(self, feature, context):
        p = feature.geometry().asPoint()
        return self.near if (p.x() - 500) ** 2 + (p.y() - 500) ** 2 < 250 ** 2 else self.far

    def symbols(self, context):
        return [self.near, self.far]

    def usedAttributes(self, context):
        return set()

    def clone(self):
        return DistanceRenderer()

    def save(self, doc, context):
        e = doc.createElement("renderer-v2")
        e.setAttribute("type", "pyDistance")
        return e


class DistanceMetadata(velm.VlmRendererAbstractMetadata):
    def __init__(self):
        super().__init__("pyDistance", "Distance from the centre")

    def createRenderer(self, elem, context):
        return DistanceRenderer()


def main():
    out = tempfile.mkdtemp(prefix="velm_renderers_")
    rng = random.Random(3)
    kinds = ["school", "shop", "park"]
    points = memory_layer("Point", ["kind:string", "visitors:integer"],
                          [("Point(%f %f)" % (rng.uniform(0, 1000), rng.uniform(0, 1000)),
                            [rng.choice(kinds), rng.randint(0, 500)]) for _ in range(300)], "places")

    # categories of a field, coloured from a ramp
    cats = velm.VlmCategorizedSymbolRenderer.createCategories(kinds, marker("0,0,0"),
                                                              velm.VlmGradientColorRamp(QColor(230, 80, 0), QColor(0, 90, 200)))
    points.setRenderer(velm.VlmCategorizedSymbolRenderer("kind", cats))
    print("categories:", [c.label() for c in points.renderer().categories()])
    render(points, os.path.join(out, "categorized.png"))

    # graduated classes: quantiles of a field
    graduated = velm.VlmGraduatedSymbolRenderer.createRenderer(
        points, "visitors", 5, velm.VlmGraduatedSymbolRenderer.Quantile, marker("0,0,0"),
        velm.VlmGradientColorRamp(QColor(255, 255, 178), QColor(189, 0, 38)),
        velm.VlmRendererRangeLabelFormat("%1 to %2 visitors", 0))
    print("quantile classes:", [r.label() for r in graduated.ranges()])
    points.setRenderer(graduated)
    render(points, os.path.join(out, "graduated.png"))

    # rules: a filter, an else rule, and rules refined from the categories
    root = velm.VlmRuleBasedRenderer.Rule(None)
    root.appendChild(velm.VlmRuleBasedRenderer.Rule(marker("0,150,0", "5"), filterExp='"visitors" > 400', label="busy"))
    root.appendChild(velm.VlmRuleBasedRenderer.Rule(marker("180,180,180", "2"), elseRule=True, label="quiet"))
    points.setRenderer(velm.VlmRuleBasedRenderer(root))
    render(points, os.path.join(out, "rules.png"))
    rules = velm.VlmRuleBasedRenderer.convertFromRenderer(velm.VlmCategorizedSymbolRenderer("kind", cats))
    print("rules from categories:", [r.filterExpression() for r in rules.rootRule().children()])

    # a heatmap and displaced points
    heat = velm.VlmHeatmapRenderer()
    heat.setRadius(8)
    heat.setColorRamp(velm.VlmGradientColorRamp(QColor(255, 255, 255, 0), QColor(200, 0, 0)))
    points.setRenderer(heat)
    render(points, os.path.join(out, "heatmap.png"))
    displaced = velm.VlmPointDisplacementRenderer()
    displaced.setEmbeddedRenderer(velm.VlmCategorizedSymbolRenderer("kind", cats))
    displaced.setTolerance(4)
    points.setRenderer(displaced)
    render(points, os.path.join(out, "displaced.png"))

    # the outside of polygons
    parks = memory_layer("Polygon", ["name:string"], [("Polygon((200 200, 500 200, 500 450, 200 450, 200 200))", ["park"])], "parks")
    parks.setRenderer(velm.VlmInvertedPolygonRenderer(velm.VlmSingleSymbolRenderer(
        velm.VlmFillSymbol.createSimple({"color": "40,40,40,120", "outline_style": "no"}))))
    render(parks, os.path.join(out, "inverted.png"))

    # a renderer type written in Python, created by the library by name from a style
    registry = velm.VlmApplication.rendererRegistry()
    registry.addRenderer(DistanceMetadata())
    points.setRenderer(DistanceRenderer())
    doc = QDomDocument()
    style = doc.createElement("maplayer")
    doc.appendChild(style)
    points.writeStyle(style, doc, "", velm.VlmReadWriteContext())
    other = memory_layer("Point", ["kind:string", "visitors:integer"], [("Point(500 500)", ["shop", 1])], "other")
    other.readStyle(style, "", velm.VlmReadWriteContext())
    print("renderer read from the style:", type(other.renderer()).__name__)
    render(points, os.path.join(out, "python_renderer.png"))
    registry.removeRenderer("pyDistance")


if __name__ == "__main__":
    main()
