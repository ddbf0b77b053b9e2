"""Browser items: a folder written by the script browsed in the background (a sub-folder, a
GeoJSON layer, a GeoTIFF, a zip archive holding a layer, a project file), a favourite kept in
the settings, a Python data item provider adding its own items, and a dragged layer's URI
carried in drag-and-drop data and opened again as a layer."""

import os
import sys
import tempfile
import zipfile

from PyQt5.QtCore import QEventLoop, QTimer
from PyQt5.QtWidgets import QApplication

from velm import _core as velm

APP = QApplication.instance() or QApplication(sys.argv)

POINTS = ('{"type": "FeatureCollection", "features": [{"type": "Feature", "properties": {},'
          ' "geometry": {"type": "Point", "coordinates": [5, 52]}}]}')


def populated(item):
    """Populates item in the background and runs the event loop until its children are in."""
    loop = QEventLoop()
    item.stateChanged.connect(lambda i, old: loop.quit() if item.state() == velm.VlmDataItem.Populated else None)
    item.populate()
    if item.state() != velm.VlmDataItem.Populated:
        QTimer.singleShot(20000, loop.quit)
        loop.exec_()
    return item


def show(item, depth=0):
    for child in item.children():
        print('  ' * depth + '%s %s' % (type(child).__name__, child.name()))


class NotesProvider(velm.VlmDataItemProvider):
    """Shows every '.notes' file as an error item (standing in for a plug-in's own kind)."""

    def name(self):
        return 'notes'

    def capabilities(self):
        return velm.VlmDataProvider.File

    def createDataItem(self, path, parentItem):
        if path.endswith('.notes'):
            return velm.VlmErrorItem(None, 'notes: ' + os.path.basename(path), path)
        return None


def main():
    folder = tempfile.mkdtemp(prefix='velm-browser-')
    os.mkdir(os.path.join(folder, 'archive'))
    with open(os.path.join(folder, 'towns.geojson'), 'w') as f:
        f.write(POINTS)
    with zipfile.ZipFile(os.path.join(folder, 'archive', 'packed.zip'), 'w') as z:
        z.writestr('towns.geojson', POINTS)
    with open(os.path.join(folder, 'city.vlm'), 'w') as f:
        f.write('<!DOCTYPE vlm><vlm version="1"/>')
    with open(os.path.join(folder, 'todo.notes'), 'w') as f:
        f.write('to do')
    from osgeo import gdal
    gdal.GetDriverByName('GTiff').Create(os.path.join(folder, 'dem.tif'), 8, 8, 1)

    registry = velm.VlmApplication.dataItemProviderRegistry()
    provider = NotesProvider()
    registry.addProvider(provider)

    root = populated(velm.VlmDirectoryItem(None, 'data', folder))
    print('folder', folder)
    show(root)
    archive = [c for c in root.children() if c.name() == 'archive'][0]
    packed = populated(populated(archive).children()[0])
    print('in', packed.name())
    show(packed, 1)

    favourites = populated(velm.VlmFavoritesItem(None, 'Favourites'))
    favourites.addDirectory(folder, 'My data')
    print('favourites:', [c.name() for c in favourites.children()])
    # the favourite stays in the user's settings until it is removed
    for child in favourites.children():
        if child.dirPath() == folder:
            favourites.removeDirectory(child)

    towns = [c for c in root.children() if c.name() == 'towns.geojson'][0]
    data = velm.VlmMimeDataUtils.encodeUriList([towns.mimeUri()])
    uri = velm.VlmMimeDataUtils.decodeUriList(data)[0]
    print('dragged', repr(uri))
    layer, owner = uri.vectorLayer('')
    print('opened', layer.name(), 'valid', layer.isValid(), 'features', layer.featureCount())
    registry.removeProvider(provider)


if __name__ == '__main__':
    main()
