"""A colour ramp held by the distance transform's properties stays alive while they hold it,
also when it was created inline; the crash cases run in a child interpreter."""

import gc
import os
import sys
import textwrap

from PyQt5.QtGui import QColor, QImage

from velm._core import VlmGradientColorRamp, VlmImageOperation

import hangwatch


def test_inline_ramp_survives_in_a_child():
    code = textwrap.dedent("""
        import gc
        from PyQt5.QtGui import QColor, QImage
        from velm._core import VlmApplication, VlmGradientColorRamp, VlmImageOperation
        app = VlmApplication([], False)
        p = VlmImageOperation.DistanceTransformProperties()
        p.ramp = VlmGradientColorRamp(QColor(255, 0, 0), QColor(0, 0, 255))
        gc.collect()
        assert p.ramp.color(0.0).name() == '#ff0000'
        q = VlmImageOperation.DistanceTransformProperties(p)
        p.ramp = None
        del p
        gc.collect()
        assert q.ramp.color(1.0).name() == '#0000ff'
        p = q
        img = QImage(20, 20, QImage.Format_ARGB32_Premultiplied)
        img.fill(QColor(0, 0, 0, 0))
        VlmImageOperation.distanceTransform(img, p)
        print('done')
    """)
    done = hangwatch.run([sys.executable, '-c', code], env=dict(os.environ), capture_output=True,
                         text=True, cpu=120)
    assert done.returncode == 0, done.stderr[-2000:]
    assert done.stdout.strip() == 'done'


def test_distance_transform_shades_with_the_held_ramp():
    image = QImage(30, 30, QImage.Format_ARGB32_Premultiplied)
    image.fill(QColor(0, 0, 0, 0))
    for x in range(10, 20):
        for y in range(10, 20):
            image.setPixelColor(x, y, QColor(0, 0, 0))
    p = VlmImageOperation.DistanceTransformProperties()
    p.ramp = VlmGradientColorRamp(QColor(255, 0, 0), QColor(0, 0, 255))
    p.spread = 8
    gc.collect()
    VlmImageOperation.distanceTransform(image, p)
    near = image.pixelColor(9, 15)       # next to the shape: the start of the ramp
    assert near.alpha() > 0 and near.red() > near.blue()
    # replacing and clearing the ramp releases the previous one and keeps the new one
    p.ramp = VlmGradientColorRamp(QColor(0, 255, 0), QColor(0, 0, 0))
    gc.collect()
    assert p.ramp.color(0.0).name() == '#00ff00'
    p.ramp = None
    assert p.ramp is None
