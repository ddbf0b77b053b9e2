"""Layout output: a print layout with a Python item, an HTML frame and two tables, exported to
PNG (with page files named by a Python exporter), PDF and SVG with one layer an item; its atlas
exports one PDF per region, named by an expression; the layout is stored in a project file and
read back through the project's layout manager."""

import os
import sys
import tempfile

from PyQt5.QtCore import QRectF
from PyQt5.QtGui import QColor
from PyQt5.QtWidgets import QApplication

import velm  # noqa: F401  (before the application: it names Qt's runtime folder where the session has none)

app = QApplication(sys.argv[:1])

from velm._core import (VlmApplication, VlmExpression, VlmFeature, VlmGeometry, VlmLayoutExporter,  # noqa: E402
                        VlmLayoutFrame, VlmLayoutItem, VlmLayoutItemAbstractMetadata,
                        VlmLayoutItemAttributeTable, VlmLayoutItemHtml, VlmLayoutItemRegistry,
                        VlmLayoutItemTextTable, VlmLayoutMultiFrame, VlmLayoutPoint, VlmLayoutSize,
                        VlmLayoutTableColumn, VlmPrintLayout, VlmProject, VlmVectorLayer)

SWATCH = VlmLayoutItemRegistry.PluginItem + 500


class Swatch(VlmLayoutItem):
    """A Python item: fills itself with the colour of the current atlas feature."""

    def type(self):
        return SWATCH

    def draw(self, context):
        color = VlmExpression("coalesce(attribute(@atlas_feature, 'color'), '#888888')").evaluate(self.createExpressionContext())
        painter = context.renderContext().painter()
        scale = context.renderContext().scaleFactor()
        painter.fillRect(QRectF(0, 0, self.rect().width() * scale, self.rect().height() * scale), QColor(color))


class SwatchMetadata(VlmLayoutItemAbstractMetadata):
    def __init__(self):
        super().__init__(SWATCH, 'Swatch')

    def createItem(self, layout):
        return Swatch(layout)


class NamedPages(VlmLayoutExporter):
    """Names the files of the second and later pages "<base>-page<n>.<ext>"."""

    def generateFileName(self, details):
        return os.path.join(details.directory, '%s-page%d.%s' % (details.baseName, details.page + 1, details.extension))


VlmApplication.layoutItemRegistry().addLayoutItemType(SwatchMetadata())
out = tempfile.mkdtemp(prefix='velm-layout-')

project = VlmProject()
regions = VlmVectorLayer('Polygon?crs=epsg:3857&field=name:string&field=area:double&field=color:string', 'regions', 'memory')
features = []
for i, (name, area, color) in enumerate([('Highlands', 25.5, '#3b7d3b'), ('Coast', 12.0, '#2f6fb3'), ('Plains', 40.25, '#c9a227')]):
    f = VlmFeature(regions.fields())
    f.setAttributes([name, area, color])
    f.setGeometry(VlmGeometry.fromWkt('POLYGON((%d 0,%d 0,%d 1,%d 1,%d 0))' % (i, i + 1, i + 1, i, i)))
    features.append(f)
regions.dataProvider().addFeatures(features)
project.addMapLayer(regions)

layout = VlmPrintLayout(project)
layout.initializeDefaults()
layout.setName('Regions')
swatch = Swatch(layout)
swatch.attemptResize(VlmLayoutSize(60, 40))
swatch.attemptMove(VlmLayoutPoint(15, 15))
layout.addLayoutItem(swatch)

html = VlmLayoutItemHtml(layout)
layout.addMultiFrame(html)
html.setContentMode(VlmLayoutItemHtml.ManualHtml)
html.setHtml('<h2>[% @layout_name %]: [% @atlas_pagename %]</h2>'
             + ''.join('<p>Note %d on the region, long enough to wrap in the frame.</p>' % i for i in range(6)))
frame = VlmLayoutFrame(layout, html)
frame.attemptSetSceneRect(QRectF(90, 15, 90, 60))
html.addFrame(frame)
html.setResizeMode(VlmLayoutMultiFrame.ExtendToNextPage)
html.loadHtml()

table = VlmLayoutItemAttributeTable.create(layout)
layout.addMultiFrame(table)
table.setVectorLayer(regions)
table.setDisplayedFields(['name', 'area'])
table_frame = VlmLayoutFrame(layout, table)
table_frame.attemptSetSceneRect(QRectF(15, 70, 60, 40))
table.addFrame(table_frame)

legend = VlmLayoutItemTextTable(layout)
layout.addMultiFrame(legend)
legend.setColumns([VlmLayoutTableColumn('Key'), VlmLayoutTableColumn('Meaning')])
legend.setContents([['area', 'square kilometres'], ['color', 'map colour']])
legend_frame = VlmLayoutFrame(layout, legend)
legend_frame.attemptSetSceneRect(QRectF(15, 130, 60, 30))
legend.addFrame(legend_frame)

print('pages:', layout.pageCollection().pageCount(), 'HTML frames:', html.frameCount())

image = VlmLayoutExporter.ImageExportSettings()
image.dpi = 100
result = NamedPages(layout).exportToImage(os.path.join(out, 'regions.png'), image)
print('PNG export:', result, sorted(n for n in os.listdir(out) if n.endswith('.png')))

pdf = VlmLayoutExporter.PdfExportSettings()
print('PDF export:', VlmLayoutExporter(layout).exportToPdf(os.path.join(out, 'regions.pdf'), pdf))
svg = VlmLayoutExporter.SvgExportSettings()
svg.exportAsLayers = True
print('SVG export:', VlmLayoutExporter(layout).exportToSvg(os.path.join(out, 'regions.svg'), svg))

atlas = layout.atlas()
atlas.setCoverageLayer(regions)
atlas.setEnabled(True)
atlas.setPageNameExpression('name')
atlas.setSortFeatures(True)
atlas.setSortExpression('area')
ok, error = atlas.setFilenameExpression("'region_' || lower(name)")
atlas_dir = os.path.join(out, 'atlas')
os.mkdir(atlas_dir)
result, error = VlmLayoutExporter.exportToPdfs(atlas, atlas_dir, pdf)
print('atlas export:', result, error or 'no error', sorted(os.listdir(atlas_dir)))

# a name that would leave the chosen folder is refused
atlas.setFilenameExpression("'../' || name")
result, error = VlmLayoutExporter.exportToPdfs(atlas, atlas_dir, pdf)
print('escaping names:', result, '-', error)

project_file = os.path.join(out, 'regions.vlm')
project.layoutManager().addLayout(layout)
project.write(project_file)
again = VlmProject()
again.read(project_file)
restored = again.layoutManager().layoutByName('Regions')
print('read back:', type(restored).__name__, restored.name(), 'with', len(restored.multiFrames()), 'multiframes,',
      'atlas sorted by', restored.atlas().sortExpression())
print('files in', out)
