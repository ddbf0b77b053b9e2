"""Layout tables: columns and cell styles, text and attribute tables laid out over frames and
pages, checked through their row ranges and rendered pixels; column ownership."""

import gc

import pytest
from PyQt5 import sip
from PyQt5.QtCore import QRect, QRectF, Qt
from PyQt5.QtGui import QColor, QFont
from PyQt5.QtXml import QDomDocument

from velm._core import (VlmFeature, VlmGeometry, VlmLayoutExporter, VlmLayoutFrame,
                        VlmLayoutItemAttributeTable, VlmLayoutItemTextTable, VlmLayoutMultiFrame,
                        VlmLayoutTable, VlmLayoutTableColumn, VlmLayoutTableStyle, VlmPrintLayout,
                        VlmReadWriteContext, VlmVectorLayer)

T = VlmLayoutTable


def table_on(layout, cls=VlmLayoutItemTextTable, rect=QRectF(20, 20, 100, 60)):
    table = cls(layout)
    layout.addMultiFrame(table)
    frame = VlmLayoutFrame(layout, table)
    frame.attemptSetSceneRect(rect)
    table.addFrame(frame)
    return table


@pytest.fixture
def page_layout(project):
    layout = VlmPrintLayout(project)
    layout.initializeDefaults()
    return layout


def text_table(layout, rows, headings=('Name', 'Value')):
    table = table_on(layout)
    table.setColumns([VlmLayoutTableColumn(h) for h in headings])
    table.setContents(rows)
    return table


def test_column_and_style_values():
    column = VlmLayoutTableColumn()
    assert column.heading() == '' and column.width() == 0 and column.sortByRank() == 0
    assert column.hAlignment() == Qt.AlignLeft and column.sortOrder() == Qt.AscendingOrder
    column = VlmLayoutTableColumn('h')
    column.setAttribute('"a" + 1')
    column.setSortByRank(2)
    column.setSortOrder(Qt.DescendingOrder)
    column.setWidth(12.5)
    column.setHAlignment(Qt.AlignRight)
    copy = column.clone()
    assert sip.ispyowned(copy) and copy is not column
    assert (copy.heading(), copy.attribute(), copy.sortByRank(), copy.sortOrder(), copy.width(), copy.hAlignment()) == \
        ('h', '"a" + 1', 2, Qt.DescendingOrder, 12.5, Qt.AlignRight)
    doc = QDomDocument()
    element = doc.createElement('column')
    assert column.writeXml(element, doc)
    back = VlmLayoutTableColumn()
    assert back.readXml(element) and back.attribute() == '"a" + 1' and back.width() == 12.5

    style = VlmLayoutTableStyle()
    assert style.enabled is False and style.cellBackgroundColor == QColor(255, 255, 255, 255)
    style.cellBackgroundColor.setRed(0)
    assert style.cellBackgroundColor.red() == 0
    style.cellBackgroundColor = Qt.blue
    assert style.cellBackgroundColor == QColor(Qt.blue)
    copy = VlmLayoutTableStyle(style)
    style.enabled = True
    assert copy.enabled is False
    with pytest.raises(TypeError):
        style.cellBackgroundColor = None
    # an integer outside Qt.GlobalColor is refused instead of read out of bounds
    with pytest.raises(TypeError):
        style.cellBackgroundColor = 2147483647
    assert style.cellBackgroundColor == QColor(Qt.blue)


def test_rows_flow_over_frames_and_pages(page_layout):
    rows = [['row %d' % i, str(i * i)] for i in range(30)]
    table = text_table(page_layout, rows)
    assert table.contents() == rows
    one_frame = table.rowRange(0)
    assert one_frame[0] == 0 and 0 < one_frame[1] < 30
    table.setResizeMode(VlmLayoutMultiFrame.ExtendToNextPage)
    count = table.frameCount()
    ranges = [table.rowRange(i) for i in range(count)]
    assert ranges[0] == one_frame
    # consecutive, complete, every frame on its own page at the same place
    assert ranges[-1][1] == 30
    assert all(a[1] == b[0] for a, b in zip(ranges, ranges[1:]))
    assert [f.page() for f in table.frames()] == list(range(count))
    assert page_layout.pageCollection().pageCount() == count
    # frames take the table's width
    assert all(f.rect().width() == pytest.approx(table.totalSize().width()) for f in table.frames())
    # headers repeat on every frame when asked: fewer rows a frame
    table.setHeaderMode(VlmLayoutTable.AllFrames)
    assert table.rowRange(1)[1] - table.rowRange(1)[0] < ranges[1][1] - ranges[1][0]
    table.setHeaderMode(VlmLayoutTable.NoHeaders)
    assert table.rowRange(0)[1] > ranges[0][1]
    # fewer rows: the extra frames and their pages go
    table.setContents(rows[:3])
    assert table.frameCount() == 1 and page_layout.pageCollection().pageCount() == 1


def test_rendered_table_cells_styles_and_grid(page_layout):
    table = text_table(page_layout, [['aaaa', 'b'], ['cccc', 'd'], ['eeee', 'f']])
    table.setCellMargin(2)
    table.setGridStrokeWidth(1)
    table.setGridColor(QColor(0, 255, 0))
    odd = VlmLayoutTableStyle()
    odd.enabled = True
    odd.cellBackgroundColor = QColor(255, 0, 0)
    table.setCellStyle(T.OddRows, odd)
    header = VlmLayoutTableStyle()
    header.enabled = True
    header.cellBackgroundColor = QColor(0, 0, 255)
    table.setCellStyle(T.HeaderRow, header)
    assert table.cellStyle(T.OddRows).cellBackgroundColor == QColor(255, 0, 0)
    with pytest.raises(TypeError):
        table.setGridColor(2147483647)
    table.setBackgroundColor(Qt.white)
    image = VlmLayoutExporter(page_layout).renderPageToImage(0, dpi=254)  # 10 px a mm
    px = lambda x, y: image.pixelColor(int(x * 10), int(y * 10))
    frame = table.frame(0)
    left, top = frame.pos().x(), frame.pos().y()
    width = table.totalSize().width()
    assert px(left + 0.3, top + 5) == QColor(0, 255, 0)            # left grid line
    assert px(left + 1.5, top + 1.5) == QColor(0, 0, 255)          # header cell margin
    # rows: header, row 0 (odd: red), row 1 (white), row 2 (odd: red), all of one height
    assert px(left + width - 0.3, top + 5) == QColor(0, 255, 0)   # right grid line
    reds = sum(1 for y in range(int(top * 10), int((top + table.totalSize().height()) * 10))
               if image.pixelColor(int((left + 1.5) * 10), y) == QColor(255, 0, 0))
    whites = sum(1 for y in range(int(top * 10), int((top + table.totalSize().height()) * 10))
                 if image.pixelColor(int((left + 1.5) * 10), y) == QColor(255, 255, 255))
    assert whites > 0 and abs(reds - 2 * whites) <= 3
    # nothing is drawn right of the table
    assert px(left + width + 2, top + 5) == QColor(255, 255, 255)


@pytest.mark.parametrize('mode, message, header_drawn', [
    (T.HeadersOnly, '', True),
    (T.HideTable, '', False),
    (T.ShowMessage, 'nothing here', True),
])
def test_empty_table_modes(page_layout, mode, message, header_drawn):
    table = text_table(page_layout, [])
    table.setEmptyTableBehavior(mode)
    table.setEmptyTableMessage(message)
    image = VlmLayoutExporter(page_layout).renderPageToImage(0, dpi=100)
    frame = table.frame(0)
    box = QRect(int(frame.pos().x() / 25.4 * 100), int(frame.pos().y() / 25.4 * 100), 80, 60)
    dark = sum(1 for x in range(box.left(), box.right()) for y in range(box.top(), box.bottom())
               if image.pixelColor(x, y).lightness() < 100)
    assert (dark > 0) == header_drawn
    height = table.totalSize().height()
    if mode == T.HideTable:
        assert height == 0
    if mode == T.ShowMessage:
        headers_only = text_table(page_layout, [])
        assert height > headers_only.totalSize().height()


def test_wrapping_fixed_width_columns(page_layout):
    table = text_table(page_layout, [['one two three four five six', 'x']])
    plain = table.totalSize().height()
    table.columns()[0].setWidth(15)
    table.setWrapBehavior(T.WrapText)
    assert table.totalSize().height() > plain * 1.5
    table.setWrapBehavior(T.TruncateText)
    assert table.totalSize().height() == pytest.approx(plain)


def test_columns_belong_to_the_table(page_layout):
    table = table_on(page_layout)
    column = VlmLayoutTableColumn('kept')
    table.setColumns([column])
    assert not sip.ispyowned(column)
    del column
    gc.collect()
    assert [c.heading() for c in table.columns()] == ['kept']
    kept = table.columns()[0]
    table.columns()  # a new list each call; the columns stay the table's
    other = table_on(page_layout)
    with pytest.raises(ValueError):
        other.setColumns([kept])
    with pytest.raises(TypeError):
        table.setColumns([None])
    with pytest.raises(TypeError):
        table.setColumns((VlmLayoutTableColumn('tuple'),))
    table.setColumns([VlmLayoutTableColumn('new')])
    with pytest.raises(RuntimeError):
        kept.heading()


def test_text_table_round_trip(project, page_layout):
    table = text_table(page_layout, [['a', '1'], ['b', '2']])
    table.setHeaderFont(QFont('Sans', 14))
    table.setBackgroundColor(QColor(10, 20, 30))
    style = VlmLayoutTableStyle()
    style.enabled = True
    style.cellBackgroundColor = QColor(1, 2, 3)
    table.setCellStyle(T.LastRow, style)
    doc = QDomDocument()
    element = page_layout.writeXml(doc, VlmReadWriteContext())
    copy = VlmPrintLayout(project)
    assert copy.readXml(element, doc, VlmReadWriteContext())
    restored = copy.multiFrames()[0]
    assert isinstance(restored, VlmLayoutItemTextTable)
    assert restored.contents() == [['a', '1'], ['b', '2']]
    assert [c.heading() for c in restored.columns()] == ['Name', 'Value']
    assert restored.headerFont().pointSize() == 14 and restored.backgroundColor() == QColor(10, 20, 30)
    assert restored.cellStyle(T.LastRow).enabled and restored.cellStyle(T.LastRow).cellBackgroundColor == QColor(1, 2, 3)
    assert restored.frameCount() == 1 and restored.frame(0).multiFrame() is restored


# ---- attribute tables

@pytest.fixture
def places(project):
    layer = VlmVectorLayer('Point?crs=epsg:3857&field=name:string&field=pop:integer&field=region:string', 'places', 'memory')
    rows = [('Alpha', 500, 'north'), ('Beta', 1500, 'south'), ('Gamma', 50, 'north'), ('Delta', 900, 'south'), ('Beta', 1500, 'south')]
    features = []
    for i, (name, pop, region) in enumerate(rows):
        f = VlmFeature(layer.fields())
        f.setAttributes([name, pop, region])
        f.setGeometry(VlmGeometry.fromWkt('POINT(%d 0.5)' % i))
        features.append(f)
    assert layer.dataProvider().addFeatures(features)[0]
    project.addMapLayer(layer)
    return layer


def test_attribute_table_from_layer(page_layout, places):
    table = table_on(page_layout, VlmLayoutItemAttributeTable.create)
    table.setVectorLayer(places)
    assert [c.heading() for c in table.columns()] == ['name', 'pop', 'region']
    assert table.contents()[0] == ['Alpha', 500, 'north'] and len(table.contents()) == 5
    table.setUniqueRowsOnly(True)
    assert len(table.contents()) == 4
    table.setFilterFeatures(True)
    table.setFeatureFilter('"pop" > 100')
    assert [r[0] for r in table.contents()] == ['Alpha', 'Beta', 'Delta']
    pop = table.columns()[1]
    pop.setSortByRank(1)
    pop.setSortOrder(Qt.DescendingOrder)
    table.refreshAttributes()
    assert [r[0] for r in table.contents()] == ['Beta', 'Delta', 'Alpha']
    table.setMaximumNumberOfFeatures(2)
    assert [r[0] for r in table.contents()] == ['Beta', 'Delta']
    table.setDisplayedFields(['region', 'name'])
    assert [c.attribute() for c in table.columns()] == ['region', 'name']
    expression = VlmLayoutTableColumn('label')
    expression.setAttribute("upper(name) || ':' || (pop * 2)")
    table.setColumns([expression])
    table.setMaximumNumberOfFeatures(10)
    assert [r[0] for r in table.contents()] == ['ALPHA:1000', 'BETA:3000', 'DELTA:1800']
    assert table.sourceLayer() is places and table.vectorLayer() is places


def test_attribute_table_follows_the_atlas(page_layout, places):
    atlas = page_layout.atlas()
    atlas.setCoverageLayer(places)
    atlas.setEnabled(True)
    table = table_on(page_layout, VlmLayoutItemAttributeTable.create)
    table.setSource(VlmLayoutItemAttributeTable.AtlasFeature)
    assert table.sourceLayer() is places
    assert atlas.updateFeatures() == 5
    atlas.seekTo(3)
    assert table.contents() == [['Delta', 900, 'south']]
    atlas.first()
    assert table.contents() == [['Alpha', 500, 'north']]


def test_attribute_table_wrap_string_and_round_trip(project, page_layout, places):
    table = table_on(page_layout, VlmLayoutItemAttributeTable.create)
    table.setVectorLayer(places)
    table.setWrapString('a')
    first = table.totalSize().height()
    table.setWrapString('')
    assert first > table.totalSize().height()
    table.setFilterFeatures(True)
    table.setFeatureFilter("region = 'north'")
    doc = QDomDocument()
    element = page_layout.writeXml(doc, VlmReadWriteContext())
    copy = VlmPrintLayout(project)
    assert copy.readXml(element, doc, VlmReadWriteContext())
    restored = copy.multiFrames()[0]
    assert isinstance(restored, VlmLayoutItemAttributeTable)
    assert restored.vectorLayer() is places and restored.featureFilter() == "region = 'north'"
    assert [r[0] for r in restored.contents()] == ['Alpha', 'Gamma']


def test_python_table(page_layout, excepthook):
    with pytest.raises(TypeError):
        VlmLayoutTable(page_layout)

    class Squares(VlmLayoutTable):
        def type(self):
            return 70000

        def getTableContents(self, contents):
            # what the override puts into the list does not reach the library's contents
            contents.append(['ignored'])
            return True

    table = table_on(page_layout, Squares)
    table.setColumns([VlmLayoutTableColumn('n')])
    assert table.contents() == []
    with pytest.raises(TypeError):
        VlmLayoutTable.getTableContents(table, [])
    assert VlmLayoutTable.totalSize(table).width() > 0
