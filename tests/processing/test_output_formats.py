"""Processing outputs in formats whose GDAL driver has fields of its own (KML's Name and
description, GPX's, DXF's, DGN's): every field goes to the OGR field of its name, as ogr2ogr
writes it, and a field the driver cannot take fails the run with the driver's reason. A
FlatGeobuf output, which GDAL writes without the features that have a null or empty geometry,
refuses them and the run fails. Every file is read back with osgeo.ogr."""

import os
import shutil
import tempfile

import pytest
from osgeo import gdal, ogr, osr
from PyQt5.QtCore import QVariant

from velm._core import (VlmCoordinateReferenceSystem, VlmFeature, VlmField, VlmFields, VlmGeometry,
                        VlmProcessingAlgorithm, VlmProcessingContext,
                        VlmProcessingOutputLayerDefinition,
                        VlmProcessingParameterFeatureSink, VlmVectorLayer, VlmWkbTypes)

from procutil import Copy, Feedback

DATA = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, 'realdata', 'data')
COUNTIES = os.path.join(DATA, 'counties-10m.json')
STATES = os.path.join(DATA, 'states-10m.json')

OGR_TYPES = {QVariant.Double: ogr.OFTReal, QVariant.String: ogr.OFTString, QVariant.Int: ogr.OFTInteger}

# format: (OGR driver, extension, fields (name, type), the row's values, its geometry)
OWN_FIELDS = {
    # the row, and a field named as the driver's own Name (OGR field names ignore case)
    'KML': ('KML', 'kml', [('area', QVariant.Double), ('label', QVariant.String), ('code', QVariant.String),
                           ('pop', QVariant.Int)], [0.5, 'Ashe', '37009', 1091], 'POINT (-81.5 36.4)'),
    'KML NAME': ('KML', 'kml', [('area', QVariant.Double), ('NAME', QVariant.String), ('pop', QVariant.Int)],
                 [0.5, 'Ashe', 1091], 'POINT (-81.5 36.4)'),
    'GPX': ('GPX', 'gpx', [('desc', QVariant.String), ('name', QVariant.String), ('ele', QVariant.Double)],
            ['37009', 'Ashe', 812.5], 'POINT (-81.5 36.4)'),
    'DXF': ('DXF', 'dxf', [('Linetype', QVariant.String), ('Layer', QVariant.String)],
            ['CONTINUOUS', 'counties'], 'LINESTRING (0 0, 1 1)'),
    'DGN': ('DGN', 'dgn', [('Text', QVariant.String), ('Level', QVariant.Int)], ['Ashe', 3], 'POINT (1 2)'),
}


class WriteRows(VlmProcessingAlgorithm):
    """Writes the rows of `rows` ((values, WKT or None)) with the fields of `fields` into OUTPUT."""
    fields = []
    rows = []
    wkb_type = VlmWkbTypes.Point

    def name(self):
        return 'writerows'

    def displayName(self):
        return 'Write rows'

    def createInstance(self):
        alg = WriteRows()
        alg.fields, alg.rows, alg.wkb_type = self.fields, self.rows, self.wkb_type
        return alg

    def initAlgorithm(self, configuration={}):
        self.addParameter(VlmProcessingParameterFeatureSink('OUTPUT', 'Written'))

    def processAlgorithm(self, parameters, context, feedback):
        fields = VlmFields()
        for name, type_ in self.fields:
            fields.append(VlmField(name, type_))
        sink, dest = self.parameterAsSink(parameters, 'OUTPUT', context, fields, self.wkb_type,
                                          VlmCoordinateReferenceSystem('EPSG:4326'))
        for values, wkt in self.rows:
            f = VlmFeature(fields)
            f.setAttributes(values)
            if wkt is not None:
                f.setGeometry(VlmGeometry.fromWkt(wkt))
            sink.addFeature(f)
        del sink
        return {'OUTPUT': dest}


def write_rows(path, driver, fields, rows, wkb_type=VlmWkbTypes.Point, by_extension=False):
    alg = WriteRows()
    alg.fields, alg.rows, alg.wkb_type = fields, rows, wkb_type
    output = path
    if not by_extension:
        output = VlmProcessingOutputLayerDefinition(path)
        output.createOptions = {'driverName': driver}
    feedback = Feedback()
    context = VlmProcessingContext()
    results, ok = alg.create().run({'OUTPUT': output}, context, feedback)
    return results, ok, feedback


def ogr2ogr_of(path, driver, fields, values, wkt):
    """What GDAL itself (gdal.VectorTranslate) writes of the row into the format."""
    src = gdal.GetDriverByName('Memory').Create('', 0, 0, 0, gdal.GDT_Unknown)
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(4326)
    geometry = ogr.CreateGeometryFromWkt(wkt)
    layer = src.CreateLayer('rows', srs, geometry.GetGeometryType())
    for name, type_ in fields:
        layer.CreateField(ogr.FieldDefn(name, OGR_TYPES[type_]))
    f = ogr.Feature(layer.GetLayerDefn())
    for (name, _), v in zip(fields, values):
        f.SetField(name, v)
    f.SetGeometry(geometry)
    layer.CreateFeature(f)
    gdal.VectorTranslate(path, src, format=driver)
    return path


def read_rows(path, names):
    """[({name: value read by osgeo.ogr under that name}, ISO WKT)] of the first layer."""
    ds = ogr.Open(path)
    layer = ds.GetLayer(0)
    rows = []
    for f in layer:
        g = f.GetGeometryRef()
        rows.append(({n: f.GetField(n) for n in names}, g.ExportToIsoWkt() if g is not None else None))
    return rows


def writable_vector_drivers():
    for i in range(ogr.GetDriverCount()):
        d = ogr.GetDriver(i)
        md = d.GetMetadata() or {}
        if md.get('DCAP_VECTOR') == 'YES' and md.get('DCAP_CREATE') == 'YES':
            yield d, (md.get('DMD_EXTENSION') or md.get('DMD_EXTENSIONS') or 'dat').split(' ')[0]


def test_the_drivers_with_fields_of_their_own_are_those_of_the_table():
    # every writable format GDAL has here, tried: which make fields with a new layer
    found = set()
    folder = tempfile.mkdtemp()
    # OGR's exceptions off while trying them (another test module may have turned them on): a
    # driver that fails answers None
    exceptions = ogr.GetUseExceptions()
    ogr.DontUseExceptions()
    gdal.PushErrorHandler('CPLQuietErrorHandler')
    try:
        for driver, extension in writable_vector_drivers():
            path = os.path.join(folder, '%s.%s' % (driver.GetName().replace(' ', '_'), extension))
            srs = osr.SpatialReference()
            srs.ImportFromEPSG(4326)
            ds = driver.CreateDataSource(path)
            # None: a database, or a format that needs more than a file name
            layer = ds.CreateLayer('o', srs, ogr.wkbPoint) if ds is not None else None
            if layer is not None and layer.GetLayerDefn().GetFieldCount() > 0:
                found.add(driver.GetName())
            layer = ds = None
    finally:
        gdal.PopErrorHandler()
        if exceptions:
            ogr.UseExceptions()
        shutil.rmtree(folder, ignore_errors=True)
    assert found == {driver for driver, *_ in OWN_FIELDS.values()}


@pytest.mark.parametrize('case', list(OWN_FIELDS))
def test_fields_go_to_the_field_of_their_name(tmp_path, case):
    driver, extension, fields, values, wkt = OWN_FIELDS[case]
    names = [n for n, _ in fields]
    path = str(tmp_path / ('out.' + extension))
    wkb_type = VlmGeometry.fromWkt(wkt).wkbType()
    results, ok, feedback = write_rows(path, driver, fields, [(values, wkt)], wkb_type, by_extension=driver == 'KML')
    assert ok and feedback.errors == [] and results == {'OUTPUT': path}
    written = read_rows(path, names)
    # what ogr2ogr writes of the same row
    reference = read_rows(ogr2ogr_of(str(tmp_path / ('gdal.' + extension)), driver, fields, values, wkt), names)
    assert written == reference
    assert len(written) == 1
    if case == 'KML':
        assert written[0][0] == {'area': 0.5, 'label': 'Ashe', 'code': '37009', 'pop': 1091}
        ds = ogr.Open(path)
        f = ds.GetLayer(0).GetNextFeature()
        assert f.GetField('Name') is None and f.GetField('description') is None
    elif case != 'DXF':  # DXF keeps a line type only where the file declares it
        assert written[0][0] == dict(zip(names, values))


@pytest.mark.parametrize('driver, extension, own, reason', [
    ('GPX', 'gpx', 'name', "Field of name 'area' is not supported in GPX schema"),
    ('DXF', 'dxf', 'Layer', "DXF layer does not support arbitrary field creation"),
    ('DGN', 'dgn', 'Text', "CreateField() not supported by this layer"),
])
def test_a_field_the_driver_cannot_take_fails_the_run(tmp_path, driver, extension, own, reason):
    # the driver's own field is taken, the other one fails the run before anything is written
    path = str(tmp_path / ('out.' + extension))
    fields = [(own, QVariant.String), ('area', QVariant.Double)]
    results, ok, feedback = write_rows(path, driver, fields, [(['Ashe', 0.5], 'POINT (1 2)')])
    assert not ok and results == {}
    assert len(feedback.fatal) == 1
    assert 'Could not create the field area in %s: %s' % (path, reason) in feedback.fatal[0]
    assert os.listdir(str(tmp_path)) == []


def topojson_layer(path, name):
    layer = VlmVectorLayer(path + '|layername=' + name, name, 'ogr')
    assert layer.isValid()
    layer.setCrs(VlmCoordinateReferenceSystem('EPSG:4326'))
    return layer


def test_the_states_into_kml_keep_their_names_and_ids(tmp_path):
    # real data: the fields id and name; name is KML's own Name, as ogr2ogr writes it
    context = VlmProcessingContext()
    layer = topojson_layer(STATES, 'states')
    context.temporaryLayerStore().addMapLayer(layer)
    path = str(tmp_path / 'states.kml')
    feedback = Feedback()
    results, ok = Copy().create().run({'INPUT': layer.id(), 'OUTPUT': path}, context, feedback)
    assert ok and feedback.errors == []
    reference = str(tmp_path / 'gdal.kml')
    gdal.VectorTranslate(reference, gdal.OpenEx(STATES, gdal.OF_VECTOR), format='KML', layers=['states'])

    def names_by_id(p):
        ds = ogr.Open(p)
        return {f.GetField('id'): (f.GetField('Name'), f.GetField('description')) for f in ds.GetLayer(0)}

    written = names_by_id(path)
    assert len(written) == 56 and written == names_by_id(reference)
    ds = ogr.Open(STATES)
    assert {f.GetField('id'): (f.GetField('name'), None) for f in ds.GetLayerByName('states')} == written


def test_a_flatgeobuf_output_refuses_an_empty_geometry(tmp_path):
    # real data: Falls Church is a POLYGON EMPTY among the 3231 US counties
    ds = ogr.Open(COUNTIES)
    empty = [f.GetField('id') for f in ds.GetLayerByName('counties') if f.GetGeometryRef().IsEmpty()]
    assert len(empty) == 1
    context = VlmProcessingContext()
    layer = topojson_layer(COUNTIES, 'counties')
    context.temporaryLayerStore().addMapLayer(layer)
    path = str(tmp_path / 'counties.fgb')
    feedback = Feedback()
    results, ok = Copy().create().run({'INPUT': layer.id(), 'OUTPUT': path}, context, feedback)
    assert not ok and results == {}
    assert feedback.errors[0] == ('A feature could not be written to %s: its geometry is empty, and a FlatGeobuf '
                                  'file keeps no feature with an empty geometry' % path)
    assert feedback.fatal == ['1 feature could not be written to %s' % path]
    assert os.listdir(str(tmp_path)) == []

    # a GeoPackage keeps the county with its empty geometry
    path = str(tmp_path / 'counties.gpkg')
    results, ok = Copy().create().run({'INPUT': layer.id(), 'OUTPUT': path}, context, Feedback())
    assert ok
    out_ds = ogr.Open(path)
    out = out_ds.GetLayer(0)
    assert out.GetFeatureCount() == 3231
    assert [f.GetField('id') for f in out if f.GetGeometryRef().IsEmpty()] == empty


@pytest.mark.parametrize('wkt, wkb_type, reason', [
    (None, VlmWkbTypes.Point, 'it has no geometry, and a FlatGeobuf file keeps no feature without one'),
    ('POINT EMPTY', VlmWkbTypes.Point,
     'its geometry is empty, and a FlatGeobuf file keeps no feature with an empty geometry'),
    (None, VlmWkbTypes.NoGeometry, 'the output has no geometries, and a FlatGeobuf file keeps no feature without one'),
])
def test_a_flatgeobuf_output_refuses_features_it_would_drop(tmp_path, wkt, wkb_type, reason):
    path = str(tmp_path / 'out.fgb')
    fields = [('n', QVariant.Int)]
    rows = [([0], 'POINT (1 2)'), ([1], wkt), ([2], wkt), ([3], 'POINT (3 4)')]
    if wkb_type == VlmWkbTypes.NoGeometry:
        rows = [([n], None) for n in range(2)]
    results, ok, feedback = write_rows(path, 'FlatGeobuf', fields, rows, wkb_type, by_extension=True)
    assert not ok and results == {}
    assert feedback.errors == ['A feature could not be written to %s: %s' % (path, reason),
                               '2 features could not be written to %s' % path]
    assert os.listdir(str(tmp_path)) == []
    if wkb_type == VlmWkbTypes.NoGeometry:
        return
    # without those features the output is written whole
    results, ok, feedback = write_rows(path, 'FlatGeobuf', fields, rows[::3], by_extension=True)
    assert ok and feedback.errors == []
    assert sorted(read_rows(path, ['n']), key=lambda r: r[0]['n']) == [({'n': 0}, 'POINT (1 2)'), ({'n': 3}, 'POINT (3 4)')]
