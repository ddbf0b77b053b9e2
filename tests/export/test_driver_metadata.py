"""Driver metadata from GDAL and the option records."""

import pytest

from velm._core import VlmVectorFileWriter as W


def test_metadata_comes_from_gdal():
    md = W.MetaData()
    assert W.driverMetadata('GPKG', md)
    assert md.longName == 'GeoPackage' and md.ext == 'gpkg' and md.glob == '*.gpkg'
    spatial = md.layerOptions['SPATIAL_INDEX']
    # Options made by the library come out as the base type; their kind tells what they are.
    assert type(spatial) is W.Option and spatial.type == W.Set and spatial.docString
    assert md.layerOptions['GEOMETRY_NAME'].type == W.String
    assert 'GEOMETRY_NAME=geom' in W.defaultLayerOptions('GPKG')
    again = W.MetaData()
    assert W.driverMetadata('GPKG', again)
    assert again.layerOptions['SPATIAL_INDEX'] is not None
    assert not W.driverMetadata('NoSuchDriver', W.MetaData())
    assert W.defaultDatasetOptions('NoSuchDriver') == []
    shp = W.MetaData()
    assert W.driverMetadata('ESRI Shapefile', shp) and 'ENCODING' in shp.layerOptions
    lite = W.MetaData()
    assert W.driverMetadata('SpatiaLite', lite)
    assert lite.driverOptions['SPATIALITE'].type == W.Hidden


def test_option_records():
    b = W.BoolOption('d', True)
    assert (b.defaultValue, b.values, b.allowNone, b.type) == ('YES', {'YES', 'NO'}, False, W.Set)
    assert isinstance(b, W.SetOption) and W.BoolOption('d', False).defaultValue == 'NO'
    assert isinstance(W.BoolOption(b), W.BoolOption)
    h = W.HiddenOption('v')
    assert (h.docString, h.type, h.mValue) == ('', W.Hidden, 'v')
    assert len(W.SetOption('d', ['a', 'b', 'a'], 'a').values) == 2
    assert W.StringOption('d').defaultValue == ''
    i = W.IntOption('d', 7)
    assert (i.type, i.defaultValue) == (W.Int, 7)
    assert W.IntOption(i).defaultValue == 7


def test_metadata_record_shares_option_objects():
    md = W.MetaData()
    assert md.longName == '' and md.driverOptions == {}
    opt = W.StringOption('doc', 'x')
    md = W.MetaData('Long', 'Tr', '*.x', 'x', {'X': opt}, {})
    assert md.driverOptions['X'] is opt
    assert W.MetaData(md).driverOptions['X'] is opt
    with pytest.raises(TypeError):
        W.MetaData('Long', 'Tr', '*.x', 'x', {'X': 5}, {})
    d = W.DriverDetails()
    assert (d.longName, d.driverName) == ('', '')
    assert W.FilterFormatDetails().globs == []
