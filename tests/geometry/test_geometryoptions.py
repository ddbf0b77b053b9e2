"""Geometry options: the fixes applied to edited geometries, their signals and their XML."""

import pytest
from PyQt5.QtCore import QObject
from PyQt5.QtXml import QDomDocument

from velm._core import VlmGeometry, VlmGeometryOptions


def test_defaults():
    o = VlmGeometryOptions()
    assert isinstance(o, QObject)
    assert o.removeDuplicateNodes() is False and o.geometryPrecision() == 0.0
    assert o.geometryChecks() == [] and o.checkConfiguration("any") == {}
    assert not o.isActive()


def test_setters_signal_their_changes():
    o = VlmGeometryOptions()
    fired = []
    for name in ("geometryPrecisionChanged", "removeDuplicateNodesChanged", "geometryChecksChanged",
                 "checkConfigurationChanged"):
        getattr(o, name).connect(lambda name=name: fired.append(name))
    o.setGeometryPrecision(value=0.5)
    o.setRemoveDuplicateNodes(value=True)
    o.setGeometryChecks(geometryChecks=["QgsIsValidCheck"])
    o.setCheckConfiguration(checkId="c", checkConfiguration={"tolerance": 2})
    assert fired == ["geometryPrecisionChanged", "removeDuplicateNodesChanged", "geometryChecksChanged",
                     "checkConfigurationChanged"]
    o.setGeometryPrecision(0.5)          # unchanged: no signal
    assert len(fired) == 4
    assert o.isActive() and o.geometryChecks() == ["QgsIsValidCheck"]
    assert o.checkConfiguration("c") == {"tolerance": 2}
    with pytest.raises(TypeError):
        o.setGeometryPrecision(geometryPrecision=1)
    with pytest.raises(TypeError):
        o.setGeometryChecks([1])


@pytest.mark.parametrize("precision, dedupe, wkt, expected", [
    (1.0, False, "LineString (0.2 0.2, 1.4 1.1, 2.6 3.3)", "LineString (0 0, 1 1, 3 3)"),
    (0.0, True, "LineString (0 0, 0 0, 1 1, 1 1, 2 2)", "LineString (0 0, 1 1, 2 2)"),
    (1.0, True, "LineString (0.2 0.2, 0.4 0.1, 2.6 3.3)", "LineString (0 0, 3 3)"),
    (0.0, False, "LineString (0.2 0.2, 0.2 0.2)", "LineString (0.2 0.2, 0.2 0.2)"),
])
def test_apply_changes_the_geometry_itself(precision, dedupe, wkt, expected):
    o = VlmGeometryOptions()
    o.setGeometryPrecision(precision)
    o.setRemoveDuplicateNodes(dedupe)
    g = VlmGeometry.fromWkt(wkt)
    assert o.apply(geometry=g) is None
    assert g.asWkt() == expected


def test_apply_to_a_null_geometry():
    o = VlmGeometryOptions()
    o.setGeometryPrecision(1)
    g = VlmGeometry()
    o.apply(g)
    assert g.isNull()
    with pytest.raises(TypeError):
        o.apply(None)


def test_xml_round_trip():
    o = VlmGeometryOptions()
    o.setGeometryPrecision(0.25)
    o.setRemoveDuplicateNodes(True)
    o.setGeometryChecks(["a", "b"])
    config = {"n": 3, "f": 1.5, "s": "text", "b": True, "l": [1, "x"], "m": {"k": 2.0}}
    o.setCheckConfiguration("a", config)
    doc = QDomDocument()
    root = doc.createElement("layer")
    doc.appendChild(root)
    o.writeXml(root)
    assert root.firstChildElement("geometryOptions").attribute("geometryPrecision") == "0.25"
    back = VlmGeometryOptions()
    fired = []
    back.geometryChecksChanged.connect(lambda: fired.append(1))
    back.readXml(node=root)
    assert back.geometryPrecision() == 0.25 and back.removeDuplicateNodes()
    assert back.geometryChecks() == ["a", "b"] and back.checkConfiguration("a") == config
    assert fired == [1]
    # a node without options leaves everything as it was
    empty = VlmGeometryOptions()
    empty.readXml(doc.createElement("other"))
    assert not empty.isActive()
