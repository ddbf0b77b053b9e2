"""`cmake --install` of the build tree into a prefix (and under DESTDIR): the package lands in
Debian's layout, PREFIX/lib/python3/dist-packages/velm, with its native libraries, data files
and stubs; an installed tree moved to another folder still imports through PYTHONPATH alone
and draws a map, without anything of the build tree loaded.
"""

import json
import os
import shutil
import sys

import pytest

import hangwatch

BUILD = os.environ.get('VELM_BUILD_DIR')
ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SITE = os.path.join('lib', 'python3', 'dist-packages')

pytestmark = pytest.mark.skipif(not BUILD, reason='VELM_BUILD_DIR names the build tree to install')

# Run by the installed package: where velm comes from, what the process mapped, and a map
# of one red square on white drawn through the rendering job (pixels read back from the image).
CHILD = r'''
import json, sys
import velm
from velm import _core, _server
from PyQt5.QtCore import QSize
from PyQt5.QtGui import QColor, QGuiApplication

app = QGuiApplication(sys.argv[:1])
layer = _core.VlmVectorLayer('Polygon?crs=EPSG:4326', 'square', 'memory')
feature = _core.VlmFeature()
feature.setGeometry(_core.VlmGeometry.fromWkt('POLYGON((2 2, 8 2, 8 8, 2 8, 2 2))'))
layer.dataProvider().addFeatures([feature])
layer.setRenderer(_core.VlmSingleSymbolRenderer(_core.VlmFillSymbol.createSimple(
    {'color': '255,0,0', 'outline_style': 'no'})))
settings = _core.VlmMapSettings()
settings.setLayers([layer])
# the web Mercator system comes from the reference-system database installed with the library
mercator = _core.VlmCoordinateReferenceSystem('EPSG:3857')
settings.setDestinationCrs(_core.VlmCoordinateReferenceSystem('EPSG:4326'))
settings.setOutputSize(QSize(100, 100))
settings.setBackgroundColor(QColor(255, 255, 255))
settings.setExtent(_core.VlmRectangle(0, 0, 10, 10))
job = _core.VlmMapRendererSequentialJob(settings)
job.start()
job.waitForFinished()
image = job.renderedImage()
with open('/proc/self/maps') as f:
    mapped = sorted({line.split(None, 5)[5].strip() for line in f if len(line.split(None, 5)) == 6})
print(json.dumps({
    'file': velm.__file__, 'core': _core.__file__, 'server': _server.__file__,
    'mercator': mercator.isValid() and mercator.authid(),
    'size': [image.width(), image.height()],
    'centre': QColor(image.pixel(50, 50)).getRgb()[:3],
    'corner': QColor(image.pixel(3, 3)).getRgb()[:3],
    'mapped': mapped,
}))
'''


def _install(*args, env=None):
    cmake = shutil.which('cmake')
    assert cmake, 'cmake is needed: scripts/deps installs it'
    r = hangwatch.run([cmake, '--install', BUILD, *args], env=env, capture_output=True, text=True,
                      cpu=300)
    assert r.returncode == 0, r.stdout + r.stderr


def _child_env(site):
    """The test's environment without the build tree: PYTHONPATH names the installed site only."""
    env = {k: v for k, v in os.environ.items()
           if k not in ('PYTHONPATH', 'LD_LIBRARY_PATH', 'VELM_BUILD_DIR', 'PYTHONHOME')}
    env['PYTHONPATH'] = site
    env['QT_QPA_PLATFORM'] = 'offscreen'
    return env


def _run_installed(prefix, cwd):
    site = os.path.join(prefix, SITE)
    r = hangwatch.run([sys.executable, '-c', CHILD], env=_child_env(site), cwd=cwd,
                      capture_output=True, text=True, cpu=300)
    assert r.returncode == 0, r.stderr
    return json.loads(r.stdout.strip().splitlines()[-1])


def _check_package(prefix, result):
    package = os.path.join(prefix, SITE, 'velm')
    assert result['file'] == os.path.join(package, '__init__.py')
    for key in ('core', 'server'):
        assert os.path.dirname(result[key]) == package
    build = os.path.realpath(BUILD)
    ours = [p for p in result['mapped'] if 'velm' in os.path.basename(p)]
    assert ours and all(p.startswith(package + os.sep) for p in ours), ours
    installed = os.path.realpath(prefix) + os.sep
    for path in result['mapped']:
        # the test's own temporary folder may lie inside the build folder
        if path.startswith(installed):
            continue
        assert not path.startswith(build + os.sep) and not path.startswith(ROOT + os.sep), path
    assert result['mercator'] == 'EPSG:3857'
    assert result['size'] == [100, 100]
    assert result['centre'] == [255, 0, 0]
    assert result['corner'] == [255, 255, 255]


def test_prefix_install_moved_still_imports_and_draws(tmp_path):
    first = tmp_path / 'first'
    _install('--prefix', str(first))
    package = first / SITE / 'velm'
    for name in ('__init__.py', 'py.typed', '_core.pyi', '_server.pyi', 'srs.db',
                 'resources/symbology-style.xml'):
        assert (package / name).is_file(), name
    assert (first / 'bin' / 'launcher').is_file()

    moved = tmp_path / 'elsewhere' / 'velm-prefix'
    moved.parent.mkdir()
    os.rename(first, moved)
    result = _run_installed(str(moved), str(tmp_path))
    _check_package(str(moved), result)
    assert not any(str(first) + os.sep in p for p in result['mapped'])

    # the installed launcher runs from the moved tree too
    r = hangwatch.run([str(moved / 'bin' / 'launcher'), sys.executable, '-c', 'print("ran")'],
                      capture_output=True, text=True, cpu=300)
    assert r.returncode == 0 and r.stdout.strip() == 'ran', r.stderr


def test_destdir_install_stages_under_the_prefix(tmp_path):
    stage = tmp_path / 'stage'
    env = dict(os.environ, DESTDIR=str(stage))
    _install('--prefix', '/opt/velm', env=env)
    root = stage / 'opt' / 'velm'
    assert (root / SITE / 'velm' / '__init__.py').is_file()
    # nothing outside the staged prefix
    assert sorted(os.listdir(stage)) == ['opt']
    assert sorted(os.listdir(root)) == ['bin', 'lib']
    result = _run_installed(str(root), str(tmp_path))
    _check_package(str(root), result)
