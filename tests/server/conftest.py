"""Fixtures of the server tests: the process-wide server interface, a served project."""

import os
import sys

import pytest
from PyQt5.QtGui import QGuiApplication

from velm import _core as velm
from velm import _server as server

EXAMPLES = os.path.join(os.path.dirname(__file__), "..", "..", "examples")


@pytest.fixture(scope="session")
def app():
    return QGuiApplication.instance() or QGuiApplication(sys.argv[:1])


@pytest.fixture(scope="session")
def vlm_server(app):
    s = server.VlmServer()
    s.initPython()
    return s


@pytest.fixture
def iface(vlm_server):
    """The server interface with no request filters and no extra services; restored after the test."""
    iface = vlm_server.serverInterface()
    iface.setFilters({})
    registry = iface.serviceRegistry()
    yield iface
    iface.setFilters({})
    for name in ("ECHO", "MAP"):
        registry.unregisterService(name)


@pytest.fixture(scope="session")
def example():
    """The server plug-in example as a module (its service, filter and HTTP front end)."""
    sys.path.insert(0, EXAMPLES)
    try:
        import server_plugin
    finally:
        sys.path.remove(EXAMPLES)
    return server_plugin


@pytest.fixture(scope="session")
def served(tmp_path_factory, vlm_server, example):
    """A folder with the example's GeoPackage project, configured as the only project root."""
    folder = tmp_path_factory.mktemp("served")
    path = example.write_project(str(folder))
    vlm_server.putenv("VELM_SERVER_PROJECT_ROOTS", str(folder))
    return folder, path


@pytest.fixture
def handle(vlm_server):
    """Runs one buffer request through the server and returns the buffer response."""
    def run(url, method=server.VlmServerRequest.GetMethod, headers=None, data=None, project=None):
        request = server.VlmBufferServerRequest(url, method, headers or {}, data)
        response = server.VlmBufferServerResponse()
        vlm_server.handleRequest(request, response, project)
        return response
    return run


@pytest.fixture
def with_seas(served, tmp_path):
    """The example's project (the parcels, with their "name" field) and a layer of seas whose
    only field is "kind", drawn blue over the whole map."""
    from osgeo import ogr, osr
    _, path = served
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(3857)
    gpkg = str(tmp_path / "seas.gpkg")
    ds = ogr.GetDriverByName("GPKG").CreateDataSource(gpkg)
    layer = ds.CreateLayer("seas", srs, ogr.wkbPolygon)
    layer.CreateField(ogr.FieldDefn("kind", ogr.OFTString))
    f = ogr.Feature(layer.GetLayerDefn())
    f.SetField("kind", "sea")
    f.SetGeometry(ogr.CreateGeometryFromWkt("POLYGON((0 0, 100 0, 100 100, 0 100, 0 0))"))
    layer.CreateFeature(f)
    ds = None
    project = velm.VlmProject()
    assert project.read(path)
    seas = velm.VlmVectorLayer(gpkg + "|layername=seas", "seas", "ogr")
    assert seas.isValid()
    seas.setRenderer(velm.VlmSingleSymbolRenderer(velm.VlmFillSymbol.createSimple({"color": "0,0,255", "outline_style": "no"})))
    project.addMapLayer(seas)
    return project
