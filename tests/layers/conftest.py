"""Shared fixtures of the layer tests."""

import pytest

from velm._core import Velm, VlmApplication, VlmMapLayer, VlmVectorLayer

from layerutil import PyLayer


@pytest.fixture
def pylayer_class():
    return PyLayer


@pytest.fixture
def valid_layer():
    """A valid Python layer."""
    layer = PyLayer(VlmMapLayer.VectorLayer, 'lyr')
    layer.setValid(True)
    return layer


@pytest.fixture
def memory_layer():
    return VlmVectorLayer('Point?crs=epsg:4326&field=id:integer', 'points', 'memory')


@pytest.fixture
def user_db(tmp_path, monkeypatch):
    """Points the user's settings folder (and so "velm.db") into the test's folder."""
    from velm._core import VlmApplication
    monkeypatch.setenv('XDG_CONFIG_HOME', str(tmp_path / 'config'))
    path = VlmApplication.velmUserDatabaseFilePath()
    if not path.startswith(str(tmp_path)):
        pytest.skip('the settings folder is fixed by an application object in this process')
    return path


@pytest.fixture
def messages():
    """The texts of the messages logged while the test runs."""
    seen = []
    log = VlmApplication.messageLog()
    slot = lambda m, t, l: seen.append(m)
    log.messageReceived[str, str, Velm.MessageLevel].connect(slot)
    yield seen
    log.messageReceived[str, str, Velm.MessageLevel].disconnect(slot)
