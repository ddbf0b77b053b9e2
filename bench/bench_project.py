"""Writing and reading a project of many layers, against parsing the same XML with QtXml alone.

- write: VlmProject.write of a project of memory layers (the document built and saved);
- read: VlmProject.read of that file into a new project (the document parsed, every layer
  created and its data source opened, the relations and entries restored), against
  QDomDocument.setContent of the same bytes: the ratio is the cost above parsing.

The second project holds 100 memory layers and 100 file layers of the "ogr" provider (one
small GeoPackage each, written with osgeo.ogr), so that reading opens real files.
"""

import os
import tempfile

from PyQt5.QtXml import QDomDocument

from velm._core import VlmProject, VlmRelation, VlmVectorLayer
from benchlib import best_times

URI = 'Point?crs=epsg:4326&field=id:integer&field=name:string(20)&field=value:double'


def write_geopackage(path):
    from osgeo import ogr, osr
    ds = ogr.GetDriverByName('GPKG').CreateDataSource(path)
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(4326)
    layer = ds.CreateLayer('points', srs, ogr.wkbPoint)
    layer.CreateField(ogr.FieldDefn('id', ogr.OFTInteger))
    for i in range(10):
        f = ogr.Feature(layer.GetLayerDefn())
        f.SetField('id', i)
        f.SetGeometry(ogr.CreateGeometryFromWkt('POINT (%d %d)' % (i, i)))
        layer.CreateFeature(f)
    ds = None


def make_project(n, files=()):
    project = VlmProject()
    project.setTitle('bench')
    layers = [VlmVectorLayer(URI, 'layer %d' % i, 'memory') for i in range(n)]
    for i, path in enumerate(files):
        layer = VlmVectorLayer(path, 'file %d' % i, 'ogr')
        assert layer.isValid(), path
        layers.append(layer)
    project.addMapLayers(layers)
    for i in range(0, n - 1, 2):
        rel = VlmRelation()
        rel.setId('rel%d' % i)
        rel.setReferencingLayer(layers[i + 1].id())
        rel.setReferencedLayer(layers[i].id())
        rel.addFieldPair('id', 'id')
        project.relationManager().addRelation(rel)
    for i in range(50):
        project.writeEntry('Bench', '/key%d' % i, i)
    return project


def run(n, folder, n_files=0):
    files = []
    for i in range(n_files):
        files.append(os.path.join(folder, 'data %d.gpkg' % i))
        write_geopackage(files[-1])
    project = make_project(n, files)
    path = os.path.join(folder, 'bench %d %d.vlm' % (n, n_files))
    assert project.write(path), project.error()
    with open(path, 'rb') as f:
        content = f.read()

    def write():
        assert project.write(path)

    def read():
        p = VlmProject()
        assert p.read(path), p.error()
        assert p.count() == n + n_files

    def parse():
        doc = QDomDocument()
        assert doc.setContent(content)[0]

    def open_files():
        # What opening the same files costs through osgeo.ogr alone.
        from osgeo import ogr
        for f in files:
            ds = ogr.Open(f)
            ds.GetLayer(0).GetFeatureCount()
            ds = None

    ns = {'write': write, 'read': read, 'parse': parse, 'open_files': open_files}
    t_write, t_read, t_parse, t_open = best_times(['write()', 'read()', 'parse()', 'open_files()'], ns,
                                                  number=3, repeat=5)
    print('%d memory layers, %d file layers (%d kB):' % (n, n_files, len(content) // 1024), flush=True)
    print('  write %8.2f ms' % (t_write * 1e3))
    print('  read  %8.2f ms  QtXml parse %8.2f ms  ratio %.2f' % (t_read * 1e3, t_parse * 1e3, t_read / t_parse))
    if files:
        print('  read  %8.2f ms  QtXml parse + osgeo.ogr opening the files %8.2f ms  ratio %.2f'
              % (t_read * 1e3, (t_parse + t_open) * 1e3, t_read / (t_parse + t_open)))


def main():
    with tempfile.TemporaryDirectory() as folder:
        run(100, folder)
        run(100, folder, n_files=100)


if __name__ == '__main__':
    main()
