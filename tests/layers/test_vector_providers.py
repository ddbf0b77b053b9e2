import pytest
from osgeo import ogr, osr

from velm._core import (VlmDataProvider, VlmDataSourceUri, VlmFeature, VlmFeatureRequest, VlmFields,
                        VlmGeometry, VlmMemoryProviderUtils, VlmPointXY, VlmProviderMetadata,
                        VlmProviderRegistry, VlmRectangle, VlmTestUtils, VlmVectorDataProvider,
                        VlmVectorLayer, VlmWkbTypes, VlmAggregateCalculator)

ogr.UseExceptions()


def write_points(path, driver, n=10, layer_name='pts', extra_layer=False):
    drv = ogr.GetDriverByName(driver)
    ds = drv.CreateDataSource(str(path))
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(4326)
    lyr = ds.CreateLayer(layer_name, srs, ogr.wkbPoint)
    lyr.CreateField(ogr.FieldDefn('id', ogr.OFTInteger))
    fd = ogr.FieldDefn('name', ogr.OFTString)
    fd.SetWidth(20)
    lyr.CreateField(fd)
    lyr.CreateField(ogr.FieldDefn('v', ogr.OFTReal))
    for i in range(n):
        f = ogr.Feature(lyr.GetLayerDefn())
        f.SetField('id', i)
        f.SetField('name', 'n%d' % i)
        f.SetField('v', i / 2)
        f.SetGeometry(ogr.CreateGeometryFromWkt('POINT (%d %d)' % (i, i * 2)))
        lyr.CreateFeature(f)
    if extra_layer:
        other = ds.CreateLayer('lines', srs, ogr.wkbLineString)
        f = ogr.Feature(other.GetLayerDefn())
        f.SetGeometry(ogr.CreateGeometryFromWkt('LINESTRING (0 0, 1 1)'))
        other.CreateFeature(f)
    ds = None
    return str(path)


@pytest.mark.parametrize('driver,name', [('GPKG', 'a.gpkg'), ('GeoJSON', 'a.geojson'),
                                         ('ESRI Shapefile', 'a.shp'), ('FlatGeobuf', 'a.fgb')])
def test_ogr_formats_open_with_fields_types_crs_extent_count(tmp_path, driver, name):
    path = write_points(tmp_path / name, driver)
    lyr = VlmVectorLayer(path, 'l')
    assert lyr.providerType() == 'ogr' and lyr.isValid(), lyr.error().summary()
    assert lyr.fields().names()[:3] == ['id', 'name', 'v']
    types = [lyr.fields().field(n).type() for n in ('id', 'name', 'v')]
    from PyQt5.QtCore import QVariant
    assert types[1] == QVariant.String and types[2] == QVariant.Double
    assert types[0] in (QVariant.Int, QVariant.LongLong)
    assert VlmWkbTypes.flatType(lyr.wkbType()) == VlmWkbTypes.Point
    assert lyr.sourceCrs().authid() == 'EPSG:4326'
    assert lyr.featureCount() == 10
    e = lyr.extent()
    assert (e.xMinimum(), e.yMinimum(), e.xMaximum(), e.yMaximum()) == (0, 0, 9, 18)
    provider = lyr.dataProvider()
    assert isinstance(provider, VlmVectorDataProvider) and provider.name() == 'ogr'
    feats = list(lyr.getFeatures())
    assert sorted(f['id'] for f in feats) == list(range(10))
    assert all(f.geometry().asWkt() == 'Point (%d %d)' % (f['id'], f['id'] * 2) for f in feats)


def test_csv_opens_without_geometry(tmp_path):
    p = tmp_path / 'a.csv'
    p.write_text('id,name\n1,a\n2,b\n')
    lyr = VlmVectorLayer(str(p), 'csv')
    assert lyr.isValid() and lyr.featureCount() == 2 and not lyr.isSpatial()
    assert [f['name'] for f in lyr.getFeatures()] == ['a', 'b']


def test_sublayers_and_subset(tmp_path):
    path = write_points(tmp_path / 'm.gpkg', 'GPKG', extra_layer=True)
    lines = VlmVectorLayer(path + '|layername=lines', 'lines')
    assert lines.isValid() and lines.featureCount() == 1
    assert VlmWkbTypes.flatType(lines.wkbType()) == VlmWkbTypes.LineString
    assert len(lines.dataProvider().subLayers()) == 2
    pts = VlmVectorLayer(path + '|layername=pts', 'pts')
    seen = []
    pts.subsetStringChanged.connect(lambda: seen.append(1))
    assert pts.setSubsetString('id >= 7') and seen == [1]
    assert pts.featureCount() == 3 and sorted(f['id'] for f in pts.getFeatures()) == [7, 8, 9]
    assert pts.setSubsetString('no_such_column = 1') is False and pts.subsetString() == 'id >= 7'
    # the subset travels with the source
    again = VlmVectorLayer(pts.source(), 'again')
    assert again.featureCount() == 3
    assert not VlmVectorLayer(path + '|layername=nope', 'x').isValid()


@pytest.mark.parametrize('content', [None, b'', b'\x00\x01garbage', b'{"type": "FeatureCollection", "features": [ {'])
def test_missing_or_corrupt_files_give_invalid_layers(tmp_path, content):
    p = tmp_path / 'bad.geojson'
    if content is not None:
        p.write_bytes(content)
    lyr = VlmVectorLayer(str(p), 'bad')
    assert not lyr.isValid()
    assert not lyr.error().isEmpty()
    assert list(lyr.getFeatures()) == [] and lyr.featureCount() == -1


def test_ogr_edits_are_written_back(tmp_path):
    path = write_points(tmp_path / 'e.gpkg', 'GPKG', n=3)
    lyr = VlmVectorLayer(path, 'e')
    caps = lyr.dataProvider().capabilities()
    assert caps & VlmVectorDataProvider.AddFeatures and caps & VlmVectorDataProvider.DeleteFeatures
    f = VlmFeature(lyr.fields())
    f.setAttributes([42, 'new', 1.5])
    f.setGeometry(VlmGeometry.fromPointXY(VlmPointXY(5, 5)))
    p = lyr.dataProvider()
    assert lyr.addFeature(f) is False      # the layer changes only inside editing
    assert p.addFeature(f) and f.id() > 0
    assert p.changeAttributeValues({1: {1: 'changed'}})
    assert p.changeGeometryValues({2: VlmGeometry.fromWkt('POINT (7 8)')})
    assert p.deleteFeatures([3])
    ds = ogr.Open(path)
    ol = ds.GetLayer(0)
    got = {of.GetFID(): (of.GetField('id'), of.GetField('name'), of.GetGeometryRef().ExportToWkt()) for of in ol}
    assert got[1][1] == 'changed' and got[2][2] == 'POINT (7 8)' and 3 not in got
    assert got[f.id()] == (42, 'new', 'POINT (5 5)')
    assert lyr.featureCount() == 3


def test_read_only_source_refuses_edits(tmp_path):
    p = tmp_path / 'a.csv'
    p.write_text('id\n1\n')
    p.chmod(0o444)
    lyr = VlmVectorLayer(str(p), 'ro')
    f = VlmFeature(lyr.fields())
    f.setAttributes(['2'])
    assert lyr.addFeature(f) is False
    assert lyr.dataProvider().addFeature(f) is False


@pytest.fixture
def mem():
    lyr = VlmVectorLayer('Point?crs=epsg:3857&field=id:integer&field=name:string(10)', 'm', 'memory')
    feats = []
    for i in range(5):
        f = VlmFeature(lyr.fields())
        f.setAttributes([i, 'n%d' % (i % 3)])
        f.setGeometry(VlmGeometry.fromPointXY(VlmPointXY(i, i)))
        feats.append(f)
    assert lyr.dataProvider().addFeatures(feats)[0]
    return lyr


def test_memory_provider_is_editable(mem):
    p = mem.dataProvider()
    assert isinstance(p, VlmVectorDataProvider) and p.name() == 'memory'
    caps = p.capabilities()
    for c in (VlmVectorDataProvider.AddFeatures, VlmVectorDataProvider.DeleteFeatures,
              VlmVectorDataProvider.ChangeAttributeValues, VlmVectorDataProvider.ChangeGeometries,
              VlmVectorDataProvider.AddAttributes, VlmVectorDataProvider.DeleteAttributes,
              VlmVectorDataProvider.RenameAttributes):
        assert caps & c
    from velm._core import VlmField
    from PyQt5.QtCore import QVariant
    assert p.addAttributes([VlmField('extra', QVariant.Double)])
    assert mem.fields().names() == ['id', 'name', 'extra']
    assert p.changeAttributeValues({1: {2: 2.5}}) and mem.getFeature(1)['extra'] == 2.5
    assert p.renameAttributes({2: 'x'}) and mem.fields().names() == ['id', 'name', 'x']
    assert p.deleteAttributes([2]) and mem.fields().names() == ['id', 'name']
    ok, added = p.addFeatures([VlmFeature(mem.fields())])
    assert ok and added[0].id() == 6
    assert p.deleteFeatures([6]) and mem.featureCount() == 5
    assert p.truncate() and mem.featureCount() == 0


def test_get_features_forms_selection_and_queries(mem):
    assert [f.id() for f in mem.getFeatures('"id" >= 3')] == [4, 5]
    assert [f.id() for f in mem.getFeatures([2, 4])] == [2, 4]
    assert [f.id() for f in mem.getFeatures(VlmRectangle(0.5, 0.5, 2.5, 2.5))] == [2, 3]
    with pytest.raises(TypeError):
        mem.getFeatures({1, 2})
    req = VlmFeatureRequest().setLimit(2).setFlags(VlmFeatureRequest.NoGeometry)
    got = list(mem.getFeatures(req))
    assert len(got) == 2 and not got[0].hasGeometry()
    assert not mem.getFeature(99).isValid()
    assert mem.getGeometry(3).asWkt() == 'Point (2 2)'

    events = []
    mem.selectionChanged.connect(lambda s, d, c: events.append((sorted(s), sorted(d), c)))
    mem.selectByExpression('"name" = \'n0\'')
    assert sorted(mem.selectedFeatureIds()) == [1, 4] and isinstance(mem.selectedFeatureIds(), list)
    mem.select(2)
    mem.selectByRect(VlmRectangle(3.5, 3.5, 5, 5), VlmVectorLayer.AddToSelection)
    assert sorted(mem.selectedFeatureIds()) == [1, 2, 4, 5]
    mem.deselect([1])
    mem.invertSelection()
    assert sorted(mem.selectedFeatureIds()) == [1, 3]
    assert sorted(f.id() for f in mem.selectedFeatures()) == [1, 3]
    b = mem.boundingBoxOfSelected()
    assert (b.xMinimum(), b.xMaximum()) == (0, 2)
    mem.removeSelection()
    assert mem.selectedFeatureCount() == 0 and mem.boundingBoxOfSelected() == VlmRectangle(0, 0, 0, 0)
    assert events[0] == ([1, 4], [], True) and events[-1][2] is True

    assert mem.uniqueValues(1) == {'n0', 'n1', 'n2'}
    assert mem.minimumValue(0) == 0 and mem.maximumValue(0) == 4
    assert len(mem.uniqueStringsMatching(1, 'N', 2)) == 2
    assert mem.aggregate(VlmAggregateCalculator.Sum, 'id') == (10, True)
    assert mem.aggregate(VlmAggregateCalculator.Sum, 'no_such(') [1] is False
    assert mem.featureCount('legend') == -1


def test_memory_subset_and_utils():
    lyr = VlmMemoryProviderUtils.createMemoryLayer('points', VlmFields())
    assert lyr.wkbType() == VlmWkbTypes.NoGeometry and lyr.fields().count() == 0 and lyr.isValid()
    with pytest.raises(TypeError):
        VlmMemoryProviderUtils.createMemoryLayer('x', VlmFields(), VlmWkbTypes.Point, None)


def test_data_source_uri_round_trip_and_safety():
    u = VlmDataSourceUri()
    u.setConnection('db.example', '5432', 'gis', 'me', '', VlmDataSourceUri.SslRequire, 'abc1234')
    u.setDataSource('public', 'roads', 'geom', '"kind" = \'a b\'', 'id')
    u.setSrid('4326')
    u.setWkbType(VlmWkbTypes.LineString)
    u.setParam('k', 'a')
    u.setParam('k', 'b')
    text = u.uri(False)
    back = VlmDataSourceUri(text)
    for getter in ('host', 'port', 'database', 'username', 'authConfigId', 'schema', 'table', 'geometryColumn',
                   'sql', 'keyColumn', 'srid', 'sslMode', 'wkbType'):
        assert getattr(back, getter)() == getattr(u, getter)(), getter
    assert back.params('k') == ['a', 'b'] and 'authcfg=abc1234' in text
    # expanding keeps the reference and adds no credentials
    assert 'password' not in u.uri() and 'authcfg=abc1234' in u.uri()
    assert u.removeParam('k') == 2 and not u.hasParam('k')
    for m in (VlmDataSourceUri.SslPrefer, VlmDataSourceUri.SslDisable, VlmDataSourceUri.SslVerifyFull):
        assert VlmDataSourceUri.decodeSslMode(VlmDataSourceUri.encodeSslMode(m)) == m
    assert VlmDataSourceUri.decodeSslMode('requir') == VlmDataSourceUri.SslPrefer
    s = VlmDataSourceUri()
    s.setConnection('svc', 'db', 'u', 'p')
    assert s.service() == 'svc' and s.host() == ''
    assert 'secret' not in VlmDataSourceUri.removePassword("dbname='x' password='secret' user='u'")
    with pytest.raises(TypeError):
        VlmDataSourceUri(5)


class PyProvider(VlmVectorDataProvider):
    def __init__(self, uri):
        super().__init__(uri)
        self._fields = VlmFields()
        from velm._core import VlmField
        from PyQt5.QtCore import QVariant
        self._fields.append(VlmField('a', QVariant.Int))

    def name(self):
        return 'pyprov'

    def description(self):
        return 'python provider'

    def isValid(self):
        return True

    def crs(self):
        from velm._core import VlmCoordinateReferenceSystem
        return VlmCoordinateReferenceSystem('EPSG:4326')

    def extent(self):
        return VlmRectangle(0, 0, 1, 1)

    def fields(self):
        return self._fields

    def wkbType(self):
        return VlmWkbTypes.NoGeometry

    def featureCount(self):
        return 7

    def featureSource(self):
        return None

    def getFeatures(self, request=VlmFeatureRequest()):
        from velm._core import VlmFeatureIterator
        return VlmFeatureIterator()


def test_python_provider_factory(excepthook):
    made = []

    def factory(uri, options):
        p = PyProvider(uri)
        made.append(p)
        return p

    reg = VlmProviderRegistry.instance()
    assert reg.registerProvider(VlmProviderMetadata('pyprov', 'Python provider', factory))
    assert reg.registerProvider(VlmProviderMetadata('pyprov', 'again', factory)) is False
    assert 'pyprov' in reg.providerList() and 'memory' in reg.providerList() and 'ogr' in reg.providerList()
    lyr = VlmVectorLayer('src', 'py', 'pyprov')
    assert lyr.isValid() and lyr.featureCount() == 7 and lyr.dataProvider() is made[0]
    assert lyr.fields().names() == ['a']

    def bad(uri, options):
        raise RuntimeError('boom')

    assert reg.registerProvider(VlmProviderMetadata('pybad', 'raises', bad))
    assert reg.createProvider('pybad', 'x') is None
    assert not VlmVectorLayer('x', 'bad', 'pybad').isValid()
    assert reg.registerProvider(VlmProviderMetadata('pynone', 'none', lambda u, o: 'not a provider'))
    assert reg.createProvider('pynone', 'x') is None
    assert reg.providerMetadata('no such key') is None
    with pytest.raises(TypeError):
        reg.registerProvider(None)


def test_provider_iterators_thread_safety(tmp_path, mem):
    path = write_points(tmp_path / 't.gpkg', 'GPKG', n=200)
    lyr = VlmVectorLayer(path, 't')
    assert VlmTestUtils.testProviderIteratorThreadSafety(lyr.dataProvider())
    assert VlmTestUtils.testProviderIteratorThreadSafety(mem.dataProvider(), VlmFeatureRequest().setLimit(3))
    # a provider written in Python is reached from the test's threads under the interpreter lock
    assert VlmTestUtils.testProviderIteratorThreadSafety(PyProvider('x'))
    with pytest.raises(TypeError):
        VlmTestUtils.testProviderIteratorThreadSafety(mem.dataProvider(), None)


def test_layer_xml_reopens_ogr_layer_in_a_new_process(tmp_path):
    import subprocess
    import sys
    from PyQt5.QtXml import QDomDocument
    from velm._core import VlmReadWriteContext
    path = write_points(tmp_path / 'p.gpkg', 'GPKG')
    lyr = VlmVectorLayer(path + '|layername=pts', 'pts')
    assert lyr.setSubsetString('id < 4')
    doc = QDomDocument('velm')
    element = doc.createElement('maplayer')
    doc.appendChild(element)
    assert lyr.writeLayerXml(element, doc, VlmReadWriteContext())
    (tmp_path / 'layer.xml').write_text(doc.toString())
    script = (
        "import sys\n"
        "from PyQt5.QtXml import QDomDocument\n"
        "from velm._core import VlmVectorLayer, VlmReadWriteContext\n"
        "doc = QDomDocument()\n"
        "doc.setContent(open(sys.argv[1]).read())\n"
        "layer = VlmVectorLayer()\n"
        "assert layer.readLayerXml(doc.documentElement(), VlmReadWriteContext())\n"
        "print(layer.isValid(), layer.providerType(), layer.featureCount(), layer.subsetString())\n")
    out = subprocess.run([sys.executable, '-c', script, str(tmp_path / 'layer.xml')], capture_output=True, text=True)
    assert out.stdout.split() == ['True', 'ogr', '4', 'id', '<', '4'], out.stderr


class FailingProvider(PyProvider):
    def featureCount(self):
        raise ValueError('count failed')


def test_python_provider_errors_become_failure_values(excepthook):
    p = FailingProvider('x')
    lyr_reg = VlmProviderRegistry.instance()
    assert lyr_reg.registerProvider(VlmProviderMetadata('pyfail', 'fails', lambda u, o: FailingProvider(u)))
    lyr = VlmVectorLayer('x', 'f', 'pyfail')
    # the library sees the failure value, the error goes to the hook and is cleared
    assert lyr.featureCount() == 0
    assert excepthook and excepthook[-1][0] is ValueError
    assert p.name() == 'pyprov'


def test_feature_sources_snapshot_the_layer(mem):
    from velm._core import VlmVectorLayerFeatureSource, VlmVectorLayerSelectedFeatureSource
    src = VlmVectorLayerFeatureSource(mem)
    copy = VlmVectorLayerFeatureSource(src)
    assert copy.id() == mem.id() and copy.fields().names() == ['id', 'name'] and copy.crs().authid() == 'EPSG:3857'
    f = VlmFeature(mem.fields())
    f.setAttributes([9, 'late'])
    mem.dataProvider().addFeature(f)
    # the snapshot keeps the features as they were
    assert [x.id() for x in src.getFeatures()] == [1, 2, 3, 4, 5]
    assert [x.id() for x in src.getFeatures()] == [x.id() for x in src.getFeatures(VlmFeatureRequest())]
    assert len(list(mem.getFeatures())) == 6

    mem.selectByIds([2, 4])
    sel = VlmVectorLayerSelectedFeatureSource(mem)
    mem.selectByIds([1])
    assert sel.featureCount() == 2 and sorted(x.id() for x in sel.getFeatures()) == [2, 4]
    assert [x.id() for x in sel.getFeatures(VlmFeatureRequest().setFilterExpression('"id" > 2'))] == [4]
    assert [x.id() for x in sel.getFeatures(VlmFeatureRequest().setFilterFids([1, 2]))] == [2]
    assert sel.sourceName() == 'm' and sel.createExpressionContextScope().variable('layer_name') == 'm'


def test_vector_layer_utils(mem):
    from velm._core import VlmVectorLayerUtils
    values, ok = VlmVectorLayerUtils.getValues(mem, 'name')
    assert ok and values == ['n0', 'n1', 'n2', 'n0', 'n1']
    values, ok = VlmVectorLayerUtils.getValues(mem, '"id" * 2')
    assert ok and values == [0, 2, 4, 6, 8]
    assert VlmVectorLayerUtils.getValues(mem, '"id" +')[1] is False
    mem.selectByIds([2, 3])
    doubles, ok, nulls = VlmVectorLayerUtils.getDoubleValues(mem, 'id', True)
    assert ok and sorted(doubles) == [1.0, 2.0] and nulls == 0
    assert VlmVectorLayerUtils.valueExists(mem, 1, 'n2')
    assert not VlmVectorLayerUtils.valueExists(mem, 1, 'n2', [3])
    assert VlmVectorLayerUtils.createUniqueValue(mem, 0) == 5
    assert VlmVectorLayerUtils.createUniqueValue(mem, 1, 'n0') == 'n0_1'
    f = VlmFeature(mem.fields())
    f.setAttributes([7, 'x'])
    other = VlmFields()
    from velm._core import VlmField
    from PyQt5.QtCore import QVariant
    other.append(VlmField('name', QVariant.String))
    other.append(VlmField('extra', QVariant.Int))
    VlmVectorLayerUtils.matchAttributesToFields(f, other)
    assert f.attributes()[0] == 'x' and f.fields().names() == ['name', 'extra']


def test_vector_simplify_method(mem):
    from velm._core import VlmVectorSimplifyMethod as M
    m = M()
    # drawing simplifies geometries to one pixel unless the layer says otherwise
    assert m.simplifyHints() == M.SimplifyHints(M.GeometrySimplification) and m.simplifyAlgorithm() == M.Distance
    assert m.threshold() == 1.0
    m.setSimplifyHints(M.GeometrySimplification | M.AntialiasingSimplification)
    assert int(m.simplifyHints()) == 3
    with pytest.raises(TypeError):
        m.setSimplifyHints(3)
    m.setMaximumScale(2.5)
    copy = M(m)
    m.setTolerance(7)
    assert copy.tolerance() == 1 and copy.maximumScale() == 2.5
    mem.setSimplifyMethod(copy)
    assert mem.simplifyMethod().maximumScale() == 2.5 and mem.clone().simplifyMethod().maximumScale() == 2.5


@pytest.mark.parametrize('expression,expected', [
    ('"id" >= 7', [7, 8, 9]), ('3 > "id"', [0, 1, 2]), ('"name" = \'n4\' OR "id" = 1', [1, 4]),
    ('"id" > 2 AND "v" < 2', [3]), ('"name" IS NULL', [5]), ('NOT ("id" < 8)', [8, 9]),
    ('"name" || \'x\' = \'n2x\'', [2]), ('"id" = \'3\'', [3])])
def test_ogr_filter_expressions_match_the_library(tmp_path, expression, expected):
    path = write_points(tmp_path / 'f.gpkg', 'GPKG')
    ds = ogr.Open(path, 1)
    f = ds.GetLayer(0).GetFeature(6)
    f.SetFieldNull('name')
    ds.GetLayer(0).SetFeature(f)
    ds = None
    lyr = VlmVectorLayer(path, 'f')
    got = sorted(x['id'] for x in lyr.getFeatures(VlmFeatureRequest().setFilterExpression(expression)))
    assert got == expected


def test_layer_signals_and_provider_errors(tmp_path, mem):
    names = ['symbolFeatureCountMapChanged', 'readOnlyChanged', 'raiseError', 'committedFeaturesAdded',
             'geometryChanged', 'attributeValueChanged', 'updatedFields', 'editingStarted', 'layerModified',
             'selectionChanged', 'dataSourceChanged', 'featureBlendModeChanged', 'labelingFontNotFound']
    for n in names:
        assert hasattr(getattr(mem, n), 'connect'), n
    errors = []
    mem.raiseError.connect(errors.append)
    too_many = VlmFeature()
    too_many.setAttributes([1, 2, 3])
    assert mem.addFeature(too_many) is False and not errors     # refused outside editing
    assert mem.dataProvider().addFeature(too_many) is False
    assert errors and 'too many attributes' in errors[0] and mem.dataProvider().hasErrors()

    added, deleted, changed = [], [], []
    mem.featureAdded.connect(added.append)
    mem.featureDeleted.connect(deleted.append)
    mem.dataSourceChanged.connect(lambda: changed.append(1))
    f = VlmFeature(mem.fields())
    f.setAttributes([10, 'x'])
    assert mem.startEditing()
    assert mem.addFeature(f) and added == [f.id()]
    mem.select(f.id())
    assert mem.deleteFeature(f.id()) and deleted == [f.id()] and f.id() not in mem.selectedFeatureIds()
    assert mem.rollBack()
    path = write_points(tmp_path / 's.gpkg', 'GPKG', n=2)
    with pytest.warns(DeprecationWarning):
        mem.setDataSource(path, 'now ogr', 'ogr')
    assert changed == [1] and mem.providerType() == 'ogr' and mem.featureCount() == 2
    from velm._core import VlmDataProvider
    import warnings
    with warnings.catch_warnings():
        warnings.simplefilter('error')
        mem.setDataSource(path, 'again', 'ogr', VlmDataProvider.ProviderOptions())
    assert mem.name() == 'again' and mem.isValid()


def test_truncated_geopackage_and_malformed_parameters(tmp_path):
    path = write_points(tmp_path / 'good.gpkg', 'GPKG', n=50)
    data = open(path, 'rb').read()
    bad = tmp_path / 'cut.gpkg'
    bad.write_bytes(data[:len(data) // 3])
    lyr = VlmVectorLayer(str(bad), 'cut')
    # whatever OGR makes of the rest, nothing crashes and reading ends
    list(lyr.getFeatures())
    assert not VlmVectorLayer(path + '|layerid=abc', 'x').isValid()
    assert 'Malformed' in VlmVectorLayer(path + '|layerid=abc', 'x').error().summary()
    # a key the provider does not read is no layer either
    assert not VlmVectorLayer(path + '|layerid=0|unknown=1', 'x').isValid()
    assert '"unknown"' in VlmVectorLayer(path + '|layerid=0|unknown=1', 'x').error().summary()
    assert not VlmVectorLayer(path + '|layerid=7', 'x').isValid()


def test_create_feature_applies_unique_constraints(mem):
    from velm._core import VlmVectorLayerUtils, VlmField, VlmFieldConstraints
    from PyQt5.QtCore import QVariant
    fields = VlmFields()
    key = VlmField('key', QVariant.Int)
    constraints = key.constraints()
    constraints.setConstraint(VlmFieldConstraints.ConstraintUnique)
    key.setConstraints(constraints)
    fields.append(key)
    fields.append(VlmField('label', QVariant.String))
    lyr = VlmMemoryProviderUtils.createMemoryLayer('u', fields, VlmWkbTypes.Point)
    first = VlmVectorLayerUtils.createFeature(lyr, VlmGeometry.fromWkt('POINT (1 2)'), {0: 5, 1: 'a'})
    assert first.attributes() == [5, 'a'] and first.geometry().asWkt() == 'Point (1 2)'
    assert lyr.dataProvider().addFeature(first)
    second = VlmVectorLayerUtils.createFeature(lyr, attributes={0: 5})
    assert second['key'] == 6
    assert second['label'] is None or second['label'].isNull()
    assert lyr.featureCount() == 1


@pytest.mark.parametrize('expression,names', [
    ("\"name\" IN ('n2', 'n3')", ['n2', 'n3']),
    ("attribute($currentfeature, 'name') = 'n4'", ['n4']),     # a field named at run time
    ("\"v\" > 3.5", ['n8', 'n9']),
])
@pytest.mark.parametrize('source', ['provider', 'layer', 'edited layer'])
def test_attribute_subset_with_a_filter_on_other_fields(tmp_path, expression, names, source):
    """An attribute subset that leaves out the fields the filter reads still filters right."""
    lyr = VlmVectorLayer(write_points(tmp_path / 'a.gpkg', 'GPKG'), 'l')
    request = VlmFeatureRequest().setFilterExpression(expression)
    request.setSubsetOfAttributes(['id'], lyr.fields())
    if source == 'edited layer':
        assert lyr.startEditing()
    iterable = lyr.dataProvider().getFeatures(request) if source == 'provider' else lyr.getFeatures(request)
    feats = sorted(iterable, key=lambda f: f['id'])
    assert ['n%d' % f['id'] for f in feats] == names
    if source == 'edited layer':
        lyr.rollBack()


def test_data_source_uri_keeps_the_order_of_a_keys_values():
    # values come back, are written and are read back in the order they were added, however
    # they were added; a long list is taken in one pass
    u = VlmDataSourceUri()
    u.setParamList('k', ['a', 'b', 'c'])
    u.setParam('k', 'd')
    u.setParamList('k', ['e', 'f'])
    u.setParam('other', 'x')
    assert u.params('k') == ['a', 'b', 'c', 'd', 'e', 'f'] and u.param('k') == 'a'
    text = u.uri()
    assert [t for t in text.split() if t.startswith('k=')] == ["k='%s'" % v for v in 'abcdef']
    assert VlmDataSourceUri(text).params('k') == list('abcdef')
    enc = VlmDataSourceUri()
    enc.setEncodedUri(bytes(u.encodedUri()).decode())
    assert enc.params('k') == list('abcdef') and enc.params('other') == ['x']
    many = [str(i) for i in range(20000)]
    u.setParamList('n', many)
    assert u.params('n') == many
