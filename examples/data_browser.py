"""The data browser: a folder of layers written with OGR added to the favourites, its children
fetched in the background by the browser model, the tree filtered by the proxy model, and the
MIME data of a dragged layer decoded and opened again as a layer.

Run with the build tree on the path: scripts/run examples/data_browser.py [folder]
"""

import os
import sys
import tempfile

from osgeo import ogr, osr
from PyQt5.QtCore import QEventLoop, QModelIndex, QTimer
from PyQt5.QtWidgets import QApplication

from velm._core import VlmBrowserModel, VlmBrowserProxyModel, VlmDataItem, VlmMimeDataUtils


def write_points(path, name, coordinates):
    ds = ogr.GetDriverByName('GPKG').CreateDataSource(path)
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(4326)
    layer = ds.CreateLayer(name, srs, ogr.wkbPoint)
    for x, y in coordinates:
        feature = ogr.Feature(layer.GetLayerDefn())
        feature.SetGeometry(ogr.CreateGeometryFromWkt(f'POINT ({x} {y})'))
        layer.CreateFeature(feature)
    ds = None


def fetch(model, index):
    """Asks for the children of the item at index and runs the event loop until they are there."""
    item = model.dataItem(index)
    if model.canFetchMore(index):
        model.fetchMore(index)
    loop = QEventLoop()
    model.stateChanged.connect(lambda changed, old: item.state() == VlmDataItem.Populated and loop.quit())
    QTimer.singleShot(10000, loop.quit)
    if item.state() != VlmDataItem.Populated:
        loop.exec_()


def find(model, parent, name):
    for row in range(model.rowCount(parent)):
        index = model.index(row, 0, parent)
        if index.data() == name:
            return index
    raise SystemExit(f'{name} not found')


def show(model, parent=QModelIndex(), depth=0):
    for row in range(model.rowCount(parent)):
        index = model.index(row, 0, parent)
        print('  ' * depth + index.data())
        show(model, index, depth + 1)


def main():
    app = QApplication.instance() or QApplication(sys.argv)
    app.setOrganizationName('velm-examples')
    app.setApplicationName('data-browser')
    folder = sys.argv[1] if len(sys.argv) > 1 else tempfile.mkdtemp(prefix='velm-browser-')
    write_points(os.path.join(folder, 'towns.gpkg'), 'towns', [(1, 2), (3, 4), (5, 6)])
    write_points(os.path.join(folder, 'wells.gpkg'), 'wells', [(0, 0)])

    model = VlmBrowserModel()
    model.initialize()
    model.addFavoriteDirectory(folder, 'Example data')
    favourites = find(model, QModelIndex(), 'Favorites')
    fetch(model, favourites)
    data = find(model, favourites, 'Example data')
    fetch(model, data)

    proxy = VlmBrowserProxyModel()
    proxy.setBrowserModel(model)
    proxy.setFilterSyntax(VlmBrowserProxyModel.Wildcards)
    proxy.setFilterString('tow*')
    print('Favourites filtered by "tow*":')
    show(proxy, proxy.mapFromSource(favourites))

    mime = model.mimeData([find(model, data, 'towns.gpkg')])
    for uri in VlmMimeDataUtils.decodeUriList(mime):
        layer, owner = uri.vectorLayer('')[:2]
        print(f'dragged {uri.name}: provider {uri.providerKey}, {layer.featureCount()} features')

    # leave the user's favourites as they were
    model.removeFavorite(find(model, favourites, 'Example data'))


if __name__ == '__main__':
    main()
