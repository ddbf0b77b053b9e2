"""Projects over data as users receive it: zipped, tarred and gzipped files, sub-datasets named
after a driver prefix, virtual layers over files, sources relative to the working folder and a
GeoPackage served over HTTP through /vsicurl/.

One process makes the layers and writes the project (a .vlm and a .vlk); a second reads it in
place; the folder then moves deeper, under a name with spaces and non-ASCII letters, and a third
reads it there. Every layer must load each time and draw the same pixels as where it was made.
The path resolver's rule is also checked on its own, over the forms that need no files.
"""

import gzip
import http.server
import json
import os
import re
import shutil
import subprocess
import sys
import tarfile
import threading
import urllib.parse
import zipfile
from xml.etree import ElementTree

import numpy as np
import pytest
from osgeo import gdal

import velm
from velm._core import VlmPathResolver

gdal.UseExceptions()

HERE = os.path.dirname(os.path.abspath(__file__))
CHILD = os.path.join(HERE, 'packaged_sources_child.py')
PACKAGE_ROOT = os.path.dirname(os.path.dirname(os.path.abspath(velm.__file__)))
COUNTIES = os.path.join(os.path.dirname(HERE), 'realdata', 'data', 'counties-10m.json')


def run(folder, *args, cwd=None):
    env = dict(os.environ, PYTHONPATH=PACKAGE_ROOT, QT_QPA_PLATFORM='offscreen',
               XDG_CONFIG_HOME=os.path.join(folder, 'config'))
    done = subprocess.run([sys.executable, CHILD, *args], capture_output=True, text=True, env=env, cwd=cwd)
    assert done.returncode == 0, done.stderr
    return json.loads(done.stdout.strip().splitlines()[-1])


class RangeHandler(http.server.SimpleHTTPRequestHandler):
    """Serves a folder with HTTP range requests, as /vsicurl/ reads a file."""

    def log_message(self, *args):
        pass

    def send_head(self):
        path = self.translate_path(self.path)
        if not os.path.isfile(path):
            self.send_error(404)
            return None
        size = os.path.getsize(path)
        match = re.fullmatch(r'bytes=(\d+)-(\d*)', self.headers.get('Range', ''))
        f = open(path, 'rb')
        if match:
            start = int(match.group(1))
            end = min(int(match.group(2)) if match.group(2) else size - 1, size - 1)
            f.seek(start)
            self.send_response(206)
            self.send_header('Content-Range', 'bytes %d-%d/%d' % (start, end, size))
            self.remaining = end - start + 1
        else:
            self.send_response(200)
            self.remaining = size
        self.send_header('Accept-Ranges', 'bytes')
        self.send_header('Content-Length', str(self.remaining))
        self.end_headers()
        return f

    def copyfile(self, source, outputfile):
        outputfile.write(source.read(self.remaining))


def counties(path, where="id LIKE '37%'"):
    """North Carolina's counties from the real US counties file, in the format of path's extension."""
    formats = {'.shp': 'ESRI Shapefile', '.geojson': 'GeoJSON', '.gpkg': 'GPKG', '.gml': 'GML'}
    ext = os.path.splitext(str(path))[1]
    # a file of several layers names its layer, as a cadastre's GML does
    named = {'layerName': 'Parcely'} if ext in ('.gml', '.gpkg') else {}
    gdal.VectorTranslate(str(path), COUNTIES, layers=['counties'], where=where, format=formats[ext], **named)
    return str(path)


def raster(path, values, fmt='GTiff', options=()):
    src = gdal.GetDriverByName('MEM').Create('', 40, 30, 1, gdal.GDT_Byte)
    src.SetGeoTransform((-84.0, 0.2, 0, 36.6, 0, -0.1))
    src.SetProjection('EPSG:4326')
    src.GetRasterBand(1).WriteArray(values)
    gdal.Translate(str(path), src, format=fmt, creationOptions=list(options))
    return str(path)


def zip_of(path, members):
    with zipfile.ZipFile(path, 'w') as z:
        for name, member in members:
            z.write(member, name)


def shapefile_parts(path):
    stem = os.path.splitext(path)[0]
    return [stem + ext for ext in ('.shp', '.shx', '.dbf', '.prj') if os.path.exists(stem + ext)]


@pytest.fixture(scope='module')
def place(tmp_path_factory):
    """A user's folder: the project two folders down in maps/project, the data beside it in
    Downloads as they were downloaded."""
    root = tmp_path_factory.mktemp('home') / 'user'
    data = root / 'Downloads'
    work = root / 'scratch'
    for d in (data / 'plain', work, root / 'maps' / 'project'):
        d.mkdir(parents=True)
    nc = counties(work / 'nc.shp')
    zip_of(data / 'nc_shp.zip', [('nc/' + os.path.basename(p), p) for p in shapefile_parts(nc)])
    counties(data / 'plain' / 'nc.shp')
    cells = (np.arange(30 * 40).reshape(30, 40) % 251).astype(np.uint8)
    elev = raster(data / 'plain' / 'elev.tif', cells)
    zip_of(data / 'elev.zip', [('elev.tif', elev)])
    with open(counties(work / 'bikes.geojson'), 'rb') as f, gzip.open(data / 'bikes & more.geojson.gz', 'wb') as g:
        g.write(f.read())
    gml = counties(work / 'cadastre.gml', where="id LIKE '371%'")
    with open(gml, 'rb') as f, gzip.open(data / 'cadastre.xml.gz', 'wb') as g:
        g.write(f.read())
    lux = counties(work / 'lux.shp', where="id LIKE '370%'")
    with tarfile.open(data / 'data.tar', 'w') as t:
        for p in shapefile_parts(lux):
            t.add(p, 'folder/' + os.path.basename(p))
    pts = counties(work / 'pts.geojson', where="id LIKE '3719%'")
    zip_of(work / 'inner.zip', [('pts.geojson', pts)])
    zip_of(data / 'outer.zip', [('inner.zip', str(work / 'inner.zip'))])
    raster(data / 'reduced.nc', cells[::-1].copy(), 'netCDF', ['FORMAT=NC4'])
    raster(data / 'multi.gpkg', cells, 'GPKG', ['RASTER_TABLE=rast1'])
    raster(data / 'multi.gpkg', 250 - cells, 'GPKG', ['RASTER_TABLE=rast2', 'APPEND_SUBDATASET=YES'])
    raster(data / 'pages.tif', cells, 'GTiff')
    raster(data / 'pages.tif', cells // 2 + 60, 'GTiff', ['APPEND_SUBDATASET=YES'])
    shutil.rmtree(work)
    return root


@pytest.fixture(scope='module')
def http_root(tmp_path_factory):
    """A local HTTP server with range requests over a folder with a GeoPackage."""
    served = tmp_path_factory.mktemp('served')
    counties(served / 'remote.gpkg', where="id LIKE '3715%'")
    handler = lambda *a, **k: RangeHandler(*a, directory=str(served), **k)  # noqa: E731
    server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), handler)
    thread = threading.Thread(target=server.serve_forever, daemon=True)
    thread.start()
    yield 'http://127.0.0.1:%d' % server.server_port
    server.shutdown()
    server.server_close()


def forms(data, http_root):
    """(name, kind, source as the user gives it, the stored source, subset) of each form; data is
    the data folder, the project lives in ../maps/project beside it."""
    nc = data + '/plain/nc.shp'
    virtual = '?layer=ogr:%s:nc&query=%s' % (urllib.parse.quote(nc, safe=''),
                                            urllib.parse.quote("SELECT * FROM nc WHERE name > 'M'", safe=''))
    return [
        ('zip with a folder', 'vector', '/vsizip/' + data + '/nc_shp.zip/nc/nc.shp',
         '/vsizip/../../Downloads/nc_shp.zip/nc/nc.shp', None),
        ('zip in a zip', 'vector', '/vsizip/{/vsizip/' + data + '/outer.zip/inner.zip}/pts.geojson',
         '/vsizip/{/vsizip/../../Downloads/outer.zip/inner.zip}/pts.geojson', None),
        ('gzip', 'vector', '/vsigzip/' + data + '/bikes & more.geojson.gz',
         '/vsigzip/../../Downloads/bikes & more.geojson.gz', None),
        ('gzip with layer name', 'vector', '/vsigzip/' + data + '/cadastre.xml.gz|layername=Parcely',
         '/vsigzip/../../Downloads/cadastre.xml.gz|layername=Parcely', None),
        ('tar with subset', 'vector', '/vsitar/' + data + '/data.tar/folder/lux.shp',
         "/vsitar/../../Downloads/data.tar/folder/lux.shp|layername=lux|subset=name < 'K'", "name < 'K'"),
        ('virtual by path', 'vector', virtual,
         '?layer=ogr:..%2F..%2FDownloads%2Fplain%2Fnc.shp:nc&query=' + virtual.split('&query=')[1], None),
        ('working folder', 'vector', 'Downloads/plain/nc.shp', '../../Downloads/plain/nc.shp', None),
        ('working folder dot', 'vector', './Downloads/plain/nc.shp|layername=nc', '../../Downloads/plain/nc.shp|layername=nc', None),
        ('working folder zip', 'vector', '/vsizip/Downloads/nc_shp.zip/nc/nc.shp',
         '/vsizip/../../Downloads/nc_shp.zip/nc/nc.shp', None),
        ('vsicurl', 'vector', '/vsicurl/' + http_root + '/remote.gpkg|layername=Parcely',
         '/vsicurl/' + http_root + '/remote.gpkg|layername=Parcely', None),
        ('zipped raster', 'raster', '/vsizip/' + data + '/elev.zip/elev.tif', '/vsizip/../../Downloads/elev.zip/elev.tif', None),
        ('netcdf quoted', 'raster', 'NETCDF:"' + data + '/reduced.nc":Band1', 'NETCDF:"../../Downloads/reduced.nc":Band1', None),
        ('netcdf unquoted', 'raster', 'NETCDF:' + data + '/reduced.nc:Band1', 'NETCDF:../../Downloads/reduced.nc:Band1', None),
        ('hdf5', 'raster', 'HDF5:"' + data + '/reduced.nc"://Band1', 'HDF5:"../../Downloads/reduced.nc"://Band1', None),
        ('geopackage raster table', 'raster', 'GPKG:' + data + '/multi.gpkg:rast2', 'GPKG:../../Downloads/multi.gpkg:rast2', None),
        ('geotiff page', 'raster', 'GTIFF_DIR:2:' + data + '/pages.tif', 'GTIFF_DIR:2:../../Downloads/pages.tif', None),
        ('working folder page', 'raster', 'GTIFF_DIR:2:Downloads/pages.tif', 'GTIFF_DIR:2:../../Downloads/pages.tif', None),
    ]


def stored_sources(project_file):
    tree = ElementTree.parse(project_file)
    return {e.findtext('layername'): e.findtext('datasource') for e in tree.iter('maplayer')}


def test_every_source_form_loads_in_place_after_a_move_and_from_an_archive(place, http_root, tmp_path):
    listed = forms(str(place / 'Downloads'), http_root)
    forms_file = tmp_path / 'forms.json'
    forms_file.write_text(json.dumps([{'name': n, 'kind': k, 'source': s, 'subset': sub,
                                       'provider': 'virtual' if s.startswith('?') else 'ogr'}
                                      for n, k, s, _, sub in listed]), encoding='utf-8')
    project = place / 'maps' / 'project' / 'project.vlm'
    made = run(str(tmp_path), 'write', str(forms_file), str(project), cwd=str(place))
    for name, *_ in listed:
        assert made[name]['valid'] and made[name]['drawn'] > 0, (name, made[name])
    # a relative source is kept as GDAL opened it, against the working folder
    assert made['working folder']['source'] == str(place / 'Downloads' / 'plain' / 'nc.shp')
    assert made['working folder zip']['source'] == '/vsizip/' + str(place / 'Downloads' / 'nc_shp.zip') + '/nc/nc.shp'

    stored = stored_sources(project)
    assert stored == {name: kept for name, _, _, kept, _ in listed}

    # read in place, then after the whole folder moved deeper under another name
    moved = tmp_path / 'deeper' / 'Мои данные 2024' / 'user copy'
    try:
        for where in ('in place', 'moved'):
            if where == 'moved':
                moved.parent.mkdir(parents=True)
                shutil.move(str(place), str(moved))
                project = moved / 'maps' / 'project' / 'project.vlm'
            for path in (project, project.with_suffix('.vlk')):
                back = run(str(tmp_path), 'read', str(path), cwd=str(tmp_path))
                assert back['error'] == '', (where, path.name)
                assert sorted(back['layers']) == sorted(made)
                for name, layer in back['layers'].items():
                    assert layer['valid'] and layer['digest'] == made[name]['digest'], (where, path.name, name)
    finally:
        if moved.exists():
            shutil.move(str(moved), str(place))


def test_projects_stored_with_walked_up_chains_load_and_are_stored_rightly_again(place, http_root, tmp_path):
    """Projects written before: "/vsizip//data/a.zip/b.shp" stored as "../../../vsizip/data/a.zip/b.shp"
    and "/vsicurl/http://host/a.gpkg" as "../../../vsicurl/http:/host/a.gpkg"."""
    listed = [f for f in forms(str(place / 'Downloads'), http_root) if f[2].startswith(('/vsizip//', '/vsigzip/', '/vsitar/', '/vsicurl/'))]
    assert len(listed) == 6
    forms_file = tmp_path / 'forms.json'
    forms_file.write_text(json.dumps([{'name': n, 'kind': k, 'source': s, 'subset': sub} for n, k, s, _, sub in listed]),
                          encoding='utf-8')
    project = place / 'maps' / 'project' / 'legacy.vlm'
    made = run(str(tmp_path), 'write', str(forms_file), str(project), cwd=str(place))
    tree = ElementTree.parse(project)
    for element in tree.iter('maplayer'):
        head, bar, options = made[element.findtext('layername')]['source'].partition('|')
        element.find('datasource').text = os.path.relpath(os.path.normpath(head), str(project.parent)) + bar + options
    tree.write(project, encoding='utf-8', xml_declaration=True)
    walked_up = stored_sources(project)
    assert walked_up['zip with a folder'].startswith('../../../') and ('/vsizip/' + str(place)[1:]) in walked_up['zip with a folder']
    assert '/vsicurl/http:/127' in walked_up['vsicurl']

    again = project.with_name('again.vlm')
    back = run(str(tmp_path), 'read', str(project), str(again), cwd=str(tmp_path))
    assert back['error'] == ''
    for name, layer in back['layers'].items():
        assert layer['valid'] and layer['digest'] == made[name]['digest'], name
    assert stored_sources(again) == {name: kept for name, _, _, kept, _ in listed}


# the rule on its own, for the forms that need no files, by the resolver of /p/maps/project.vlm
NESTED = '?layer=ogr:%s:n'
@pytest.mark.parametrize('absolute, stored', [
    ('/p/data/a.shp', '../data/a.shp'),
    ('/vsizip//p/maps/a.zip/folder/a.shp|layername=a', '/vsizip/./a.zip/folder/a.shp|layername=a'),
    ('/vsi7z//q/b.7z/b.gpkg', '/vsi7z/../../q/b.7z/b.gpkg'),
    ('/vsirar//p/b.rar/b.tif', '/vsirar/../b.rar/b.tif'),
    ('/vsizip/{/vsizip/{/p/o.zip}/i.zip}/x.geojson', '/vsizip/{/vsizip/{../o.zip}/i.zip}/x.geojson'),
    ('/vsitar/{/vsigzip//p/t.tar.gz}/f/x.shp', '/vsitar/{/vsigzip/../t.tar.gz}/f/x.shp'),
    ('HDF4_EOS:EOS_GRID:"/p/m.hdf":grid:NDVI', 'HDF4_EOS:EOS_GRID:"../m.hdf":grid:NDVI'),
    ('NITF_IM:0:/p/maps/i.ntf', 'NITF_IM:0:./i.ntf'),
    ('NETCDF:"/vsizip//p/d.zip/a b.nc":sst', 'NETCDF:"/vsizip/../d.zip/a b.nc":sst'),
    ('/p/a.gpkg|layername=x|subset="a" = \'/p/x\'', '../a.gpkg|layername=x|subset="a" = \'/p/x\''),
    # a virtual layer over a virtual layer over a file
    ('?layer=virtual:%s:inner&query=q' % urllib.parse.quote(NESTED % urllib.parse.quote('/p/n.shp', safe=''), safe=''),
     '?layer=virtual:%s:inner&query=q' % urllib.parse.quote(NESTED % urllib.parse.quote('../n.shp', safe=''), safe='')),
])
def test_one_rule_for_every_form(absolute, stored):
    r = VlmPathResolver('/p/maps/project.vlm')
    assert r.writePath(absolute) == stored
    assert r.readPath(stored) == absolute


@pytest.mark.parametrize('source', [
    '/vsicurl/http://host/file.gpkg', '/vsis3/bucket/key.tif', '/vsimem/x.shp', 'https://host/a.geojson',
    'WMS:http://host/wms?x=1', "PG:dbname='gis' host=/var/run/postgresql", 'GTIFF_DIR:2:name',
    'base64:/9j/4AAQSkZJRg==', 'Point?crs=EPSG:4326&field=name:string', 'NETCDF:"/vsicurl/https://h/a.nc":sst',
    '/vsizip//vsicurl/http://host/a.zip/a.shp', '?layer_ref=abc:a&layer=memory:Point%3Fcrs%3DEPSG%3A4326:m&query=q',
])
def test_network_and_non_path_sources_are_kept_verbatim(source):
    r = VlmPathResolver('/p/maps/project.vlm')
    assert r.writePath(source) == source
    assert r.readPath(source) == source


def test_layers_keep_a_working_folder_path_absolute(place, monkeypatch):
    from velm._core import VlmDataProvider, VlmRasterLayer, VlmVectorLayer
    monkeypatch.chdir(place / 'Downloads')
    layer = VlmVectorLayer()
    layer.setDataSource('plain/nc.shp|layername=nc', 'nc', 'ogr', VlmDataProvider.ProviderOptions())
    assert layer.isValid() and layer.source() == str(place / 'Downloads' / 'plain' / 'nc.shp') + '|layername=nc'
    page = VlmRasterLayer('GTIFF_DIR:2:./pages.tif', 'page')
    assert page.isValid() and page.source() == 'GTIFF_DIR:2:' + str(place / 'Downloads' / 'pages.tif')
    # what names no file in the working folder is kept as given
    for source in ('plain/missing.shp', "PG:dbname='gis' host=db.example.org"):
        assert VlmVectorLayer(source, 'x', 'ogr').source() == source
