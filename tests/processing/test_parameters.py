"""Parameter and output definitions: type strings, defaults, validation, script and Python
forms, variant-map round trips, the sub-class convertor, parameter types registered from
Python, and the static evaluation of parameter values in a real context."""

import os

import pytest
from osgeo import ogr
from PyQt5 import sip
from velm import _core
from velm._core import (VlmCoordinateReferenceSystem, VlmFeatureSink, VlmFields, VlmProcessing, VlmProcessingContext,
                        VlmProcessingFeatureSourceDefinition, VlmProcessingModelAlgorithm, VlmProcessingModelParameter,
                        VlmProcessingOutputLayerDefinition, VlmProcessingParameterDefinition as Def,
                        VlmProcessingParameterType, VlmProcessingParameters as P, VlmProject, VlmRectangle,
                        VlmReferencedRectangle, VlmWkbTypes)

from procutil import point_layer

KINDS = [
    ("VlmProcessingParameterBoolean", "boolean"), ("VlmProcessingParameterCrs", "crs"),
    ("VlmProcessingParameterMapLayer", "layer"), ("VlmProcessingParameterExtent", "extent"),
    ("VlmProcessingParameterPoint", "point"), ("VlmProcessingParameterFile", "file"),
    ("VlmProcessingParameterMatrix", "matrix"), ("VlmProcessingParameterMultipleLayers", "multilayer"),
    ("VlmProcessingParameterNumber", "number"), ("VlmProcessingParameterDistance", "distance"),
    ("VlmProcessingParameterRange", "range"), ("VlmProcessingParameterRasterLayer", "raster"),
    ("VlmProcessingParameterEnum", "enum"), ("VlmProcessingParameterString", "string"),
    ("VlmProcessingParameterExpression", "expression"), ("VlmProcessingParameterVectorLayer", "vector"),
    ("VlmProcessingParameterField", "field"), ("VlmProcessingParameterFeatureSource", "source"),
    ("VlmProcessingParameterFeatureSink", "sink"), ("VlmProcessingParameterVectorDestination", "vectorDestination"),
    ("VlmProcessingParameterRasterDestination", "rasterDestination"),
    ("VlmProcessingParameterFileDestination", "fileDestination"),
    ("VlmProcessingParameterFolderDestination", "folderDestination"), ("VlmProcessingParameterBand", "band"),
]


@pytest.mark.parametrize("cls_name, type_string", KINDS)
def test_kinds_round_trip_through_the_library(cls_name, type_string):
    cls = getattr(_core, cls_name)
    d = cls("p", "A parameter")
    assert d.type() == cls.typeName() == type_string
    d.setMetadata({"widget": "x"})
    d.setFlags(Def.FlagAdvanced)
    clone = d.clone()
    assert type(clone) is cls and sip.ispyowned(clone)
    # a definition the library builds from the map takes its specific class
    rebuilt = P.parameterFromVariantMap(d.toVariantMap())
    assert type(rebuilt) is cls
    assert rebuilt.toVariantMap() == d.toVariantMap()
    assert rebuilt.isDestination() == (type_string.endswith("estination") or type_string == "sink")
    assert "<b>A parameter</b>" in d.toolTip()


def test_definition_base_rules(excepthook):
    with pytest.raises(TypeError):
        Def("x")

    class Custom(Def):
        def type(self):
            return "custom"

        def clone(self):
            return Custom(self.name())

    c = Custom("c")
    with pytest.raises(TypeError):
        Def.type(c)
    assert c.type() == "custom" and not c.isDestination() and c.dependsOnOtherParameters() == []
    meta = c.metadata()
    meta["k"] = 1
    assert c.metadata() == {}
    with pytest.raises(TypeError):
        c.setFlags(8)
    c.setFlags(Def.FlagOptional)
    assert int(c.flags()) == 8
    assert isinstance(Def.FlagOptional | Def.FlagHidden, Def.Flags) and int(Def.FlagOptional | Def.FlagHidden) == 12


NUMBER = _core.VlmProcessingParameterNumber


@pytest.mark.parametrize("definition, value, expected", [
    (NUMBER("n", minValue=0, maxValue=10), 5, True),
    (NUMBER("n", minValue=0, maxValue=10), 11, False),
    (NUMBER("n", minValue=0, maxValue=10), -0.5, False),
    (NUMBER("n"), 1.5, False),  # an integer parameter
    (NUMBER("n", type=NUMBER.Double), 1.5, True),
    (NUMBER("n"), "abc", False),
    (NUMBER("n"), True, False),
    (NUMBER("n"), None, False),
    (NUMBER("n", optional=True), None, True),
    (_core.VlmProcessingParameterEnum("e", options=["a", "b"]), 1, True),
    (_core.VlmProcessingParameterEnum("e", options=["a", "b"]), 2, False),
    (_core.VlmProcessingParameterEnum("e", options=["a", "b"]), [0, 1], False),
    (_core.VlmProcessingParameterEnum("e", options=["a", "b"], allowMultiple=True), [0, 1], True),
    (_core.VlmProcessingParameterRange("r"), [1, 2], True),
    (_core.VlmProcessingParameterRange("r"), [1], False),
    (_core.VlmProcessingParameterExtent("x"), "1,2,3,4", True),
    (_core.VlmProcessingParameterExtent("x"), "1,2,three,4", False),
    (_core.VlmProcessingParameterPoint("p"), "1.5,2 [EPSG:4326]", True),
    (_core.VlmProcessingParameterPoint("p"), "north", False),
    (_core.VlmProcessingParameterFile("f", extension="csv"), "/a/b.CSV", True),
    (_core.VlmProcessingParameterFile("f", extension="csv"), "/a/b.txt", False),
    (_core.VlmProcessingParameterField("f"), "a;b", False),
    (_core.VlmProcessingParameterField("f", allowMultiple=True), ["a", "b"], True),
    (_core.VlmProcessingParameterBand("b"), 2, True),
    (_core.VlmProcessingParameterBand("b"), -1, False),
    (_core.VlmProcessingParameterMatrix("m", headers=["a", "b"]), [1, 2, 3], False),
    (_core.VlmProcessingParameterFeatureSink("o"), "memory:", True),
    (_core.VlmProcessingParameterFeatureSink("o"), 5, False),
])
def test_check_value_is_acceptable(definition, value, expected):
    assert definition.checkValueIsAcceptable(value) is expected


def test_script_code_and_defaults():
    assert NUMBER("n").minimum() == -1.7976931348623157e308 and NUMBER("n").maximum() == 1.7976931348623157e308
    assert _core.VlmProcessingParameterMatrix("m").numberRows() == 3
    assert _core.VlmProcessingParameterField("f").dataType() == _core.VlmProcessingParameterField.Any
    assert _core.VlmProcessingParameterMultipleLayers("l").layerType() == VlmProcessing.TypeVectorAnyGeometry
    assert _core.VlmProcessingParameterFeatureSource("in").dataTypes() == []
    s = _core.VlmProcessingParameterString("s", "S", "dflt", optional=True)
    assert s.asScriptCode() == '##s=optional string "dflt"'
    back = P.parameterFromScriptCode(s.asScriptCode())
    assert type(back) is _core.VlmProcessingParameterString
    assert (back.name(), back.defaultValue(), bool(back.flags() & Def.FlagOptional)) == ("s", "dflt", True)


def test_destinations_and_outputs():
    sink = _core.VlmProcessingParameterFeatureSink("OUT", "Out", VlmProcessing.TypeVectorPolygon)
    out = sink.toOutputDefinition()
    assert type(out) is _core.VlmProcessingOutputVectorLayer and out.dataType() == VlmProcessing.TypeVectorPolygon
    assert sink.defaultFileExtension() == "gpkg" and sink.createByDefault()
    assert sink.generateTemporaryDestination() == "memory:Out"
    html = _core.VlmProcessingParameterFileDestination("H", "H", "HTML files (*.html)").toOutputDefinition()
    assert type(html) is _core.VlmProcessingOutputHtml
    f = _core.VlmProcessingParameterFileDestination("F", "F", "CSV files (*.csv)")
    assert f.defaultFileExtension() == "csv"
    assert f.generateTemporaryDestination().endswith("/F.csv")
    assert _core.VlmProcessingOutputFile("x").type() == _core.VlmProcessingOutputFile.typeName() == "outputFile"
    assert _core.VlmProcessingOutputVectorLayer("x").dataType() == VlmProcessing.TypeVectorAnyGeometry
    with pytest.raises(TypeError):
        _core.VlmProcessingOutputDefinition("x")


class Colour(VlmProcessingParameterType):
    def create(self, name):
        return _core.VlmProcessingParameterString(name, "colour")

    def description(self):
        return "A colour"

    def name(self):
        return "Colour"

    def id(self):
        return "string_colour"


def test_parameter_type_from_python_is_used_to_restore_models(registry):
    t = Colour()
    assert registry.addParameterType(t)
    try:
        assert registry.parameterType("string_colour") is t
        assert t in registry.parameterTypes()
        assert not registry.addParameterType(Colour()) and sip.ispyowned(Colour())
        created = P.parameterFromVariantMap({"parameter_type": "string_colour", "name": "c", "description": "d"})
        assert type(created) is _core.VlmProcessingParameterString and created.name() == "c"
        assert int(t.flags()) == 1 and t.metadata() == {}
    finally:
        registry.removeParameterType(t)
    assert registry.parameterType("string_colour") is None


BUILTIN_KINDS = [
    "boolean", "crs", "layer", "extent", "point", "file", "matrix", "multilayer", "number",
    "distance", "range", "raster", "enum", "string", "expression", "vector", "field", "source",
    "band", "sink", "vectorDestination", "rasterDestination", "fileDestination", "folderDestination",
]
DESTINATIONS = {"sink", "vectorDestination", "rasterDestination", "fileDestination", "folderDestination"}


@pytest.mark.parametrize("kind", BUILTIN_KINDS)
def test_builtin_kinds_are_registered_types(registry, kind):
    t = registry.parameterType(kind)
    assert t is not None and t.id() == kind and t.name() and t.description()
    assert t in registry.parameterTypes()
    # Destinations are outputs of a model, not inputs offered in the modeller.
    assert int(t.flags()) == (0 if kind in DESTINATIONS else 1)
    assert t.acceptedPythonTypes()
    created = t.create("p")
    assert created.type() == kind and created.name() == "p" and sip.ispyowned(created)
    # A stored parameter of the kind is restored through the registry's type.
    stored = created.toVariantMap()
    restored = P.parameterFromVariantMap(stored)
    assert type(restored) is type(created) and restored.toVariantMap() == stored


def test_removed_builtin_type_detaches_and_stops_restoring(registry):
    t = registry.parameterType("enum")
    stored = _core.VlmProcessingParameterEnum("e", "E", ["a", "b"]).toVariantMap()
    registry.removeParameterType(t)
    try:
        assert registry.parameterType("enum") is None
        with pytest.raises(RuntimeError):
            t.id()
        assert P.parameterFromVariantMap(stored) is None
    finally:
        class Enum(VlmProcessingParameterType):
            def create(self, name):
                return _core.VlmProcessingParameterEnum(name)

            def description(self):
                return "An enumerated type parameter."

            def name(self):
                return "Enum"

            def id(self):
                return "enum"

        assert registry.addParameterType(Enum())
    restored = P.parameterFromVariantMap(stored)
    assert type(restored) is _core.VlmProcessingParameterEnum and restored.options() == ["a", "b"]


@pytest.fixture
def project_context(tmp_path):
    project = VlmProject()
    project.setCrs(VlmCoordinateReferenceSystem("EPSG:3857"))
    layer = point_layer([(0, 0), (10, 10), (20, 20)], name="towns")
    project.addMapLayer(layer)
    context = VlmProcessingContext()
    context.setProject(project)
    context._project = project
    return context, layer


def test_layers_by_id_name_and_path(project_context, tmp_path):
    context, layer = project_context
    d = _core.VlmProcessingParameterVectorLayer("L")
    assert P.parameterAsVectorLayer(d, {"L": layer.id()}, context) is layer
    assert P.parameterAsVectorLayer(d, {"L": "towns"}, context) is layer
    assert P.parameterAsVectorLayer(d, {"L": "nothing"}, context) is None
    path = str(tmp_path / "file.geojson")
    ds = ogr.GetDriverByName("GeoJSON").CreateDataSource(path)
    lyr = ds.CreateLayer("file", geom_type=ogr.wkbPoint)
    f = ogr.Feature(lyr.GetLayerDefn())
    f.SetGeometry(ogr.CreateGeometryFromWkt("POINT (1 2)"))
    lyr.CreateFeature(f)
    ds = None
    loaded = P.parameterAsVectorLayer(d, {"L": path}, context)
    assert loaded is not None and loaded.featureCount() == 1
    assert context.temporaryLayerStore().mapLayer(loaded.id()) is loaded


def test_sources_with_selection(project_context):
    context, layer = project_context
    layer.selectByIds(sorted(layer.allFeatureIds())[:2])
    d = _core.VlmProcessingParameterFeatureSource("S")
    all_source = P.parameterAsSource(d, {"S": layer.id()}, context)
    selected = P.parameterAsSource(d, {"S": VlmProcessingFeatureSourceDefinition(layer.id(), True)}, context)
    assert all_source.featureCount() == 3
    assert selected.featureCount() == 2 and len(list(selected.getFeatures())) == 2
    assert P.parameterAsSource(d, {"S": "missing"}, context) is None


def test_crs_extent_and_point_reprojected(project_context):
    context, layer = project_context
    crs = _core.VlmProcessingParameterCrs("C")
    assert P.parameterAsCrs(crs, {"C": "EPSG:4326"}, context).authid() == "EPSG:4326"
    assert P.parameterAsCrs(crs, {"C": "ProjectCrs"}, context).authid() == "EPSG:3857"
    assert P.parameterAsCrs(crs, {"C": layer.id()}, context).authid() == "EPSG:3857"
    ext = _core.VlmProcessingParameterExtent("E")
    r = P.parameterAsExtent(ext, {"E": "0,10,20,40"}, context)
    assert (r.xMinimum(), r.xMaximum(), r.yMinimum(), r.yMaximum()) == (0, 10, 20, 40)
    value = {"E": "0,1,0,1 [EPSG:4326]"}
    g = P.parameterAsExtent(ext, value, context, VlmCoordinateReferenceSystem("EPSG:3857"))
    assert abs(g.xMaximum() - 111319.49) < 1 and abs(g.yMaximum() - 111325.14) < 1
    assert P.parameterAsExtentCrs(ext, value, context).authid() == "EPSG:4326"
    pt = _core.VlmProcessingParameterPoint("P")
    p = P.parameterAsPoint(pt, {"P": "1,0 [EPSG:4326]"}, context, VlmCoordinateReferenceSystem("EPSG:3857"))
    assert abs(p.x() - 111319.49) < 1 and abs(p.y()) < 1e-6


@pytest.mark.parametrize("definition, value, function, expected", [
    (_core.VlmProcessingParameterEnum("V", options=["a", "b", "c"], allowMultiple=True), [2, 0, 7], "parameterAsEnums", [2, 0]),
    (_core.VlmProcessingParameterEnum("V", options=["a", "b"], defaultValue=1), None, "parameterAsEnum", 1),
    (_core.VlmProcessingParameterRange("V"), "1.5,3", "parameterAsRange", [1.5, 3.0]),
    (_core.VlmProcessingParameterMatrix("V"), [[1, 2], [3, 4]], "parameterAsMatrix", [1, 2, 3, 4]),
    (_core.VlmProcessingParameterField("V", allowMultiple=True), "a;b", "parameterAsFields", ["a", "b"]),
    (NUMBER("V", defaultValue=4), None, "parameterAsInt", 4),
    (_core.VlmProcessingParameterBoolean("V"), True, "parameterAsBool", True),
    (_core.VlmProcessingParameterFile("V"), "/tmp/x", "parameterAsFile", "/tmp/x"),
])
def test_plain_values(definition, value, function, expected):
    context = VlmProcessingContext()
    parameters = {} if value is None else {"V": value}
    assert getattr(P, function)(definition, parameters, context) == expected


def test_sink_destinations_memory_and_file(tmp_path):
    context = VlmProcessingContext()
    fields = point_layer([]).fields()
    d = _core.VlmProcessingParameterFeatureSink("O", "Out")
    sink, dest = P.parameterAsSink(d, {}, fields, VlmWkbTypes.Point, VlmCoordinateReferenceSystem("EPSG:4326"), context)
    assert context.temporaryLayerStore().mapLayer(dest) is not None  # created by default in memory
    path = str(tmp_path / "o.gpkg")
    project = VlmProject()
    definition = VlmProcessingOutputLayerDefinition(path, project)
    sink, dest = P.parameterAsSink(d, {"O": definition}, fields, VlmWkbTypes.Point, VlmCoordinateReferenceSystem("EPSG:4326"), context)
    assert dest == path and context.willLoadLayerOnCompletion(path)
    assert context.layersToLoadOnCompletion()[path].project is project
    del sink
    assert ogr.Open(path).GetLayer(0).GetFeatureCount() == 0
    optional = _core.VlmProcessingParameterFeatureSink("O", "Out", optional=True, createByDefault=False)
    assert P.parameterAsSink(optional, {}, fields, VlmWkbTypes.Point, VlmCoordinateReferenceSystem(), context)[0] is None
    with pytest.raises(_core.VlmProcessingException):
        P.parameterAsSink(d, {"O": str(tmp_path / "x.unknownformat")}, fields, VlmWkbTypes.Point, VlmCoordinateReferenceSystem(), context)


def test_destination_project_is_guarded():
    project = VlmProject()
    definition = VlmProcessingOutputLayerDefinition("memory:", project)
    assert definition.destinationProject is project
    del project
    # the definition keeps its project alive
    assert definition.destinationProject is not None
    definition.destinationProject = None
    assert definition.destinationProject is None


def test_compatible_source_layer_path_exports_when_needed(project_context, tmp_path):
    context, layer = project_context
    d = _core.VlmProcessingParameterFeatureSource("S")
    path = P.parameterAsCompatibleSourceLayerPath(d, {"S": layer.id()}, context, ["shp"])
    assert path.endswith(".shp") and os.path.exists(path)
    assert ogr.Open(path).GetLayer(0).GetFeatureCount() == 3
    gpkg = str(tmp_path / "keep.gpkg")
    ds = ogr.GetDriverByName("GPKG").CreateDataSource(gpkg)
    ds.CreateLayer("keep", geom_type=ogr.wkbPoint)
    ds = None
    assert P.parameterAsCompatibleSourceLayerPath(d, {"S": gpkg}, context, ["gpkg"]) == gpkg



class ReadsConvertedInput(_core.VlmProcessingAlgorithm):
    """Converts its input to a shapefile and reads it back with osgeo.ogr while it runs."""

    def name(self):
        return "readsconverted"

    def displayName(self):
        return "Reads converted input"

    def createInstance(self):
        return ReadsConvertedInput()

    def initAlgorithm(self, configuration={}):
        self.addParameter(_core.VlmProcessingParameterFeatureSource("S", "Source"))

    def processAlgorithm(self, parameters, context, feedback):
        path = self.parameterAsCompatibleSourceLayerPath(parameters, "S", context, ["shp"])
        ds = ogr.Open(path)  # the data set outlives its layer
        return {"COUNT": ds.GetLayer(0).GetFeatureCount()}


def test_a_converted_input_is_there_while_the_run_goes_on(project_context):
    context, layer = project_context
    results, ok = ReadsConvertedInput().run({"S": layer.id()}, context, _core.VlmProcessingFeedback())
    assert ok and results == {"COUNT": 3}

def test_model_parameters_restore_through_the_registry(registry, tmp_path):
    model = VlmProcessingModelAlgorithm("params")
    model.addModelParameter(NUMBER("N", "n", NUMBER.Double, 2.5, minValue=1, maxValue=9), VlmProcessingModelParameter("N"))
    path = str(tmp_path / "p.model")
    assert model.toFile(path)
    loaded = VlmProcessingModelAlgorithm()
    assert loaded.fromFile(path)
    n = loaded.parameterDefinition("N")
    assert type(n) is NUMBER and (n.minimum(), n.maximum(), n.defaultValue()) == (1, 9, 2.5)
    assert not n.checkValueIsAcceptable(10)


@pytest.mark.parametrize("cls, signature", [
    ("VlmProcessingParameterNumber", "VlmProcessingParameterNumber(name: str, description: str = '', type: VlmProcessingParameterNumber.Type = VlmProcessingParameterNumber.Integer, defaultValue: Any = None, optional: bool = False, minValue: float = -DBL_MAX+1, maxValue: float = DBL_MAX)"),
    ("VlmProcessingParameterDistance", "VlmProcessingParameterDistance(name: str, description: str = '', defaultValue: Any = None, parentParameterName: str = '', optional: bool = False, minValue: float = -DBL_MAX+1, maxValue: float = DBL_MAX)"),
    ("VlmProcessingParameterEnum", "VlmProcessingParameterEnum(name: str, description: str = '', options: Iterable[str] = [], allowMultiple: bool = False, defaultValue: Any = None, optional: bool = False)"),
    ("VlmProcessingParameterField", "VlmProcessingParameterField(name: str, description: str = '', defaultValue: Any = None, parentLayerParameterName: str = '', type: VlmProcessingParameterField.DataType = VlmProcessingParameterField.Any, allowMultiple: bool = False, optional: bool = False)"),
    ("VlmProcessingParameterMultipleLayers", "VlmProcessingParameterMultipleLayers(name: str, description: str = '', layerType: VlmProcessing.SourceType = VlmProcessing.TypeVectorAnyGeometry, defaultValue: Any = None, optional: bool = False)"),
    ("VlmProcessingParameterFeatureSink", "VlmProcessingParameterFeatureSink(name: str, description: str = '', type: VlmProcessing.SourceType = VlmProcessing.TypeVectorAnyGeometry, defaultValue: Any = None, optional: bool = False, createByDefault: bool = True)"),
    ("VlmProcessingParameterFileDestination", "VlmProcessingParameterFileDestination(name: str, description: str = '', fileFilter: str = '', defaultValue: Any = None, optional: bool = False, createByDefault: bool = True)"),
    ("VlmProcessingOutputVectorLayer", "VlmProcessingOutputVectorLayer(name: str, description: str = '', type: VlmProcessing.SourceType = VlmProcessing.TypeVectorAnyGeometry)"),
])
def test_class_docstrings_begin_with_the_constructors(cls, signature):
    doc = getattr(_core, cls).__doc__
    assert doc.startswith(f"{signature}\nConstructor for {cls}.\n\n{cls}({cls})\n\n")
    # The class documentation follows the constructors.
    assert doc.split(f"{cls}({cls})\n\n", 1)[1].strip()


class OneParameter(_core.VlmProcessingAlgorithm):
    """An algorithm with the one parameter definition it is given."""

    def __init__(self, definition=None):
        super().__init__()
        self._definition = definition

    def name(self):
        return "one"

    def displayName(self):
        return "One parameter"

    def createInstance(self):
        return OneParameter(self._definition.clone())

    def initAlgorithm(self, configuration={}):
        self.addParameter(self._definition.clone())

    def processAlgorithm(self, parameters, context, feedback):
        return {}


def rect(r):
    return (r.xMinimum(), r.xMaximum(), r.yMinimum(), r.yMaximum())


# (definition with a default, the evaluation function, what the evaluation gives)
DEFAULTS = [
    (_core.VlmProcessingParameterCrs("V", "Target CRS", defaultValue="EPSG:5070"), "parameterAsCrs", lambda c: c.authid(), "EPSG:5070"),
    (_core.VlmProcessingParameterCrs("V", "Target CRS", defaultValue=VlmCoordinateReferenceSystem("EPSG:3857")), "parameterAsCrs",
     lambda c: c.authid(), "EPSG:3857"),
    (_core.VlmProcessingParameterExtent("V", "Area", defaultValue="1,2,3,4"), "parameterAsExtent", rect, (1, 2, 3, 4)),
    (_core.VlmProcessingParameterPoint("V", "Origin", defaultValue="5,6"), "parameterAsPoint", lambda p: (p.x(), p.y()), (5, 6)),
    (_core.VlmProcessingParameterFile("V", "Table", extension="csv", defaultValue="data.csv"), "parameterAsFile", None, "data.csv"),
    (_core.VlmProcessingParameterFile("V", "Folder", _core.VlmProcessingParameterFile.Folder, defaultValue="out"), "parameterAsFile", None, "out"),
    (_core.VlmProcessingParameterMatrix("V", "Table", defaultValue=[1, 2, 3]), "parameterAsMatrix", None, [1, 2, 3]),
    (_core.VlmProcessingParameterBoolean("V", "Flag", defaultValue=True), "parameterAsBool", None, True),
    (NUMBER("V", "Count", defaultValue=4), "parameterAsInt", None, 4),
    (_core.VlmProcessingParameterDistance("V", "Distance", defaultValue=2.5), "parameterAsDouble", None, 2.5),
    (_core.VlmProcessingParameterRange("V", "Range", defaultValue="1,5"), "parameterAsRange", None, [1.0, 5.0]),
    (_core.VlmProcessingParameterEnum("V", "Choice", options=["a", "b"], defaultValue=1), "parameterAsEnum", None, 1),
    (_core.VlmProcessingParameterString("V", "Text", defaultValue="abc"), "parameterAsString", None, "abc"),
    (_core.VlmProcessingParameterExpression("V", "Expression", defaultValue="1 + 1"), "parameterAsExpression", None, "1 + 1"),
    (_core.VlmProcessingParameterField("V", "Field", defaultValue="n"), "parameterAsFields", None, ["n"]),
    (_core.VlmProcessingParameterBand("V", "Band", defaultValue=2), "parameterAsInt", None, 2),
    (_core.VlmProcessingParameterMapLayer("V", "Layer", defaultValue="towns"), "parameterAsLayer", lambda l: l.name(), "towns"),
    (_core.VlmProcessingParameterVectorLayer("V", "Layer", defaultValue="towns"), "parameterAsVectorLayer", lambda l: l.name(), "towns"),
    (_core.VlmProcessingParameterFeatureSource("V", "Source", defaultValue="towns"), "parameterAsSource", lambda s: s.featureCount(), 3),
    (_core.VlmProcessingParameterMultipleLayers("V", "Layers", defaultValue=["towns"]), "parameterAsLayerList",
     lambda ls: [l.name() for l in ls], ["towns"]),
    (_core.VlmProcessingParameterFileDestination("V", "Report", defaultValue="report.html"), "parameterAsFileOutput", None, "report.html"),
]


@pytest.mark.parametrize("definition, function, read, expected", DEFAULTS, ids=lambda v: getattr(v, "type", lambda: None)() if isinstance(v, Def) else None)
def test_omitted_values_fall_back_to_the_default(project_context, definition, function, read, expected):
    context, layer = project_context
    assert not definition.flags() & Def.FlagOptional
    for omitted in (None, ""):
        assert definition.checkValueIsAcceptable(omitted, context) is True
    alg = OneParameter(definition)
    alg.initAlgorithm()
    assert alg.checkParameterValues({}, context) == (True, "")
    value = getattr(P, function)(definition, {}, context)
    assert (read(value) if read else value) == expected
    # without the default the same parameter is required, with a message naming it
    bare = definition.clone()
    bare.setDefaultValue(None)
    alg = OneParameter(bare)
    alg.initAlgorithm()
    ok, message = alg.checkParameterValues({}, context)
    assert not ok and definition.description() in message


@pytest.mark.parametrize("value, expected", [
    ("EPSG:999999", False), ("garbage", False), (VlmCoordinateReferenceSystem(), False),
    ("EPSG:4326", True), (VlmCoordinateReferenceSystem("EPSG:5070"), True), ("ProjectCrs", True),
    ("towns", True),  # a layer whose system is taken
])
def test_crs_parameter_refuses_invalid_systems(project_context, value, expected):
    context, layer = project_context
    definition = _core.VlmProcessingParameterCrs("TARGET_CRS", "Target CRS")
    assert definition.checkValueIsAcceptable(value, context) is expected
    alg = OneParameter(definition)
    alg.initAlgorithm()
    ok, message = alg.checkParameterValues({"TARGET_CRS": value}, context)
    assert ok is expected
    if not expected:
        assert message == "Incorrect parameter value for TARGET_CRS"
        # the run fails with that message and produces nothing
        errors = []

        class Capture(_core.VlmProcessingFeedback):
            def reportError(self, error, fatalError=False):
                errors.append(error)

        feedback = Capture()
        results, ran = alg.run({"TARGET_CRS": value}, context, feedback)
        assert not ran and results == {} and errors == [message]
