"""Items that follow a layout map: a north arrow that turns with the map, a scale bar measured
on it, an attribute table listing only the places the map shows, an atlas whose map follows
each district, and a page exported to PNG with a world file and georeferenced for GDAL.

Run with the build tree on the path: scripts/run examples/layout_map_wiring.py
"""

import os
import tempfile

from PyQt5.QtCore import QRectF
from PyQt5.QtWidgets import QApplication

from velm._core import (VlmCoordinateReferenceSystem, VlmFeature, VlmFillSymbol, VlmGeometry,
                        VlmLayoutExporter, VlmLayoutFrame, VlmLayoutItemAttributeTable,
                        VlmLayoutItemMap, VlmLayoutItemPicture, VlmLayoutItemScaleBar,
                        VlmLayoutPoint, VlmLayoutSize, VlmPrintLayout, VlmProject, VlmRectangle,
                        VlmSingleSymbolRenderer, VlmUnitTypes, VlmVectorLayer)

ARROW = ('<svg xmlns="http://www.w3.org/2000/svg" width="40" height="60" viewBox="0 0 40 60">'
         '<polygon points="20,0 40,60 20,45 0,60" fill="#202020"/></svg>')


def main():
    app = QApplication([])
    out = tempfile.mkdtemp(prefix='velm-wiring-')
    project = VlmProject()
    project.setCrs(VlmCoordinateReferenceSystem('EPSG:3857'))

    districts = VlmVectorLayer('Polygon?crs=EPSG:3857&field=name:string', 'Districts', 'memory')
    places = VlmVectorLayer('Point?crs=EPSG:3857&field=name:string', 'Places', 'memory')
    for layer, rows in ((districts, [('North', 'POLYGON((0 3000, 2000 3000, 2000 5000, 0 5000, 0 3000))'),
                                     ('South', 'POLYGON((0 0, 3000 0, 3000 2000, 0 2000, 0 0))')]),
                        (places, [('Mill', 'POINT(500 4000)'), ('Bridge', 'POINT(2500 1000)'),
                                  ('Farm', 'POINT(1500 500)')])):
        features = []
        for name, wkt in rows:
            f = VlmFeature(layer.fields())
            f.setAttributes([name])
            f.setGeometry(VlmGeometry.fromWkt(wkt))
            features.append(f)
        layer.dataProvider().addFeatures(features)
    districts.setRenderer(VlmSingleSymbolRenderer(VlmFillSymbol.createSimple({'color': '170,210,150'})))
    project.addMapLayers([districts, places])

    layout = VlmPrintLayout(project)
    layout.initializeDefaults()
    layout.setName('Wiring')
    map_item = VlmLayoutItemMap(layout)
    map_item.attemptMove(VlmLayoutPoint(20, 20))
    map_item.attemptResize(VlmLayoutSize(150, 150))
    layout.addLayoutItem(map_item)
    map_item.zoomToExtent(VlmRectangle(-500, -500, 3500, 5500))
    map_item.setMapRotation(15)

    arrow_file = os.path.join(out, 'arrow.svg')
    with open(arrow_file, 'w') as f:
        f.write(ARROW)
    arrow = VlmLayoutItemPicture(layout)
    arrow.setPicturePath(arrow_file)
    arrow.attemptMove(VlmLayoutPoint(180, 20))
    arrow.attemptResize(VlmLayoutSize(15, 20))
    layout.addLayoutItem(arrow)
    arrow.setLinkedMap(map_item)
    print('north arrow turned by %.0f degrees' % arrow.pictureRotation())

    bar = VlmLayoutItemScaleBar(layout)
    layout.addLayoutItem(bar)
    bar.attemptMove(VlmLayoutPoint(20, 180))
    bar.setStyle('Single Box')
    bar.setLinkedMap(map_item)
    bar.applyDefaultSize(VlmUnitTypes.DistanceMeters)
    print('scale bar: %g m a segment at 1:%d' % (bar.unitsPerSegment(), round(map_item.scale())))

    table = VlmLayoutItemAttributeTable.create(layout)
    layout.addMultiFrame(table)
    frame = VlmLayoutFrame(layout, table)
    frame.attemptSetSceneRect(QRectF(180, 60, 90, 50))
    table.addFrame(frame)
    table.setVectorLayer(places)
    table.setMap(map_item)
    table.setDisplayOnlyVisibleFeatures(True)
    print('places on the map:', ', '.join(row[0] for row in table.contents()))
    map_item.zoomToExtent(VlmRectangle(0, 0, 3000, 2000))
    print('places after zooming south:', ', '.join(row[0] for row in table.contents()))

    exporter = VlmLayoutExporter(layout)
    settings = VlmLayoutExporter.ImageExportSettings()
    settings.dpi = 96
    settings.generateWorldFile = True
    page = os.path.join(out, 'page.png')
    assert exporter.exportToImage(page, settings) == VlmLayoutExporter.Success
    print('world file:', open(os.path.join(out, 'page.pgw')).read().split())
    print("georeferenced for GDAL:", exporter.georeferenceOutput(page, dpi=96))

    map_item.setMapRotation(0)
    map_item.setAtlasDriven(True)
    atlas = layout.atlas()
    atlas.setCoverageLayer(districts)
    atlas.setEnabled(True)
    atlas.setFilenameExpression("'district_' || name")
    result, error = VlmLayoutExporter.exportToImage(atlas, out, 'png', settings)
    print('atlas export:', result == VlmLayoutExporter.Success, sorted(n for n in os.listdir(out) if n.startswith('district_')))
    del app


if __name__ == '__main__':
    main()
