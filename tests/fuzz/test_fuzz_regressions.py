"""Regression tests of the crashes that the API fuzz test found."""

import pytest

from PyQt5.QtCore import QByteArray, QDataStream, QIODevice

from velm._core import Velm, VlmProcessingHookProbe


# A dict with a key that is not a str, given where a QVariantMap is expected, crashed the
# process: PyQt5's converter failed without reporting it and the wrapper used an
# uninitialised map.
@pytest.mark.parametrize("bad", [{1: 2}, {"a": 1, 2.5: "b"}, {(1,): None},
                                 {"x": {"nested": 1}, object(): 1}])
def test_qvariantmap_with_bad_key_raises(bad):
    probe = VlmProcessingHookProbe()
    with pytest.raises(TypeError, match="QString"):
        probe.processAlgorithm(bad)
    with pytest.raises(TypeError):
        probe.runAndCatch(bad)
    with pytest.raises(TypeError):
        probe.runPrepared(parameters=bad)


def test_qvariantmap_conversion_still_converts():
    probe = VlmProcessingHookProbe()
    params = {"a": 1, "b": [1.5, "x"], "c": {"d": None}, "": True}
    assert probe.processAlgorithm(params) == params
    assert probe.runAndCatch(params) == (True, params, "")
    assert probe.processAlgorithm({}) == {}


def test_qvariantmap_fix_covers_pyqt5_wrappers():
    # The converter is PyQt5's own and shared by every module in the process.
    data = QByteArray()  # the stream does not keep its buffer alive
    stream = QDataStream(data, QIODevice.WriteOnly)
    with pytest.raises(TypeError):
        stream.writeQVariantMap({1: 2})
    stream.writeQVariantMap({"ok": 1})
    assert stream.status() == QDataStream.Ok and data.size() > 0


# Deleting a bound data member passed a null value to its setter: a crash for a string
# member, a SystemError for a number.
def test_deleting_a_bound_member_raises():
    v = Velm()
    before = Velm.VELM_DEV_VERSION
    with pytest.raises(AttributeError, match="can't delete attribute 'VELM_DEV_VERSION'"):
        del v.VELM_DEV_VERSION
    descriptor = Velm.__dict__["VELM_DEV_VERSION"]
    with pytest.raises(AttributeError, match="VELM_DEV_VERSION"):
        descriptor.__delete__(v)
    assert Velm.VELM_DEV_VERSION == before
    # A read-only member refuses deletion too.
    with pytest.raises(AttributeError):
        del v.VELM_VERSION
    assert Velm.VELM_VERSION == v.VELM_VERSION
