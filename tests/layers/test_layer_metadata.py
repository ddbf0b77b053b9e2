"""Layer metadata: its fields, extents and XML round trip; project metadata."""

import datetime
import os
import subprocess
import sys
import textwrap

import pytest
from PyQt5.QtCore import QDate, QDateTime, QTime, Qt
from PyQt5.QtXml import QDomDocument

from velm._core import (VlmBox3d, VlmCoordinateReferenceSystem, VlmDateTimeRange, VlmLayerMetadata,
                        VlmProjectMetadata, VlmVectorLayer)

from metadata_samples import full_layer_metadata, full_project_metadata

HERE = os.path.dirname(os.path.abspath(__file__))


def write_xml(m):
    doc = QDomDocument()
    root = doc.createElement('resourceMetadata')
    doc.appendChild(root)
    assert m.writeMetadataXml(root, doc)
    return doc


def test_defaults():
    m = VlmLayerMetadata()
    assert m.fees() == '' and m.encoding() == '' and m.constraints() == []
    assert m.rights() == [] and m.licenses() == [] and not m.crs().isValid()
    assert m.extent().spatialExtents() == [] and m.extent().temporalExtents() == []
    s = VlmLayerMetadata.SpatialExtent()
    assert not s.extentCrs.isValid()
    b = s.bounds
    assert [b.xMinimum(), b.yMinimum(), b.zMinimum(), b.xMaximum(), b.yMaximum(), b.zMaximum()] == [0] * 6
    p = VlmProjectMetadata()
    assert p.author() == '' and p.creationDateTime().isNull() and p.title() == ''


def test_constraint_constructor_order():
    c = VlmLayerMetadata.Constraint('c', 't')
    assert (c.constraint, c.type) == ('c', 't')
    c = VlmLayerMetadata.Constraint(type='t')
    assert (c.constraint, c.type) == ('', 't')


def test_extent_is_a_view_and_its_copies_are_independent():
    m = VlmLayerMetadata()
    s = VlmLayerMetadata.SpatialExtent()
    s.bounds = VlmBox3d(1, 2, 3, 4, 5, 6)
    m.extent().setSpatialExtents([s])
    assert m.extent().spatialExtents() == [s]
    x = VlmLayerMetadata.Extent(m.extent())
    x.setSpatialExtents([])
    assert len(m.extent().spatialExtents()) == 1
    # the view keeps its metadata alive
    e = VlmLayerMetadata().extent()
    e.setSpatialExtents([s])
    assert e.spatialExtents() == [s]


def test_spatial_extent_members():
    s = VlmLayerMetadata.SpatialExtent()
    box = VlmBox3d(1, 2, 3, 4, 5, 6)
    s.bounds = box
    box.setXMinimum(-100)
    assert s.bounds.xMinimum() == 1
    # the attribute is the member itself: changes through it reach the spatial extent
    s.bounds.setXMaximum(40)
    assert s.bounds.xMaximum() == 40
    s.extentCrs = VlmCoordinateReferenceSystem('EPSG:4326')
    assert s.extentCrs.authid() == 'EPSG:4326'
    with pytest.raises(TypeError):
        s.bounds = None
    with pytest.raises(TypeError):
        s.extentCrs = None
    # the member wrappers stay usable while only they hold the spatial extent
    bounds = VlmLayerMetadata.SpatialExtent().bounds
    assert bounds.xMaximum() == 0


def test_equality_clone_and_copies():
    m = full_layer_metadata()
    c = m.clone()
    assert type(c) is VlmLayerMetadata and c == m and VlmLayerMetadata(m) == m
    c.setFees('other')
    assert c != m and m.fees() == 'none'
    assert not (m == VlmProjectMetadata())
    assert m != VlmProjectMetadata()
    # equals compares the common fields only
    assert c.equals(m)

    p = full_project_metadata()
    q = p.clone()
    assert type(q) is VlmProjectMetadata and q == p and VlmProjectMetadata(p) == p
    q.setAuthor('Bob')
    assert p.author() == 'Ann' and q != p


def test_project_creation_date_time_conversions():
    p = VlmProjectMetadata()
    p.setCreationDateTime(datetime.datetime(2019, 1, 2, 3, 4, 5))
    assert p.creationDateTime() == QDateTime(QDate(2019, 1, 2), QTime(3, 4, 5))
    p.setCreationDateTime(QDateTime(QDate(2020, 1, 1), QTime(0, 0)))
    assert p.creationDateTime().date() == QDate(2020, 1, 1)
    with pytest.raises(TypeError):
        p.setCreationDateTime(None)


def test_layer_metadata_xml_holds_every_field():
    m = full_layer_metadata()
    doc = write_xml(m)
    # read the written document back with QtXml alone
    text = doc.toString()
    check = QDomDocument()
    assert check.setContent(text)[0]
    root = check.documentElement()

    def texts(tag):
        out = []
        e = root.firstChildElement(tag)
        while not e.isNull():
            out.append(e.text())
            e = e.nextSiblingElement(tag)
        return out

    assert texts('identifier') == ['id-1'] and texts('parentidentifier') == ['parent-1']
    assert texts('title') == ['Rivers & <lakes>'] and texts('language') == ['ENG']
    assert texts('history') == ['created', 'reprojected']
    assert texts('rights') == ['(c) Hydro', 'attribution required']
    assert texts('license') == ['CC-BY-4.0', 'ODbL'] and texts('fees') == ['none']
    assert texts('encoding') == ['UTF-8'] and texts('constraints') == ['no commercial use', 'public']
    assert root.firstChildElement('constraints').attribute('type') == 'use'
    contact = root.firstChildElement('contact')
    assert contact.firstChildElement('email').text() == 'ann@example.org'
    assert contact.firstChildElement('contactAddress').firstChildElement('postalcode').text() == '37000'
    link = root.firstChildElement('links').firstChildElement('link')
    assert link.attribute('url') == 'https://example.org/rivers?a=1&b=2' and link.attribute('size') == '42'
    assert 'EPSG:2154' in root.firstChildElement('crs').text()
    spatial = root.firstChildElement('extent').firstChildElement('spatial')
    assert float(spatial.attribute('maxy')) == 48.0000001 and float(spatial.attribute('minz')) == -10
    period = root.firstChildElement('extent').firstChildElement('temporal').firstChildElement('period')
    assert period.firstChildElement('start').text().startswith('2001-02-03T04:05:06.789')
    assert period.attribute('includeEnd') == '0'

    # and read it back into metadata: every field survives
    back = VlmLayerMetadata()
    assert back.readMetadataXml(root)
    assert back == m
    assert back.extent().temporalExtents()[0].includeEnd() is False
    assert back.extent().temporalExtents()[2].end().isNull()
    assert back.contacts()[0].addresses[1].city == 'Blois'


def test_reading_replaces_previous_content_and_fails_on_a_null_element():
    m = full_layer_metadata()
    doc = QDomDocument()
    root = doc.createElement('resourceMetadata')
    doc.appendChild(root)
    assert m.readMetadataXml(root)
    assert m == VlmLayerMetadata()
    assert m.readMetadataXml(doc.createElement('x').firstChildElement('none')) is False
    assert m.writeMetadataXml(QDomDocument().documentElement(), doc) is False


def test_project_metadata_round_trip():
    p = full_project_metadata()
    doc = write_xml(p)
    assert doc.documentElement().firstChildElement('author').text() == 'Ann'
    back = VlmProjectMetadata()
    assert back.readMetadataXml(doc.documentElement())
    assert back == p and back.creationDateTime() == p.creationDateTime()


def test_round_trip_through_a_new_process(tmp_path):
    m = full_layer_metadata()
    path = tmp_path / 'meta.xml'
    path.write_text(write_xml(m).toString())
    script = textwrap.dedent('''
        import sys
        from PyQt5.QtXml import QDomDocument
        from velm._core import VlmLayerMetadata
        sys.path.insert(0, sys.argv[2])
        from metadata_samples import full_layer_metadata
        doc = QDomDocument()
        with open(sys.argv[1], encoding='utf-8') as f:
            assert doc.setContent(f.read())[0]
        m = VlmLayerMetadata()
        assert m.readMetadataXml(doc.documentElement())
        print(m == full_layer_metadata(), m.crs().authid(), len(m.extent().spatialExtents()))
    ''')
    out = subprocess.run([sys.executable, '-c', script, str(path), HERE], capture_output=True, text=True,
                         check=True).stdout.split()
    assert out == ['True', 'EPSG:2154', '2']


def test_layer_custom_properties_round_trip():
    layer = VlmVectorLayer('Point?crs=epsg:4326', 'pts', 'memory')
    m = full_layer_metadata()
    m.saveToLayer(layer)
    back = VlmLayerMetadata()
    back.readFromLayer(layer)
    assert back == m
    # a null layer is ignored
    back.readFromLayer(None)
    m.saveToLayer(None)
    assert back == m
