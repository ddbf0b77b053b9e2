"""PNG encoding of map tiles: the library's libpng writer (VlmPngWriter, what the example map
service answers with) against python3-mapnik's Image.tostring('png') of the same pixels.

The tiles are 256 x 256 web-map tiles of the world countries at 1:50m (tests/realdata),
rendered by the module, each with an opaque sea colour and with a transparent background.
mapnik encodes the same pixels: the tile is decoded into a mapnik image and premultiplied, as
mapnik's renderer leaves its images, so that both sides start from premultiplied pixels.
Printed per tile: the colour types written, size ours/mapnik and time ours/mapnik (goal: both
at most 1.0).
"""

import os
import sys

import mapnik
from PyQt5.QtCore import QBuffer, QIODevice
from PyQt5.QtGui import QColor, QGuiApplication

from velm import _core as velm
from benchlib import best_times

# the tile drawing of the rendering tests
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "rendering"))
from maphelpers import COUNTRIES_110M, countries_layer, web_tile  # noqa: E402

COUNTRIES_50M = COUNTRIES_110M.replace("110m", "50m")

APP = QGuiApplication.instance() or QGuiApplication([])
TILES = [(0, 0, 0), (2, 2, 1), (3, 4, 2), (4, 8, 5), (5, 16, 11)]
BACKGROUNDS = [("opaque", QColor(170, 210, 240)), ("transparent", QColor(255, 255, 255, 0))]


def ours(image):
    buffer = QBuffer()
    buffer.open(QIODevice.WriteOnly)
    velm.VlmPngWriter.write(image, buffer)
    return bytes(buffer.data())


def colour_type(png):
    return {2: "RGB", 6: "RGBA"}.get(png[25], str(png[25]))


def main():
    layer = countries_layer(COUNTRIES_50M)
    print("%-26s %-10s %8s %8s %6s %6s" % ("tile", "ours/peer", "ours B", "mapnik B", "size", "time"))
    worst_size = worst_time = 0.0
    for z, x, y in TILES:
        for name, background in BACKGROUNDS:
            image = web_tile(layer, z, x, y, background)
            peer = mapnik.Image.fromstring(ours(image))
            peer.premultiply()
            ns = {"ours": ours, "image": image, "peer": peer}
            t_ours, t_peer = best_times(["ours(image)", "peer.tostring('png')"], ns, number=20, repeat=7)
            a, b = ours(image), peer.tostring("png")
            size, time = len(a) / len(b), t_ours / t_peer
            worst_size, worst_time = max(worst_size, size), max(worst_time, time)
            print("%-26s %-10s %8d %8d %6.2f %6.2f" % ("%d/%d/%d %s" % (z, x, y, name),
                  colour_type(a) + "/" + colour_type(b), len(a), len(b), size, time), flush=True)
    print("largest ratios: size %.2f, time %.2f (goal: at most 1.0 each)" % (worst_size, worst_time))


if __name__ == "__main__":
    main()
