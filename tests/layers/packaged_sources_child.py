"""Child of test_project_packaged_sources: each step in a fresh process.

    packaged_sources_child.py write FORMS PROJECT   makes the layers listed in the JSON file FORMS
                                                  (run in the working folder the sources are
                                                  relative to), styles them and writes PROJECT
                                                  as a .vlm and a .vlk beside it
    packaged_sources_child.py read PROJECT [AGAIN]  reads PROJECT (.vlm or .vlk) and, given, writes
                                                  it again as AGAIN

Both print one JSON object on their last line: for each layer name whether it is valid and what
its drawing on its own looks like (a digest of the pixels, the count of pixels drawn); read also
gives the project's error().
"""

import hashlib
import json
import sys

from PyQt5.QtCore import QSize
from PyQt5.QtGui import QColor, QImage
from PyQt5.QtWidgets import QApplication

app = QApplication([b'velm-packaged-sources'])

from velm._core import (VlmFillSymbol, VlmMapRendererSequentialJob, VlmMapSettings, VlmMarkerSymbol,
                        VlmProject, VlmRasterLayer, VlmSingleSymbolRenderer, VlmVectorLayer)


def drawing(layer):
    """A 64 x 64 drawing of the layer alone over its extent: (digest of its pixels, pixels drawn)."""
    ms = VlmMapSettings()
    ms.setOutputSize(QSize(64, 64))
    ms.setDestinationCrs(layer.crs())
    ms.setExtent(layer.extent())
    ms.setBackgroundColor(QColor(255, 255, 255))
    ms.setLayers([layer])
    job = VlmMapRendererSequentialJob(ms)
    job.start()
    job.waitForFinished()
    image = job.renderedImage().convertToFormat(QImage.Format_RGBA8888)
    if image.isNull():
        return None, 0
    ptr = image.constBits()
    ptr.setsize(image.sizeInBytes())
    data = bytes(ptr)
    drawn = sum(1 for i in range(0, len(data), 4) if data[i:i + 3] != b'\xff\xff\xff')
    return hashlib.sha1(data).hexdigest(), drawn


def report(layers):
    out = {}
    for layer in layers:
        digest, drawn = drawing(layer) if layer.isValid() else (None, 0)
        out[layer.name()] = {'valid': layer.isValid(), 'digest': digest, 'drawn': drawn, 'source': layer.source()}
    return out


def write(forms_file, path):
    with open(forms_file, encoding='utf-8') as f:
        forms = json.load(f)
    project = VlmProject()
    layers = []
    for i, form in enumerate(forms):
        if form['kind'] == 'raster':
            layer = VlmRasterLayer(form['source'], form['name'], 'gdal')
        else:
            layer = VlmVectorLayer(form['source'], form['name'], form.get('provider', 'ogr'))
            if layer.isValid():
                colour = '%d,%d,%d' % (40 * i % 256, 90, 200 - 7 * i % 200)
                points = layer.geometryType() == 0
                symbol = (VlmMarkerSymbol if points else VlmFillSymbol).createSimple({'color': colour})
                layer.setRenderer(VlmSingleSymbolRenderer(symbol))
                if form.get('subset'):
                    assert layer.setSubsetString(form['subset']), form
        layers.append(layer)
    project.addMapLayers([layer for layer in layers if layer.isValid()])
    result = report(layers)
    assert project.write(path), project.error()
    assert project.write(path[:-4] + '.vlk'), project.error()
    return result


def read(path, again=None):
    project = VlmProject()
    assert project.read(path), project.error()
    result = {'layers': report(project.mapLayers().values()), 'error': project.error()}
    if again:
        assert project.write(again), project.error()
    return result


if __name__ == '__main__':
    if sys.argv[1] == 'write':
        print(json.dumps(write(sys.argv[2], sys.argv[3])))
    else:
        print(json.dumps(read(*sys.argv[2:4])))
