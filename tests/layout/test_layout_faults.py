"""Ownership and result faults of the layout classes: page file names, multi-frames handed to
their layout at construction, the HTML item's user style sheet, the abstract attribute table and
the item registry's parent."""

import gc
import os

import pytest
from PyQt5 import sip
from PyQt5.QtCore import QObject, QRect, QRectF, QSizeF

from velm._core import (VlmLayoutExporter, VlmLayoutFrame, VlmLayoutItemAttributeTable,
                        VlmLayoutItemHtml, VlmLayoutItemPage, VlmLayoutItemRegistry,
                        VlmLayoutItemTextTable, VlmLayoutMultiFrame, VlmLayoutPageCollection,
                        VlmLayoutSize, VlmPrintLayout)

E = VlmLayoutExporter


class PyMultiFrame(VlmLayoutMultiFrame):
    """The least multi-frame written in Python."""

    def totalSize(self):
        return QSizeF(10, 10)

    def render(self, context, renderExtent, frameIndex):
        pass

    def type(self):
        return VlmLayoutItemRegistry.PluginItem + 41


class PyAttributeTable(VlmLayoutItemAttributeTable):
    pass


@pytest.fixture
def print_layout(project):
    layout = VlmPrintLayout(project)
    layout.initializeDefaults()
    return layout


def test_generate_file_name_names_every_page(print_layout, tmp_path):
    page = VlmLayoutItemPage(print_layout)
    page.setPageSize(VlmLayoutSize(100, 50))
    print_layout.pageCollection().addPage(page)
    seen = []

    class Named(VlmLayoutExporter):
        def generateFileName(self, details):
            seen.append(details.page)
            return os.path.join(details.directory, 'sheet-%d.%s' % (details.page, details.extension))

    s = E.ImageExportSettings()
    s.dpi = 10
    assert Named(print_layout).exportToImage(str(tmp_path / 'given.png'), s) == E.Success
    assert seen == [0, 1]
    assert sorted(os.listdir(tmp_path)) == ['sheet-0.png', 'sheet-1.png']
    # the library's own names: the first page keeps the given name
    svg_dir = tmp_path / 'svg'
    svg_dir.mkdir()
    assert VlmLayoutExporter(print_layout).exportToSvg(str(svg_dir / 'm.svg'), E.SvgExportSettings()) == E.Success
    assert sorted(os.listdir(svg_dir)) == ['m.svg', 'm_1.svg']


@pytest.mark.parametrize('make', [VlmLayoutItemHtml, VlmLayoutItemTextTable, PyMultiFrame, PyAttributeTable],
                         ids=['html', 'text table', 'python multi-frame', 'python attribute table'])
def test_multi_frame_built_with_layout_belongs_to_it(project, make):
    print_layout = VlmPrintLayout(project)
    frame = make(print_layout)
    assert not sip.ispyowned(frame)
    assert print_layout.multiFrames() == [frame]
    frame.marker = 'kept'
    # adding it again changes nothing
    print_layout.addMultiFrame(frame)
    assert len(print_layout.multiFrames()) == 1
    del frame
    gc.collect()
    held = print_layout.multiFrames()[0]
    assert held.marker == 'kept' and isinstance(held, make)
    # the layout deletes what it holds
    del print_layout
    gc.collect()
    assert sip.isdeleted(held)


@pytest.mark.parametrize('make', [VlmLayoutItemHtml, VlmLayoutItemTextTable, PyMultiFrame])
def test_multi_frame_without_layout_stays_with_python(make):
    frame = make(None)
    assert sip.ispyowned(frame)


def test_removed_multi_frame_returns_to_python(print_layout):
    html = VlmLayoutItemHtml(print_layout)
    print_layout.removeMultiFrame(html)
    assert sip.ispyowned(html) and print_layout.multiFrames() == []


def test_user_stylesheet_overrides_page_styles(print_layout):
    html = VlmLayoutItemHtml(print_layout)
    html.setContentMode(VlmLayoutItemHtml.ManualHtml)
    frame = VlmLayoutFrame(print_layout, html)
    frame.attemptSetSceneRect(QRectF(20, 20, 100, 40))
    html.addFrame(frame)
    html.setHtml('<html><head><style>p { color: #00ff00; }</style></head>'
                 '<body><p>%s</p></body></html>' % ('word ' * 60))
    html.setUserStylesheet('p { color: #ff0000; }')
    html.setUserStylesheetEnabled(True)
    html.loadHtml()
    image = VlmLayoutExporter(print_layout).renderPageToImage(0, dpi=50)
    box = QRect(int(20 / 25.4 * 50), int(20 / 25.4 * 50), int(100 / 25.4 * 50), int(30 / 25.4 * 50))
    colours = [image.pixelColor(x, y) for x in range(box.left(), box.right()) for y in range(box.top(), box.bottom())]
    red = sum(1 for c in colours if c.red() > 150 and c.green() < 100)
    green = sum(1 for c in colours if c.green() > 150 and c.red() < 100)
    assert red > 20 and green == 0
    # without the user sheet the page's own rules apply
    html.setUserStylesheetEnabled(False)
    html.loadHtml()
    image = VlmLayoutExporter(print_layout).renderPageToImage(0, dpi=50)
    colours = [image.pixelColor(x, y) for x in range(box.left(), box.right()) for y in range(box.top(), box.bottom())]
    assert sum(1 for c in colours if c.green() > 150 and c.red() < 100) > 20


def test_attribute_table_is_abstract(print_layout):
    with pytest.raises(TypeError, match='abstract'):
        VlmLayoutItemAttributeTable(None)
    with pytest.raises(TypeError, match='abstract'):
        VlmLayoutItemAttributeTable(print_layout)
    assert print_layout.multiFrames() == []
    table = VlmLayoutItemAttributeTable.create(print_layout)
    assert isinstance(table, VlmLayoutItemAttributeTable) and sip.ispyowned(table)


def test_item_registry_parent_does_not_take_it():
    parent = QObject()
    registry = VlmLayoutItemRegistry(parent)
    assert sip.ispyowned(registry)
    assert registry.parent() is parent
    # the Qt parent still deletes it when it goes first
    del parent
    gc.collect()
    assert sip.isdeleted(registry)
    other_parent = QObject()
    registry = VlmLayoutItemRegistry(other_parent)
    del registry
    gc.collect()
    assert other_parent.children() == []


def test_second_page_collection_goes_with_its_pages_before_the_layout(project):
    # its pages leave the scene while the layout is whole (the sanitizers see the order)
    layout = VlmPrintLayout(project)
    layout.initializeDefaults()
    extra = VlmLayoutPageCollection(layout)
    page = VlmLayoutItemPage(layout)
    extra.addPage(page)
    assert extra.pageCount() == 1 and layout.pageCollection().pageCount() == 1
    del layout
    gc.collect()
    assert sip.isdeleted(extra) and sip.isdeleted(page)
