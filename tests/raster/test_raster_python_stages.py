"""Raster interfaces and providers written in Python: the library calls their reimplemented
operations (blocks, band counts, no-data), the base implementations answer for the rest, and
returned stages take their most specific Python type."""

import math

import numpy as np
import pytest

from velm._core import (Velm, VlmRaster, VlmRasterBandStats, VlmRasterBlock, VlmRasterBlockFeedback,
                        VlmRasterDataProvider, VlmRasterInterface, VlmRasterNuller, VlmRasterPipe,
                        VlmRasterRange, VlmRectangle, VlmPointXY, VlmCoordinateReferenceSystem)

DT = Velm.DataType


class Stage(VlmRasterInterface):
    def __init__(self, bands=1, inp=None):
        super().__init__(inp)
        self.bands = bands

    def clone(self):
        return Stage(self.bands)

    def dataType(self, bandNo):
        return DT.Float32

    def bandCount(self):
        return self.bands

    def block(self, bandNo, extent, width, height, feedback=None):
        return VlmRasterBlock(DT.Float32, width, height)


class GridProvider(VlmRasterDataProvider):
    """A 10 x 10 grid whose cell (r, c) holds r * 10 + c, in EPSG:4326 over 0..10, 0..10."""

    def __init__(self):
        super().__init__('grid:')
        self.calls = 0

    def clone(self):
        return GridProvider()

    def crs(self):
        return VlmCoordinateReferenceSystem('EPSG:4326')

    def extent(self):
        return VlmRectangle(0, 0, 10, 10)

    def isValid(self):
        return True

    def name(self):
        return 'grid'

    def description(self):
        return 'a grid'

    def dataType(self, bandNo):
        return DT.Float64

    def sourceDataType(self, bandNo):
        return DT.Float64

    def bandCount(self):
        return 1

    def xSize(self):
        return 10

    def ySize(self):
        return 10

    def capabilities(self):
        return VlmRasterInterface.Size | VlmRasterInterface.Identify | VlmRasterInterface.IdentifyValue

    def htmlMetadata(self):
        return ''

    def lastErrorTitle(self):
        return ''

    def lastError(self):
        return ''

    def sourceHasNoDataValue(self, bandNo):
        return True

    def sourceNoDataValue(self, bandNo):
        return 5.0

    def useSourceNoDataValue(self, bandNo):
        return True

    def block(self, bandNo, extent, width, height, feedback=None):
        self.calls += 1
        b = VlmRasterBlock(DT.Float64, width, height)
        b.setNoDataValue(5.0)
        xr = extent.width() / width
        yr = extent.height() / height
        for r in range(height):
            for c in range(width):
                x = extent.xMinimum() + (c + 0.5) * xr
                y = extent.yMaximum() - (r + 0.5) * yr
                if 0 <= x < 10 and 0 <= y < 10:
                    b.setValue(r, c, int(10 - y) * 10 + int(x))
                else:
                    b.setIsNoData(r, c)
        return b


def test_abstract_classes_refuse_instantiation():
    with pytest.raises(TypeError):
        VlmRasterInterface()
    with pytest.raises(TypeError):
        VlmRasterDataProvider()


@pytest.mark.parametrize('bands,number,expected', [(9, 5, 'Band 5'), (10, 5, 'Band 05'), (12, 3, 'Band 03'),
                                                    (100, 7, 'Band 007'), (1000, 5, 'Band 0005')])
def test_band_names(bands, number, expected):
    assert Stage(bands).generateBandName(number) == expected


def test_base_implementations_without_input():
    s = Stage()
    assert (s.xSize(), s.ySize(), s.xBlockSize(), s.yBlockSize()) == (0, 0, 0, 0)
    e = s.extent()
    assert (e.xMinimum(), e.yMinimum(), e.xMaximum(), e.yMaximum()) == (0, 0, 0, 0)
    assert s.sourceDataType(1) == DT.UnknownDataType
    assert s.sourceInput() is s and s.capabilities() == 0
    assert s.on()
    s.setOn(False)
    assert not s.on()
    assert s.dataTypeSize(1) == 4


def test_input_is_borrowed_and_read_through():
    p = GridProvider()
    s = Stage(inp=None)
    assert s.setInput(p)
    assert s.input() is p and s.sourceInput() is p
    assert s.xSize() == 10 and s.extent() == VlmRectangle(0, 0, 10, 10)
    assert s.sourceDataType(1) == DT.Float64
    assert s.setInput(None) and s.input() is None


def test_library_reads_blocks_of_a_python_provider():
    p = GridProvider()
    s = p.bandStatistics(1)
    values = [v for v in range(100) if v != 5]
    assert s.elementCount == 99 and s.minimumValue == 0 and s.maximumValue == 99
    assert s.mean == pytest.approx(np.mean(values))
    assert s.stdDev == pytest.approx(np.std(values))
    assert p.calls >= 1
    h = p.histogram(1, 10, 0, 100)
    assert h.histogramVector == [9] + [10] * 9
    # The library's sample and identify go through the Python block.
    assert p.sample(VlmPointXY(2.5, 9.5), 1) == (2.0, True)
    v, ok = p.sample(VlmPointXY(5.5, 9.5), 1)
    assert math.isnan(v) and not ok
    assert p.identify(VlmPointXY(0.5, 0.5), VlmRaster.IdentifyFormatValue).results() == {1: 90.0}


def test_python_provider_defaults():
    p = GridProvider()
    assert (p.stepWidth(), p.stepHeight()) == (2000, 2000)
    assert p.bandScale(1) == 1.0 and p.bandOffset(1) == 0.0
    assert p.reload() and not p.supportsLegendGraphic()
    assert p.buildPyramids([]) == 'FAILED_NOT_SUPPORTED'
    assert p.validateCreationOptions([], 'GTiff') == ''
    assert p.colorInterpretationName(1) == 'Undefined'
    assert p.colorName(16) == 'YCbCr_Cr' and p.colorName(17) == 'Unknown' and p.colorName(-1) == 'Unknown'
    assert not p.setInput(Stage())
    assert not p.write(b'\x00' * 8, 1, 1, 1, 0, 0)
    assert int(p.providerCapabilities()) == 0


def test_provider_capability_flags():
    f = VlmRasterDataProvider.ProviderCapabilities()
    assert int(f) == 0 and not f
    g = VlmRasterDataProvider.ReadLayerMetadata | VlmRasterDataProvider.WriteLayerMetadata
    assert isinstance(g, VlmRasterDataProvider.ProviderCapabilities) and int(g) == 6
    assert VlmRasterDataProvider.ProviderCapabilities(VlmRasterDataProvider.ReadLayerMetadata) == VlmRasterDataProvider.ReadLayerMetadata


def test_failing_block_gives_the_library_nothing(excepthook):
    class Broken(GridProvider):
        def block(self, bandNo, extent, width, height, feedback=None):
            raise ValueError('no pixels')

    p = Broken()
    s = p.bandStatistics(1)
    assert s.statsGathered == 0 and s.elementCount == 0
    assert excepthook and excepthook[0][0] is ValueError


def test_missing_band_count_reported(excepthook):
    class NoCount(VlmRasterInterface):
        def dataType(self, bandNo):
            return DT.Byte

    s = NoCount()
    # The library's statistics ask bandCount, which gets 0: band 1 does not exist.
    assert s.bandStatistics(1).statsGathered == 0
    assert any(t is NotImplementedError for t, _ in excepthook)


def test_provider_comes_back_as_its_own_object_from_a_pipe():
    pipe = VlmRasterPipe()
    p = GridProvider()
    nuller = VlmRasterNuller()
    assert pipe.set(p) and pipe.set(nuller)
    assert pipe.at(0) is p and pipe.provider() is p
    assert pipe.at(1) is nuller and type(pipe.last()) is VlmRasterNuller
    assert nuller.input() is p
    # The library's stage sees the Python provider through the nuller.
    nuller.setNoData(1, [VlmRasterRange(0, 9)])
    b = nuller.block(1, VlmRectangle(0, 0, 10, 10), 10, 10)
    assert b.isNoData(0, 3) and not b.isNoData(1, 0) and b.value(1, 0) == 10


def test_feedback_flags():
    f = VlmRasterBlockFeedback()
    assert not f.isPreviewOnly() and not f.renderPartialOutput() and not f.isCanceled() and f.progress() == 0
    f.setPreviewOnly(True)
    assert f.isPreviewOnly() and not f.renderPartialOutput()
    assert f.onNewData() is None


def test_feedback_cancels_statistics():
    p = GridProvider()
    f = VlmRasterBlockFeedback()
    f.cancel()
    assert p.bandStatistics(1, VlmRasterBandStats.All, VlmRectangle(), 0, f).statsGathered == 0


def test_init_histogram_and_statistics_fill_defaults():
    from velm._core import VlmRasterHistogram
    p = GridProvider()
    h = VlmRasterHistogram()
    p.initHistogram(h, 1, 0, None, 50)
    assert h.bandNumber == 1 and h.binCount == 1000 and h.minimum == 0 and h.maximum == 50
    assert (h.width, h.height) == (10, 10)
    s = VlmRasterBandStats()
    p.initStatistics(s, 1, VlmRasterBandStats.Min, VlmRectangle(0, 0, 5, 5), 0)
    assert (s.width, s.height) == (5, 5) and s.extent == VlmRectangle(0, 0, 5, 5)
    h = p.histogram(1, 10, None, 5)
    assert h.maximum == 5 and h.minimum == 0
    assert not p.hasHistogram(1, 10, 1, 5)


def test_python_provider_through_the_registry_opens_a_layer():
    from velm._core import VlmProviderMetadata, VlmProviderRegistry, VlmRasterLayer
    made = []

    def factory(uri, options):
        p = GridProvider()
        made.append(p)
        return p

    reg = VlmProviderRegistry.instance()
    assert 'gdal' in reg.providerList()
    assert reg.registerProvider(VlmProviderMetadata('pygrid', 'a Python raster provider', factory))
    layer = VlmRasterLayer('grid:', 'g', 'pygrid')
    assert layer.isValid() and layer.dataProvider() is made[0]
    assert layer.extent() == VlmRectangle(0, 0, 10, 10) and layer.bandCount() == 1
    s = layer.dataProvider().bandStatistics(1)
    assert s.maximumValue == 99
    del made[:]
    import gc
    gc.collect()
    assert layer.pipe().provider().sample(VlmPointXY(0.5, 9.5), 1) == (0.0, True)
    # A vector provider is no raster provider.
    bad = VlmRasterLayer('Point', 'm', 'memory')
    assert not bad.isValid() and bad.dataProvider() is None


def test_image_fetcher_written_in_python(qapp_instance=None):
    from PyQt5.QtCore import QCoreApplication
    from PyQt5.QtGui import QImage
    from velm._core import VlmImageFetcher, VlmMapSettings
    app = QCoreApplication.instance() or QCoreApplication([])
    with pytest.raises(TypeError):
        VlmImageFetcher()

    class Fetcher(VlmImageFetcher):
        def start(self):
            self.progress.emit(5, 10)
            self.finish.emit(QImage(3, 2, QImage.Format_ARGB32))

    class LegendProvider(GridProvider):
        def supportsLegendGraphic(self):
            return True

        def getLegendGraphicFetcher(self, mapSettings):
            return Fetcher()

    p = LegendProvider()
    assert GridProvider().getLegendGraphicFetcher(None) is None
    fetcher = p.getLegendGraphicFetcher(VlmMapSettings())
    got = []
    fetcher.finish.connect(lambda image: got.append(image.size()))
    fetcher.progress.connect(lambda r, t: got.append((r, t)))
    fetcher.start()
    assert got[0] == (5, 10) and got[1].width() == 3


def test_registry_provider_typed_as_raster_provider(float_tif):
    from velm._core import VlmProviderRegistry
    path, a = float_tif
    p = VlmProviderRegistry.instance().createProvider('gdal', path)
    assert type(p) is VlmRasterDataProvider and p.isValid() and p.bandCount() == 2
    assert VlmProviderRegistry.instance().createProvider('gdal', path + '.missing').isValid() is False
