"""Ownership of objects handed between Python and the library.

Each object must stay alive exactly as long as its owner needs it and be deleted exactly
once, whichever side deletes it. The outcomes checked here are the visible ones (liveness
of the Python object, detachment of a deleted wrapper, the library still reaching a
registered object); scripts/valgrind and scripts/sanitize run this file under memory
checkers, which catch a double or missing deletion that leaves no visible trace.
"""

import gc
import weakref

import pytest

from PyQt5 import sip

from velm._core import VlmProcessingHookProbe, VlmPythonRunner


class Runner(VlmPythonRunner):
    """A runner that records what the library asks of it."""

    def __init__(self, name):
        super().__init__()
        self.name = name
        self.commands = []

    def runCommand(self, command, messageOnError=""):
        self.commands.append(command)
        return True

    def evalCommand(self, command, result):
        self.commands.append(command)
        return True


class Probe(VlmProcessingHookProbe):
    def processAlgorithm(self, parameters):
        return {"seen": parameters}


@pytest.fixture(autouse=True)
def no_runner():
    """Every test starts and ends with no registered runner."""
    VlmPythonRunner.setInstance(None)
    gc.collect()
    yield
    VlmPythonRunner.setInstance(None)
    gc.collect()


def test_set_instance_transfers_ownership_to_the_library():
    runner = Runner("a")
    assert sip.ispyowned(runner)
    VlmPythonRunner.setInstance(runner)
    assert not sip.ispyowned(runner)
    assert VlmPythonRunner.isValid()
    assert VlmPythonRunner.run("print(1)")
    assert runner.commands == ["print(1)"]


def test_registered_runner_survives_del_and_collection():
    runner = Runner("kept")
    runner.cycle = runner  # a reference cycle that the collector would otherwise free
    ref = weakref.ref(runner)
    VlmPythonRunner.setInstance(runner)
    del runner
    gc.collect()
    alive = ref()
    assert alive is not None and not sip.isdeleted(alive)
    del alive
    # The library still reaches the Python reimplementation.
    assert VlmPythonRunner.run("x = 1")
    assert VlmPythonRunner.eval("1 + 1") == (True, "")
    assert ref().commands == ["x = 1", "1 + 1"]


@pytest.mark.parametrize("keep_reference", [True, False])
def test_replacing_the_runner_deletes_the_previous_one(keep_reference):
    first, second = Runner("first"), Runner("second")
    first_ref = weakref.ref(first)
    VlmPythonRunner.setInstance(first)
    if not keep_reference:
        del first
        gc.collect()
        assert first_ref() is not None  # owned by the library until replaced
    VlmPythonRunner.setInstance(second)
    gc.collect()
    if keep_reference:
        # The library deleted the C++ object; the Python object is detached from it.
        assert sip.isdeleted(first)
        with pytest.raises(RuntimeError, match="has been deleted"):
            VlmPythonRunner.runCommand(first, "x")
        del first
        gc.collect()
    # Once the library let go, nothing keeps the old Python object alive.
    assert first_ref() is None
    assert VlmPythonRunner.run("y")
    assert second.commands == ["y"]


def test_registering_the_same_runner_twice_keeps_it():
    runner = Runner("same")
    VlmPythonRunner.setInstance(runner)
    VlmPythonRunner.setInstance(runner)
    gc.collect()
    assert not sip.isdeleted(runner)
    assert VlmPythonRunner.run("z")
    assert runner.commands == ["z"]


def test_set_instance_none_deletes_the_registered_runner():
    runner = Runner("gone")
    ref = weakref.ref(runner)
    VlmPythonRunner.setInstance(runner)
    del runner
    VlmPythonRunner.setInstance(None)
    gc.collect()
    assert ref() is None
    assert not VlmPythonRunner.isValid()
    assert VlmPythonRunner.run("x") is False
    assert VlmPythonRunner.eval("x") == (False, "")


def test_deleted_runner_cannot_be_registered():
    runner = Runner("deleted")
    sip.delete(runner)
    with pytest.raises(RuntimeError, match="has been deleted"):
        VlmPythonRunner.setInstance(runner)
    assert not VlmPythonRunner.isValid()


def test_many_registrations_in_a_row():
    refs = []
    for i in range(200):
        r = Runner(str(i))
        refs.append(weakref.ref(r))
        VlmPythonRunner.setInstance(r)
    del r
    gc.collect()
    assert all(ref() is None for ref in refs[:-1])
    assert refs[-1]() is not None and VlmPythonRunner.run("last")
    assert refs[-1]().commands == ["last"]


@pytest.mark.parametrize("cls", [VlmProcessingHookProbe, Probe])
def test_python_owned_object_is_deleted_with_its_wrapper(cls):
    obj = cls()
    obj.cycle = obj
    ref = weakref.ref(obj)
    assert sip.ispyowned(obj)
    assert obj.runPrepared({"a": 1}) in ({"a": 1}, {"seen": {"a": 1}})
    del obj
    gc.collect()
    assert ref() is None


@pytest.mark.parametrize("cls", [VlmProcessingHookProbe, Probe])
def test_explicit_delete_then_release_deletes_once(cls):
    obj = cls()
    sip.delete(obj)
    assert sip.isdeleted(obj)
    with pytest.raises(RuntimeError, match="has been deleted"):
        obj.runPrepared({})
    with pytest.raises(RuntimeError, match="has been deleted"):
        sip.delete(obj)  # already gone: refused, not deleted a second time
    del obj
    gc.collect()


def test_override_results_outlive_the_call():
    # The maps the reimplementation returns are copied into the library before Python
    # frees them.
    probe = Probe()
    for i in range(50):
        ok, results, error = probe.runAndCatch({"i": i, "s": "x" * i})
        assert ok and results == {"seen": {"i": i, "s": "x" * i}} and error == ""
    del probe
    gc.collect()


def _polygon_with_python_rings():
    from velm._core import VlmLineString, VlmPolygon
    p = VlmPolygon()
    # rings created from Python and held by nothing but the polygon
    p.setExteriorRing(VlmLineString([0, 9, 9, 0], [0, 0, 9, 0]))
    p.addInteriorRing(VlmLineString([1, 2, 2, 1], [1, 1, 2, 1]))
    p.setInteriorRings([VlmLineString([3, 4, 4, 3], [3, 3, 4, 3]),
                        VlmLineString([5, 6, 6, 5], [5, 5, 6, 5])])
    return p


def _collection_with_python_parts():
    from velm._core import VlmGeometryCollection, VlmLineString, VlmPoint
    c = VlmGeometryCollection()
    c.addGeometry(VlmPoint(1, 2))
    c.addGeometry(VlmLineString([0, 1], [0, 1]))
    return c


def _delete_first(c):
    del c[0]


def _replace_exterior(p):
    from velm._core import VlmLineString
    p.setExteriorRing(VlmLineString([0, 1, 1, 0], [0, 0, 1, 0]))


@pytest.mark.parametrize("make, drop, left", [
    (_collection_with_python_parts, lambda c: c.removeGeometry(0), 1),
    (_collection_with_python_parts, _delete_first, 1),
    (_collection_with_python_parts, lambda c: c.clear(), 0),
    (_polygon_with_python_rings, lambda p: p.removeInteriorRing(0), 1),
    (_polygon_with_python_rings, lambda p: p.setInteriorRings([]), 0),
    (_polygon_with_python_rings, _replace_exterior, 2),
    (_polygon_with_python_rings, lambda p: p.clear(), 0),
])
def test_dropped_child_held_only_by_its_owner_is_deleted_once(make, drop, left):
    # The child goes back to its wrapper, which nothing else holds: the wrapper and the
    # child go together (the memory checkers see a child deleted twice, or never, or a
    # wrapper written to after it was freed).
    owner = make()
    children = [weakref.ref(g) for g in (list(owner) if hasattr(owner, 'numGeometries') else
                                         [owner.exteriorRing()] + [owner.interiorRing(i) for i in
                                                                   range(owner.numInteriorRings())])]
    drop(owner)
    gc.collect()
    count = owner.numGeometries() if hasattr(owner, 'numGeometries') else owner.numInteriorRings()
    assert count == left
    assert owner.asWkt()
    del owner
    gc.collect()
    assert all(ref() is None for ref in children)
