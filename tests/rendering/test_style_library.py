"""The style library: an SQLite database of named symbols and colour ramps with tags,
favourites and smart groups, XML export and import, the default style of a profile, and the
item model and proxy model that show it."""

import os
import sqlite3
import sys
import textwrap

import pytest
from PyQt5 import sip
from PyQt5.QtCore import QObject, QSize, Qt
from PyQt5.QtGui import QColor
from PyQt5.QtTest import QAbstractItemModelTester
from PyQt5.QtXml import QDomDocument

import hangwatch

from velm import _core
from velm._core import (VlmFillSymbol, VlmGradientColorRamp, VlmLineSymbol, VlmMarkerSymbol, VlmStyle,
                        VlmStyleModel, VlmStyleProxyModel, VlmSymbol)

S, R = VlmStyle.SymbolEntity, VlmStyle.ColorrampEntity


def marker(color="255,0,0"):
    return VlmMarkerSymbol.createSimple({"color": color, "size": "4"})


@pytest.fixture
def style(tmp_path):
    """A style on a new database file: three symbols and two ramps, tagged; 'river' is a favourite."""
    s = VlmStyle()
    assert s.createDatabase(str(tmp_path / "style.db"))
    s.createTables()
    assert s.saveSymbol("red dot", marker(), False, ["red", "points"])
    assert s.saveSymbol("river", VlmLineSymbol.createSimple({"line_color": "0,0,255"}), True, ["blue", "water"])
    assert s.saveSymbol("lake", VlmFillSymbol.createSimple({"color": "0,0,200"}), False, ["blue", "water", "areas"])
    assert s.saveColorRamp("blues", VlmGradientColorRamp(QColor("white"), QColor("blue")), False, ["blue"])
    assert s.saveColorRamp("reds", VlmGradientColorRamp(QColor("white"), QColor("red")), True, [])
    return s


def test_the_database_holds_entities_tags_and_favourites(style, tmp_path):
    assert sorted(style.symbolNames()) == ["lake", "red dot", "river"] and style.colorRampNames() == ["blues", "reds"]
    db = sqlite3.connect(str(tmp_path / "style.db"))
    rows = dict(db.execute("SELECT name, favorite FROM symbol"))
    assert rows == {"red dot": 0, "river": 1, "lake": 0}
    tagged = {r[0] for r in db.execute(
        "SELECT s.name FROM symbol s JOIN tagmap m ON m.symbol_id = s.id JOIN tag t ON t.id = m.tag_id WHERE t.name = 'water'")}
    assert tagged == {"river", "lake"}
    # The stored XML is the symbol's own element.
    xml = db.execute("SELECT xml FROM symbol WHERE name = 'river'").fetchone()[0]
    doc = QDomDocument()
    assert doc.setContent(xml) and doc.documentElement().attribute("type") == "line"
    assert style.symbolId("lake") > 0 and style.symbolId("nothing") == 0 and style.colorrampId("reds") > 0


def test_a_style_reads_back_in_a_new_process(style, tmp_path):
    group = style.addSmartgroup("wet", "AND", ["water"], [], [], ["lake"])
    del style
    script = textwrap.dedent("""
        import json, sys
        from velm._core import VlmStyle
        s = VlmStyle()
        ok = s.load(sys.argv[1])
        S = VlmStyle.SymbolEntity
        print(json.dumps({"ok": ok, "symbols": sorted(s.symbolNames()), "ramps": s.colorRampNames(),
                          "type": type(s.symbol("river")).__name__, "tags": s.tagsOfSymbol(S, "lake"),
                          "fav": s.symbolsOfFavorite(S), "smart": s.symbolsOfSmartgroup(S, %d),
                          "color": s.colorRamp("reds").color(1.0).name()}))
    """ % group)
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    done = hangwatch.run([sys.executable, "-c", script, str(tmp_path / "style.db")], capture_output=True, text=True, env=env, cpu=120)
    assert done.returncode == 0, done.stderr
    import json
    got = json.loads(done.stdout.strip().splitlines()[-1])
    assert got == {"ok": True, "symbols": ["lake", "red dot", "river"], "ramps": ["blues", "reds"], "type": "VlmLineSymbol",
                   "tags": ["areas", "blue", "water"], "fav": ["river"], "smart": ["river"], "color": "#ff0000"}


def test_ownership_of_added_saved_and_returned_symbols():
    s = VlmStyle()
    s.createMemoryDatabase()
    added = marker()
    assert s.addSymbol("a", added) and not sip.ispyowned(added)
    refused = marker()
    # The style takes the symbol even when it refuses it (an empty name).
    assert not s.addSymbol("", refused) and not sip.ispyowned(refused)
    saved = marker()
    assert s.saveSymbol("b", saved, False, []) and sip.ispyowned(saved)
    first, second = s.symbol("a"), s.symbol("a")
    assert first is not second and sip.ispyowned(first) and type(first) is VlmMarkerSymbol
    first.setColor(QColor("green"))
    assert second.color() != first.color() and s.symbolRef("a").color() != first.color()
    assert s.symbolRef("a") is added
    assert s.symbol("zzz") is None and s.symbolRef("zzz") is None and s.colorRamp("zzz") is None
    # A symbol that another owner holds cannot be taken.
    with pytest.raises(ValueError):
        s.addSymbol("c", s.symbolRef("b"))
    ref = s.symbolRef("b")
    assert s.removeSymbol("b") and s.symbolNames() == ["a"]
    with pytest.raises(RuntimeError):
        ref.color()
    assert type(s.colorRamp("x")) is type(None)
    ramp = VlmGradientColorRamp(QColor("red"), QColor("blue"))
    assert s.addColorRamp("g", ramp) and not sip.ispyowned(ramp) and type(s.colorRamp("g")) is VlmGradientColorRamp


def test_renames_removals_and_tags_by_id(style):
    assert style.renameSymbol("red dot", "red point") and not style.renameSymbol("river", "lake")
    assert "red point" in style.symbolNames() and style.tagsOfSymbol(S, "red point") == ["points", "red"]
    assert style.rename(R, style.colorrampId("reds"), "warm") and style.colorRampNames() == ["blues", "warm"]
    water = style.tagId("water")
    assert style.tag(water) == "water" and style.symbolsWithTag(S, water) == ["lake", "river"]
    assert style.rename(VlmStyle.TagEntity, water, "hydro") and style.tagsOfSymbol(S, "lake") == ["areas", "blue", "hydro"]
    assert style.detagSymbol(S, "lake", ["blue"]) and style.tagsOfSymbol(S, "lake") == ["areas", "hydro"]
    assert style.detagSymbol(S, "lake") and style.tagsOfSymbol(S, "lake") == []
    assert style.symbolHasTag(S, "river", "blue") and not style.symbolHasTag(S, "lake", "blue")
    assert style.remove(VlmStyle.TagEntity, style.tagId("blue")) and "blue" not in style.tags()
    assert style.remove(S, style.symbolId("river")) and "river" not in style.symbolNames()
    assert style.addTag("new") > 0 and style.addTag("new") == style.tagId("new") and style.addTag("") == 0


def test_searches_and_smart_groups_treat_names_as_data(style):
    assert style.findSymbols(S, "riv") == ["river"]
    assert style.findSymbols(S, "WAT") == ["lake", "river"]  # by tag, case-insensitively
    assert style.findSymbols(R, "blu") == ["blues"]
    # LIKE wildcards and quotes in names are plain characters.
    assert style.saveSymbol("100% o'clock", marker(), False, ["a_b"])
    assert style.findSymbols(S, "%") == ["100% o'clock"] and style.findSymbols(S, "_") == ["100% o'clock"]
    assert style.findSymbols(S, "' OR 1=1 --") == []
    both = style.addSmartgroup("blue water", "AND", ["blue", "water"], [], [], [])
    either = style.addSmartgroup("red or river", "OR", ["red"], [], ["river"], [])
    not_water = style.addSmartgroup("dry", "AND", [], ["water"], [], ["clock"])
    assert style.symbolsOfSmartgroup(S, both) == ["lake", "river"]
    assert style.symbolsOfSmartgroup(S, either) == ["red dot", "river"]
    assert style.symbolsOfSmartgroup(S, not_water) == ["red dot"]
    assert style.smartgroup(both) == {"tag": ["blue", "water"]} and style.smartgroupOperator(either) == "OR"
    assert style.smartgroup(not_water) == {"!tag": ["water"], "!name": ["clock"]}
    assert style.smartgroupNames() == ["blue water", "red or river", "dry"]
    assert style.smartgroupsListMap() == {both: "blue water", either: "red or river", not_water: "dry"}
    assert style.smartgroupId("dry") == not_water and style.symbolsOfSmartgroup(R, both) == []
    assert style.remove(VlmStyle.SmartgroupEntity, both) and "blue water" not in style.smartgroupNames()
    # Hostile names are data; an operator is AND or OR only.
    assert style.addSmartgroup("x", "OR 1=1; DROP TABLE symbol", ["blue"], [], [], []) == 0
    hostile = style.addSmartgroup("'); DROP TABLE symbol; --", "or", ["%"], [], [], [])
    assert hostile > 0 and style.smartgroupOperator(hostile) == "OR" and style.symbolsOfSmartgroup(S, hostile) == []
    assert "'); DROP TABLE symbol; --" in style.smartgroupNames() and style.symbolCount() == 4


def test_xml_export_and_import(style, tmp_path):
    style.addSmartgroup("wet", "AND", ["water"], [], [], [])
    path = str(tmp_path / "export.xml")
    assert style.exportXml(path) and VlmStyle.isXmlStyleFile(path)
    doc = QDomDocument()
    with open(path) as f:
        assert doc.setContent(f.read())
    root = doc.documentElement()
    assert root.tagName() == "velmstyle"
    names = [root.firstChildElement("symbols").childNodes().at(i).toElement().attribute("name") for i in range(3)]
    assert sorted(names) == ["lake", "red dot", "river"]

    other = VlmStyle()
    other.createMemoryDatabase()
    assert other.importXml(path)
    assert sorted(other.symbolNames()) == ["lake", "red dot", "river"] and other.colorRampNames() == ["blues", "reds"]
    assert other.tagsOfSymbol(S, "lake") == ["areas", "blue", "water"] and other.symbolsOfFavorite(R) == ["reds"]
    assert other.symbolsOfSmartgroup(S, other.smartgroupId("wet")) == ["lake", "river"]
    assert other.symbolRef("river").color() == style.symbolRef("river").color()

    (tmp_path / "plain.xml").write_text("<?xml version='1.0'?>\n<qgis/>")
    assert not VlmStyle.isXmlStyleFile(str(tmp_path / "plain.xml")) and not VlmStyle.isXmlStyleFile(str(tmp_path / "none"))
    assert not other.importXml(str(tmp_path / "plain.xml")) and other.errorString()


def test_load_and_save_report_failures(tmp_path):
    s = VlmStyle()
    assert not s.load(str(tmp_path / "missing.db")) and s.errorString()
    (tmp_path / "other.db").write_bytes(b"")
    con = sqlite3.connect(str(tmp_path / "other.db"))
    con.execute("CREATE TABLE x (a)")
    con.commit()
    con.close()
    assert not s.load(str(tmp_path / "other.db")) and "not a style database" in s.errorString()
    assert not VlmStyle().save() and VlmStyle().fileName() == ""
    # Symbols added without updating the database reach it on save, also into a new file.
    s = VlmStyle()
    s.createMemoryDatabase()
    s.addSymbol("m", marker())
    assert s.save(str(tmp_path / "saved.db")) and s.fileName() == str(tmp_path / "saved.db")
    assert [r[0] for r in sqlite3.connect(str(tmp_path / "saved.db")).execute("SELECT name FROM symbol")] == ["m"]


def test_signals(style):
    seen = []
    for name in ["symbolSaved", "symbolChanged", "groupsModified", "entityTagsChanged", "favoritedChanged",
                 "symbolRemoved", "symbolRenamed", "rampAdded", "rampRenamed", "rampRemoved", "rampChanged"]:
        getattr(style, name).connect(lambda *args, n=name: seen.append((n,) + tuple(
            a if not isinstance(a, VlmSymbol) else type(a).__name__ for a in args)))
    style.addSymbol("new", marker(), True)
    style.addSymbol("new", marker("0,255,0"), True)
    style.tagSymbol(S, "new", ["fresh"])
    style.addFavorite(S, "new")
    style.renameSymbol("new", "newer")
    style.removeSymbol("newer")
    style.addColorRamp("g", VlmGradientColorRamp(), True)
    style.renameColorRamp("g", "h")
    style.removeColorRamp("h")
    assert seen == [("symbolSaved", "new", "VlmMarkerSymbol"), ("symbolChanged", "new"), ("groupsModified",),
                    ("entityTagsChanged", S, "new", ["fresh"]), ("favoritedChanged", S, "new", True),
                    ("symbolRenamed", "new", "newer"), ("symbolRemoved", "newer"), ("rampAdded", "g"),
                    ("rampRenamed", "g", "h"), ("rampRemoved", "h")]


def test_default_style_is_created_in_the_profile_folder(tmp_path):
    script = textwrap.dedent("""
        import json, os
        from velm._core import VlmApplication, VlmStyle
        s = VlmStyle.defaultStyle()
        print(json.dumps({"same": s is VlmStyle.defaultStyle(), "file": s.fileName(), "exists": os.path.exists(s.fileName()),
                          "path": VlmApplication.userStylePath(), "symbols": s.symbolCount(), "ramps": s.colorRampCount(),
                          "tags": s.tags()}))
    """)
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen", XDG_CONFIG_HOME=str(tmp_path))
    done = hangwatch.run([sys.executable, "-c", script], capture_output=True, text=True, env=env, cpu=120)
    assert done.returncode == 0, done.stderr
    import json
    got = json.loads(done.stdout.strip().splitlines()[-1])
    assert got["same"] and got["exists"] and got["file"] == got["path"] and got["file"].startswith(str(tmp_path))
    assert got["symbols"] > 0 and got["ramps"] > 0 and "water" in got["tags"]


def test_enumerations():
    assert VlmStyle.ColorrampEntity == 2 and _core.SymbolXML == 2 and _core.TagmapSymbolId == 1
    assert VlmStyleModel.TypeRole == 257 and VlmStyleModel.SymbolTypeRole == 259 and VlmStyleModel.Tags == 1
    with pytest.raises(TypeError):
        VlmStyle(None)


def rows(model):
    return [model.data(model.index(r, 0), Qt.DisplayRole) for r in range(model.rowCount())]


def test_style_model_rows_roles_and_icons(style):
    model = VlmStyleModel(style)
    tester = QAbstractItemModelTester(model, QAbstractItemModelTester.FailureReportingMode.Fatal)
    assert rows(model) == ["lake", "red dot", "river", "blues", "reds"] and model.columnCount() == 2
    river = model.index(2, 0)
    assert model.data(river, VlmStyleModel.TypeRole) == S and model.data(model.index(4, 0), VlmStyleModel.TypeRole) == R
    assert model.data(river, VlmStyleModel.SymbolTypeRole) == VlmSymbol.Line
    assert model.data(river, VlmStyleModel.TagRole) == ["blue", "water"] and model.data(model.index(2, 1), Qt.DisplayRole) == "blue, water"
    assert model.headerData(0, Qt.Horizontal) == "Name" and model.headerData(1, Qt.Horizontal) == "Tags"
    model.addDesiredIconSize(QSize(64, 64))
    image = model.data(model.index(1, 0), Qt.DecorationRole).pixmap(64, 64).toImage()
    assert image.width() == 64
    red = [image.pixelColor(x, y) for x in range(64) for y in range(64)]
    assert any(c.red() > 200 and c.green() < 60 and c.alpha() > 200 for c in red)  # the red marker is drawn
    # The model follows the style, also when renaming through the model.
    style.saveSymbol("alpha", marker(), False, [])
    assert rows(model)[0] == "alpha"
    assert model.setData(model.index(0, 0), "zeta", Qt.EditRole) and "zeta" in rows(model) and "zeta" in style.symbolNames()
    style.removeColorRamp("blues")
    assert rows(model)[-1] == "reds"
    with pytest.raises(TypeError):
        model.data(river)
    with pytest.raises(TypeError):
        model.parent()


def held(style):
    """The rows a model of the style must show: symbols, then ramps, each by name."""
    return sorted(style.symbolNames(), key=str.lower) + sorted(style.colorRampNames(), key=str.lower)


def test_style_model_follows_clear_import_and_load(style, tmp_path):
    path = str(tmp_path / "export.xml")
    assert style.exportXml(path)
    model = VlmStyleModel(style)
    tester = QAbstractItemModelTester(model, QAbstractItemModelTester.FailureReportingMode.Fatal)
    proxy = VlmStyleProxyModel(style)
    proxy_tester = QAbstractItemModelTester(proxy, QAbstractItemModelTester.FailureReportingMode.Fatal)
    saved = []
    style.symbolSaved.connect(lambda name, symbol: saved.append((name, type(symbol).__name__)))
    removed = []
    style.symbolRemoved.connect(removed.append)
    style.rampRemoved.connect(removed.append)

    style.clear()
    assert style.symbolNames() == [] and style.colorRampNames() == [] and style.fileName() == ""
    assert rows(model) == [] and rows(proxy) == []
    assert sorted(removed) == ["blues", "lake", "red dot", "reds", "river"]
    # the file the style was read from keeps its symbols
    assert sqlite3.connect(str(tmp_path / "style.db")).execute("SELECT count(*) FROM symbol").fetchone()[0] == 3
    # the cleared style still takes new symbols, and says so
    assert style.addSymbol("new", marker(), True)
    assert saved == [("new", "VlmMarkerSymbol")] and rows(model) == ["new"] == held(style)

    assert style.importXml(path)
    assert rows(model) == held(style) == ["lake", "new", "red dot", "river", "blues", "reds"]
    assert sorted(n for n, _ in saved) == ["lake", "new", "red dot", "river"]
    proxy.sort(0)
    assert rows(proxy) == sorted(held(style), key=str.lower)

    # a style without a database takes the imported entries too, and its model shows them
    bare = VlmStyle()
    bare_model = VlmStyleModel(bare)
    bare_tester = QAbstractItemModelTester(bare_model, QAbstractItemModelTester.FailureReportingMode.Fatal)
    assert bare.importXml(path) and rows(bare_model) == held(bare) == ["lake", "red dot", "river", "blues", "reds"]

    # loading another database replaces the rows; a failed load leaves none
    other = VlmStyle()
    assert other.createDatabase(str(tmp_path / "other.db"))
    other.createTables()
    assert other.saveSymbol("only", marker(), False, [])
    del other
    assert style.load(str(tmp_path / "other.db"))
    assert rows(model) == held(style) == ["only"]
    assert not style.load(str(tmp_path / "missing.db"))
    assert rows(model) == held(style) == []


def test_model_parent_ownership(style):
    owner = QObject()
    model = VlmStyleModel(style, parent=owner)
    assert not sip.ispyowned(model)
    alone = VlmStyleModel(style)
    assert sip.ispyowned(alone)


def test_python_model_subclass_failures_and_super(style, excepthook):
    class Failing(VlmStyleModel):
        def rowCount(self, parent=None):
            raise ValueError("no rows")

    class Upper(VlmStyleModel):
        def data(self, index, role):
            value = VlmStyleModel.data(self, index, role)
            return value.upper() if role == Qt.DisplayRole and isinstance(value, str) else value

    proxy_source = Upper(style)
    assert proxy_source.data(proxy_source.index(0, 0), Qt.DisplayRole) == "LAKE"
    failing = Failing(style)
    from PyQt5.QtCore import QSortFilterProxyModel
    view = QSortFilterProxyModel()
    view.setSourceModel(failing)
    assert view.rowCount() == 0 and excepthook


@pytest.mark.parametrize("setup, expected", [
    (lambda p, s: None, ["blues", "lake", "red dot", "reds", "river"]),
    (lambda p, s: p.setFilterString("RED"), ["red dot", "reds"]),
    (lambda p, s: p.setFilterString("water ak"), ["lake"]),  # words match names or tags
    (lambda p, s: p.setTagId(s.tagId("blue")), ["blues", "lake", "river"]),
    (lambda p, s: p.setFavoritesOnly(True), ["reds", "river"]),
    (lambda p, s: (p.setEntityFilterEnabled(True), p.setEntityFilter(VlmStyle.ColorrampEntity)), ["blues", "reds"]),
    (lambda p, s: p.setEntityFilter(VlmStyle.ColorrampEntity), ["blues", "lake", "red dot", "reds", "river"]),
    (lambda p, s: (p.setSymbolTypeFilterEnabled(True), p.setSymbolType(VlmSymbol.Fill)), ["blues", "lake", "reds"]),
    (lambda p, s: p.setSmartGroupId(s.addSmartgroup("g", "OR", ["red"], [], ["lake"], [])), ["lake", "red dot"]),
])
def test_proxy_filters(style, setup, expected):
    proxy = VlmStyleProxyModel(style)
    tester = QAbstractItemModelTester(proxy, QAbstractItemModelTester.FailureReportingMode.Fatal)
    setup(proxy, style)
    proxy.sort(0)
    assert rows(proxy) == expected


def test_proxy_settings_and_live_updates(style, excepthook):
    proxy = VlmStyleProxyModel(style)
    assert proxy.tagId() == -1 and proxy.smartGroupId() == -1 and not proxy.favoritesOnly()
    proxy.setEntityFilter(VlmStyle.ColorrampEntity)
    assert proxy.entityFilter() == VlmStyle.ColorrampEntity and isinstance(proxy.entityFilter(), VlmStyle.StyleEntity)
    assert isinstance(proxy.symbolType(), VlmSymbol.SymbolType)
    proxy.setFilterString("abc")
    assert proxy.filterString() == "abc"
    proxy.setFilterString("")
    proxy.setFavoritesOnly(True)
    style.addFavorite(S, "lake")
    assert sorted(rows(proxy)) == ["lake", "reds", "river"]
    proxy.setTagId(-1)
    assert proxy.tagId() == -1

    class Hiding(VlmStyleProxyModel):
        def filterAcceptsRow(self, row, parent):
            raise RuntimeError("hide")

    class Passing(VlmStyleProxyModel):
        def filterAcceptsRow(self, row, parent):
            return VlmStyleProxyModel.filterAcceptsRow(self, row, parent)

    hiding = Hiding(style)
    hiding.invalidate()
    assert hiding.rowCount() == 0 and excepthook
    assert Passing(style).rowCount() == 5
