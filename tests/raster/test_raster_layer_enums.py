"""The enumerations of raster layers: their members and values."""

import pytest

from velm._core import VlmRasterLayer


@pytest.mark.parametrize('enum, members', [
    ('LayerType', ['GrayOrUndefined', 'Palette', 'Multiband', 'ColorLayer']),
    ('ColorShadingAlgorithm', ['UndefinedShader', 'PseudoColorShader', 'FreakOutShader', 'ColorRampShader',
                               'UserDefinedShader']),
])
def test_members_and_values(enum, members):
    cls = getattr(VlmRasterLayer, enum)
    for value, name in enumerate(members):
        member = getattr(VlmRasterLayer, name)
        assert isinstance(member, cls) and int(member) == value and getattr(cls, name) == member
    found = sorted(n for n, v in vars(VlmRasterLayer).items() if isinstance(v, cls))
    assert found == sorted(members)
