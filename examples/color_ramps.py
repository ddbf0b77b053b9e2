"""Colour ramps: a gradient with intermediate stops evaluated, made discrete, inverted and
stored as properties; random ramps inside hue ranges; ColorBrewer schemes; a preset ramp of
named colours that serves as a ramp and as a colour scheme; a cpt-city ramp read from the
gradient archive shipped with the library; a ramp painted
into a PNG strip; colour schemes: a GPL palette file written and read back, and a registry
that lists schemes by where they are shown and draws random style colours from one.

Run with the build tree on the path: scripts/run examples/color_ramps.py [output folder]
(without a folder, the files go into a new temporary folder, whose name is printed)
"""

import os
import sys
import tempfile

from PyQt5.QtCore import QPointF
from PyQt5.QtGui import QColor, QGuiApplication, QImage, QLinearGradient, QPainter

from velm._core import (VlmColorBrewerColorRamp, VlmColorBrewerPalette, VlmColorScheme, VlmCptCityArchive,
                        VlmCptCityColorRamp,
                        VlmColorSchemeRegistry, VlmGplColorScheme, VlmGradientColorRamp,
                        VlmGradientStop, VlmLimitedRandomColorRamp, VlmPresetSchemeColorRamp,
                        VlmRandomColorRamp, VlmPngWriter)


class FolderPalette(VlmGplColorScheme):
    """A colour scheme over a GPL palette file of the script's own choosing."""

    def __init__(self, path):
        super().__init__()
        self.path = path

    def schemeName(self):
        return 'Example palette'

    def clone(self):
        return FolderPalette(self.path)

    def gplFilePath(self):
        return self.path

    def isEditable(self):
        return True

    def flags(self):
        return VlmColorScheme.SchemeFlags(VlmColorScheme.ShowInAllContexts)


def names(ramp, positions):
    return ' '.join(ramp.color(p).name() for p in positions)


def main(out_dir):
    app = QGuiApplication.instance() or QGuiApplication(sys.argv[:1])

    # A gradient from black through red to white.
    ramp = VlmGradientColorRamp(QColor('black'), QColor('white'),
                                stops=[VlmGradientStop(0.5, QColor('red'))])
    print('gradient  ', names(ramp, (0, 0.25, 0.5, 0.75, 1)))

    stepped = ramp.clone()
    stepped.convertToDiscrete(True)
    print('discrete  ', names(stepped, (0.1, 0.4, 0.7, 1)), 'stops', [round(s.offset, 3) for s in stepped.stops()])

    ramp.invert()
    print('inverted  ', names(ramp, (0, 0.5, 1)))

    ramp.setInfo({'source': 'example'})
    props = ramp.properties()
    again = VlmGradientColorRamp.create(props)
    print('properties', props)
    print('read back ', type(again).__name__, names(again, (0, 0.5, 1)), again.info())

    # Random colours in a band of blue hues.
    blues = VlmLimitedRandomColorRamp(count=5, hueMin=200, hueMax=240)
    print('random    ', [blues.color(blues.value(i)).hsvHue() for i in range(blues.count())])
    distinct = VlmRandomColorRamp()
    distinct.setTotalColorCount(4)
    print('distinct  ', names(distinct, (0, 1 / 3, 2 / 3, 1)))

    # ColorBrewer schemes.
    print('schemes   ', VlmColorBrewerPalette.listSchemes())
    brewer = VlmColorBrewerColorRamp('RdYlGn', 7)
    print('RdYlGn 7  ', names(brewer, [brewer.value(i) for i in range(brewer.count())]))
    print('Paired    ', VlmColorBrewerPalette.listSchemeVariants('Paired'))

    # A preset ramp of named colours: a ramp for renderers, an editable scheme for pickers.
    preset = VlmPresetSchemeColorRamp([(QColor('#1b9e77'), 'teal'), (QColor('#d95f02'), 'orange'),
                                       (QColor('#7570b3'), 'violet')])
    print('preset    ', preset.type(), names(preset, (0, 0.5, 1)), preset.fetchColors()[0][1])

    # A cpt-city ramp: the gradient of an SVG file in the archive shipped with the library.
    VlmCptCityArchive.initDefaultArchive()
    print('archive   ', VlmCptCityArchive.defaultArchive().baseDir())
    cpt = VlmCptCityColorRamp('cb/div/BrBG_', '05')
    print('cpt-city  ', cpt.fileLoaded(), cpt.hasMultiStops(), names(cpt, (0.1, 0.5, 0.9)),
          cpt.copyingInfo()['authors'])

    # The gradient painted into a strip.
    image = QImage(256, 16, QImage.Format_ARGB32)
    image.fill(0)
    gradient = QLinearGradient(QPointF(0, 0), QPointF(256, 0))
    again.addStopsToGradient(gradient)
    painter = QPainter(image)
    painter.fillRect(image.rect(), gradient)
    painter.end()
    path = os.path.join(out_dir, 'ramp.png')
    VlmPngWriter.write(image, path)
    print('strip     ', path, QColor(image.pixel(128, 8)).name())

    # A colour scheme whose colours live in a GPL palette file.
    palette = FolderPalette(os.path.join(out_dir, 'example.gpl'))
    palette.setColors([(brewer.color(brewer.value(i)), 'class %d' % (i + 1)) for i in range(brewer.count())])
    print('palette   ', [(c.name(), n) for c, n in palette.fetchColors()][:3], '...')

    # A registry of schemes; it owns what is added to it.
    registry = VlmColorSchemeRegistry()
    registry.addColorScheme(palette)
    registry.addColorScheme(preset)
    print('in menus  ', [s.schemeName() for s in registry.schemes(VlmColorScheme.ShowInColorButtonMenu)])
    registry.setRandomStyleColorScheme(palette)
    print('style     ', [registry.fetchRandomStyleColor().name() for _ in range(3)])
    del app


if __name__ == '__main__':
    # the files go into the folder given, else into a new temporary folder
    out_dir = sys.argv[1] if len(sys.argv) > 1 else tempfile.mkdtemp(prefix='velm_color_ramps_')
    print('writing into', out_dir)
    main(out_dir)
