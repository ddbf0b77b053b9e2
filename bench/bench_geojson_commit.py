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

from benchlib import median_times
# the same file, edits and peer as the shapefile's benchmark
from bench_shapefile_commit import make, ours, peer

N = int(os.environ.get('VELM_BENCH_GEOJSON_FEATURES', '50000'))


def main():
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, 'pts.geojson')
        make(path, 'GeoJSON', N)
        size = os.path.getsize(path)
        for count in (1, 1000):
            ns = dict(globals(), path=path, count=count)
            t_ours, t_peer = median_times(['ours(path, count)', 'peer(path, count)'], ns, number=1, repeat=5)
            print('%-58s ours %8.3f s  ogr %8.3f s  ratio %.2f' % (
                'commit %d value change(s), %d points (%.0f MB):' % (count, N, size / 1e6), t_ours, t_peer, t_ours / t_peer),
                flush=True)


if __name__ == '__main__':
    main()
