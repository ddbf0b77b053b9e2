"""An order with a limit on 1 000 000 points of a GeoPackage, against OGR SQL and sqlite3.

The points (an integer id, a random real `value`, a text `name`) are written once by
osgeo.ogr into a cache folder ($VELM_BENCH_CACHE, else ~/.cache/velm-bench), and converted by
ogr2ogr into a shapefile beside it. Each side orders the layer by `value` and keeps the first
10: ours through a feature request (every attribute and the geometry, then one attribute and no
geometry), OGR through ExecuteSQL in its own SQL dialect (OGRSQL), sqlite3 (GeoPackage only)
through the same SELECT on the file. Every measurement runs in a child process of its own,
which reports its time and its peak memory (ru_maxrss, which includes each side's imports);
each figure is the median of 3 such runs, and the ten ids of every side must agree.
"""

import json
import os
import random
import resource
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
COUNT = 1_000_000
LIMIT = 10


def cache_dir():
    path = os.environ.get("VELM_BENCH_CACHE") or os.path.join(os.path.expanduser("~"), ".cache", "velm-bench")
    os.makedirs(path, exist_ok=True)
    return path


def points_file():
    path = os.path.join(cache_dir(), "points-1m.gpkg")
    if os.path.exists(path):
        return path
    from osgeo import ogr, osr
    ogr.UseExceptions()
    tmp = path + ".part"
    if os.path.exists(tmp):
        os.remove(tmp)
    ds = ogr.GetDriverByName("GPKG").CreateDataSource(tmp)
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(4326)
    lyr = ds.CreateLayer("points", srs, ogr.wkbPoint)
    lyr.CreateField(ogr.FieldDefn("id", ogr.OFTInteger))
    lyr.CreateField(ogr.FieldDefn("value", ogr.OFTReal))
    lyr.CreateField(ogr.FieldDefn("name", ogr.OFTString))
    rng = random.Random(7)
    defn = lyr.GetLayerDefn()
    lyr.StartTransaction()
    for i in range(COUNT):
        f = ogr.Feature(defn)
        f.SetField(0, i)
        f.SetField(1, rng.random() * 1000.0)
        f.SetField(2, "p%d" % i)
        f.SetGeometryDirectly(ogr.CreateGeometryFromWkt("POINT (%f %f)" % (rng.uniform(-180, 180), rng.uniform(-90, 90))))
        lyr.CreateFeature(f)
    lyr.CommitTransaction()
    ds = None
    os.replace(tmp, path)
    return path


def shapefile(gpkg):
    path = os.path.join(cache_dir(), "points-1m-shp", "points.shp")
    if not os.path.exists(path):
        import shutil
        folder = os.path.dirname(path)
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
        subprocess.run(["ogr2ogr", "-q", "-f", "ESRI Shapefile", path, gpkg, "points"], check=True)
    return path


def child(mode, path):
    start = time.perf_counter()
    if mode.startswith("ours"):
        from velm._core import VlmFeatureRequest, VlmVectorLayer
        layer = VlmVectorLayer(path, "points", "ogr")
        request = VlmFeatureRequest().addOrderBy("value").setLimit(LIMIT)
        if mode == "ours-one":
            request.setFlags(VlmFeatureRequest.NoGeometry).setSubsetOfAttributes(["value"], layer.fields())
        ids = [f.id() for f in layer.getFeatures(request)]
    elif mode == "ogrsql":
        from osgeo import ogr
        ds = ogr.Open(path)
        lyr = ds.ExecuteSQL("SELECT * FROM points ORDER BY value LIMIT %d" % LIMIT, dialect="OGRSQL")
        ids = [f.GetFID() for f in lyr]
        ds.ReleaseResultSet(lyr)
    elif mode == "ogrsql-one":
        from osgeo import ogr
        ds = ogr.Open(path)
        lyr = ds.ExecuteSQL("SELECT value FROM points ORDER BY value LIMIT %d" % LIMIT, dialect="OGRSQL")
        ids = [f.GetFID() for f in lyr]
        ds.ReleaseResultSet(lyr)
    else:
        import sqlite3
        con = sqlite3.connect(path)
        ids = [r[0] for r in con.execute("SELECT fid FROM points ORDER BY value LIMIT ?", (LIMIT,))]
        con.close()
    elapsed = time.perf_counter() - start
    peak_mb = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024.0
    print(json.dumps({"time": elapsed, "peak": peak_mb, "ids": ids}))


def run(mode, path):
    out = subprocess.run([sys.executable, os.path.abspath(__file__), "--child", mode, path],
                         check=True, capture_output=True, text=True).stdout
    return json.loads(out.strip().splitlines()[-1])


def measure(path, modes):
    runs = {m: [] for m in modes}
    for _ in range(3):
        for m in modes:
            runs[m].append(run(m, path))
    ids = {m: runs[m][0]["ids"] for m in modes}
    # a shapefile's ids count from 0, a GeoPackage's from 1
    assert all(v == ids[modes[1]] for v in ids.values()), ids
    return {m: (statistics.median(r["time"] for r in runs[m]), statistics.median(r["peak"] for r in runs[m])) for m in modes}


def main():
    gpkg = points_file()
    for fmt, path, modes in (("GeoPackage", gpkg, ["ours", "ogrsql", "ours-one", "ogrsql-one", "sqlite3"]),
                             ("shapefile", shapefile(gpkg), ["ours", "ogrsql", "ours-one", "ogrsql-one"])):
        med = measure(path, modes)
        for m in modes:
            print("%-10s %-11s time %7.3f s  peak %7.1f MB" % (fmt, m + ":", *med[m]), flush=True)
        for ours, peer in (("ours", "ogrsql"), ("ours-one", "ogrsql-one")):
            what = "all attributes and geometry" if ours == "ours" else "one attribute"
            print("%s, order by value limit %d, %s / OGR SQL: time ratio %.2f  memory ratio %.2f" % (
                fmt, LIMIT, what, med[ours][0] / med[peer][0], med[ours][1] / med[peer][1]), flush=True)
            if "sqlite3" in med:
                print("%s, the same / sqlite3: time ratio %.2f  memory ratio %.2f" % (
                    fmt, med[ours][0] / med["sqlite3"][0], med[ours][1] / med["sqlite3"][1]), flush=True)


if __name__ == "__main__":
    if len(sys.argv) == 4 and sys.argv[1] == "--child":
        child(sys.argv[2], sys.argv[3])
    else:
        main()
