"""Image operations of the paint effects against Pillow (python3-pil), measured in the same run
on the same 1024 x 1024 ARGB image of random shapes:

- gaussian blur of radius 10 against ImageFilter.GaussianBlur(10);
- stack blur of radius 10 against ImageFilter.GaussianBlur(10) (the blur that a shadow or a
  blur effect draws with by default, against the peer's only blur of that kind).

Ours works on the QImage in place (stack blur) or into a new one (gaussian blur); Pillow's
filter makes a new image. Run with the build tree on the path: scripts/run bench/bench_effects.py
"""

import random

from PIL import Image, ImageDraw, ImageFilter
from PyQt5.QtGui import QImage

from velm._core import VlmImageOperation
from benchlib import compare

N = 1024


def make_images():
    rnd = random.Random(1)
    pil = Image.new('RGBA', (N, N), (0, 0, 0, 0))
    draw = ImageDraw.Draw(pil)
    for _ in range(300):
        x, y = rnd.randrange(N), rnd.randrange(N)
        r = rnd.randrange(5, 60)
        draw.ellipse((x - r, y - r, x + r, y + r), fill=(rnd.randrange(256), rnd.randrange(256), rnd.randrange(256), 255))
    data = pil.tobytes('raw', 'BGRA')
    qimage = QImage(data, N, N, 4 * N, QImage.Format_ARGB32).convertToFormat(QImage.Format_ARGB32_Premultiplied)
    return pil, qimage


def main():
    pil, qimage = make_images()
    ns = {'VlmImageOperation': VlmImageOperation, 'ImageFilter': ImageFilter, 'pil': pil,
          'qimage': qimage, 'QImage': QImage}
    compare('gaussian blur r=10, 1024x1024 ARGB', 'VlmImageOperation.gaussianBlur(qimage, 10)',
            'pil.filter(ImageFilter.GaussianBlur(10))', ns, number=5, repeat=5, peer_name='Pillow')
    compare('stack blur r=10, 1024x1024 ARGB', 'VlmImageOperation.stackBlur(QImage(qimage), 10)',
            'pil.filter(ImageFilter.GaussianBlur(10))', ns, number=5, repeat=5, peer_name='Pillow')


if __name__ == '__main__':
    main()
