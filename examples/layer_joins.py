"""Joins between vector layers: cities joined to a table of countries by code, an expression
field and field configuration, an edit of a joined field that reaches the countries table,
data-defined values kept in the project's auxiliary storage, and the project written and read
back with its joins.

Run with the build tree on the path: scripts/run examples/layer_joins.py
"""

import os
import tempfile

from PyQt5.QtCore import QVariant

from velm._core import (VlmDefaultValue, VlmFeature, VlmField, VlmFieldConstraints, VlmGeometry, VlmPointXY,
                        VlmProject, VlmPropertyDefinition, VlmVectorLayer, VlmVectorLayerJoinInfo,
                        VlmVectorLayerUtils)

folder = tempfile.mkdtemp(prefix="velm-joins-")
project = VlmProject()

cities = VlmVectorLayer("Point?crs=EPSG:4326&field=id:integer&field=name:string&field=country:string",
                        "cities", "memory")
countries = VlmVectorLayer("None?field=code:string&field=country_name:string&field=population:integer",
                           "countries", "memory")
for code, name, population in [("FR", "France", 68), ("IT", "Italy", 59)]:
    f = VlmFeature(countries.fields())
    f.setAttributes([code, name, population])
    countries.dataProvider().addFeature(f)
for i, (name, code, x, y) in enumerate([("Paris", "FR", 2.35, 48.86), ("Lyon", "FR", 4.84, 45.76),
                                         ("Rome", "IT", 12.5, 41.9), ("Bern", "CH", 7.45, 46.95)]):
    f = VlmFeature(cities.fields())
    f.setAttributes([i + 1, name, code])
    f.setGeometry(VlmGeometry.fromPointXY(VlmPointXY(x, y)))
    cities.dataProvider().addFeature(f)
project.addMapLayers([cities, countries])

# the join: cities.country = countries.code, fields prefixed "c_", edits allowed
join = VlmVectorLayerJoinInfo()
join.setJoinLayer(countries)
join.setTargetFieldName("country")
join.setJoinFieldName("code")
join.setPrefix("c_")
join.setEditable(True)
join.setUpsertOnEdit(True)
print("join added:", cities.addJoin(join))
cities.addExpressionField('upper("name") || \' (\' || coalesce("c_country_name", \'?\') || \')\'',
                          VlmField("label", QVariant.String))
cities.setFieldAlias(1, "City")
cities.setFieldConstraint(0, VlmFieldConstraints.ConstraintUnique)
cities.setDefaultValueDefinition(2, VlmDefaultValue("'FR'"))
print("fields:", cities.fields().names())
for f in cities.getFeatures():
    print("  ", f["name"], f["c_population"], f["label"])

# a new city gets the default country and a unique id; an edit of a joined field
cities.startEditing()
new = VlmVectorLayerUtils.createFeature(cities, VlmGeometry.fromPointXY(VlmPointXY(5.37, 43.3)),
                                        {1: "Marseille"})
print("new city:", new["id"], new["country"])
cities.addFeature(new)
bern = [f for f in cities.getFeatures() if f["name"] == "Bern"][0]
cities.changeAttributeValue(bern.id(), cities.fields().lookupField("c_country_name"), "Switzerland")
print("countries now:", sorted(f["country_name"] for f in countries.getFeatures()))

# a data-defined label position kept in the auxiliary storage beside the project
storage = project.auxiliaryStorage()
auxiliary = storage.createAuxiliaryLayer(cities.fields().field("id"), cities)
cities.setAuxiliaryLayer(auxiliary)
position = VlmPropertyDefinition("positionx", VlmPropertyDefinition.DataTypeNumeric, "Label X", "", "labeling")
auxiliary.addAuxiliaryField(position)
index = cities.fields().lookupField(auxiliary.nameFromProperty(position, True))
cities.changeAttributeValue(bern.id(), index, 7.5)
cities.commitChanges()

path = os.path.join(folder, "cities.vlm")
print("project written:", project.write(path), sorted(os.listdir(folder)))
reader = VlmProject()
reader.read(path)
loaded = [layer for layer in reader.mapLayers().values() if layer.name() == "cities"][0]
joined_names = [reader.mapLayer(j.joinLayerId()).name() if reader.mapLayer(j.joinLayerId()) else j.joinLayerId()
                for j in loaded.vectorJoins()]
print("read back: joins to", joined_names, "fields", loaded.fields().names())
