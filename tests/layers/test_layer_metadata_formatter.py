"""The layer metadata formatter's HTML sections, read back with an HTML parser."""

from html.parser import HTMLParser

import pytest

from velm._core import VlmAbstractMetadataBase, VlmLayerMetadata, VlmLayerMetadataFormatter, VlmProjectMetadata

from metadata_samples import full_layer_metadata

SECTIONS = ['accessSectionHtml', 'contactsSectionHtml', 'extentSectionHtml', 'historySectionHtml',
            'identificationSectionHtml', 'linksSectionHtml']


class Tables(HTMLParser):
    """Collects the tables of an HTML text: their rows of cell texts, links and tag balance."""

    VOID = {'br', 'meta', 'img', 'hr', 'input', 'link'}

    def __init__(self, html):
        super().__init__(convert_charrefs=True)
        self.tables, self.links, self.stack = [], [], []
        self.row = self.cell = None
        self.feed(html)
        self.close()

    def handle_starttag(self, tag, attrs):
        if tag not in self.VOID:
            self.stack.append(tag)
        if tag == 'table':
            self.tables.append([])
        elif tag == 'tr':
            self.row = []
        elif tag in ('td', 'th'):
            self.cell = []
        elif tag == 'a':
            self.links.append(dict(attrs).get('href'))

    def handle_endtag(self, tag):
        assert self.stack and self.stack.pop() == tag, 'unbalanced </%s>' % tag
        if tag in ('td', 'th'):
            self.row.append(''.join(self.cell).strip())
            self.cell = None
        elif tag == 'tr':
            self.tables[-1].append(self.row)

    def handle_data(self, data):
        if self.cell is not None:
            self.cell.append(data)

    def rows(self):
        assert len(self.tables) == 1 and not self.stack
        return {r[0]: r[1] for r in self.tables[0] if len(r) == 2}


@pytest.fixture
def formatter():
    return VlmLayerMetadataFormatter(full_layer_metadata())


@pytest.mark.parametrize('section', SECTIONS)
def test_every_section_is_one_balanced_table(formatter, section):
    html = getattr(formatter, section)()
    parsed = Tables(html)
    assert len(parsed.tables) == 1 and parsed.tables[0] and not parsed.stack


def test_identification_section_shows_escaped_fields(formatter):
    html = formatter.identificationSectionHtml()
    assert '<lakes>' not in html
    rows = Tables(html).rows()
    assert rows['Identifier'] == 'id-1' and rows['Parent Identifier'] == 'parent-1'
    assert rows['Title'] == 'Rivers & <lakes>' and rows['Language'] == 'ENG'
    assert rows['Categories'] == 'inlandWaters'
    assert 'places: Loire, Rh\u00f4ne' in rows['Keywords']


def test_access_extent_history_sections(formatter):
    access = Tables(formatter.accessSectionHtml()).rows()
    assert access['Fees'] == 'none'
    assert 'CC-BY-4.0' in access['Licenses'] and 'ODbL' in access['Licenses']
    assert '(c) Hydro' in access['Rights'] and 'use: no commercial use' in access['Constraints']

    extent = Tables(formatter.extentSectionHtml()).rows()
    assert extent['CRS'].startswith('EPSG:2154')
    assert 'EPSG:4326' in extent['Spatial Extent'] and '48.0000001' in extent['Spatial Extent']
    assert '2001-02-03T04:05:06' in extent['Temporal Extent'] and 'Instant' in extent['Temporal Extent']
    hidden = Tables(formatter.extentSectionHtml(False)).rows()
    assert 'Spatial Extent' not in hidden and 'Temporal Extent' in hidden
    assert formatter.extentSectionHtml() == formatter.extentSectionHtml(True) \
        == formatter.extentSectionHtml(showSpatialExtent=True)

    history = Tables(formatter.historySectionHtml()).tables[0]
    assert history == [['1', 'created'], ['2', 'reprojected']]


def test_contacts_and_links_sections(formatter):
    contacts = Tables(formatter.contactsSectionHtml())
    cells = [c for row in contacts.tables[0] for c in row]
    assert 'Ann' in cells and 'Bob' in cells and 'Hydro' in cells and 'custodian' in cells
    assert 'mailto:ann@example.org' in contacts.links

    links = Tables(formatter.linksSectionHtml())
    table = links.tables[0]
    assert table[0][:3] == ['Name', 'Type', 'URL']
    assert table[1] == ['portal', 'WWW:LINK', 'https://example.org/rivers?a=1&b=2', 'The portal', 'html',
                        'text/html', '42']
    assert links.links == ['https://example.org/rivers?a=1&b=2', 'http://example.org/wms']


def test_hostile_texts_stay_text():
    m = VlmLayerMetadata()
    m.setTitle('<script>alert(1)</script>')
    m.setLinks([VlmAbstractMetadataBase.Link('x', 'y', 'javascript:alert(1)'),
                VlmAbstractMetadataBase.Link('q', 'y', 'http://a/"onmouseover="alert(1)')])
    f = VlmLayerMetadataFormatter(m)
    assert '<script>' not in f.identificationSectionHtml()
    links = Tables(f.linksSectionHtml())
    # no link for a script URL; the quote cannot leave the attribute
    assert links.links == ['http://a/"onmouseover="alert(1)']
    assert links.tables[0][1][2] == 'javascript:alert(1)'


def test_empty_metadata_sections_are_tables():
    f = VlmLayerMetadataFormatter(VlmLayerMetadata())
    for section in SECTIONS:
        assert len(Tables(getattr(f, section)()).tables) == 1


def test_formatter_keeps_its_own_copy():
    m = full_layer_metadata()
    f = VlmLayerMetadataFormatter(metadata=m)
    before = f.identificationSectionHtml()
    m.setTitle('changed')
    assert f.identificationSectionHtml() == before
    g = VlmLayerMetadataFormatter(f)
    del f
    assert g.identificationSectionHtml() == before


@pytest.mark.parametrize('args', [(), (None,), (VlmProjectMetadata(),)])
def test_bad_constructor_arguments(args):
    with pytest.raises(TypeError):
        VlmLayerMetadataFormatter(*args)
