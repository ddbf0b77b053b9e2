"""Layout reports: a report whose header is a layout, a field-group section that walks the
features of a layer grouped by region and sorted by name, with a nested group per region and a
closing layout section, exported through the layout exporter to one PNG per step; the report
stored in a project file and read back through the project's layout manager."""

import os
import sys
import tempfile

from PyQt5.QtCore import QRectF
from PyQt5.QtGui import QColor, QImage
from PyQt5.QtWidgets import QApplication

import velm  # noqa: F401  (before the application: it names Qt's runtime folder where the session has none)

app = QApplication(sys.argv[:1])

from velm._core import (VlmFeature, VlmGeometry, VlmLayout, VlmLayoutExporter, VlmLayoutItem,  # noqa: E402
                        VlmLayoutSize, VlmProject, VlmReport, VlmReportSectionFieldGroup,
                        VlmReportSectionLayout, VlmVectorLayer)


class Swatch(VlmLayoutItem):
    """Fills itself with the 'color' attribute of the report's current feature (grey without one)."""

    def type(self):
        return 65640 + 501

    def draw(self, context):
        feature = self.layout().reportContext().feature()
        index = feature.fieldNameIndex('color')
        color = QColor(feature.attribute(index)) if index >= 0 else QColor('#888888')
        painter = context.renderContext().painter()
        scale = context.renderContext().scaleFactor()
        painter.fillRect(QRectF(0, 0, self.rect().width() * scale, self.rect().height() * scale), color)


def page(project, name):
    layout = VlmLayout(project)
    layout.initializeDefaults()
    layout.setName(name)
    swatch = Swatch(layout)
    swatch.attemptResize(VlmLayoutSize(60, 60))
    layout.addLayoutItem(swatch)
    return layout


project = VlmProject()
places = VlmVectorLayer('Point?crs=epsg:4326&field=name:string&field=region:string&field=color:string',
                        'places', 'memory')
rows = [('Ash', 'north', '#cc3333'), ('Birch', 'south', '#3333cc'), ('Cedar', 'north', '#33cc33')]
features = []
for i, row in enumerate(rows):
    f = VlmFeature(places.fields())
    f.setAttributes(list(row))
    f.setGeometry(VlmGeometry.fromWkt('POINT(%d 50)' % i))
    features.append(f)
places.dataProvider().addFeatures(features)
project.addMapLayer(places)

report = VlmReport(project)
report.setName('Places')
report.setHeaderEnabled(True)
report.setHeader(page(project, 'cover'))

regions = VlmReportSectionFieldGroup()
regions.setLayer(places)
regions.setField('region')
regions.setBodyEnabled(False)          # no page of its own: only the places below it
report.appendChild(regions)

names = VlmReportSectionFieldGroup()
names.setLayer(places)
names.setField('name')
names.setBody(page(project, 'place'))
regions.appendChild(names)             # runs once per region, filtered to that region

closing = VlmReportSectionLayout()
closing.setBody(page(project, 'closing'))
report.appendChild(closing)

out = tempfile.mkdtemp(prefix='velm-report-')
settings = VlmLayoutExporter.ImageExportSettings()
settings.dpi = 25.4
result, error = VlmLayoutExporter.exportToImage(report, os.path.join(out, 'places'), 'png', settings)
assert result == VlmLayoutExporter.Success, error
files = sorted(f for f in os.listdir(out) if f.endswith('.png'))
for name in files:
    print(name, QImage(os.path.join(out, name)).pixelColor(30, 30).name())
assert len(files) == 5                 # cover, Ash, Cedar (north), Birch (south), closing

project.layoutManager().addLayout(report)
path = os.path.join(out, 'reports.vlm')
assert project.write(path)
again = VlmProject()
assert again.read(path)
stored = again.layoutManager().layoutByName('Places')
print(type(stored).__name__, [type(s).__name__ for s in stored.childSections()])
