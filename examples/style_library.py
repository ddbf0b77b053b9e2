"""The style library: a style database file with symbols and colour ramps, tagged, favourited
and grouped in a smart group, searched, shown through the style proxy model with a filter,
exported to XML and imported into a second style; a layer classified by the symbols of the
style; and the cpt-city gradient archive browsed through its item model.

Run with the build tree on the path: scripts/run examples/style_library.py [output folder]
"""

import os
import sys
import tempfile

from PyQt5.QtCore import QModelIndex, Qt
from PyQt5.QtGui import QColor

from velm._core import (VlmCategorizedSymbolRenderer, VlmCptCityArchive, VlmCptCityBrowserModel, VlmFillSymbol,
                        VlmGradientColorRamp, VlmLineSymbol, VlmMarkerSymbol, VlmRendererCategory, VlmStyle,
                        VlmStyleProxyModel, VlmSymbol)


def main(folder):
    style = VlmStyle()
    database = os.path.join(folder, "my-style.db")
    if os.path.exists(database):
        os.remove(database)
    style.createDatabase(database)
    style.createTables()
    style.saveSymbol("city", VlmMarkerSymbol.createSimple({"color": "200,30,30", "size": "3"}), True, ["red", "places"])
    style.saveSymbol("river", VlmLineSymbol.createSimple({"line_color": "30,90,200"}), False, ["blue", "water"])
    style.saveSymbol("lake", VlmFillSymbol.createSimple({"color": "120,170,230"}), False, ["blue", "water"])
    style.saveColorRamp("depth", VlmGradientColorRamp(QColor("lightblue"), QColor("navy")), False, ["blue", "water"])
    wet = style.addSmartgroup("wet things", "AND", ["water"], [], [], [])
    print("symbols:", style.symbolNames(), "ramps:", style.colorRampNames())
    print("tags of lake:", style.tagsOfSymbol(VlmStyle.SymbolEntity, "lake"))
    print("favourites:", style.symbolsOfFavorite(VlmStyle.SymbolEntity))
    print("smart group 'wet things':", style.symbolsOfSmartgroup(VlmStyle.SymbolEntity, wet))
    print("search 'riv':", style.findSymbols(VlmStyle.SymbolEntity, "riv"))

    proxy = VlmStyleProxyModel(style)
    proxy.setTagId(style.tagId("blue"))
    proxy.sort(0)
    print("proxy, tag 'blue':", [proxy.data(proxy.index(r, 0), Qt.DisplayRole) for r in range(proxy.rowCount())])

    exported = os.path.join(folder, "my-style.xml")
    style.exportXml(exported)
    copy = VlmStyle()
    copy.createMemoryDatabase()
    copy.importXml(exported)
    print("imported from", exported, ":", sorted(copy.symbolNames()))

    # Categories take the style's symbols whose names match their values.
    renderer = VlmCategorizedSymbolRenderer("kind", [VlmRendererCategory(v, VlmMarkerSymbol(), v) for v in ("City", "town")])
    matched, unmatched, unused = renderer.matchToSymbols(style, VlmSymbol.Marker, False)
    print("matched categories:", matched, "unmatched values:", unmatched, "unused symbols:", unused)

    VlmCptCityArchive.initArchives()
    model = VlmCptCityBrowserModel(Type=VlmCptCityBrowserModel.List)
    root = model.index(0, 0)
    model.fetchMore(root)
    ramps = [model.data(model.index(r, 0, root)) for r in range(model.rowCount(root))]
    print("cpt-city ramps:", ramps)
    print("default style of this profile:", VlmStyle.defaultStyle().fileName())


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else tempfile.mkdtemp(prefix="velm-style-"))
