"""The Python runner bridge: the library runs Python through a registered runner."""

import gc

import pytest
from PyQt5 import sip

from velm._core import VlmPythonRunner


class Runner(VlmPythonRunner):
    def __init__(self):
        super().__init__()
        self.commands = []

    def runCommand(self, command, messageOnError=""):
        self.commands.append((command, messageOnError))
        return True

    def evalCommand(self, command, result):
        self.commands.append(("eval", command))
        return True


@pytest.fixture
def registered():
    runner = Runner()
    VlmPythonRunner.setInstance(runner)
    yield runner
    VlmPythonRunner.setInstance(None)


def test_base_class_cannot_be_instantiated():
    with pytest.raises(TypeError):
        VlmPythonRunner()


def test_without_instance():
    VlmPythonRunner.setInstance(None)
    assert VlmPythonRunner.isValid() is False
    assert VlmPythonRunner.run("x = 1") is False
    assert VlmPythonRunner.eval("1") == (False, "")


def test_registered_runner_is_reached(registered):
    assert VlmPythonRunner.isValid()
    assert VlmPythonRunner.run("x = 1", "failed") is True
    assert VlmPythonRunner.run(command="y = 2") is True
    assert registered.commands == [("x = 1", "failed"), ("y = 2", "")]


def test_eval_returns_a_pair(registered):
    ok, text = VlmPythonRunner.eval("1 + 1")
    assert ok is True and isinstance(text, str)
    assert registered.commands[-1] == ("eval", "1 + 1")


def test_runner_survives_loss_of_python_references():
    VlmPythonRunner.setInstance(Runner())  # the library owns it now
    gc.collect()
    assert VlmPythonRunner.run("z = 3") is True
    VlmPythonRunner.setInstance(None)


def test_replacing_the_runner_detaches_the_previous_one():
    first = Runner()
    VlmPythonRunner.setInstance(first)
    VlmPythonRunner.setInstance(Runner())
    # the library deleted `first`, and its Python object was told so
    assert sip.isdeleted(first)
    assert VlmPythonRunner.run("x") is True
    VlmPythonRunner.setInstance(None)


@pytest.mark.parametrize("result", [ValueError("boom"), "not a bool", None])
def test_failing_reimplementation_gives_false(excepthook, result):
    class Bad(VlmPythonRunner):
        def runCommand(self, command, messageOnError=""):
            if isinstance(result, Exception):
                raise result
            return result

        def evalCommand(self, command, out):
            return True

    VlmPythonRunner.setInstance(Bad())
    try:
        assert VlmPythonRunner.run("x") is False
    finally:
        VlmPythonRunner.setInstance(None)
    assert excepthook, "the failure was reported"


def test_missing_reimplementation_is_abstract(capfd):
    class Empty(VlmPythonRunner):
        pass

    VlmPythonRunner.setInstance(Empty())
    try:
        assert VlmPythonRunner.run("x") is False
        assert VlmPythonRunner.eval("x") == (False, "")
    finally:
        VlmPythonRunner.setInstance(None)
    err = capfd.readouterr().err
    assert "runCommand() is abstract" in err
    assert "evalCommand() is abstract" in err


def test_protected_method_called_unbound_is_an_error():
    with pytest.raises(TypeError, match="abstract"):
        VlmPythonRunner.runCommand(Runner(), "x")


def test_protected_methods_callable_on_the_instance():
    r = Runner()
    assert r.runCommand("a") is True
    assert r.commands == [("a", "")]


def test_docstrings():
    assert VlmPythonRunner.run.__doc__.splitlines()[0] == \
        "run(command: str, messageOnError: str = '') -> bool"
    assert VlmPythonRunner.runCommand.__doc__ == \
        "runCommand(self, command: str, messageOnError: str = '') -> bool"
    assert VlmPythonRunner.evalCommand.__doc__ == \
        "evalCommand(self, command: str, result: str) -> bool"
    assert VlmPythonRunner.isValid.__doc__.splitlines()[0] == "isValid() -> bool"
    assert VlmPythonRunner.setInstance.__doc__.splitlines()[0] == \
        "setInstance(runner: VlmPythonRunner)"
    assert VlmPythonRunner.__doc__.startswith(
        "VlmPythonRunner()\nProtected constructor: can be instantiated only from children\n")
