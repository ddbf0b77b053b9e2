"""The preset ramp: a fixed list of named colours that is both a colour ramp and an editable
colour scheme."""

import gc

import pytest
from PyQt5.QtCore import Qt
from PyQt5.QtGui import QColor
from PyQt5.QtXml import QDomDocument

from velm._core import (VlmColorRamp, VlmColorScheme, VlmColorSchemeRegistry, VlmPresetSchemeColorRamp,
                        VlmSymbolLayerUtils)


def named(pairs):
    return [(c.name(), n) for c, n in pairs]


def test_empty_ramp_defaults():
    r = VlmPresetSchemeColorRamp()
    assert isinstance(r, VlmColorRamp) and isinstance(r, VlmColorScheme)
    assert (r.type(), r.schemeName(), r.isEditable(), r.count()) == ('preset', 'preset', True, 0)
    assert r.flags() == VlmColorScheme.ShowInColorDialog
    assert r.colors() == [] and r.fetchColors() == []
    assert not r.color(0.5).isValid()
    assert r.properties() == {}


def test_constructor_forms():
    plain = VlmPresetSchemeColorRamp([QColor(255, 0, 0), Qt.green, QColor('#0000ff')])
    assert [c.name() for c in plain.colors()] == ['#ff0000', '#00ff00', '#0000ff']
    assert named(plain.fetchColors()) == [('#ff0000', ''), ('#00ff00', ''), ('#0000ff', '')]
    pairs = VlmPresetSchemeColorRamp(colors=[(QColor(1, 2, 3), 'one'), (Qt.white, 'white')])
    assert named(pairs.fetchColors('ctx', QColor(9, 9, 9))) == [('#010203', 'one'), ('#ffffff', 'white')]
    copy = VlmPresetSchemeColorRamp(pairs)
    pairs.setColors([])
    assert named(copy.fetchColors()) == [('#010203', 'one'), ('#ffffff', 'white')]


@pytest.mark.parametrize('bad', [
    [QColor(1, 2, 3), (QColor(4, 5, 6), 'x')],   # plain colours and pairs mixed
    [(QColor(1, 2, 3), 5)],                      # a name that is not a str
    ['not a colour'],
    None,
])
def test_constructor_refuses_bad_lists(bad):
    with pytest.raises(TypeError):
        VlmPresetSchemeColorRamp(bad)


def test_ramp_positions_colours_and_invert():
    colours = [QColor('#ff0000'), QColor('#00ff00'), QColor('#0000ff'), QColor('#000000')]
    r = VlmPresetSchemeColorRamp(colours)
    assert r.count() == 4
    assert [r.value(i) for i in range(4)] == pytest.approx([0, 1 / 3, 2 / 3, 1])
    assert [r.color(r.value(i)).name() for i in range(4)] == [c.name() for c in colours]
    assert (r.color(-1).name(), r.color(2).name(), r.color(0.1).name(), r.color(0.9).name()) == \
        ('#ff0000', '#000000', '#ff0000', '#000000')
    r.invert()
    assert [c.name() for c in r.colors()] == ['#000000', '#0000ff', '#00ff00', '#ff0000']
    single = VlmPresetSchemeColorRamp([QColor('#123456')])
    assert (single.value(0), single.color(0).name(), single.color(1).name()) == (0, '#123456', '#123456')


def test_set_colors_takes_colours_by_keyword_only():
    r = VlmPresetSchemeColorRamp([QColor(1, 1, 1), QColor(2, 2, 2)])
    assert r.setColors([(QColor(255, 0, 0), 'red')], 'ctx', QColor(0, 0, 0)) is True
    assert named(r.fetchColors()) == [('#ff0000', 'red')] and r.count() == 1
    assert r.setColors(colors=[(QColor(0, 0, 255), 'blue')]) is True
    with pytest.raises(TypeError):
        r.setColors(colors=[(QColor(0, 0, 255), 'blue')], a1='x')
    assert named(r.fetchColors()) == [('#0000ff', 'blue')]


def test_properties_round_trip_through_create_clone_and_xml():
    r = VlmPresetSchemeColorRamp([(QColor(10, 20, 30, 40), 'dark "one"'), (QColor(200, 100, 50), '')])
    made = VlmPresetSchemeColorRamp.create(r.properties())
    assert type(made) is VlmPresetSchemeColorRamp
    assert [(c.getRgb(), n) for c, n in made.fetchColors()] == [((10, 20, 30, 40), 'dark "one"'),
                                                                 ((200, 100, 50, 255), '')]
    clone = r.clone()
    assert type(clone) is VlmPresetSchemeColorRamp and clone.properties() == r.properties()
    doc = QDomDocument()
    element = VlmSymbolLayerUtils.saveColorRamp('p', r, doc)
    assert element.attribute('type') == 'preset'
    back = VlmSymbolLayerUtils.loadColorRamp(element)
    assert type(back) is VlmPresetSchemeColorRamp and back.properties() == r.properties()
    again = VlmSymbolLayerUtils.loadColorRamp(VlmSymbolLayerUtils.colorRampToVariant('p', r))
    assert type(again) is VlmPresetSchemeColorRamp and named(again.fetchColors()) == named(r.fetchColors())
    # an unreadable colour ends the list
    assert VlmPresetSchemeColorRamp.create({'preset_color_0': 'junk', 'preset_color_1': '1,2,3'}).count() == 0
    assert VlmPresetSchemeColorRamp.create().count() == 0


def test_registry_holds_the_ramp_as_a_scheme():
    registry = VlmColorSchemeRegistry()
    r = VlmPresetSchemeColorRamp([(QColor(1, 2, 3), 'one')])
    rid = id(r)
    registry.addColorScheme(r)
    del r
    gc.collect()
    listed = registry.schemes()
    # the library holds the scheme part; it comes back as the same whole ramp
    assert len(listed) == 1 and id(listed[0]) == rid and type(listed[0]) is VlmPresetSchemeColorRamp
    assert listed[0].type() == 'preset' and named(listed[0].fetchColors()) == [('#010203', 'one')]
    registry.setRandomStyleColorScheme(listed[0])
    assert registry.fetchRandomStyleColor().name() == '#010203'
    assert registry.removeColorScheme(listed[0])


def test_library_made_ramp_comes_back_typed_as_scheme():
    # a ramp the library made, handed over as a scheme only: the convertor must find the whole object
    registry = VlmColorSchemeRegistry()
    registry.addColorScheme(VlmPresetSchemeColorRamp.create({'preset_color_0': '5,6,7,255',
                                                             'preset_color_name_0': 'five'}))
    scheme = registry.schemes()[0]
    assert type(scheme) is VlmPresetSchemeColorRamp
    assert scheme.count() == 1 and scheme.color(0).name() == '#050607'
    assert named(scheme.clone().fetchColors()) == [('#050607', 'five')]


class Recording(VlmPresetSchemeColorRamp):
    def __init__(self, fail=False):
        super().__init__()
        self.fail = fail
        self.calls = []

    def setColors(self, colors, context='', baseColor=QColor()):
        self.calls.append((named(colors), context))
        if self.fail:
            raise RuntimeError('refused')
        return super().setColors(colors, context, baseColor)

    def fetchColors(self, context='', baseColor=QColor()):
        return [(QColor(7, 7, 7), 'seven')]


def test_python_overrides_reached_through_the_scheme_part():
    registry = VlmColorSchemeRegistry()
    sub = Recording()
    registry.addColorScheme(sub)
    registry.setRandomStyleColorScheme(sub)
    # the registry calls fetchColors through the scheme part and lands in the Python override
    assert registry.fetchRandomStyleColor().name() == '#070707'
    assert registry.schemes()[0] is sub


def test_python_clone_of_subclass_and_raising_override():
    sub = Recording(fail=True)
    with pytest.raises(RuntimeError):
        sub.setColors([(QColor(1, 1, 1), 'x')])
    clone = sub.clone()
    assert type(clone) is VlmPresetSchemeColorRamp
