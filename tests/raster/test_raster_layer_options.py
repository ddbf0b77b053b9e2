"""Raster layer options, provider options and the data-provider members of raster providers."""

import warnings

import pytest

from velm._core import (Velm, VlmCoordinateReferenceSystem, VlmDataProvider, VlmLayerMetadata,
                        VlmProviderMetadata, VlmProviderRegistry, VlmRasterDataProvider,
                        VlmRasterLayer, VlmRectangle)

Options = VlmRasterLayer.LayerOptions


@pytest.mark.parametrize('make, expected', [
    (lambda: Options(), True),
    (lambda: Options(False), False),
    (lambda: Options(loadDefaultStyle=False), False),
    (lambda: Options(Options(False)), False),
    (lambda: Options(Options()), True),
])
def test_layer_options_values(make, expected):
    assert make().loadDefaultStyle is expected


def test_layer_options_refuse_none_and_keep_their_own_copy():
    with pytest.raises(TypeError):
        Options(None)
    a = Options()
    b = Options(a)
    b.loadDefaultStyle = False
    assert a.loadDefaultStyle is True


def test_constructors(float_tif):
    path, _ = float_tif
    empty = VlmRasterLayer()
    assert empty.dataProvider() is None and not empty.isValid() and empty.source() == ''
    layer = VlmRasterLayer(path)
    assert layer.isValid() and layer.providerType() == 'gdal' and layer.name() == ''
    named = VlmRasterLayer(uri=path, baseName='float', options=Options(False))
    assert named.isValid() and named.name() == 'float'
    with pytest.raises(TypeError):
        VlmRasterLayer(path, options=None)


def test_default_style_is_loaded_unless_the_options_say_not(float_tif):
    path, _ = float_tif
    styled = VlmRasterLayer(path, 'styled', options=Options(False))
    styled.setMaximumScale(1234)
    styled.renderer().setOpacity(0.25)
    message, saved = styled.saveDefaultStyle()
    assert saved, message
    for layer in (VlmRasterLayer(path), VlmRasterLayer(path, options=Options(True))):
        assert layer.maximumScale() == 1234
        assert layer.renderer().opacity() == pytest.approx(0.25)
    plain = VlmRasterLayer(path, options=Options(False))
    assert plain.maximumScale() == 0
    assert plain.renderer().opacity() == pytest.approx(1.0)


def test_one_argument_set_data_provider_is_deprecated(float_tif):
    path, _ = float_tif
    layer = VlmRasterLayer(path, 'l', 'no such provider', Options(False))
    assert not layer.isValid()
    with pytest.warns(DeprecationWarning, match='VlmRasterLayer.setDataProvider'):
        layer.setDataProvider('gdal')
    assert layer.isValid() and layer.providerType() == 'gdal'

    again = VlmRasterLayer(path, 'l', 'no such provider', Options(False))
    with warnings.catch_warnings():
        warnings.simplefilter('error')
        with pytest.raises(DeprecationWarning):
            again.setDataProvider('gdal')
        # nothing changed
        assert not again.isValid() and again.providerType() == 'no such provider'
        # the form with provider options issues no warning
        again.setDataProvider('gdal', VlmDataProvider.ProviderOptions())
    assert again.isValid() and again.dataProvider().bandCount() == 2
    with pytest.raises(TypeError):
        again.setDataProvider('gdal', None)


class MetaProvider(VlmRasterDataProvider):
    """A one-band provider that keeps layer metadata and reports its options."""

    def __init__(self, uri, options):
        super().__init__(uri, options)
        self.written = []
        self.options = options

    def clone(self):
        return MetaProvider(self.dataSourceUri(), VlmDataProvider.ProviderOptions())

    def crs(self):
        return VlmCoordinateReferenceSystem('EPSG:4326')

    def extent(self):
        return VlmRectangle(0, 0, 1, 1)

    def isValid(self):
        return True

    def name(self):
        return 'meta'

    def description(self):
        return 'keeps metadata'

    def dataType(self, bandNo):
        return Velm.Byte

    def sourceDataType(self, bandNo):
        return Velm.Byte

    def bandCount(self):
        return 1

    def htmlMetadata(self):
        return ''

    def lastErrorTitle(self):
        return ''

    def lastError(self):
        return ''

    def providerCapabilities(self):
        return VlmRasterDataProvider.ReadLayerMetadata | VlmRasterDataProvider.WriteLayerMetadata

    def layerMetadata(self):
        md = VlmLayerMetadata()
        md.setTitle('from the source')
        return md

    def writeLayerMetadata(self, metadata):
        self.written.append(metadata.title())
        return True

    def dataSourceUri(self, expandAuthConfig=False):
        return 'meta:expanded' if expandAuthConfig else 'meta:'


@pytest.fixture(scope='module')
def meta_key():
    made = []

    def factory(uri, options):
        p = MetaProvider(uri, options)
        made.append(p)
        return p

    assert VlmProviderRegistry.instance().registerProvider(VlmProviderMetadata('pymeta', 'metadata', factory))
    return 'pymeta', made


def test_python_provider_gives_the_layer_its_metadata(meta_key):
    key, made = meta_key
    options = VlmDataProvider.ProviderOptions()
    options.unused = 3
    layer = VlmRasterLayer('meta:', 'm', key, Options(False))
    assert layer.isValid()
    provider = layer.dataProvider()
    assert provider is made[-1]
    assert layer.metadata().title() == 'from the source'
    layer.setDataProvider(key, options)
    assert made[-1].options.unused == 3
    assert layer.metadata().title() == 'from the source'


def test_data_provider_members_on_python_and_base_providers(meta_key, float_tif):
    key, made = meta_key
    p = MetaProvider('meta:', VlmDataProvider.ProviderOptions())
    md = VlmLayerMetadata()
    md.setTitle('new')
    assert p.writeLayerMetadata(md) and p.written == ['new']
    assert p.dataSourceUri(True) == 'meta:expanded' and p.dataSourceUri() == 'meta:'
    # the base implementations answer when called through the base class
    assert VlmRasterDataProvider.dataSourceUri(p) == 'meta:'
    assert VlmRasterDataProvider.writeLayerMetadata(p, md) is False
    assert VlmRasterDataProvider.layerMetadata(p).title() == ''
    with pytest.raises(TypeError):
        MetaProvider('meta:', None)

    gdal_layer = VlmRasterLayer(float_tif[0], 'f', options=Options(False))
    gdal_provider = gdal_layer.dataProvider()
    assert gdal_provider.dataSourceUri(expandAuthConfig=True) == gdal_provider.dataSourceUri()
    assert isinstance(gdal_provider.layerMetadata(), VlmLayerMetadata)
    assert gdal_provider.writeLayerMetadata(md) is False
