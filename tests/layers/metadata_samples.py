"""Builders of fully populated metadata objects shared by the metadata tests."""

from PyQt5.QtCore import QDateTime, QDate, QTime, Qt

from velm._core import (VlmAbstractMetadataBase, VlmBox3d, VlmCoordinateReferenceSystem,
                        VlmDateTimeRange, VlmLayerMetadata, VlmProjectMetadata)


def fill_common(m):
    m.setIdentifier('id-1')
    m.setParentIdentifier('parent-1')
    m.setLanguage('ENG')
    m.setType('dataset')
    m.setTitle('Rivers & <lakes>')
    m.setAbstract('Line one\nline two with "quotes" and \u00e9')
    m.setHistory(['created', 'reprojected'])
    m.setKeywords({'gmd:topicCategory': ['inlandWaters'], 'places': ['Loire', 'Rh\u00f4ne']})
    address = VlmAbstractMetadataBase.Address('postal', '1 Rue X', 'Tours', 'Centre', '37000', 'FR')
    contact = VlmAbstractMetadataBase.Contact('Ann')
    contact.organization = 'Hydro'
    contact.position = 'Curator'
    contact.voice = '+33 1'
    contact.fax = '+33 2'
    contact.email = 'ann@example.org'
    contact.role = 'custodian'
    contact.addresses = [address, VlmAbstractMetadataBase.Address(city='Blois')]
    m.setContacts([contact, VlmAbstractMetadataBase.Contact('Bob')])
    link = VlmAbstractMetadataBase.Link('portal', 'WWW:LINK', 'https://example.org/rivers?a=1&b=2')
    link.description = 'The portal'
    link.format = 'html'
    link.mimeType = 'text/html'
    link.size = '42'
    m.setLinks([link, VlmAbstractMetadataBase.Link('wms', 'OGC:WMS', 'http://example.org/wms')])
    return m


def full_layer_metadata():
    m = fill_common(VlmLayerMetadata())
    m.setFees('none')
    m.setConstraints([VlmLayerMetadata.Constraint('no commercial use', 'use'),
                      VlmLayerMetadata.Constraint('public', 'access')])
    m.setRights(['(c) Hydro', 'attribution required'])
    m.setLicenses(['CC-BY-4.0', 'ODbL'])
    m.setEncoding('UTF-8')
    m.setCrs(VlmCoordinateReferenceSystem('EPSG:2154'))
    s1 = VlmLayerMetadata.SpatialExtent()
    s1.extentCrs = VlmCoordinateReferenceSystem('EPSG:4326')
    s1.bounds = VlmBox3d(-1.5, 46.25, -10, 4.125, 48.0000001, 2500.5)
    s2 = VlmLayerMetadata.SpatialExtent()
    s2.extentCrs = VlmCoordinateReferenceSystem('EPSG:2154')
    s2.bounds = VlmBox3d(100000, 6500000, 0, 700000, 7000000, 0)
    m.extent().setSpatialExtents([s1, s2])
    start = QDateTime(QDate(2001, 2, 3), QTime(4, 5, 6, 789), Qt.UTC)
    end = QDateTime(QDate(2019, 12, 31), QTime(23, 59, 59), Qt.UTC)
    instant = QDateTime(QDate(2010, 6, 1), QTime(12, 0), Qt.UTC)
    m.extent().setTemporalExtents([VlmDateTimeRange(start, end, True, False),
                                   VlmDateTimeRange(instant, instant),
                                   VlmDateTimeRange(start, QDateTime())])
    return m


def full_project_metadata():
    m = fill_common(VlmProjectMetadata())
    m.setAuthor('Ann')
    m.setCreationDateTime(QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5), Qt.UTC))
    return m
