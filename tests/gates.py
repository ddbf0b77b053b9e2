"""A gate where a worker thread stops until the main thread has made its change, and a paint
effect that stops the first drawing of a render job or task at it."""

import threading

import hangwatch
from velm._core import VlmPaintEffect


class Gate:
    """Where the worker stops until the main thread has made its change."""

    def __init__(self):
        self.reached = threading.Event()
        self.release = threading.Event()

    def wait_here(self, *args):
        if not self.reached.is_set():
            self.reached.set()
            assert hangwatch.wait_event(self.release)


class GateEffect(VlmPaintEffect):
    """Draws its source; its first drawing, on the render task's worker, stops at the gate."""

    def __init__(self, gate):
        super().__init__()
        self.gate = gate

    def type(self):
        return 'gate'

    def clone(self):
        return GateEffect(self.gate)

    def properties(self):
        return {}

    def readProperties(self, props):
        pass

    def draw(self, context):
        if self.gate:
            self.gate.wait_here()
        self.drawSource(context.painter())
