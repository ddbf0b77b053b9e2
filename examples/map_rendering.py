"""Map rendering and snapping: map settings, the rendering jobs, a layer written in Python
whose renderer runs on a worker thread, the layer image cache, the renderer task writing a
PNG with its world file, a point locator, snapping utilities and a render checker."""

import os
import sys
import tempfile
import threading

from PyQt5.QtCore import QEventLoop, QSize, QTimer
from PyQt5.QtGui import QColor, QGuiApplication, QImage, QPainter

from velm import _core as velm


def memory_layer(geom_type, wkts, name):
    layer = velm.VlmVectorLayer(geom_type + "?crs=EPSG:3857&field=id:integer", name, "memory")
    features = []
    for i, wkt in enumerate(wkts):
        f = velm.VlmFeature(layer.fields())
        f.setGeometry(velm.VlmGeometry.fromWkt(wkt))
        f.setAttributes([i])
        features.append(f)
    layer.dataProvider().addFeatures(features)
    layer.updateExtents()
    return layer


class GridRenderer(velm.VlmMapLayerRenderer):
    """Draws a grid line every 20 map units; it runs on a worker thread of the job."""

    def __init__(self, layer_id, context):
        super().__init__(layer_id, context)
        self.context = context

    def render(self):
        GridLayer.threads.add(threading.current_thread() is threading.main_thread())
        painter = self.context.painter()
        m2p = self.context.mapToPixel()
        painter.setPen(QColor(150, 150, 150))
        for v in range(0, 101, 20):
            a, b = m2p.transform(v, 0), m2p.transform(v, 100)
            painter.drawLine(int(a.x()), int(a.y()), int(b.x()), int(b.y()))
            a, b = m2p.transform(0, v), m2p.transform(100, v)
            painter.drawLine(int(a.x()), int(a.y()), int(b.x()), int(b.y()))
        return True


class GridLayer(velm.VlmPluginLayer):
    threads = set()

    def __init__(self):
        super().__init__("grid", "grid")
        self.setValid(True)
        self.setExtent(velm.VlmRectangle(0, 0, 100, 100))

    def clone(self):
        return GridLayer()

    def createMapRenderer(self, rendererContext):
        return GridRenderer(self.id(), rendererContext)

    def readSymbology(self, node, errorMessage, context, categories=velm.VlmMapLayer.AllStyleCategories):
        return True

    def writeSymbology(self, node, doc, errorMessage, context, categories=velm.VlmMapLayer.AllStyleCategories):
        return True


def main():
    app = QGuiApplication.instance() or QGuiApplication(sys.argv[:1])
    out = tempfile.mkdtemp(prefix="velm_map_rendering_")

    parcels = memory_layer("Polygon", ["Polygon((10 10, 50 10, 50 40, 10 40, 10 10))",
                                       "Polygon((55 50, 90 50, 90 90, 55 90, 55 50))"], "parcels")
    parcels.setRenderer(velm.VlmSingleSymbolRenderer(velm.VlmFillSymbol.createSimple(
        {"color": "240,200,120", "outline_color": "120,80,20"})))
    roads = memory_layer("LineString", ["LineString(0 45, 100 45)", "LineString(52 0, 52 100)"], "roads")
    grid = GridLayer()

    settings = velm.VlmMapSettings()
    settings.setLayers([roads, parcels, grid])
    settings.setDestinationCrs(velm.VlmCoordinateReferenceSystem("EPSG:3857"))
    settings.setExtent(velm.VlmRectangle(0, 0, 100, 100))
    settings.setOutputSize(QSize(300, 300))
    print("visible extent", settings.visibleExtent().toString(2), "scale 1:%.0f" % settings.scale())

    # The three jobs: sequential and parallel draw into their own image, the custom-painter
    # job onto a painter of ours.
    cache = velm.VlmMapRendererCache()
    for cls in (velm.VlmMapRendererSequentialJob, velm.VlmMapRendererParallelJob):
        job = cls(settings)
        job.setCache(cache)
        job.start()
        job.waitForFinished()
        path = os.path.join(out, cls.__name__ + ".png")
        velm.VlmPngWriter.write(job.renderedImage(), path)
        print(cls.__name__, "wrote", path, "errors:", [e.message for e in job.errors()])
    print("the grid was drawn on", "the main thread" if GridLayer.threads == {True} else "a worker thread",
          "; cached layers:",
          [l.name() for l in (roads, parcels, grid) if cache.hasCacheImage(l.id())])

    image = QImage(300, 300, QImage.Format_ARGB32)
    image.fill(QColor("white"))
    painter = QPainter(image)
    velm.VlmMapRendererCustomPainterJob(settings, painter).renderSynchronously()
    painter.end()

    # A background task writes a PNG and its world file.
    task = velm.VlmMapRendererTask(settings, os.path.join(out, "task.png"))
    task.setSaveWorldFile(True)
    loop = QEventLoop()
    task.taskCompleted.connect(loop.quit)
    task.taskTerminated.connect(loop.quit)
    QTimer.singleShot(20000, loop.quit)
    manager = velm.VlmTaskManager()
    manager.addTask(task)
    loop.exec_()
    with open(os.path.join(out, "task.pgw")) as f:
        print("world file:", " ".join(f.read().split()))

    # Snapping: the nearest vertex and edge of a layer, then snapping utilities on the map.
    locator = velm.VlmPointLocator(parcels)
    vertex = locator.nearestVertex(velm.VlmPointXY(48, 12), 5)
    edge = locator.nearestEdge(velm.VlmPointXY(30, 12), 5)
    print("nearest vertex", vertex.point().toString(), "nearest edge point", edge.point().toString())
    utils = velm.VlmSnappingUtils()
    utils.setMapSettings(settings)
    config = velm.VlmSnappingConfig()
    config.setEnabled(True)
    config.setMode(velm.VlmSnappingConfig.AllLayers)
    config.setType(velm.VlmSnappingConfig.VertexAndSegment)
    config.setTolerance(10)
    config.setUnits(velm.VlmTolerance.Pixels)
    utils.setConfig(config)
    m = utils.snapToMap(velm.VlmPointXY(53, 70))
    print("snapped to", "an edge of" if m.hasEdge() else "a vertex of", m.layer().name(), "at", m.point().toString())

    # A render checker compares two images pixel by pixel, with a colour tolerance.
    checker = velm.VlmRenderChecker()
    checker.setColorTolerance(2)
    checker.enableDashBuffering(True)
    a = os.path.join(out, "VlmMapRendererSequentialJob.png")
    b = os.path.join(out, "VlmMapRendererParallelJob.png")
    checker.setRenderedImage(b)
    os.environ["VELM_TEST_DATA_DIR"] = out
    os.makedirs(os.path.join(out, "control_images", "sequential"), exist_ok=True)
    QImage(a).save(os.path.join(out, "control_images", "sequential", "sequential.png"))
    checker.setControlName("sequential")
    print("parallel image equals the sequential one:", checker.compareImages("parallel"),
          "(%d of %d pixels differ)" % (checker.mismatchCount(), checker.matchTarget()))


if __name__ == "__main__":
    main()
