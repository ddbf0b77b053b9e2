"""Map annotations: the abstract interface and Python subclasses, the manager (ownership,
signals, XML), the text, SVG and HTML kinds, the project file, and drawing through the
renderer task (checked by pixels)."""

import gc
import socket
import threading
import weakref

import pytest
from PyQt5 import sip
from PyQt5.QtCore import QObject, QPoint, QPointF, QSizeF, QThread
from PyQt5.QtGui import QColor, QImage, QPainter, QTextDocument
from PyQt5.QtXml import QDomDocument

from velm._core import (VlmAnnotation, VlmAnnotationManager, VlmTextAnnotation, VlmSvgAnnotation,
                        VlmHtmlAnnotation, VlmReadWriteContext, VlmPointXY, VlmMargins,
                        VlmCoordinateReferenceSystem, VlmFillSymbol, VlmMarkerSymbol,
                        VlmMapRendererTask, VlmProject, VlmFeature, VlmFields, VlmField,
                        VlmApplication, Velm)
from maphelpers import make_layer, fill, settings, rgb


class Box(VlmAnnotation):
    """A Python annotation kind that fills its content area with a colour."""

    def __init__(self, color=QColor(0, 0, 255), parent=None):
        super().__init__(parent)
        self.color = color

    def clone(self):
        c = Box(self.color)
        self.copyCommonProperties(c)
        return c

    def writeXml(self, elem, doc, context):
        e = doc.createElement("BoxAnnotation")
        self._writeXml(e, doc, context)
        elem.appendChild(e)

    def readXml(self, elem, context):
        self._readXml(elem.firstChildElement("AnnotationItem"), context)

    def renderAnnotation(self, context, size):
        context.painter().fillRect(0, 0, int(size.width()), int(size.height()), self.color)


class Bare(VlmAnnotation):
    """A Python kind that implements none of the pure operations."""


def solid_fill(color):
    return VlmFillSymbol.createSimple({"color": color, "outline_style": "no"})


def no_frame(a):
    a.setFillSymbol(None)
    a.setMarkerSymbol(None)
    return a


# --- the interface -------------------------------------------------------------------------

def test_abstract_base_and_python_subclasses():
    with pytest.raises(TypeError):
        VlmAnnotation()
    free = Box()
    assert sip.ispyowned(free)
    owner = QObject()
    child = Box(parent=owner)
    assert not sip.ispyowned(child) and child.parent() is owner
    for cls in (VlmTextAnnotation, VlmSvgAnnotation, VlmHtmlAnnotation):
        direct = cls()
        assert type(direct) is cls and sip.ispyowned(direct)
        made = cls.create()
        assert type(made) is cls and sip.ispyowned(made)


@pytest.mark.parametrize("setter,getter,value,expected", [
    ("setVisible", "isVisible", False, False),
    ("setHasFixedMapPosition", "hasFixedMapPosition", False, False),
    ("setMapPosition", "mapPosition", VlmPointXY(3, 4), VlmPointXY(3, 4)),
    ("setRelativePosition", "relativePosition", QPoint(1, 0), QPointF(1, 0)),
    ("setRelativePosition", "relativePosition", QPointF(0.25, 0.75), QPointF(0.25, 0.75)),
    ("setFrameOffsetFromReferencePoint", "frameOffsetFromReferencePoint", QPoint(5, -7), QPointF(5, -7)),
    ("setFrameSize", "frameSize", QSizeF(30, 20), QSizeF(30, 20)),
])
def test_state_round_trip(setter, getter, value, expected):
    a = VlmTextAnnotation()
    getattr(a, setter)(value)
    assert getattr(a, getter)() == expected


def test_signals_crs_margins_and_receivers():
    a = VlmTextAnnotation()
    seen = []
    assert a.receivers(a.moved) == 0
    a.moved.connect(lambda: seen.append("moved"))
    assert a.receivers(a.moved) == 1
    a.appearanceChanged.connect(lambda: seen.append("appearance"))
    a.mapLayerChanged.connect(lambda: seen.append("layer"))
    a.setMapPosition(VlmPointXY(1, 2))
    a.setFrameSize(QSizeF(10, 10))
    a.setMapLayer(None)
    assert seen == ["moved", "appearance", "layer"]
    with pytest.raises(TypeError):
        a.receivers("moved")
    assert a.sender() is None

    assert not a.mapPositionCrs().isValid()
    a.setMapPositionCrs(VlmCoordinateReferenceSystem("EPSG:4326"))
    assert a.mapPositionCrs().authid() == "EPSG:4326"
    a.setContentsMargin(VlmMargins(1, 2, 3, 4))
    m = a.contentsMargin()
    assert (m.left(), m.top(), m.right(), m.bottom()) == (1, 2, 3, 4)


def test_symbols_are_owned_by_the_annotation():
    a = VlmTextAnnotation()
    assert isinstance(a.fillSymbol(), VlmFillSymbol) and isinstance(a.markerSymbol(), VlmMarkerSymbol)
    s = solid_fill("255,0,0")
    a.setFillSymbol(s)
    assert a.fillSymbol() is s and not sip.ispyowned(s)
    # a symbol another annotation owns is refused; re-setting the own one is accepted
    with pytest.raises(ValueError):
        VlmTextAnnotation().setFillSymbol(s)
    a.setFillSymbol(s)
    a.setFillSymbol(None)
    # the replaced symbol was deleted by the annotation: its wrapper no longer reaches it
    assert a.fillSymbol() is None and sip.isdeleted(s)
    marker = a.markerSymbol()
    a.setMarkerSymbol(None)
    assert a.markerSymbol() is None and sip.isdeleted(marker)


def test_map_layer_is_a_weak_reference():
    a = VlmTextAnnotation()
    assert a.mapLayer() is None
    layer = make_layer("Point", [])
    a.setMapLayer(layer)
    assert a.mapLayer() is layer
    del layer
    gc.collect()
    assert a.mapLayer() is None


def test_feature_association_and_base_dispatch():
    fields = VlmFields()
    fields.append(VlmField("name"))
    f = VlmFeature(fields, 7)
    f.setAttributes(["x"])

    calls = []

    class Tracking(VlmTextAnnotation):
        def setAssociatedFeature(self, feature):
            calls.append(feature.id())
            # the base behaviour through the class, without recursion
            VlmTextAnnotation.setAssociatedFeature(self, feature)

    a = Tracking()
    assert not a.associatedFeature().isValid()
    a.setAssociatedFeature(f)
    assert calls == [7] and a.associatedFeature().id() == 7


def test_abstract_rule_through_the_class():
    doc = QDomDocument()
    elem = doc.createElement("x")
    ctx = VlmReadWriteContext()
    b = Box()
    with pytest.raises(TypeError, match="abstract"):
        VlmAnnotation.readXml(b, elem, ctx)
    with pytest.raises(TypeError, match="abstract"):
        VlmAnnotation.clone(b)

    class OwnXml(VlmTextAnnotation):
        def readXml(self, elem, context):
            raise AssertionError("the class call must not reach the reimplementation")

    t = OwnXml()
    item = doc.createElement("TextAnnotationItem")
    item.setAttribute("document", "<p>hello</p>")
    VlmTextAnnotation.readXml(t, item, ctx)
    assert t.document().toPlainText() == "hello"


# --- the manager ---------------------------------------------------------------------------

def test_manager_ownership_types_and_signals():
    m = VlmAnnotationManager()
    assert m.annotations() == []
    events = []
    m.annotationAdded.connect(lambda a: events.append(("added", type(a).__name__)))
    m.annotationAboutToBeRemoved.connect(lambda a: events.append(("removing", type(a).__name__)))
    m.annotationRemoved.connect(lambda: events.append(("removed",)))

    box = Box()
    assert m.addAnnotation(box) and not sip.ispyowned(box)
    made = VlmSvgAnnotation.create()
    assert m.addAnnotation(made)
    listed = m.annotations()
    assert listed[0] is box and type(listed[1]) is VlmSvgAnnotation
    assert events == [("added", "Box"), ("added", "VlmSvgAnnotation")]
    # an annotation another manager holds is refused
    with pytest.raises(ValueError):
        VlmAnnotationManager().addAnnotation(made)
    assert not m.addAnnotation(None)

    assert not m.removeAnnotation(VlmTextAnnotation())
    assert m.removeAnnotation(box)
    assert sip.isdeleted(box)
    assert events[2:] == [("removing", "Box"), ("removed",)]
    m.clear()
    assert m.annotations() == [] and sip.isdeleted(made)


def test_refused_annotation_stays_with_python():
    # the manager refuses null and an annotation it holds already; a refused Python object keeps
    # its owner
    m = VlmAnnotationManager()
    t = VlmTextAnnotation()
    assert m.addAnnotation(t) and not m.addAnnotation(t)
    assert len(m.annotations()) == 1 and not sip.ispyowned(t)
    other = VlmTextAnnotation()
    assert not m.addAnnotation(None) and sip.ispyowned(other)


def test_clone_annotations_are_owned_by_python(excepthook):
    m = VlmAnnotationManager()
    t = VlmTextAnnotation()
    doc = QTextDocument()
    doc.setPlainText("copy me")
    t.setDocument(doc)
    t.setFrameSize(QSizeF(40, 30))
    m.addAnnotation(t)
    m.addAnnotation(Box(QColor(1, 2, 3)))
    clones = m.cloneAnnotations()
    assert [type(c) for c in clones] == [VlmTextAnnotation, Box]
    assert all(sip.ispyowned(c) for c in clones)
    assert clones[0] is not t and clones[0].document().toPlainText() == "copy me"
    assert clones[0].frameSize() == QSizeF(40, 30)
    assert clones[1].color == QColor(1, 2, 3)
    # the clone made by Python passed to the library and back again, still alive
    assert not sip.isdeleted(clones[1])

    bare = VlmAnnotationManager()
    bare.addAnnotation(Bare())
    assert bare.cloneAnnotations() == []
    assert excepthook and excepthook[-1][0] is NotImplementedError


@pytest.fixture
def log_messages():
    """The (tag, message) pairs that reach the message log during the test."""
    seen = []

    def received(message, tag, level):
        seen.append((tag, message))

    signal = VlmApplication.messageLog().messageReceived[str, str, Velm.MessageLevel]
    signal.connect(received)
    yield seen
    signal.disconnect(received)


LEFT_OUT = "An annotation of kind Kind is not drawn on the map: "


# what clone() returns, and how many of the two annotations the manager's list then has
@pytest.mark.parametrize("returned, listed", [("self", 0), ("sibling", 0), ("none", 0), ("same object", 1)])
def test_clone_of_an_object_held_already_is_refused(returned, listed, log_messages):
    m = VlmAnnotationManager()
    shared = []

    class Kind(VlmTextAnnotation):
        def clone(self):
            if returned == "same object":
                if not shared:
                    shared.append(Kind())
                return shared[0]
            if returned == "none":
                return None
            return self if returned == "self" else [a for a in m.annotations() if a is not self][0]

    for width in (10, 11):
        a = Kind()
        a.setFrameSize(QSizeF(width, 10))
        assert m.addAnnotation(a)
    del a
    # the library takes no object that the manager holds, or that it listed already, as a clone:
    # dropping the list deletes nothing of the manager's, and each annotation left out is said
    # once, as the renderer task says it
    clones = m.cloneAnnotations()
    assert clones == shared and all(sip.ispyowned(c) for c in clones) and len(clones) == listed
    assert log_messages == [("Rendering", LEFT_OUT + "its clone() gave no new copy of it")] * (2 - listed)
    del clones
    gc.collect()
    assert [a.frameSize() for a in m.annotations()] == [QSizeF(10, 10), QSizeF(11, 10)]
    assert not any(sip.ispyowned(a) for a in m.annotations())


OWNERS = {"manager": "VlmAnnotationManager", "annotation": "Kind", "project": "VlmProject",
          "manager, owned by Python": "VlmAnnotationManager"}


@pytest.mark.parametrize("parent", ["plain", "python", "other thread"] + list(OWNERS))
def test_clone_with_a_parent(parent, log_messages):
    # a clone made with a plain QObject parent leaves it and belongs to the caller; one whose
    # parent keeps it (an owner, or an object of another thread) stays there and is left out,
    # with a message saying why
    m = VlmAnnotationManager()
    project = VlmProject()
    holders, made = [], []
    thread = QThread()

    class Kind(VlmTextAnnotation):
        def clone(self):
            owner = {"manager": m, "manager, owned by Python": m, "annotation": self, "project": project}
            if parent not in owner:
                holders.append(type("Holder", (QObject,), {})() if parent == "python" else QObject())
            c = Kind(owner[parent] if parent in owner else holders[-1])
            self.copyCommonProperties(c)
            if parent == "other thread":
                holders[-1].moveToThread(thread)
            elif parent == "manager, owned by Python":
                # Python owns it, and nothing but the returned value holds it
                sip.transferback(c)
            made.append(weakref.ref(c))
            return c

    for width in (10, 11):
        a = Kind()
        a.setFrameSize(QSizeF(width, 10))
        assert m.addAnnotation(a)
    del a
    clones = m.cloneAnnotations()
    copies = [r() for r in made]
    if parent in ("plain", "python"):
        assert clones == copies and [c.frameSize() for c in clones] == [QSizeF(10, 10), QSizeF(11, 10)]
        assert all(h.children() == [] for h in holders)
        assert all(c.parent() is None and sip.ispyowned(c) for c in clones)
        assert log_messages == []
        del holders[:]
        gc.collect()
        assert not any(sip.isdeleted(c) for c in clones)
        del clones, copies
        gc.collect()
        assert all(r() is None for r in made)
    else:
        assert clones == []
        why = ("whose parent lives in another thread" if parent == "other thread"
               else "that belongs to another object (%s)" % OWNERS[parent])
        assert log_messages == [("Rendering", LEFT_OUT + "its clone() gave a copy " + why)] * 2
        # each copy is whole with its parent
        assert all(c is not None and not sip.isdeleted(c) and not sip.ispyowned(c) for c in copies)
        parents = [c.parent() for c in copies]
        if parent == "annotation":
            assert parents == m.annotations()
        else:
            assert parents == (holders if parent == "other thread" else [m if "manager" in parent else project] * 2)
        del copies
    assert [a.frameSize() for a in m.annotations()] == [QSizeF(10, 10), QSizeF(11, 10)]
    assert not any(sip.ispyowned(a) for a in m.annotations())
    m.clear()
    project.clear()
    for h in holders:
        sip.delete(h)
    del holders[:]
    gc.collect()


def test_text_clone_is_a_new_object():
    t = VlmTextAnnotation()
    c = t.clone()
    assert type(c) is VlmTextAnnotation and c is not t and sip.ispyowned(c)
    t.setDocument(None)
    assert t.document() is not None and t.document().isEmpty()


# --- XML and the project file ------------------------------------------------------------

@pytest.fixture
def svg_file(tmp_path):
    path = tmp_path / "blue.svg"
    path.write_text('<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10" viewBox="0 0 10 10">'
                    '<rect x="0" y="0" width="10" height="10" fill="#0000ff"/></svg>')
    return str(path)


@pytest.fixture
def html_file(tmp_path):
    path = tmp_path / "note.html"
    path.write_text('<html><body><table width="100%" bgcolor="#00ff00"><tr><td>[%name%]&nbsp;'
                    '<script>document.write("ran")</script></td></tr></table></body></html>')
    return str(path)


def populated_manager(svg_file, html_file):
    m = VlmAnnotationManager()
    t = VlmTextAnnotation()
    doc = QTextDocument()
    doc.setPlainText("a note")
    t.setDocument(doc)
    t.setMapPosition(VlmPointXY(1010, 2020))
    t.setMapPositionCrs(VlmCoordinateReferenceSystem("EPSG:3857"))
    t.setFrameSize(QSizeF(60, 40))
    t.setContentsMargin(VlmMargins(1, 2, 3, 4))
    t.setFillSymbol(solid_fill("255,0,0"))
    s = VlmSvgAnnotation()
    s.setFilePath(svg_file)
    s.setHasFixedMapPosition(False)
    s.setRelativePosition(QPointF(0.5, 0.25))
    s.setVisible(False)
    h = VlmHtmlAnnotation()
    h.setSourceFile(html_file)
    for a in (t, s, h):
        m.addAnnotation(a)
    return m


def check_restored(annotations, svg_file, html_file):
    t, s, h = annotations
    assert (type(t), type(s), type(h)) == (VlmTextAnnotation, VlmSvgAnnotation, VlmHtmlAnnotation)
    assert t.document().toPlainText() == "a note"
    assert t.mapPosition() == VlmPointXY(1010, 2020)
    assert t.mapPositionCrs().authid() == "EPSG:3857"
    assert t.frameSize() == QSizeF(60, 40)
    m = t.contentsMargin()
    assert (m.left(), m.top(), m.right(), m.bottom()) == (1, 2, 3, 4)
    assert t.fillSymbol().color().name() == "#ff0000"
    assert s.filePath() == svg_file and not s.hasFixedMapPosition() and not s.isVisible()
    assert s.relativePosition() == QPointF(0.5, 0.25)
    assert h.sourceFile() == html_file


def test_manager_xml_round_trip(svg_file, html_file):
    m = populated_manager(svg_file, html_file)
    doc = QDomDocument()
    elem = m.writeXml(doc, VlmReadWriteContext())
    assert elem.tagName() == "Annotations"
    kinds = [elem.childNodes().at(i).toElement().tagName() for i in range(elem.childNodes().count())]
    assert kinds == ["TextAnnotationItem", "SVGAnnotationItem", "HtmlAnnotationItem"]
    other = VlmAnnotationManager()
    assert other.readXml(elem, VlmReadWriteContext())
    check_restored(other.annotations(), svg_file, html_file)


def test_project_file_keeps_the_annotations(tmp_path, svg_file, html_file):
    import xml.etree.ElementTree as ET
    project = VlmProject()
    source = populated_manager(svg_file, html_file)
    for a in source.cloneAnnotations():
        assert project.annotationManager().addAnnotation(a)
    path = str(tmp_path / "p.vlm")
    assert project.write(path)
    root = ET.parse(path).getroot()
    assert [e.tag for e in root.find("Annotations")] == ["TextAnnotationItem", "SVGAnnotationItem", "HtmlAnnotationItem"]

    again = VlmProject()
    assert again.read(path)
    check_restored(again.annotationManager().annotations(), svg_file, html_file)
    again.clear()
    assert again.annotationManager().annotations() == []


# --- drawing -------------------------------------------------------------------------------

@pytest.fixture
def blank():
    return fill(make_layer("Polygon", [("Polygon((0 0, 1 0, 1 1, 0 1, 0 0))", [1])]), "255,255,255")


def render(annotations, layers, tmp_path, name="map.png"):
    s = settings(layers, extent=(1000, 2000, 1200, 2200), size=(200, 200))
    image = QImage(200, 200, QImage.Format_ARGB32)
    image.fill(QColor(255, 255, 255))
    painter = QPainter(image)
    task = VlmMapRendererTask(s, painter)
    task.addAnnotations(annotations)
    assert task.run()
    painter.end()
    image.save(str(tmp_path / name))
    return image


def test_text_annotation_frame_and_marker(tmp_path, blank):
    t = VlmTextAnnotation()
    doc = QTextDocument()
    doc.setHtml('<p style="color:#000000">Note</p>')
    t.setDocument(doc)
    t.setFillSymbol(solid_fill("255,0,0"))
    t.setMarkerSymbol(VlmMarkerSymbol.createSimple({"color": "0,0,255", "size": "4", "outline_style": "no"}))
    t.setMapPosition(VlmPointXY(1050, 2150))      # pixel (50, 50)
    t.setFrameOffsetFromReferencePoint(QPointF(20, 10))
    t.setFrameSize(QSizeF(80, 60))
    image = render([t], [blank], tmp_path)
    assert rgb(image, 50, 50) == (0, 0, 255)       # the marker at the map position
    assert rgb(image, 140, 115) == (255, 0, 0)     # inside the frame, away from the text
    assert rgb(image, 65, 65) == (255, 255, 255)   # before the frame
    assert rgb(image, 155, 125) == (255, 255, 255)  # after it
    # the text is drawn in the frame: some dark pixels near its top-left
    dark = [(x, y) for x in range(70, 110) for y in range(60, 80) if sum(rgb(image, x, y)) < 200]
    assert dark

    t.setVisible(False)
    hidden = render([t], [blank], tmp_path, "hidden.png")
    assert rgb(hidden, 140, 115) == (255, 255, 255) and rgb(hidden, 50, 50) == (255, 255, 255)


def test_annotation_follows_its_layer(tmp_path, blank):
    other = make_layer("Point", [])
    t = no_frame(VlmTextAnnotation())
    t.setFillSymbol(solid_fill("255,0,0"))
    t.setMapPosition(VlmPointXY(1050, 2150))
    t.setFrameOffsetFromReferencePoint(QPointF(0, 0))
    t.setFrameSize(QSizeF(20, 20))
    t.setMapLayer(other)
    assert rgb(render([t], [blank], tmp_path), 60, 60) == (255, 255, 255)
    assert rgb(render([t], [blank, other], tmp_path, "shown.png"), 60, 60) == (255, 0, 0)


def test_svg_annotation_at_a_relative_position(tmp_path, blank, svg_file):
    s = no_frame(VlmSvgAnnotation())
    s.setFilePath(svg_file)
    s.setHasFixedMapPosition(False)
    s.setRelativePosition(QPointF(0.5, 0.5))
    s.setFrameSize(QSizeF(40, 40))
    image = render([s], [blank], tmp_path)
    assert rgb(image, 120, 120) == (0, 0, 255)
    assert rgb(image, 95, 95) == (255, 255, 255)
    # a missing file draws nothing
    s.setFilePath(str(tmp_path / "missing.svg"))
    assert rgb(render([s], [blank], tmp_path, "missing.png"), 120, 120) == (255, 255, 255)


class Subclassed(VlmSvgAnnotation):
    # a renderer task draws a copy made by clone(): a kind that draws on its own copies itself
    def clone(self):
        c = Subclassed()
        c.setFilePath(self.filePath())
        self.copyCommonProperties(c)
        return c

    def renderAnnotation(self, context, size):
        context.painter().fillRect(0, 0, int(size.width()), int(size.height()), QColor(0, 255, 0))


def test_python_render_annotation_is_drawn(tmp_path, blank, svg_file):
    own = no_frame(Subclassed())
    plain = no_frame(type("Plain", (VlmSvgAnnotation,), {})())
    box = no_frame(Box(QColor(255, 0, 255)))
    for a, x in ((own, 0.1), (plain, 0.4), (box, 0.7)):
        a.setFilePath(svg_file) if isinstance(a, VlmSvgAnnotation) else None
        a.setHasFixedMapPosition(False)
        a.setRelativePosition(QPointF(x, 0.1))
        a.setFrameSize(QSizeF(30, 30))
    image = render([own, plain, box], [blank], tmp_path)
    assert rgb(image, 30, 30) == (0, 255, 0)       # the Python reimplementation
    assert rgb(image, 90, 30) == (0, 0, 255)       # the SVG kind's own drawing
    assert rgb(image, 150, 30) == (255, 0, 255)    # a Python kind of its own

    # a subclass that does not reimplement clone() is copied, and drawn, as its library kind
    class Uncopied(VlmSvgAnnotation):
        def renderAnnotation(self, context, size):
            context.painter().fillRect(0, 0, int(size.width()), int(size.height()), QColor(0, 255, 0))

    uncopied = no_frame(Uncopied())
    uncopied.setFilePath(svg_file)
    uncopied.setHasFixedMapPosition(False)
    uncopied.setRelativePosition(QPointF(0.1, 0.1))
    uncopied.setFrameSize(QSizeF(30, 30))
    assert rgb(render([uncopied], [blank], tmp_path, "uncopied.png"), 30, 30) == (0, 0, 255)


def test_html_annotation_runs_no_script_and_fetches_nothing(tmp_path, blank, html_file):
    server = socket.socket()
    server.bind(("127.0.0.1", 0))
    server.listen(1)
    # a fetch while rendering would be waiting in the backlog already: the second only bounds
    # how long a passing test looks for it
    server.settimeout(1.0)
    port = server.getsockname()[1]
    remote = tmp_path / "remote.html"
    remote.write_text('<html><body bgcolor="#ffffff"><img src="http://127.0.0.1:%d/pixel.png" width="5" height="5"/>'
                      '<script>window.location="http://127.0.0.1:%d/"</script>x</body></html>' % (port, port))

    h = no_frame(VlmHtmlAnnotation())
    h.setSourceFile(html_file)
    fields = VlmFields()
    fields.append(VlmField("name"))
    f = VlmFeature(fields, 1)
    f.setAttributes(["<b>x</b>"])
    h.setAssociatedFeature(f)
    h.setHasFixedMapPosition(False)
    h.setRelativePosition(QPointF(0.1, 0.1))
    h.setFrameSize(QSizeF(150, 60))
    assert h.minimumFrameSize().width() > 0
    r = no_frame(VlmHtmlAnnotation())
    r.setSourceFile(str(remote))
    r.setHasFixedMapPosition(False)
    r.setRelativePosition(QPointF(0.1, 0.7))
    r.setFrameSize(QSizeF(50, 50))
    image = render([h, r], [blank], tmp_path)
    greens = [(x, y) for x in range(20, 160) for y in range(20, 70) if rgb(image, x, y) == (0, 255, 0)]
    assert len(greens) > 200                       # the table background of the local file

    accepted = []

    def accept():
        try:
            accepted.append(server.accept())
        except OSError:
            pass
    th = threading.Thread(target=accept)
    th.start()
    th.join()
    server.close()
    assert accepted == []


def test_annotation_task_keeps_annotations_alive(tmp_path, blank):
    t = no_frame(VlmTextAnnotation())
    t.setFillSymbol(solid_fill("255,0,0"))
    t.setHasFixedMapPosition(False)
    t.setRelativePosition(QPointF(0.5, 0.5))
    t.setFrameSize(QSizeF(20, 20))
    s = settings([blank], extent=(1000, 2000, 1200, 2200), size=(200, 200))
    path = str(tmp_path / "task.png")
    task = VlmMapRendererTask(s, path)
    task.addAnnotations([t])
    del t
    gc.collect()
    assert task.run()
    image = QImage(path)
    assert rgb(image, 110, 110) == (255, 0, 0)
