"""The project file itself: no author's folder names in it, the same bytes from every process,
the group of the file it replaces, and a reason when it cannot be written."""

import base64
import os
import subprocess
import sys
import textwrap

import pytest
from PyQt5.QtXml import QDomDocument

import fsmounts
import velm
from velm._core import VlmMapThemeCollection, VlmProject, VlmVectorLayer

ogr = pytest.importorskip('osgeo.ogr')

PACKAGE_ROOT = os.path.dirname(os.path.dirname(os.path.abspath(velm.__file__)))


def make_gpkg(path, name):
    ds = ogr.GetDriverByName('GPKG').CreateDataSource(path)
    layer = ds.CreateLayer(name, None, ogr.wkbPoint)
    layer.CreateField(ogr.FieldDefn('name', ogr.OFTString))
    f = ogr.Feature(layer.GetLayerDefn())
    f.SetField('name', name)
    f.SetGeometry(ogr.CreateGeometryFromWkt('POINT (1 2)'))
    layer.CreateFeature(f)
    ds = None


def read_doc(path):
    doc = QDomDocument()
    with open(path, 'rb') as f:
        assert doc.setContent(f.read())[0]
    return doc


@pytest.fixture
def project_folder(tmp_path):
    """A project with three file layers, snapping on each, a theme and variables."""
    (tmp_path / 'data').mkdir()
    project = VlmProject()
    layers = []
    for name in ('roads', 'rivers', 'towns'):
        make_gpkg(str(tmp_path / 'data' / (name + '.gpkg')), name)
        layer = VlmVectorLayer(str(tmp_path / 'data' / (name + '.gpkg')) + '|layername=' + name, name, 'ogr')
        assert layer.isValid()
        layers.append(layer)
    project.addMapLayers(layers)
    # each layer has snapping settings of its own
    config = project.snappingConfig()
    assert len(config.individualLayerSettings()) == 3
    config.setEnabled(True)
    project.setSnappingConfig(config)
    project.mapThemeCollection().insert('all', VlmMapThemeCollection.createThemeFromCurrentState(project.layerTreeRoot(), None))
    project.setCustomVariables({'a': '1', 'b': '2', 'c': '3'})
    project.setTitle('Kept for months')
    assert project.write(str(tmp_path / 'base.vlm')), project.error()
    return tmp_path


def test_layer_tree_stores_data_paths_relative(project_folder):
    doc = read_doc(str(project_folder / 'base.vlm'))
    nodes = doc.elementsByTagName('layer-tree-layer')
    sources = sorted(nodes.at(i).toElement().attribute('source') for i in range(nodes.count()))
    assert sources == ['./data/%s.gpkg|layername=%s' % (n, n) for n in ('rivers', 'roads', 'towns')]
    assert str(project_folder) not in open(str(project_folder / 'base.vlm'), encoding='utf-8').read()
    # read back, the nodes know the absolute source again
    again = VlmProject()
    assert again.read(str(project_folder / 'base.vlm'))
    for layer in again.mapLayers().values():
        node = again.layerTreeRoot().findLayer(layer.id())
        assert node is not None and node.layer() is layer


def run_child(code, seed, *args):
    env = dict(os.environ, PYTHONPATH=PACKAGE_ROOT, QT_QPA_PLATFORM='offscreen', QT_HASH_SEED=str(seed))
    done = subprocess.run([sys.executable, '-c', textwrap.dedent(code)] + list(args), capture_output=True, env=env)
    assert done.returncode == 0, done.stderr.decode()
    return done.stdout


REWRITE = '''
    import sys
    from velm._core import VlmProject
    project = VlmProject()
    assert project.read(sys.argv[1]), project.error()
    assert project.write(sys.argv[2]), project.error()
    # and a style file of one of its layers
    layer = project.mapLayersByName('roads')[0]
    message, ok = layer.saveNamedStyle(sys.argv[2] + '.vst')
    assert ok, message
'''


def test_two_processes_write_the_same_bytes(project_folder):
    # two processes with different hash seeds read the project and write it again
    outputs = []
    for seed in (1, 2, 3):
        out = str(project_folder / ('again%d.vlm' % seed))
        run_child(REWRITE, seed, str(project_folder / 'base.vlm'), out)
        with open(out, 'rb') as f, open(out + '.vst', 'rb') as style:
            outputs.append((f.read(), style.read()))
    assert outputs[0] == outputs[1] == outputs[2]
    # and it is the project: three snapping settings in layer id order
    doc = read_doc(str(project_folder / 'again1.vlm'))
    settings = doc.elementsByTagName('layer-setting')
    ids = [settings.at(i).toElement().attribute('id') for i in range(settings.count())]
    assert len(ids) == 3 and ids == sorted(ids)


def test_service_error_reports_are_the_same_bytes_in_every_process():
    code = '''
        import sys
        from velm import _server as server
        doc, fmt = server.VlmOgcServiceException("InvalidCRS", "bad crs", "CRS", 400, "1.1.1").formatResponse()
        sys.stdout.buffer.write(bytes(doc))
    '''
    reports = {run_child(code, seed) for seed in (1, 2, 3, 4)}
    assert len(reports) == 1
    doc = QDomDocument()
    assert doc.setContent(reports.pop(), True)[0]
    assert doc.documentElement().attribute('version') == '1.1.1'


def test_rewriting_keeps_mode_and_group(project_folder):
    if os.geteuid() != 0:
        pytest.skip('changing a file\'s group to another one needs root')
    path = str(project_folder / 'base.vlm')
    os.chown(path, -1, 100)
    os.chmod(path, 0o640)
    project = VlmProject()
    assert project.read(path)
    project.setTitle('changed')
    assert project.write(), project.error()
    st = os.stat(path)
    assert (st.st_gid, st.st_mode & 0o7777) == (100, 0o640)
    assert read_doc(path).documentElement().attribute('projectname') == 'changed'


@pytest.mark.parametrize('name', ['full.vlm', 'full.vlk'])
def test_full_disk_says_why(tmp_path, name):
    project = VlmProject()
    layer = VlmVectorLayer('Point?crs=epsg:4326&field=name:string', 'points', 'memory')
    project.addMapLayer(layer)
    # a big title that does not compress, so that the project file (and its zip) needs more
    # room than is left
    project.setTitle(base64.b64encode(os.urandom(300000)).decode())
    with fsmounts.mount('tmpfs', str(tmp_path / 'small')) as small:
        # fill the file system but for 64 KiB: the new file can be made and its first blocks
        # written, and the rest fails
        st = os.statvfs(small)
        with open(os.path.join(small, 'filler'), 'wb') as f:
            f.write(b'\0' * (st.f_bavail * st.f_frsize - 65536))
        target = os.path.join(small, name)
        assert not project.write(target)
        assert 'No space left on device' in project.error(), project.error()
        assert 'Unknown error' not in project.error()
        # it names the file the user asked for, not where it was written first
        assert project.error().count(small) == project.error().count(target)
        # nothing is left behind
        assert sorted(os.listdir(small)) == ['filler']
