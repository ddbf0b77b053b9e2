"""Errors crossing between Python and the library in both directions.

A Python reimplementation of a processing hook that raises (or returns the wrong type) must
reach the library as a VlmProcessingException carrying the Python traceback; library
exceptions under a Python call become the module's exception classes.
"""

import pytest

from velm import _core
from velm._core import VlmProcessingHookProbe


class Raising(VlmProcessingHookProbe):
    def processAlgorithm(self, parameters):
        raise ValueError("bad parameter %s" % sorted(parameters))


class WrongType(VlmProcessingHookProbe):
    def processAlgorithm(self, parameters):
        return 42


class Doubling(VlmProcessingHookProbe):
    def processAlgorithm(self, parameters):
        return {k: v * 2 for k, v in parameters.items()}


def test_library_implementation_runs_without_override():
    assert VlmProcessingHookProbe().runAndCatch({"a": 1}) == (True, {"a": 1}, "")


def test_override_result_reaches_the_library():
    assert Doubling().runAndCatch({"a": 2, "b": "x"}) == (True, {"a": 4, "b": "xx"}, "")


def test_raising_override_reaches_library_as_processing_exception(capfd):
    ok, results, error = Raising().runAndCatch({"p": 1})
    assert ok is False and results == {}
    assert error.startswith("Traceback (most recent call last):\n")
    assert "in processAlgorithm" in error
    assert error.endswith("ValueError: bad parameter ['p']\n")
    # logged at critical level with the same text
    assert "Critical: " + error in capfd.readouterr().err


def test_wrong_result_type_reaches_library_as_processing_exception(capfd):
    ok, results, error = WrongType().runAndCatch({})
    assert ok is False
    assert "TypeError" in error and "processAlgorithm" in error
    capfd.readouterr()


def test_library_exception_returns_to_python_with_the_traceback(capfd):
    with pytest.raises(_core.VlmProcessingException) as info:
        Raising().runPrepared({"q": 2})
    text = str(info.value)
    assert text.startswith("Traceback (most recent call last):\n")
    assert text.endswith("ValueError: bad parameter ['q']\n")
    assert info.value.args == (text,)
    capfd.readouterr()


def test_python_error_indicator_is_clear_after_the_crossing(capfd):
    Raising().runAndCatch({})
    # a following ordinary call must not see a stale Python error
    assert Doubling().runAndCatch({"n": 1}) == (True, {"n": 2}, "")
    capfd.readouterr()


def test_repeated_crossings_are_stable(capfd):
    probe = Raising()
    for _ in range(200):
        assert probe.runAndCatch({})[0] is False
    capfd.readouterr()


def test_cs_exception_carries_the_library_message():
    with pytest.raises(_core.VlmCsException) as info:
        VlmProcessingHookProbe.throwCsException("cannot project (1, 2)")
    assert str(info.value) == "cannot project (1, 2)"
    assert type(info.value) is _core.VlmCsException


def test_unrelated_library_exception_is_the_generic_error():
    with pytest.raises(Exception) as info:
        VlmProcessingHookProbe.throwOther("something else")
    assert type(info.value) not in (_core.VlmCsException, _core.VlmProcessingException,
                                    _core.VlmException)


def test_traceback_text_is_utf8():
    class Unicode(VlmProcessingHookProbe):
        def processAlgorithm(self, parameters):
            raise RuntimeError("\u00e9t\u00e9 \u2603")

    ok, _, error = Unicode().runAndCatch({})
    assert not ok and error.endswith("RuntimeError: \u00e9t\u00e9 \u2603\n")
