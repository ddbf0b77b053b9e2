"""Opening a large GeoJSON file and its first edit, against osgeo.ogr.

The file is the world's seas at 1:10m (one multipolygon of about 1.8 million vertices, about
36 MB as GeoJSON; bench/heavydata.py says where it comes from and what stands in for it without
the registry), written once as GeoJSON into the cache folder. GDAL's GeoJSON driver parses the
whole file at every opening. Each side, in a child process of its own:
- open: ours opens the layer and counts its features; osgeo.ogr opens the file and counts them;
- edit: ours opens the layer, starts editing and adds a small polygon without committing;
  osgeo.ogr opens the file for update (what its edit needs) and adds the polygon in memory.
Each child reports its processor time and its peak memory (ru_maxrss, imports included); each
figure is the median of 3 runs.
"""

import json
import os
import resource
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def seas_geojson():
    """The seas as the npm package holds them (one GeoJSON geometry collection), or the stand-in
    of bench/heavydata.py written as GeoJSON with the same 5 decimals."""
    import heavydata
    real = heavydata._npm_member(heavydata.SEAS_PACKAGE, "map.geo.json")
    if real:
        return real, "world's seas 1:10m"
    from osgeo import gdal
    gdal.UseExceptions()
    gpkg, layer, what = heavydata.seas()
    path = os.path.join(heavydata.cache_dir(), "fractal-seas.geojson")
    if not os.path.exists(path):
        gdal.VectorTranslate(path + ".part", gpkg, format="GeoJSON", layers=[layer],
                             layerCreationOptions=["COORDINATE_PRECISION=5"])
        os.replace(path + ".part", path)
    return path, what


def child(mode, path):
    start = time.process_time()
    if mode.startswith("ours"):
        from velm._core import VlmFeature, VlmGeometry, VlmVectorLayer
        layer = VlmVectorLayer(path, "seas", "ogr")
        assert layer.isValid() and layer.featureCount() == 1
        if mode == "ours-edit":
            assert layer.startEditing()
            f = VlmFeature(layer.fields())
            f.setGeometry(VlmGeometry.fromWkt("MULTIPOLYGON (((0 0, 1 0, 1 1, 0 0)))"))
            assert layer.addFeature(f)
    else:
        from osgeo import ogr
        ogr.UseExceptions()
        ds = ogr.Open(path, 1 if mode == "ogr-edit" else 0)
        lyr = ds.GetLayer(0)
        assert lyr.GetFeatureCount() == 1
        if mode == "ogr-edit":
            f = ogr.Feature(lyr.GetLayerDefn())
            f.SetGeometry(ogr.CreateGeometryFromWkt("MULTIPOLYGON (((0 0, 1 0, 1 1, 0 0)))"))
            lyr.CreateFeature(f)
    elapsed = time.process_time() - start
    peak_mb = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024.0
    print(json.dumps({"time": elapsed, "peak": peak_mb}), flush=True)
    # leave without closing anything: neither edit is written to the file
    os._exit(0)


def run(mode, path):
    out = subprocess.run([sys.executable, os.path.abspath(__file__), "--child", mode, path],
                         check=True, capture_output=True, text=True).stdout
    return json.loads(out.strip().splitlines()[-1])


def main():
    path, what = seas_geojson()
    print("%s: %s, %.1f MB" % (what, os.path.basename(path), os.path.getsize(path) / 1e6), flush=True)
    modes = ["ours-open", "ogr-open", "ours-edit", "ogr-edit"]
    runs = {m: [] for m in modes}
    for _ in range(3):
        for m in modes:
            runs[m].append(run(m, path))
    med = {m: (statistics.median(r["time"] for r in runs[m]), statistics.median(r["peak"] for r in runs[m])) for m in modes}
    for step in ("open", "edit"):
        (t_ours, p_ours), (t_ogr, p_ogr) = med["ours-" + step], med["ogr-" + step]
        print("%-6s ours %6.2f s %7.1f MB   osgeo.ogr %6.2f s %7.1f MB   ratio time %.2f memory %.2f" % (
            step + ":", t_ours, p_ours, t_ogr, p_ogr, t_ours / t_ogr, p_ours / p_ogr), flush=True)


if __name__ == "__main__":
    if len(sys.argv) > 1 and sys.argv[1] == "--child":
        child(sys.argv[2], sys.argv[3])
    else:
        main()
