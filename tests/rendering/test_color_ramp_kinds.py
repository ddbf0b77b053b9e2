import pytest
from PyQt5.QtGui import QColor

from velm._core import (VlmColorBrewerColorRamp, VlmColorBrewerPalette, VlmColorRamp, VlmGradientColorRamp,
                        VlmLimitedRandomColorRamp, VlmRandomColorRamp)


@pytest.mark.parametrize("count, low, high", [(6, 100, 160), (7, 0, 359), (3, 10, 12), (5, 200, 203)])
def test_limited_random_hues_are_distinct_while_the_range_allows(count, low, high):
    # Each colour takes its hue from its own section of the range; neighbouring sections
    # never share a hue, so no draw repeats one (many draws: the picks are random).
    for _ in range(300):
        hues = [c.hsvHue() for c in VlmLimitedRandomColorRamp.randomColors(count, high, low, 255, 230, 255, 230)]
        assert len(hues) == count and all(low <= h <= high for h in hues)
        if high - low + 1 >= count:
            assert len(set(hues)) == count, sorted(hues)


def test_limited_random_defaults_and_ranges():
    r = VlmLimitedRandomColorRamp()
    assert (r.count(), r.hueMin(), r.hueMax(), r.satMin(), r.satMax(), r.valMin(), r.valMax(), r.type()) == \
        (10, 0, 359, 100, 240, 200, 240, 'random')
    # one hue from each sixth of the range (bright, saturated colours: their hue reads back exactly)
    r = VlmLimitedRandomColorRamp(6, 100, 160, 230, 255, 230, 255)
    hues = sorted(r.color(r.value(i)).hsvHue() for i in range(6))
    assert len(set(hues)) == 6 and all(100 <= h <= 160 for h in hues)
    r = VlmLimitedRandomColorRamp(6, 100, 160, 50, 60, 10, 20)
    colours = [r.color(r.value(i)) for i in range(6)]
    for c in colours:
        assert 50 <= c.hsvSaturation() <= 60 and 10 <= c.value() <= 20
    before = [c.name() for c in colours]
    r.invert()
    assert [r.color(r.value(i)).name() for i in range(6)] == before
    r.setCount(3)
    assert r.count() == 3 and r.color(1.0).name() == r.color(1.0).name()
    r.setHueMin(200)
    r.setHueMax(210)
    r.updateColors()
    assert all(200 <= r.color(v).hsvHue() <= 210 for v in (0, 0.5, 1))
    made = VlmLimitedRandomColorRamp.create(r.properties())
    assert type(made) is VlmLimitedRandomColorRamp and made.properties() == r.properties()
    assert type(r.clone()) is VlmLimitedRandomColorRamp


def test_random_colors_static():
    got = VlmLimitedRandomColorRamp.randomColors(5, 10, 20)  # hueMax 10, hueMin 20: taken in order
    assert len(got) == 5 and all(10 <= c.hsvHue() <= 20 for c in got)
    got = VlmLimitedRandomColorRamp.randomColors(4, satMax=0, satMin=0, valMax=255, valMin=255)
    assert all(c.hsvSaturation() == 0 and c.value() == 255 for c in got)
    assert VlmLimitedRandomColorRamp.randomColors(0) == []
    with pytest.raises(TypeError):
        VlmLimitedRandomColorRamp.randomColors()


def test_random_colors_ramp():
    r = VlmRandomColorRamp()
    assert r.type() == 'randomcolors' and r.count() == -1 and r.properties() == {}
    assert r.color(0.3).isValid()
    r.setTotalColorCount(8)
    colours = [r.color(r.value(i)).name() for i in range(8)]
    assert len({r.color(r.value(i)).hsvHue() for i in range(8)}) == 8
    r.invert()
    assert [r.color(r.value(i)).name() for i in range(8)] == colours
    c = r.clone()
    assert type(c) is VlmRandomColorRamp and [c.color(c.value(i)).name() for i in range(8)] == colours

    seen = []

    class Counting(VlmRandomColorRamp):
        def setTotalColorCount(self, n):
            seen.append(n)
            super().setTotalColorCount(n)

    Counting().setTotalColorCount(3)
    assert seen == [3]


SPECTRAL5 = ['#d7191c', '#fdae61', '#ffffbf', '#abdda4', '#2b83ba']


def test_colorbrewer_ramp():
    r = VlmColorBrewerColorRamp()
    assert (r.schemeName(), r.colors(), r.count(), r.type()) == ('Spectral', 5, 5, 'colorbrewer')
    assert [r.color(r.value(i)).name() for i in range(5)] == SPECTRAL5
    r.invert()
    assert [r.color(r.value(i)).name() for i in range(5)] == SPECTRAL5[::-1]
    made = VlmColorBrewerColorRamp.create(r.properties())
    assert type(made) is VlmColorBrewerColorRamp and made.color(0).name() == SPECTRAL5[-1]
    r.invert()
    r.setColors(7)
    assert r.colors() == 7 and r.color(0.5).name() == '#ffffbf' and r.color(1).name() == '#3288bd'
    assert 'Blues' in VlmColorBrewerColorRamp.listSchemeNames()
    r.setSchemeName('Blues')
    assert r.colors() == 7 and r.color(1).name() == '#084594'
    assert VlmColorBrewerColorRamp.listSchemeVariants('Blues') == list(range(3, 10))
    assert VlmColorBrewerColorRamp.listSchemeVariants('Spectral') == list(range(3, 12))
    r.setColors(40)  # unknown variant: stored, no colours
    assert r.count() == 40 and not r.color(0.5).isValid()
    with pytest.raises(TypeError):
        VlmColorBrewerColorRamp.listSchemeVariants()


BREWER_SCHEMES = {
    # diverging schemes: 3 to 11 colours
    **{n: range(3, 12) for n in ('BrBG', 'PiYG', 'PRGn', 'PuOr', 'RdBu', 'RdGy', 'RdYlBu', 'RdYlGn', 'Spectral')},
    # sequential schemes: 3 to 9 colours
    **{n: range(3, 10) for n in ('Blues', 'Greens', 'Greys', 'Oranges', 'Purples', 'Reds', 'BuGn', 'BuPu',
                                 'GnBu', 'OrRd', 'PuBu', 'PuBuGn', 'PuRd', 'RdPu', 'YlGn', 'YlGnBu', 'YlOrBr',
                                 'YlOrRd')},
    # qualitative schemes
    'Accent': range(3, 9), 'Dark2': range(3, 9), 'Paired': range(3, 13), 'Pastel1': range(3, 10),
    'Pastel2': range(3, 9), 'Set1': range(3, 10), 'Set2': range(3, 9), 'Set3': range(3, 13),
}


@pytest.mark.parametrize('name,count,expected', [
    ('Paired', 12, ['#a6cee3', '#1f78b4', '#b2df8a', '#33a02c', '#fb9a99', '#e31a1c', '#fdbf6f', '#ff7f00',
                    '#cab2d6', '#6a3d9a', '#ffff99', '#b15928']),
    ('PuOr', 11, ['#7f3b08', '#b35806', '#e08214', '#fdb863', '#fee0b6', '#f7f7f7', '#d8daeb', '#b2abd2',
                  '#8073ac', '#542788', '#2d004b']),
    ('YlGnBu', 9, ['#ffffd9', '#edf8b1', '#c7e9b4', '#7fcdbb', '#41b6c4', '#1d91c0', '#225ea8', '#253494',
                   '#081d58']),
    ('Accent', 8, ['#7fc97f', '#beaed4', '#fdc086', '#ffff99', '#386cb0', '#f0027f', '#bf5b17', '#666666']),
    ('Set3', 12, ['#8dd3c7', '#ffffb3', '#bebada', '#fb8072', '#80b1d3', '#fdb462', '#b3de69', '#fccde5',
                  '#d9d9d9', '#bc80bd', '#ccebc5', '#ffed6f']),
    ('Accent', 9, []),   # past the scheme's largest variant
    ('Nope', 5, []),
])
def test_colorbrewer_scheme_colours(name, count, expected):
    assert [c.name() for c in VlmColorBrewerPalette.listSchemeColors(name, count)] == expected
    ramp = VlmColorBrewerColorRamp(name, count)
    assert [ramp.color(ramp.value(i)).name() for i in range(len(expected))] == expected


def test_colorbrewer_palette_table():
    names = VlmColorBrewerPalette.listSchemes()
    assert sorted(names) == sorted(BREWER_SCHEMES) and len(names) == len(BREWER_SCHEMES)
    assert {n: VlmColorBrewerPalette.listSchemeVariants(n) for n in names} == \
        {n: list(r) for n, r in BREWER_SCHEMES.items()}
    for name in names:
        for n in VlmColorBrewerPalette.listSchemeVariants(name):
            colours = VlmColorBrewerPalette.listSchemeColors(name, n)
            assert len(colours) == n and len({c.name() for c in colours}) == n, (name, n)
    assert [c.name() for c in VlmColorBrewerPalette.listSchemeColors('Set1', 3)] == ['#e41a1c', '#377eb8', '#4daf4a']
    # assigned through an instance: assigning on the class object replaces the descriptor
    palette = VlmColorBrewerPalette()
    old = VlmColorBrewerPalette.BREWER_STRING
    try:
        palette.BREWER_STRING = 'Mine-2-#000000 #ffffff\n'
        assert VlmColorBrewerPalette.BREWER_STRING == 'Mine-2-#000000 #ffffff\n'
        assert VlmColorBrewerPalette.listSchemes() == ['Mine']
        assert [c.name() for c in VlmColorBrewerPalette.listSchemeColors('Mine', 2)] == ['#000000', '#ffffff']
        with pytest.raises(UnicodeEncodeError):
            palette.BREWER_STRING = 'caf\u00e9'
        with pytest.raises(TypeError):
            palette.BREWER_STRING = None
        assert VlmColorBrewerPalette.BREWER_STRING == 'Mine-2-#000000 #ffffff\n'
    finally:
        palette.BREWER_STRING = old
    assert VlmColorBrewerPalette.listSchemes() == names


@pytest.mark.parametrize('ramp,expected', [
    (VlmLimitedRandomColorRamp(), VlmLimitedRandomColorRamp),
    (VlmRandomColorRamp(), VlmRandomColorRamp),
    (VlmColorBrewerColorRamp(), VlmColorBrewerColorRamp),
    (VlmGradientColorRamp(), VlmGradientColorRamp),
])
def test_sub_class_convertor_types_returned_ramps(ramp, expected):
    # clone() of the base class hands back the library's pointer, typed by the convertor
    assert type(ramp.clone()) is expected


def test_convertor_with_raising_type_names_no_type():
    from velm._core import VlmColorRampTransformer

    class Odd(VlmColorRamp):
        def type(self):
            raise RuntimeError('no type')

        def count(self):
            return 1

    t = VlmColorRampTransformer()
    odd = Odd()
    t.setColorRamp(odd)
    held = t.colorRamp()  # the convertor asks type(); its failure must not escape
    assert held is odd and isinstance(held, Odd)

    t.setColorRamp(VlmColorBrewerColorRamp('Blues', 3))
    assert type(t.colorRamp()) is VlmColorBrewerColorRamp
    t.setColorRamp(VlmLimitedRandomColorRamp(3))
    assert type(t.colorRamp()) is VlmLimitedRandomColorRamp
