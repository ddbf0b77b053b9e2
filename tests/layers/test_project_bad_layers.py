"""The bad-layer handler's helpers on nodes of a project document."""

import pytest
from PyQt5.QtXml import QDomDocument

from velm._core import VlmProjectBadLayerHandler as H


def node(xml):
    doc = QDomDocument()
    assert doc.setContent(xml)[0]
    return doc, doc.documentElement()


@pytest.mark.parametrize('xml, data_type, provider_type', [
    ('<maplayer type="vector"><provider>ogr</provider><datasource>/a.shp</datasource></maplayer>', H.IS_VECTOR, H.IS_FILE),
    ('<maplayer type="vector"><provider>wfs</provider><datasource>url=http://x</datasource></maplayer>', H.IS_VECTOR, H.IS_URL),
    ('<maplayer type="vector"><provider>pg</provider><datasource>dbname=x</datasource></maplayer>', H.IS_VECTOR, H.IS_DATABASE),
    ('<maplayer type="vector"><provider>memory</provider><datasource>Point</datasource></maplayer>', H.IS_VECTOR, H.IS_Unknown),
    ('<maplayer type="raster"><datasource>/a.tif</datasource></maplayer>', H.IS_RASTER, H.IS_FILE),
    ('<maplayer type="odd"/>', H.IS_BOGUS, H.IS_Unknown),
])
def test_kinds(xml, data_type, provider_type):
    doc, element = node(xml)
    h = H()
    assert h.dataType(element) == data_type and h.providerType(layerNode=element) == provider_type


def test_set_data_source_changes_the_shared_dom():
    doc, element = node('<maplayer type="vector"><datasource>old</datasource></maplayer>')
    other = doc.documentElement()
    h = H()
    h.setDataSource(element, 'new')
    assert h.dataSource(other) == 'new'
    assert doc.elementsByTagName('datasource').at(0).toElement().text() == 'new'
    doc, element = node('<maplayer type="vector"/>')
    h.setDataSource(element, 'added')
    assert h.dataSource(element) == 'added'


def test_enumerations_and_default_handler():
    assert H.IS_RASTER == 1 and H.ProviderType.IS_Unknown == 3
    doc, element = node('<maplayer type="vector"><layername>x</layername></maplayer>')
    H().handleBadLayers([element])  # the default handler only logs
    H.handleBadLayers(H(H()), [element])
