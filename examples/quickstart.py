"""A first map with velm, on real data: the world's countries (Natural Earth, 1:110m, as
TopoJSON in tests/realdata/data) read through the "ogr" provider, measured on the WGS 84
ellipsoid, drawn in the Equal Earth projection (EPSG:8857, equal-area) with the twelve largest
countries in categories by their name, the country borders and the coastline, and labels of the
countries larger than one million square kilometres. The map is rendered into a PNG by the
parallel rendering job and laid out on an A4 page with a title, a legend and a scale bar,
exported as a one-page PDF.

Run it with `scripts/run` (or `scripts/run examples/quickstart.py OUTPUT_FOLDER`); it prints
where it wrote the PNG and the PDF and how long each step took.
"""

import os
import sys
import tempfile
import time

from PyQt5.QtCore import QSize
from PyQt5.QtGui import QColor, QFont
from PyQt5.QtWidgets import QApplication

from velm import _core as velm

DATA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "realdata", "data",
                    "countries-110m.json")
EQUAL_EARTH = "EPSG:8857"
LARGEST = 12                    # countries with a category of their own
LABELLED_KM2 = 1.0e6            # countries labelled: at least this area
SEA = QColor(214, 232, 246)
OTHER_COUNTRIES = "200,200,190"


class Steps:
    """Prints each step with the time it took."""

    def __init__(self):
        self.start = self.last = time.perf_counter()

    def done(self, what):
        now = time.perf_counter()
        print("%6.0f ms  %s" % ((now - self.last) * 1000, what))
        self.last = now

    def total(self):
        print("%6.0f ms  in all" % ((time.perf_counter() - self.start) * 1000))


def open_layer(object_name, name):
    """One object of the TopoJSON file as a layer of the "ogr" provider. The file names no
    reference system: its coordinates are WGS 84 longitudes and latitudes."""
    layer = velm.VlmVectorLayer(DATA + "|layername=" + object_name, name, "ogr")
    if not layer.isValid():
        sys.exit("cannot open %s: %s" % (DATA, layer.error().summary()))
    layer.setCrs(velm.VlmCoordinateReferenceSystem("EPSG:4326"))
    return layer


def country_areas(countries):
    """{name: area in km²} measured on the WGS 84 ellipsoid."""
    measure = velm.VlmDistanceArea()
    measure.setSourceCrs(countries.crs(), velm.VlmProject.instance().transformContext())
    if not measure.setEllipsoid("EPSG:7030"):  # else the areas would be planar
        sys.exit("the WGS 84 ellipsoid (EPSG:7030) is not known")
    return {f["name"]: measure.measureArea(f.geometry()) / 1e6 for f in countries.getFeatures()}


def text_format(points, colour):
    fmt = velm.VlmTextFormat()
    fmt.setSize(points)
    fmt.setSizeUnit(velm.VlmUnitTypes.RenderPoints)
    fmt.setColor(colour)
    return fmt


def style(countries, coast, areas):
    """Categories by the name field for the largest countries, one for all the others; thin
    white borders; the coastline above; labels of the larger countries."""
    largest = sorted(areas, key=areas.get, reverse=True)[:LARGEST]
    ramp = velm.VlmColorBrewerColorRamp("Paired", LARGEST)
    categories = []
    for i, name in enumerate(largest):
        colour = ramp.color(i / (LARGEST - 1))
        symbol = velm.VlmFillSymbol.createSimple({
            "color": "%d,%d,%d" % (colour.red(), colour.green(), colour.blue()),
            "outline_color": "255,255,255", "outline_width": "0.2"})
        categories.append(velm.VlmRendererCategory(name, symbol, "%s (%.1f million km²)" % (name, areas[name] / 1e6)))
    # the category without a value takes every other country
    categories.append(velm.VlmRendererCategory("", velm.VlmFillSymbol.createSimple({
        "color": OTHER_COUNTRIES, "outline_color": "255,255,255", "outline_width": "0.2"}), "other countries"))
    countries.setRenderer(velm.VlmCategorizedSymbolRenderer("name", categories))

    coast.setRenderer(velm.VlmSingleSymbolRenderer(velm.VlmFillSymbol.createSimple({
        "style": "no", "outline_color": "70,100,130", "outline_width": "0.3"})))

    fmt = text_format(7, QColor(30, 30, 30))
    fmt.buffer().setEnabled(True)
    fmt.buffer().setSize(0.6)
    fmt.buffer().setColor(QColor(255, 255, 255))
    label = velm.VlmPalLayerSettings()
    label.fieldName = "name"
    label.placement = velm.VlmPalLayerSettings.OverPoint
    label.setFormat(fmt)
    labelled = [n for n in areas if areas[n] >= LABELLED_KM2]
    root = velm.VlmRuleBasedLabeling.Rule(None)
    root.appendChild(velm.VlmRuleBasedLabeling.Rule(label, 0, 0, '"name" IN (%s)' % ", ".join(
        velm.VlmExpression.quotedString(n) for n in sorted(labelled)), "larger countries"))
    countries.setLabeling(velm.VlmRuleBasedLabeling(root))
    countries.setLabelsEnabled(True)
    return largest, labelled


def map_settings(layers, crs):
    """The whole world at 1600 x 800 pixels."""
    settings = velm.VlmMapSettings()
    settings.setLayers(layers)
    settings.setDestinationCrs(crs)
    settings.setOutputSize(QSize(1600, 800))
    settings.setBackgroundColor(SEA)
    settings.setFlag(velm.VlmMapSettings.Antialiasing)
    settings.setExtent(settings.fullExtent().buffered(200000))
    return settings


def render(settings):
    """The map drawn in parallel on worker threads; the finished job."""
    job = velm.VlmMapRendererParallelJob(settings)
    job.start()
    job.waitForFinished()
    for error in job.errors():
        print("error in layer", error.layerID, ":", error.message)
    return job


def render_png(layers, crs, path):
    """The map rendered and written as a PNG by the library's own writer (libpng, with
    settings chosen for map images: smaller and faster than QImage.save)."""
    settings = map_settings(layers, crs)
    job = render(settings)
    if not velm.VlmPngWriter.write(job.renderedImage(), path):
        sys.exit("cannot write %s" % path)
    labels = job.takeLabelingResults().labelsWithinRect(settings.visibleExtent())
    return settings, len(labels)


def export_pdf(project, layers, extent, path):
    """An A4 landscape page: a title, the map, its legend and a scale bar in kilometres."""
    layout = velm.VlmPrintLayout(project)
    layout.initializeDefaults()

    title = velm.VlmLayoutItemLabel(layout)
    title.setText("The world's countries, the largest by area in colour (Equal Earth projection)")
    title.setFont(QFont("DejaVu Sans", 14))
    layout.addLayoutItem(title)
    title.attemptMove(velm.VlmLayoutPoint(10, 8))
    title.attemptResize(velm.VlmLayoutSize(277, 10))

    map_item = velm.VlmLayoutItemMap(layout)
    layout.addLayoutItem(map_item)
    map_item.attemptMove(velm.VlmLayoutPoint(10, 20))
    map_item.attemptResize(velm.VlmLayoutSize(277, 130))
    map_item.setBackgroundColor(SEA)
    map_item.setFrameEnabled(True)
    map_item.setLayers(layers)
    map_item.zoomToExtent(extent)

    legend = velm.VlmLayoutItemLegend(layout)
    legend.setTitle("Legend")
    legend.setLinkedMap(map_item)
    legend.setColumnCount(3)
    legend.setSplitLayer(True)
    for part, size in ((velm.VlmLegendStyle.Title, 10), (velm.VlmLegendStyle.Group, 9),
                       (velm.VlmLegendStyle.Subgroup, 9), (velm.VlmLegendStyle.SymbolLabel, 8)):
        legend.setStyleFont(part, QFont("DejaVu Sans", size))
    layout.addLayoutItem(legend)
    legend.attemptMove(velm.VlmLayoutPoint(10, 152))
    legend.adjustBoxSize()

    bar = velm.VlmLayoutItemScaleBar(layout)
    layout.addLayoutItem(bar)
    bar.setStyle("Single Box")
    bar.setLinkedMap(map_item)
    bar.setUnits(velm.VlmUnitTypes.DistanceKilometers)
    bar.setMapUnitsPerScaleBarUnit(1000)
    bar.setUnitLabel("km")
    bar.setUnitsPerSegment(2000)
    bar.setNumberOfSegments(4)
    bar.setNumberOfSegmentsLeft(0)
    bar.setTextFormat(text_format(8, QColor(0, 0, 0)))
    bar.attemptMove(velm.VlmLayoutPoint(225, 178))

    note = velm.VlmLayoutItemLabel(layout)
    note.setText("Natural Earth 1:110m admin-0 countries; areas measured on the WGS 84 ellipsoid. "
                 "Equal Earth keeps areas true; distances, and so the scale bar, vary across the map.")
    note.setFont(QFont("DejaVu Sans", 7))
    layout.addLayoutItem(note)
    note.attemptMove(velm.VlmLayoutPoint(10, 202))
    note.attemptResize(velm.VlmLayoutSize(277, 5))

    result = velm.VlmLayoutExporter(layout).exportToPdf(path, velm.VlmLayoutExporter.PdfExportSettings())
    if result != velm.VlmLayoutExporter.Success:
        sys.exit("PDF export failed (%d)" % result)
    return layout.pageCollection().pageCount()


def main():
    app = QApplication.instance() or QApplication(sys.argv[:1])
    out_dir = sys.argv[1] if len(sys.argv) > 1 else tempfile.mkdtemp(prefix="velm_quickstart_")
    os.makedirs(out_dir, exist_ok=True)
    png = os.path.join(out_dir, "world.png")
    pdf = os.path.join(out_dir, "world.pdf")
    steps = Steps()

    countries = open_layer("countries", "Countries")
    coast = open_layer("land", "Coastline")
    steps.done("opened %d countries from %s" % (countries.featureCount(), os.path.basename(DATA)))

    areas = country_areas(countries)
    steps.done("measured their areas on the ellipsoid")

    largest, labelled = style(countries, coast, areas)
    steps.done("styled: %d categories, %d labelled countries" % (len(largest) + 1, len(labelled)))

    project = velm.VlmProject.instance()
    crs = velm.VlmCoordinateReferenceSystem(EQUAL_EARTH)
    if not crs.isValid():
        sys.exit("the reference system %s is not known" % EQUAL_EARTH)
    project.setCrs(crs)
    project.addMapLayers([countries, coast])
    layers = [coast, countries]                     # the first layer is drawn on top
    settings, placed = render_png(layers, crs, png)
    steps.done("rendered the PNG in %s, 1:%d, %d labels placed" % (crs.description(), settings.scale(), placed))

    pages = export_pdf(project, layers, settings.extent(), pdf)
    steps.done("exported the layout as a %d-page PDF" % pages)
    steps.total()

    print("largest countries:", ", ".join(largest))
    print("map image:", png)
    print("map layout:", pdf)
    print("more: scripts/run examples/NAME.py with NAME one of the examples listed in README.md")
    del app


if __name__ == "__main__":
    main()
