"""Stages handed to raster filters as temporaries stay alive while the filter uses them, and
a mesh layer over a provider made in Python deletes that provider once. The crash cases run
in a child interpreter and must exit cleanly."""

import gc
import os
import sys
import textwrap

import pytest
from PyQt5 import sip

import hangwatch

from velm._core import (Velm, VlmMeshLayer, VlmProviderMetadata, VlmProviderRegistry,
                        VlmRasterBlock, VlmRasterInterface, VlmRasterNuller, VlmRectangle,
                        VlmSingleBandGrayRenderer)
from test_mesh_layer import PyMesh

HERE = os.path.dirname(os.path.abspath(__file__))


def run_child(code):
    script = "import sys\nsys.path.insert(0, %r)\n" % HERE + textwrap.dedent(code)
    return hangwatch.run([sys.executable, '-c', script], env=dict(os.environ), capture_output=True,
                         text=True, cpu=120)


def assert_clean(done):
    assert done.returncode == 0, done.stderr[-2000:]
    assert done.stdout.strip().endswith('done'), done.stdout


class Constant(VlmRasterInterface):
    """One band of 32-bit floats, every cell the given value."""

    def __init__(self, value=3.0):
        super().__init__(None)
        self.value = value

    def clone(self):
        return Constant(self.value)

    def dataType(self, bandNo):
        return Velm.DataType.Float32

    def bandCount(self):
        return 1

    def block(self, bandNo, extent, width, height, feedback=None):
        b = VlmRasterBlock(Velm.DataType.Float32, width, height)
        for i in range(width * height):
            b.setValue(i // width, i % width, self.value)
        return b


@pytest.mark.parametrize('make', [
    lambda: (lambda f: (f.setInput(Constant(3.0)), f)[1])(VlmRasterNuller()),
    lambda: VlmRasterNuller(Constant(3.0)),
], ids=['setInput', 'constructor'])
def test_temporary_input_stays_alive(make):
    stage = make()
    gc.collect()
    assert isinstance(stage.input(), Constant) and stage.input().value == 3.0
    block = stage.block(1, VlmRectangle(0, 0, 2, 2), 2, 2)
    assert block.value(1, 1) == 3.0
    # a new input replaces the reference to the previous one
    first = stage.input()
    stage.setInput(Constant(5.0))
    gc.collect()
    assert stage.block(1, VlmRectangle(0, 0, 2, 2), 2, 2).value(0, 0) == 5.0
    assert first.value == 3.0


def test_renderer_keeps_a_temporary_input():
    renderer = VlmSingleBandGrayRenderer(Constant(4.0), 1)
    gc.collect()
    assert isinstance(renderer.input(), Constant) and renderer.input().value == 4.0


def test_temporary_input_block_in_a_child():
    assert_clean(run_child("""
        import gc
        from velm._core import VlmApplication, VlmRasterNuller, VlmRectangle
        app = VlmApplication([], False)
        from test_raster_ownership_faults import Constant
        f = VlmRasterNuller()
        f.setInput(Constant(2.0))
        gc.collect()
        for _ in range(3):
            assert f.block(1, VlmRectangle(0, 0, 4, 4), 4, 4).value(2, 2) == 2.0
        print('done')
    """))


def test_python_mesh_provider_belongs_to_the_layer():
    registry = VlmProviderRegistry.instance()
    registry.registerProvider(VlmProviderMetadata('pymesh_owned', 'Python mesh', lambda uri, options: PyMesh(uri, options)))
    layer = VlmMeshLayer('x', 'py', 'pymesh_owned')
    provider = layer.dataProvider()
    assert isinstance(provider, PyMesh) and not sip.ispyowned(provider)
    del layer
    gc.collect()
    assert sip.isdeleted(provider)


def test_python_mesh_provider_layers_exit_cleanly():
    # the second deletion came at interpreter exit, in some runs only: several runs
    code = """
        from velm._core import VlmApplication, VlmMeshLayer, VlmProviderMetadata, VlmProviderRegistry
        app = VlmApplication([], False)
        from test_mesh_layer import PyMesh
        VlmProviderRegistry.instance().registerProvider(
            VlmProviderMetadata('pymesh', 'Python mesh', lambda uri, options: PyMesh(uri, options)))
        layers = [VlmMeshLayer('x', 'py%d' % i, 'pymesh') for i in range(20)]
        assert all(isinstance(l.dataProvider(), PyMesh) for l in layers)
        del layers[::2]
        print('done')
    """
    for _ in range(4):
        assert_clean(run_child(code))
