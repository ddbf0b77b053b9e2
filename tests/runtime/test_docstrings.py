"""Docstring contents: which classes list their constructor signatures, which members carry only
their signature, the names, types and defaults in those lines, and the texts quoted for them.

The expected texts below read as the API documentation writes them. `normalise` takes away, in
one place, the forms that the binding generator adds: blank lines, the `a0:` names of unnamed
arguments and `typing.Optional[T] = None` for pointer arguments. A line `...` in an expected
text stands for one or more lines of the library's own documentation.

Members documented as carrying no docstring have none (`__doc__` is None; for an overloaded
member the generator still writes the line break between its overloads' empty texts, one of
its blank lines). Some of them still quote their signature when a call matches none
(SIGNATURE_FOR_ERRORS_ONLY below).
"""

import re
import warnings

import pytest

from velm import _core


def _strip_optional(line):
    # typing.Optional[T] = None -> T = None, with T itself possibly holding brackets
    out = []
    i = 0
    key = "typing.Optional["
    while True:
        j = line.find(key, i)
        if j < 0:
            out.append(line[i:])
            return "".join(out)
        out.append(line[i:j])
        k = j + len(key)
        depth = 1
        start = k
        while depth:
            if line[k] == "[":
                depth += 1
            elif line[k] == "]":
                depth -= 1
            k += 1
        out.append(line[start:k - 1])
        i = k


def normalise(doc):
    lines = []
    for line in (doc or "").splitlines():
        if not line.strip():
            continue
        line = re.sub(r"\ba\d+: ", "", line)
        lines.append(_strip_optional(line))
    return "\n".join(lines)


def _pattern(expected):
    parts = []
    for line in expected.strip("\n").splitlines():
        parts.append(r"[^\n]+(?:\n[^\n]+)*?" if line == "..." else re.escape(line))
    return re.compile("\n".join(parts))


def _lookup(path):
    obj = _core
    for name in path.split("."):
        obj = getattr(obj, name)
    return obj


FORMATTERS = [
    ("VlmValueRelationFieldFormatter", "Constructor for VlmValueRelationFieldFormatter."),
    ("VlmValueMapFieldFormatter", "Default constructor of field formatter for a value map field."),
    ("VlmRelationReferenceFieldFormatter",
     "Default constructor of field formatter for a relation reference field."),
    ("VlmListFieldFormatter", "Default constructor of field formatter for a list field."),
    ("VlmKeyValueFieldFormatter", "Default constructor of field formatter for a key value field."),
    ("VlmFallbackFieldFormatter", "Default constructor of field formatter for a fallback field."),
    ("VlmDateTimeFieldFormatter", "Default constructor of field formatter for a date time field."),
    ("VlmRangeFieldFormatter",
     "Default constructor of field formatter for a range (double) field."),
]

SIMPLE_MARKER_BASE_CTOR = (
    "VlmSimpleMarkerSymbolLayerBase(shape: VlmSimpleMarkerSymbolLayerBase.Shape = "
    "VlmSimpleMarkerSymbolLayerBase.Circle, size: float = DEFAULT_SIMPLEMARKER_SIZE, "
    "angle: float = DEFAULT_SIMPLEMARKER_ANGLE, scaleMethod: VlmSymbol.ScaleMethod = "
    "DEFAULT_SCALE_METHOD)")

COLOR = "Union[QColor, Qt.GlobalColor]"

SIMPLE_MARKER_CTOR = (
    "VlmSimpleMarkerSymbolLayer(shape: VlmSimpleMarkerSymbolLayerBase.Shape = "
    "VlmSimpleMarkerSymbolLayerBase.Circle, size: float = DEFAULT_SIMPLEMARKER_SIZE, "
    "angle: float = DEFAULT_SIMPLEMARKER_ANGLE, scaleMethod: VlmSymbol.ScaleMethod = "
    "DEFAULT_SCALE_METHOD, color: Union[QColor, Qt.GlobalColor] = DEFAULT_SIMPLEMARKER_COLOR, "
    "strokeColor: Union[QColor, Qt.GlobalColor] = DEFAULT_SIMPLEMARKER_BORDERCOLOR, "
    "penJoinStyle: Qt.PenJoinStyle = DEFAULT_SIMPLEMARKER_JOINSTYLE)")

SIMPLE_FILL_CTOR = (
    "VlmSimpleFillSymbolLayer(color: Union[QColor, Qt.GlobalColor] = DEFAULT_SIMPLEFILL_COLOR, "
    "style: Qt.BrushStyle = DEFAULT_SIMPLEFILL_STYLE, strokeColor: Union[QColor, Qt.GlobalColor] = "
    "DEFAULT_SIMPLEFILL_BORDERCOLOR, strokeStyle: Qt.PenStyle = DEFAULT_SIMPLEFILL_BORDERSTYLE, "
    "strokeWidth: float = DEFAULT_SIMPLEFILL_BORDERWIDTH, penJoinStyle: Qt.PenJoinStyle = "
    "DEFAULT_SIMPLEFILL_JOINSTYLE)")

SIMPLE_LINE_CTOR = (
    "VlmSimpleLineSymbolLayer(color: Union[QColor, Qt.GlobalColor] = DEFAULT_SIMPLELINE_COLOR, "
    "width: float = DEFAULT_SIMPLELINE_WIDTH, penStyle: Qt.PenStyle = DEFAULT_SIMPLELINE_PENSTYLE)")

RULE_CTOR = (
    "VlmRuleBasedRenderer.Rule(symbol: VlmSymbol, maximumScale: int = 0, minimumScale: int = 0, "
    "filterExp: str = '', label: str = '', description: str = '', elseRule: bool = False)")

WRITE_DXF = (
    "writeDxf(self, e: VlmDxfExport, mmMapUnitScaleFactor: float, layerName: str, "
    "context: VlmSymbolRenderContext, shift: Union[QPointF, QPoint] = QPointF(0,0)) -> bool")

GRADIENT_CTOR = (
    f"VlmGradientFillSymbolLayer(color: {COLOR} = DEFAULT_SIMPLEFILL_COLOR, color2: {COLOR} = "
    "Qt.white, gradientColorType: VlmGradientFillSymbolLayer.GradientColorType = "
    "VlmGradientFillSymbolLayer.SimpleTwoColor, gradientType: VlmGradientFillSymbolLayer.GradientType = "
    "VlmGradientFillSymbolLayer.Linear, coordinateMode: VlmGradientFillSymbolLayer.GradientCoordinateMode "
    "= VlmGradientFillSymbolLayer.Feature, gradientSpread: VlmGradientFillSymbolLayer.GradientSpread = "
    "VlmGradientFillSymbolLayer.Pad)")

SHAPEBURST_CTOR = (
    f"VlmShapeburstFillSymbolLayer(color: {COLOR} = DEFAULT_SIMPLEFILL_COLOR, color2: {COLOR} = "
    "Qt.white, colorType: VlmShapeburstFillSymbolLayer.ShapeburstColorType = "
    "VlmShapeburstFillSymbolLayer.SimpleTwoColor, blurRadius: int = 0, useWholeShape: bool = True, "
    "maxDistance: float = 5)")

SVG_RENDER_ARGS = (
    f"path: str, size: float, fill: {COLOR}, stroke: {COLOR}, strokeWidth: float, "
    "widthScaleFactor: float")

SNAP_ARGS = (
    "scaleFactor: float, horizontalSnapLine: QGraphicsLineItem = None, "
    "verticalSnapLine: QGraphicsLineItem = None, ignoreItems: Iterable[VlmLayoutItem] = []")

DOCSTRINGS = [
    # class docstrings that begin with their constructor signatures
    ("VlmMapLayerStore", "VlmMapLayerStore(parent: QObject = None)\n..."),
    ("VlmFieldModel", "VlmFieldModel(parent: QObject = None)\n..."),
    *[(name, f"{name}()\n{line}\n{name}({name})\n...") for name, line in FORMATTERS],
    ("VlmSimpleMarkerSymbolLayerBase",
     f"{SIMPLE_MARKER_BASE_CTOR}\n...\nVlmSimpleMarkerSymbolLayerBase(VlmSimpleMarkerSymbolLayerBase)\n"
     "...\n.. versionadded:: 2.16"),
    ("VlmPointDistanceRenderer",
     "VlmPointDistanceRenderer(rendererName: str, labelAttributeName: str = '')\n..."),
    ("VlmProcessingParameterLimitedDataTypes",
     "VlmProcessingParameterLimitedDataTypes(types: Iterable[int] = [])\n...\n"
     "VlmProcessingParameterLimitedDataTypes(VlmProcessingParameterLimitedDataTypes)\n..."),
    ("VlmRuleBasedRenderer.Rule", f"{RULE_CTOR}\nConstructor takes ownership of the symbol\n..."),
    ("VlmLayoutReportContext",
     "VlmLayoutReportContext(layout: VlmLayout)\nConstructor for VlmLayoutReportContext.\n"
     "Stores information relating to the current reporting context for a layout.\n.. versionadded:: 3.0"),
    ("VlmAbstract3DRenderer", "VlmAbstract3DRenderer()\n..."),
    ("VlmAuthMethodConfig",
     "VlmAuthMethodConfig(method: str = '', version: int = 0)\n...\n"
     "VlmAuthMethodConfig(VlmAuthMethodConfig)\n..."),
    ("VlmSimpleFillSymbolLayer", f"{SIMPLE_FILL_CTOR}\nVlmSimpleFillSymbolLayer(VlmSimpleFillSymbolLayer)"),
    ("VlmSimpleLineSymbolLayer", f"{SIMPLE_LINE_CTOR}\nVlmSimpleLineSymbolLayer(VlmSimpleLineSymbolLayer)"),
    ("VlmSimpleMarkerSymbolLayer",
     f"{SIMPLE_MARKER_CTOR}\n...\nVlmSimpleMarkerSymbolLayer(VlmSimpleMarkerSymbolLayer)\n..."),
    ("VlmGradientFillSymbolLayer",
     f"{GRADIENT_CTOR}\nVlmGradientFillSymbolLayer(VlmGradientFillSymbolLayer)"),
    ("VlmShapeburstFillSymbolLayer", SHAPEBURST_CTOR),
    ("VlmMarkerLineSymbolLayer",
     "VlmMarkerLineSymbolLayer(rotateMarker: bool = DEFAULT_MARKERLINE_ROTATE, "
     "interval: float = DEFAULT_MARKERLINE_INTERVAL)"),
    ("VlmPointPatternFillSymbolLayer", "VlmPointPatternFillSymbolLayer()"),
    ("VlmCentroidFillSymbolLayer", "VlmCentroidFillSymbolLayer()"),
    ("VlmVectorLayerEditPassthrough", "VlmVectorLayerEditPassthrough(layer: VlmVectorLayer)"),
    # class docstrings without constructor signatures: the class documentation comes first
    ("VlmVectorLayerCache", "This class caches features of a given VlmVectorLayer.\n..."),
    ("VlmVectorFileWriter",
     "Writes vector data to files through GDAL/OGR. There are two ways to use it: call the static\n..."),
    ("VlmPointClusterRenderer",
     "A renderer that automatically clusters points with the same geographic position.\n"
     ".. versionadded:: 3.0"),
    ("VlmLayerTreeUtils", "Assorted functions for dealing with layer trees.\n.. versionadded:: 2.4"),
    ("VlmNullSymbolRenderer",
     "Null symbol renderer. Renderer which draws no symbols for features by default, but allows "
     "for labeling\nand diagrams for the layer. Selected features will also be drawn with a "
     "default symbol.\n..."),
    ("VlmEllipseSymbolLayer",
     "A symbol layer for rendering objects with major and minor axis (e.g. ellipse, rectangle)."),
    ("VlmImageFillSymbolLayer", "Base class for polygon renderers generating texture images."),
    ("VlmLinePatternFillSymbolLayer", "A symbol fill consisting of repeated parallel lines."),
    ("VlmPaintEngineHack",
     "Works around Qt issue 5114 by disabling the pattern-transform feature of a paint engine."),
    ("VlmReportSectionContext",
     "The current state of a report section iteration: the current feature, layer and field "
     "filters."),
    # members whose docstring is their signature alone
    ("VlmPaintEngineHack.fixFlags", "fixFlags(self)"),
    ("VlmPaintEngineHack.fixEngineFlags", "fixEngineFlags(engine: QPaintEngine)"),
    ("VlmProcessingParameterDistance.clone", "clone(self) -> VlmProcessingParameterDistance"),
    ("VlmProcessingParameterNumber.clone", "clone(self) -> VlmProcessingParameterDefinition"),
    ("VlmMapLayer.readSld", "readSld(self, node: QDomNode, errorMessage: str) -> bool"),
    ("VlmVectorLayer.readSld", "readSld(self, node: QDomNode, errorMessage: str) -> bool"),
    ("VlmSimpleMarkerSymbolLayer.writeDxf", WRITE_DXF),
    ("VlmFilledMarkerSymbolLayer.setSubSymbol", "setSubSymbol(self, symbol: VlmSymbol) -> bool"),
    ("VlmImageFillSymbolLayer.setSubSymbol", "setSubSymbol(self, symbol: VlmSymbol) -> bool"),
    ("VlmSimpleLineSymbolLayer.renderPolygonStroke",
     "renderPolygonStroke(self, points: QPolygonF, rings: Iterable[QPolygonF], "
     "context: VlmSymbolRenderContext)"),
    ("VlmSimpleFillSymbolLayer.dxfWidth",
     "dxfWidth(self, e: VlmDxfExport, context: VlmSymbolRenderContext) -> float"),
    ("VlmShapeburstFillSymbolLayer.create",
     "create(properties: Dict[str, str] = {}) -> VlmSymbolLayer"),
    ("VlmRunProcess.create", "create(action: str, capture: bool) -> VlmRunProcess"),
    ("VlmSimpleFillSymbolLayer.setStrokeColor", f"setStrokeColor(self, strokeColor: {COLOR})"),
    ("VlmGradientFillSymbolLayer.setColor2", f"setColor2(self, color2: {COLOR})"),
    ("VlmShapeburstFillSymbolLayer.setColor2", f"setColor2(self, color2: {COLOR})"),
    ("VlmSVGFillSymbolLayer.setSvgFillColor", f"setSvgFillColor(self, c: {COLOR})"),
    # members with documentation after the signature
    ("VlmMapLayerStore.mapLayers", "mapLayers(self) -> object\n..."),
    ("VlmSimpleMarkerSymbolLayer.strokeWidth", "strokeWidth(self) -> float\n..."),
    ("VlmLayoutSnapper.snapPoint",
     f"snapPoint(self, point: Union[QPointF, QPoint], {SNAP_ARGS}) -> Tuple[QPointF, bool]\n..."),
    ("VlmLayoutSnapper.snapRect",
     f"snapRect(self, rect: QRectF, {SNAP_ARGS}) -> Tuple[QRectF, bool]\n..."),
    ("VlmSvgCache.svgAsImage",
     f"svgAsImage(self, {SVG_RENDER_ARGS}, fixedAspectRatio: float = 0) -> Tuple[QImage, bool]\n..."),
    ("VlmSvgCache.containsParams",
     f"containsParams(self, path: str, defaultFillColor: {COLOR}, defaultStrokeColor: {COLOR}) -> "
     "Tuple[bool, bool, bool, float]\n..."),
    ("VlmLayoutItemPolyline.setArrowHeadFillColor",
     f"setArrowHeadFillColor(self, color: {COLOR})\n..."),
]

# Members that a class offers again without docstring, but whose signature a call that matches
# none still quotes: (member, signature as the error quotes it, a call that matches nothing).
QOBJECT_MEMBERS = [
    ("timerEvent", "timerEvent(self, QTimerEvent)", (1,)),
    ("childEvent", "childEvent(self, QChildEvent)", (1,)),
    ("customEvent", "customEvent(self, QEvent)", (1,)),
    ("connectNotify", "connectNotify(self, QMetaMethod)", (1,)),
    ("disconnectNotify", "disconnectNotify(self, QMetaMethod)", (None,)),
    ("isSignalConnected", "isSignalConnected(self, QMetaMethod)", ()),
    ("senderSignalIndex", "senderSignalIndex(self)", (1,)),
    ("sender", "sender(self)", (1,)),
    ("receivers", "receivers(self, PYQT_SIGNAL)", (1,)),
]
GRAPHICS_ITEM_MEMBERS = [
    *[(m, f"{m}(self, {t})", (1,)) for m, t in [
        ("contextMenuEvent", "QGraphicsSceneContextMenuEvent"), ("dragEnterEvent", "QGraphicsSceneDragDropEvent"),
        ("dragLeaveEvent", "QGraphicsSceneDragDropEvent"), ("dragMoveEvent", "QGraphicsSceneDragDropEvent"),
        ("dropEvent", "QGraphicsSceneDragDropEvent"), ("focusInEvent", "QFocusEvent"),
        ("focusOutEvent", "QFocusEvent"), ("hoverEnterEvent", "QGraphicsSceneHoverEvent"),
        ("hoverLeaveEvent", "QGraphicsSceneHoverEvent"), ("hoverMoveEvent", "QGraphicsSceneHoverEvent"),
        ("inputMethodEvent", "QInputMethodEvent"), ("keyPressEvent", "QKeyEvent"),
        ("keyReleaseEvent", "QKeyEvent"), ("mouseDoubleClickEvent", "QGraphicsSceneMouseEvent"),
        ("mouseMoveEvent", "QGraphicsSceneMouseEvent"), ("mousePressEvent", "QGraphicsSceneMouseEvent"),
        ("mouseReleaseEvent", "QGraphicsSceneMouseEvent"), ("wheelEvent", "QGraphicsSceneWheelEvent"),
        ("sceneEvent", "QEvent")]],
    ("sceneEventFilter", "sceneEventFilter(self, QGraphicsItem, QEvent)", (None, None)),
    ("inputMethodQuery", "inputMethodQuery(self, Qt.InputMethodQuery)", ("x",)),
    ("itemChange", "itemChange(self, QGraphicsItem.GraphicsItemChange, Any)", (1,)),
    ("prepareGeometryChange", "prepareGeometryChange(self)", (1,)),
    ("updateMicroFocus", "updateMicroFocus(self)", (1,)),
]
NODES_ITEM_MEMBERS = [("draw", "draw(self, context: VlmLayoutItemRenderContext)", (1,))]
PROPERTY_MEMBERS = [
    (m, f"{m}(self, element: QDomElement, document: QDomDocument, context: VlmReadWriteContext)", ())
    for m in ["readPropertiesFromElement", "writePropertiesToElement"]]
SCENE_MEMBERS = [
    ("event", "event(self, QEvent)", (1,)),
    ("eventFilter", "eventFilter(self, QObject, QEvent)", (None, None)),
    *[(m, f"{m}(self, {t})", (1,)) for m, t in [
        ("contextMenuEvent", "QGraphicsSceneContextMenuEvent"), ("dragEnterEvent", "QGraphicsSceneDragDropEvent"),
        ("dragLeaveEvent", "QGraphicsSceneDragDropEvent"), ("dragMoveEvent", "QGraphicsSceneDragDropEvent"),
        ("dropEvent", "QGraphicsSceneDragDropEvent"), ("focusInEvent", "QFocusEvent"),
        ("focusOutEvent", "QFocusEvent"), ("helpEvent", "QGraphicsSceneHelpEvent"), ("keyPressEvent", "QKeyEvent"),
        ("keyReleaseEvent", "QKeyEvent"), ("mousePressEvent", "QGraphicsSceneMouseEvent"),
        ("mouseMoveEvent", "QGraphicsSceneMouseEvent"), ("mouseReleaseEvent", "QGraphicsSceneMouseEvent"),
        ("mouseDoubleClickEvent", "QGraphicsSceneMouseEvent"), ("wheelEvent", "QGraphicsSceneWheelEvent"),
        ("inputMethodEvent", "QInputMethodEvent")]],
    ("drawBackground", "drawBackground(self, QPainter, QRectF)", (None, None)),
    ("drawForeground", "drawForeground(self, QPainter, QRectF)", (1, 2)),
    ("focusNextPrevChild", "focusNextPrevChild(self, bool)", ()),
]
EFFECT_MEMBERS = [
    ("sourceChanged", "sourceChanged(self, Union[QGraphicsEffect.ChangeFlags, QGraphicsEffect.ChangeFlag])", ("x",)),
    ("drawSource", "drawSource(self, QPainter)", (1,)),
    ("sourceBoundingRect", "sourceBoundingRect(self, system: Qt.CoordinateSystem = Qt.LogicalCoordinates)",
     ("x",)),
    ("sourceIsPixmap", "sourceIsPixmap(self)", (1,)),
    ("sourcePixmap", "sourcePixmap(self, system: Qt.CoordinateSystem = Qt.LogicalCoordinates, "
     "mode: QGraphicsEffect.PixmapPadMode = QGraphicsEffect.PadToEffectiveBoundingRect)", (1, 2, 3)),
    ("updateBoundingRect", "updateBoundingRect(self)", (1,)),
]
ITEM_CLASSES = ["VlmLayoutItem", "VlmLayoutItemShape", "VlmLayoutItemPolyline", "VlmLayoutItemPolygon",
                "VlmLayoutItemLabel", "VlmLayoutItemMap"]
SIGNATURE_FOR_ERRORS_ONLY = [
    *[(c, *m) for c in ITEM_CLASSES for m in QOBJECT_MEMBERS + GRAPHICS_ITEM_MEMBERS],
    *[(c, *m) for c in ["VlmLayoutItemPolyline", "VlmLayoutItemPolygon"] for m in NODES_ITEM_MEMBERS],
    *[("VlmLayoutItemPolygon", *m) for m in PROPERTY_MEMBERS],
    *[("VlmLayout", *m) for m in QOBJECT_MEMBERS + SCENE_MEMBERS],
    *[("VlmLayoutEffect", *m) for m in QOBJECT_MEMBERS + EFFECT_MEMBERS],
    # any other QObject class takes the same QObject members
    *[(c, *m) for c in ["VlmMapLayerStore", "VlmVectorLayer"] for m in QOBJECT_MEMBERS],
]

FILL_LAYERS = [
    "VlmSimpleFillSymbolLayer", "VlmGradientFillSymbolLayer", "VlmShapeburstFillSymbolLayer",
    "VlmImageFillSymbolLayer", "VlmRasterFillSymbolLayer", "VlmSVGFillSymbolLayer",
    "VlmLinePatternFillSymbolLayer", "VlmPointPatternFillSymbolLayer", "VlmCentroidFillSymbolLayer",
]
MARKER_LAYERS = ["VlmSimpleMarkerSymbolLayer", "VlmFilledMarkerSymbolLayer",
                 "VlmSvgMarkerSymbolLayer", "VlmFontMarkerSymbolLayer", "VlmEllipseSymbolLayer",
                 "VlmVectorFieldSymbolLayer"]
LINE_LAYERS = ["VlmSimpleLineSymbolLayer", "VlmMarkerLineSymbolLayer", "VlmArrowSymbolLayer"]
SYMBOL_LAYER_PROTECTED = ["copyDataDefinedProperties", "copyPaintEffect",
                          "restoreOldDataDefinedProperties"]
MARKER_LAYER_PROTECTED = ["_rotatedOffset", "markerOffset", "markerOffset2",
                          "markerOffsetWithWidthAndHeight"]
SIMPLE_MARKER_BASE_PROTECTED = ["calculateOffsetAndRotation", "calculateSize", "prepareMarkerPath",
                                "prepareMarkerShape", "shapeToPolygon"]
LAYOUT_ITEM_PROTECTED = [
    "adjustPointForReferencePosition", "applyDataDefinedSize", "applyItemSizeConstraint",
    "drawBackground", "drawDebugRect", "drawFrame", "positionAtReferencePoint",
    "readObjectPropertiesFromElement", "refreshBackgroundColor", "refreshBlendMode", "refreshFrame",
    "refreshItemPosition", "refreshItemRotation", "refreshItemSize", "refreshOpacity",
    "setFixedSize", "setMinimumSize", "topLeftToReferencePoint", "writeObjectPropertiesToElement",
]
LAYOUT_ITEMS = ["VlmLayoutItemShape", "VlmLayoutItemPolyline", "VlmLayoutItemPolygon",
                "VlmLayoutItemGroup", "VlmLayoutItemLabel", "VlmLayoutItemLegend", "VlmLayoutItemMap",
                "VlmLayoutItemPicture", "VlmLayoutItemScaleBar"]
SCALE_BAR_STYLES = ["VlmTicksScaleBarRenderer", "VlmSingleBoxScaleBarRenderer",
                    "VlmNumericScaleBarRenderer", "VlmDoubleBoxScaleBarRenderer"]

# Protected members of the bases offered again by a class, which documents none of them.
NO_DOCSTRING = sorted({
    *[f"{c}.{m}" for c in FILL_LAYERS for m in SYMBOL_LAYER_PROTECTED + ["_renderPolygon"]],
    *[f"{c}.{m}" for c in MARKER_LAYERS + LINE_LAYERS + [
        "VlmFillSymbolLayer", "VlmMarkerSymbolLayer", "VlmLineSymbolLayer"]
      for m in SYMBOL_LAYER_PROTECTED],
    *[f"{c}.{m}" for c in MARKER_LAYERS for m in MARKER_LAYER_PROTECTED],
    *[f"{c}.{m}" for c in MARKER_LAYERS[:2] for m in SIMPLE_MARKER_BASE_PROTECTED],
    *[f"{c}.{m}" for c in LAYOUT_ITEMS for m in LAYOUT_ITEM_PROTECTED if m not in {
        "VlmLayoutItemPicture": ["applyItemSizeConstraint"]}.get(c, [])],
    *[f"{c}.{m}" for c in ["VlmLayoutItemPolyline", "VlmLayoutItemPolygon"]
      for m in ["computeDistance", "rescaleToFitBoundingBox", "updateSceneRect"]],
    "VlmLayoutItemPolygon.updateBoundingRect",
    *[f"{c}.{m}" for c in SCALE_BAR_STYLES for m in [
        "drawDefaultLabels", "firstLabelString", "firstLabelXOffset", "segmentPositions",
        "segmentWidths"]],
})


@pytest.mark.parametrize("path, expected", DOCSTRINGS, ids=[p for p, _ in DOCSTRINGS])
def test_docstring_contents(path, expected):
    doc = normalise(_lookup(path).__doc__)
    assert _pattern(expected).fullmatch(doc), doc


@pytest.mark.parametrize("path", NO_DOCSTRING)
def test_members_without_docstring(path):
    doc = _lookup(path).__doc__
    # the overloaded firstLabelXOffset keeps the line break between its two empty texts
    assert doc is None or (path.endswith(".firstLabelXOffset") and doc == "\n"), repr(doc)


def test_the_documenting_classes_keep_their_texts():
    # the bases still document the members that their subclasses offer again without text
    for path in ["VlmSymbolLayer.copyPaintEffect", "VlmFillSymbolLayer._renderPolygon",
                 "VlmMarkerSymbolLayer.markerOffset2", "VlmSimpleMarkerSymbolLayerBase.calculateSize",
                 "VlmLayoutItem.refreshFrame", "VlmLayoutNodesItem.computeDistance",
                 "VlmScaleBarRenderer.firstLabelXOffset"]:
        lines = normalise(_lookup(path).__doc__).splitlines()
        assert len(lines) >= 2 and lines[0].startswith(path.split(".")[1] + "("), path


def test_normalise_takes_only_the_generator_forms():
    doc = "\n\nf(self, a0: VlmX, p: typing.Optional[Iterable[str]] = None) -> int\n\n  Text.\n"
    assert normalise(doc) == "f(self, VlmX, p: Iterable[str] = None) -> int\n  Text."


# A member whose docstring is its bare signature hands it to the TypeError of a call that matches
# no signature (the runtime quotes it without the result); a member with documentation gives the
# class and method names instead.
def _marker():
    return _core.VlmSimpleMarkerSymbolLayer()


@pytest.mark.parametrize("call, start", [
    (lambda: _core.VlmRunProcess.create(1, True),
     "create(action: str, capture: bool): "),
    (lambda: _marker().writeDxf(None, 1.0, "x", None),
     "writeDxf(self, e: VlmDxfExport, mmMapUnitScaleFactor: float"),
    (lambda: _core.VlmVectorLayer("Point", "l", "memory").readSld(1, "x"),
     "readSld(self, node: QDomNode, errorMessage: str): "),
    (lambda: _marker().strokeWidth(1), "VlmSimpleMarkerSymbolLayer.strokeWidth(): "),
    (lambda: _core.VlmShapeburstFillSymbolLayer.create(1),
     "create(properties: Dict[str, str] = {}): "),
])
def test_type_error_texts(call, start):
    with pytest.raises(TypeError) as info:
        call()
    assert str(info.value).startswith(start), str(info.value)


# A member offered again without docstring hands the runtime no text: the message names the
# class called, not the base class that documents the member.
@pytest.mark.parametrize("call, start", [
    (lambda: _core.VlmSimpleFillSymbolLayer().copyPaintEffect(1),
     "VlmSimpleFillSymbolLayer.copyPaintEffect(): "),
    (lambda: _core.VlmPointPatternFillSymbolLayer()._renderPolygon(None, 1, None, None),
     "VlmPointPatternFillSymbolLayer._renderPolygon(): "),
    (lambda: _core.VlmFilledMarkerSymbolLayer().markerOffset2(1),
     "VlmFilledMarkerSymbolLayer.markerOffset2(): "),
    (lambda: _core.VlmArrowSymbolLayer().restoreOldDataDefinedProperties(1),
     "VlmArrowSymbolLayer.restoreOldDataDefinedProperties(): "),
    (lambda: _core.VlmTicksScaleBarRenderer().firstLabelXOffset(1),
     "VlmTicksScaleBarRenderer.firstLabelXOffset(): arguments did not match any overloaded call"),
    (lambda: _core.VlmNumericScaleBarRenderer().segmentWidths(1),
     "VlmNumericScaleBarRenderer.segmentWidths(): "),
])
def test_type_error_names_the_class_called(call, start):
    with pytest.raises(TypeError) as info:
        call()
    assert str(info.value).startswith(start), str(info.value)


@pytest.fixture(scope="module")
def app():
    from PyQt5.QtWidgets import QApplication
    return QApplication.instance() or QApplication([b"velm-docstring-tests"])


@pytest.mark.parametrize("cls, call, start", [
    ("VlmLayoutItemShape", lambda i: i.refreshFrame("x"), "VlmLayoutItemShape.refreshFrame(): "),
    ("VlmLayoutItemShape", lambda i: i.drawFrame(None), "VlmLayoutItemShape.drawFrame(): "),
    ("VlmLayoutItemLabel", lambda i: i.setFixedSize(1), "VlmLayoutItemLabel.setFixedSize(): "),
    ("VlmLayoutItemMap", lambda i: i.refreshItemRotation(1),
     "VlmLayoutItemMap.refreshItemRotation(): "),
    ("VlmLayoutItemPolygon", lambda i: i.refreshOpacity("x"),
     "VlmLayoutItemPolygon.refreshOpacity(): "),
    ("VlmLayoutItemPolygon", lambda i: i.updateBoundingRect(1),
     "VlmLayoutItemPolygon.updateBoundingRect(): "),
    ("VlmLayoutItemPolyline", lambda i: i.computeDistance(1),
     "VlmLayoutItemPolyline.computeDistance(): "),
    ("VlmLayoutItemPolyline", lambda i: i.updateSceneRect(1),
     "VlmLayoutItemPolyline.updateSceneRect(): "),
])
def test_layout_item_type_error_texts(app, cls, call, start):
    item = getattr(_core, cls)(None)
    with pytest.raises(TypeError) as info:
        call(item)
    assert str(info.value).startswith(start), str(info.value)


def _instance(cls):
    from velm._core import VlmProject
    if cls == "VlmLayout":
        return _core.VlmLayout(VlmProject())
    if cls == "VlmVectorLayer":
        return _core.VlmVectorLayer("Point", "l", "memory")
    if cls in ("VlmLayoutEffect", "VlmMapLayerStore"):
        return getattr(_core, cls)()
    return getattr(_core, cls)(None)


@pytest.mark.parametrize("cls, member, signature, args", SIGNATURE_FOR_ERRORS_ONLY,
                         ids=[f"{c}.{m}" for c, m, _, _ in SIGNATURE_FOR_ERRORS_ONLY])
def test_members_quote_the_signature_they_do_not_show(app, cls, member, signature, args):
    assert getattr(getattr(_core, cls), member).__doc__ is None
    # the abstract item base is called through the class, with an item of a concrete class
    target = getattr(_core, cls)
    obj = _instance("VlmLayoutItemShape" if cls == "VlmLayoutItem" else cls)
    with pytest.raises(TypeError) as info:
        getattr(target, member)(obj, *args)
    assert str(info.value).startswith(signature + ": "), str(info.value)


@pytest.mark.parametrize("cls, call", [
    ("VlmLayoutItemShape", lambda o: o.mousePressEvent(event=None)),
    ("VlmLayoutItemShape", lambda o: o.prepareGeometryChange(x=1)),
    ("VlmLayoutEffect", lambda o: o.timerEvent(event=None)),
    ("VlmLayoutEffect", lambda o: o.sender(x=1)),
    ("VlmLayout", lambda o: o.focusNextPrevChild(next=True)),
    ("VlmLayoutEffect", lambda o: o.sourceBoundingRect(mode=1)),
])
def test_members_that_take_no_such_keyword(app, cls, call):
    with pytest.raises(TypeError, match="keyword argument"):
        call(_instance(cls))


def test_the_effects_source_members_run(app):
    from PyQt5.QtCore import QPoint, QRectF, Qt
    from PyQt5.QtGui import QPixmap
    from PyQt5.QtWidgets import QGraphicsEffect
    effect = _core.VlmLayoutEffect()
    pixmap, offset = effect.sourcePixmap()
    assert isinstance(pixmap, QPixmap) and pixmap.isNull() and offset == QPoint(0, 0)
    assert effect.sourcePixmap(mode=QGraphicsEffect.NoPad)[1] == QPoint(0, 0)
    assert effect.sourceBoundingRect(system=Qt.DeviceCoordinates) == QRectF()
    assert effect.sourceIsPixmap() is False
    assert effect.updateBoundingRect() is None
    assert effect.sourceChanged(QGraphicsEffect.SourceAttached) is None
    # no painter draws nothing: there is nothing to draw the source with
    assert effect.drawSource(None) is None


# A class docstring of constructor signatures alone is the generated one, which the runtime
# quotes when no constructor overload matches.
@pytest.mark.parametrize("cls, args, signature", [
    ("VlmSimpleFillSymbolLayer", (object(),), "VlmSimpleFillSymbolLayer(color: "),
    ("VlmSimpleLineSymbolLayer", (object(),), "VlmSimpleLineSymbolLayer(color: "),
    ("VlmGradientFillSymbolLayer", (object(),), "VlmGradientFillSymbolLayer(color: "),
    ("VlmShapeburstFillSymbolLayer", (object(),), "VlmShapeburstFillSymbolLayer(color: "),
    ("VlmMarkerLineSymbolLayer", (object(),), "VlmMarkerLineSymbolLayer(rotateMarker: "),
])
def test_constructor_type_error_quotes_the_signatures(cls, args, signature):
    with pytest.raises(TypeError) as info:
        getattr(_core, cls)(*args)
    assert signature in str(info.value), str(info.value)


@pytest.mark.parametrize("cls", SCALE_BAR_STYLES)
def test_scale_bar_style_deprecation_warning_names_the_style(cls):
    style = getattr(_core, cls)()
    settings = _core.VlmScaleBarSettings()
    with warnings.catch_warnings(record=True) as seen:
        warnings.simplefilter("always")
        style.firstLabelXOffset(settings)
    assert [str(w.message) for w in seen if issubclass(w.category, DeprecationWarning)] == [
        f"{cls}.firstLabelXOffset() is deprecated"]


def test_map_layers_is_a_dict_of_the_stored_layers():
    store = _core.VlmMapLayerStore()
    layer = _core.VlmVectorLayer("Point", "l", "memory")
    store.addMapLayer(layer)
    assert store.mapLayers() == {layer.id(): layer}
    assert store.mapLayers()[layer.id()] is layer


def test_simple_fill_stroke_colour_keyword():
    from PyQt5.QtGui import QColor
    layer = _core.VlmSimpleFillSymbolLayer()
    layer.setStrokeColor(strokeColor=QColor(1, 2, 3))
    assert layer.strokeColor() == QColor(1, 2, 3)
