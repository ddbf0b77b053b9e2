"""One population at a time per browser item: depopulate(), refresh() and deletion during a
population never leave a second worker on the item, children arrive once, and a deep folder
is browsed as find lists it."""

import gc
import os
import random
import shutil
import subprocess
import sys
import threading

import pytest
from PyQt5.QtCore import QCoreApplication, QThreadPool

from velm._core import VlmDataItem, VlmDirectoryItem, VlmLayerItem
from conftest import POINTS, spin_until, wait_populated

import hangwatch


def settle():
    """Lets every worker end, then delivers what they posted."""
    QThreadPool.globalInstance().waitForDone()
    QCoreApplication.processEvents()
    QCoreApplication.processEvents()


@pytest.fixture
def seven(tmp_path):
    """A folder of seven children: four sub-folders and three layers."""
    for name in ('a', 'b', 'c', 'd'):
        (tmp_path / name).mkdir()
    for name in ('p1', 'p2', 'p3'):
        (tmp_path / (name + '.geojson')).write_text(POINTS)
    return tmp_path


EXPECTED = ['a', 'b', 'c', 'd', 'p1.geojson', 'p2.geojson', 'p3.geojson']


def names(item):
    return sorted(c.name() for c in item.children())


class Gated(VlmDataItem):
    """createChildren() waits for a gate once, and counts the calls that run at once."""

    def __init__(self, name):
        super().__init__(VlmDataItem.Custom, None, name, name)
        self.started = threading.Event()
        self.gate = threading.Event()
        self.lock = threading.Lock()
        self.running = 0
        self.most = 0
        self.returned = 0

    def createChildren(self):
        with self.lock:
            self.running += 1
            self.most = max(self.most, self.running)
        self.started.set()
        hangwatch.wait_event(self.gate)
        children = [VlmLayerItem(None, n, 'x/' + n, n, VlmLayerItem.Point, 'memory') for n in ('x', 'y', 'z')]
        with self.lock:
            self.running -= 1
            self.returned += 1
        return children


@pytest.mark.parametrize('change', ['depopulate', 'setState'])
def test_a_population_under_way_gives_way_before_the_next_starts(change):
    for i in range(10):
        item = Gated('g%d' % i)
        item.populate()
        assert hangwatch.wait_event(item.started)
        item.gate.set()
        if change == 'depopulate':
            item.depopulate()
            # the worker has ended before depopulate() returns
            assert item.returned == 1 and item.running == 0
            assert item.state() == VlmDataItem.NotPopulated and item.rowCount() == 0
        else:
            item.setState(VlmDataItem.NotPopulated)   # the state set back by hand
        item.populate()
        assert wait_populated(item) == VlmDataItem.Populated
        settle()
        assert item.most == 1
        assert names(item) == ['x', 'y', 'z']


def test_foreground_population_waits_for_the_background_one():
    item = Gated('fg')
    item.populate()
    assert hangwatch.wait_event(item.started)
    item.gate.set()
    item.setState(VlmDataItem.NotPopulated)
    item.populate(foreground=True)
    assert item.most == 1 and item.state() == VlmDataItem.Populated
    settle()
    assert names(item) == ['x', 'y', 'z']


def test_deletion_waiting_for_a_cancelled_population_still_happens():
    item = Gated('gone')
    destroyed = []
    item.destroyed.connect(lambda: destroyed.append(True))
    item.populate()
    assert hangwatch.wait_event(item.started)
    item.deleteLater()              # deferred: the population is under way
    item.gate.set()
    item.depopulate()               # cancels it: the deletion goes ahead
    assert spin_until(lambda: destroyed)


def test_depopulate_during_population_gives_the_children_once(seven):
    kept = []
    for i in range(100):
        item = VlmDirectoryItem(None, 'f%d' % i, str(seven))
        item.populate()
        item.depopulate()
        item.populate()
        kept.append(item)
    for item in kept:
        assert wait_populated(item) == VlmDataItem.Populated
    settle()
    for item in kept:
        assert names(item) == EXPECTED


@pytest.mark.parametrize('seed', range(4))
def test_populations_interleaved_with_depopulate_refresh_and_deletion(seven, seed):
    rnd = random.Random(seed)
    kept, destroyed, gone = [], [], 0
    parent = VlmDirectoryItem(None, 'parent', str(seven))
    for i in range(60):
        item = VlmDirectoryItem(None, 'f%d' % i, str(seven))
        for _ in range(rnd.randint(1, 6)):
            step = rnd.choice(['populate', 'populate', 'depopulate', 'refresh', 'events'])
            if step == 'events':
                QCoreApplication.processEvents()
            else:
                getattr(item, step)()
        end = rnd.choice(['keep', 'keep', 'delete', 'deleteLater', 'parent'])
        if end == 'keep':
            kept.append(item)
            continue
        gone += 1
        item.destroyed.connect(lambda *a: destroyed.append(True))
        if end == 'delete':
            del item
            gc.collect()
        elif end == 'deleteLater':
            item.deleteLater()
        else:
            parent.addChildItem(item)
    del parent
    gc.collect()
    assert spin_until(lambda: len(destroyed) == gone)
    for item in kept:
        item.populate()
        assert wait_populated(item) == VlmDataItem.Populated
    settle()
    for item in kept:
        assert names(item) == EXPECTED


class Returning(VlmDataItem):
    """createChildren() says when it is about to return its children."""

    def __init__(self, name):
        super().__init__(VlmDataItem.Custom, None, name, name)
        self.returning = threading.Event()

    def createChildren(self):
        children = [VlmLayerItem(None, n, 'x/' + n, n, VlmLayerItem.Point, 'memory') for n in 'xyz']
        self.returning.set()
        return children


@pytest.mark.parametrize('when', ['starting', 'handing over'])
def test_an_item_deleted_while_its_population_starts_or_hands_over(when):
    # the item's wrapper goes as the worker starts or hands the children over: the deletion
    # waits for the worker before any part of the item goes (the worker calls the item's
    # virtual methods), and the item takes the children with it. A worker still in the Python
    # createChildren() holds the last reference: the item then goes once the population ends
    for i in range(200):
        item = Returning('r%d' % i)
        destroyed = []
        item.destroyed.connect(lambda *a: destroyed.append(True))
        item.populate()
        if when == 'handing over':
            assert hangwatch.wait_event(item.returning)
        del item
        gc.collect()
        assert spin_until(lambda: destroyed) and destroyed == [True]
    settle()


def find_folders(root):
    done = subprocess.run(['find', '-L', str(root), '-mindepth', '1', '-type', 'd'],
                          capture_output=True, text=True)
    return sorted(os.path.relpath(p, str(root)) for p in done.stdout.splitlines())


def browse(item, root):
    """Every folder below item, relative to root, by foreground populations."""
    found, todo = [], [item]
    while todo:
        current = todo.pop()
        current.populate(foreground=True)
        for child in current.children():
            if isinstance(child, VlmDirectoryItem):
                found.append(os.path.relpath(child.dirPath(), root))
                todo.append(child)
    return sorted(found)


@pytest.fixture
def deep(tmp_path):
    """300 nested folders, a link back to the top at the bottom, a link sideways half-way and a
    top reached through a link."""
    real = tmp_path / 'real'
    path = real
    for i in range(300):
        path = path / ('d%03d' % i)
    path.mkdir(parents=True)
    (path / 'to_top').symlink_to(real)
    half = real.joinpath(*['d%03d' % i for i in range(150)])
    (tmp_path / 'side' / 'leaf').mkdir(parents=True)
    (half / 'side').symlink_to(tmp_path / 'side')
    (tmp_path / 'top').symlink_to(real)
    return tmp_path / 'top'


def test_a_deep_folder_is_browsed_as_find_lists_it(deep):
    item = VlmDirectoryItem(None, 'top', str(deep))
    found = browse(item, str(deep))
    assert found == find_folders(deep)
    assert len(found) == 302 and not any(p.endswith('to_top') for p in found)


def readlinks(script):
    """The readlink calls of a child process running script (None when it cannot be traced)."""
    strace = shutil.which('strace')
    if not strace:
        return None
    done = subprocess.run([strace, '-f', '-qq', '-e', 'trace=readlink,readlinkat', '-o', '/dev/stderr',
                           sys.executable, '-c', script], capture_output=True, text=True)
    if done.returncode != 0 or 'ptrace' in done.stderr.split('\n')[0]:
        return None
    marked = done.stderr.split('readlink("MARK-START"', 1)
    if len(marked) != 2:
        return None
    return marked[1].split('readlink("MARK-END"', 1)[0].count('readlink')


def test_filling_a_deep_folder_resolves_each_item_once(deep):
    # the item at depth 300 is filled by walking to it: each folder's items are made once,
    # and their real paths follow from their parents' without resolving every leading part
    script = '''
import os
from PyQt5.QtWidgets import QApplication
app = QApplication([])
from velm._core import VlmDirectoryItem
item = VlmDirectoryItem(None, 'top', %r)
try:
    os.readlink('MARK-START')
except OSError:
    pass
while True:
    item.populate(foreground=True)
    dirs = [c for c in item.children() if isinstance(c, VlmDirectoryItem) and c.name().startswith('d')]
    if not dirs:
        break
    item = dirs[0]
try:
    os.readlink('MARK-END')
except OSError:
    pass
''' % str(deep)
    count = readlinks(script)
    if count is None:
        pytest.skip('strace cannot trace here')
    # a few links on the way (the top, the link at the bottom, the one half-way); resolving
    # every leading part of each item's path would take hundreds of thousands
    assert count < 3000, count
