"""A layer cache that answers from memory and consults a cache index written in Python; a
virtual layer joining two layers by a spatial predicate, built directly and by the background
task; a layer style stored in the GeoPackage it draws and loaded back.

Run with the build tree on the path: scripts/run examples/layer_cache_and_virtual.py
"""

import os
import tempfile

from osgeo import ogr, osr

from velm._core import (VlmAbstractCacheIndex, VlmApplication, VlmFeature, VlmFeatureRequest,
                        VlmGeometry, VlmProject, VlmVectorLayer, VlmVectorLayerCache,
                        VlmVirtualLayerDefinition, VlmVirtualLayerTask)

ogr.UseExceptions()
TOWNS = [("Ash", 1200, 1, 1), ("Birch", 400, 5, 5), ("Cedar", 9000, 9, 9), ("Dale", 50, 2, 4)]


def write_gpkg(path):
    ds = ogr.GetDriverByName("GPKG").CreateDataSource(path)
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(4326)
    lyr = ds.CreateLayer("towns", srs, ogr.wkbPoint)
    lyr.CreateField(ogr.FieldDefn("name", ogr.OFTString))
    lyr.CreateField(ogr.FieldDefn("people", ogr.OFTInteger))
    for name, people, x, y in TOWNS:
        f = ogr.Feature(lyr.GetLayerDefn())
        f.SetField("name", name)
        f.SetField("people", people)
        f.SetGeometry(ogr.CreateGeometryFromWkt("POINT (%d %d)" % (x, y)))
        lyr.CreateFeature(f)
    ds = None


class CountingIndex(VlmAbstractCacheIndex):
    """Vouches for id requests once every feature went through the cache."""

    def __init__(self):
        super().__init__()
        self.complete = False

    def flushFeature(self, fid):
        self.complete = False

    def flush(self):
        self.complete = False

    def requestCompleted(self, featureRequest, fids):
        if featureRequest.filterType() == VlmFeatureRequest.FilterNone:
            self.complete = True

    def getCacheIterator(self, featureIterator, featureRequest):
        # True without an iterator of its own: the cache serves the request from memory
        return self.complete and featureRequest.filterType() == VlmFeatureRequest.FilterFids


def main():
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "towns.gpkg")
        write_gpkg(path)
        towns = VlmVectorLayer(path + "|layername=towns", "towns")
        print("towns valid:", towns.isValid(), "features:", towns.featureCount())

        # the cache: everything read once, then answered from memory
        cache = VlmVectorLayerCache(towns, 100)
        cache.addCacheIndex(CountingIndex())
        print("read through the cache:", [f["name"] for f in cache.getFeatures()])
        print("cached ids:", sorted(cache.cachedFeatureIds()), "full cache:", cache.hasFullCache())
        print("big towns from memory:", [f["name"] for f in cache.getFeatures('"people" > 1000')])
        print("ids 1 and 3, vouched for by the Python index:", [f["name"] for f in cache.getFeatures([1, 3])])

        # a zone layer and a virtual layer joining the towns to the zones that hold them
        zones = VlmVectorLayer("Polygon?crs=epsg:4326&field=zone:string", "zones", "memory")
        for name, wkt in [("west", "POLYGON((0 0,3 0,3 6,0 6,0 0))"), ("east", "POLYGON((4 4,10 4,10 10,4 10,4 4))")]:
            f = VlmFeature(zones.fields())
            f.setAttributes([name])
            f.setGeometry(VlmGeometry.fromWkt(wkt))
            zones.dataProvider().addFeatures([f])
        project = VlmProject.instance()
        project.addMapLayer(towns)
        project.addMapLayer(zones)
        definition = VlmVirtualLayerDefinition()
        definition.addSource("t", towns.id())
        definition.addSource("z", zones.id())
        definition.setQuery("SELECT t.name, t.people, z.zone, t.geometry FROM t "
                            "JOIN z ON st_within(t.geometry, z.geometry) ORDER BY t.name")
        print("virtual layer data source:", definition.toString()[:60], "...")
        joined = VlmVectorLayer(definition.toString(), "towns by zone", "virtual")
        print("joined:", [f.attributes() for f in joined.getFeatures()])

        broken = VlmVirtualLayerDefinition()
        broken.addSource("t", towns.id())
        broken.setQuery("SELECT name FROM t WHERE")
        bad = VlmVectorLayer(broken.toString(), "broken", "virtual")
        print("a broken query:", bad.isValid(), bad.error().summary())

        # the same layer built by the background task
        task = VlmVirtualLayerTask(definition)
        manager = VlmApplication.taskManager()
        manager.addTask(task)
        task.waitForFinished(10000)
        built = task.takeLayer()
        project.addMapLayer(built)
        print("built by the task:", built.isValid(), built.featureCount(), "features")

        # a style stored in the GeoPackage and loaded by another layer on the same table
        towns.setOpacity(0.6)
        towns.setMapTipTemplate("[% name %]: [% people %] people")
        print("saved style:", repr(towns.saveStyleToDatabase("half", "half opacity", True, "")))
        count, ids, names, descriptions, error = towns.listStylesInDatabase()
        print("stored styles:", count, names)
        again = VlmVectorLayer(path + "|layername=towns", "towns again")
        message, ok = again.loadDefaultStyle()
        print("loaded:", ok, "opacity", again.opacity(), "map tip", again.mapTipTemplate())
        project.removeAllMapLayers()


if __name__ == "__main__":
    main()
