"""Meshes: a mesh of four square faces given as text to the "mesh_memory" provider, a scalar
and a vector dataset added to it, drawn with the colour-ramp shader, arrows and the mesh frame
into a PNG file, and values interpolated at points of the drawn mesh."""

import os
import tempfile

from PyQt5.QtGui import QColor, QImage, QPainter

from velm._core import (VlmMapToPixel, VlmMeshDatasetIndex, VlmMeshLayer, VlmMeshRendererVectorSettings, VlmPointXY,
                        VlmRectangle, VlmRenderContext, VlmPngWriter)

# Nine vertices "x, y", then "---", then four faces of four vertex indexes each.
vertices = '\n'.join('%d, %d' % (x, y) for y in (0, 50, 100) for x in (0, 50, 100))
mesh = VlmMeshLayer(vertices + '\n---\n0, 1, 4, 3\n1, 2, 5, 4\n3, 4, 7, 6\n4, 5, 8, 7\n', 'basin')
provider = mesh.dataProvider()
print('valid:', mesh.isValid(), '- vertices:', provider.vertexCount(), '- faces:', provider.faceCount())

# A depth on every vertex at two times, and a current on every vertex.
depths = ['%g' % (0.1 * x + 0.05 * y) for y in (0, 50, 100) for x in (0, 50, 100)]
provider.addDataset('depth\nvertex scalar\nunits: m\n---\n0\n' + '\n'.join(depths) +
                    '\n---\n3600\n' + '\n'.join('%g' % (2 * float(d)) for d in depths))
provider.addDataset('current\nvertex vector\n---\n0\n' + '\n'.join('%d, %d' % (1 + x // 50, y // 50) for y in (0, 50, 100) for x in (0, 50, 100)))
for g in range(provider.datasetGroupCount()):
    meta = provider.datasetGroupMetadata(g)
    print('group %d: %s, %s, %d datasets, options %s' % (g, meta.name(), 'scalar' if meta.isScalar() else 'vector',
                                                         provider.datasetCount(g), meta.extraOptions()))

settings = mesh.rendererSettings()
print('active scalar dataset:', settings.activeScalarDataset().group(), settings.activeScalarDataset().dataset())
settings.setActiveVectorDataset(VlmMeshDatasetIndex(1, 0))
arrows = VlmMeshRendererVectorSettings()
arrows.setColor(QColor(200, 0, 0))
arrows.setMinShaftLength(2)
arrows.setMaxShaftLength(8)
settings.setVectorSettings(1, arrows)
frame = settings.nativeMeshSettings()
frame.setEnabled(True)
settings.setNativeMeshSettings(frame)
mesh.setRendererSettings(settings)

image = QImage(400, 400, QImage.Format_ARGB32_Premultiplied)
image.fill(QColor(255, 255, 255))
painter = QPainter(image)
context = VlmRenderContext.fromQPainter(painter)
context.setExtent(VlmRectangle(-10, -10, 110, 110))
context.setMapToPixel(VlmMapToPixel(120 / 400, 50, 50, 400, 400, 0))
print('drawn:', mesh.createMapRenderer(context).render())
painter.end()
out = os.path.join(tempfile.mkdtemp(), 'mesh.png')
VlmPngWriter.write(image, out)
print('image:', out)

for point in (VlmPointXY(25, 25), VlmPointXY(80, 60), VlmPointXY(150, 0)):
    value = mesh.datasetValue(VlmMeshDatasetIndex(0, 1), point)
    print('depth at %s after an hour: %.2f' % (point.toString(0), value.scalar()))
