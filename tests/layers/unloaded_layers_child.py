"""Child of test_project_unloaded_layers: each step in a fresh process.

    unloaded_layers_child.py build FOLDER   makes FOLDER/project.vlm over FOLDER/data/*.gpkg
    unloaded_layers_child.py resave FOLDER  reads the project and writes it again
    unloaded_layers_child.py report FOLDER [NAME]  reads the project (or FOLDER/NAME) and prints
                                            what refers to "towns"

Each step prints one JSON object on its last line.
"""

import json
import sys

from PyQt5.QtWidgets import QApplication

app = QApplication([b'velm-unloaded-layers'])

from velm._core import (VlmCategorizedSymbolRenderer, VlmLayoutFrame, VlmLayoutItemAttributeTable,
                        VlmLayoutItemMap, VlmMapThemeCollection, VlmMarkerSymbol, VlmPrintLayout,
                        VlmProject, VlmRelation, VlmRendererCategory, VlmVectorLayer,
                        VlmVectorLayerJoinInfo)

step, folder = sys.argv[1], sys.argv[2]
path = folder + '/' + (sys.argv[3] if len(sys.argv) > 3 else 'project.vlm')


def build():
    project = VlmProject()
    towns = VlmVectorLayer(folder + '/data/towns.gpkg|layername=towns', 'towns', 'ogr')
    regions = VlmVectorLayer(folder + '/data/regions.gpkg|layername=regions', 'regions', 'ogr')
    assert towns.isValid() and regions.isValid()
    categories = [VlmRendererCategory(name, VlmMarkerSymbol.createSimple({'color': color}), name)
                  for name, color in [('Ash', '255,0,0,255'), ('Elm', '0,0,255,255')]]
    towns.setRenderer(VlmCategorizedSymbolRenderer('name', categories))
    project.addMapLayers([towns, regions])
    # regions joins the towns' names by code
    info = VlmVectorLayerJoinInfo()
    info.setJoinLayer(towns)
    info.setTargetFieldName('code')
    info.setJoinFieldName('code')
    assert regions.addJoin(info)
    relation = VlmRelation()
    relation.setId('towns_in_regions')
    relation.setName('towns in regions')
    relation.setReferencingLayer(towns.id())
    relation.setReferencedLayer(regions.id())
    relation.addFieldPair('code', 'code')
    project.relationManager().addRelation(relation)
    assert project.relationManager().relation('towns_in_regions').isValid()
    themes = project.mapThemeCollection()
    themes.insert('towns only', VlmMapThemeCollection.createThemeFromCurrentState(project.layerTreeRoot(), None))
    project.setNonIdentifiableLayers(layerIds=[towns.id()])
    root = project.layerTreeRoot()
    root.setCustomLayerOrder([regions, towns])
    root.setHasCustomLayerOrder(True)

    layout = VlmPrintLayout(project)
    layout.initializeDefaults()
    layout.setName('atlas')
    map_item = VlmLayoutItemMap(layout)
    layout.addLayoutItem(map_item)
    map_item.setKeepLayerSet(True)
    map_item.setLayers([regions, towns])
    atlas = layout.atlas()
    atlas.setCoverageLayer(towns)
    atlas.setEnabled(True)
    table = VlmLayoutItemAttributeTable.create(layout)
    layout.addMultiFrame(table)
    table.addFrame(VlmLayoutFrame(layout, table))
    table.setVectorLayer(towns)
    assert project.layoutManager().addLayout(layout)
    assert project.write(path), project.error()
    return {'towns': towns.id(), 'regions': regions.id()}


def resave():
    project = VlmProject()
    ok = project.read(path)
    result = {'read': ok, 'error': project.error(), 'layers': sorted(l.name() for l in project.mapLayers().values())}
    result['written'] = project.write()
    result['write_error'] = project.error()
    # and a copy in another folder: the kept layer's paths follow the new place
    result['copied'] = project.write(folder + '/copies/copy.vlm')
    return result


def report():
    project = VlmProject()
    ok = project.read(path)
    towns = project.mapLayersByName('towns')
    towns = towns[0] if towns else None
    regions = project.mapLayersByName('regions')[0]
    tid = towns.id() if towns else None
    renderer = towns.renderer() if towns else None
    layout = project.layoutManager().layoutByName('atlas')
    map_item = [i for i in layout.items() if isinstance(i, VlmLayoutItemMap)][0]
    table = [m for m in layout.multiFrames() if isinstance(m, VlmLayoutItemAttributeTable)][0]
    node = project.layerTreeRoot().findLayer(tid) if tid else None
    relation = project.relationManager().relation('towns_in_regions')
    joins = regions.vectorJoins()
    return {
        'read': ok, 'error': project.error(), 'towns': tid,
        'style': [c.value() for c in renderer.categories()] if renderer and renderer.type() == 'categorizedSymbol' else None,
        'tree node': bool(node and node.layer() is towns),
        'theme': tid in project.mapThemeCollection().mapThemeVisibleLayerIds('towns only'),
        'map layer list': [l.name() for l in map_item.layers()],
        'atlas coverage': layout.atlas().coverageLayer() is towns if towns else False,
        'relation': relation.isValid(),
        'join': bool(joins and joins[0].joinLayer() is towns),
        'layout table': (table.vectorLayer() is towns, [c.attribute() for c in table.columns()]) if towns else None,
        'layer list': project.nonIdentifiableLayers() == [tid],
        'layer order': [l.name() for l in project.layerTreeRoot().customLayerOrder()],
        'snapping': sorted(l.name() for l in project.snappingConfig().individualLayerSettings()),
    }


print(json.dumps({'build': build, 'resave': resave, 'report': report}[step]()))
