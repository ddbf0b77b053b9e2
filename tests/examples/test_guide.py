"""The user's guide (docs/guide.md): its Python snippets run one after the other in one new
interpreter from the repository's root, as a reader pastes them into one script."""

import os
import re
import shutil
import subprocess
import sys

import hangwatch

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..')
GUIDE = os.path.join(ROOT, 'docs', 'guide.md')


def snippets():
    return re.findall(r'```python\n(.*?)```', open(GUIDE, encoding='utf-8').read(), re.S)


def test_the_guide_walks_every_step_and_its_snippets_run(tmp_path):
    parts = snippets()
    headings = re.findall(r'^## \d+\. (.+)$', open(GUIDE, encoding='utf-8').read(), re.M)
    assert len(headings) == 9 and len(parts) == 16
    script = tmp_path / 'guide.py'
    # the snippets' temporary folder is this test's, so that their files can be checked
    script.write_text('\n'.join(parts).replace('tempfile.mkdtemp()', repr(str(tmp_path))))
    # where the session names no runtime folder, Qt's warning about it is not printed
    env = {k: v for k, v in os.environ.items() if k != 'XDG_RUNTIME_DIR'}
    out = hangwatch.run([sys.executable, str(script)], cwd=ROOT, env=env, capture_output=True, text=True, cpu=300)
    assert out.returncode == 0, out.stderr[-4000:]
    assert 'XDG_RUNTIME_DIR' not in out.stderr, out.stderr[-4000:]
    lines = out.stdout.splitlines()
    assert lines[0].startswith('177 countries')
    # France's area as pyproj measures the polygons OGR reads
    from osgeo import ogr
    import pyproj
    from shapely import wkb
    ds = ogr.Open(os.path.join(ROOT, 'tests', 'realdata', 'data', 'countries-110m.json'))
    lyr = ds.GetLayerByName('countries')
    lyr.SetAttributeFilter("name = 'France'")
    feature = lyr.GetNextFeature()  # kept: its geometry lives as long as the feature
    france = wkb.loads(bytes(feature.GetGeometryRef().ExportToIsoWkb()))
    expected = abs(pyproj.Geod(ellps='WGS84').geometry_area_perimeter(france)[0]) / 1e6
    assert 'France: %.0f km²' % expected in lines, lines
    assert 'written: 177 features' in lines
    # the format driverName names, at the name given, with nothing appended
    assert 'shapefile: 177 features' in lines
    shp = ogr.Open(str(tmp_path / 'countries.shp'))  # kept: its layer lives as long as the data set
    assert shp.GetDriver().GetName() == 'ESRI Shapefile' and shp.GetLayer(0).GetFeatureCount() == 177
    assert not os.path.exists(str(tmp_path / 'countries.shp.gpkg'))
    # a filter naming a column the layer lacks: nothing selected, and the log says why
    assert "0 features; Expressions: The filter expression \"nmae\" = 'France' failed: Column 'nmae' not found" in lines
    # the thread reads the snapshot the main thread took: the same countries
    begin_with_b = [l for l in lines if l.endswith('countries whose name begins with B')]
    assert len(begin_with_b) == 2 and begin_with_b[1] == 'in a thread: ' + begin_with_b[0]
    assert 'subset: 3 features' in lines
    subset = ogr.Open(str(tmp_path / 'three.gpkg'))  # kept: its layer lives as long as the data set
    assert sorted(f.GetField('name') for f in subset.GetLayer(0)) == ['France', 'Italy', 'Spain']
    # the map of Europe, given in degrees, drawn in Equal Earth: about half land, half sea
    from PIL import Image
    europe = Image.open(str(tmp_path / 'europe.png')).convert('RGB')
    assert europe.size == Image.open(str(tmp_path / 'world.png')).size == (800, 400)
    colours = dict((c, n) for n, c in europe.getcolors(800 * 400))
    assert colours[(120, 170, 110)] > 0.4 * 800 * 400 and colours[(214, 232, 246)] > 0.2 * 800 * 400
    # a PDF's text: outlines by default, text with textRenderFormat
    if shutil.which('pdftotext'):
        def pdf_text(name):
            return subprocess.run(['pdftotext', str(tmp_path / name), '-'], capture_output=True, text=True,
                                  check=True).stdout.split()
        assert pdf_text('world.pdf') == []
        assert pdf_text('world-text.pdf')[:2] == ['Legend', 'countries'] and 'km' in pdf_text('world-text.pdf')
    assert 'centroids: 177' in lines
    assert lines[-1] == "b'hello world'"


def test_the_examples_the_guide_names_exist():
    text = open(GUIDE, encoding='utf-8').read()
    for name in set(re.findall(r'`((?:examples|docs)/[\w./-]+)`', text)):
        assert os.path.exists(os.path.join(ROOT, name)), name
