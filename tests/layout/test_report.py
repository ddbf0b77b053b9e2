"""Reports and their sections: the section tree and its ownership, layout and field-group
sections iterating over the features of a layer, reports exported one file per step through the
layout exporter, Python section subclasses, and reports stored in project files."""

import gc

import pytest
from PyQt5 import sip
from PyQt5.QtGui import QColor, QIcon, QImage
from PyQt5.QtXml import QDomDocument

from velm._core import (VlmAbstractReportSection, VlmFeature, VlmGeometry, VlmLayout,
                        VlmLayoutExporter, VlmLayoutItem, VlmLayoutSize, VlmMasterLayoutInterface,
                        VlmReadWriteContext, VlmReport, VlmReportSectionContext,
                        VlmReportSectionFieldGroup, VlmReportSectionLayout, VlmVectorLayer)

from conftest import add_box

E = VlmLayoutExporter

# name, region, colour: two regions, 'a' with two places and 'b' with one
ROWS = [('p3', 'b', '#0000ff'), ('p1', 'a', '#ff0000'), ('p2', 'a', '#00ff00')]


@pytest.fixture
def places(project):
    layer = VlmVectorLayer('Point?crs=epsg:3857&field=name:string&field=region:string&field=color:string',
                           'places', 'memory')
    features = []
    for i, row in enumerate(ROWS):
        f = VlmFeature(layer.fields())
        f.setAttributes(list(row))
        f.setGeometry(VlmGeometry.fromWkt('POINT(%d 0)' % i))
        features.append(f)
    assert layer.dataProvider().addFeatures(features)[0]
    project.addMapLayer(layer)
    return layer


class FeatureColorItem(VlmLayoutItem):
    """Fills its rectangle with the 'color' attribute of the layout's current report feature."""

    def __init__(self, layout):
        super().__init__(layout)

    def type(self):
        return 65640 + 77

    def draw(self, context):
        feature = self.layout().reportContext().feature()
        idx = feature.fieldNameIndex('color')
        color = QColor(feature.attribute(idx)) if idx >= 0 else QColor('#000000')
        painter = context.renderContext().painter()
        scale = context.renderContext().scaleFactor()
        size = self.rect()
        painter.fillRect(0, 0, int(size.width() * scale), int(size.height() * scale), color)


def small_layout(project, name=''):
    layout = VlmLayout(project)
    layout.initializeDefaults()
    layout.setName(name)
    return layout


def color_layout(project):
    layout = small_layout(project, 'body')
    item = FeatureColorItem(layout)
    item.attemptResize(VlmLayoutSize(40, 40))
    layout.addLayoutItem(item)
    return layout


def box_layout(project, color, name=''):
    layout = small_layout(project, name)
    box = add_box(layout, 0, 0, 40, 40, 'box')
    box.color = QColor(color)
    return layout


def steps(section):
    """The layouts a section iterates over, with the current feature's name where one is set."""
    out = []
    assert section.beginRender()
    while section.next():
        layout = section.layout()
        feature = layout.reportContext().feature()
        idx = feature.fieldNameIndex('name')
        out.append((layout.name(), feature.attribute(idx) if idx >= 0 else None))
    section.endRender()
    return out


# ---- the section tree

def test_abstract_section_refused_and_defaults():
    with pytest.raises(TypeError):
        VlmAbstractReportSection()
    for section, kind in ((VlmReportSectionLayout(), 'SectionLayout'),
                          (VlmReportSectionFieldGroup(), 'SectionFieldGroup')):
        assert section.type() == kind
        assert section.count() == -1
        assert VlmAbstractReportSection.count(section) == -1
        assert section.childCount() == 0
        assert section.header() is None and section.footer() is None
    empty = VlmReportSectionLayout()
    assert empty.nextBody() == (None, True)      # one body step, without a body layout
    assert empty.nextBody() == (None, False)
    group = VlmReportSectionFieldGroup()
    group.setField('name')
    assert group.field() == 'name'
    group.setHeaderVisibility(VlmReportSectionFieldGroup.AlwaysInclude)
    assert group.headerVisibility() == VlmReportSectionFieldGroup.AlwaysInclude == 1
    group.setSortAscending(False)
    assert not group.sortAscending()


def test_children_are_kept_typed_and_checked(project):
    report = VlmReport(project)
    child = VlmReportSectionFieldGroup()
    report.appendChild(child)
    other = VlmReportSectionLayout(report)   # a parent given at construction does not take it
    assert report.childCount() == 1
    report.insertChild(0, other)
    del child, other
    gc.collect()
    kinds = [type(s).__name__ for s in report.childSections()]
    assert kinds == ['VlmReportSectionLayout', 'VlmReportSectionFieldGroup']
    assert report.childSection(1).row() == 1
    assert report.childSection(1).parentSection() is report
    assert report.childSection(1).project() is project
    with pytest.raises(IndexError):
        report.childSection(2)
    with pytest.raises(IndexError):
        report.removeChildAt(-1)
    # a section that a report holds already cannot be handed to another
    with pytest.raises(ValueError):
        VlmReport(project).appendChild(report.childSection(0))
    with pytest.raises(ValueError):
        report.appendChild(report.childSection(0))
    # a section cannot become its own child or a child of its descendants
    outer, inner = VlmReportSectionLayout(), VlmReportSectionLayout()
    outer.appendChild(inner)
    for parent, child in ((outer, outer), (outer.childSection(0), outer)):
        with pytest.raises(ValueError):
            parent.appendChild(child)
        with pytest.raises(ValueError):
            parent.insertChild(0, child)
    first, second = report.childSections()
    report.removeChildAt(0)
    assert [type(s).__name__ for s in report.childSections()] == ['VlmReportSectionFieldGroup']
    assert sip.isdeleted(first)
    report.removeChild(second)
    assert report.childCount() == 0 and sip.isdeleted(second)


def test_removed_report_is_detached(project):
    report = VlmReport(project)
    report.setName('gone')
    manager = project.layoutManager()
    assert manager.addLayout(report)
    assert manager.removeLayout(report)
    assert sip.isdeleted(report)


def test_layouts_belong_to_the_section(project):
    section = VlmReportSectionLayout()
    body = small_layout(project, 'first')
    section.setBody(body)
    del body
    gc.collect()
    assert section.body().name() == 'first'
    section.setBody(section.body())          # the same body again keeps it
    assert section.body().name() == 'first'
    old = section.body()
    section.setBody(small_layout(project, 'second'))
    assert sip.isdeleted(old)
    assert section.body().name() == 'second'
    # a layout owned by another section is refused
    with pytest.raises(ValueError):
        VlmReportSectionLayout().setHeader(section.body())


def test_context_values(places):
    ctx = VlmReportSectionContext()
    assert ctx.currentLayer is None and ctx.fieldFilters == {}
    ctx.fieldFilters = {'a': 1}
    assert ctx.fieldFilters == {'a': 1}
    ctx.currentLayer = places
    assert ctx.currentLayer is places
    copy = VlmReportSectionContext(ctx)
    assert copy.fieldFilters == {'a': 1}
    with pytest.raises(TypeError):
        ctx.fieldFilters = None
    feature = VlmReportSectionContext().feature   # keeps its context alive
    gc.collect()
    assert feature.id() == 0
    section = VlmReportSectionLayout()
    section.setContext(ctx)
    assert section.context().fieldFilters == {'a': 1}


def test_field_group_layer_is_weak(project):
    group = VlmReportSectionFieldGroup()
    layer = VlmVectorLayer('Point?crs=epsg:4326', 'gone', 'memory')
    group.setLayer(layer)
    assert group.layer() is layer
    group.setLayer(None)
    assert group.layer() is None
    group.setLayer(layer)
    del layer
    gc.collect()
    assert group.layer() is None


# ---- iteration

def test_report_runs_header_groups_and_footer(project, places):
    report = VlmReport(project)
    report.setHeaderEnabled(True)
    report.setHeader(small_layout(project, 'report header'))
    report.setFooterEnabled(True)
    report.setFooter(small_layout(project, 'report footer'))

    regions = VlmReportSectionFieldGroup()
    regions.setLayer(places)
    regions.setField('region')
    regions.setBody(small_layout(project, 'region'))
    regions.setHeaderEnabled(True)
    regions.setHeader(small_layout(project, 'regions header'))
    report.appendChild(regions)

    # within a region, the places of that region sorted by name descending
    names = VlmReportSectionFieldGroup()
    names.setLayer(places)
    names.setField('name')
    names.setSortAscending(False)
    names.setBody(small_layout(project, 'place'))
    regions.appendChild(names)

    closing = VlmReportSectionLayout()
    closing.setBody(small_layout(project, 'closing'))
    report.appendChild(closing)

    assert steps(report) == [
        ('report header', None),
        ('regions header', None),
        ('region', 'p1'), ('region', 'p2'),
        ('place', 'p2'), ('place', 'p1'),
        ('region', 'p3'),
        ('place', 'p3'),
        ('closing', None),
        ('report footer', None),
    ]
    # a second run gives the same steps
    assert len(steps(report)) == 10


@pytest.mark.parametrize('visibility, expected', [
    (VlmReportSectionFieldGroup.IncludeWhenFeaturesFound, []),
    (VlmReportSectionFieldGroup.AlwaysInclude, ['header', 'footer']),
])
def test_field_group_visibility_without_features(project, visibility, expected):
    empty = VlmVectorLayer('Point?crs=epsg:4326&field=name:string', 'empty', 'memory')
    group = VlmReportSectionFieldGroup()
    group.setLayer(empty)
    group.setField('name')
    group.setHeaderEnabled(True)
    group.setHeader(small_layout(project, 'header'))
    group.setFooterEnabled(True)
    group.setFooter(small_layout(project, 'footer'))
    group.setHeaderVisibility(visibility)
    group.setFooterVisibility(visibility)
    assert [name for name, _ in steps(group)] == expected


def test_report_exports_one_image_per_step(project, places, tmp_path):
    report = VlmReport(project)
    report.setHeaderEnabled(True)
    report.setHeader(box_layout(project, '#ffff00', 'header'))
    group = VlmReportSectionFieldGroup()
    group.setLayer(places)
    group.setField('name')
    group.setBody(color_layout(project))
    report.appendChild(group)

    settings = E.ImageExportSettings()
    settings.dpi = 25.4
    result, error = E.exportToImage(report, str(tmp_path / 'report'), 'png', settings)
    assert result == E.Success, error
    files = sorted(p.name for p in tmp_path.glob('*.png'))
    assert files == ['report_0001.png', 'report_0002.png', 'report_0003.png', 'report_0004.png']
    colors = [QImage(str(tmp_path / f)).pixelColor(20, 20).name() for f in files]
    # header, then the places sorted by name: p1 red, p2 green, p3 blue
    assert colors == ['#ffff00', '#ff0000', '#00ff00', '#0000ff']


# ---- Python subclasses

class PySection(VlmAbstractReportSection):
    """A section written in Python: its body layouts come from a list."""

    def __init__(self, layouts, parent=None):
        super().__init__(parent)
        self.layouts = layouts
        self.index = 0

    def type(self):
        return 'PySection'

    def description(self):
        return 'python'

    def icon(self):
        return QIcon()

    def clone(self):
        return PySection(self.layouts)

    def reset(self):
        self.index = 0

    def nextBody(self):
        if self.index >= len(self.layouts):
            return None, False
        self.index += 1
        return self.layouts[self.index - 1], True


def test_python_section_in_report(project):
    bodies = [small_layout(project, 'one'), small_layout(project, 'two')]
    section = PySection(bodies)
    assert VlmAbstractReportSection.count(section) == -1
    assert VlmAbstractReportSection.nextBody(section) == (None, False)
    report = VlmReport(project)
    report.appendChild(section)
    del section
    gc.collect()
    assert [name for name, _ in steps(report)] == ['one', 'two']
    with pytest.raises(TypeError):
        VlmAbstractReportSection.clone(report.childSection(0))


def test_failing_next_body_yields_nothing(project, excepthook):
    class Broken(PySection):
        def nextBody(self):
            raise RuntimeError('broken')

    report = VlmReport(project)
    report.appendChild(Broken([]))
    report.setFooterEnabled(True)
    report.setFooter(small_layout(project, 'footer'))
    assert [name for name, _ in steps(report)] == ['footer']
    assert excepthook and excepthook[0][0] is RuntimeError


def test_report_master_interface(project, excepthook):
    report = VlmReport(project)
    assert report.type() == 'SectionReport'
    assert report.description() == 'Report'
    assert report.layoutType() == VlmMasterLayoutInterface.Report
    assert report.layoutProject() is project
    assert report.count() == -1 and report.nextBody() == (None, False)
    seen = []
    report.nameChanged.connect(seen.append)
    report.setName('r1')
    assert report.name() == 'r1' and seen == ['r1']
    report.appendChild(VlmReportSectionLayout())
    copy = report.clone()
    assert type(copy) is VlmReport and copy is not report
    assert copy.name() == 'r1' and copy.childCount() == 1

    class Named(VlmReport):
        def name(self):
            return 'python name'

    named = Named(project)
    manager = project.layoutManager()
    assert manager.addLayout(named)
    # the library asks the Python name through the master interface
    assert manager.layoutByName('python name') is named
    del named
    gc.collect()
    assert manager.layoutByName('python name').name() == 'python name'


# ---- storage

def test_report_xml_round_trip(project, places):
    report = VlmReport(project)
    report.setName('stored')
    report.setHeaderEnabled(True)
    report.setHeader(small_layout(project, 'h'))
    group = VlmReportSectionFieldGroup()
    group.setLayer(places)
    group.setField('region')
    group.setSortAscending(False)
    group.setFooterVisibility(VlmReportSectionFieldGroup.AlwaysInclude)
    group.setBody(small_layout(project, 'b'))
    group.appendChild(VlmReportSectionLayout())
    report.appendChild(group)

    doc = QDomDocument()
    element = report.writeLayoutXml(doc, VlmReadWriteContext())
    assert element.tagName() == 'Report'
    back = VlmReport(project)
    assert back.readLayoutXml(element, doc, VlmReadWriteContext())
    assert back.name() == 'stored' and back.headerEnabled() and back.header().name() == 'h'
    g = back.childSection(0)
    assert isinstance(g, VlmReportSectionFieldGroup)
    assert (g.layer() is places, g.field(), g.sortAscending(), g.footerVisibility(), g.body().name()) == \
        (True, 'region', False, VlmReportSectionFieldGroup.AlwaysInclude, 'b')
    assert isinstance(g.childSection(0), VlmReportSectionLayout)


def test_reports_travel_in_project_files(run_script, tmp_path):
    path = tmp_path / 'report.vlm'
    gpkg = tmp_path / 'places.gpkg'
    from osgeo import ogr, osr
    ds = ogr.GetDriverByName('GPKG').CreateDataSource(str(gpkg))
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(3857)
    lyr = ds.CreateLayer('places', srs, ogr.wkbPoint)
    for name in ('name', 'color'):
        lyr.CreateField(ogr.FieldDefn(name, ogr.OFTString))
    for i, (name, _, color) in enumerate(ROWS):
        f = ogr.Feature(lyr.GetLayerDefn())
        f.SetField('name', name)
        f.SetField('color', color)
        f.SetGeometry(ogr.CreateGeometryFromWkt('POINT(%d 0)' % i))
        lyr.CreateFeature(f)
    ds = None

    out = run_script('''
        from PyQt5.QtWidgets import QApplication
        from PyQt5.QtGui import QColor
        app = QApplication([])
        from velm._core import *
        from conftest import BoxMetadata, add_box
        VlmApplication.layoutItemRegistry().addLayoutItemType(BoxMetadata())
        project = VlmProject()
        layer = VlmVectorLayer(%r + '|layername=places', 'places', 'ogr')
        assert layer.isValid()
        project.addMapLayer(layer)
        report = VlmReport(project)
        report.setName('places report')
        group = VlmReportSectionFieldGroup()
        group.setLayer(layer)
        group.setField('name')
        body = VlmLayout(project)
        body.initializeDefaults()
        add_box(body, 0, 0, 40, 40, 'box').color = QColor('#00ffff')
        group.setBody(body)
        report.appendChild(group)
        assert project.layoutManager().addLayout(report)
        assert project.write(%r)
        print('written')
    ''' % (str(gpkg), str(path)))
    assert 'written' in out

    out = run_script('''
        from PyQt5.QtWidgets import QApplication
        app = QApplication([])
        from velm._core import *
        from conftest import BoxMetadata
        VlmApplication.layoutItemRegistry().addLayoutItemType(BoxMetadata())
        project = VlmProject()
        assert project.read(%r)
        report = project.layoutManager().layoutByName('places report')
        print(type(report).__name__, report.childCount(), type(report.childSection(0)).__name__)
        group = report.childSection(0)
        print(group.layer().name(), group.field())
        settings = VlmLayoutExporter.ImageExportSettings()
        settings.dpi = 25.4
        result, error = VlmLayoutExporter.exportToImage(report, %r, 'png', settings)
        print(result == VlmLayoutExporter.Success, error)
    ''' % (str(path), str(tmp_path / 'out')))
    lines = out.splitlines()
    assert lines[0] == 'VlmReport 1 VlmReportSectionFieldGroup'
    assert lines[1] == 'places name'
    assert lines[2].startswith('True')
    files = sorted(tmp_path.glob('out_*.png'))
    assert len(files) == 3
    assert {QImage(str(f)).pixelColor(20, 20).name() for f in files} == {'#00ffff'}
