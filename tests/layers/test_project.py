"""The project: its document (write, read in a new process, archives, storages, bad input),
its layers, entries and settings."""

import json
import os
import subprocess
import sys
import warnings
import zipfile

import pytest
from PyQt5.QtCore import QObject
from PyQt5.QtXml import QDomDocument

from velm._core import (VlmApplication, VlmCoordinateReferenceSystem, VlmFeature, VlmMapLayer,
                        VlmProject, VlmProjectDirtyBlocker, VlmProjectMetadata,
                        VlmProjectStorage, VlmRelation, VlmUnitTypes, VlmVectorLayer)

from test_project_storage import FolderStorage

URI = 'Point?crs=epsg:4326&field=id:integer&field=name:string(20)'


def memory(name, uri=URI):
    return VlmVectorLayer(uri, name, 'memory')


def parse(path):
    doc = QDomDocument()
    with open(path, 'rb') as f:
        ok, msg, line, col = doc.setContent(f.read())
    assert ok, msg
    return doc


# A child process reads the project back and reports what it found, with the signals seen.
READER = r'''
import json, sys
from velm._core import VlmProject
p = VlmProject()
seen = {'loaded': [], 'readProject': 0, 'cleared': 0}
p.layerLoaded.connect(lambda i, n: seen['loaded'].append([i, n]))
p.readProject.connect(lambda doc: seen.__setitem__('readProject', seen['readProject'] + 1))
p.cleared.connect(lambda: seen.__setitem__('cleared', seen['cleared'] + 1))
ok = p.read(sys.argv[1])
layers = sorted(p.mapLayers().values(), key=lambda l: l.name())
rels = p.relationManager().relations()
print(json.dumps({
    'ok': ok, 'error': p.error(), 'title': p.title(), 'crs': p.crs().authid(),
    'ellipsoid': p.ellipsoid(), 'distance': int(p.distanceUnits()), 'dirty': p.isDirty(),
    'layers': [[l.name(), l.providerType(), l.source(), l.customProperty('k')] for l in layers],
    'entry': p.readEntry('Scope', '/a/b'), 'num': p.readNumEntry('Scope', '/n'),
    'list': p.readListEntry('Scope', '/l'), 'vars': p.customVariables(),
    'relations': {k: [r.name(), r.isValid(), r.fieldPairs()] for k, r in rels.items()},
    'zipped': p.isZipped(), 'seen': seen}))
'''


def read_in_child(path):
    env = dict(os.environ)
    out = subprocess.run([sys.executable, '-c', READER, str(path)], env=env, capture_output=True,
                         check=True)
    return json.loads(out.stdout.decode().strip().splitlines()[-1])


def build_project():
    p = VlmProject()
    p.setTitle('Tïtle "quoted"')
    p.setCrs(VlmCoordinateReferenceSystem('EPSG:3857'))
    p.setEllipsoid('EPSG:7030')
    p.setDistanceUnits(VlmUnitTypes.DistanceFeet)
    parents = memory('parents')
    children = memory('children', 'Point?crs=epsg:4326&field=id:integer&field=parent:integer')
    parents.setCustomProperty('k', 'v')
    p.addMapLayers([parents, children])
    rel = VlmRelation()
    rel.setId('rel1')
    rel.setName('children of parents')
    rel.setReferencingLayer(children.id())
    rel.setReferencedLayer(parents.id())
    rel.addFieldPair('parent', 'id')
    p.relationManager().addRelation(rel)
    p.writeEntry('Scope', '/a/b', 'text')
    p.writeEntry('Scope', '/n', 42)
    p.writeEntry('Scope', '/l', ['x', 'y'])
    p.setCustomVariables({'myvar': 'hello'})
    return p


@pytest.mark.parametrize('name', ["plain.vlm", "with space 'and' \"quotes\" ünï.vlm", "zipped ü.vlk"])
def test_round_trip_in_a_new_process(tmp_path, name):
    p = build_project()
    saved = []
    p.projectSaved.connect(lambda: saved.append(1))
    path = str(tmp_path / name)
    assert p.write(path), p.error()
    assert not p.isDirty() and saved == [1] and p.fileName() == path

    got = read_in_child(path)
    assert got['ok'], got['error']
    assert got['title'] == 'Tïtle "quoted"'
    assert got['crs'] == 'EPSG:3857' and got['ellipsoid'] == 'EPSG:7030'
    assert got['distance'] == int(VlmUnitTypes.DistanceFeet)
    assert got['layers'] == [['children', 'memory', 'Point?crs=epsg:4326&field=id:integer&field=parent:integer', None],
                             ['parents', 'memory', URI, 'v']]
    assert got['entry'] == ['text', True] and got['num'] == [42, True]
    assert got['list'] == [['x', 'y'], True]
    assert got['vars'] == {'myvar': 'hello'}
    assert got['relations'] == {'rel1': ['children of parents', True, {'parent': 'id'}]}
    assert not got['dirty']
    assert got['zipped'] == name.endswith('.vlk')
    assert got['seen']['loaded'] == [[1, 2], [2, 2]]
    assert got['seen']['readProject'] == 1 and got['seen']['cleared'] == 1

    if name.endswith('.vlk'):
        with zipfile.ZipFile(path) as z:
            assert z.namelist() == ['zipped ü.vlm']
    else:
        root = parse(path).documentElement()
        assert root.tagName() == 'velm' and root.attribute('projectname') == 'Tïtle "quoted"'
        assert root.firstChildElement('projectlayers').elementsByTagName('maplayer').count() == 2
        assert not root.firstChildElement('relations').firstChildElement('relation').isNull()


def test_paths_relative_or_absolute(tmp_path):
    from layerutil import PyLayer
    from velm._core import VlmPathResolver, VlmReadWriteContext

    data = tmp_path / 'data'
    data.mkdir()
    source = str(data / 'points.shp') + '|layername=points'
    layer = PyLayer(VlmMapLayer.VectorLayer, 'file', source)
    layer.setValid(True)
    p = VlmProject()
    p.addMapLayer(layer)
    assert p.writePath(str(data / 'points.shp')) == str(data / 'points.shp')  # no file name yet
    path = str(tmp_path / 'p.vlm')
    p.setFileName(path)
    assert p.writePath(str(data / 'points.shp')) == './data/points.shp'
    assert p.readPath('./data/points.shp') == str(data / 'points.shp')
    assert p.pathResolver().writePath(str(data / 'x.tif')) == './data/x.tif'

    def stored():
        assert p.write(path), p.error()
        return parse(path).elementsByTagName('datasource').at(0).toElement().text()

    assert stored() == './data/points.shp|layername=points'
    # a layer reading that element through the project's resolver gets the absolute path back
    element = parse(path).elementsByTagName('maplayer').at(0).toElement()
    context = VlmReadWriteContext()
    context.setPathResolver(VlmPathResolver(path))
    back = PyLayer(VlmMapLayer.VectorLayer, 'back')
    assert back.readLayerXml(element, context) and back.source() == source
    p.writeEntryBool('Paths', '/Absolute', True)
    assert p.writePath(str(data / 'points.shp')) == str(data / 'points.shp')
    assert stored() == source


def test_bad_layers_go_to_the_handler_and_can_be_repaired(tmp_path):
    from velm._core import VlmProjectBadLayerHandler

    p = build_project()
    path = str(tmp_path / 'p.vlm')
    assert p.write(path)
    # break the source of the parents layer
    doc = parse(path)
    for node in [doc.elementsByTagName('maplayer').at(i) for i in range(2)]:
        if node.firstChildElement('layername').text() == 'parents':
            src = node.firstChildElement('datasource')
            src.firstChild().setNodeValue('NoSuchGeometry?field=id:integer')
    with open(path, 'w', encoding='utf-8') as f:
        f.write(doc.toString())

    class Repair(VlmProjectBadLayerHandler):
        def __init__(self, project):
            super().__init__()
            self.project = project
            self.seen = []

        def handleBadLayers(self, layers):
            for node in layers:
                self.seen.append((self.dataSource(node), self.dataType(node), self.providerType(node)))
                self.setDataSource(node, URI)
                assert self.project.readLayer(node)

    q = VlmProject()
    handler = Repair(q)
    q.setBadLayerHandler(handler)
    assert q.read(path), q.error()
    assert handler.seen == [('NoSuchGeometry?field=id:integer', VlmProjectBadLayerHandler.IS_VECTOR,
                             VlmProjectBadLayerHandler.IS_Unknown)]
    assert sorted(l.name() for l in q.mapLayers().values()) == ['children', 'parents']

    # the default handler dismisses the layer
    r = VlmProject()
    assert r.read(path)
    assert [l.name() for l in r.mapLayers().values()] == ['children']


BILLION_LAUGHS = '''<?xml version="1.0"?>
<!DOCTYPE lolz [<!ENTITY lol "lol"><!ENTITY lol2 "&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;">
<!ENTITY lol3 "&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;">
<!ENTITY lol4 "&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;">
<!ENTITY lol5 "&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;">
<!ENTITY lol6 "&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;">
<!ENTITY lol7 "&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;">
<!ENTITY lol8 "&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;">
<!ENTITY lol9 "&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;">]>
<velm version="0.1.0" projectname="&lol9;"/>'''


@pytest.mark.parametrize('content, error', [
    (None, 'does not exist'),
    ('<velm version="0.1.0"><projectlayers>', 'read error'),
    ('<?xml version="1.0"?><other version="0.1.0"/>', 'not a project file'),
    ('<velm projectname="x"/>', 'no valid version'),
    ('<velm version="0.1.0"><properties><a type="int">notanumber</a></properties></velm>', 'properties'),
    (BILLION_LAUGHS, 'entity'),
    ('\x00\xff garbage', 'read error'),
])
def test_bad_files_fail_and_leave_the_project_alone(tmp_path, content, error):
    p = build_project()
    good = str(tmp_path / 'good.vlm')
    assert p.write(good)
    path = tmp_path / 'bad.vlm'
    if content is not None:
        path.write_bytes(content.encode('utf-8', 'surrogatepass'))
    before = sorted(p.mapLayers())
    assert not p.read(str(path))
    assert error in p.error()
    assert sorted(p.mapLayers()) == before and p.fileName() == good
    assert p.title() == 'Tïtle "quoted"' and p.readNumEntry('Scope', '/n') == (42, True)


def nested(depth, inner=''):
    """A project file whose elements nest depth levels deep, the root counted."""
    return '<velm version="0.1.0">' + '<a>' * (depth - 1) + inner + '</a>' * (depth - 1) + '</velm>'


# What is not an element does not count: comments, CDATA, processing instructions, the
# document type, and "<", ">" or "/>" in attribute values.
NOT_ELEMENTS = ('<!-- <a><a><a> -->' * 2000 + '<![CDATA[' + '<a>' * 2000 + ']]>'
                + '<?pi <a><a> ?>' * 2000 + '<b x="/>" y=\'>\'/>' * 2000)


@pytest.mark.parametrize('content, ok', [
    (nested(50000), False),
    (nested(200000), False),
    (nested(1001), False),
    (nested(1000), True),
    (nested(990, NOT_ELEMENTS), True),
    ('<!DOCTYPE velm [<!ELEMENT a ANY>]>' + nested(1000), True),
    ('<!DOCTYPE velm [<!-- a quote \' and ] --><?pi " ?>]>' + nested(50000), False),
], ids=['50000', '200000', '1001', '1000', 'not elements', 'doctype', 'doctype comments'])
def test_deeply_nested_files_are_refused_before_parsing(tmp_path, content, ok):
    path = tmp_path / 'deep.vlm'
    path.write_text(content)
    result = read_in_child(path)  # a crash fails the child
    assert result['ok'] is ok
    if not ok:
        assert 'more than 1000 levels deep' in result['error']
    archive = tmp_path / 'deep.vlk'
    with zipfile.ZipFile(archive, 'w', zipfile.ZIP_DEFLATED) as z:
        z.writestr('deep.vlm', content)
    assert read_in_child(archive)['ok'] is ok


def test_wrong_types_in_layers_do_not_crash(tmp_path):
    path = tmp_path / 'odd.vlm'
    path.write_text('<velm version="0.1.0"><projectlayers>'
                    '<maplayer type="vector"><id>a</id><provider>nosuchprovider</provider><datasource>x</datasource></maplayer>'
                    '<maplayer type="unknownkind"><id>b</id></maplayer>'
                    '<maplayer type="vector"><extent><xmin>abc</xmin></extent></maplayer>'
                    '</projectlayers><relations><relation id="r"/><notarelation/></relations></velm>')
    p = VlmProject()
    seen = []
    from velm._core import VlmProjectBadLayerHandler

    class Collect(VlmProjectBadLayerHandler):
        def handleBadLayers(self, layers):
            seen.extend(n.toElement().attribute('type') for n in layers)

    p.setBadLayerHandler(Collect())
    assert p.read(str(path)), p.error()
    assert p.count() == 0 and seen == ['vector', 'unknownkind', 'vector']
    assert list(p.relationManager().relations()) == ['r']
    assert not p.relationManager().relation('r').isValid()


def test_python_storage_serves_its_prefix(tmp_path):
    storage = FolderStorage(str(tmp_path), 'pystore')
    registry = VlmApplication.projectStorageRegistry()
    registry.registerProjectStorage(storage)
    try:
        p = build_project()
        assert p.write('pystore:proj1'), p.error()
        assert p.projectStorage() is storage
        assert p.absoluteFilePath() == '' and p.baseName() == ''
        assert parse(str(tmp_path / 'proj1')).documentElement().tagName() == 'velm'
        q = VlmProject()
        assert q.read('pystore:proj1'), q.error()
        assert sorted(l.name() for l in q.mapLayers().values()) == ['children', 'parents']
        assert not q.read('pystore:missing') and 'storage' in q.error()
        assert q.count() == 2
    finally:
        registry.unregisterProjectStorage(storage)


def test_local_project_has_no_storage_and_file_queries(tmp_path):
    p = VlmProject()
    path = str(tmp_path / 'sub' / 'my project.vlm')
    os.makedirs(os.path.dirname(path))
    names = []
    p.fileNameChanged.connect(lambda: names.append(p.fileName()))
    assert p.write(path)
    assert names == [path]
    assert p.projectStorage() is None
    assert p.absoluteFilePath() == path and p.absolutePath() == os.path.dirname(path)
    assert p.baseName() == 'my project' and p.homePath() == os.path.dirname(path)
    assert p.lastModified().isValid()
    p.setPresetHomePath('../other')
    assert p.presetHomePath() == '../other' and p.homePath() == str(tmp_path / 'other')
    p.setPresetHomePath('')
    assert p.homePath() == os.path.dirname(path)
    assert p.read() and p.write()
    with warnings.catch_warnings(record=True) as w:
        warnings.simplefilter('always')
        info = p.fileInfo()
    assert info.fileName() == 'my project.vlm'
    assert any('fileInfo' in str(x.message) for x in w)
    with warnings.catch_warnings():
        warnings.simplefilter('error')
        with pytest.raises(DeprecationWarning):
            p.fileInfo()


def test_read_and_write_without_a_file_name_fail():
    p = VlmProject()
    assert not p.write() and p.error()
    assert not p.read() and p.error()


def test_ownership_of_projects_and_instance():
    parent = QObject()
    p = VlmProject(parent)
    destroyed = []
    p.destroyed.connect(lambda: destroyed.append(1))
    del p
    assert parent.findChildren(VlmProject)
    del parent
    assert destroyed == [1]
    a, b = VlmProject.instance(), VlmProject.instance()
    assert a is b
    del a, b
    assert VlmProject.instance().objectName() == 'instance'


def test_layers_ownership_and_signals():
    p = VlmProject()
    added, removed_ids, removed_layers = [], [], []
    p.legendLayersAdded.connect(lambda layers: added.append([l.name() for l in layers]))
    p.layerWillBeRemoved.connect(removed_ids.append)
    p.layerWillBeRemoved[VlmMapLayer].connect(lambda l: removed_layers.append(l.name()))
    a = memory('a')
    assert p.addMapLayer(a) is a
    del a
    assert [l.name() for l in p.mapLayers().values()] == ['a'] and p.isDirty()
    assert p.addMapLayer(None) is None
    bad = VlmVectorLayer('NoSuchType', 'bad', 'memory')
    assert p.addMapLayer(bad) is None
    assert p.addMapLayers([]) == []
    with pytest.raises(TypeError, match="index 1 has type 'int' but 'VlmMapLayer' is expected"):
        p.addMapLayers([memory('x'), 5])
    b, c = memory('b'), memory('c')
    assert p.addMapLayers([b, c], False) == [b, c]
    assert added == [['a']]
    assert p.count() == 3 and p.mapLayersByName('b') == [b] and p.mapLayer('nope') is None
    taken = p.takeMapLayer(b)
    assert taken is b and p.count() == 2
    p.removeMapLayers(layers=[c])
    assert removed_layers == ['b', 'c']  # taking a layer out announces its removal too
    p.removeMapLayers([p.mapLayersByName('a')[0].id()])
    assert len(removed_ids) == 3 and p.mapLayers() == {}
    assert p.layerStore().count() == 0


def test_layer_lists_and_flags():
    p = VlmProject()
    a, b = memory('a'), memory('b')
    p.addMapLayers([a, b])
    with pytest.raises(TypeError):
        p.setNonIdentifiableLayers(['id'])
    p.setNonIdentifiableLayers(layerIds=[a.id()])
    assert p.nonIdentifiableLayers() == [a.id()]
    p.setRequiredLayers([a, b])
    assert p.requiredLayers() == {a, b}
    p.setAvoidIntersectionsLayers([b])
    assert p.avoidIntersectionsLayers() == [b]
    p.removeMapLayer(b)
    assert p.requiredLayers() == {a} and p.avoidIntersectionsLayers() == []
    changed = []
    p.topologicalEditingChanged.connect(lambda: changed.append(p.topologicalEditing()))
    p.setTopologicalEditing(True)
    assert changed == [True]


def test_entries(tmp_path):
    p = VlmProject()
    assert p.writeEntry('S', '/k', True)
    assert p.readEntry('S', '/k') == ('1', True)  # the integer overload takes a bool
    assert p.writeEntryBool('S', '/b', True) and p.readBoolEntry('S', '/b') == (True, True)
    assert p.writeEntryDouble('S', '/d', 2.5) and p.readDoubleEntry('S', '/d') == (2.5, True)
    assert p.writeEntry('S', '/sub/l', ['a', 'b']) and p.readListEntry('S', '/sub/l') == (['a', 'b'], True)
    assert p.writeEntry('S', '/sub/s', 'a') and p.readEntry('S', '/sub/s') == ('a', True)
    assert p.readEntry('S', '/missing', 'def') == ('def', False)
    assert p.readNumEntry('S', '/sub/s', 7) == (7, False)
    assert sorted(p.entryList('S', '/sub')) == ['l', 's']
    assert p.subkeyList('S', '/sub') == [] and p.entryList('S', '/nokey') == []
    assert p.subkeyList('S', '/') == ['sub'] and sorted(p.entryList('S', '')) == ['b', 'd', 'k']
    assert p.removeEntry('S', '/sub/s') and p.readEntry('S', '/sub/s', 'gone') == ('gone', False)
    # entry names must be XML names to be written
    p.writeEntry('S', '/not a name', 1)
    path = tmp_path / 'p.vlm'
    assert not p.write(str(path)) and 'XML name' in p.error()
    assert not path.exists()


def test_dirty_blocker():
    p = VlmProject()
    p.setDirty(False)
    blocker = VlmProjectDirtyBlocker(p)
    second = VlmProjectDirtyBlocker(project=p)
    p.setDirty()
    assert not p.isDirty()
    del blocker
    p.setDirty(True)
    assert not p.isDirty()
    del second
    p.setDirty()
    assert p.isDirty()
    p.setDirty(False)
    with pytest.raises(TypeError):
        VlmProjectDirtyBlocker(None)
    # a blocker that outlives its project does nothing
    q = VlmProject()
    late = VlmProjectDirtyBlocker(q)
    del q
    del late


def test_copies_and_none_arguments():
    p = VlmProject()
    with pytest.raises(TypeError):
        p.setCrs(None)
    crs = p.crs()
    crs.createFromString('EPSG:4326')
    assert not p.crs().isValid()
    md = p.metadata()
    md.setTitle('changed')
    assert p.title() == ''
    changed = []
    p.metadataChanged.connect(lambda: changed.append(1))
    p.setMetadata(md)
    assert p.title() == 'changed' and changed == [1]
    assert p.translate('ctx', 'text') == 'text'
    assert p.relationManager() is p.relationManager()


def test_clear_resets(tmp_path):
    p = build_project()
    cleared = []
    p.cleared.connect(lambda: cleared.append(1))
    p.clear()
    assert cleared == [1] and p.count() == 0 and p.title() == '' and not p.isDirty()
    assert p.relationManager().relations() == {} and p.readEntry('Scope', '/a/b') == ('', False)
    assert p.ellipsoid() == 'NONE'


def test_bad_layer_handler_ownership():
    import gc
    import weakref
    from velm._core import VlmProjectBadLayerHandler

    p, q = VlmProject(), VlmProject()
    handler = VlmProjectBadLayerHandler()
    p.setBadLayerHandler(handler)
    p.setBadLayerHandler(handler)  # the same handler again changes nothing
    with pytest.raises(ValueError):
        q.setBadLayerHandler(handler)
    ref = weakref.ref(handler)
    del handler
    gc.collect()
    assert ref() is not None  # kept by the project
    p.setBadLayerHandler(None)  # the project deletes it and goes back to its default handler
    gc.collect()
    q.setBadLayerHandler(None)


def test_zipped_project_keeps_its_auxiliary_storage(tmp_path):
    src = tmp_path / 'src.vlk'
    with zipfile.ZipFile(src, 'w') as z:
        z.writestr('src.vlm', '<velm version="0.1.0" projectname="zipped"/>')
        z.writestr('src.vlx', b'auxiliary data')
    p = VlmProject()
    assert p.read(str(src)), p.error()
    assert p.title() == 'zipped' and p.isZipped()
    out = tmp_path / 'out.vlk'
    assert p.write(str(out)), p.error()
    with zipfile.ZipFile(out) as z:
        assert sorted(z.namelist()) == ['out.vlm', 'out.vlx']
        assert z.read('out.vlx') == b'auxiliary data'
    # an archive without a project file is refused
    empty = tmp_path / 'empty.vlk'
    with zipfile.ZipFile(empty, 'w') as z:
        z.writestr('readme.txt', 'x')
    assert not p.read(str(empty)) and 'unzip' in p.error() and p.title() == 'zipped'


def test_file_layers_round_trip_with_their_folder(tmp_path):
    # A GeoPackage layer with a subset is stored relative to the project file, so the pair can
    # move to another folder and still open there, in a new process.
    from osgeo import ogr, osr
    folder = tmp_path / 'before'
    folder.mkdir()
    ds = ogr.GetDriverByName('GPKG').CreateDataSource(str(folder / "d ä 'q'.gpkg"))
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(4326)
    ogr_layer = ds.CreateLayer('pts', srs, ogr.wkbPoint)
    ogr_layer.CreateField(ogr.FieldDefn('n', ogr.OFTInteger))
    for i in range(3):
        f = ogr.Feature(ogr_layer.GetLayerDefn())
        f.SetField('n', i)
        f.SetGeometry(ogr.CreateGeometryFromWkt('POINT (%d 1)' % i))
        ogr_layer.CreateFeature(f)
    ds = None
    project = VlmProject()
    layer = VlmVectorLayer(str(folder / "d ä 'q'.gpkg") + '|layername=pts', 'pts', 'ogr')
    assert layer.isValid()
    assert layer.setSubsetString('"n" > 0')
    project.addMapLayer(layer)
    assert project.write(str(folder / 'p.vlm')), project.error()
    nodes = parse(folder / 'p.vlm').elementsByTagName('datasource')
    sources = [nodes.at(i).toElement().text() for i in range(nodes.count())]
    assert sources == ['''./d ä 'q'.gpkg|layername=pts|subset="n" > 0''']
    moved = tmp_path / 'after'
    folder.rename(moved)
    got = read_in_child(moved / 'p.vlm')
    assert got['ok'], got['error']
    assert got['layers'] == [['pts', 'ogr', str(moved / "d ä 'q'.gpkg") + '|layername=pts|subset="n" > 0', None]]
