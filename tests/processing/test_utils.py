"""The processing utilities: compatible layers, field lists, sinks, iterating destinations,
temporary files and help text."""

import os

import pytest
from osgeo import ogr
from PyQt5.QtCore import QVariant
from velm import _core
from velm._core import (VlmCoordinateReferenceSystem, VlmField, VlmFields, VlmProcessing, VlmProcessingContext,
                        VlmProcessingOutputLayerDefinition, VlmProcessingUtils as U, VlmProject, VlmWkbTypes)

from procutil import BufferAlgorithm, point_layer


def fields(*names):
    f = VlmFields()
    for n in names:
        f.append(VlmField(n, QVariant.String))
    return f


def test_field_helpers():
    combined = U.combineFields(fields("id", "Name"), fields("ID", "name", "name_2", "x"))
    assert combined.names() == ["id", "Name", "ID_2", "name_2", "name_2_2", "x"]
    f = fields("a", "b", "c")
    assert U.fieldNamesToIndices(["c", "missing", "a"], f) == [2, 0]
    assert U.fieldNamesToIndices([], f) == [0, 1, 2]
    assert U.indicesToFields([2, 7, 0], f).names() == ["c", "a"]


def test_compatible_layers_are_sorted_and_filtered():
    project = VlmProject()
    for name, wkb in (("zeta", VlmWkbTypes.Point), ("Alpha", VlmWkbTypes.LineString), ("mid", VlmWkbTypes.Polygon)):
        layer = _core.VlmMemoryProviderUtils.createMemoryLayer(name, VlmFields(), wkb, VlmCoordinateReferenceSystem("EPSG:4326"))
        project.addMapLayer(layer)
    assert [l.name() for l in U.compatibleLayers(project)] == ["Alpha", "mid", "zeta"]
    assert [l.name() for l in U.compatibleVectorLayers(project, [VlmProcessing.TypeVectorPoint, VlmProcessing.TypeVectorPolygon])] == ["mid", "zeta"]
    assert U.compatibleLayers(None) == [] and U.compatibleRasterLayers(project) == []


def test_create_feature_sink_memory_and_errors(tmp_path):
    context = VlmProcessingContext()
    sink, dest = U.createFeatureSink("memory:named", context, fields("a"), VlmWkbTypes.Point, VlmCoordinateReferenceSystem("EPSG:4326"))
    layer = context.temporaryLayerStore().mapLayer(dest)
    assert layer.name() == "named" and layer.fields().names() == ["a"]
    with pytest.raises(_core.VlmProcessingException) as info:
        U.createFeatureSink(str(tmp_path / "out.nope"), context, fields("a"), VlmWkbTypes.Point, VlmCoordinateReferenceSystem())
    assert "out.nope" in str(info.value)
    path = str(tmp_path / "table")
    sink, dest = U.createFeatureSink(path, context, fields("a"), VlmWkbTypes.NoGeometry, VlmCoordinateReferenceSystem(), {})
    assert dest == path + ".csv"
    with pytest.raises(TypeError):
        U.tempFolder(1)


def test_iterating_destinations_and_temporary_names(tmp_path):
    context = VlmProcessingContext()
    assert U.generateIteratingDestination("memory:out", 3, context) == "memory:out_3"
    assert U.generateIteratingDestination("/a/b.gpkg", "x", context) == "/a/b_x.gpkg"
    d = U.generateIteratingDestination(VlmProcessingOutputLayerDefinition("/a/c.shp"), 2, context)
    assert d.sink.staticValue() == "/a/c_2.shp"
    name = U.generateTempFilename("result.gpkg")
    assert name.startswith(U.tempFolder()) and name.endswith("/result.gpkg") and os.path.isdir(os.path.dirname(name))
    assert U.generateTempFilename("../../escape.txt").startswith(U.tempFolder())


def test_help_map_is_escaped_html():
    alg = BufferAlgorithm()
    alg.initAlgorithm()
    html = U.formatHelpMapAsHtml({"ALG_DESC": "<b>bold</b>", "DISTANCE": "how far", "ALG_CREATOR": "me"}, alg)
    assert "<h2>Buffer</h2>" in html and "&lt;b&gt;bold&lt;/b&gt;" in html and "how far" in html and "me" in html


def test_map_layer_from_string_does_not_load_without_permission(tmp_path):
    path = str(tmp_path / "p.geojson")
    ds = ogr.GetDriverByName("GeoJSON").CreateDataSource(path)
    ds.CreateLayer("p", geom_type=ogr.wkbPoint)
    ds = None
    context = VlmProcessingContext()
    assert U.mapLayerFromString(path, context, False) is None
    assert U.mapLayerFromString(path, context) is not None
    assert U.mapLayerFromString(path, context, False) is not None  # now in the temporary store
    assert U.mapLayerFromString("", context) is None
    assert U.variantToSource("nothing", context) is None
