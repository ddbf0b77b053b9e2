"""Geometry editing on a vector layer: a parcel split in two along a line, a courtyard cut as
a ring, vertices moved inside one undoable edit command, and features added through vector
layer tools written in Python and rolled back by the tracked tools.

Run with the build tree on the path: scripts/run examples/layer_editing.py
"""

from velm._core import (VlmFeature, VlmGeometry, VlmPointXY, VlmTrackedVectorLayerTools,
                        VlmVectorLayer, VlmVectorLayerTools)


class AddWithDefaults(VlmVectorLayerTools):
    """Tools the library calls: they add a feature with the given defaults, without a form."""

    def addFeature(self, layer, defaultValues={}, defaultGeometry=VlmGeometry()):
        f = VlmFeature(layer.fields())
        f.setAttributes([defaultValues.get(0, "new")])
        f.setGeometry(defaultGeometry)
        return layer.addFeature(f), f

    def startEditing(self, layer):
        return layer.startEditing()

    def stopEditing(self, layer, allowCancel=True):
        return layer.commitChanges()

    def saveEdits(self, layer):
        return layer.commitChanges()


def xy(*pts):
    return [VlmPointXY(x, y) for x, y in pts]


def show(layer, title):
    print(title)
    for f in layer.getFeatures():
        print("  %s %-8s %s" % (f.id(), f["name"], f.geometry().asWkt()))


def main():
    layer = VlmVectorLayer("polygon?crs=epsg:3857&field=name:string", "parcels", "memory")
    parcel = VlmFeature(layer.fields())
    parcel.setAttributes(["farm"])
    parcel.setGeometry(VlmGeometry.fromWkt("Polygon ((0 0, 100 0, 100 60, 0 60, 0 0))"))
    layer.dataProvider().addFeature(parcel)

    layer.startEditing()
    print("split:", layer.splitFeatures(xy((50, -10), (50, 70))) == VlmGeometry.Success)
    result, fid = layer.addRing(xy((10, 10), (30, 10), (30, 30), (10, 30), (10, 10)))
    print("ring:", result == VlmGeometry.Success, "- added to feature", fid)
    show(layer, "after the split and the ring:")

    layer.beginEditCommand("Move the east parcel")
    east = max(layer.getFeatures(), key=lambda f: f.geometry().boundingBox().xMaximum())
    layer.translateFeature(east.id(), 5, 0)
    layer.moveVertex(105.0, 70.0, east.id(), 2)
    layer.endEditCommand()
    show(layer, "after the edit command '%s':" % layer.undoStack().undoText())
    layer.undoStack().undo()
    show(layer, "after undo:")

    tools = AddWithDefaults()
    tracked = VlmTrackedVectorLayerTools()
    tracked.setVectorLayerTools(tools)
    added = VlmFeature()
    tracked.addFeature(layer, {0: "shed"}, VlmGeometry.fromWkt("Polygon ((60 40, 70 40, 70 50, 60 40))"), added)
    print("added through the tools:", added["name"], "- features now:", layer.featureCount())
    tracked.rollback()
    print("after the tracked rollback:", layer.featureCount(), "features")

    print("commit:", layer.commitChanges())


if __name__ == "__main__":
    main()
