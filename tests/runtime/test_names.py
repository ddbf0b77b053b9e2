"""Names that Python reaches: enumeration members named after Python keywords, meta-objects
of gadget classes, the enumeration | that gives a flag set, and optional arguments."""

import pytest

from velm._core import (VlmDataSourceUri, VlmFieldProxyModel, VlmLayoutItem, VlmProcessingParameterFile,
                        VlmProviderRegistry, VlmRasterProjector, VlmVectorSimplifyMethod)


def test_keyword_member_is_reachable_by_its_own_name():
    member = getattr(VlmProviderRegistry, 'None')
    assert isinstance(member, VlmProviderRegistry.WidgetMode) and int(member) == 0
    assert int(VlmProviderRegistry.Embedded) == 1 and int(VlmProviderRegistry.Manager) == 2


@pytest.mark.parametrize('cls', [VlmVectorSimplifyMethod, VlmDataSourceUri, VlmRasterProjector])
def test_gadgets_have_their_meta_object(cls):
    assert cls.staticMetaObject.className() == cls.__name__


def test_member_or_gives_the_flag_set_that_setters_take():
    P = VlmFieldProxyModel
    filters = P.String | P.Date
    assert isinstance(filters, P.Filters) and int(filters) == int(P.String) | int(P.Date)
    model = P()
    assert model.setFilters(filters) is model
    assert model.filters() == filters
    assert isinstance(VlmLayoutItem.FlagOverridesPaint | VlmLayoutItem.FlagOverridesPaint, VlmLayoutItem.Flags)


def test_file_parameter_from_script_code_takes_its_behaviour():
    folder = VlmProcessingParameterFile.fromScriptCode('f', 'd', False, '', behavior=VlmProcessingParameterFile.Folder)
    assert folder.behavior() == VlmProcessingParameterFile.Folder
    assert VlmProcessingParameterFile.fromScriptCode('f', 'd', False, '').behavior() == VlmProcessingParameterFile.File
