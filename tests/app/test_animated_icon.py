import pytest
from PyQt5.QtCore import QObject, pyqtSlot
from PyQt5.QtGui import QIcon

from velm._core import VlmAnimatedIcon

import hangwatch


class Receiver(QObject):
    def __init__(self):
        super().__init__()
        self.frames = 0

    @pyqtSlot()
    def onFrame(self):
        self.frames += 1


def test_icon_basics(app, tmp_path):
    icon = VlmAnimatedIcon()
    assert icon.iconPath() == ''
    assert icon.parent() is None
    assert isinstance(icon.icon(), QIcon)
    assert icon.icon() is not icon.icon()
    icon.setIconPath(str(tmp_path / 'none.gif'))
    assert icon.iconPath() == str(tmp_path / 'none.gif')
    assert (icon.width(), icon.height()) == (0, 0)
    parent = QObject()
    owned = VlmAnimatedIcon('x.gif', parent)
    assert owned.parent() is parent


def test_connect_and_disconnect(app):
    icon = VlmAnimatedIcon()
    r = Receiver()
    assert icon.connectFrameChanged(r, '1onFrame()') is True
    assert icon.disconnectFrameChanged(r, '1onFrame()') is True
    assert icon.disconnectFrameChanged(r, '1onFrame()') is False
    with pytest.raises(UnicodeEncodeError):
        icon.connectFrameChanged(r, '1onFr\u00e9me()')
    with pytest.raises(TypeError):
        icon.width(x=1)


def write_gif(path):
    """A 2x2 animated GIF of two frames, looping, 20 ms a frame."""
    data = b'GIF89a' + b'\x02\x00\x02\x00' + b'\x80\x00\x00' + b'\xff\xff\xff\x00\x00\x00'
    data += b'\x21\xff\x0bNETSCAPE2.0\x03\x01\x00\x00\x00'
    for pixels in (b'\x02\x44\x01', b'\x02\x4c\x01'):
        data += b'\x21\xf9\x04\x00\x02\x00\x00\x00'
        data += b'\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00'
        data += b'\x02' + pixels + b'\x00'
    data += b'\x3b'
    path.write_bytes(data)
    return str(path)


def test_animation_runs_for_connected_receivers(app, tmp_path):
    import time
    from PyQt5.QtCore import QCoreApplication

    icon = VlmAnimatedIcon(write_gif(tmp_path / 'anim.gif'))
    direct = []
    icon.frameChanged.connect(lambda: direct.append(1))
    before = icon.icon()
    for _ in range(20):
        QCoreApplication.processEvents()
        time.sleep(0.005)
    assert direct == []          # a direct connection does not start the animation
    r = Receiver()
    assert icon.connectFrameChanged(r, '1onFrame()')
    hangwatch.wait_until(lambda: r.frames >= 3,
                         between=lambda: (QCoreApplication.processEvents(), time.sleep(0.005)))
    assert r.frames >= 3 and len(direct) >= 3
    assert (icon.width(), icon.height()) == (2, 2)
    assert before.isNull() and not icon.icon().isNull()   # an earlier icon stays as it was
    assert icon.disconnectFrameChanged(r, '1onFrame()')
