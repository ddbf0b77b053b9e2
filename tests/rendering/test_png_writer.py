"""The library's PNG writer on real map tiles: pixels kept, 24-bit RGB where nothing is
transparent, rows of flat colour unfiltered and smooth rows filtered; PIL reads the files."""

import io
import struct
import zlib

import numpy as np
import pytest
from PIL import Image
from PyQt5.QtCore import QBuffer, QIODevice
from PyQt5.QtGui import QColor, QImage

from velm import _core as velm
from maphelpers import countries_layer, web_tile



def encode(image):
    buffer = QBuffer()
    buffer.open(QIODevice.WriteOnly)
    assert velm.VlmPngWriter.write(image, buffer)
    return bytes(buffer.data())


def chunks(png):
    assert png[:8] == b"\x89PNG\r\n\x1a\n"
    i = 8
    while i < len(png):
        n, = struct.unpack(">I", png[i:i + 4])
        yield png[i + 4:i + 8], png[i + 8:i + 8 + n]
        i += 12 + n


def header_and_filters(png):
    """(colour type, the filter type of each row), read from the file's own chunks."""
    parts = list(chunks(png))
    width, height, depth, colour = struct.unpack(">IIBB", parts[0][1][:10])
    assert parts[0][0] == b"IHDR" and depth == 8
    data = zlib.decompress(b"".join(d for t, d in parts if t == b"IDAT"))
    stride = 1 + width * {2: 3, 6: 4}[colour]
    return colour, [data[y * stride] for y in range(height)]


def pixels(image):
    """The image's straight (not premultiplied) RGBA bytes as an array."""
    rgba = image.convertToFormat(QImage.Format_RGBA8888)
    bits = rgba.constBits()
    bits.setsize(rgba.sizeInBytes())
    return np.frombuffer(bytes(bits), np.uint8).reshape(rgba.height(), rgba.bytesPerLine())[:, :rgba.width() * 4] \
        .reshape(rgba.height(), rgba.width(), 4)


@pytest.fixture(scope="module")
def countries():
    return countries_layer()


# the formats that the writer converts row by row as it writes (the map jobs' formats) and one
# that it converts whole first
FORMATS = {"premultiplied": QImage.Format_ARGB32_Premultiplied, "argb32": QImage.Format_ARGB32,
           "rgb32": QImage.Format_RGB32, "rgba8888": QImage.Format_RGBA8888}


@pytest.mark.parametrize("background, colour_type, mode", [
    (QColor(170, 210, 240), 2, "RGB"),
    (QColor(255, 255, 255, 0), 6, "RGBA"),
], ids=["opaque", "transparent"])
@pytest.mark.parametrize("fmt", sorted(FORMATS))
def test_map_tiles_keep_their_pixels_in_the_smallest_colour_type(countries, background, colour_type, mode, fmt):
    image = web_tile(countries, 2, 2, 1, background).convertToFormat(FORMATS[fmt])
    if not image.hasAlphaChannel():
        colour_type, mode = 2, "RGB"
    expected = pixels(image)
    assert len(np.unique(expected.reshape(-1, 4).view(np.uint32))) > 100  # a real map: edges, borders
    png = encode(image)
    colour, filters = header_and_filters(png)
    assert colour == colour_type
    decoded = Image.open(io.BytesIO(png))
    assert decoded.mode == mode
    assert np.array_equal(np.asarray(decoded), expected[..., :len(mode)])
    # a map is flat colour with borders: its rows go unfiltered
    assert filters.count(0) > 0.9 * len(filters)


def test_smooth_rows_are_filtered_and_kept():
    y, x = np.mgrid[0:64, 0:128]
    shade = (127 + 120 * np.sin(x / 9.0) * np.cos(y / 7.0)).astype(np.uint8)
    rgb = np.ascontiguousarray(np.dstack([shade, 255 - shade, np.full_like(shade, 90)]))
    image = QImage(rgb.tobytes(), 128, 64, 128 * 3, QImage.Format_RGB888).copy()
    png = encode(image)
    colour, filters = header_and_filters(png)
    # every row is filtered but the few where the cosine is near 0: long runs of one or two colours
    flat = [y for y in range(64) if len(set(shade[y])) <= 3]
    assert colour == 2 and [y for y, f in enumerate(filters) if f == 0] == flat and len(flat) < 6
    assert np.array_equal(np.asarray(Image.open(io.BytesIO(png))), rgb)


def test_files_and_failures(tmp_path):
    image = QImage(3, 2, QImage.Format_ARGB32)
    image.fill(QColor(10, 20, 30))
    image.setDotsPerMeterX(5000)
    image.setDotsPerMeterY(5000)
    path = tmp_path / "opaque.png"
    assert velm.VlmPngWriter.write(image, str(path))
    with Image.open(path) as decoded:
        assert decoded.mode == "RGB" and decoded.getpixel((2, 1)) == (10, 20, 30)
        assert round(decoded.info["dpi"][0]) == 127
    assert not velm.VlmPngWriter.write(image, str(tmp_path / "missing" / "x.png"))
    assert not velm.VlmPngWriter.write(QImage(), str(tmp_path / "null.png"))
    assert not velm.VlmPngWriter.write(image, QBuffer())  # not open for writing
    assert not velm.VlmPngWriter.write(image, None)
