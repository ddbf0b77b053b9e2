"""Directory items browse real folders in the background: sub-folders, the files that the
registered providers recognise as layers, and error items for folders that cannot be read."""

import gc
import os
import pytest
from osgeo import gdal, ogr

from velm._core import VlmDataItem, VlmDirectoryItem, VlmErrorItem, VlmLayerItem
from conftest import POINTS, spin, spin_until, wait_populated


def populated(path):
    item = VlmDirectoryItem(None, os.path.basename(str(path)), str(path))
    item.populate()
    assert wait_populated(item) == VlmDataItem.Populated
    return item


def kinds(item):
    return [(type(c).__name__, c.name()) for c in item.children()]


def test_folder_lists_sub_folders_and_layers(folder):
    item = populated(folder)
    assert kinds(item) == [('VlmLayerItem', 'points.geojson'), ('VlmDirectoryItem', 'sub')]
    points = item.children()[0]
    assert (points.providerKey(), points.uri()) == ('ogr', str(folder / 'points.geojson'))
    assert points.mapLayerType() == 0 and points.mimeUri().layerType == 'vector'
    sub = item.children()[1]
    assert sub.dirPath() == str(folder / 'sub') and sub.state() == VlmDataItem.NotPopulated


def test_raster_and_multi_layer_files(tmp_path):
    ds = gdal.GetDriverByName('GTiff').Create(str(tmp_path / 'dem.tif'), 4, 4, 1)
    ds = None
    src = ogr.GetDriverByName('GPKG').CreateDataSource(str(tmp_path / 'two.gpkg'))
    src.CreateLayer('lines', geom_type=ogr.wkbLineString)
    src.CreateLayer('polys', geom_type=ogr.wkbPolygon)
    src = None
    item = populated(tmp_path)
    by_name = {c.name(): c for c in item.children()}
    dem = by_name['dem.tif']
    assert (type(dem), dem.providerKey(), dem.mapLayerType()) == (VlmLayerItem, 'gdal', 1)
    gpkg = by_name['two.gpkg']
    assert gpkg.type() == VlmDataItem.Collection
    layers = gpkg.children()
    assert [(c.name(), c.uri().split('|')[1]) for c in layers] == \
        [('lines', 'layername=lines'), ('polys', 'layername=polys')]
    assert [c.mimeUri().layerType for c in layers] == ['vector', 'vector']


def test_broken_link_and_missing_folder(folder):
    os.symlink(str(folder / 'gone.geojson'), str(folder / 'broken.geojson'))
    item = populated(folder)
    assert 'broken.geojson' not in [c.name() for c in item.children()]
    missing = populated(folder / 'nowhere')
    assert [type(c) for c in missing.children()] == [VlmErrorItem]


@pytest.mark.skipif(os.geteuid() == 0, reason='root reads every folder')
def test_unreadable_folder_gives_an_error_item(tmp_path):
    locked = tmp_path / 'locked'
    locked.mkdir()
    locked.chmod(0)
    try:
        item = populated(locked)
        assert [type(c) for c in item.children()] == [VlmErrorItem]
    finally:
        locked.chmod(0o755)


def test_huge_folder_does_not_block_the_caller(tmp_path):
    for i in range(3000):
        (tmp_path / ('f%04d.dat' % i)).write_bytes(b'')
    (tmp_path / 'points.geojson').write_text('{"type": "FeatureCollection", "features": []}')
    item = VlmDirectoryItem(None, 'big', str(tmp_path))
    item.populate()
    # the call returns while the worker lists the folder
    assert item.state() == VlmDataItem.Populating and item.rowCount() == 0
    assert wait_populated(item) == VlmDataItem.Populated
    assert [c.name() for c in item.children()] == ['points.geojson']


def test_item_deleted_while_populating(folder):
    item = VlmDirectoryItem(None, 'd', str(folder))
    item.populate()
    destroyed = []
    item.destroyed.connect(lambda: destroyed.append(True))
    item.deleteLater()
    assert spin_until(lambda: destroyed)


def test_python_directory_subclass_adds_to_library_children(folder):
    class Extra(VlmDirectoryItem):
        def createChildren(self):
            children = VlmDirectoryItem.createChildren(self)
            return children + [VlmErrorItem(None, 'extra', self.path() + '/extra')]
    item = Extra(None, 'd', str(folder))
    item.populate()
    wait_populated(item)
    gc.collect()
    assert sorted(c.name() for c in item.children()) == ['extra', 'points.geojson', 'sub']


def test_refresh_keeps_existing_children_and_adds_new_files(folder):
    item = populated(folder)
    sub = item.children()[1]
    (folder / 'more.geojson').write_text((folder / 'points.geojson').read_text())
    (folder / 'points.geojson').unlink()
    item.refresh()
    assert item.state() == VlmDataItem.Populating
    assert wait_populated(item) == VlmDataItem.Populated
    assert kinds(item) == [('VlmLayerItem', 'more.geojson'), ('VlmDirectoryItem', 'sub')]
    assert item.children()[1] is sub


def test_hidden_paths_are_left_out(folder):
    from PyQt5.QtCore import QSettings
    QSettings().setValue('browser/hiddenPaths', [str(folder / 'sub')])
    try:
        assert VlmDirectoryItem.hiddenPath(str(folder / 'sub'))
        assert kinds(populated(folder)) == [('VlmLayerItem', 'points.geojson')]
    finally:
        QSettings().remove('browser/hiddenPaths')


def test_wrappers_of_library_children_are_detached_when_deleted(folder):
    from PyQt5.QtCore import QCoreApplication, QEvent
    item = populated(folder)
    points, sub = item.children()
    item.depopulate()
    assert item.rowCount() == 0 and item.state() == VlmDataItem.NotPopulated
    QCoreApplication.sendPostedEvents(None, QEvent.DeferredDelete)
    for child in (points, sub):
        with pytest.raises(RuntimeError):
            child.name()


def test_web_service_descriptions_are_not_opened(tmp_path):
    # a GDAL WMS description would make the browser fetch from the network
    (tmp_path / 'service.xml').write_text(
        '<GDAL_WMS><Service name="WMS"><ServerUrl>http://127.0.0.1:9/wms</ServerUrl>'
        '<Layers>a</Layers></Service><DataWindow><UpperLeftX>0</UpperLeftX><UpperLeftY>1</UpperLeftY>'
        '<LowerRightX>1</LowerRightX><LowerRightY>0</LowerRightY><SizeX>10</SizeX><SizeY>10</SizeY>'
        '</DataWindow></GDAL_WMS>')
    assert gdal.IdentifyDriver(str(tmp_path / 'service.xml')).ShortName == 'WMS'
    assert populated(tmp_path).rowCount() == 0


@pytest.fixture
def big_folder(tmp_path):
    for i in range(2000):
        (tmp_path / ('f%04d.dat' % i)).write_bytes(b'')
    return tmp_path


def test_dropping_a_populating_directory(big_folder):
    item = VlmDirectoryItem(None, 'big', str(big_folder))
    item.populate()
    assert item.state() == VlmDataItem.Populating
    del item
    gc.collect()
    spin()


def test_parent_deleted_while_a_child_populates(big_folder):
    from velm._core import VlmDataCollectionItem
    root = VlmDataCollectionItem(None, 'root')
    root.addChildItem(VlmDirectoryItem(None, 'big', str(big_folder)))
    child = root.children()[0]
    destroyed = []
    child.destroyed.connect(lambda: destroyed.append(True))
    child.populate()
    del root
    gc.collect()
    # the child goes once its population has ended
    assert spin_until(lambda: destroyed)
    with pytest.raises(RuntimeError):
        child.name()


def walk_directories(item, root, depth=0):
    """The folders that directory items reach below item, relative to root (foreground populations)."""
    assert depth < 8, 'walked round a loop: %s' % item.dirPath()
    item.populate(foreground=True)
    found = []
    for child in item.children():
        if isinstance(child, VlmDirectoryItem):
            found.append(os.path.relpath(child.dirPath(), root))
            found.extend(walk_directories(child, root, depth + 1))
    return found


def find_follow_links(root):
    """What `find -L root -type d` lists, relative to root (its loop warnings go to stderr)."""
    import subprocess
    done = subprocess.run(['find', '-L', str(root), '-mindepth', '1', '-type', 'd'], capture_output=True, text=True)
    return sorted(os.path.relpath(p, str(root)) for p in done.stdout.splitlines())


def test_symbolic_link_loops_are_walked_once_as_find_does(tmp_path):
    root = tmp_path / 'top'
    (root / 'a' / 'b' / 'c').mkdir(parents=True)
    (root / 'other' / 'deep').mkdir(parents=True)
    (root / 'a' / 'b' / 'up').symlink_to('..')                        # the parent
    (root / 'a' / 'b' / 'c' / 'top').symlink_to(root)                 # the top, by absolute path
    (root / 'a' / 'self').symlink_to('.')                             # the folder itself
    (root / 'a' / 'to_other').symlink_to('../other')                  # elsewhere: walked
    (root / 'other' / 'deep' / 'back').symlink_to('../../a')          # a loop through another link
    (root / 'a' / 'b' / 'gone').symlink_to('nowhere')                 # broken
    (root / 'x').mkdir()
    (root / 'y').mkdir()
    (root / 'x' / 'to_y').symlink_to('../y')                          # two folders linking
    (root / 'y' / 'to_x').symlink_to('../x')                          # to each other
    item = VlmDirectoryItem(None, 'top', str(root))
    walked = walk_directories(item, str(root))
    assert len(walked) == len(set(walked))
    assert sorted(walked) == find_follow_links(root)
    assert 'a/to_other/deep' in walked and 'a/b/up' not in walked and 'a/self' not in walked
    assert 'x/to_y' in walked and 'x/to_y/to_x' not in walked


def test_a_refresh_announces_each_state_change_once(folder):
    item = populated(folder)
    states = []
    item.stateChanged.connect(lambda changed, old: states.append((changed.name(), changed.state(), old)))
    (folder / 'more.geojson').write_text((folder / 'points.geojson').read_text())
    (folder / 'extra').mkdir()
    item.refresh()
    assert wait_populated(item) == VlmDataItem.Populated
    spin(20)
    name = item.name()
    assert states == [(name, VlmDataItem.Populating, VlmDataItem.Populated),
                      (name, VlmDataItem.Populated, VlmDataItem.Populating)]
    assert [c.name() for c in item.children()] == ['extra', 'more.geojson', 'points.geojson', 'sub']


@pytest.fixture
def favourite(tmp_path):
    """Opens a browser model under a kept model tester, with tmp_path/folder as a favourite
    (fill the folder first: the tester fetches what it reaches); gives (model, the
    favourite's index, its folder)."""
    from PyQt5.QtCore import QSettings
    from PyQt5.QtTest import QAbstractItemModelTester
    from velm._core import VlmBrowserModel
    folder = tmp_path / 'folder'
    folder.mkdir()
    settings = QSettings()
    hidden = settings.value('browser/hiddenPaths', [])
    settings.setValue('browser/hiddenPaths', ['/'])  # no walk of the whole file system
    made = []

    def open_favourite(inserted=None):
        model = VlmBrowserModel()
        if inserted is not None:
            model.rowsInserted.connect(lambda parent, first, last: inserted.append((parent.data(), first, last)))
        made.append(QAbstractItemModelTester(model, QAbstractItemModelTester.FailureReportingMode.Fatal))
        model.initialize()
        model.addFavoriteDirectory(str(folder))
        favourites = next(model.index(r, 0) for r in range(model.rowCount()) if model.index(r, 0).data() == 'Favorites')
        model.fetchMore(favourites)
        wait_populated(model.dataItem(favourites))
        index = next(model.index(r, 0, favourites) for r in range(model.rowCount(favourites))
                     if model.dataItem(model.index(r, 0, favourites)).dirPath() == str(folder))
        return model, index

    yield open_favourite, folder
    made.clear()
    settings.setValue('browser/hiddenPaths', hidden)


def shown(model, index):
    return [model.index(r, 0, index).data() for r in range(model.rowCount(index))]


def test_many_children_arrive_in_one_insertion_per_batch(favourite):
    open_favourite, path = favourite
    for i in range(2000):
        (path / ('d%04d' % (2 * i))).mkdir()
    inserted = []
    model, folder = open_favourite(inserted)
    if model.canFetchMore(folder):
        model.fetchMore(folder)
    assert wait_populated(model.dataItem(folder)) == VlmDataItem.Populated
    spin(20)
    # fetched by the tester or by the call above: all at once
    assert [i for i in inserted if i[0] == folder.data()] == [(folder.data(), 0, 1999)]
    assert shown(model, folder) == sorted(os.listdir(path))

    # new folders in three places: one insertion for each run of them, at its place
    inserted.clear()
    added = ['d0400x%02d' % i for i in range(50)] + ['d1400x%d' % i for i in range(10)] + ['e0', 'e1']
    for name in added:
        (path / name).mkdir()
    model.refresh(folder)
    assert wait_populated(model.dataItem(folder)) == VlmDataItem.Populated
    spin(20)
    rows = shown(model, folder)
    assert rows == sorted(os.listdir(path))
    runs, first = [], None
    for row, name in enumerate(rows + ['']):
        if name in added and first is None:
            first = row
        elif name not in added and first is not None:
            runs.append((folder.data(), first, row - 1))
            first = None
    assert inserted == runs and [last - first + 1 for _, first, last in runs] == [50, 10, 2]


@pytest.mark.parametrize('seed', range(3))
def test_browser_model_follows_a_folder_through_changes(favourite, seed):
    """Folders and layer files made and removed, the folder refreshed: the model's rows are
    what the folder holds, every sub-folder and every file that OGR opens."""
    import random
    import shutil
    open_favourite, path = favourite
    model, folder = open_favourite()
    rnd = random.Random(seed)
    if model.canFetchMore(folder):
        model.fetchMore(folder)
    wait_populated(model.dataItem(folder))
    for step in range(25):
        names = os.listdir(path)
        action = rnd.choice(['dir', 'layer', 'other', 'remove', 'remove'])
        if action == 'dir' or not names:
            (path / ('s%02d' % rnd.randrange(30))).mkdir(exist_ok=True)
        elif action == 'layer':
            (path / ('l%02d.geojson' % rnd.randrange(30))).write_text(POINTS)
        elif action == 'other':
            (path / ('n%02d.bin' % rnd.randrange(30))).write_bytes(b'\x00 not data')
        else:
            victim = path / rnd.choice(names)
            shutil.rmtree(victim) if victim.is_dir() else victim.unlink()
        model.refresh(folder)
        assert wait_populated(model.dataItem(folder)) == VlmDataItem.Populated
        spin(5)
        expected = sorted(n for n in os.listdir(path) if (path / n).is_dir() or ogr.Open(str(path / n)) is not None)
        assert shown(model, folder) == expected, (seed, step, action)
        for r in range(model.rowCount(folder)):
            child = model.index(r, 0, folder)
            assert model.parent(child) == folder and model.dataItem(child).name() == child.data()
