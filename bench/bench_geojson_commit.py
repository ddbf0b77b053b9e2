"""What an all-or-nothing GeoJSON commit costs, against OGR's own edit of the same file, measured
in the same run.

OGR writes a GeoJSON file whole when a dataset opened for update is closed: a process killed or a
disk filling up in the middle leaves part of the file. A VlmVectorLayer commit copies the file into
a staging folder, lets OGR write the copy, checks that every write reached the disk and that the
copy reads back, then renames it over the file. This benchmark commits one value change, and 1 000
value changes, to a GeoJSON file of 50 000 points (about 7 MB, three fields) through an edit
session, against the same changes made with osgeo.ogr (open for update, SetFeature, close).
VELM_BENCH_GEOJSON_FEATURES sets another size.
"""

import os
import tempfile

# the same file, edits, peer and report as the shapefile's benchmark
from bench_shapefile_commit import compare_commits, make

N = int(os.environ.get('VELM_BENCH_GEOJSON_FEATURES', '50000'))


def main():
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, 'pts.geojson')
        make(path, 'GeoJSON', N)
        compare_commits(path, N, (1, 1000), repeat=5)


if __name__ == '__main__':
    main()
