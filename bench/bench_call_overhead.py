"""Call overhead of bound functions and classes against the nearest PyQt5 call.

Every velm wrapper releases the interpreter lock around the library call and PyQt5's do not,
so the floor is about 1.6x PyQt5's call of the same shape.
"""

from PyQt5.QtCore import QLibraryInfo, QPointF, Qt, qFuzzyCompare
from PyQt5.QtGui import QColor, QPen

from velm import _core
from benchlib import compare


def main():
    ns = {
        "near": _core.vlmDoubleNear, "fuzzy": qFuzzyCompare,
        "Runner": _core.VlmPythonRunner, "Info": QLibraryInfo,
        "QPointF": QPointF,
    }
    compare("module function, two doubles (qFuzzyCompare)", "near(1.0, 2.0)",
            "fuzzy(1.0, 2.0)", ns, peer_name="PyQt5")
    compare("static method, no arguments (isDebugBuild)", "Runner.isValid()",
            "Info.isDebugBuild()", ns, peer_name="PyQt5")
    if hasattr(_core, "VlmPointXY"):
        ns.update(VlmPointXY=_core.VlmPointXY, ours=_core.VlmPointXY(1, 2), peer=QPointF(1, 2))
        compare("value class method x() (QPointF.x)", "ours.x()", "peer.x()", ns,
                peer_name="PyQt5")
        compare("value class construction (QPointF(1, 2))", "VlmPointXY(1.0, 2.0)",
                "QPointF(1.0, 2.0)", ns, peer_name="PyQt5")
    if hasattr(_core, "VlmSimpleLineSymbolLayer"):
        # The module's colour conversion against PyQt5's own (QPen.setColor).
        ns.update(layer=_core.VlmSimpleLineSymbolLayer(), pen=QPen(), red=QColor(255, 0, 0),
                  globalRed=Qt.red)
        compare("colour argument, a QColor (QPen.setColor)", "layer.setColor(red)",
                "pen.setColor(red)", ns, peer_name="PyQt5")
        compare("colour argument, a Qt.GlobalColor (QPen.setColor)", "layer.setColor(globalRed)",
                "pen.setColor(globalRed)", ns, peer_name="PyQt5")
    if hasattr(_core, "VlmFillSymbol"):
        # A part handed out by its holder (a new wrapper each call, which keeps the holder
        # alive) against PyQt5's handing out of a part made by the library (a new wrapper of a
        # document's root frame each call).
        from PyQt5.QtGui import QTextDocument
        ns.update(symbol=_core.VlmFillSymbol.createSimple({}), doc=QTextDocument())
        compare("handed-out part (symbolLayer(0); QTextDocument.rootFrame)",
                "symbol.symbolLayer(0)", "doc.rootFrame()", ns, peer_name="PyQt5")

if __name__ == "__main__":
    main()
