import pytest
from PyQt5.QtCore import QObject, pyqtSlot
from PyQt5.QtGui import QIcon

from velm._core import VlmAnimatedIcon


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
