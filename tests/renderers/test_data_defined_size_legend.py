"""The data-defined size legend: its settings and size classes, the legend entries and the
collapsed drawing it makes, its XML, and the renderers and legend entries that own one."""

import gc
import os
import sys

import pytest
from PyQt5.QtCore import Qt
from PyQt5.QtGui import QColor, QFont, QImage
from PyQt5.QtXml import QDomDocument

import hangwatch

from velm._core import (VlmCategorizedSymbolRenderer, VlmDataDefinedSizeLegend,
                        VlmGraduatedSymbolRenderer, VlmLegendSymbolItem,
                        VlmLinearlyInterpolatedDiagramRenderer, VlmMarkerSymbol, VlmProperty,
                        VlmReadWriteContext, VlmRenderContext, VlmRendererCategory,
                        VlmRendererRange, VlmSingleSymbolRenderer, VlmSizeScaleTransformer)

SizeClass = VlmDataDefinedSizeLegend.SizeClass


def red_marker():
    return VlmMarkerSymbol.createSimple({'name': 'circle', 'color': '255,0,0,255', 'outline_style': 'no'})


def sized_marker(field='pop'):
    """A red circle whose size the field drives: 0..100 mapped onto 2..10 millimetres."""
    symbol = red_marker()
    prop = VlmProperty.fromField(field)
    prop.setTransformer(VlmSizeScaleTransformer(VlmSizeScaleTransformer.Linear, 0, 100, 2, 10))
    symbol.setDataDefinedSize(prop)
    return symbol


def context_at(dpi=96):
    context = VlmRenderContext()
    context.setScaleFactor(dpi / 25.4)
    return context


def collapsed(classes=((3.0, 'small'), (8.0, 'large'))):
    legend = VlmDataDefinedSizeLegend()
    legend.setLegendType(VlmDataDefinedSizeLegend.LegendCollapsed)
    legend.setSymbol(red_marker())
    legend.setClasses([SizeClass(size, label) for size, label in classes])
    return legend


def test_defaults():
    legend = VlmDataDefinedSizeLegend()
    assert legend.legendType() == VlmDataDefinedSizeLegend.LegendSeparated == 0
    assert legend.title() == '' and legend.classes() == []
    assert legend.symbol() is None and legend.sizeScaleTransformer() is None
    assert legend.verticalAlignment() == VlmDataDefinedSizeLegend.AlignBottom == 1
    assert VlmDataDefinedSizeLegend.AlignCenter == 0 and VlmDataDefinedSizeLegend.LegendCollapsed == 1
    assert legend.textColor() == QColor(Qt.black)
    assert legend.textAlignment() == Qt.AlignLeft


def test_classes_are_copies_in_order():
    legend = VlmDataDefinedSizeLegend()
    given = [SizeClass(3.0, 'three'), SizeClass(size=6.0, label='six')]
    legend.setClasses(given)
    got = legend.classes()
    assert [(c.size, c.label) for c in got] == [(3.0, 'three'), (6.0, 'six')]
    got[0].size = 99
    given[1].label = 'changed'
    assert [(c.size, c.label) for c in legend.classes()] == [(3.0, 'three'), (6.0, 'six')]
    # any iterable but a string
    legend.setClasses(c for c in [SizeClass(1, 'one')])
    assert [c.label for c in legend.classes()] == ['one']


@pytest.mark.parametrize('bad, index, type_name', [
    ([SizeClass(1, 'a'), 'text'], 1, 'str'),
    ([None], 0, 'NoneType'),
    ([3.0], 0, 'float'),
])
def test_set_classes_refuses_other_elements(bad, index, type_name):
    legend = VlmDataDefinedSizeLegend()
    legend.setClasses([SizeClass(2, 'kept')])
    with pytest.raises(TypeError, match="index %d has type '%s' but 'VlmDataDefinedSizeLegend::SizeClass' is expected" % (index, type_name)):
        legend.setClasses(bad)
    assert [c.label for c in legend.classes()] == ['kept']
    with pytest.raises(TypeError):
        legend.setClasses('ab')


def test_size_class_attributes():
    c = SizeClass(2.5, 'a')
    copy = SizeClass(c)
    c.size = 4
    c.label = 'b'
    assert (c.size, c.label) == (4.0, 'b') and (copy.size, copy.label) == (2.5, 'a')
    with pytest.raises(TypeError):
        c.size = 'big'
    with pytest.raises(TypeError):
        c.label = 5
    assert (c.size, c.label) == (4.0, 'b')


def test_copy_keeps_its_own_symbol_and_transformer():
    legend = collapsed()
    legend.setSizeScaleTransformer(VlmSizeScaleTransformer(VlmSizeScaleTransformer.Linear, 0, 10, 1, 5))
    legend.setTitle('Population')
    legend.setFont(QFont('Sans', 13))
    copy = VlmDataDefinedSizeLegend(legend)
    assert copy.symbol() is not legend.symbol() and copy.sizeScaleTransformer() is not legend.sizeScaleTransformer()
    assert copy.sizeScaleTransformer().maxSize() == 5 and copy.title() == 'Population'
    assert copy.font().pointSize() == 13 and len(copy.classes()) == 2
    original = legend.symbol()
    copy.setSymbol(VlmMarkerSymbol.createSimple({'color': '0,0,255,255'}))
    assert legend.symbol() is original and legend.symbol().color() == QColor(255, 0, 0)
    del legend
    gc.collect()
    assert copy.symbol().color() == QColor(0, 0, 255)


def test_replaced_parts_are_detached_and_none_removes_them():
    legend = VlmDataDefinedSizeLegend()
    transformer = VlmSizeScaleTransformer()
    legend.setSizeScaleTransformer(transformer)
    assert legend.sizeScaleTransformer() is transformer
    legend.setSizeScaleTransformer(None)
    assert legend.sizeScaleTransformer() is None
    # the deleted transformer's wrapper no longer reaches the freed object
    with pytest.raises(RuntimeError):
        transformer.maxSize()
    symbol = red_marker()
    legend.setSymbol(symbol)
    legend.setSymbol(None)
    assert legend.symbol() is None
    with pytest.raises(RuntimeError):
        symbol.size()


def test_update_from_symbol_and_property():
    legend = VlmDataDefinedSizeLegend()
    symbol = sized_marker()
    legend.updateFromSymbolAndProperty(symbol, symbol.dataDefinedSize())
    assert legend.title() == 'pop'
    assert legend.sizeScaleTransformer().maxSize() == 10
    # the legend's symbol is a copy with a fixed size
    assert legend.symbol() is not symbol
    assert legend.symbol().dataDefinedSize().propertyType() == VlmProperty.InvalidProperty
    assert symbol.dataDefinedSize().isActive()
    # the classes come from the transformer: round values of 0..100
    sizes = [(item.label(), round(item.symbol().size(), 3)) for item in legend.legendSymbolList()[1:]]
    assert sizes[-1] == ('100', 10.0)
    assert all(2 <= size <= 10 for _, size in sizes) and len(sizes) >= 2
    # a title that is set stays; a plain field property removes the transformer
    legend.updateFromSymbolAndProperty(None, VlmProperty.fromField('other'))
    assert legend.title() == 'pop' and legend.symbol() is None and legend.sizeScaleTransformer() is None


def test_update_from_a_scaling_expression():
    legend = VlmDataDefinedSizeLegend()
    expression = VlmSizeScaleTransformer(VlmSizeScaleTransformer.Linear, 0, 50, 1, 6).toExpression('"area"')
    legend.updateFromSymbolAndProperty(red_marker(), VlmProperty.fromExpression(expression))
    assert legend.title() == 'area'
    assert legend.sizeScaleTransformer().maxValue() == 50 and legend.sizeScaleTransformer().maxSize() == 6


def test_separated_legend_entries():
    legend = VlmDataDefinedSizeLegend()
    legend.setSymbol(red_marker())
    legend.setTitle('Size')
    legend.setClasses([SizeClass(3, 'three'), SizeClass(6, 'six')])
    items = legend.legendSymbolList()
    assert [i.label() for i in items] == ['Size', 'three', 'six']
    assert items[0].symbol() is None
    assert [i.symbol().size() for i in items[1:]] == [3, 6]
    assert len({i.ruleKey() for i in items}) == 3
    assert all(i.dataDefinedSizeLegendSettings() is None for i in items)
    # the entries name no renderer symbol as their key
    assert all(i.legacyRuleKey() is None for i in items)


def test_collapsed_legend_is_one_entry_with_settings():
    legend = collapsed()
    legend.setTitle('Size')
    items = legend.legendSymbolList()
    assert len(items) == 1 and items[0].label() == 'Size'
    settings = items[0].dataDefinedSizeLegendSettings()
    assert settings.legendType() == VlmDataDefinedSizeLegend.LegendCollapsed
    assert [c.size for c in settings.classes()] == [3, 8]
    assert settings is not legend


def marker_columns(image, colour=QColor(255, 0, 0)):
    """The columns and rows that hold pixels of the colour."""
    xs, ys = set(), set()
    for x in range(image.width()):
        for y in range(image.height()):
            if image.pixelColor(x, y).rgb() == colour.rgb():
                xs.add(x)
                ys.add(y)
    return xs, ys


def test_collapsed_image_draws_nested_markers_and_labels(tmp_path):
    legend = collapsed()
    image = legend.collapsedLegendImage(context_at(96))
    image.save(str(tmp_path / 'collapsed.png'))
    xs, ys = marker_columns(image)
    # the largest marker is 8 mm wide: about 30 pixels at 96 dpi, inside the 1 mm padding
    assert 27 <= max(xs) - min(xs) + 1 <= 33
    assert min(xs) >= 3 and min(ys) >= 3
    # the corners stay transparent, the labels are dark pixels right of the markers
    assert image.pixelColor(0, 0).alpha() == 0
    dark = [x for x in range(max(xs) + 1, image.width()) for y in range(image.height())
            if image.pixelColor(x, y).alpha() > 200 and image.pixelColor(x, y).lightness() < 100]
    assert dark
    # aligned at the bottom: both markers end on the same row; the small one is drawn on top
    small_center = (min(xs) + max(xs)) // 2
    assert image.pixelColor(small_center, max(ys)).rgb() == QColor(255, 0, 0).rgb()


def test_collapsed_image_background_padding_and_resolution():
    legend = collapsed()
    plain = legend.collapsedLegendImage(context_at(96))
    padded = legend.collapsedLegendImage(context_at(96), QColor(0, 0, 255), 5)
    assert padded.pixelColor(1, 1) == QColor(0, 0, 255)
    # 4 more millimetres on each side
    assert abs(padded.width() - plain.width() - 2 * 4 * 96 / 25.4) <= 3
    double = legend.collapsedLegendImage(context_at(192))
    assert abs(double.height() - 2 * plain.height()) <= 6


def test_draw_collapsed_legend_measures_without_painter():
    legend = collapsed()
    size, offset = legend.drawCollapsedLegend(context_at(96))
    assert size.isValid() and offset > 0 and size.width() > offset
    # the markers' column is the largest marker's width and the label gap
    assert abs(offset - (8 + 2) * 96 / 25.4) <= 2
    separated = VlmDataDefinedSizeLegend()
    size, offset = separated.drawCollapsedLegend(context_at(96))
    assert not size.isValid() and (size.width(), size.height()) == (-1, -1) and offset == 0
    assert separated.collapsedLegendImage(context_at(96)).isNull()


def test_center_alignment_centres_the_markers():
    legend = collapsed()
    legend.setVerticalAlignment(VlmDataDefinedSizeLegend.AlignCenter)
    image = legend.collapsedLegendImage(context_at(96))
    xs, ys = marker_columns(image)
    cx, cy = (min(xs) + max(xs)) // 2, (min(ys) + max(ys)) // 2
    assert image.pixelColor(cx, cy).rgb() == QColor(255, 0, 0).rgb()
    # the small marker is centred: its stroke-free red reaches above the bottom rows of the big one
    assert max(ys) - min(ys) + 1 >= 27


def xml_of(legend):
    doc = QDomDocument()
    elem = doc.createElement('ddl')
    doc.appendChild(elem)
    legend.writeXml(elem, VlmReadWriteContext())
    return doc, elem


def test_xml_round_trip_and_written_form():
    legend = collapsed()
    legend.setTitle('Pop')
    legend.setVerticalAlignment(VlmDataDefinedSizeLegend.AlignCenter)
    legend.setTextColor(QColor(0, 128, 0))
    legend.setTextAlignment(Qt.AlignRight)
    legend.setSizeScaleTransformer(VlmSizeScaleTransformer(VlmSizeScaleTransformer.Area, 1, 9, 2, 7))
    doc, elem = xml_of(legend)
    # read back with QtXml: the written form
    again = QDomDocument()
    assert again.setContent(doc.toString())[0]
    root = again.documentElement()
    assert root.attribute('type') == 'collapsed' and root.attribute('title') == 'Pop'
    classes = root.firstChildElement('classes').elementsByTagName('class')
    assert [(classes.at(i).toElement().attribute('size'), classes.at(i).toElement().attribute('label'))
            for i in range(classes.count())] == [('3', 'small'), ('8', 'large')]
    assert not root.firstChildElement('symbol').isNull()

    read = VlmDataDefinedSizeLegend.readXml(root, VlmReadWriteContext())
    assert read.legendType() == VlmDataDefinedSizeLegend.LegendCollapsed and read.title() == 'Pop'
    assert read.verticalAlignment() == VlmDataDefinedSizeLegend.AlignCenter
    assert read.textColor() == QColor(0, 128, 0) and read.textAlignment() == Qt.AlignRight
    assert [(c.size, c.label) for c in read.classes()] == [(3, 'small'), (8, 'large')]
    assert read.symbol().color() == QColor(255, 0, 0)
    t = read.sizeScaleTransformer()
    assert (t.type(), t.minValue(), t.maxValue(), t.minSize(), t.maxSize()) == (VlmSizeScaleTransformer.Area, 1, 9, 2, 7)


@pytest.mark.parametrize('content', ['<ddl/>', '<ddl type="nonsense"/>', '<other type="separated-ish"/>'])
def test_read_xml_without_configuration_gives_none(content):
    doc = QDomDocument()
    assert doc.setContent(content)[0]
    assert VlmDataDefinedSizeLegend.readXml(doc.documentElement(), VlmReadWriteContext()) is None
    assert VlmDataDefinedSizeLegend.readXml(doc.documentElement().firstChildElement('x'), VlmReadWriteContext()) is None


# --- owners of a size legend: the renderers and the legend entry

def single():
    return VlmSingleSymbolRenderer(sized_marker())


def categorized(second='pop'):
    r = VlmCategorizedSymbolRenderer('kind', [VlmRendererCategory('a', sized_marker(), 'A'),
                                              VlmRendererCategory('b', sized_marker(second), 'B')])
    r.setSourceSymbol(sized_marker())
    return r


def graduated(second='pop'):
    r = VlmGraduatedSymbolRenderer('v', [VlmRendererRange(0, 5, sized_marker(), 'low'),
                                         VlmRendererRange(5, 10, sized_marker(second), 'high')])
    r.setSourceSymbol(sized_marker())
    return r


OWNERS = {
    'single': (single, 'dataDefinedSizeLegend', 'setDataDefinedSizeLegend'),
    'categorized': (categorized, 'dataDefinedSizeLegend', 'setDataDefinedSizeLegend'),
    'graduated': (graduated, 'dataDefinedSizeLegend', 'setDataDefinedSizeLegend'),
    'diagram': (VlmLinearlyInterpolatedDiagramRenderer, 'dataDefinedSizeLegend', 'setDataDefinedSizeLegend'),
    'item': (VlmLegendSymbolItem, 'dataDefinedSizeLegendSettings', 'setDataDefinedSizeLegendSettings'),
}


@pytest.mark.parametrize('name', OWNERS)
def test_owner_holds_the_very_object(name):
    make, get, set_ = OWNERS[name]
    owner = make()
    assert getattr(owner, get)() is None
    settings = VlmDataDefinedSizeLegend()
    settings.setTitle('held')
    getattr(owner, set_)(settings)
    assert getattr(owner, get)() is settings
    del settings
    gc.collect()
    assert getattr(owner, get)().title() == 'held'
    getattr(owner, set_)(None)
    assert getattr(owner, get)() is None


@pytest.mark.parametrize('name', OWNERS)
def test_owner_refuses_a_legend_another_owner_holds(name):
    make, get, set_ = OWNERS[name]
    first, second = make(), make()
    getattr(first, set_)(VlmDataDefinedSizeLegend())
    with pytest.raises(ValueError, match='belongs to another owner'):
        getattr(second, set_)(getattr(first, get)())
    assert getattr(second, get)() is None


@pytest.mark.parametrize('name', OWNERS)
def test_replaced_legend_wrapper_is_detached(name):
    make, get, set_ = OWNERS[name]
    owner = make()
    old = VlmDataDefinedSizeLegend()
    getattr(owner, set_)(old)
    getattr(owner, set_)(VlmDataDefinedSizeLegend())
    with pytest.raises(RuntimeError):
        old.title()


@pytest.mark.parametrize('name', ['single', 'categorized', 'graduated'])
def test_renderer_saves_and_reads_its_legend(name):
    renderer = OWNERS[name][0]()
    legend = collapsed()
    legend.setTitle('Population')
    renderer.setDataDefinedSizeLegend(legend)
    doc = QDomDocument()
    elem = renderer.save(doc, VlmReadWriteContext())
    doc.appendChild(elem)
    # the written XML, read with QtXml
    parsed = QDomDocument()
    assert parsed.setContent(doc.toString())[0]
    ddl = parsed.documentElement().firstChildElement('data-defined-size-legend')
    assert ddl.attribute('type') == 'collapsed' and ddl.attribute('title') == 'Population'
    read = type(renderer).create(parsed.documentElement(), VlmReadWriteContext())
    assert type(read) is type(renderer)
    assert read.dataDefinedSizeLegend().title() == 'Population'
    assert [c.label for c in read.dataDefinedSizeLegend().classes()] == ['small', 'large']
    # the symbols keep their data-defined size, so the read renderer still shows the size legend
    assert read.legendSymbolItems()[-1].dataDefinedSizeLegendSettings().title() == 'Population'
    # clones keep a copy of their own
    clone = renderer.clone()
    assert clone.dataDefinedSizeLegend() is not legend and clone.dataDefinedSizeLegend().title() == 'Population'
    # without a legend nothing is written
    renderer.setDataDefinedSizeLegend(None)
    assert renderer.save(QDomDocument(), VlmReadWriteContext()).firstChildElement('data-defined-size-legend').isNull()


def test_diagram_renderer_saves_and_reads_its_legend():
    renderer = VlmLinearlyInterpolatedDiagramRenderer()
    renderer.setDataDefinedSizeLegend(collapsed())
    doc = QDomDocument()
    layer_elem = doc.createElement('layer')
    doc.appendChild(layer_elem)
    renderer.writeXml(layer_elem, doc, VlmReadWriteContext())
    elem = layer_elem.firstChildElement('LinearlyInterpolatedDiagramRenderer')
    assert elem.firstChildElement('data-defined-size-legend').attribute('type') == 'collapsed'
    read = VlmLinearlyInterpolatedDiagramRenderer()
    read.readXml(elem, VlmReadWriteContext())
    assert [c.size for c in read.dataDefinedSizeLegend().classes()] == [3, 8]
    copy = VlmLinearlyInterpolatedDiagramRenderer(read)
    assert copy.dataDefinedSizeLegend() is not read.dataDefinedSizeLegend()
    assert copy.clone().dataDefinedSizeLegend().legendType() == VlmDataDefinedSizeLegend.LegendCollapsed


def test_single_renderer_legend_items():
    renderer = single()
    assert [i.ruleKey() for i in renderer.legendSymbolItems()] == ['0']
    # the entry names the renderer's symbol as its legacy key
    assert renderer.legendSymbolItems()[0].legacyRuleKey() is renderer.symbol()
    renderer.setDataDefinedSizeLegend(VlmDataDefinedSizeLegend())
    items = renderer.legendSymbolItems()
    # separated: a title entry (the field) and one entry per class of the transformer
    assert items[0].label() == 'pop' and items[-1].label() == '100'
    assert items[-1].symbol().size() == pytest.approx(10)
    renderer.dataDefinedSizeLegend().setLegendType(VlmDataDefinedSizeLegend.LegendCollapsed)
    items = renderer.legendSymbolItems()
    assert len(items) == 1 and items[0].dataDefinedSizeLegendSettings().title() == 'pop'
    # a fixed size shows the plain entry again
    renderer.symbol().setDataDefinedSize(VlmProperty())
    assert [i.ruleKey() for i in renderer.legendSymbolItems()] == ['0']


@pytest.mark.parametrize('name', ['categorized', 'graduated'])
def test_classified_renderer_adds_the_size_legend_after_its_classes(name):
    renderer = OWNERS[name][0]()
    legend = collapsed()
    renderer.setDataDefinedSizeLegend(legend)
    items = renderer.legendSymbolItems()
    assert [i.ruleKey() for i in items[:2]] == ['0', '1']
    assert len(items) == 3 and items[2].dataDefinedSizeLegendSettings() is not None
    # classes sized by different properties share no size legend
    mixed = OWNERS[name][0](second='other')
    mixed.setDataDefinedSizeLegend(collapsed())
    assert [i.ruleKey() for i in mixed.legendSymbolItems()] == ['0', '1']


def test_legend_item_copies_its_settings():
    symbol = red_marker()
    item = VlmLegendSymbolItem(symbol, 'x', 'k')
    # the key is the given symbol itself, the item's symbol a copy
    assert item.legacyRuleKey() is symbol and item.symbol() is not symbol
    settings = collapsed()
    item.setDataDefinedSizeLegendSettings(settings)
    copy = VlmLegendSymbolItem(item)
    assert copy.dataDefinedSizeLegendSettings() is not settings
    assert [c.size for c in copy.dataDefinedSizeLegendSettings().classes()] == [3, 8]
    del item
    gc.collect()
    assert copy.dataDefinedSizeLegendSettings().legendType() == VlmDataDefinedSizeLegend.LegendCollapsed


CHILD = r'''
import gc
from velm._core import *
{make}
settings = VlmDataDefinedSizeLegend()
settings.setTitle('x')
owner.{setter}(settings)
del owner
gc.collect()
try:
    settings.title()
    print('reachable')
except RuntimeError:
    print('detached')
'''


@pytest.mark.parametrize('make, setter', [
    ('owner = VlmSingleSymbolRenderer(None)', 'setDataDefinedSizeLegend'),
    ("owner = VlmCategorizedSymbolRenderer('a')", 'setDataDefinedSizeLegend'),
    ("owner = VlmGraduatedSymbolRenderer('a')", 'setDataDefinedSizeLegend'),
    ('owner = VlmLinearlyInterpolatedDiagramRenderer()', 'setDataDefinedSizeLegend'),
    ('owner = VlmLegendSymbolItem()', 'setDataDefinedSizeLegendSettings'),
])
def test_legend_of_a_deleted_owner_is_detached(make, setter):
    """The owner deletes its legend with itself: the script's reference then raises instead of
    reading freed memory (a crash, so the case runs in a child interpreter)."""
    done = hangwatch.run([sys.executable, '-c', CHILD.format(make=make, setter=setter)], env=dict(os.environ),
                         capture_output=True, text=True, cpu=120)
    assert done.returncode == 0, done.stderr[-2000:]
    assert done.stdout.strip() == 'detached'


def test_parts_of_a_deleted_legend_are_detached():
    legend = VlmDataDefinedSizeLegend()
    symbol, transformer = red_marker(), VlmSizeScaleTransformer()
    legend.setSymbol(symbol)
    legend.setSizeScaleTransformer(transformer)
    del legend
    gc.collect()
    with pytest.raises(RuntimeError):
        symbol.size()
    with pytest.raises(RuntimeError):
        transformer.maxSize()
