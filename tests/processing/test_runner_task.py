"""The algorithm runner task: an algorithm run in the background by the task manager, with
progress, cancellation, errors, and the objects it needs kept alive."""

import gc

import pytest
from velm._core import (VlmApplication, VlmProcessingAlgorithm, VlmProcessingAlgRunnerTask,
                        VlmProcessingContext, VlmProcessingFeedback, VlmTask)

import hangwatch

from conftest import process_until
from procutil import BufferAlgorithm, point_layer


class Slow(BufferAlgorithm):
    """Reports progress and waits for cancellation."""

    def createInstance(self):
        return Slow()

    def processAlgorithm(self, parameters, context, feedback):
        import time
        # runs until it is cancelled (bounded by the test entry's own limit, should a test
        # never cancel it)
        deadline = time.monotonic() + hangwatch.LAST_RESORT
        i = 0
        while time.monotonic() < deadline:
            if feedback.isCanceled():
                return {"STOPPED": i}
            i += 1
            feedback.setProgress(min(i, 99))
            time.sleep(0.01)
        return {"STOPPED": -1}


class Raising(BufferAlgorithm):
    def createInstance(self):
        return Raising()

    def processAlgorithm(self, parameters, context, feedback):
        raise RuntimeError("worker failure")


def start(task):
    done = []
    task.executed.connect(lambda ok, results: done.append((ok, results)))
    VlmApplication.taskManager().addTask(task)
    return done


def test_task_runs_an_algorithm_in_the_background():
    context = VlmProcessingContext()
    layer = point_layer([(0, 0), (1, 0), (2, 0)])
    context.temporaryLayerStore().addMapLayer(layer)
    feedback = VlmProcessingFeedback()
    progress = []
    feedback.progressChanged.connect(progress.append)
    task = VlmProcessingAlgRunnerTask(BufferAlgorithm(), {"INPUT": layer.id(), "OUTPUT": "memory:"}, context, feedback)
    done = start(task)
    del task
    gc.collect()
    assert process_until(lambda: done)
    ok, results = done[0]
    assert ok
    out = context.getMapLayer(results["OUTPUT"])
    assert out.featureCount() == 3
    # the layer made on the worker thread came back to the context's thread
    assert out.thread() is context.thread()
    assert progress and progress[-1] == 100.0


def test_task_without_feedback_reports_executed():
    context = VlmProcessingContext()
    layer = point_layer([(0, 0)])
    context.temporaryLayerStore().addMapLayer(layer)
    done = start(VlmProcessingAlgRunnerTask(BufferAlgorithm(), {"INPUT": layer.id(), "OUTPUT": "memory:"}, context))
    assert process_until(lambda: done)
    assert done[0][0] is True


def test_cancel_reaches_the_algorithm_through_the_feedback():
    context = VlmProcessingContext()
    layer = point_layer([(0, 0)])
    context.temporaryLayerStore().addMapLayer(layer)
    feedback = VlmProcessingFeedback()
    task = VlmProcessingAlgRunnerTask(Slow(), {"INPUT": layer.id(), "OUTPUT": "memory:"}, context, feedback)
    done = start(task)
    assert process_until(lambda: feedback.progress() > 0)
    task.cancel()
    assert process_until(lambda: done)
    assert feedback.isCanceled()
    assert done[0][0] is False


def test_errors_of_the_algorithm_end_as_unsuccessful(capfd):
    context = VlmProcessingContext()
    layer = point_layer([(0, 0)])
    context.temporaryLayerStore().addMapLayer(layer)
    errors = []

    class Capture(VlmProcessingFeedback):
        def reportError(self, error, fatalError=False):
            errors.append(error)

    feedback = Capture()
    done = start(VlmProcessingAlgRunnerTask(Raising(), {"INPUT": layer.id(), "OUTPUT": "memory:"}, context, feedback))
    assert process_until(lambda: done)
    assert done[0] == (False, {})
    assert errors and errors[0].endswith("RuntimeError: worker failure\n")
    capfd.readouterr()


def test_context_and_feedback_live_as_long_as_the_task():
    layer = point_layer([(0, 0)])
    context = VlmProcessingContext()
    context.temporaryLayerStore().addMapLayer(layer)
    feedback = VlmProcessingFeedback()
    task = VlmProcessingAlgRunnerTask(BufferAlgorithm(), {"INPUT": layer.id(), "OUTPUT": "memory:"}, context, feedback)
    done = []
    task.executed.connect(lambda ok, results: done.append((ok, sorted(results))))
    VlmApplication.taskManager().addTask(task)
    del context, feedback, task, layer
    gc.collect()
    assert process_until(lambda: done)
    assert done == [(True, ["OUTPUT"])]


@pytest.mark.parametrize("args", [
    (None, {}, VlmProcessingContext()),
    (BufferAlgorithm(), {}, None),
])
def test_none_algorithm_or_context_is_refused(args):
    with pytest.raises(TypeError):
        VlmProcessingAlgRunnerTask(*args)


@pytest.mark.parametrize("how", ["canceled before it was added", "refused parameters"])
def test_task_that_ended_before_it_was_added_reports_executed_once(how):
    context = VlmProcessingContext()
    layer = point_layer([(0, 0)])
    context.temporaryLayerStore().addMapLayer(layer)
    feedback = VlmProcessingFeedback()
    source = layer.id() if how != "refused parameters" else "no such layer"
    task = VlmProcessingAlgRunnerTask(BufferAlgorithm(), {"INPUT": source, "OUTPUT": "memory:"}, context, feedback)
    if how == "canceled before it was added":
        task.cancel()
    assert task.status() == VlmTask.Terminated
    manager = VlmApplication.taskManager()
    done = start(task)
    del task
    gc.collect()
    assert process_until(lambda: done and manager.count() == 0)
    assert done == [(False, {})]


def test_geopackage_output_of_a_run_canceled_midway_goes_quietly(tmp_path, capfd):
    import threading
    from PyQt5.QtCore import Qt
    context = VlmProcessingContext()
    layer = point_layer([(i, i) for i in range(3000)])
    context.temporaryLayerStore().addMapLayer(layer)
    feedback = VlmProcessingFeedback()
    path = str(tmp_path / "buffered.gpkg")
    task = VlmProcessingAlgRunnerTask(BufferAlgorithm(), {"INPUT": layer.id(), "OUTPUT": path}, context, feedback)
    under_way = threading.Event()
    feedback.progressChanged.connect(lambda p: under_way.set() if p > 10 else None, Qt.DirectConnection)
    capfd.readouterr()
    done = start(task)
    assert hangwatch.wait_event(under_way)
    task.cancel()
    assert process_until(lambda: done)
    assert done == [(False, {})]
    err = capfd.readouterr().err
    # the run fails, and the output it leaves behind goes without the driver's complaints
    assert "ERROR" not in err and "no such table" not in err, err
    assert not (tmp_path / "buffered.gpkg").exists()
