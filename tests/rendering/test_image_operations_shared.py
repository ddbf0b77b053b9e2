"""Image operations on images whose pixels are shared with a copy (Qt's implicit sharing).

The operations split large images between worker threads. The image is detached from its copies
once, before the workers start: a detach on a worker would free the pixels the other workers
write. Each operation must leave the copy as it was and give the same pixels as on an image that
shares nothing, also when several Python threads run operations at the same time.
"""

import functools
import random
import threading

import pytest
from PyQt5.QtCore import Qt
from PyQt5.QtGui import QColor, QImage

from velm._core import VlmGradientColorRamp, VlmImageOperation as Op

SIZE = 256  # tall enough for every operation to split its lines between threads


def pattern(seed, fmt=QImage.Format_ARGB32_Premultiplied):
    """A new image that shares nothing: a seeded pattern of translucent rectangles."""
    return _pattern(seed, fmt).copy()


@functools.lru_cache(maxsize=None)
def _pattern(seed, fmt):
    rnd = random.Random(seed)
    img = QImage(SIZE, SIZE, QImage.Format_ARGB32)
    img.fill(Qt.transparent)
    for _ in range(60):
        x, y = rnd.randrange(SIZE - 40), rnd.randrange(SIZE - 40)
        colour = QColor(rnd.randrange(256), rnd.randrange(256), rnd.randrange(256), rnd.randrange(40, 256))
        for yy in range(y, y + rnd.randrange(5, 40)):
            for xx in range(x, x + rnd.randrange(5, 40), 3):
                img.setPixelColor(xx, yy, colour)
    return img.convertToFormat(fmt)


def pixels(img):
    return bytes(img.constBits().asstring(img.sizeInBytes()))


RAMP = VlmGradientColorRamp(QColor(255, 0, 0), QColor(0, 0, 255))


def distance(img):
    props = Op.DistanceTransformProperties()
    props.spread = 12
    props.ramp = RAMP
    Op.distanceTransform(img, props)


OPERATIONS = {
    'grayscale': lambda img: Op.convertToGrayscale(img),
    'brightness_contrast': lambda img: Op.adjustBrightnessContrast(img, 30, 1.4),
    'hue_saturation': lambda img: Op.adjustHueSaturation(img, 0.3, QColor(0, 200, 0), 0.5),
    'opacity_less': lambda img: Op.multiplyOpacity(img, 0.4),
    'opacity_more': lambda img: Op.multiplyOpacity(img, 1.8),
    'overlay': lambda img: Op.overlayColor(img, QColor(10, 20, 250)),
    'stack_blur': lambda img: Op.stackBlur(img, 6),
    'distance': distance,
    'flip': lambda img: Op.flipImage(img, Op.FlipHorizontal),
}


@pytest.mark.parametrize('fmt', [QImage.Format_ARGB32_Premultiplied, QImage.Format_ARGB32],
                         ids=['premultiplied', 'argb32'])
@pytest.mark.parametrize('name', sorted(OPERATIONS))
def test_operation_on_shared_image_keeps_the_copy(name, fmt):
    op = OPERATIONS[name]
    original = pixels(pattern(7, fmt))
    alone = pattern(7, fmt)
    op(alone)
    assert pixels(alone) != original
    for _ in range(5):
        img = pattern(7, fmt)
        keep = QImage(img)
        before = pixels(keep)
        op(img)
        assert pixels(keep) == before
        assert pixels(img) == pixels(alone)


def test_gaussian_blur_of_shared_image():
    img = pattern(3)
    keep = QImage(img)
    before = pixels(keep)
    alone = Op.gaussianBlur(img.copy(), 5)
    blurred = Op.gaussianBlur(img, 5)
    assert pixels(keep) == before and pixels(img) == before
    assert pixels(blurred) == pixels(alone) != before


def test_operations_from_several_threads_on_shared_images():
    expected = {}
    for name, op in OPERATIONS.items():
        img = pattern(11)
        op(img)
        expected[name] = pixels(img)
    source = pattern(11)
    source_pixels = pixels(source)
    failures = []
    start = threading.Barrier(6)

    def work(index):
        start.wait()
        names = sorted(OPERATIONS)
        for round_ in range(8):
            name = names[(index + round_) % len(names)]
            img = QImage(source)  # shares its pixels with every other thread's copy
            keep = QImage(img)
            OPERATIONS[name](img)
            if pixels(img) != expected[name]:
                failures.append(('result', name))
            if pixels(keep) != source_pixels:
                failures.append(('copy', name))

    threads = [threading.Thread(target=work, args=(i,)) for i in range(6)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert failures == []
    assert pixels(source) == source_pixels
