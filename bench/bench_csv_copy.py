"""Copies of a CSV file with a WKT geometry column, against ogr2ogr and an earlier build.

ogr2ogr's CSV of the 3 231 us-atlas counties (GEOMETRY=AS_WKT, one of them POLYGON EMPTY),
read through the "ogr" provider and written to a new CSV file:

- own texts: every WKT text is its feature's own geometry, so the copy is the source's
  columns and rows, written once;
- one text kept: the same layer with one geometry changed in its edit buffer (the middle
  feature), so that its WKT text is another geometry and the copy keeps it in a WKT2 column
  (the rows before it are written again with that column).

The columns of each copy are printed: an earlier build may write the own texts' copy with a
WKT2 column too.

Each by the vector file writer (writeAsVectorFormat) and by the layer exporter; the peer is
gdal.VectorTranslate of the same file into CSV. Times are processor time of the whole process
(every thread), the median of the rounds.

Each build writes in a worker process of its own (this script run again). When
VELM_CSV_BASELINE_BUILD names a build of an earlier revision, a second worker writes with that
build, taking turns with this build's, and the ratio of this build to it is printed too.
"""

import json
import os
import statistics
import subprocess
import sys
import tempfile
import time

from osgeo import gdal

COUNTIES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "realdata", "data",
                        "counties-10m.json")
CASES = [("own texts", "writer"), ("own texts", "exporter"), ("one text kept", "writer"), ("one text kept", "exporter")]


def make_source(folder):
    path = os.path.join(folder, "counties.csv")
    gdal.VectorTranslate(path, COUNTIES, format="CSV", layers=["counties"], layerCreationOptions=["GEOMETRY=AS_WKT"])
    return path


def worker(source, folder):
    """Writes with the velm of this process on each request of stdin: [case, way] -> seconds."""
    from velm._core import VlmGeometry, VlmVectorFileWriter, VlmVectorLayer, VlmVectorLayerExporter
    layers = {}
    plain = VlmVectorLayer(source, "counties", "ogr")
    assert plain.isValid() and plain.featureCount() == 3231
    layers["own texts"] = plain
    moved = VlmVectorLayer(source, "moved", "ogr")
    moved.startEditing()
    middle = sorted(f.id() for f in moved.getFeatures())[1615]
    g = VlmGeometry(moved.getFeature(middle).geometry())
    g.translate(0.5, 0)
    assert moved.changeGeometry(middle, g)
    layers["one text kept"] = moved
    n = 0
    for line in sys.stdin:
        case, way = json.loads(line)
        layer = layers[case]
        n += 1
        out = os.path.join(folder, "%d-%d.csv" % (os.getpid(), n))
        start = time.process_time()
        if way == "writer":
            options = VlmVectorFileWriter.SaveVectorOptions()
            options.driverName = "CSV"
            error, message = VlmVectorFileWriter.writeAsVectorFormat(layer, out, options)[:2]
            ok = error == VlmVectorFileWriter.NoError
        else:
            error, message = VlmVectorLayerExporter.exportLayer(layer, out, "ogr", layer.crs())
            ok = error == VlmVectorLayerExporter.NoError
        elapsed = time.process_time() - start
        assert ok, message
        with open(out, encoding="utf-8") as f:
            header = f.readline().strip()
        size = os.path.getsize(out)
        os.remove(out)
        print(json.dumps([elapsed, size, header]), flush=True)


def peer(source, folder):
    out = os.path.join(folder, "peer.csv")
    start = time.process_time()
    gdal.VectorTranslate(out, source, format="CSV", layerCreationOptions=["GEOMETRY=AS_WKT"])
    elapsed = time.process_time() - start
    os.remove(out)
    return elapsed


def main(rounds=5):
    baseline = os.environ.get("VELM_CSV_BASELINE_BUILD")
    with tempfile.TemporaryDirectory() as tmp:
        source = make_source(tmp)
        builds = [("ours", None)] + ([("before", baseline)] if baseline else [])
        sides = []
        for side, build in builds:
            env = dict(os.environ, PYTHONPATH=os.path.join(build, "python")) if build else dict(os.environ)
            proc = subprocess.Popen([sys.executable, os.path.abspath(__file__), "--worker", source, tmp],
                                    stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, env=env)
            sides.append((side, proc))

        def measure_in(proc, case, way):
            proc.stdin.write(json.dumps([case, way]) + "\n")
            proc.stdin.flush()
            return json.loads(proc.stdout.readline())

        times = {}
        sizes = {}
        peer_times = []
        for _ in range(rounds):
            peer_times.append(peer(source, tmp))
            for case, way in CASES:
                for side, proc in sides:
                    t, size, header = measure_in(proc, case, way)
                    times.setdefault((side, case, way), []).append(t)
                    sizes[(side, case, way)] = (size, header)
        for _, proc in sides:
            proc.stdin.close()
            proc.wait()

        ogr2ogr = statistics.median(peer_times)
        print("ogr2ogr's CSV of the 3231 us-atlas counties (%.2f MB) copied to CSV; processor time, median of %d"
              % (os.path.getsize(source) / 1e6, rounds))
        print("  %-14s %-9s %-7s %9s %9s %11s %10s %12s  %s" % ("case", "way", "build", "ms", "MB", "vs ogr2ogr", "vs before",
                                                             "vs own texts", "columns"))
        print("  %-14s %-9s %-7s %9.0f %9s %11s %10s %12s" % ("own texts", "ogr2ogr", "-", ogr2ogr * 1000, "-", "1.00", "-", "-"))
        for case, way in CASES:
            for side, _ in sides:
                t = statistics.median(times[(side, case, way)])
                before = "%.2f" % (t / statistics.median(times[("before", case, way)])) if baseline else "-"
                own = t / statistics.median(times[(side, "own texts", way)])
                size, header = sizes[(side, case, way)]
                print("  %-14s %-9s %-7s %9.0f %9.2f %11.2f %10s %12.2f  %s" % (
                    case, way, side, t * 1000, size / 1e6, t / ogr2ogr, before, own, header), flush=True)


if __name__ == "__main__":
    if len(sys.argv) == 4 and sys.argv[1] == "--worker":
        worker(sys.argv[2], sys.argv[3])
    else:
        main()
