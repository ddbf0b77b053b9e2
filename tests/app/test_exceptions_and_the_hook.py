"""What a Python exception in a reimplemented virtual of the core module does, with the
default sys.excepthook (PyQt5 ends the process) and with a custom one (the hook hears it and
the library gets the failure value), as the rendering and server documents say. Each case
runs in a child process."""

import os
import signal
import sys

import pytest

import hangwatch

CHILD = r"""
import sys
from PyQt5.QtCore import QCoreApplication
app = QCoreApplication(["t"])
from velm._core import *
import hangwatch

hook, what = sys.argv[1:3]
heard = []
if hook == "custom":
    sys.excepthook = lambda kind, value, tb: heard.append(kind.__name__)

if what in ("run raises", "run returns no bool", "finished raises", "run catches"):
    ended = []

    class T(VlmTask):
        def run(self):
            if what == "run raises":
                raise ValueError("bug in run")
            if what == "run returns no bool":
                return "yes"
            if what == "run catches":
                try:
                    raise ValueError("bug in run")
                except ValueError:
                    return False
            return True

        def finished(self, result):
            ended.append(result)
            if what == "finished raises":
                raise ValueError("bug in finished")

    manager = VlmApplication.taskManager()
    manager.addTask(T("t"))
    assert hangwatch.process_events_until(lambda: ended and manager.count() == 0)
    outcome = ended
elif what == "layer renderer raises":
    class Failing(VlmMapLayerRenderer):
        def render(self):
            raise ValueError("bug in render")

    class PyLayer(VlmPluginLayer):
        def __init__(self):
            super().__init__("pylayer", "py")
            self.setValid(True)
            self.setExtent(VlmRectangle(0, 0, 100, 100))

        def clone(self):
            return PyLayer()

        def createMapRenderer(self, context):
            return Failing(self.id(), context)

    layer = PyLayer()
    ms = VlmMapSettings()
    from PyQt5.QtCore import QSize
    ms.setOutputSize(QSize(20, 20))
    ms.setExtent(VlmRectangle(0, 0, 100, 100))
    ms.setLayers([layer])
    job = VlmMapRendererSequentialJob(ms)
    job.start()
    job.waitForFinished()
    outcome = [e.layerID == layer.id() for e in job.errors()]
else:
    class Boom(VlmExpressionFunction):
        def __init__(self):
            super().__init__("boom", 0, "Custom")

        def func(self, values, context, parent, node):
            raise ValueError("bug in func")

    function = Boom()
    assert VlmExpression.registerFunction(function)
    e = VlmExpression("boom()")
    value = e.evaluate(VlmExpressionContext())
    outcome = [value, e.hasEvalError()]
    VlmExpression.unregisterFunction("boom")
print("survived", outcome, heard, flush=True)
"""

CASES = {
    # what the library receives with a custom hook
    "run raises": "[False] ['ValueError']",
    "run returns no bool": "[False] ['TypeError']",
    "finished raises": "[True] ['ValueError']",
    "layer renderer raises": "[True] ['ValueError']",
    "expression function raises": "[None, False] ['ValueError']",  # NULL, no evaluation error
}


@pytest.mark.parametrize("what", sorted(CASES))
@pytest.mark.parametrize("hook", ["default", "custom"])
def test_an_exception_in_a_virtual_with_each_hook(tmp_path, hook, what):
    run = hangwatch.run([sys.executable, "-c", CHILD, hook, what], cwd=str(tmp_path),
                        env=hangwatch.child_env(), capture_output=True, text=True)
    if hook == "default":
        # PyQt5's handler prints the error and aborts the process
        assert run.returncode == -signal.SIGABRT, (run.returncode, run.stdout, run.stderr[-2000:])
        assert "survived" not in run.stdout
        assert ("ValueError" in run.stderr) or ("a 'bool' is expected" in run.stderr), run.stderr[-2000:]
    else:
        assert run.returncode == 0, (run.returncode, run.stderr[-2000:])
        assert run.stdout.strip() == "survived " + CASES[what]


@pytest.mark.parametrize("hook", ["default", "custom"])
def test_a_task_that_catches_its_own_bug_fails_alone(tmp_path, hook):
    run = hangwatch.run([sys.executable, "-c", CHILD, hook, "run catches"], cwd=str(tmp_path),
                        env=hangwatch.child_env(), capture_output=True, text=True)
    assert run.returncode == 0 and run.stdout.strip() == "survived [False] []", (run.returncode, run.stderr[-2000:])
