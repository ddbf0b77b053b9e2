"""The atlas of a print layout: coverage layer, filter, sort, page and file names, the atlas
variables seen by items through the layout's expression context, and exports of one file per
feature that stay inside the chosen folder."""

import gc
import os
import subprocess

import pytest
from PyQt5.QtGui import QColor, QImage
from PyQt5.QtXml import QDomDocument

from velm._core import (VlmExpression, VlmFeature, VlmGeometry, VlmLayoutAtlas, VlmLayoutExporter,
                        VlmLayoutItem, VlmLayoutPoint, VlmLayoutSize, VlmPrintLayout,
                        VlmReadWriteContext, VlmVectorLayer)

E = VlmLayoutExporter

ROWS = [('north', 3, '#ff0000'), ('south', 1, '#0000ff'), ('east', 2, '#00ff00'), ('west', 5, '#ffff00')]


@pytest.fixture
def coverage(project):
    layer = VlmVectorLayer('Polygon?crs=epsg:3857&field=name:string&field=rank:integer&field=color:string', 'regions', 'memory')
    features = []
    for i, (name, rank, color) in enumerate(ROWS):
        f = VlmFeature(layer.fields())
        f.setAttributes([name, rank, color])
        f.setGeometry(VlmGeometry.fromWkt('POLYGON((%d 0, %d 0, %d 1, %d 1, %d 0))' % (i, i + 1, i + 1, i, i)))
        features.append(f)
    assert layer.dataProvider().addFeatures(features)[0]
    project.addMapLayer(layer)
    return layer


class FeatureColorItem(VlmLayoutItem):
    """Paints its rectangle in the colour that its expression gives in the layout's context."""

    def __init__(self, layout, expression):
        super().__init__(layout)
        self.expression = expression

    def type(self):
        return 65640 + 55

    def draw(self, context):
        value = VlmExpression(self.expression).evaluate(self.createExpressionContext())
        painter = context.renderContext().painter()
        scale = context.renderContext().scaleFactor()
        size = self.rect()
        painter.fillRect(0, 0, int(size.width() * scale), int(size.height() * scale), QColor(str(value)))


@pytest.fixture
def atlas_layout(project, coverage):
    layout = VlmPrintLayout(project)
    layout.initializeDefaults()
    layout.setName('atlas')
    item = FeatureColorItem(layout, "attribute(@atlas_feature, 'color')")
    item.attemptResize(VlmLayoutSize(40, 40))
    item.attemptMove(VlmLayoutPoint(10, 10))
    layout.addLayoutItem(item)
    layout._item = item
    atlas = layout.atlas()
    atlas.setCoverageLayer(coverage)
    atlas.setEnabled(True)
    return layout


def names(atlas):
    return [atlas.nameForPage(i) for i in range(atlas.count())]


@pytest.mark.parametrize('filter_, sort, ascending, expected', [
    (None, None, True, ['north', 'south', 'east', 'west']),
    (None, 'rank', True, ['south', 'east', 'north', 'west']),
    (None, '"rank" * -1', True, ['west', 'north', 'east', 'south']),
    (None, 'name', False, ['west', 'south', 'north', 'east']),
    ('"rank" >= 2', 'rank', True, ['east', 'north', 'west']),
    ("name LIKE '%th'", None, True, ['north', 'south']),
])
def test_filter_sort_and_page_names(atlas_layout, filter_, sort, ascending, expected):
    atlas = atlas_layout.atlas()
    atlas.setPageNameExpression('name')
    if filter_:
        atlas.setFilterFeatures(True)
        assert atlas.setFilterExpression(filter_) == (True, '')
    if sort:
        atlas.setSortFeatures(True)
        atlas.setSortAscending(ascending)
        atlas.setSortExpression(sort)
    assert atlas.updateFeatures() == len(expected)
    assert names(atlas) == expected
    assert atlas.nameForPage(99) == ''


def test_filter_without_flag_and_expression_page_names(atlas_layout):
    atlas = atlas_layout.atlas()
    assert atlas.setFilterExpression('"rank" > 100')[0]
    assert atlas.updateFeatures() == 4   # filterFeatures() is false
    atlas.setPageNameExpression("upper(name) || '-' || rank")
    atlas.updateFeatures()
    assert names(atlas)[0] == 'NORTH-3'


def test_navigation_and_variables(atlas_layout, coverage):
    atlas = atlas_layout.atlas()
    seen = []
    atlas.featureChanged.connect(lambda f: seen.append(f['name']))
    atlas.setPageNameExpression('name')
    assert atlas.updateFeatures() == 4
    assert atlas.first() and atlas.currentFeatureNumber() == 0
    assert atlas.next() and atlas.currentPageName() == 'south'
    context = atlas_layout.createExpressionContext()
    assert context.variable('atlas_featurenumber') == 2
    assert context.variable('atlas_totalfeatures') == 4
    assert context.variable('atlas_pagename') == 'south'
    assert VlmExpression('"rank"').evaluate(context) == 1
    assert atlas.last() and atlas.currentPageName() == 'west'
    assert not atlas.next() and atlas.currentFeatureNumber() == 3
    assert atlas.previous() and atlas.currentPageName() == 'east'
    assert atlas.seekTo(1) and atlas.currentPageName() == 'south'
    north = next(f for f in coverage.getFeatures() if f['name'] == 'north')
    assert atlas.seekTo(north) and atlas.currentFeatureNumber() == 0
    assert not atlas.seekTo(17)
    with pytest.raises(TypeError):
        atlas.seekTo(None)
    assert seen == ['north', 'south', 'west', 'east', 'south', 'north']
    # the report context carries the feature for items such as maps
    assert atlas_layout.reportContext().feature()['name'] == 'north'
    assert atlas_layout.reportContext().layer() is coverage


def test_atlas_exports_one_image_per_feature(atlas_layout, tmp_path):
    atlas = atlas_layout.atlas()
    atlas.setSortFeatures(True)
    atlas.setSortExpression('rank')
    assert atlas.setFilenameExpression("'map_' || name") == (True, '')
    s = E.ImageExportSettings()
    s.dpi = 25.4
    result, error = E.exportToImage(atlas, str(tmp_path), 'png', s)
    assert (result, error) == (E.Success, '')
    assert sorted(os.listdir(tmp_path)) == ['map_%s.png' % n for n in ('east', 'north', 'south', 'west')]
    for name, _, color in ROWS:
        image = QImage(str(tmp_path / ('map_%s.png' % name)))
        assert image.pixelColor(30, 30) == QColor(color), name
        assert image.pixelColor(100, 100) == QColor(255, 255, 255)
    # rendering ended: the atlas feature is gone from the report context
    assert not atlas_layout.reportContext().feature().isValid()


def test_atlas_pdf_exports(atlas_layout, tmp_path):
    atlas = atlas_layout.atlas()
    atlas.setFilenameExpression("name")
    result, error = E.exportToPdfs(atlas, str(tmp_path), E.PdfExportSettings())
    assert result == E.Success and error == ''
    assert sorted(os.listdir(tmp_path)) == sorted('%s.pdf' % n for n, _, _ in ROWS)
    single = tmp_path / 'single'
    single.mkdir()
    result, error = E.exportToPdf(atlas, str(single / 'all.pdf'), E.PdfExportSettings())
    assert result == E.Success
    subprocess.run(['pdftoppm', '-r', '10', '-png', str(single / 'all.pdf'), str(single / 'p')], check=True)
    pages = sorted(n for n in os.listdir(single) if n.startswith('p'))
    assert len(pages) == 4
    # page 2 shows the second feature's colour
    image = QImage(str(single / pages[1]))
    assert image.pixelColor(12, 12) == QColor(0, 0, 255)


def pdf_pages(path):
    info = subprocess.run(['pdfinfo', str(path)], check=True, capture_output=True, text=True).stdout
    return int(next(line.split()[1] for line in info.splitlines() if line.startswith('Pages:')))


def test_atlas_to_one_pdf_cut_short_writes_nothing_and_says_so(atlas_layout, project, coverage, tmp_path):
    # an earlier export holds the four pages
    atlas = atlas_layout.atlas()
    path = tmp_path / 'all.pdf'
    assert E.exportToPdf(atlas, str(path), E.PdfExportSettings()) == (E.Success, '')
    before = path.read_bytes()
    assert pdf_pages(path) == 4
    # a slot removes the coverage layer once the third feature is current
    atlas.featureChanged.connect(lambda f: project.removeMapLayer(coverage) if f.isValid() and f['name'] == 'east' else None)
    result, error = E.exportToPdf(atlas, str(path), E.PdfExportSettings())
    assert result == E.IteratorError
    assert 'coverage layer was removed' in error and ' of 4 features' in error
    assert error.endswith('nothing was written to %s' % path) and 'were exported' not in error
    # the file is the earlier export, whole, and nothing is left beside it
    assert path.read_bytes() == before and pdf_pages(path) == 4
    assert os.listdir(tmp_path) == ['all.pdf']


@pytest.mark.parametrize('expression', ["'../escaped'", "'/tmp/absolute_' || name", "'a/../../up'", "''"])
def test_file_names_stay_in_the_folder(atlas_layout, tmp_path, expression):
    out = tmp_path / 'out'
    out.mkdir()
    atlas = atlas_layout.atlas()
    assert atlas.setFilenameExpression(expression)[0]
    result, error = E.exportToImage(atlas, str(out), 'png', E.ImageExportSettings())
    assert result == E.FileError and 'leaves the folder' in error
    assert os.listdir(out) == [] and os.listdir(tmp_path) == ['out']
    assert not os.path.exists('/tmp/absolute_north.png')
    atlas.first()
    assert atlas.filePath(str(out), '.png') == ''


def test_file_names_in_subfolders_are_allowed(atlas_layout, tmp_path):
    atlas = atlas_layout.atlas()
    atlas.updateFeatures()
    atlas.setFilenameExpression("'sub/' || name")
    atlas.first()
    assert atlas.currentFilename() == 'sub/north'
    assert atlas.filePath(str(tmp_path), '.png') == str(tmp_path / 'sub' / 'north.png')


def test_disabled_or_empty_atlas_does_not_iterate(atlas_layout, tmp_path):
    atlas = atlas_layout.atlas()
    atlas.setEnabled(False)
    result, error = E.exportToImage(atlas, str(tmp_path), 'png', E.ImageExportSettings())
    assert result == E.IteratorError and error
    atlas.setEnabled(True)
    atlas.setFilterFeatures(True)
    atlas.setFilterExpression('false')
    assert E.exportToImage(atlas, str(tmp_path), 'png', E.ImageExportSettings())[0] == E.IteratorError
    assert os.listdir(tmp_path) == []


def test_setters_and_signals(atlas_layout):
    atlas = atlas_layout.atlas()
    changed = []
    toggled = []
    atlas.changed.connect(lambda: changed.append(1))
    atlas.toggled.connect(toggled.append)
    atlas.setSortExpression('rank')
    atlas.setSortFeatures(True)
    atlas.setSortAscending(False)
    atlas.setPageNameExpression('name')
    atlas.setFilterFeatures(True)
    assert changed == []
    assert (atlas.sortExpression(), atlas.sortFeatures(), atlas.sortAscending(), atlas.pageNameExpression(), atlas.filterFeatures()) == \
        ('rank', True, False, 'name', True)
    ok, error = atlas.setFilenameExpression("'x' ||")
    assert ok is False and error
    assert atlas.filenameExpression() == "'output_'||@atlas_featurenumber"
    assert atlas.setFilterExpression('rank >')[0] is False
    atlas.setEnabled(False)
    assert toggled == [False] and changed == [1]
    atlas.setHideCoverage(True)
    assert atlas.hideCoverage() and len(changed) == 2


def test_coverage_layer_is_not_owned(project, coverage):
    layout = VlmPrintLayout(project)
    atlas = layout.atlas()
    layers = []
    atlas.coverageLayerChanged.connect(layers.append)
    atlas.setCoverageLayer(coverage)
    assert atlas.coverageLayer() is coverage and layers == [coverage]
    project.removeMapLayer(coverage.id())
    del coverage
    gc.collect()
    assert atlas.coverageLayer() is None


def test_atlas_ownership(project):
    layout = VlmPrintLayout(project)
    assert layout.atlas() is layout.atlas()
    atlas = layout.atlas()
    del atlas
    gc.collect()
    assert layout.atlas().layout() is layout
    owned = VlmLayoutAtlas(layout)
    from PyQt5 import sip
    assert not sip.ispyowned(owned)
    free = VlmLayoutAtlas(None)
    assert sip.ispyowned(free) and free.layout() is None and free.count() == 0
    assert not free.beginRender()


def test_atlas_settings_round_trip(atlas_layout, project, coverage):
    atlas = atlas_layout.atlas()
    atlas.setHideCoverage(True)
    atlas.setFilenameExpression("'f_' || name")
    atlas.setPageNameExpression('name')
    atlas.setSortFeatures(True)
    atlas.setSortAscending(False)
    atlas.setSortExpression('rank')
    atlas.setFilterFeatures(True)
    atlas.setFilterExpression('rank < 5')
    doc = QDomDocument()
    element = atlas_layout.writeXml(doc, VlmReadWriteContext())
    copy = VlmPrintLayout(project)
    assert copy.readXml(element, doc, VlmReadWriteContext())
    a = copy.atlas()
    assert (a.enabled(), a.hideCoverage(), a.filenameExpression(), a.pageNameExpression(), a.sortFeatures(),
            a.sortAscending(), a.sortExpression(), a.filterFeatures(), a.filterExpression()) == \
        (True, True, "'f_' || name", 'name', True, False, 'rank', True, 'rank < 5')
    assert a.coverageLayer() is coverage
    assert a.updateFeatures() == 3 and names(a) == ['north', 'east', 'south']
    clone = atlas_layout.clone()
    assert isinstance(clone, VlmPrintLayout) and clone.atlas().sortExpression() == 'rank'
    assert VlmLayoutAtlas.count(a) == 3
    assert a.stringType() == 'LayoutAtlas'


# ---- file names that repeat: no page is lost

COUNTIES = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                        'realdata', 'data', 'counties-10m.json')
CAROLINAS = "id LIKE '37%' OR id LIKE '45%'"


def counties_ogr(subset):
    """id -> name of the counties of `subset`, read by OGR."""
    from osgeo import ogr
    source = ogr.Open(COUNTIES)
    layer = source.GetLayerByName('counties')
    layer.SetAttributeFilter(subset)
    return {f.GetField('id'): f.GetField('name') for f in layer}


@pytest.fixture
def counties_atlas(project):
    """A small layout whose atlas-driven map shows each county of the two Carolinas in turn;
    its pages are named after the counties."""
    from velm._core import (VlmCoordinateReferenceSystem, VlmFillSymbol, VlmLayoutItemMap,
                            VlmSingleSymbolRenderer)
    layer = VlmVectorLayer(COUNTIES + '|layername=counties', 'counties', 'ogr')
    assert layer.isValid() and layer.setSubsetString(CAROLINAS)
    layer.setCrs(VlmCoordinateReferenceSystem('EPSG:4326'))
    layer.setRenderer(VlmSingleSymbolRenderer(VlmFillSymbol.createSimple({'color': '200,60,60,255'})))
    project.addMapLayer(layer)
    layout = VlmPrintLayout(project)
    layout.initializeDefaults()
    layout.pageCollection().page(0).setPageSize(VlmLayoutSize(60, 40))
    item = VlmLayoutItemMap(layout)
    item.attemptMove(VlmLayoutPoint(5, 5))
    item.attemptResize(VlmLayoutSize(50, 30))
    layout.addLayoutItem(item)
    item.setCrs(VlmCoordinateReferenceSystem('EPSG:4326'))
    item.setLayers([layer])
    item.setAtlasDriven(True)
    atlas = layout.atlas()
    atlas.setCoverageLayer(layer)
    atlas.setPageNameExpression('name')
    atlas.setEnabled(True)
    layout.keep = layer
    return atlas


def export_atlas(atlas, kind, folder):
    if kind == 'pdf':
        return E.exportToPdfs(atlas, str(folder), E.PdfExportSettings())
    settings = E.ImageExportSettings()
    settings.dpi = 20
    return E.exportToImage(atlas, str(folder), 'png', settings)


@pytest.mark.parametrize('kind', ['pdf', 'png'])
@pytest.mark.parametrize('expression, subset', [
    ('name', CAROLINAS),                     # county names repeat across the two states
    ("'same'", CAROLINAS),
    ('substr(name, 1, 1)', "id LIKE '37%'"),
])
def test_repeating_file_names_refused_before_anything_is_written(counties_atlas, tmp_path, kind, expression, subset):
    atlas = counties_atlas
    assert atlas.coverageLayer().setSubsetString(subset)
    assert atlas.setFilenameExpression(expression)[0]
    out = tmp_path / 'out'
    out.mkdir()
    (out / 'kept.txt').write_text('kept')
    result, error = export_atlas(atlas, kind, out)
    assert result == E.FileError
    assert os.listdir(out) == ['kept.txt']
    assert 'nothing was written' in error
    # every feature that shares its file with another is named, with its page name
    counties = counties_ogr(subset)
    key = {'name': lambda n: n, "'same'": lambda n: 'same', 'substr(name, 1, 1)': lambda n: n[:1]}[expression]
    shared = {}
    for name in counties.values():
        shared.setdefault(key(name), []).append(name)
    repeated = {k: v for k, v in shared.items() if len(v) > 1}
    assert repeated
    listed = [g for g in repeated if '%s.%s for ' % (g, kind) in error]
    assert len(listed) == min(10, len(repeated))
    if len(repeated) > 10:
        assert 'and %d more file names' % (len(repeated) - 10) in error
    for group in listed:
        if len(repeated[group]) <= 10:
            for name in repeated[group]:
                assert '(%s)' % name in error
        else:
            assert 'and %d more features' % (len(repeated[group]) - 10) in error
    # nothing moved: the atlas is where it was, and its rendering ended
    assert not atlas.layout().reportContext().feature().isValid()


def test_distinct_file_names_give_every_county_its_file(counties_atlas, tmp_path):
    """The repeating names made unique by the county's id: one image per county, each its own
    picture of the counties around it."""
    atlas = counties_atlas
    assert atlas.setFilenameExpression("name || '_' || id")[0]
    result, error = export_atlas(atlas, 'png', tmp_path)
    assert (result, error) == (E.Success, '')
    counties = counties_ogr(CAROLINAS)
    assert sorted(os.listdir(tmp_path)) == sorted('%s_%s.png' % (n, i) for i, n in counties.items())
    pictures = set()
    for name in sorted(os.listdir(tmp_path)):
        image = QImage(str(tmp_path / name))
        red = sum(image.pixelColor(x, y) == QColor(200, 60, 60) for x in range(image.width()) for y in range(image.height()))
        assert red > 50, name  # the county drawn (Dare is mostly sea)
        pictures.add(bytes(image.constBits().asarray(image.sizeInBytes())))
    assert len(pictures) == len(counties)


@pytest.mark.parametrize('kind', ['pdf', 'png'])
def test_names_of_one_file_on_a_file_system_ignoring_case(atlas_layout, coverage, tmp_path, kind):
    """'North' and 'NORTH' are two names of one file on exFAT: the second feature is refused and
    the first one's file stays; elsewhere each has its own file."""
    import fsmounts
    atlas = atlas_layout.atlas()
    assert atlas.setFilenameExpression("CASE WHEN name = 'south' THEN 'NORTH' ELSE name END")[0]
    atlas.setPageNameExpression('name')

    def run(folder):
        if kind == 'pdf':
            return E.exportToPdfs(atlas, str(folder), E.PdfExportSettings())
        settings = E.ImageExportSettings()
        settings.dpi = 25.4
        return E.exportToImage(atlas, str(folder), 'png', settings)

    assert run(tmp_path) == (E.Success, '')
    assert sorted(os.listdir(tmp_path)) == sorted(['north.' + kind, 'NORTH.' + kind, 'east.' + kind, 'west.' + kind])
    with fsmounts.mount('exfat', str(tmp_path / 'stick')) as stick:
        result, error = run(stick)
        assert result == E.FileError
        assert 'feature 1 (north) and feature 2 (south)' in error.lower() and 'overwrote' in error
        assert os.listdir(stick) == ['north.' + kind]
        if kind == 'png':
            # the file is the first feature's
            assert QImage(os.path.join(stick, 'north.png')).pixelColor(30, 30) == QColor('#ff0000')
        else:
            assert pdf_pages(os.path.join(stick, 'north.pdf')) == 1


def test_atlas_subclass_naming_its_files_its_own_way(atlas_layout, coverage, tmp_path):
    """A Python atlas whose filePath makes every name unique is not refused for its expression's
    repeating names; one that repeats a file is stopped before it overwrites it."""

    class Numbered(VlmLayoutAtlas):
        def filePath(self, baseFilePath, extension):
            return os.path.join(baseFilePath, 'page%d%s' % (self.currentFeatureNumber(), extension))

    class Repeating(VlmLayoutAtlas):
        def filePath(self, baseFilePath, extension):
            return os.path.join(baseFilePath, 'page%s' % extension)

    settings = E.ImageExportSettings()
    settings.dpi = 25.4
    for cls, expected in ((Numbered, E.Success), (Repeating, E.FileError)):
        atlas = cls(atlas_layout)
        atlas.setCoverageLayer(coverage)
        atlas.setEnabled(True)
        assert atlas.setFilenameExpression("'same'")[0]
        out = tmp_path / cls.__name__
        out.mkdir()
        result, error = E.exportToImage(atlas, str(out), 'png', settings)
        assert result == expected, error
        if expected == E.Success:
            assert sorted(os.listdir(out)) == ['page%d.png' % i for i in range(len(ROWS))]
        else:
            assert 'feature 1 and feature 2' in error.lower()
            assert os.listdir(out) == ['page.png']
