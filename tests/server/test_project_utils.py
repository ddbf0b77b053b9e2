"""The project settings that the server publishes."""

import pytest

from velm import _core as velm
from velm import _server as server

U = server.VlmServerProjectUtils


def test_defaults_of_a_project_without_server_settings():
    p = velm.VlmProject()
    assert (U.wmsImageQuality(p), U.wmsMaxHeight(p), U.wmsMaxWidth(p)) == (-1, -1, -1)
    assert [f(p) for f in (U.wmsServiceUrl, U.wfsServiceUrl, U.wcsServiceUrl, U.wmtsServiceUrl, U.wmsRootName)] == [""] * 5
    assert U.owsServiceKeywords(p) == [] and U.wmsFeatureInfoLayerAliasMap(p) == {}
    assert U.wmsExtent(p).isNull() and U.owsServiceCapabilities(p) is False
    with pytest.raises(TypeError):
        U.wmsMaxWidth(None)


def test_values_written_to_the_project_read_back(tmp_path):
    p = velm.VlmProject()
    scope = "Server"
    p.writeEntry(scope, "/OWS/Title", "Parcels")
    p.writeEntry(scope, "/OWS/Keywords", ["land", "parcels"])
    p.writeEntry(scope, "/WMS/MaxWidth", 2048)
    p.writeEntry(scope, "/WMS/UseLayerIds", True)
    p.writeEntry(scope, "/WMS/Extent", ["0", "1", "10", "11"])
    p.writeEntry(scope, "/WMS/FeatureInfo/LayerAliases", ["parcels=Parcels of land"])
    p.writeEntry(scope, "/WFS/Precision/layer_1", 3)
    path = str(tmp_path / "settings.vlm")
    assert p.write(path)
    q = velm.VlmProject()
    assert q.read(path)
    assert U.owsServiceTitle(q) == "Parcels" and U.owsServiceKeywords(q) == ["land", "parcels"]
    assert U.wmsMaxWidth(project=q) == 2048 and U.wmsUseLayerIds(q) is True
    assert U.wfsLayerPrecision(project=q, layerId="layer_1") == 3
    assert U.wmsFeatureInfoLayerAliasMap(q) == {"parcels": "Parcels of land"}
    extent = U.wmsExtent(q)
    assert extent == velm.VlmRectangle(0, 1, 10, 11)
    extent.setXMinimum(-5)
    assert U.wmsExtent(q).xMinimum() == 0
