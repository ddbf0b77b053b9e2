"""Regression tests of memory faults and undefined behaviour that AddressSanitizer and UBSan
found: objects reached after their owner went, casts to a type an object does not have,
integer overflow and out-of-range conversions of doubles.

Each case whose fault ends the process runs in a child that inherits this environment (so the
sanitizer runtime and its options too) and must exit cleanly; the outcome the child prints is
checked as well, so that the normal build catches what it can see of the fault.
"""

import gc
import os
import sys
import textwrap

import pytest
from PyQt5.QtCore import QSizeF

import hangwatch

from velm._core import (VlmCategorizedSymbolRenderer, VlmCurvePolygon, VlmGeometry,
                        VlmGraduatedSymbolRenderer, VlmMarkerSymbol, VlmPolygon,
                        VlmRendererCategory, VlmRendererRange, VlmTriangle)

INT_MAX = 2 ** 31 - 1
UNDER_ASAN = "libasan" in os.environ.get("LD_PRELOAD", "")


def run_child(code, cpu=300, memory_mb=None):
    """Runs code in a fresh interpreter; returns its standard output once it exited cleanly.
    The child hangs when it used `cpu` seconds of processor time (SCALE times more under the
    sanitizers) or stayed blocked (hangwatch)."""
    env = dict(os.environ)
    env.setdefault("QT_QPA_PLATFORM", "offscreen")
    prelude = ""
    if memory_mb:
        # A runaway allocation fails instead of taking the machine's memory. AddressSanitizer
        # reserves a huge address space, so there its own limit on the resident size is used.
        if UNDER_ASAN:
            env["ASAN_OPTIONS"] = env.get("ASAN_OPTIONS", "") + ":hard_rss_limit_mb=%d" % memory_mb
        else:
            prelude = ("import resource\nresource.setrlimit(resource.RLIMIT_AS, (%d << 20, %d << 20))\n"
                       % (memory_mb, memory_mb))
    proc = hangwatch.run([sys.executable, "-c", prelude + textwrap.dedent(code)], env=env,
                         capture_output=True, text=True, cpu=cpu * hangwatch.SCALE)
    report = proc.stderr[-6000:]
    assert proc.returncode == 0, report
    assert "runtime error:" not in proc.stderr and "Sanitizer" not in proc.stderr, report
    return proc.stdout


# ---------------------------------------------------------------- objects and their owners

def test_layout_manager_outliving_its_project():
    # A second manager is a child of the project: it goes after ~VlmProject and must not
    # mark the dead project dirty while it deletes its layouts.
    out = run_child("""
        from PyQt5.QtWidgets import QApplication
        from velm._core import VlmLayoutManager, VlmPrintLayout, VlmProject
        app = QApplication([])
        project = VlmProject()
        manager = VlmLayoutManager(project)
        for name in ("a", "b"):
            layout = VlmPrintLayout(project)
            layout.setName(name)
            assert manager.addLayout(layout)
        print(len(manager.layouts()))
        del layout, manager
        del project
        import gc; gc.collect()
        print("done")
    """)
    assert out.split() == ["2", "done"]


DATA_ITEM_PRELUDE = """
    import gc
    from PyQt5 import sip
    from velm._core import VlmDataItem
    gone = []
    def item(name, parent=None):
        i = VlmDataItem(VlmDataItem.Collection, parent, name, "/" + name)
        i.destroyed.connect(lambda: gone.append(name))
        return i
    parent = item("parent")
    child = item("child", parent)
    print(child.parent() is parent, parent.rowCount())
"""


@pytest.mark.parametrize("steps, expected", [
    # The parent owns an item made with it although the item is not among its children:
    # the item goes with the parent, also when Python dropped it before, and its wrapper is
    # then detached (no dangling parent, no leaked item).
    ("sip.delete(parent); print(sip.isdeleted(child), sorted(gone))",
     "True 0 True ['child', 'parent']"),
    ("del child, parent; gc.collect(); print(sorted(gone))", "True 0 ['child', 'parent']"),
    # The item deleted first leaves its owner, which does not delete it a second time.
    ("sip.delete(child); del parent; gc.collect(); print(sorted(gone))",
     "True 0 ['child', 'parent']"),
    # Added to another item, it is that item's child and outlives the first parent.
    ("other = item('other'); other.addChildItem(child); del parent; gc.collect();"
     " print(sorted(gone), child.parent() is other, other.rowCount()); del other; gc.collect();"
     " print(sorted(gone))",
     "True 0 ['parent'] True 1 ['child', 'other', 'parent']"),
    # Added to its parent, it goes once, as a child.
    ("parent.addChildItem(child); print(parent.rowCount()); sip.delete(parent); gc.collect();"
     " print(sip.isdeleted(child), sorted(gone))",
     "True 0 1 True ['child', 'parent']"),
])
def test_data_item_made_with_a_parent_belongs_to_it(steps, expected):
    out = run_child(DATA_ITEM_PRELUDE + "    " + steps + "\n")
    assert out.split() == expected.split()


def test_geometry_generator_in_a_marker_symbol():
    # A marker symbol holding a geometry generator layer (not a marker layer) draws the
    # generated geometry with the generator's sub-symbol.
    out = run_child("""
        from PyQt5.QtGui import QColor, QGuiApplication, QImage, QPainter
        from velm._core import (VlmFeature, VlmGeometry, VlmGeometryGeneratorSymbolLayer,
                                VlmMapToPixel, VlmMarkerSymbol, VlmRenderContext)
        app = QGuiApplication([])
        image = QImage(100, 100, QImage.Format_ARGB32)
        image.fill(QColor(0, 0, 0, 0))
        painter = QPainter(image)
        context = VlmRenderContext.fromQPainter(painter)
        context.setScaleFactor(10.0)
        context.setMapToPixel(VlmMapToPixel(1.0, 50, 50, 100, 100, 0))
        layer = VlmGeometryGeneratorSymbolLayer.create(
            {"geometryModifier": "centroid($geometry)", "SymbolType": "Marker"})
        layer.setSubSymbol(VlmMarkerSymbol.createSimple(
            {"name": "square", "size": "1", "color": "0,160,0,255", "outline_style": "no"}))
        symbol = VlmMarkerSymbol.createSimple({"color": "0,0,0,0", "outline_style": "no"})
        symbol.appendSymbolLayer(layer)
        feature = VlmFeature()
        feature.setGeometry(VlmGeometry.fromWkt("POINT(50 50)"))
        symbol.startRender(context)
        symbol.renderFeature(feature, context)
        symbol.stopRender(context)
        painter.end()
        # map (50, 50) is pixel (50, 50): the sub-symbol's 1 mm square covers 10 px around it, and
        # the symbol's own marker is transparent
        print(QColor.fromRgba(image.pixel(50, 50)).getRgb(), QColor.fromRgba(image.pixel(60, 60)).alpha(),
              layer.lastError())
    """)
    assert out.split() == ["(0,", "160,", "0,", "255)", "0"]


@pytest.mark.parametrize("make, items", [
    (lambda: VlmCategorizedSymbolRenderer("v", [
        VlmRendererCategory(i, VlmMarkerSymbol.createSimple({}), str(i)) for i in range(3)]),
     lambda r: r.categories()),
    (lambda: VlmGraduatedSymbolRenderer("v", [
        VlmRendererRange(i, i + 1, VlmMarkerSymbol.createSimple({}), str(i)) for i in range(3)]),
     lambda r: r.ranges()),
])
def test_symbol_of_a_temporary_category_or_range_stays_valid(make, items):
    renderer = make()
    # The category (range) is a copy in a list that is dropped at once; its symbol belongs
    # to that copy, which must stay alive for as long as the symbol is used.
    symbol = items(renderer)[1].symbol()
    gc.collect()
    for _ in range(50):
        items(renderer)  # reuse the memory of freed copies
    symbol.setOpacity(0.25)
    assert symbol.opacity() == 0.25 and isinstance(symbol, VlmMarkerSymbol)
    # the renderer's own symbol is a different object and keeps its opacity
    assert items(renderer)[1].symbol().opacity() == 1.0


def test_geometry_python_type_follows_the_real_class():
    triangle = VlmGeometry.fromWkt("Triangle ((0 0, 1 0, 0 1, 0 0))").constGet().clone()
    assert type(triangle) is VlmTriangle
    # The curve polygon's own clone of a triangle is a curve polygon with the triangle's
    # WKB type: it must not be wrapped as a triangle.
    copy = VlmCurvePolygon.clone(triangle)
    assert type(copy) is VlmCurvePolygon and copy.wkbType() == triangle.wkbType()
    assert copy.exteriorRing().numPoints() == 4
    as_polygon = VlmPolygon.clone(triangle)
    assert type(as_polygon) is VlmPolygon
    assert type(VlmGeometry.fromWkt("Polygon ((0 0, 1 0, 0 1, 0 0))").constGet()) is VlmPolygon


# ---------------------------------------------------------------- integer overflow

def test_remove_rows_with_a_count_past_int_max():
    out = run_child("""
        from PyQt5.QtCore import QModelIndex, Qt
        from PyQt5.QtWidgets import QApplication
        from velm._core import (VlmLayerTree, VlmLayerTreeModel, VlmLayout, VlmLayoutGuide,
                                VlmLayoutItemShape, VlmLayoutMeasurement, VlmProject)
        INT_MAX = 2 ** 31 - 1
        app = QApplication([])
        root = VlmLayerTree()
        root.addGroup("a")
        root.addGroup("b")
        tree = VlmLayerTreeModel(root)
        project = VlmProject()
        layout = VlmLayout(project)
        layout.initializeDefaults()
        guides = layout.guides()
        guides.addGuide(VlmLayoutGuide(Qt.Horizontal, VlmLayoutMeasurement(10), layout.pageCollection().page(0)))
        layout.addLayoutItem(VlmLayoutItemShape(layout))
        items = layout.itemsModel()
        for model in (tree, guides, items):
            before = model.rowCount(QModelIndex())
            print(model.removeRows(1, INT_MAX, QModelIndex()), model.removeRows(before, INT_MAX - before + 1, QModelIndex()),
                  model.rowCount(QModelIndex()) == before)
        print(tree.removeRows(0, 2, QModelIndex()), tree.rowCount(QModelIndex()))
    """)
    assert out.split() == ["False", "False", "True"] * 3 + ["True", "0"]


def test_index_arithmetic_near_int_max():
    out = run_child("""
        from velm._core import (VlmDxfExport, VlmMarkerSymbol, VlmPoint, VlmRuleBasedRenderer,
                                VlmVectorLayer)
        INT_MAX = 2 ** 31 - 1
        # a point's group codes are code + 10, + 20 and + 30
        VlmDxfExport().writeGroupPointV2(INT_MAX, VlmPoint(1, 2))
        VlmDxfExport().writeGroupPointV2(INT_MAX - 30, VlmPoint(1, 2))
        layer = VlmVectorLayer("Point?field=a:int&field=b:int", "l", "memory")
        layer.startEditing()
        buffer = layer.editBuffer()
        buffer.handleAttributeDeleted(INT_MAX)
        buffer.updateAttributeMapIndex({INT_MAX: "x", 0: "y"}, 0, 1)
        buffer.updateAttributeMapIndex({-2 ** 31: "x"}, -2 ** 31, -1)
        # the child levels of a rule are the parent's + 1
        root = VlmRuleBasedRenderer.Rule(None)
        child = VlmRuleBasedRenderer.Rule(VlmMarkerSymbol.createSimple({}), label="c")
        grandchild = VlmRuleBasedRenderer.Rule(VlmMarkerSymbol.createSimple({}), label="g")
        child.appendChild(grandchild)
        root.appendChild(child)
        print([i.level() for i in root.legendSymbolItems(INT_MAX - 1)])
        print([i.level() for i in root.legendSymbolItems()])
        print("done")
    """)
    lines = out.splitlines()
    assert lines == ["[2147483646, 2147483647, 2147483647]", "[0, 1]", "done"]


# ---------------------------------------------------------------- doubles converted to int

def test_nan_and_huge_doubles_are_refused_or_clamped(tmp_path):
    svg = tmp_path / "s.svg"
    svg.write_text('<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 10">'
                   '<rect width="1" height="1" fill="param(fill)"/></svg>')
    out = run_child("""
        from PyQt5.QtCore import QSizeF
        from PyQt5.QtGui import QColor
        from PyQt5.QtWidgets import QApplication
        from velm._core import (VlmApplication, VlmLayout, VlmLayoutItemMap, VlmLayoutSize, VlmProcessingContext,
                                VlmProcessingParameterNumber, VlmProcessingParameters, VlmProject,
                                VlmRectangle, VlmSvgCache)
        nan = float("nan")
        app = QApplication([])
        project = VlmProject()
        layout = VlmLayout(project)
        item = VlmLayoutItemMap(layout)
        for size, dpi in ((QSizeF(nan, nan), 96), (QSizeF(1e300, -1e300), 96), (QSizeF(10, 10), nan),
                          (QSizeF(10, 10), 1e300)):
            s = item.mapSettings(VlmRectangle(0, 0, 1, 1), size, dpi, False).outputSize()
            print(s.width(), s.height())
        # a render context for the map item at NaN or infinite dpi takes the device's
        from PyQt5.QtGui import QImage, QPainter
        from velm._core import VlmLayoutUtils
        image = QImage(20, 20, QImage.Format_ARGB32)
        painter = QPainter(image)
        item.attemptResize(VlmLayoutSize(30, 20))
        for dpi in (nan, float("inf")):
            s = VlmLayoutUtils.createRenderContextForMap(item, painter, dpi).mapToPixel().mapWidth()
            print(s > 0)
        painter.end()
        definition = VlmProcessingParameterNumber("n")
        context = VlmProcessingContext()
        print([VlmProcessingParameters.parameterAsInt(definition, v, context)
               for v in (nan, 1e300, -1e300, 7.9, "12")])
        cache = VlmSvgCache()
        path = %r
        for ratio in (1e300, 2):
            image, fits = cache.svgAsImage(path, 10, QColor(255, 0, 0), QColor(0, 0, 0), 0.0, 1.0, ratio)
            print(image.isNull(), image.width(), image.height())
    """ % str(svg))
    lines = out.splitlines()
    # an impossible size becomes the smallest output (1 x 1) or the int range's end
    assert lines[:4] == ["1 1", "2147483647 1", "1 1", "2147483647 2147483647"]
    assert lines[4:6] == ["True", "True"]
    assert lines[6] == "[0, %d, %d, 7, 12]" % (INT_MAX, -INT_MAX - 1)
    # an aspect ratio that makes the image too tall for an int is refused; others still draw
    assert lines[7:] == ["True 0 0", "False 10 20"]


def test_heatmap_with_nan_and_far_points_draws_the_rest():
    out = run_child("""
        from PyQt5.QtCore import QPointF
        from PyQt5.QtGui import QColor, QImage, QPainter
        from velm._core import (VlmFeature, VlmFields, VlmGeometry, VlmGradientColorRamp, VlmHeatmapRenderer,
                                VlmMapToPixel, VlmPoint, VlmRenderContext, VlmUnitTypes)
        image = QImage(50, 50, QImage.Format_ARGB32)
        image.fill(0)
        painter = QPainter(image)
        context = VlmRenderContext()
        context.setPainter(painter)
        context.setMapToPixel(VlmMapToPixel(1.0, 25, 25, 50, 50, 0))
        renderer = VlmHeatmapRenderer()
        renderer.setColorRamp(VlmGradientColorRamp(QColor(255, 0, 0, 0), QColor(255, 0, 0)))
        renderer.setRadius(5)
        renderer.setRadiusUnit(VlmUnitTypes.RenderPixels)
        renderer.setRenderQuality(1)
        renderer.startRender(context, VlmFields())
        for x, y in ((float("nan"), 0), (1e300, 1e300), (-1e300, 0), (25, 25)):
            f = VlmFeature()
            f.setGeometry(VlmGeometry(VlmPoint(x, y)))
            renderer.renderFeature(f, context)
        renderer.stopRender(context)
        painter.end()
        # the one real point is drawn at its pixel, nothing far from it
        print(image.pixelColor(25, 25).red(), image.pixelColor(25, 25).alpha() > 0,
              image.pixelColor(2, 2).alpha())
    """)
    assert out.split() == ["255", "True", "0"]


def test_random_ramp_total_count_is_bounded():
    out = run_child("""
        from velm._core import VlmRandomColorRamp
        ramp = VlmRandomColorRamp()
        ramp.setTotalColorCount(2 ** 31 - 1)
        print(ramp.color(0.0).isValid(), ramp.color(1.0).isValid(), ramp.value(2 ** 31 - 2))
        ramp.setTotalColorCount(5)
        print(len({ramp.color(ramp.value(i)).name() for i in range(5)}))
    """, cpu=120, memory_mb=3000)
    assert out.split() == ["True", "True", "1.0", "5"]
