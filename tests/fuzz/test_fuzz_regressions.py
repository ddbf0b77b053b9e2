"""Regression tests of the crashes that the API fuzz test found."""

import os
import sys

import pytest

from PyQt5 import sip
from PyQt5.QtCore import QByteArray, QDataStream, QIODevice

from velm._core import Velm, VlmProcessingHookProbe, VlmPythonRunner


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


# Calling __init__ again on a live object made a second C++ instance and left the first in
# the runtime's object map: a leak, then a use after free when the map was visited at exit.
@pytest.mark.parametrize("make", [Velm, VlmProcessingHookProbe, QByteArray])
def test_second_init_is_refused(make):
    obj = make()
    with pytest.raises(RuntimeError, match="already initialised"):
        obj.__init__()
    with pytest.raises(RuntimeError, match="already initialised"):
        type(obj).__init__(obj)
    assert not sip.isdeleted(obj)
    if isinstance(obj, VlmProcessingHookProbe):
        assert obj.processAlgorithm({"a": 1}) == {"a": 1}


def test_first_init_through_super_still_works():
    class Runner(VlmPythonRunner):
        def __init__(self, tag):
            super().__init__()
            self.tag = tag

    runner = Runner("t")
    assert runner.tag == "t" and sip.ispyowned(runner)
    # Re-initialising an object whose C++ instance was deleted makes a new one.
    probe = VlmProcessingHookProbe()
    sip.delete(probe)
    probe.__init__()
    assert probe.runPrepared({"b": 2}) == {"b": 2}


# Calling a pure virtual's wrapper through the class raised the abstract-method error but
# leaked the converted arguments of every call.
def _resident_bytes():
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")


@pytest.mark.skipif("libasan" in os.environ.get("LD_PRELOAD", ""),
                    reason="AddressSanitizer keeps freed memory in quarantine")
def test_abstract_method_error_releases_arguments():
    class Runner(VlmPythonRunner):
        pass

    runner = Runner()
    big = "x" * (1 << 20)  # 2 MiB as a QString
    for _ in range(3):
        with pytest.raises(Exception, match="abstract"):
            VlmPythonRunner.runCommand(runner, big, big)
    before = _resident_bytes()
    for _ in range(40):
        with pytest.raises(Exception, match="abstract"):
            VlmPythonRunner.runCommand(runner, big, big)
        with pytest.raises(Exception, match="abstract"):
            VlmPythonRunner.evalCommand(runner, big, big)
    # A leak would be 40 x 2 x 4 MiB; allow for allocator noise.
    assert _resident_bytes() - before < 64 << 20


# Each assignment to a `char *` member leaked a reference to the bytes it kept.
def test_char_pointer_member_keeps_one_reference():
    before = Velm.VELM_DEV_VERSION
    value = b"velm-regression-value"
    base = sys.getrefcount(value)
    Velm().VELM_DEV_VERSION = value
    assert Velm.VELM_DEV_VERSION == value.decode()
    assert sys.getrefcount(value) == base + 1  # the one reference the member keeps
    Velm().VELM_DEV_VERSION = "other"
    assert Velm.VELM_DEV_VERSION == "other"
    assert sys.getrefcount(value) == base
    Velm().VELM_DEV_VERSION = before
    assert Velm.VELM_DEV_VERSION == before
