"""Browser items create their children on worker threads and hand them over through the event
loop: the tests run with an application and wait for populations by running the loop."""

import os
import tempfile

import hangwatch

# Favourites and hidden paths live in the settings: they go to a temporary configuration
# location, set before the library is loaded, so that no test touches the real one.
_CONFIG_HOME = tempfile.mkdtemp(prefix='velm-browser-tests-')
os.environ['XDG_CONFIG_HOME'] = os.path.join(_CONFIG_HOME, 'config')
os.makedirs(os.environ['XDG_CONFIG_HOME'], exist_ok=True)

import pytest  # noqa: E402
from PyQt5.QtCore import QEventLoop, QTimer  # noqa: E402
from PyQt5.QtWidgets import QApplication  # noqa: E402

from velm._core import VlmDataItem  # noqa: E402

_APP = QApplication.instance() or QApplication([])


def wait_populated(item):
    """Runs the event loop until item is populated (or the wait hung: hangwatch); returns its
    state."""
    if item.state() != VlmDataItem.Populated:
        loop = QEventLoop()

        def changed(changed_item, old_state):
            if item.state() == VlmDataItem.Populated:
                loop.quit()
        item.stateChanged.connect(changed)
        if item.state() != VlmDataItem.Populated:
            hangwatch.exec_loop(loop)
        item.stateChanged.disconnect(changed)
    return item.state()


def spin(ms=50):
    loop = QEventLoop()
    QTimer.singleShot(ms, loop.quit)
    loop.exec_()


def spin_until(condition):
    """Runs the event loop until condition() holds or the wait hung (hangwatch); returns whether
    it does."""
    hangwatch.wait_until(condition, between=lambda: spin(10))
    return bool(condition())


POINTS = ('{"type": "FeatureCollection", "features": [{"type": "Feature", "properties": {"n": 1},'
          ' "geometry": {"type": "Point", "coordinates": [1, 2]}}]}')


@pytest.fixture
def folder(tmp_path):
    """A folder with a sub-folder, a GeoJSON point layer and a file no provider reads."""
    (tmp_path / 'sub').mkdir()
    (tmp_path / 'points.geojson').write_text(POINTS)
    (tmp_path / 'notes.bin').write_bytes(b'\x00\x01 nothing')
    return tmp_path
