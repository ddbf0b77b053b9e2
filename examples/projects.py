"""A project: memory layers with features, a relation between them, scoped entries, written
as a project file and as a zipped project, then read back into a new project with its
loading signals; map themes recorded from the layer tree and applied again; the layers
exported as a layer definition file and loaded again, with and without their layer tree.

Run with the build tree on the path: scripts/run examples/projects.py
"""

import os
import shutil
import tempfile

from velm._core import (VlmCoordinateReferenceSystem, VlmFeature, VlmGeometry, VlmLayerDefinition,
                        VlmMapThemeCollection, VlmPointXY, VlmProject, VlmReadWriteContext,
                        VlmRelation, VlmVectorLayer)

work = tempfile.mkdtemp(prefix='velm-projects-')

# two memory layers: towns, and the shops that refer to their town
towns = VlmVectorLayer('Point?crs=epsg:4326&field=id:integer&field=name:string', 'towns', 'memory')
shops = VlmVectorLayer('Point?crs=epsg:4326&field=shop:string&field=town:integer', 'shops', 'memory')
for tid, name, x in [(1, 'Ashford', 0.9), (2, 'Bexley', 0.1)]:
    f = VlmFeature(towns.fields())
    f.setAttributes([tid, name])
    f.setGeometry(VlmGeometry.fromPointXY(VlmPointXY(x, 51.2)))
    towns.dataProvider().addFeature(f)
for shop, town in [('bakery', 1), ('books', 1), ('tea', 2)]:
    f = VlmFeature(shops.fields())
    f.setAttributes([shop, town])
    shops.dataProvider().addFeature(f)

project = VlmProject()
project.setTitle('Towns and shops')
project.setCrs(VlmCoordinateReferenceSystem('EPSG:4326'))
project.addMapLayers([towns, shops])

relation = VlmRelation()
relation.setId('shops_of_town')
relation.setName('Shops of a town')
relation.setReferencingLayer(shops.id())
relation.setReferencedLayer(towns.id())
relation.addFieldPair('town', 'id')
project.relationManager().addRelation(relation)
# the manager keeps its own copy, which finds its layers in the manager's project
relation = project.relationManager().relation('shops_of_town')
print('relation valid:', relation.isValid())
for town in towns.getFeatures():
    names = [s['shop'] for s in relation.getRelatedFeatures(town)]
    print('  %s has %s' % (town['name'], ', '.join(names)))

# map themes: which layers the layer tree shows, and the named style each one uses
root = project.layerTreeRoot()
print('layer tree:', [node.name() for node in root.children()])
towns.setMinimumScale(5000)
towns.styleManager().addStyleFromLayer('overview')
towns.setMinimumScale(0)
towns.styleManager().addStyleFromLayer('detail')
towns.styleManager().setCurrentStyle('overview')
root.findLayer(shops).setItemVisibilityChecked(False)
themes = project.mapThemeCollection()
themes.mapThemesChanged.connect(lambda: print('  themes now:', themes.mapThemes()))
themes.insert('towns only', VlmMapThemeCollection.createThemeFromCurrentState(root, None))
towns.styleManager().setCurrentStyle('detail')
root.findLayer(shops).setItemVisibilityChecked(True)
themes.insert('everything', VlmMapThemeCollection.createThemeFromCurrentState(root, None))
themes.applyTheme('towns only', root, None)
print('after "towns only": visible', [l.name() for l in themes.masterVisibleLayers()],
      '| towns style:', towns.styleManager().currentStyle())

project.writeEntry('Example', '/runs', 1)
project.writeEntry('Example', '/tags', ['demo', 'towns'])

for name in ('towns and shops.vlm', 'towns and shops.vlk'):
    path = os.path.join(work, name)
    print('written %s:' % name, project.write(path), '- dirty afterwards:', project.isDirty())

    reread = VlmProject()
    reread.layerLoaded.connect(lambda i, n: print('  loaded layer %d of %d' % (i, n)))
    if not reread.read(path):
        raise SystemExit(reread.error())
    print('  title:', reread.title(), '| zipped:', reread.isZipped())
    print('  layers:', sorted(layer.name() for layer in reread.mapLayers().values()))
    print('  entries:', reread.readNumEntry('Example', '/runs'), reread.readListEntry('Example', '/tags'))
    print('  themes:', reread.mapThemeCollection().mapThemes(),
          '| "towns only" shows', [l.name() for l in reread.mapThemeCollection().mapThemeVisibleLayers('towns only')])
    kept = reread.relationManager().relation('shops_of_town')
    print('  relation read back:', kept.name(), kept.fieldPairs(), 'valid:', kept.isValid())

# a broken file is refused and leaves the project as it was
broken = os.path.join(work, 'broken.vlm')
with open(broken, 'w') as f:
    f.write('<velm version="0.1.0"><projectlayers>')
print('broken file read:', project.read(broken), '-', project.error())
print('the project still has', project.count(), 'layers')

# layers exported as a layer definition and loaded again, in the order of their dependencies
definition = VlmLayerDefinition.exportLayerDefinitionLayers([shops, towns], VlmReadWriteContext())
vyl = os.path.join(work, 'towns.vyl')
with open(vyl, 'w', encoding='utf-8') as f:
    f.write(definition.toString())
loaded = VlmLayerDefinition.loadLayerDefinitionLayers(vyl)
other = VlmProject()
other.addMapLayers(loaded)
print('layer definition loaded:', [layer.name() for layer in loaded])

# the layer tree form: a group of the tree with its layers, loaded under a group of another project
group = root.addGroup('commerce')
group.addChildNode(root.findLayer(shops).clone())
root.removeChildNode(root.findLayer(shops))
tree_vyl = os.path.join(work, 'commerce.vyl')
print('group exported:', VlmLayerDefinition.exportLayerDefinition(tree_vyl, [group]))
third = VlmProject()
ok, error = VlmLayerDefinition.loadLayerDefinition(tree_vyl, third, third.layerTreeRoot())
print('group loaded:', ok, [(n.name(), [c.name() for c in n.children()]) for n in third.layerTreeRoot().children()])

shutil.rmtree(work)
