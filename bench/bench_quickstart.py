"""The map of examples/quickstart.py against python3-mapnik's drawing of the same map, measured
in the same run.

The map: the world's countries of Natural Earth 1:110m (the TopoJSON file of tests/realdata)
and their coastline, 1600 x 800 pixels in Equal Earth (EPSG:8857), antialiased, the twelve
largest countries in categories by their name and all others in one, white borders of 0.2 mm,
the coastline at 0.3 mm, 7 pt labels with a 0.6 mm white halo on the countries over one million
km². Ours is built by the example's own functions and drawn by the parallel job; mapnik reads
the same file through its "ogr" datasource, with one rule per category (a filter on the name)
and an else rule, a text symbolizer placed inside the polygons, at the same sizes in pixels
(96 dpi). Both save the map as a PNG into memory: ours with the library's writer
(VlmPngWriter), mapnik with Image.tostring('png').

Printed: each step's median over many rounds in which ours and mapnik's take turns (the
machine may be shared; the ratios are what counts), the labels each placed, and the ratio of
the map drawn and saved (goal: at most 1.2).
"""

import os
import sys

import mapnik
from PyQt5.QtCore import QBuffer, QIODevice
from PyQt5.QtWidgets import QApplication

from velm import _core as velm
from benchlib import median_times

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "examples"))
import quickstart  # noqa: E402

APP = QApplication.instance() or QApplication([])
ROUNDS = int(os.environ.get("VELM_BENCH_ROUNDS", "31"))
PX_PER_MM = 96 / 25.4


def ours_map():
    countries = quickstart.open_layer("countries", "Countries")
    coast = quickstart.open_layer("land", "Coastline")
    areas = quickstart.country_areas(countries)
    largest, labelled = quickstart.style(countries, coast, areas)
    crs = velm.VlmCoordinateReferenceSystem(quickstart.EQUAL_EARTH)
    layers = [coast, countries]
    settings = quickstart.map_settings(layers, crs)
    return (countries, coast), settings, largest, labelled


def ours_render(settings):
    return quickstart.render(settings).renderedImage()


def ours_png(image):
    buffer = QBuffer()
    buffer.open(QIODevice.WriteOnly)
    assert velm.VlmPngWriter.write(image, buffer)
    return bytes(buffer.data())


def qt_png(image):
    buffer = QBuffer()
    buffer.open(QIODevice.WriteOnly)
    assert image.save(buffer, "PNG")
    return bytes(buffer.data())


def ours_map_png(settings):
    return ours_png(ours_render(settings))


def no_labels(settings):
    s = velm.VlmMapSettings(settings)
    s.setFlag(velm.VlmMapSettings.DrawLabeling, False)
    return s


def escape(text):
    return text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;").replace("'", "&apos;").replace('"', "&quot;")


def quoted(name):
    return "'%s'" % escape(name.replace("\\", "\\\\").replace("'", "\\'"))


def peer_map(settings, largest, labelled, labels=True):
    """mapnik's map of the same data in the same extent."""
    ramp = velm.VlmColorBrewerColorRamp("Paired", quickstart.LARGEST)
    border = 'stroke="rgb(255,255,255)" stroke-width="%.4f"' % (0.2 * PX_PER_MM)
    rules = []
    for i, name in enumerate(largest):
        c = ramp.color(i / (quickstart.LARGEST - 1))
        rules.append('<Rule><Filter>[name] = %s</Filter><PolygonSymbolizer fill="rgb(%d,%d,%d)"/>'
                     '<LineSymbolizer %s/></Rule>' % (quoted(name), c.red(), c.green(), c.blue(), border))
    rules.append('<Rule><ElseFilter/><PolygonSymbolizer fill="rgb(%s)"/><LineSymbolizer %s/></Rule>'
                 % (quickstart.OTHER_COUNTRIES, border))
    label_filter = " or ".join("[name] = %s" % quoted(n) for n in sorted(labelled))
    label_style = """<Style name="labels"><Rule><Filter>%s</Filter>
    <TextSymbolizer face-name="DejaVu Sans Book" size="%.4f" fill="rgb(30,30,30)" halo-fill="white"
        halo-radius="%.4f" placement="interior">[name]</TextSymbolizer></Rule></Style>""" % (
        label_filter, 7 * 96 / 72, 0.6 * PX_PER_MM)
    sea = quickstart.SEA
    path = escape(os.path.abspath(quickstart.DATA))
    srs = "+proj=eqearth +datum=WGS84 +units=m +no_defs"

    def layer(name, styles):
        return """<Layer name="%s" srs="epsg:4326">%s
    <Datasource><Parameter name="type">ogr</Parameter><Parameter name="file">%s</Parameter>
      <Parameter name="layer">%s</Parameter></Datasource></Layer>""" % (
            name, "".join("<StyleName>%s</StyleName>" % s for s in styles), path, name)

    xml = """<Map srs="%s" background-color="rgb(%d,%d,%d)">
  <Style name="countries">%s</Style>
  <Style name="coast"><Rule><LineSymbolizer stroke="rgb(70,100,130)" stroke-width="%.4f"/></Rule></Style>
  %s
  %s%s
</Map>""" % (srs, sea.red(), sea.green(), sea.blue(), "".join(rules), 0.3 * PX_PER_MM,
             label_style if labels else "", layer("countries", ["countries"] + (["labels"] if labels else [])),
             layer("land", ["coast"]))
    m = mapnik.Map(1600, 800)
    mapnik.load_map_from_string(m, xml)
    e = settings.extent()
    m.zoom_to_box(mapnik.Box2d(e.xMinimum(), e.yMinimum(), e.xMaximum(), e.yMaximum()))
    return m


def peer_render(m):
    image = mapnik.Image(m.width, m.height)
    mapnik.render(m, image)
    return image


def peer_map_png(m):
    return peer_render(m).tostring("png")


def main():
    kept, settings, largest, labelled = ours_map()
    peer = peer_map(settings, largest, labelled)
    bare = no_labels(settings)
    peer_bare = peer_map(settings, largest, labelled, labels=False)
    image = ours_render(settings)
    peer_image = peer_render(peer)
    keep = os.environ.get("VELM_BENCH_IMAGE")
    if keep:
        with open(keep + "-ours.png", "wb") as f:
            f.write(ours_png(image))
        peer_image.save(keep + "-mapnik.png", "png")
    job = quickstart.render(settings)
    ours_labels = len(job.takeLabelingResults().labelsWithinRect(settings.visibleExtent()))
    detector = mapnik.LabelCollisionDetector(peer)
    mapnik.render_with_detector(peer, mapnik.Image(peer.width, peer.height), detector)

    ns = dict(globals(), settings=settings, bare=bare, peer=peer, peer_bare=peer_bare, image=image,
              peer_image=peer_image)
    steps = [("map drawn and saved as PNG", "ours_map_png(settings)", "peer_map_png(peer)"),
             ("render job, labels on", "ours_render(settings)", "peer_render(peer)"),
             ("render job, labels off", "ours_render(bare)", "peer_render(peer_bare)"),
             ("PNG: VlmPngWriter / mapnik", "ours_png(image)", "peer_image.tostring('png')"),
             ("PNG: QImage.save / mapnik", "qt_png(image)", "peer_image.tostring('png')")]
    stmts = [s for _, o, p in steps for s in (o, p)]
    for s in stmts:
        eval(s, ns)
    times = median_times(stmts, ns, number=1, repeat=ROUNDS)
    print("quickstart map, 1600 x 800, medians of %d rounds taking turns (a shared machine: "
          "the ratios count)" % ROUNDS)
    for k, (name, _, _) in enumerate(steps):
        t_ours, t_peer = times[2 * k], times[2 * k + 1]
        print("%-48s ours %7.1f ms  mapnik %7.1f ms  ratio %.2f" % (
            name + ":", t_ours * 1e3, t_peer * 1e3, t_ours / t_peer), flush=True)
    print("labels placed: ours %d, mapnik %d (of %d labelled countries)" % (
        ours_labels, len(detector.boxes()), len(labelled)))
    print("PNG bytes: ours %d, QImage.save %d, mapnik %d" % (
        len(ours_png(image)), len(qt_png(image)), len(peer_image.tostring("png"))))
    print("drawn and saved: ratio %.2f (goal: at most 1.2)" % (times[0] / times[1]), flush=True)
    del kept


if __name__ == "__main__":
    main()
