"""Browser items create their children on worker threads and hand them over through the event
loop: the tests run with an application and wait for populations by running the loop."""

import pytest
from PyQt5.QtCore import QEventLoop, QTimer
from PyQt5.QtWidgets import QApplication

from velm._core import VlmDataItem

_APP = QApplication.instance() or QApplication([])


def wait_populated(item, timeout=20000):
    """Runs the event loop until item is populated (or the time is up); returns its state."""
    if item.state() != VlmDataItem.Populated:
        loop = QEventLoop()

        def changed(changed_item, old_state):
            if item.state() == VlmDataItem.Populated:
                loop.quit()
        item.stateChanged.connect(changed)
        QTimer.singleShot(timeout, loop.quit)
        if item.state() != VlmDataItem.Populated:
            loop.exec_()
        item.stateChanged.disconnect(changed)
    return item.state()


def spin(ms=50):
    loop = QEventLoop()
    QTimer.singleShot(ms, loop.quit)
    loop.exec_()


POINTS = ('{"type": "FeatureCollection", "features": [{"type": "Feature", "properties": {"n": 1},'
          ' "geometry": {"type": "Point", "coordinates": [1, 2]}}]}')


@pytest.fixture
def folder(tmp_path):
    """A folder with a sub-folder, a GeoJSON point layer and a file no provider reads."""
    (tmp_path / 'sub').mkdir()
    (tmp_path / 'points.geojson').write_text(POINTS)
    (tmp_path / 'notes.bin').write_bytes(b'\x00\x01 nothing')
    return tmp_path
