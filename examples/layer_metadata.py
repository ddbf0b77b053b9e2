"""Layer metadata: a metadata store filled with contacts, links, extents and licences, checked
by the native validator and by one written in Python, shown as HTML, saved beside a layer's
data as a .vmx file and read back by another layer.

Run with the build tree on the path: scripts/run examples/layer_metadata.py
"""

import os
import tempfile

from PyQt5.QtCore import QDate, QDateTime, QTime, Qt

from velm._core import (VlmAbstractMetadataBase, VlmAbstractMetadataBaseValidator, VlmBox3d,
                        VlmCoordinateReferenceSystem, VlmDateTimeRange, VlmLayerMetadata,
                        VlmLayerMetadataFormatter, VlmNativeMetadataValidator, VlmVectorLayer)


class LicenceRequired(VlmAbstractMetadataBaseValidator):
    """A validator of our own: published data must carry a licence."""

    def validate(self, metadata):
        if metadata.licenses():
            return True, []
        return False, [VlmAbstractMetadataBaseValidator.ValidationResult('licenses', 'a licence is required')]


def build_metadata():
    m = VlmLayerMetadata()
    m.setIdentifier('rivers-2024')
    m.setTitle('Rivers of the Loire basin')
    m.setAbstract('Main rivers, digitised from 1:25000 maps.')
    m.setType('dataset')
    m.setLanguage('ENG')
    m.setCategories(['inlandWaters'])
    m.addKeywords('places', ['Loire', 'Cher'])
    contact = VlmAbstractMetadataBase.Contact('Ann Example')
    contact.organization = 'Basin Agency'
    contact.email = 'ann@example.org'
    contact.addresses = [VlmAbstractMetadataBase.Address('postal', '1 Quai', 'Tours', country='FR')]
    m.addContact(contact)
    m.addLink(VlmAbstractMetadataBase.Link('portal', 'WWW:LINK', 'https://example.org/rivers'))
    m.setCrs(VlmCoordinateReferenceSystem('EPSG:2154'))
    extent = VlmLayerMetadata.SpatialExtent()
    extent.extentCrs = VlmCoordinateReferenceSystem('EPSG:4326')
    extent.bounds = VlmBox3d(-2.5, 46.0, 0, 4.5, 48.5, 0)
    m.extent().setSpatialExtents([extent])
    m.extent().setTemporalExtents([VlmDateTimeRange(QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt.UTC),
                                                    QDateTime(QDate(2024, 1, 1), QTime(0, 0), Qt.UTC))])
    m.addConstraint(VlmLayerMetadata.Constraint('no warranty', 'use'))
    return m


def main():
    metadata = build_metadata()

    ok, results = VlmNativeMetadataValidator().validate(metadata)
    print('native validator:', ok, [(r.section, r.note) for r in results])
    ok, results = LicenceRequired().validate(metadata)
    print('licence validator:', ok, [r.note for r in results])
    metadata.setLicenses(['CC-BY-4.0'])
    print('after adding a licence:', LicenceRequired().validate(metadata)[0])

    formatter = VlmLayerMetadataFormatter(metadata)
    print('identification section: %d characters of HTML' % len(formatter.identificationSectionHtml()))

    with tempfile.TemporaryDirectory() as folder:
        data = os.path.join(folder, 'rivers.geojson')
        with open(data, 'w') as f:
            f.write('{"type": "FeatureCollection", "features": []}')
        save_and_load(metadata, data)


def save_and_load(metadata, data):
    layer = VlmVectorLayer(data, 'rivers', 'ogr')
    layer.setMetadata(metadata)
    message, saved = layer.saveDefaultMetadata()
    print('saved:', saved, os.path.basename(layer.metadataUri()))

    other = VlmVectorLayer(data, 'rivers again', 'ogr')
    message, loaded = other.loadDefaultMetadata()
    print('loaded:', loaded, '- same metadata:', other.metadata() == metadata)
    print('title read back:', other.metadata().title())

    with open(layer.metadataUri(), 'w') as f:
        f.write('<vlm><resourceMetadata><title>cut short')
    message, loaded = other.loadDefaultMetadata()
    print('truncated file:', loaded, '-', message)


if __name__ == '__main__':
    main()
