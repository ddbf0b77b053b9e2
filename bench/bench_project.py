"""Writing and reading a project of many layers, against parsing the same XML with QtXml alone.

- write: VlmProject.write of a project of memory layers (the document built and saved);
- read: VlmProject.read of that file into a new project (the document parsed, every layer
  created and its data source opened, the relations and entries restored), against
  QDomDocument.setContent of the same bytes: the ratio is the cost above parsing.

File layers of the "ogr" provider are measured once that provider is built in; until then
the second size is a larger project of memory layers.
"""

import os
import tempfile

from PyQt5.QtXml import QDomDocument

from velm._core import VlmProject, VlmRelation, VlmVectorLayer
from benchlib import best_times

URI = 'Point?crs=epsg:4326&field=id:integer&field=name:string(20)&field=value:double'


def make_project(n):
    project = VlmProject()
    project.setTitle('bench')
    layers = [VlmVectorLayer(URI, 'layer %d' % i, 'memory') for i in range(n)]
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


def run(n, folder):
    project = make_project(n)
    path = os.path.join(folder, 'bench %d.vlm' % n)
    assert project.write(path), project.error()
    with open(path, 'rb') as f:
        content = f.read()

    def write():
        assert project.write(path)

    def read():
        p = VlmProject()
        assert p.read(path), p.error()
        assert p.count() == n

    def parse():
        doc = QDomDocument()
        assert doc.setContent(content)[0]

    ns = {'write': write, 'read': read, 'parse': parse}
    t_write, t_read, t_parse = best_times(['write()', 'read()', 'parse()'], ns, number=3, repeat=5)
    print('%d memory layers (%d kB):' % (n, len(content) // 1024), flush=True)
    print('  write %8.2f ms' % (t_write * 1e3))
    print('  read  %8.2f ms  QtXml parse %8.2f ms  ratio %.2f' % (t_read * 1e3, t_parse * 1e3, t_read / t_parse))


def main():
    with tempfile.TemporaryDirectory() as folder:
        run(100, folder)
        # no "ogr" provider built in yet: a larger project of memory layers stands for the file layers
        run(200, folder)


if __name__ == '__main__':
    main()
