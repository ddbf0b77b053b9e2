"""A processing run into GeoJSON against ogr2ogr, in processor time (medians of the rounds):
100 000 points with three attributes, read from one GeoPackage by both.

- ours: a run of an algorithm that hands the source's features to its sink in one call
  (the loop stays in the library), into a .geojson destination: the vector file writer writes
  the file beside it, reads it back (the count of its features) and puts it in place;
- peer: the ogr2ogr program writing the same GeoPackage into GeoJSON (the processor time of
  the child process, its start included);
- and, for reference, gdal.VectorTranslate doing the same in this process.

The ratio ours/ogr2ogr is the one to keep within 1.25.
"""

import os
import resource
import shutil
import statistics
import subprocess
import tempfile
import time

from osgeo import gdal, ogr, osr

from velm._core import (VlmProcessingAlgorithm, VlmProcessingContext, VlmProcessingFeedback,
                        VlmProcessingParameterFeatureSink, VlmProcessingParameterFeatureSource, VlmVectorLayer)

N = 100000
ROUNDS = 7


class CopyAll(VlmProcessingAlgorithm):
    """Copies INPUT into OUTPUT through the sink's iterator overload."""

    def name(self):
        return 'copyall'

    def displayName(self):
        return 'Copy all'

    def createInstance(self):
        return CopyAll()

    def initAlgorithm(self, configuration={}):
        self.addParameter(VlmProcessingParameterFeatureSource('INPUT', 'Input'))
        self.addParameter(VlmProcessingParameterFeatureSink('OUTPUT', 'Output'))

    def processAlgorithm(self, parameters, context, feedback):
        source = self.parameterAsSource(parameters, 'INPUT', context)
        sink, dest = self.parameterAsSink(parameters, 'OUTPUT', context, source.fields(),
                                          source.wkbType(), source.sourceCrs())
        sink.addFeatures(iterator=source.getFeatures())
        del sink
        return {'OUTPUT': dest}


def make_source(path):
    ds = ogr.GetDriverByName('GPKG').CreateDataSource(path)
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(4326)
    layer = ds.CreateLayer('pts', srs, ogr.wkbPoint)
    layer.CreateField(ogr.FieldDefn('name', ogr.OFTString))
    layer.CreateField(ogr.FieldDefn('count', ogr.OFTInteger))
    layer.CreateField(ogr.FieldDefn('value', ogr.OFTReal))
    layer.StartTransaction()
    defn = layer.GetLayerDefn()
    for i in range(N):
        f = ogr.Feature(defn)
        f.SetField(0, 'name %d' % i)
        f.SetField(1, i)
        f.SetField(2, i * 0.5)
        f.SetGeometry(ogr.CreateGeometryFromWkt('POINT (%g %g)' % ((i % 1000) * 0.01, (i // 1000) * 0.01)))
        layer.CreateFeature(f)
    layer.CommitTransaction()
    ds = None


def cpu(fn):
    start = time.process_time()
    fn()
    return time.process_time() - start


def main():
    gdal.UseExceptions()
    folder = tempfile.mkdtemp()
    try:
        source = os.path.join(folder, 'pts.gpkg')
        make_source(source)
        layer = VlmVectorLayer(source, 'pts', 'ogr')
        assert layer.isValid() and layer.featureCount() == N
        ours_path = os.path.join(folder, 'ours.geojson')
        peer_path = os.path.join(folder, 'peer.geojson')
        program_path = os.path.join(folder, 'program.geojson')

        def ours():
            context = VlmProcessingContext()
            results, ok = CopyAll().create().run({'INPUT': layer, 'OUTPUT': ours_path}, context, VlmProcessingFeedback())
            assert ok and results['OUTPUT'] == ours_path, results

        def peer():
            gdal.VectorTranslate(peer_path, source, format='GeoJSON')

        def program():
            before = resource.getrusage(resource.RUSAGE_CHILDREN)
            subprocess.run(['ogr2ogr', '-f', 'GeoJSON', program_path, source], check=True)
            after = resource.getrusage(resource.RUSAGE_CHILDREN)
            return (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)

        ours()
        peer()
        written = ogr.Open(ours_path)
        assert written.GetLayer(0).GetFeatureCount() == N
        written = None
        t_ours, t_peer, t_program = [], [], []
        for _ in range(ROUNDS):
            for path in (ours_path, peer_path):
                os.remove(path)
            if os.path.exists(program_path):
                os.remove(program_path)
            t_ours.append(cpu(ours))
            t_program.append(program())
            t_peer.append(cpu(peer))
        m_ours, m_peer, m_program = (statistics.median(t) for t in (t_ours, t_peer, t_program))
        print('%-48s ours %7.3f s  ogr2ogr %7.3f s  ratio %.2f' % (
            'run of 100 000 points into GeoJSON (CPU):', m_ours, m_program, m_ours / m_program), flush=True)
        print('%-48s ours %7.3f s  VectorTranslate %7.3f s  ratio %.2f' % (
            'the same, against gdal.VectorTranslate:', m_ours, m_peer, m_ours / m_peer), flush=True)
    finally:
        shutil.rmtree(folder)


if __name__ == '__main__':
    main()
