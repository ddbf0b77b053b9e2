"""Small independent readers of the vector files that the library writes: the content streams
and image objects of a PDF (zlib and regular expressions, no PDF library), and the elements of
an SVG (xml.etree); an SVG drawn by rsvg-convert and compared with a PNG by its pixels."""

import re
import subprocess
import zlib
import xml.etree.ElementTree as ET

_OBJECT = re.compile(rb'(\d+) 0 obj((?:(?!endobj).)*?)stream\r?\n', re.S)
_TOKEN = re.compile(rb'/[^\s/\[\]()<>]+|\[|\]|\([^)]*\)|<<|>>|<[0-9A-Fa-f]*>|[^\s/\[\]()<>]+')
_PATH_PAINTING = {b'f', b'f*', b'F', b'S', b's', b'B', b'B*', b'b', b'b*'}


class PdfContent:
    """The images and the page drawing operators of a PDF file."""

    def __init__(self, path):
        data = open(path, 'rb').read()
        self.images = []      # (width, height) of every image object
        self.operations = []  # (operator, operands) of the page content streams, in order
        for match in _OBJECT.finditer(data):
            header = match.group(2)
            end = data.find(b'endstream', match.end())
            raw = data[match.end():end]
            if b'/Subtype /Image' in header or b'/Subtype/Image' in header:
                if b'/ImageMask true' in header:
                    continue  # the 1-bit transparency mask of an image, not an image of its own
                width = int(re.search(rb'/Width (\d+)', header).group(1))
                height = int(re.search(rb'/Height (\d+)', header).group(1))
                self.images.append((width, height))
                continue
            if b'/FlateDecode' in header:
                try:
                    raw = zlib.decompress(raw)
                except zlib.error:
                    continue
            elif b'/Filter' in header:
                continue
            self._parse(raw)

    def _parse(self, content):
        operands = []
        for token in _TOKEN.findall(content):
            if token[:1] in b'/[]()<' or re.fullmatch(rb'[-+]?[0-9.]+', token):
                operands.append(token)
                continue
            self.operations.append((token.decode('latin-1'), [t.decode('latin-1') for t in operands]))
            operands = []

    def count(self, operator):
        return sum(1 for op, _ in self.operations if op == operator)

    def fill_colours(self):
        """The RGB fill colours (0..255) in effect at each path painting operator."""
        colours, current = [], None
        for op, args in self.operations:
            if op in ('scn', 'sc', 'rg') and len(args) >= 3:
                current = tuple(round(float(v) * 255) for v in args[-3:])
            elif op.encode() in _PATH_PAINTING and op.startswith(('f', 'F', 'B', 'b')):
                colours.append(current)
        return colours

    def placements(self):
        """The order of what the page draws: 'image' for each placed image, 'path' for each
        path painting operator."""
        order = []
        for op, _ in self.operations:
            if op == 'Do':
                order.append('image')
            elif op.encode() in _PATH_PAINTING:
                order.append('path')
        return order


def svg_elements(path):
    """The <image> and <path> elements of an SVG file, each with the fill colour of its nearest
    group that sets one, as (tag, fill) pairs in document order."""
    tree = ET.parse(path)
    found = []

    def walk(element, fill):
        fill = element.get('fill', fill)
        tag = element.tag.rsplit('}', 1)[-1]
        if tag in ('image', 'path', 'rect', 'polygon', 'polyline'):
            found.append((tag, fill))
        for child in element:
            walk(child, fill)

    walk(tree.getroot(), None)
    return found


def read_rgb(path):
    """The picture of an image file as an array of rows of (r, g, b) integers."""
    import numpy as np
    from PIL import Image
    with Image.open(str(path)) as image:
        return np.asarray(image.convert('RGB')).astype(int)


def rasterised_svg(path, dpi=None, size=None):
    """The SVG file as rsvg-convert draws it, on white: at the resolution dpi, or at the size
    (width, height) in pixels."""
    png = str(path) + '.rsvg.png'
    scale = ['-d', str(dpi), '-p', str(dpi)] if size is None else ['-w', str(size[0]), '-h', str(size[1])]
    subprocess.run(['rsvg-convert'] + scale + ['-b', 'white', str(path), '-o', png], check=True)
    return read_rgb(png)


def differing_pixels(a, b):
    """The number of pixels where a and b are apart by more than a quarter of the range on some
    band, from every pixel of the other picture in the 3 x 3 neighbourhood too: what
    anti-aliasing moves by a pixel does not count."""
    import numpy as np
    ys, xs = np.nonzero(np.abs(a - b).max(axis=2) > 64)
    h, w = a.shape[:2]

    def unmatched(p, q):
        best = np.full(len(ys), 255)
        for dy in (-1, 0, 1):
            for dx in (-1, 0, 1):
                near = q[np.clip(ys + dy, 0, h - 1), np.clip(xs + dx, 0, w - 1)]
                best = np.minimum(best, np.abs(p[ys, xs] - near).max(axis=1))
        return best > 64
    return (unmatched(a, b) | unmatched(b, a)).sum()
