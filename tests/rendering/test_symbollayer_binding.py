"""Python subclasses of the symbol layers drawn by the library (also on other threads),
ownership of sub-symbols and ramps, path resolution written back into dicts, and the SVG cache."""

import gc

import pytest
from PyQt5.QtCore import QPointF, QRectF, QThread, Qt
from PyQt5.QtGui import QColor, QImage, QPainter, QPicture, QPolygonF
from PyQt5.QtXml import QDomDocument

from velm._core import (VlmApplication, VlmArrowSymbolLayer, VlmShapeburstFillSymbolLayer, VlmFillSymbol, VlmGradientColorRamp,
                        VlmGradientFillSymbolLayer, VlmImageFillSymbolLayer, VlmLineSymbol,
                        VlmMarkerLineSymbolLayer, VlmMarkerSymbol, VlmPathResolver, VlmRasterFillSymbolLayer,
                        VlmRenderContext, VlmSVGFillSymbolLayer, VlmSimpleMarkerSymbolLayer,
                        VlmSvgCache, VlmSvgMarkerSymbolLayer, VlmSymbol, VlmSymbolLayerAbstractMetadata,
                        VlmSymbolLayerRegistry, VlmEllipseSymbolLayer, VlmFontMarkerSymbolLayer,
                        VlmReadWriteContext, VlmSymbolLayerUtils)

from symbollayer_helpers import draw_polygon, opaque, opaque_pixels, rgba, square

import hangwatch


class StripeFill(VlmImageFillSymbolLayer):
    """An image fill written in Python: it paints the polygon's top half in its colour."""

    def __init__(self):
        super().__init__()
        self.threads = set()

    def layerType(self):
        return 'PyStripe'

    def properties(self):
        return {}

    def clone(self):
        return StripeFill()

    def startRender(self, context):
        pass

    def stopRender(self, context):
        pass

    def renderPolygon(self, points, rings, context):
        self.threads.add(int(QThread.currentThreadId()))
        box = points.boundingRect()
        context.renderContext().painter().fillRect(QRectF(box.left(), box.top(), box.width(), box.height() / 2),
                                                   self.color())


def test_python_image_fill_drawn_by_the_library(canvas):
    layer = StripeFill()
    layer.setColor(QColor(0, 0, 255))
    symbol = VlmFillSymbol([layer])
    image = draw_polygon(canvas, symbol, square(20, 20, 80, 80))
    assert rgba(image, 50, 30) == (0, 0, 255, 255) and not opaque(image, 50, 70)
    # The explicit call runs the library's own image-fill implementation, not the override.
    assert VlmImageFillSymbolLayer.subSymbol(layer) is None


class CountingMarkerLine(VlmMarkerLineSymbolLayer):
    def __init__(self):
        super().__init__(True, 2.0)
        self.lines = 0

    def renderPolyline(self, points, context):
        self.lines += 1
        super().renderPolyline(points, context)


class Worker(QThread):
    def __init__(self, job):
        super().__init__()
        self.job = job
        self.error = None

    def run(self):
        try:
            self.job()
        except Exception as e:                               # pragma: no cover - reported below
            self.error = e


def test_python_overrides_run_on_render_threads():
    """Two threads draw symbols holding Python layers at the same time; the library calls
    the overrides from each of them."""
    fills = [StripeFill() for _ in range(2)]
    lines = [CountingMarkerLine() for _ in range(2)]
    images = [QImage(60, 60, QImage.Format_ARGB32) for _ in range(2)]

    def job(i):
        def run():
            images[i].fill(0)
            painter = QPainter(images[i])
            context = VlmRenderContext.fromQPainter(painter)
            context.setScaleFactor(10.0)
            fill, line = VlmFillSymbol([fills[i]]), VlmLineSymbol([lines[i]])
            for _ in range(50):
                fill.startRender(context)
                fill.renderPolygon(square(5, 5, 55, 55), None, None, context)
                fill.stopRender(context)
                line.startRender(context)
                line.renderPolyline(QPolygonF([QPointF(5, 50), QPointF(55, 50)]), None, context)
                line.stopRender(context)
            painter.end()
            job.keep.append((fill, line))
        return run
    job.keep = []
    workers = [Worker(job(i)) for i in range(2)]
    for w in workers:
        w.start()
    for w in workers:
        assert hangwatch.wait_until(lambda: w.wait(100))
    assert [w.error for w in workers] == [None, None]
    main = int(QThread.currentThreadId())
    for fill, line, image in zip(fills, lines, images):
        assert fill.threads and main not in fill.threads
        assert line.lines == 50
        assert opaque(image, 30, 10) and opaque(image, 31, 50)


def test_failing_override_gives_the_failure_value(canvas, excepthook):
    class Broken(VlmSimpleMarkerSymbolLayer):
        def layerType(self):
            raise ValueError('no type')

    layer = Broken()
    symbol = VlmMarkerSymbol([layer])
    # The library asks for the type while it copies the symbol: a null string.
    assert symbol.dump() is not None
    assert any(t is ValueError for t, _ in excepthook)
    assert VlmSimpleMarkerSymbolLayer.layerType(layer) == 'SimpleMarker'


def test_sub_symbols_returned_by_overrides_stay_alive(canvas):
    class FreshSub(VlmMarkerLineSymbolLayer):
        def subSymbol(self):
            # A new object on every call: the library holds it while it uses it.
            return VlmMarkerSymbol.createSimple({'color': '1,2,3,255'})

    layer = FreshSub()
    symbol = VlmLineSymbol([layer])
    for _ in range(3):
        # Saving reads the sub-symbol through the override and writes it out.
        doc = QDomDocument()
        elem = VlmSymbolLayerUtils.saveSymbol('s', symbol, doc, VlmReadWriteContext())
        gc.collect()
        loaded = VlmSymbolLayerUtils.loadSymbol(elem, VlmReadWriteContext())
        assert loaded.symbolLayer(0).subSymbol().color() == QColor(1, 2, 3)


def test_ownership_of_sub_symbols_and_ramps():
    arrow = VlmArrowSymbolLayer()
    fill = VlmFillSymbol.createSimple({'color': '9,9,9,255'})
    assert arrow.setSubSymbol(fill)
    del fill
    gc.collect()
    assert arrow.subSymbol().color() == QColor(9, 9, 9)
    refused = VlmMarkerSymbol()
    assert arrow.setSubSymbol(refused) is False
    with pytest.raises(RuntimeError):
        refused.color()                                      # deleted by the library
    burst = VlmShapeburstFillSymbolLayer()
    burst.setColorRamp(VlmGradientColorRamp())
    gradient = VlmGradientFillSymbolLayer()
    ramp = VlmGradientColorRamp(QColor(1, 1, 1), QColor(2, 2, 2))
    gradient.setColorRamp(ramp)
    del ramp
    gc.collect()
    assert gradient.colorRamp().color(0) == QColor(1, 1, 1)
    assert gradient.colorRamp() is gradient.colorRamp()
    # Giving a layer its own ramp or sub-symbol again keeps it; another holder's is refused.
    gradient.setColorRamp(gradient.colorRamp())
    gradient.setColorRamp(None)
    assert gradient.colorRamp() is None
    assert arrow.setSubSymbol(arrow.subSymbol())
    assert arrow.subSymbol().color() == QColor(9, 9, 9)
    other = VlmArrowSymbolLayer()
    with pytest.raises(ValueError):
        other.setSubSymbol(arrow.subSymbol())
    with pytest.raises(ValueError):
        VlmSimpleMarkerSymbolLayer().setSubSymbol(arrow.subSymbol())   # the base's own wrapper
    assert arrow.subSymbol().color() == QColor(9, 9, 9)
    with pytest.raises(ValueError):
        VlmGradientFillSymbolLayer().setColorRamp(VlmShapeburstFillSymbolLayer.colorRamp(burst))


@pytest.mark.parametrize('cls,kwargs', [(VlmEllipseSymbolLayer, {}), (VlmFontMarkerSymbolLayer, {}),
                                        (VlmGradientFillSymbolLayer, {})])
def test_copy_overloads_give_independent_layers(cls, kwargs):
    layer = cls(**kwargs)
    layer.setColor(QColor(5, 6, 7))
    copy = cls(layer)
    copy.setColor(QColor(8, 9, 10))
    assert layer.color() == QColor(5, 6, 7)
    with pytest.raises(TypeError):
        cls(nonsense=1)


@pytest.mark.parametrize('call,key', [
    (lambda d, r: VlmSvgMarkerSymbolLayer.resolvePaths(d, r, False), 'name'),
    (lambda d, r: VlmRasterFillSymbolLayer.resolvePaths(d, r, False), 'imageFile'),
    (lambda d, r: VlmSVGFillSymbolLayer.resolvePaths(d, r, False), 'svgFile'),
    (lambda d, r: VlmApplication.symbolLayerRegistry().resolvePaths('SvgMarker', d, r, False), 'name'),
    (lambda d, r: VlmApplication.symbolLayerRegistry().symbolLayerMetadata('SVGFill').resolvePaths(d, r, False), 'svgFile'),
])
def test_resolve_paths_writes_into_the_callers_dict(tmp_path, call, key):
    resolver = VlmPathResolver(str(tmp_path / 'project.vlm'))
    props = {key: './symbols/a.svg', 'other': 'kept'}
    call(props, resolver)
    assert props == {key: str(tmp_path / 'symbols' / 'a.svg'), 'other': 'kept'}


def test_python_metadata_resolve_paths_reaches_the_library(tmp_path, excepthook):
    class Meta(VlmSymbolLayerAbstractMetadata):
        def __init__(self):
            super().__init__('PyPaths', 'Py paths', VlmSymbol.Marker)

        def createSymbolLayer(self, props):
            return VlmSimpleMarkerSymbolLayer()

        def resolvePaths(self, props, resolver, saving):
            props['file'] = 'resolved:' + props.get('file', '')

    registry = VlmSymbolLayerRegistry()
    assert registry.addSymbolLayerType(Meta())
    props = {'file': 'x.svg'}
    registry.resolvePaths('PyPaths', props, VlmPathResolver(), True)
    assert props == {'file': 'resolved:x.svg'}


PARAM_SVG = ('<svg xmlns="http://www.w3.org/2000/svg" width="20" height="10" viewBox="0 0 20 10">'
             '<rect x="0" y="0" width="20" height="10" style="fill:param(fill) #112233;stroke:param(outline) #445566;'
             'stroke-width:param(outline-width) 2"/></svg>')


@pytest.fixture
def param_svg(tmp_path):
    path = tmp_path / 'param.svg'
    path.write_text(PARAM_SVG)
    return str(path)


def test_svg_cache_replaces_parameters_and_image_and_picture_agree(param_svg):
    cache = VlmApplication.svgCache()
    content = bytes(cache.svgContent(param_svg, 40, QColor(255, 0, 0), QColor(0, 0, 255), 1.0, 1.0)).decode()
    assert '#ff0000' in content and '#0000ff' in content and 'param(' not in content
    image, fits = cache.svgAsImage(param_svg, 40, QColor(255, 0, 0), QColor(0, 0, 255), 0.0, 1.0)
    assert fits and (image.width(), image.height()) == (40, 20)
    assert image.pixelColor(20, 10) == QColor(255, 0, 0)
    picture = cache.svgAsPicture(param_svg, 40, QColor(255, 0, 0), QColor(0, 0, 255), 0.0, 1.0)
    drawn = QImage(40, 20, QImage.Format_ARGB32)
    drawn.fill(0)
    p = QPainter(drawn)
    p.translate(20, 10)
    p.drawPicture(0, 0, picture)
    p.end()
    assert drawn.pixelColor(20, 10) == image.pixelColor(20, 10)
    assert cache.svgViewboxSize(param_svg, 40, QColor(), QColor(), 0, 1).width() == 20
    # A huge image is drawn but not kept.
    big, fits = cache.svgAsImage(param_svg, 3000, QColor(255, 0, 0), QColor(0, 0, 255), 0.0, 1.0)
    assert not big.isNull() and not fits


def test_svg_cache_contains_params_writes_default_colours(param_svg):
    cache = VlmSvgCache()
    fill, stroke = QColor(), QColor()
    assert cache.containsParams(param_svg, fill, stroke) == (True, True, True, 2.0)
    assert fill == QColor('#112233') and stroke == QColor('#445566')
    v3 = cache.containsParamsV3(param_svg, QColor(), QColor())
    assert len(v3) == 13 and v3[0] and v3[1] and v3[9] == 2.0
    assert cache.containsParams('/missing.svg', QColor(), QColor()) == (False, False, False, 0.0)
    with pytest.raises(TypeError):
        cache.containsParams(param_svg, -2147483648, QColor())     # no colour made from a bad number
    assert b'<svg' in bytes(cache.getImageData('/missing.svg'))    # the placeholder


REGISTRY = VlmApplication.symbolLayerRegistry()
LAYER_TYPES = [name for kind in (VlmSymbol.Marker, VlmSymbol.Line, VlmSymbol.Fill)
               for name in REGISTRY.symbolLayersForType(kind)]


@pytest.mark.parametrize('name', LAYER_TYPES)
def test_hostile_property_values_draw_without_harm(name, canvas):
    """Every property set to out-of-range text still gives a layer that draws (or draws nothing)."""
    keys = REGISTRY.createSymbolLayer(name, {}).properties()
    for value in ['nan', 'inf', '-1e308', '1e308', '-5', 'abc', '', '99999999999']:
        layer = REGISTRY.createSymbolLayer(name, {k: value for k in keys})
        assert layer is not None and layer.layerType() == name
        kind = layer.type()
        symbol = {VlmSymbol.Marker: VlmMarkerSymbol, VlmSymbol.Line: VlmLineSymbol, VlmSymbol.Fill: VlmFillSymbol}[kind]([layer])
        symbol.startRender(canvas.context)
        if kind == VlmSymbol.Marker:
            symbol.renderPoint(QPointF(25, 25), None, canvas.context)
        elif kind == VlmSymbol.Line:
            symbol.renderPolyline(QPolygonF([QPointF(1, 1), QPointF(40, 45)]), None, canvas.context)
        else:
            symbol.renderPolygon(square(1, 1, 40, 40), None, None, canvas.context)
        symbol.stopRender(canvas.context)


class SharedStripeFill(StripeFill):
    """A Python fill layer whose copies record their drawing threads in one set."""

    def __init__(self, threads):
        super().__init__()
        self.threads = threads

    def clone(self):
        copy = SharedStripeFill(self.threads)
        copy.setColor(self.color())
        return copy


def test_python_layers_drawn_by_a_parallel_map_job():
    """A map job draws the layer's features on its worker threads through the Python layers
    of the layer's symbol (and of the copies the renderer makes)."""
    from maphelpers import make_layer, rgb, run, settings
    from velm._core import VlmMapRendererParallelJob, VlmSingleSymbolRenderer
    threads = set()
    stripe = SharedStripeFill(threads)
    stripe.setColor(QColor(0, 150, 0))
    line = CountingMarkerLine()
    line.setSubSymbol(VlmMarkerSymbol.createSimple({'name': 'square', 'size': '1', 'color': '200,0,0,255',
                                                    'outline_style': 'no'}))
    layer = make_layer('Polygon', [('Polygon((10 10, 90 10, 90 90, 10 90, 10 10))', [1])])
    symbol = VlmFillSymbol([stripe])
    layer.setRenderer(VlmSingleSymbolRenderer(symbol))
    lines = make_layer('LineString', [('LineString(10 5, 90 5)', [1])])
    lines.setRenderer(VlmSingleSymbolRenderer(VlmLineSymbol([line])))
    job = VlmMapRendererParallelJob(settings([lines, layer]))
    run(job)
    assert job.errors() == []
    image = job.renderedImage()
    assert rgb(image, 50, 20) == (0, 150, 0)             # the polygon's top half, map y 50..90
    assert rgb(image, 50, 70) == (255, 255, 255)
    assert rgb(image, 10, 95) == (200, 0, 0)             # markers every 2 mm along the line
    assert threads and int(QThread.currentThreadId()) not in threads


def test_caches_read_a_changed_file_again(tmp_path):
    import os
    svg = tmp_path / 'changing%1.svg'                          # a "%" in the name is kept as it is
    svg.write_text(PARAM_SVG.replace('param(fill) #112233', '#00ff00'))
    cache = VlmApplication.svgCache()
    image, _ = cache.svgAsImage(str(svg), 20, QColor(), QColor(), 0, 1)
    assert image.pixelColor(10, 5) == QColor(0, 255, 0)
    svg.write_text(PARAM_SVG.replace('param(fill) #112233', '#0000ff') + ' ')
    os.utime(svg, (1e9, 1e9))
    image, _ = cache.svgAsImage(str(svg), 20, QColor(), QColor(), 0, 1)
    assert image.pixelColor(10, 5) == QColor(0, 0, 255)
    png = str(tmp_path / 'c.png')
    for colour in (QColor(255, 0, 0), QColor(0, 0, 255)):
        picture = QImage(4, 4, QImage.Format_ARGB32)
        picture.fill(colour)
        picture.save(png)
        os.utime(png, (1e9 + colour.blue(), 1e9 + colour.blue()))
        got, _ = VlmApplication.imageCache().pathAsImage(png, picture.size(), True, 1.0)
        assert got.pixelColor(1, 1) == colour


@pytest.mark.parametrize('name,cls', [
    ('SimpleMarker', 'VlmSimpleMarkerSymbolLayer'), ('FilledMarker', 'VlmFilledMarkerSymbolLayer'),
    ('SvgMarker', 'VlmSvgMarkerSymbolLayer'), ('FontMarker', 'VlmFontMarkerSymbolLayer'),
    ('EllipseMarker', 'VlmEllipseSymbolLayer'), ('VectorField', 'VlmVectorFieldSymbolLayer'),
    ('SimpleLine', 'VlmSimpleLineSymbolLayer'), ('MarkerLine', 'VlmMarkerLineSymbolLayer'),
    ('ArrowLine', 'VlmArrowSymbolLayer'), ('SimpleFill', 'VlmSimpleFillSymbolLayer'),
    ('GradientFill', 'VlmGradientFillSymbolLayer'), ('ShapeburstFill', 'VlmShapeburstFillSymbolLayer'),
    ('RasterFill', 'VlmRasterFillSymbolLayer'), ('SVGFill', 'VlmSVGFillSymbolLayer'),
    ('LinePatternFill', 'VlmLinePatternFillSymbolLayer'), ('PointPatternFill', 'VlmPointPatternFillSymbolLayer'),
    ('CentroidFill', 'VlmCentroidFillSymbolLayer'), ('GeometryGenerator', 'VlmGeometryGeneratorSymbolLayer'),
])
def test_library_made_layers_reach_python_as_their_own_class(name, cls):
    import velm._core as core
    layer = VlmApplication.symbolLayerRegistry().createSymbolLayer(name, {})
    assert type(layer) is getattr(core, cls)
    assert type(layer.clone()) is getattr(core, cls)
    # read back from a copy of a symbol that holds it: a layer the library made and never typed
    symbol_cls = {VlmSymbol.Marker: core.VlmMarkerSymbol, VlmSymbol.Line: core.VlmLineSymbol,
                  VlmSymbol.Fill: core.VlmFillSymbol}.get(layer.type(), core.VlmFillSymbol)  # a generator fits any
    copy = symbol_cls([layer]).clone()
    assert type(copy.symbolLayer(0)) is getattr(core, cls)
