"""The provider registry's library, function and widget members."""

import ctypes
import ctypes.util

import pytest
from PyQt5.QtCore import QLibrary, Qt
from PyQt5.QtWidgets import QApplication, QWidget

from velm._core import VlmProviderMetadata, VlmProviderRegistry


@pytest.fixture(scope='module')
def registry():
    reg = VlmProviderRegistry.instance()
    libm = ctypes.util.find_library('m')
    assert libm
    # A provider kept in a shared library: the registry only names the file.
    reg.registerProvider(VlmProviderMetadata('libm_test', 'maths library', libm))
    return reg


@pytest.mark.parametrize('key', ['memory', 'ogr', 'no such provider'])
def test_providers_without_a_library_give_none(registry, key):
    assert registry.createProviderLibrary(key) is None
    assert registry.function(key, 'cos') is None


def test_library_provider_gives_its_library_and_functions(registry):
    lib = registry.createProviderLibrary(providerKey='libm_test')
    assert isinstance(lib, QLibrary) and lib.fileName() == registry.library('libm_test')
    address = registry.function('libm_test', functionName='cos')
    assert address is not None
    # the address is the library's own cos()
    cos = ctypes.CFUNCTYPE(ctypes.c_double, ctypes.c_double)(int(address))
    assert cos(0.0) == 1.0
    assert registry.function('libm_test', 'no_such_function_here') is None


def test_selection_widgets_and_guis(registry):
    app = QApplication.instance() or QApplication([b'velm-provider-tests'])
    assert isinstance(app, QApplication)
    parent = QWidget()
    assert registry.createSelectionWidget('ogr') is None
    assert registry.createSelectionWidget('ogr', parent, Qt.Window,
                                          VlmProviderRegistry.Embedded) is None
    assert parent.children() == []
    registry.registerGuis(parent)
    registry.registerGuis(None)
    with pytest.raises(TypeError):
        registry.registerGuis(42)


def test_the_factory_of_a_python_provider_is_given_by_position_only():
    def factory(uri, options):
        return None

    metadata = VlmProviderMetadata('by_position', 'd', factory)
    assert (metadata.key(), metadata.description(), metadata.library()) == ('by_position', 'd', '')
    # the callable has no keyword: naming it matches none of the constructors
    for kwargs in ({'a2': factory}, {'factory': factory}):
        with pytest.raises(TypeError, match='did not match any overloaded call'):
            VlmProviderMetadata('by_keyword', 'd', **kwargs)
    assert VlmProviderMetadata(_key='k', _description='d', _library='lib').library() == 'lib'
